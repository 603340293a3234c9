#include "QLXSharedEditing/Source/Track View/Segment Layers/SegmentGradientPartLayer.h"

#include "QLXSharedEditing/Source/Track Grouping/TrackGroupingController.h"
#include "QLXSharedEditing/Source/Track View/Segment Layers/SegmentLayer.h"
#include "QLXSharedEditing/Source/Track View/Segment Painters/BasicSegmentPainter.h"

void SegmentGradientPartLayer::configureGradientPart(plat::Layer &layer)
{
    layer.setMagnificationFilter(QStringLiteral("nearest"));
    layer.setMasksToBounds(true);
    layer.setZPosition(5.0);
}

SegmentLayer *SegmentGradientPartLayer::segmentLayer() const
{
    const plat::LayerPtr track = superlayer();
    return track ? dynamic_cast<SegmentLayer *>(track->superlayer().get()) : nullptr;
}

void SegmentGradientPartLayer::setFrameRedisplayingOnEmptyChange(const QRectF &frame)
{
    const bool wasEmpty = this->frame().width() <= 0;
    setFrame(frame);
    if (wasEmpty != (frame.width() <= 0))
        setNeedsDisplay();
}

bool SegmentGradientPartLayer::drawsLayer(const plat::Layer &) const { return true; }

std::optional<plat::AnimationPtr> SegmentGradientPartLayer::actionForLayer(plat::Layer &, const QString &)
{
    return plat::AnimationPtr();
}

SegmentGradientPartLayer::PaintingContext SegmentGradientPartLayer::paintingContext() const
{
    PaintingContext context;
    SegmentLayer *segmentLayer = this->segmentLayer();
    if (!segmentLayer || !segmentLayer->segment())
        return context;
    std::shared_ptr<TrackGroupingController> controller = segmentLayer->controller();
    std::shared_ptr<BasicSegmentPainter> painter = controller ? controller->painter() : nullptr;
    if (!painter)
        return context;
    context.segmentLayer = segmentLayer;
    context.controller = std::move(controller);
    context.painter = std::move(painter);
    return context;
}
