#include "QLXSharedEditing/Source/Track View/Segment Layers/SegmentCenterLayer.h"

#include "QLXSharedEditing/Source/Track Grouping/TrackGroupingController.h"
#include "QLXSharedEditing/Source/Track View/Segment Layers/SegmentHandleLayer.h"
#include "QLXSharedEditing/Source/Track View/Segment Layers/SegmentLayer.h"
#include "QLXSharedEditing/Source/Track View/Segment Painters/BasicSegmentPainter.h"

std::shared_ptr<SegmentCenterLayer> SegmentCenterLayer::centerWithName(const QString &name)
{
    auto layer = std::make_shared<SegmentCenterLayer>();
    layer->setDelegate(std::static_pointer_cast<plat::LayerDelegate>(layer));
    layer->setName(name);
    SegmentHandleLayer::configureGradientPart(*layer);
    return layer;
}

SegmentLayer *SegmentCenterLayer::segmentLayer() const
{
    const plat::LayerPtr track = superlayer();
    return track ? dynamic_cast<SegmentLayer *>(track->superlayer().get()) : nullptr;
}

void SegmentCenterLayer::setFrameRedisplayingOnEmptyChange(const QRectF &frame)
{
    const bool wasEmpty = this->frame().width() <= 0;
    setFrame(frame);
    if (wasEmpty != (frame.width() <= 0))
        setNeedsDisplay();
}

bool SegmentCenterLayer::drawsLayer(const plat::Layer &) const { return true; }

void SegmentCenterLayer::drawLayer(plat::Layer &, QPainter &painter)
{
    SegmentLayer *segmentLayer = this->segmentLayer();
    if (!segmentLayer || !segmentLayer->segment())
        return;
    const std::shared_ptr<TrackGroupingController> controller = segmentLayer->controller();
    const std::shared_ptr<BasicSegmentPainter> segmentPainter = controller ? controller->painter() : nullptr;
    if (!segmentPainter)
        return;
    segmentPainter->drawSegment(*segmentLayer->segment(), painter, bounds(), false, controller->timeRangeToVisualize());
}

std::optional<plat::AnimationPtr> SegmentCenterLayer::actionForLayer(plat::Layer &, const QString &)
{
    return plat::AnimationPtr();
}
