#pragma once
// The heads-up theme of the dark look: every answer read from the shared
// window theme at the moment it is asked, so heads-up controls match the
// dark cells and follow a theme replaced when theming is switched off.
// Registered as "gradientTheme" with QLXHUDThemeManager.
//
// Threads: main thread (drawing).
#include "QLXSharedModern/BlackWindow/QLXHUDGradientTheme.h"

class QLXSHAREDMODERN_EXPORT QLXDarkGradientHUDTheme : public QLXHUDGradientTheme
{
public:
    GradientRef normalGradient() const override;
    GradientRef disabledNormalGradient() const override;
    GradientRef highlightGradient() const override;
    double alphaValue() const override;
    QColor strokeColor() const override;
    QColor disabledStrokeColor() const override;
    QColor darkStrokeColor() const override;
    QColor tableBackgroundColor() const override;
    QColor selectionTextActiveColor() const override;
    QColor selectionTextInActiveColor() const override;
    QColor placeholderTextColor() const override;
    QColor textColor() const override;
    QColor highlightTextColor() const override;
    QColor disabledTextColor() const override;
    QColor tableHeaderCellBorderColor() const override;
    GradientRef tableHeaderCellNormalFill() const override;
    GradientRef tableHeaderCellPushedFill() const override;
    GradientRef tableHeaderCellSelectedFill() const override;
    QColor tokenFillNormal() const override;
    QColor tokenFillHighlight() const override;
    QColor tokenBorder() const override;
    QColor tokenTextColor() const override;
    GradientRef knobColor() const override;
    GradientRef highlightKnobColor() const override;
    QColor sliderTrackColor() const override;
};
