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

void SegmentHandleLayer::drawLayer(plat::Layer &, QPainter &painter)
{
    const PaintingContext context = paintingContext();
    if (!context.painter)
        return;
    SegmentLayer *segmentLayer = context.segmentLayer;
    const std::shared_ptr<BasicSegmentPainter> &segmentPainter = context.painter;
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
