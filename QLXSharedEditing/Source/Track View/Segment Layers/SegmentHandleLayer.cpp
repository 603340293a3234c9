#include "QLXSharedEditing/Source/Track View/Segment Layers/SegmentHandleLayer.h"

#include "QLXSharedEditing/Source/Track Grouping/TrackGroupingController.h"
#include "QLXSharedEditing/Source/Track View/Segment Layers/SegmentLayer.h"
#include "QLXSharedEditing/Source/Track View/Segment Painters/BasicSegmentPainter.h"

#include <QtGui/QPainter>

#include <algorithm>

std::shared_ptr<SegmentHandleLayer> SegmentHandleLayer::handleWithName(const QString &name, bool rhs)
{
    auto layer = std::make_shared<SegmentHandleLayer>();
    layer->setDelegate(std::static_pointer_cast<plat::LayerDelegate>(layer));
    layer->setName(name);
    layer->m_rightHandSide = rhs;
    configureGradientPart(*layer);
    return layer;
}

void SegmentHandleLayer::configureGradientPart(plat::Layer &layer)
{
    layer.setMagnificationFilter(QStringLiteral("nearest"));
    layer.setMasksToBounds(true);
    layer.setZPosition(5.0);
}

SegmentLayer *SegmentHandleLayer::segmentLayer() const
{
    const plat::LayerPtr track = superlayer();
    return track ? dynamic_cast<SegmentLayer *>(track->superlayer().get()) : nullptr;
}

void SegmentHandleLayer::setFrameRedisplayingOnEmptyChange(const QRectF &frame)
{
    const bool wasEmpty = this->frame().width() <= 0;
    setFrame(frame);
    if (wasEmpty != (frame.width() <= 0))
        setNeedsDisplay();
}

bool SegmentHandleLayer::drawsLayer(const plat::Layer &) const { return true; }

void SegmentHandleLayer::drawLayer(plat::Layer &, QPainter &painter)
{
    SegmentLayer *segmentLayer = this->segmentLayer();
    if (!segmentLayer || !segmentLayer->segment())
        return;
    const std::shared_ptr<TrackGroupingController> controller = segmentLayer->controller();
    const std::shared_ptr<BasicSegmentPainter> segmentPainter = controller ? controller->painter() : nullptr;
    if (!segmentPainter)
        return;
    const QRectF area = bounds();
    const double h = std::floor(std::min<double>(segmentLayer->handleWidth(), area.width()));
    const QRectF painted(area.x(), area.y(), 2 * h, area.height());
    const bool right = m_rightHandSide;
    const double shift = std::min(h, area.width());
    segmentPainter->drawSegment(*segmentLayer->segment(), painter, painted, true, [=](QPainter &p) {
        if (right) {
            p.translate(-shift, 0);
            p.setClipRect(QRectF(h, area.y(), h, area.height()), Qt::IntersectClip);
        } else {
            p.setClipRect(QRectF(area.x(), area.y(), h, area.height()), Qt::IntersectClip);
        }
    });
}

std::optional<plat::AnimationPtr> SegmentHandleLayer::actionForLayer(plat::Layer &, const QString &)
{
    return plat::AnimationPtr();
}
