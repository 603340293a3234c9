#pragma once
// The one process-wide table of every colour, gradient, shadow, alpha and
// radius of the dark look, the title-bar drawing callbacks of the dark
// windows and panels, their colour sets, window-background images and dark
// labels. Readers go through QLXWindowTheme::theme() each time they draw and
// never keep a value. disableAllThemes() switches theming off for good: the
// shared theme becomes a QLXWindowThemeWhite and the dark windows, views and
// conversion keep the platform's look.
//
// Gradients and shadows are shared immutable objects (an entry set from
// another entry holds the same object); colours are values.
//
// Threads: theme() and disableAllThemes() guard the shared theme with one
// mutex (a leaf lock, held only to read or swap the pointer; the table is
// built outside it); the disabled switch is an atomic flag written before
// the swap. The table's values, colour sets and callbacks belong to the
// main thread.
#include "QLXSharedModernExport.h"

#include "QLXSharedModern/BlackWindow/QLXShadow.h"
#include "QLXSharedModern/BlackWindow/WindowColourSet.h"

#include "QLXShared/Source/Graphics/QLXGradient.h"

#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtGui/QBrush>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtGui/QPainterPath>

#include <functional>
#include <memory>

class QLabel;
class QPainter;
class QWidget;
class Version;

using QLXGradientRef = std::shared_ptr<const QLXGradient>;

// The title bar's drawing: called with the painter (y growing upwards, in
// the title bar's coordinates), whether the window draws as main, the
// title-bar rectangle, the edge and a clipping path.
using TitleBarDrawingBlock = std::function<void(QPainter &painter, bool drawsAsMain, const QRectF &titleBarRect,
                                                int edge, const QPainterPath &clipPath)>;

// Every entry of the table: type, getter, setter.
#define QLX_WINDOW_THEME_TABLE(X)                                                                                      \
    X(float, windowCornerRadius, setWindowCornerRadius)                                                                \
    X(float, panelCornerRadius, setPanelCornerRadius)                                                                  \
    X(float, windowOpacity, setWindowOpacity)                                                                          \
    X(QColor, titleBarStartColor, setTitleBarStartColor)                                                               \
    X(QColor, titleBarEndColor, setTitleBarEndColor)                                                                   \
    X(QColor, titleTextColor, setTitleTextColor)                                                                       \
    X(QLXShadowRef, titleTextShadow, setTitleTextShadow)                                                               \
    X(QColor, baselineSeparatorColor, setBaselineSeparatorColor)                                                       \
    X(QColor, inactiveTitleBarStartColor, setInactiveTitleBarStartColor)                                               \
    X(QColor, inactiveTitleBarEndColor, setInactiveTitleBarEndColor)                                                   \
    X(QColor, inactiveBaselineSeparatorColor, setInactiveBaselineSeparatorColor)                                       \
    X(QColor, inactiveTitleTextColor, setInactiveTitleTextColor)                                                       \
    X(QLXShadowRef, inactiveTitleTextShadow, setInactiveTitleTextShadow)                                               \
    X(QColor, trackEditorBackgroundColor, setTrackEditorBackgroundColor)                                               \
    X(QColor, windowGradientTopColour, setWindowGradientTopColour)                                                     \
    X(QColor, windowGradientBottomColour, setWindowGradientBottomColour)                                               \
    X(QColor, windowBorderStart, setWindowBorderStart)                                                                 \
    X(QColor, windowBorderEnd, setWindowBorderEnd)                                                                     \
    X(QColor, windowBorderHighlightStart, setWindowBorderHighlightStart)                                               \
    X(QColor, windowBorderHighlightCloseButtonMid, setWindowBorderHighlightCloseButtonMid)                             \
    X(QColor, windowBorderHighlightEnd, setWindowBorderHighlightEnd)                                                   \
    X(QColor, indentDark, setIndentDark)                                                                               \
    X(QColor, indentLight, setIndentLight)                                                                             \
    X(QLXShadowRef, buttonDropShadow, setButtonDropShadow)                                                             \
    X(double, activeButtonImageAlpha, setActiveButtonImageAlpha)                                                       \
    X(double, inactiveButtonImageAlpha, setInactiveButtonImageAlpha)                                                   \
    X(double, normalButtonRadius, setNormalButtonRadius)                                                               \
    X(double, smallButtonRadius, setSmallButtonRadius)                                                                 \
    X(QColor, buttonBackgroundColor, setButtonBackgroundColor)                                                         \
    X(QColor, texturedButtonHighlightedBorderColor, setTexturedButtonHighlightedBorderColor)                           \
    X(QLXGradientRef, texturedButtonHighlightedGradient, setTexturedButtonHighlightedGradient)                         \
    X(QColor, texturedButtonBorderInactiveColor, setTexturedButtonBorderInactiveColor)                                 \
    X(QLXGradientRef, texturedButtonGradient, setTexturedButtonGradient)                                               \
    X(QLXGradientRef, texturedButtonGradientReversed, setTexturedButtonGradientReversed)                               \
    X(QColor, texturedButtonBorderColor, setTexturedButtonBorderColor)                                                 \
    X(QLXGradientRef, texturedButtonDisabledGradient, setTexturedButtonDisabledGradient)                               \
    X(QColor, labelColour, setLabelColour)                                                                             \
    X(QLXShadowRef, focusRing, setFocusRing)                                                                           \
    X(QColor, strokeColor, setStrokeColor)                                                                             \
    X(QColor, disabledStrokeColor, setDisabledStrokeColor)                                                             \
    X(QColor, selectionHighlightActiveColor, setSelectionHighlightActiveColor)                                         \
    X(QColor, selectionHighlightInActiveColor, setSelectionHighlightInActiveColor)                                     \
    X(QColor, textColor, setTextColor)                                                                                 \
    X(QColor, disabledTextColor, setDisabledTextColor)                                                                 \
    X(QColor, placeholderTextColor, setPlaceholderTextColor)                                                           \
    X(QLXGradientRef, tableTextFieldHighlightedFillGradient, setTableTextFieldHighlightedFillGradient)                 \
    X(double, checkboxCornerRadius, setCheckboxCornerRadius)                                                           \
    X(QColor, checkboxTickColour, setCheckboxTickColour)                                                               \
    X(QColor, selectionTextActiveColor, setSelectionTextActiveColor)                                                   \
    X(QColor, selectionTextInActiveColor, setSelectionTextInActiveColor)                                               \
    X(QLXGradientRef, texturedButtonHighlightedGradientReversed, setTexturedButtonHighlightedGradientReversed)         \
    X(QColor, texturedButtonTopColor, setTexturedButtonTopColor)                                                       \
    X(QColor, texturedButtonBottomColor, setTexturedButtonBottomColor)                                                 \
    X(QColor, texturedButtonMidColor2, setTexturedButtonMidColor2)                                                     \
    X(QColor, texturedButtonMidColor1, setTexturedButtonMidColor1)                                                     \
    X(QColor, sliderKnobStrokeColor, setSliderKnobStrokeColor)                                                         \
    X(QColor, sliderKnobStrokeDisabledStrokeColor, setSliderKnobStrokeDisabledStrokeColor)                             \
    X(QLXShadowRef, sliderDropShadow, setSliderDropShadow)                                                             \
    X(QColor, sliderInsideTrackColor, setSliderInsideTrackColor)                                                       \
    X(QLXGradientRef, sliderOuterTrackStrokeGradient, setSliderOuterTrackStrokeGradient)                               \
    X(QColor, playheadBackgroundOutline, setPlayheadBackgroundOutline)                                                 \
    X(QColor, playheadBackgroundTop, setPlayheadBackgroundTop)                                                         \
    X(QColor, playheadBackgroundMid1, setPlayheadBackgroundMid1)                                                       \
    X(QColor, playheadBackgroundMid2, setPlayheadBackgroundMid2)                                                       \
    X(QColor, playheadBackgroundBottom, setPlayheadBackgroundBottom)                                                   \
    X(QLXGradientRef, playheadBackgroundGradient, setPlayheadBackgroundGradient)                                       \
    X(QColor, rampStrokeLightColour, setRampStrokeLightColour)                                                         \
    X(QColor, rampStrokeDarkColour, setRampStrokeDarkColour)                                                           \
    X(QLXGradientRef, rampFillGradient, setRampFillGradient)                                                           \
    X(QColor, propertiesHeaderTopColour, setPropertiesHeaderTopColour)                                                 \
    X(QColor, propertiesHeaderBottomColour, setPropertiesHeaderBottomColour)                                           \
    X(QColor, propertiesBackgroundColour, setPropertiesBackgroundColour)                                               \
    X(QColor, texturedButtonHighlightedBorderInactiveColor, setTexturedButtonHighlightedBorderInactiveColor)           \
    X(QColor, texturedButtonHighlightedTopColor, setTexturedButtonHighlightedTopColor)                                 \
    X(QColor, texturedButtonHighlightedMidColor1, setTexturedButtonHighlightedMidColor1)                               \
    X(QColor, texturedButtonHighlightedMidColor2, setTexturedButtonHighlightedMidColor2)                               \
    X(QColor, texturedButtonHighlightedBottomColor, setTexturedButtonHighlightedBottomColor)                           \
    X(QColor, timeControlLightColor, setTimeControlLightColor)                                                         \
    X(QColor, timeControlDarkColor, setTimeControlDarkColor)                                                           \
    X(QColor, scrollerInnerLightColor, setScrollerInnerLightColor)                                                     \
    X(QColor, scrollerInnerDarkColor, setScrollerInnerDarkColor)                                                       \
    X(QLXGradientRef, scrollerInnerGradient, setScrollerInnerGradient)                                                 \
    X(QColor, encodingGradientBottomColour, setEncodingGradientBottomColour)                                           \
    X(QColor, encodingGradientTopColour, setEncodingGradientTopColour)                                                 \
    X(QColor, trimSelectionTopOfTrimHandle, setTrimSelectionTopOfTrimHandle)                                           \
    X(QColor, trimSelectionBottomOfTrimHandle, setTrimSelectionBottomOfTrimHandle)                                     \
    X(QColor, trimSelectionHandleInsetInside, setTrimSelectionHandleInsetInside)                                       \
    X(QColor, trimSelectionHandleInsetTop, setTrimSelectionHandleInsetTop)                                             \
    X(QColor, trimSelectionHandleInsetBottom, setTrimSelectionHandleInsetBottom)

class QLXSHAREDMODERN_EXPORT QLXWindowTheme : public std::enable_shared_from_this<QLXWindowTheme>
{
public:
    // The dark table; the flat overrides apply when the running system's
    // version is 10.10 or later (always, on this platform).
    QLXWindowTheme();
    // The same for a given system version (older versions keep the four-stop
    // button, highlight and playhead gradients).
    explicit QLXWindowTheme(const Version &systemVersion);
    virtual ~QLXWindowTheme();
    QLXWindowTheme(const QLXWindowTheme &) = delete;
    QLXWindowTheme &operator=(const QLXWindowTheme &) = delete;

    // --- The shared theme ----------------------------------------------------
    // The shared theme, made on first call (a white one once themes are off).
    static std::shared_ptr<QLXWindowTheme> theme();
    // Switches theming off for good, then puts a new white theme in place of
    // the shared one, whether or not one existed. Earlier holders keep theirs.
    static void disableAllThemes();
    // For tests that switch theming off within a process other tests share:
    // theming is on again and the next theme() makes a new dark theme.
    // Earlier holders keep theirs.
    static void enableThemesAgainForTesting();
    static bool disabled();
    static bool enabled() { return !disabled(); }
    bool isDisabled() const { return disabled(); }
    bool isEnabled() const { return enabled(); }

    // --- The table -----------------------------------------------------------
#define QLX_THEME_ACCESSORS_(Type, name, setter)                                                                       \
    const Type &name() const { return m_##name; }                                                                      \
    void setter(const Type &value) { m_##name = value; }
    QLX_WINDOW_THEME_TABLE(QLX_THEME_ACCESSORS_)
#undef QLX_THEME_ACCESSORS_

    // Computed on every read from the colours stored at that moment.
    QLXGradientRef windowGradient() const; // windowGradientTopColour -> windowGradientBottomColour
    QLXGradientRef encodingGradient() const; // encodingGradientTopColour -> encodingGradientBottomColour
    QLXGradientRef indentGradient() const; // indentDark -> indentLight
    QLXGradientRef propertiesHeaderGradient() const; // propertiesHeaderTopColour -> ...BottomColour
    // Stored, never read (the getter computes).
    void setPropertiesHeaderGradient(const QLXGradientRef &gradient) { m_propertiesHeaderGradient = gradient; }

    // --- Title-bar callbacks -------------------------------------------------
    // The bordered callback with this theme's own colour set.
    TitleBarDrawingBlock titleDrawingBlock(bool unused, bool roundTopCorners, QWidget *window, float cornerRadius);
    // Outer border, highlight rim and fill, each clipped to a rounded-top
    // outline inside the last; a full-screen window gets a clear bar.
    TitleBarDrawingBlock customTitleDrawingBlock(bool unused, bool roundTopCorners, QWidget *window, float cornerRadius,
                                                 const WindowColourSetRef &colourSet);
    // The borderless callback with this theme's own colour set.
    TitleBarDrawingBlock noTitleDrawingBlock(bool unused, QWidget *window, bool showIndent);
    // One fill clipped to the rounded top, darkened when not main, with an
    // optional etched line two device pixels high along the bottom.
    TitleBarDrawingBlock noTitleDrawingBlock(bool unused, QWidget *window, bool showIndent,
                                             const WindowColourSetRef &colourSet);

    // --- Colour sets ---------------------------------------------------------
    // This theme's set (border, highlight and title colours), made once.
    WindowColourSetRef blackWindowTitleColourSet();
    // A new set derived from one base colour.
    WindowColourSetRef noTitleWindowColourSetBasedOn(const QColor &base) const;

    // --- Backgrounds and images ----------------------------------------------
    QColor windowBackgroundSolidFillAsColor() const { return m_windowGradientBottomColour; }
    // Pattern brushes made from the images below.
    QBrush windowBackgroundGradientFillAsColor() const;
    QBrush windowBackgroundGradientFillAsColor(const WindowColourSetRef &colourSet, const QSizeF &size) const;
    // Images of the size (times devicePixelRatio pixels) filled with the
    // gradient at 270 degrees (first colour at the top) inside rounded corners.
    QImage getImageForTopRoundedCornersGradient(const QLXGradientRef &gradient, const QSizeF &imageSize,
                                                float cornerRadius, double devicePixelRatio = 1.0) const;
    // Rounded corners and the first colour at the bottom.
    QImage getImageForBottomRoundedCornersGradient(const QLXGradientRef &gradient, const QSizeF &imageSize,
                                                   float cornerRadius, double devicePixelRatio = 1.0) const;
    QImage getImageForRoundedCornersGradient(const QLXGradientRef &gradient, const QSizeF &imageSize,
                                             float cornerRadius, double devicePixelRatio = 1.0) const;
    // The rounded gradient with a radial overlay from encodingGradientBottomColour
    // at the centre to encodingGradientTopColour at half the width and beyond.
    QImage getRadialEncodingGradient(const QLXGradientRef &gradient, const QSizeF &imageSize, float cornerRadius,
                                     double devicePixelRatio = 1.0) const;

    // --- Labels --------------------------------------------------------------
    // A plain label (no frame, no background, not editable) with the text,
    // alignment and the label font for the control size, set up for layouts.
    static QLabel *createLabel(const QString &text, Qt::Alignment alignment, quint64 controlSize,
                               QWidget *parent = nullptr);

    // The colour c blended with black: fraction parts black, 1 - fraction parts c.
    static QColor mixWithBlack(const QColor &colour, double fraction);

private:
    void fillTable(const Version &systemVersion);
    void setupFlatBlackTheme();

    WindowColourSetRef m_blackWindowTitleColourSet;
#define QLX_THEME_FIELDS_(Type, name, setter) Type m_##name {};
    QLX_WINDOW_THEME_TABLE(QLX_THEME_FIELDS_)
#undef QLX_THEME_FIELDS_
    QLXGradientRef m_propertiesHeaderGradient;
};
