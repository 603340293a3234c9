#include "QLXSharedEditing/Source/Track View/Segment Painters/SegmentBackground.h"

#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/Track View/SegmentColor.h"

#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

namespace {

void clipBackgroundTo(QPainter &painter, const QRectF &rect, bool rounded, double radius)
{
    if (rounded) {
        QPainterPath path;
        path.addRoundedRect(rect, radius, radius);
        painter.setClipPath(path, Qt::ReplaceClip);
    } else {
        painter.setClipRect(rect, Qt::IntersectClip);
    }
}

void fillBackgroundGradient(QPainter &painter, const QRectF &rect, const QGradientStops &stops)
{
    if (stops.isEmpty())
        return;
    QLinearGradient gradient(QPointF(rect.x(), rect.y() + rect.height()), QPointF(rect.x(), rect.y()));
    gradient.setStops(stops);
    painter.fillRect(rect, gradient);
}

} // namespace

std::shared_ptr<SegmentBackground> SegmentBackground::segmentBackground()
{
    return std::make_shared<SegmentBackground>();
}

void SegmentBackground::drawInContext(QPainter &painter, const BasicSegment &segment, TrackGroupingController *,
                                      const QRectF &segmentRect, bool useRoundedRect,
                                      const ClippingBlock &clippingBlock) const
{
    painter.save();
    if (!segmentRect.isEmpty()) {
        const SegmentColorPtr colour = segment.color();
        if (clippingBlock)
            clippingBlock(painter);
        clipBackgroundTo(painter, segmentRect, useRoundedRect, m_segmentRadius);
        if (colour)
            fillBackgroundGradient(painter, segmentRect, colour->outerGradient());
        const double insetX = useRoundedRect ? 0.5 : 0.0;
        const QRectF inner = segmentRect.adjusted(insetX, 1.5, -insetX, -1.5);
        if (!inner.isEmpty()) {
            clipBackgroundTo(painter, inner, useRoundedRect, m_segmentRadius);
            if (colour)
                fillBackgroundGradient(painter, inner, colour->innerGradient());
        }
    }
    painter.restore();
}
