#include "QLXSharedEditing/Source/Track View/Segment Painters/BasicSegmentPainter.h"

#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/Track View/SegmentColor.h"

#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <algorithm>

namespace {

QPainterPath roundedPath(const QRectF &rect, double radius)
{
    QPainterPath path;
    if (radius > 0)
        path.addRoundedRect(rect, radius, radius);
    else
        path.addRect(rect);
    return path;
}

// The stops drawn from the rectangle's top edge (its larger y) downwards.
void fillWithGradient(QPainter &painter, const QRectF &rect, const QGradientStops &stops)
{
    if (stops.isEmpty())
        return;
    QLinearGradient gradient(QPointF(rect.x(), rect.y() + rect.height()), QPointF(rect.x(), rect.y()));
    gradient.setStops(stops);
    painter.fillRect(rect, gradient);
}

} // namespace

BasicSegmentPainter::BasicSegmentPainter() = default;

BasicSegmentPainter::BasicSegmentPainter(const std::weak_ptr<TrackGroupingController> &controller,
                                         const std::weak_ptr<TimelineMapper> &mapper)
    : m_controller(controller)
    , m_mapper(mapper)
{}

BasicSegmentPainter::~BasicSegmentPainter() = default;

std::shared_ptr<BasicSegmentPainter> BasicSegmentPainter::painterWithController(
    const std::weak_ptr<TrackGroupingController> &controller, const std::weak_ptr<TimelineMapper> &mapper)
{
    return std::make_shared<BasicSegmentPainter>(controller, mapper);
}

double BasicSegmentPainter::mainWindowBackingScale()
{
    const QWidget *window = QApplication::activeWindow();
    return window ? std::max(1.0, window->devicePixelRatioF()) : 1.0;
}

void BasicSegmentPainter::drawSegment(const BasicSegment &segment, QPainter &painter, const QRectF &rect,
                                      bool roundedCorners, const ClippingBlock &clippingBlock) const
{
    if (rect.isEmpty())
        return;
    const SegmentColorPtr colour = segment.color();
    drawColour(colour.get(), painter, rect, roundedCorners, mainWindowBackingScale(), clippingBlock);
}

void BasicSegmentPainter::drawSegment(const BasicSegment &segment, QPainter &painter, const QRectF &rect,
                                      bool roundedCorners, const plat::MediaTimeRange &) const
{
    drawSegment(segment, painter, rect, roundedCorners, ClippingBlock());
}

void BasicSegmentPainter::drawColour(const SegmentColor *colour, QPainter &painter, const QRectF &rect,
                                     bool roundedCorners, double scale, const ClippingBlock &clippingBlock) const
{
    if (rect.isEmpty())
        return;
    if (clippingBlock)
        clippingBlock(painter);
    const double pixel = 1.0 / std::max(1.0, scale);
    painter.save();
    const double radius = roundedCorners ? std::min<double>(m_segmentCornerRadius, rect.width()) : 0.0;
    painter.setClipPath(roundedPath(rect, radius), Qt::IntersectClip);
    if (colour)
        fillWithGradient(painter, rect, colour->outerGradient());
    const double insetX = roundedCorners ? pixel : 0.0;
    const QRectF inner = rect.adjusted(insetX, pixel, -insetX, -pixel);
    if (!inner.isEmpty()) {
        painter.setClipPath(roundedPath(inner, radius), Qt::IntersectClip);
        if (colour)
            fillWithGradient(painter, inner, colour->innerGradient());
    }
    painter.restore();
}

std::shared_ptr<BasicSegmentPainter> BasicSegmentPainter::copy() const
{
    auto painter = std::make_shared<BasicSegmentPainter>(m_controller, m_mapper);
    painter->m_segmentCornerRadius = m_segmentCornerRadius;
    return painter;
}
