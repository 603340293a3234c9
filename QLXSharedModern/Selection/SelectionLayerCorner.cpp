#include "QLXSharedModern/Selection/SelectionLayerCorner.h"

#include "QLXSharedModern/Selection/SelectionLayerDelegate.h"

#include <QtGui/QPainter>
#include <QtGui/QPen>

SelectionLayerDelegate::~SelectionLayerDelegate() = default;

std::optional<QRectF> SelectionLayerDelegate::constrainFrame(const QRectF &, bool) { return std::nullopt; }

SelectionLayerCorner::SelectionLayerCorner() { setNeedsDisplayOnBoundsChange(true); }

SelectionLayerCorner::~SelectionLayerCorner() = default;

void SelectionLayerCorner::setDrawSmallHandles(bool small)
{
    m_drawSmallHandles = small;
    setNeedsDisplay();
}

void SelectionLayerCorner::drawInContext(QPainter &painter)
{
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRectF b = bounds();
    if (m_drawSmallHandles) {
        const QRectF dot = b.adjusted(4, 4, -4, -4);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(128, 128, 128));
        painter.drawEllipse(dot);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Qt::white, 1.0));
        painter.drawEllipse(dot);
        return;
    }
    const QRectF ring = b.adjusted(2, 2, -2, -2);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::black, 4.0));
    painter.drawEllipse(ring);
    painter.setPen(QPen(QColor(0, 255, 0), 3.0));
    painter.drawEllipse(ring);
}
