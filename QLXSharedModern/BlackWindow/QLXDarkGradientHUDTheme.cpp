#include "QLXSharedModern/BlackWindow/QLXDarkGradientHUDTheme.h"

#include "QLXSharedModern/BlackWindow/QLXWindowTheme.h"

namespace dark_hud_theme_detail {
std::shared_ptr<QLXWindowTheme> currentWindowTheme() { return QLXWindowTheme::theme(); }
} // namespace dark_hud_theme_detail

QLXHUDGradientTheme::GradientRef QLXDarkGradientHUDTheme::normalGradient() const
{
    return dark_hud_theme_detail::currentWindowTheme()->texturedButtonGradient();
}
QLXHUDGradientTheme::GradientRef QLXDarkGradientHUDTheme::disabledNormalGradient() const
{
    return dark_hud_theme_detail::currentWindowTheme()->texturedButtonDisabledGradient();
}
QLXHUDGradientTheme::GradientRef QLXDarkGradientHUDTheme::highlightGradient() const
{
    return dark_hud_theme_detail::currentWindowTheme()->texturedButtonGradient();
}
double QLXDarkGradientHUDTheme::alphaValue() const { return 1.0; }
QColor QLXDarkGradientHUDTheme::strokeColor() const
{
    return dark_hud_theme_detail::currentWindowTheme()->strokeColor();
}
QColor QLXDarkGradientHUDTheme::disabledStrokeColor() const
{
    return dark_hud_theme_detail::currentWindowTheme()->disabledStrokeColor();
}
QColor QLXDarkGradientHUDTheme::darkStrokeColor() const
{
    return dark_hud_theme_detail::currentWindowTheme()->indentDark();
}
QColor QLXDarkGradientHUDTheme::tableBackgroundColor() const { return QColor(Qt::transparent); }
QColor QLXDarkGradientHUDTheme::selectionTextActiveColor() const
{
    return dark_hud_theme_detail::currentWindowTheme()->selectionTextActiveColor();
}
QColor QLXDarkGradientHUDTheme::selectionTextInActiveColor() const
{
    return dark_hud_theme_detail::currentWindowTheme()->selectionTextInActiveColor();
}
QColor QLXDarkGradientHUDTheme::placeholderTextColor() const
{
    return dark_hud_theme_detail::currentWindowTheme()->placeholderTextColor();
}
QColor QLXDarkGradientHUDTheme::textColor() const { return dark_hud_theme_detail::currentWindowTheme()->textColor(); }
QColor QLXDarkGradientHUDTheme::highlightTextColor() const
{
    return dark_hud_theme_detail::currentWindowTheme()->selectionHighlightActiveColor();
}
QColor QLXDarkGradientHUDTheme::disabledTextColor() const
{
    return dark_hud_theme_detail::currentWindowTheme()->disabledTextColor();
}
QColor QLXDarkGradientHUDTheme::tableHeaderCellBorderColor() const
{
    return colorAtIndex(0, dark_hud_theme_detail::currentWindowTheme()->tableTextFieldHighlightedFillGradient());
}
QLXHUDGradientTheme::GradientRef QLXDarkGradientHUDTheme::tableHeaderCellNormalFill() const
{
    return dark_hud_theme_detail::currentWindowTheme()->texturedButtonGradient();
}
QLXHUDGradientTheme::GradientRef QLXDarkGradientHUDTheme::tableHeaderCellPushedFill() const
{
    return dark_hud_theme_detail::currentWindowTheme()->texturedButtonGradientReversed();
}
QLXHUDGradientTheme::GradientRef QLXDarkGradientHUDTheme::tableHeaderCellSelectedFill() const
{
    return dark_hud_theme_detail::currentWindowTheme()->texturedButtonHighlightedGradient();
}
QColor QLXDarkGradientHUDTheme::tokenFillNormal() const
{
    return colorAtIndex(2, dark_hud_theme_detail::currentWindowTheme()->texturedButtonHighlightedGradient());
}
QColor QLXDarkGradientHUDTheme::tokenFillHighlight() const
{
    return colorAtIndex(1, dark_hud_theme_detail::currentWindowTheme()->texturedButtonHighlightedGradient());
}
QColor QLXDarkGradientHUDTheme::tokenBorder() const
{
    return dark_hud_theme_detail::currentWindowTheme()->texturedButtonHighlightedBorderColor();
}
QColor QLXDarkGradientHUDTheme::tokenTextColor() const
{
    return dark_hud_theme_detail::currentWindowTheme()->textColor();
}
QLXHUDGradientTheme::GradientRef QLXDarkGradientHUDTheme::knobColor() const
{
    return dark_hud_theme_detail::currentWindowTheme()->texturedButtonHighlightedGradient();
}
QLXHUDGradientTheme::GradientRef QLXDarkGradientHUDTheme::highlightKnobColor() const
{
    return dark_hud_theme_detail::currentWindowTheme()->texturedButtonHighlightedGradientReversed();
}
QColor QLXDarkGradientHUDTheme::sliderTrackColor() const
{
    return dark_hud_theme_detail::currentWindowTheme()->disabledStrokeColor();
}
