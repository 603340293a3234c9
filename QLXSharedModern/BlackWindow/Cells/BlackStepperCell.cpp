#include "QLXSharedModern/BlackWindow/Cells/BlackStepperCell.h"

#include "QLXSharedModern/BlackWindow/Cells/QLXDarkDrawing.h"
#include "QLXSharedModern/BlackWindow/QLXHUDThemeManager.h"
#include "QLXSharedModern/BlackWindow/QLXStepper.h"

#include <QtGui/QPainter>
#include <QtWidgets/QStyleOption>

BlackStepperCell::BlackStepperCell(QLXStepper *control)
    : QLXDarkCell(control)
    , m_themeKey(QLXHUDThemeManager::kDefaultThemeKey)
{}

BlackStepperCell::~BlackStepperCell() = default;

void BlackStepperCell::setCustomUndoTrackingTarget(const std::weak_ptr<ZephroCustomUndoTrackingTarget> &target,
                                                   const QString &keyPath)
{
    m_tracking.setTrackingTarget(target);
    m_tracking.setKeyPath(keyPath);
}

void BlackStepperCell::beforeControlTracking(TrackingPhase phase)
{
    if (phase == TrackingPhase::kPress)
        m_tracking.sendUndoEventStarted();
    else
        m_tracking.sendUndoEventCompleted();
}

bool BlackStepperCell::drawsComplexControl(QStyle::ComplexControl control) const
{
    return control == QStyle::CC_SpinBox;
}

QRectF BlackStepperCell::halfRect(const QRectF &frame, int direction)
{
    const QRectF inner = frame.adjusted(0.5, 0.5, -0.5, -0.5);
    const double half = inner.height() / 2;
    return direction > 0 ? QRectF(inner.x(), inner.y(), inner.width(), half)
                         : QRectF(inner.x(), inner.y() + half, inner.width(), half);
}

void BlackStepperCell::drawWithFrame(QPainter &painter, const QRectF &frame)
{
    if (frame.isEmpty())
        return;
    const QLXHUDGradientThemeRef hud = QLXHUDThemeManager::sharedThemeManager().themeForKey(m_themeKey);
    const bool enabled = controlView() && controlView()->isEnabled();
    int pressed = 0;
    if (const auto *option = qstyleoption_cast<const QStyleOptionSpinBox *>(currentStyleOption())) {
        if (option->state & QStyle::State_Sunken)
            pressed = (option->activeSubControls & QStyle::SC_SpinBoxUp)     ? 1
                      : (option->activeSubControls & QStyle::SC_SpinBoxDown) ? -1
                                                                             : 0;
    }
    const double radius = qMin(4.0, frame.width() / 2);
    QPainterPath outline;
    outline.addRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    for (const int direction : {1, -1}) {
        QPainterPath half;
        half.addRect(halfRect(frame, direction));
        half = half.intersected(outline);
        const auto gradient = !enabled               ? hud->disabledNormalGradient()
                              : pressed == direction ? hud->pushedGradient()
                                                     : hud->normalGradient();
        qlx_dark_drawing::fillPathWithGradient(painter, half, gradient, 90);
        // The arrow, pointing up or down from the half's centre.
        const QRectF r = halfRect(frame, direction);
        const QPointF c = r.center();
        const double s = qMin(3.0, r.width() / 4), t = qMin(2.0, r.height() / 4);
        QPainterPath arrow;
        arrow.moveTo(c.x() - s, c.y() + direction * t);
        arrow.lineTo(c.x() + s, c.y() + direction * t);
        arrow.lineTo(c.x(), c.y() - direction * t);
        arrow.closeSubpath();
        painter.fillPath(arrow, enabled ? hud->textColor() : hud->disabledTextColor());
    }
    QPen pen(enabled ? hud->strokeColor() : hud->disabledStrokeColor());
    pen.setWidthF(1);
    painter.strokePath(outline, pen);
    const QRectF upper = halfRect(frame, 1);
    painter.setPen(pen);
    painter.drawLine(QPointF(upper.left(), upper.bottom()), QPointF(upper.right(), upper.bottom()));
}
