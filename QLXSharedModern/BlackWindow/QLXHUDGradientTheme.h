#pragma once
// The heads-up controls' theme: the questions the heads-up controls (and
// the dark cells built on them) ask when they draw, in one table. This base
// answers with fixed dark values; QLXDarkGradientHUDTheme answers from the
// shared window theme. Themes are handed out by key through
// QLXHUDThemeManager.
//
// Threads: main thread (drawing).
#include "QLXSharedModernExport.h"

#include "QLXSharedModern/BlackWindow/QLXShadow.h"

#include "QLXShared/Source/Graphics/QLXGradient.h"

#include <QtGui/QColor>

#include <memory>

class QLXSHAREDMODERN_EXPORT QLXHUDGradientTheme
{
public:
    using GradientRef = std::shared_ptr<const QLXGradient>;

    QLXHUDGradientTheme();
    virtual ~QLXHUDGradientTheme();

    // The colour of stop min(index, stops - 1), never below the first; the
    // clear colour for a gradient without stops.
    static QColor colorAtIndex(qint64 index, const GradientRef &gradient);

    // --- Fills of controls ---------------------------------------------------
    virtual GradientRef normalGradient() const;
    virtual GradientRef disabledNormalGradient() const;
    virtual GradientRef highlightGradient() const;
    virtual GradientRef pushedGradient() const;
    virtual GradientRef normalComplexGradient() const;
    virtual GradientRef highlightComplexGradient() const;
    virtual GradientRef pushedComplexGradient() const;
    virtual GradientRef disabledNormalComplexGradient() const;
    virtual QColor normalSolidFill() const;
    virtual QColor highlightSolidFill() const;
    virtual QColor pushedSolidFill() const;
    virtual QColor disabledNormalSolidFill() const;
    virtual double alphaValue() const;
    virtual double disabledAlphaValue() const;

    // --- Strokes, shadows, text ----------------------------------------------
    virtual QColor strokeColor() const;
    virtual QColor disabledStrokeColor() const;
    virtual QColor darkStrokeColor() const;
    virtual QLXShadowRef dropShadow() const;
    virtual QLXShadowRef focusRing() const;
    virtual QColor selectionTextActiveColor() const;
    virtual QColor selectionTextInActiveColor() const;
    virtual QColor placeholderTextColor() const;
    virtual QColor textColor() const;
    virtual QColor highlightTextColor() const;
    virtual QColor disabledTextColor() const;

    // --- Tables and tokens ---------------------------------------------------
    virtual QColor tableBackgroundColor() const;
    virtual QColor tableHeaderCellBorderColor() const;
    virtual GradientRef tableHeaderCellNormalFill() const;
    virtual GradientRef tableHeaderCellPushedFill() const;
    virtual GradientRef tableHeaderCellSelectedFill() const;
    virtual QColor tokenFillNormal() const;
    virtual QColor tokenFillHighlight() const;
    virtual QColor tokenBorder() const;
    virtual QColor tokenTextColor() const;

    // --- Knobs and tracks (knob colours are gradients) -----------------------
    virtual GradientRef knobColor() const;
    virtual GradientRef highlightKnobColor() const;
    virtual GradientRef disabledKnobColor() const;
    virtual QColor sliderTrackColor() const;
    virtual QColor disabledSliderTrackColor() const;

private:
    GradientRef m_normalGradient;
    GradientRef m_disabledGradient;
    GradientRef m_highlightGradient;
    GradientRef m_pushedGradient;
    QLXShadowRef m_dropShadow;
    QLXShadowRef m_focusRing;
};

using QLXHUDGradientThemeRef = std::shared_ptr<QLXHUDGradientTheme>;
