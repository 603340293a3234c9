#include "QLXSharedModern/BlackWindow/Cells/BlackSliderCell.h"

#include "QLXSharedModern/AppKit/ControlSize.h"
#include "QLXSharedModern/BlackWindow/Cells/QLXDarkDrawing.h"
#include "QLXSharedModern/BlackWindow/QLXHUDThemeManager.h"
#include "QLXSharedModern/BlackWindow/QLXWindowTheme.h"

#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"

#include <QtGui/QPainter>
#include <QtWidgets/QDial>
#include <QtWidgets/QSlider>
#include <QtWidgets/QStyleOptionSlider>

namespace black_slider_geometry {

QRectF verticalBarRect(const QRectF &rect, quint64 controlSize, bool hasTicks, int tickPosition)
{
    const double x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
    const bool ticksRight = tickPosition == kTicksBelowOrRight;
    switch (controlSize) {
    case ControlSize::kRegular: {
        const double x0 = hasTicks ? (ticksRight ? x + 4 : x + w - 9) : x + w / 2 - 2.5;
        return QRectF(x0 + 0.5, y + 2.5, 5, h - 6);
    }
    case ControlSize::kSmall: {
        const double x0 = hasTicks ? (ticksRight ? x + 3 : x + w - 8) : x + w / 2 - 2.5;
        return QRectF(x0 + 0.5, y + 0.5, 5, h - 1);
    }
    case ControlSize::kMini: {
        const double x0 = hasTicks ? (ticksRight ? x + 2.5 : x + w - 6.5) : x + w / 2 - 2;
        return QRectF(x0 + 1, y + 0.5, 3, h - 1);
    }
    default: return rect;
    }
}

QRectF horizontalOuterTrack(const QRectF &bar) { return bar.adjusted(0, 0.5, 0, -0.5); }

QRectF horizontalInnerTrack(const QRectF &bar) { return horizontalOuterTrack(bar).adjusted(1, 0.5, -1, -0.5); }

QRectF knobRect(const QRectF &rect, quint64 controlSize, bool vertical, bool hasTicks, int tickPosition)
{
    const double x = rect.x(), y = rect.y();
    const bool above = tickPosition == kTicksAboveOrLeft;
    switch (controlSize) {
    case ControlSize::kRegular:
        if (!vertical && hasTicks)
            return QRectF(x + 2, above ? y + 2 : y, 15, 19);
        if (vertical && hasTicks)
            return QRectF(tickPosition != kTicksBelowOrRight ? x + 3 : x, y + 2, 19, 15);
        return QRectF(x + 3, y + 3, 15, 15);
    case ControlSize::kSmall:
        if (!vertical && hasTicks)
            return QRectF(x + 1, above ? y + 1 : y, 11, 13);
        if (vertical && hasTicks)
            return QRectF(x + 1, y + 1, 13, 11);
        return QRectF(x + 2, y + 2, 11, 11);
    case ControlSize::kMini:
        if (!vertical && hasTicks)
            return QRectF(x + 1, y, 9, 11);
        if (!vertical)
            return QRectF(x + 2, y + 1, 9, 9);
        if (hasTicks)
            return QRectF(x, y + 1, 11, 9);
        return QRectF(x + 1, y + 1, 9, 9);
    default: return rect;
    }
}

QRectF knobRectAround(const QPointF &centre, quint64 controlSize, bool vertical, bool hasTicks, int tickPosition)
{
    // Offsets and size of K in a passed rectangle at the origin; the passed
    // rectangle is K grown by its offsets on both sides.
    const QRectF k = knobRect(QRectF(0, 0, 0, 0), controlSize, vertical, hasTicks, tickPosition);
    const QSizeF size(k.width() + 2 * k.x(), k.height() + 2 * k.y());
    if (size.isEmpty())
        return QRectF(centre - QPointF(10, 10), QSizeF(20, 20));
    return QRectF(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height());
}

QPolygonF knobPolygon(const QRectF &k, bool vertical, int tickPosition)
{
    const double x = k.x(), y = k.y(), w = k.width(), h = k.height();
    QPolygonF p;
    if (!vertical && tickPosition == kTicksAboveOrLeft) {
        p << QPointF(x + w / 2, y) << QPointF(x + w, y + h / 2 - 2) << QPointF(x + w, y + h - 2)
          << QPointF(x + w - 2, y + h) << QPointF(x + 2, y + h) << QPointF(x, y + h - 2) << QPointF(x, y + h / 2 - 2);
    } else if (!vertical) {
        p << QPointF(x + 2, y) << QPointF(x + w - 2, y) << QPointF(x + w, y + 2) << QPointF(x + w, y + h / 2 + 2)
          << QPointF(x + w / 2, y + h) << QPointF(x, y + h / 2 + 2) << QPointF(x, y + 2);
    } else if (tickPosition == kTicksBelowOrRight) {
        p << QPointF(x, y + 2) << QPointF(x + 2, y) << QPointF(x + w / 2 + 2, y) << QPointF(x + w, y + h / 2)
          << QPointF(x + w / 2 + 2, y + h) << QPointF(x + 2, y + h) << QPointF(x, y + h - 2);
    } else {
        p << QPointF(x, y + h / 2) << QPointF(x + w / 2 - 2, y) << QPointF(x + w - 2, y) << QPointF(x + w, y + 2)
          << QPointF(x + w, y + h - 2) << QPointF(x + w - 2, y + h) << QPointF(x + w / 2 - 2, y + h);
    }
    return p;
}

QPainterPath knobShape(const QRectF &k, bool vertical, bool hasTicks, int tickPosition)
{
    QPainterPath path;
    if (!hasTicks) {
        path.addEllipse(k);
        return path;
    }
    path.addPolygon(knobPolygon(k, vertical, tickPosition));
    path.closeSubpath();
    return path;
}

KnobShadow knobShadow(bool highlighted, int focusRingType, bool vertical)
{
    if (highlighted && (focusRingType == 0 || focusRingType == 2))
        return KnobShadow::kFocusRing;
    return vertical ? KnobShadow::kHUDDropShadow : KnobShadow::kSliderDropShadow;
}

} // namespace black_slider_geometry

using namespace black_slider_geometry;

namespace {

QColor blackSliderValid(const QColor &colour) { return colour.isValid() ? colour : QColor(Qt::transparent); }

} // namespace

const QString BlackSliderCell::kThemeKeyArchiveKey = QStringLiteral("themeKey");

BlackSliderCell::BlackSliderCell(QAbstractSlider *control)
    : QLXDarkCell(control)
    , m_themeKey(QLXHUDThemeManager::kDefaultThemeKey)
{}

BlackSliderCell::~BlackSliderCell() = default;

QSlider *BlackSliderCell::slider() const { return qobject_cast<QSlider *>(controlView()); }

bool BlackSliderCell::isCircular() const { return qobject_cast<const QDial *>(controlView()) != nullptr; }

void BlackSliderCell::encodeWithCoder(plat::KeyedArchiver &coder) const
{
    coder.encodeString(m_themeKey, kThemeKeyArchiveKey);
}

void BlackSliderCell::initWithCoder(plat::KeyedUnarchiver &coder)
{
    m_themeKey = QLXHUDThemeManager::kDefaultThemeKey;
    if (coder.containsValueForKey(kThemeKeyArchiveKey)) {
        const QVariant value = coder.decodeVariant(kThemeKeyArchiveKey);
        if (value.typeId() == QMetaType::QString && !value.toString().isEmpty())
            m_themeKey = value.toString();
    }
}

BlackSliderCell *BlackSliderCell::copyForControl(QAbstractSlider *control) const
{
    auto *copy = new BlackSliderCell(control);
    copy->m_themeKey = m_themeKey;
    copy->m_focusRingType = m_focusRingType;
    return copy;
}

void BlackSliderCell::setCustomUndoTrackingTarget(const std::weak_ptr<ZephroCustomUndoTrackingTarget> &target,
                                                  const QString &keyPath)
{
    m_tracking.setTrackingTarget(target);
    m_tracking.setKeyPath(keyPath);
}

void BlackSliderCell::beforeControlTracking(TrackingPhase phase)
{
    if (phase == TrackingPhase::kPress)
        m_tracking.sendUndoEventStarted();
    else
        m_tracking.sendUndoEventCompleted();
}

bool BlackSliderCell::isVertical() const
{
    const QSlider *s = slider();
    return s && s->orientation() == Qt::Vertical;
}

bool BlackSliderCell::hasTickMarks() const
{
    const QSlider *s = slider();
    return s && s->tickPosition() != QSlider::NoTicks;
}

int BlackSliderCell::tickMarkPosition() const
{
    const QSlider *s = slider();
    if (s && (s->tickPosition() == QSlider::TicksAbove))
        return kTicksAboveOrLeft; // TicksLeft is the same value
    return kTicksBelowOrRight;
}

namespace {

QStyleOptionSlider blackSliderOption(const QSlider *slider)
{
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.subControls = QStyle::SC_None;
    option.orientation = slider->orientation();
    option.maximum = slider->maximum();
    option.minimum = slider->minimum();
    option.tickPosition = slider->tickPosition();
    option.tickInterval = slider->tickInterval();
    option.upsideDown = (slider->orientation() == Qt::Horizontal)
                            ? (slider->invertedAppearance() != (option.direction == Qt::RightToLeft))
                            : (!slider->invertedAppearance());
    option.direction = Qt::LeftToRight;
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    option.singleStep = slider->singleStep();
    option.pageStep = slider->pageStep();
    if (slider->orientation() == Qt::Horizontal)
        option.state |= QStyle::State_Horizontal;
    return option;
}

} // namespace

QRectF BlackSliderCell::barRect() const
{
    const QSlider *s = slider();
    if (!s)
        return QRectF();
    const QStyleOptionSlider option = blackSliderOption(s);
    return QRectF(s->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, s));
}

QRectF BlackSliderCell::platformKnobRect() const
{
    const QSlider *s = slider();
    if (!s)
        return QRectF();
    const QStyleOptionSlider option = blackSliderOption(s);
    const QRectF handle(s->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, s));
    return knobRectAround(handle.center(), ControlSize::controlSize(s), isVertical(), hasTickMarks(),
                          tickMarkPosition());
}

bool BlackSliderCell::drawsComplexControl(QStyle::ComplexControl control) const
{
    return control == (isCircular() ? QStyle::CC_Dial : QStyle::CC_Slider);
}

void BlackSliderCell::drawWithFrame(QPainter &painter, const QRectF &)
{
    if (!slider() && !isCircular())
        return;
    drawBarInside(painter, barRect());
    painter.save();
    drawKnob(painter, platformKnobRect());
    painter.restore();
}

void BlackSliderCell::drawBarInside(QPainter &painter, const QRectF &rect)
{
    // A circular slider has no track.
    if (isCircular())
        return;
    if (isVertical())
        drawVerticalBarInFrame(painter, rect);
    else
        drawHorizontalBarInFrame(painter, rect);
}

void BlackSliderCell::drawKnob(QPainter &painter, const QRectF &knob)
{
    // The knob is clipped to its rectangle (the caller restores the clip).
    painter.setClipRect(knob, Qt::IntersectClip);
    // Nor a knob.
    if (isCircular())
        return;
    if (isVertical())
        drawVerticalKnobInFrame(painter, knob);
    else
        drawHorizontalKnobInFrame(painter, knob);
}

void BlackSliderCell::drawHorizontalBarInFrame(QPainter &painter, const QRectF &)
{
    // Always the slider's own bar, whatever rectangle was passed.
    const QRectF bar = barRect();
    const bool enabled = controlView() && controlView()->isEnabled();
    if (enabled) {
        const auto theme = QLXWindowTheme::theme();
        QPainterPath outer;
        outer.addRoundedRect(horizontalOuterTrack(bar), 2, 2);
        qlx_dark_drawing::fillPathWithGradient(painter, outer, theme->sliderOuterTrackStrokeGradient(), 90);
        QPainterPath inner;
        inner.addRoundedRect(horizontalInnerTrack(bar), 2, 2);
        painter.fillPath(inner, blackSliderValid(theme->sliderInsideTrackColor()));
        return;
    }
    const QLXHUDGradientThemeRef hud = QLXHUDThemeManager::sharedThemeManager().themeForKey(m_themeKey);
    QPainterPath path;
    path.addRoundedRect(bar, 2, 2);
    painter.fillPath(path, blackSliderValid(hud->disabledSliderTrackColor()));
    painter.strokePath(path, QPen(blackSliderValid(hud->disabledStrokeColor()), 1));
}

void BlackSliderCell::drawVerticalBarInFrame(QPainter &painter, const QRectF &rect)
{
    const QLXHUDGradientThemeRef hud = QLXHUDThemeManager::sharedThemeManager().themeForKey(m_themeKey);
    QPainterPath path;
    path.addRoundedRect(
        verticalBarRect(rect, ControlSize::controlSize(controlView()), hasTickMarks(), tickMarkPosition()), 2, 2);
    painter.fillPath(path, blackSliderValid(hud->sliderTrackColor()));
    painter.strokePath(path, QPen(blackSliderValid(hud->strokeColor()), 1));
}

void BlackSliderCell::drawHorizontalKnobInFrame(QPainter &painter, const QRectF &rect)
{
    paintKnob(painter,
              knobRect(rect, ControlSize::controlSize(controlView()), false, hasTickMarks(), tickMarkPosition()),
              false);
}

void BlackSliderCell::drawVerticalKnobInFrame(QPainter &painter, const QRectF &rect)
{
    paintKnob(painter,
              knobRect(rect, ControlSize::controlSize(controlView()), true, hasTickMarks(), tickMarkPosition()), true);
}

void BlackSliderCell::paintKnob(QPainter &painter, const QRectF &k, bool vertical)
{
    const auto theme = QLXWindowTheme::theme();
    const QLXHUDGradientThemeRef hud = QLXHUDThemeManager::sharedThemeManager().themeForKey(m_themeKey);
    const bool enabled = controlView() && controlView()->isEnabled();
    const bool highlighted = slider() && slider()->isSliderDown();
    const QPainterPath outer = knobShape(k, vertical, hasTickMarks(), tickMarkPosition());
    const QPainterPath inner = knobShape(k.adjusted(1, 1, -1, -1), vertical, hasTickMarks(), tickMarkPosition());
    if (enabled) {
        QLXShadowRef shadow;
        switch (knobShadow(highlighted, m_focusRingType, vertical)) {
        case KnobShadow::kFocusRing: shadow = hud->focusRing(); break;
        case KnobShadow::kSliderDropShadow: shadow = theme->sliderDropShadow(); break;
        case KnobShadow::kHUDDropShadow: shadow = hud->dropShadow(); break;
        }
        if (shadow && shadow->shadowColor().alpha() > 0) {
            // The shadow of the filled shape: a wide stroke of its outline.
            QPen pen(blackSliderValid(shadow->shadowColor()));
            pen.setWidthF(0.5);
            qlx_dark_drawing::strokePathWithShadow(painter, outer, pen, shadow);
        }
        painter.fillPath(outer, blackSliderValid(theme->sliderKnobStrokeColor()));
        qlx_dark_drawing::fillPathWithGradient(painter, inner,
                                               highlighted ? hud->highlightKnobColor() : hud->knobColor(), 90);
    } else {
        painter.fillPath(outer, blackSliderValid(theme->sliderKnobStrokeDisabledStrokeColor()));
        qlx_dark_drawing::fillPathWithGradient(painter, inner, hud->disabledKnobColor(), 90);
    }
}
