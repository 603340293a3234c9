#include "QLXSharedEditing/Source/Track View/Segment Layers/TransitionSegmentLayer.h"

#include "QLXSharedEditing/Source/Dragging/SegmentDragState.h"
#include "QLXSharedEditing/Source/Transitions/TransitionSegment.h"

#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

namespace {

// A transition being dragged in that has not moved yet, or that is not
// being dragged, is not shown.
bool hiddenPlaceholder(const std::shared_ptr<BasicSegment> &segment)
{
    if (!std::dynamic_pointer_cast<DraggedTransitionSegment>(segment))
        return false;
    if (!segment->segmentIsBeingDragged())
        return true;
    const QSizeF offset = segment->dragState()->draggingOffsetInPixels();
    return offset.width() == 0 && offset.height() == 0;
}

} // namespace

std::shared_ptr<TransitionSegment> TransitionSegmentLayer::transitionSegment() const
{
    return std::dynamic_pointer_cast<TransitionSegment>(segment());
}

QRectF TransitionSegmentLayer::dragTargetFrame() const
{
    QRectF target = snappedRect();
    const SegmentPtr dragged = segment();
    if (std::dynamic_pointer_cast<DraggedTransitionSegment>(dragged) && !dragged->dragState()->snappedDraggingValid()) {
        // No place to land: the outline stays with the layer itself.
        const QSizeF offset = dragged->dragState()->draggingOffsetInPixels();
        target = QRectF(QPointF(-offset.width(), -offset.height()), frame().size());
    }
    const double inset = trackBorderWidth();
    return target.adjusted(inset, inset, -inset, -inset);
}

void TransitionSegmentLayer::setFrame(const QRectF &frame, const RedrawReasonPtr &reason)
{
    const SegmentPtr shown = segment();
    if (std::dynamic_pointer_cast<DraggedTransitionSegment>(shown))
        setHidden(hiddenPlaceholder(shown));
    const double border = trackBorderWidth();
    QRectF placed = frame.adjusted(0, border, 0, -border);
    if (const auto transition = transitionSegment()) {
        if (!transition->fromSegment())
            placed.adjust(border, 0, 0, 0);
        if (!transition->toSegment())
            placed.adjust(0, 0, -border, 0);
    }
    SegmentLayer::setFrame(placed, reason);
}

bool TransitionSegmentLayer::drawsLayer(const plat::Layer &layer) const
{
    const plat::LayerPtr track = trackLayer();
    return track && &layer == track.get();
}

void TransitionSegmentLayer::drawLayer(plat::Layer &layer, QPainter &painter)
{
    // The painter already works in points at the layer's contents scale,
    // with y upwards.
    painter.save();
    const QRectF bounds = layer.bounds();
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(bounds, Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);

    // Black at the top edge, lightening to black blended 10 % towards white
    // seven tenths of the way down.
    QLinearGradient gradient(QPointF(bounds.left(), bounds.bottom()), QPointF(bounds.left(), bounds.top()));
    gradient.setColorAt(0.0, QColor::fromRgbF(0, 0, 0));
    gradient.setColorAt(0.7, QColor::fromRgbF(0.1f, 0.1f, 0.1f));

    // The right angle at the lower right: (minX, minY), (maxX, maxY), (maxX, minY).
    QPainterPath triangle;
    triangle.moveTo(bounds.left(), bounds.top());
    triangle.lineTo(bounds.right(), bounds.bottom());
    triangle.lineTo(bounds.right(), bounds.top());
    triangle.closeSubpath();
    painter.setClipPath(triangle, Qt::IntersectClip);
    painter.fillRect(bounds, gradient);
    painter.restore();
}
