#include "QLXSharedEditing/Source/Track View/Segment Layers/SegmentCenterLayer.h"

#include "QLXSharedEditing/Source/Track Grouping/TrackGroupingController.h"
#include "QLXSharedEditing/Source/Track View/Segment Layers/SegmentLayer.h"
#include "QLXSharedEditing/Source/Track View/Segment Painters/BasicSegmentPainter.h"

std::shared_ptr<SegmentCenterLayer> SegmentCenterLayer::centerWithName(const QString &name)
{
    auto layer = std::make_shared<SegmentCenterLayer>();
    layer->setDelegate(std::static_pointer_cast<plat::LayerDelegate>(layer));
    layer->setName(name);
    configureGradientPart(*layer);
    return layer;
}

void SegmentCenterLayer::drawLayer(plat::Layer &, QPainter &painter)
{
    const PaintingContext context = paintingContext();
    if (!context.painter)
        return;
    context.painter->drawSegment(*context.segmentLayer->segment(), painter, bounds(), false,
                                 context.controller->timeRangeToVisualize());
}
