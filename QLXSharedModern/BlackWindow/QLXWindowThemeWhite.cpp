#include "QLXSharedModern/BlackWindow/QLXWindowThemeWhite.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QPalette>

namespace window_theme_white_detail {

QColor systemColourWithAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(float(alpha));
    return colour;
}

} // namespace window_theme_white_detail

QLXWindowThemeWhite::QLXWindowThemeWhite() { applyWhiteOverrides(); }

QLXWindowThemeWhite::QLXWindowThemeWhite(const Version &systemVersion)
    : QLXWindowTheme(systemVersion)
{
    applyWhiteOverrides();
}

QLXWindowThemeWhite::~QLXWindowThemeWhite() = default;

void QLXWindowThemeWhite::applyWhiteOverrides()
{
    using window_theme_white_detail::systemColourWithAlpha;
    // The platform's colours are the application palette's.
    const QPalette palette = QGuiApplication::palette();
    setSliderKnobStrokeColor(systemColourWithAlpha(palette.color(QPalette::Active, QPalette::Highlight), 0.35));
    setSliderKnobStrokeDisabledStrokeColor(
        systemColourWithAlpha(palette.color(QPalette::Active, QPalette::Button), 0.35));
    setTextColor(palette.color(QPalette::Active, QPalette::WindowText));
    setDisabledStrokeColor(palette.color(QPalette::Disabled, QPalette::WindowText));
    setPropertiesHeaderBottomColour(mixWithBlack(palette.color(QPalette::Active, QPalette::Base), 0.1));
    setPropertiesHeaderTopColour(propertiesHeaderBottomColour());
}
