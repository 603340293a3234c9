#include "QLXSharedModern/BlackWindow/QLXHUDGradientTheme.h"

#include <algorithm>

namespace hud_gradient_theme_detail {

QColor hudGrey(double white, double alpha = 1.0)
{
    return QColor::fromRgbF(float(white), float(white), float(white), float(alpha));
}

std::shared_ptr<const QLXGradient> hudTwoGreys(double top, double bottom, double alpha = 1.0)
{
    auto gradient = std::make_shared<QLXGradient>();
    gradient->addColor(hudGrey(top, alpha), 0.0f);
    gradient->addColor(hudGrey(bottom, alpha), 1.0f);
    return gradient;
}

} // namespace hud_gradient_theme_detail

using namespace hud_gradient_theme_detail;

QLXHUDGradientTheme::QLXHUDGradientTheme()
    : m_normalGradient(hudTwoGreys(0.25, 0.15))
    , m_disabledGradient(hudTwoGreys(0.25, 0.15, 0.5))
    , m_highlightGradient(hudTwoGreys(0.4, 0.25))
    , m_pushedGradient(hudTwoGreys(0.15, 0.25))
    , m_dropShadow(QLXShadow::shadow(hudGrey(0.1), 1, QSizeF(0, -1)))
    , m_focusRing(QLXShadow::shadow(hudGrey(1), 3, QSizeF(0, 0)))
{}

QLXHUDGradientTheme::~QLXHUDGradientTheme() = default;

QColor QLXHUDGradientTheme::colorAtIndex(qint64 index, const GradientRef &gradient)
{
    if (!gradient || gradient->colors().isEmpty())
        return QColor(Qt::transparent);
    const qint64 last = gradient->colors().size() - 1;
    return gradient->colors().at(qsizetype(std::clamp<qint64>(index, 0, last)));
}

QLXHUDGradientTheme::GradientRef QLXHUDGradientTheme::normalGradient() const { return m_normalGradient; }
QLXHUDGradientTheme::GradientRef QLXHUDGradientTheme::disabledNormalGradient() const { return m_disabledGradient; }
QLXHUDGradientTheme::GradientRef QLXHUDGradientTheme::highlightGradient() const { return m_highlightGradient; }
QLXHUDGradientTheme::GradientRef QLXHUDGradientTheme::pushedGradient() const { return m_pushedGradient; }
QLXHUDGradientTheme::GradientRef QLXHUDGradientTheme::normalComplexGradient() const { return normalGradient(); }
QLXHUDGradientTheme::GradientRef QLXHUDGradientTheme::highlightComplexGradient() const { return highlightGradient(); }
QLXHUDGradientTheme::GradientRef QLXHUDGradientTheme::pushedComplexGradient() const { return pushedGradient(); }
QLXHUDGradientTheme::GradientRef QLXHUDGradientTheme::disabledNormalComplexGradient() const
{
    return disabledNormalGradient();
}
QColor QLXHUDGradientTheme::disabledNormalSolidFill() const { return colorAtIndex(0, disabledNormalGradient()); }
QColor QLXHUDGradientTheme::normalSolidFill() const { return colorAtIndex(0, normalGradient()); }
QColor QLXHUDGradientTheme::highlightSolidFill() const { return colorAtIndex(0, highlightGradient()); }
QColor QLXHUDGradientTheme::pushedSolidFill() const { return colorAtIndex(0, pushedGradient()); }
double QLXHUDGradientTheme::alphaValue() const { return 1.0; }
double QLXHUDGradientTheme::disabledAlphaValue() const { return 0.5; }

QColor QLXHUDGradientTheme::strokeColor() const { return hudGrey(0.4, 0.7); }
QColor QLXHUDGradientTheme::disabledStrokeColor() const { return hudGrey(0.2, 0.8); }
QColor QLXHUDGradientTheme::darkStrokeColor() const { return hudGrey(0.01); }
QLXShadowRef QLXHUDGradientTheme::dropShadow() const { return m_dropShadow; }
QLXShadowRef QLXHUDGradientTheme::focusRing() const { return m_focusRing; }
QColor QLXHUDGradientTheme::selectionTextActiveColor() const { return hudGrey(0.98); }
QColor QLXHUDGradientTheme::selectionTextInActiveColor() const { return hudGrey(0.58); }
QColor QLXHUDGradientTheme::placeholderTextColor() const { return hudGrey(0.5); }
QColor QLXHUDGradientTheme::textColor() const { return hudGrey(0.9); }
QColor QLXHUDGradientTheme::highlightTextColor() const { return hudGrey(1); }
QColor QLXHUDGradientTheme::disabledTextColor() const { return hudGrey(0.5); }

QColor QLXHUDGradientTheme::tableBackgroundColor() const { return QColor(Qt::transparent); }
QColor QLXHUDGradientTheme::tableHeaderCellBorderColor() const { return strokeColor(); }
QLXHUDGradientTheme::GradientRef QLXHUDGradientTheme::tableHeaderCellNormalFill() const { return normalGradient(); }
QLXHUDGradientTheme::GradientRef QLXHUDGradientTheme::tableHeaderCellPushedFill() const { return pushedGradient(); }
QLXHUDGradientTheme::GradientRef QLXHUDGradientTheme::tableHeaderCellSelectedFill() const
{
    return highlightGradient();
}
QColor QLXHUDGradientTheme::tokenFillNormal() const { return colorAtIndex(1, highlightGradient()); }
QColor QLXHUDGradientTheme::tokenFillHighlight() const { return colorAtIndex(0, highlightGradient()); }
QColor QLXHUDGradientTheme::tokenBorder() const { return strokeColor(); }
QColor QLXHUDGradientTheme::tokenTextColor() const { return textColor(); }

QLXHUDGradientTheme::GradientRef QLXHUDGradientTheme::knobColor() const { return highlightGradient(); }
QLXHUDGradientTheme::GradientRef QLXHUDGradientTheme::highlightKnobColor() const { return pushedGradient(); }
QLXHUDGradientTheme::GradientRef QLXHUDGradientTheme::disabledKnobColor() const { return disabledNormalGradient(); }
QColor QLXHUDGradientTheme::sliderTrackColor() const { return disabledStrokeColor(); }
QColor QLXHUDGradientTheme::disabledSliderTrackColor() const
{
    QColor colour = sliderTrackColor();
    colour.setAlphaF(colour.alphaF() * float(disabledAlphaValue()));
    return colour;
}
