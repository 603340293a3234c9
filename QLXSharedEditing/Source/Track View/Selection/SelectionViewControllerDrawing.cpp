// How a range selector draws its layers: the frame's two bars in the centre
// layer, the ends of the frame's ring in the handle layers, and the two grip
// bars of each shown handle.
#include "QLXSharedEditing/Source/Track View/Selection/SelectionViewController.h"

#include "QLXSharedModern/BlackWindow/QLXWindowTheme.h"

#include "QLXShared/Source/Graphics/QLXGradient.h"

#include "Platform/Layers/Layer.h"
#include "Platform/Layers/LayerHostWidget.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// The frame's gradient, from the dark colour at the bottom to the light one
// at the top of the rectangle (layer space, y up).
QBrush frameBrush(const SelectionViewController &selector, const QRectF &rect)
{
    const QGradientStops stops {{0.0, selector.darkBorderColor()}, {1.0, selector.lightBorderColor()}};
    return QBrush(QLXGradient::linearGradient(stops, rect, 90, true));
}

} // namespace

bool SelectionViewController::drawsLayer(const plat::Layer &layer) const
{
    return layer.name() == QStringLiteral("center") || layer.name().startsWith(QStringLiteral("handle"));
}

void SelectionViewController::drawLayer(plat::Layer &layer, QPainter &painter)
{
    if (!m_centerView || layer.bounds().isEmpty() || layer.frame().isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (layer.name().startsWith(QStringLiteral("handle"))) {
        drawHandleLayer(layer, painter);
    } else if (layer.name() == QStringLiteral("center")) {
        const QRectF bounds = layer.bounds();
        QPainterPath bars;
        bars.setFillRule(Qt::OddEvenFill);
        bars.addRect(bounds);
        bars.addRect(bounds.adjusted(0, dragHandleBorderHeight(), 0, -dragHandleBorderHeight()));
        painter.fillPath(bars, frameBrush(*this, bounds));
    }
    painter.restore();
}

// The ring around the whole strip, of which each handle shows its end: the
// left handle in its own coordinates, the right one shifted so that the
// ring's right end falls into it.
void SelectionViewController::drawHandleLayer(plat::Layer &layer, QPainter &painter)
{
    const QRectF strip(0, 0, m_centerView->width(), m_centerView->height());
    const QRectF inner = strip.adjusted(m_dragHandleWidth, dragHandleBorderHeight(), -m_dragHandleWidth,
                                        -dragHandleBorderHeight());
    if (inner.width() <= 0 || inner.height() <= 0)
        return;
    const bool left = layer.name() == QStringLiteral("handleLeft");
    QPainterPath ring;
    ring.setFillRule(Qt::OddEvenFill);
    ring.addRoundedRect(strip, m_dragHandleCornerRadius, m_dragHandleCornerRadius);
    ring.addRoundedRect(inner, m_dragHandleCornerRadius / 2.0, m_dragHandleCornerRadius / 2.0);
    painter.save();
    if (!left)
        painter.translate(-std::trunc(strip.width() - dragHandleDrawWidth()), 0);
    painter.fillPath(ring, frameBrush(*this, strip));
    painter.restore();
    if (left ? m_showLeftDragHandle : m_showRightDragHandle)
        drawGrip(layer, painter, left);
}

// Two grip bars, laid out in device pixels (s per point): 3s wide, at most
// 45s high, centred vertically; a rounded bar with an inset gradient and a
// dark inside one device pixel in.
void SelectionViewController::drawGrip(plat::Layer &layer, QPainter &painter, bool left)
{
    const double scale = std::max(1.0, layer.contentsScale());
    const double height = layer.frame().height();
    const double barHeight = std::min(0.8 * height * scale, 45 * scale) / scale;
    const double y = (layer.bounds().height() - barHeight) / 2;
    const double drawWidth = dragHandleDrawWidth();
    const double starts[2] = {left ? 3.0 : drawWidth - 6.0, left ? 6.0 : drawWidth - 9.0};
    const auto theme = QLXWindowTheme::theme();
    const QGradientStops inset {{0.0, theme->trimSelectionHandleInsetTop()},
                                {1.0, theme->trimSelectionHandleInsetBottom()}};
    for (const double x : starts) {
        const QRectF bar(x, y, 3, barHeight);
        QPainterPath outer;
        outer.addRoundedRect(bar, 2 / scale, 2 / scale);
        painter.fillPath(outer, QBrush(QLXGradient::linearGradient(inset, bar, 270, true)));
        const QRectF inside = bar.adjusted(1, 1, -1, -1);
        QPainterPath core;
        core.addRoundedRect(inside, 1.5 / scale, 1.5 / scale);
        painter.fillPath(core, theme->trimSelectionHandleInsetInside());
    }
}
