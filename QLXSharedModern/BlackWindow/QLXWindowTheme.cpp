#include "QLXSharedModern/BlackWindow/QLXWindowTheme.h"

#include "QLXSharedModern/BlackWindow/QLXWindowThemeWhite.h"

#include "QLXSharedModern/AppKit/ControlSize.h"
#include "QLXSharedModern/AppKit/LayoutAdditions.h"
#include "QLXSharedModern/AppKit/ScreenUniqueID.h"

#include "QLXShared/Source/Graphics/BezierPathAdditions.h"
#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXShared/Source/Utils/Utils.h"
#include "QLXShared/Source/Utils/Version.h"

#include <QtGui/QPaintDevice>
#include <QtGui/QPainter>
#include <QtGui/QRadialGradient>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>

namespace window_theme_detail {

std::mutex &sharedThemeMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<QLXWindowTheme> &sharedTheme()
{
    static std::shared_ptr<QLXWindowTheme> theme;
    return theme;
}

std::atomic<bool> &themeDisabledFlag()
{
    static std::atomic<bool> flag {false};
    return flag;
}

QColor themeGrey(double white, double alpha = 1.0)
{
    return QColor::fromRgbF(float(white), float(white), float(white), float(alpha));
}

QColor themeRgb255(int r, int g, int b)
{
    return QColor::fromRgbF(float(r / 255.0), float(g / 255.0), float(b / 255.0), 1.0f);
}

QColor themeWithAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return colour;
}

QLXGradientRef themeGradientOf(std::initializer_list<std::pair<QColor, float>> stops)
{
    auto gradient = std::make_shared<QLXGradient>();
    for (const auto &[colour, location] : stops)
        gradient->addColor(colour, location);
    return gradient;
}

QLXGradientRef themeTwoColourGradient(const QColor &start, const QColor &end)
{
    return themeGradientOf({{start, 0.0f}, {end, 1.0f}});
}

// The rounded-top outline of a rectangle in a y-up space, closed for clipping.
QPainterPath themeRoundedTopOutline(const QRectF &rect, double radius)
{
    QPainterPath path = BezierPathAdditions::pathWithTopRoundedCorners(rect, float(std::max(radius, 0.0)));
    path.closeSubpath();
    return path;
}

void themeFillWithGradient(QPainter &painter, const QLXGradientRef &gradient, const QRectF &rect, double angle,
                           bool yAxisUp)
{
    if (!gradient || gradient->colors().isEmpty())
        return;
    painter.fillRect(rect, QBrush(QLXGradient::linearGradient(gradient->gradient(), rect, angle, yAxisUp)));
}

double themeBackingScaleOf(QPainter &painter)
{
    const QPaintDevice *device = painter.device();
    const double scale = device ? device->devicePixelRatioF() : 1.0;
    return scale > 0 ? scale : 1.0;
}

bool themeWindowIsFullScreen(const QWidget *window) { return window && (window->windowState() & Qt::WindowFullScreen); }

QString themeWindowDescription(const QWidget *window)
{
    if (!window)
        return QStringLiteral("(null)");
    return QStringLiteral("<%1: %2>").arg(QString::fromLatin1(window->metaObject()->className()), window->objectName());
}

QImage themeBlankImage(const QSizeF &size, double devicePixelRatio)
{
    const double ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    QImage image(std::max(1, qRound(size.width() * ratio)), std::max(1, qRound(size.height() * ratio)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    return image;
}

// A painter on the image whose y axis points up.
void themeFlipForUpwardY(QPainter &painter, const QSizeF &size)
{
    painter.translate(0, size.height());
    painter.scale(1, -1);
}

} // namespace window_theme_detail

using namespace window_theme_detail;

// ---------------------------------------------------------------------------
// The shared theme

std::shared_ptr<QLXWindowTheme> QLXWindowTheme::theme()
{
    {
        std::lock_guard<std::mutex> lock(sharedThemeMutex());
        if (sharedTheme())
            return sharedTheme();
    }
    // Built outside the lock (the table reads the palette and the system
    // version); the first one stored wins.
    std::shared_ptr<QLXWindowTheme> made = disabled() ? std::shared_ptr<QLXWindowTheme>(
                                               std::make_shared<QLXWindowThemeWhite>())
                                                      : std::make_shared<QLXWindowTheme>();
    std::lock_guard<std::mutex> lock(sharedThemeMutex());
    if (!sharedTheme())
        sharedTheme() = std::move(made);
    return sharedTheme();
}

void QLXWindowTheme::disableAllThemes()
{
    themeDisabledFlag().store(true);
    auto white = std::make_shared<QLXWindowThemeWhite>();
    std::shared_ptr<QLXWindowTheme> replaced;
    {
        std::lock_guard<std::mutex> lock(sharedThemeMutex());
        replaced = std::exchange(sharedTheme(), white);
    }
    // The replaced theme goes when its last holder lets go, outside the lock.
}

void QLXWindowTheme::enableThemesAgainForTesting()
{
    themeDisabledFlag().store(false);
    std::shared_ptr<QLXWindowTheme> replaced;
    {
        std::lock_guard<std::mutex> lock(sharedThemeMutex());
        replaced = std::exchange(sharedTheme(), nullptr);
    }
}

bool QLXWindowTheme::disabled() { return themeDisabledFlag().load(); }

// ---------------------------------------------------------------------------
// The table

QLXWindowTheme::QLXWindowTheme()
{
    const auto version = Utils::systemVersion();
    fillTable(version ? *version : Version(10, 10, 0));
}

QLXWindowTheme::QLXWindowTheme(const Version &systemVersion) { fillTable(systemVersion); }

QLXWindowTheme::~QLXWindowTheme() = default;

void QLXWindowTheme::fillTable(const Version &systemVersion)
{
    const QColor systemYellow = QColor::fromRgbF(1, 1, 0);
    const QColor systemBlack = QColor::fromRgbF(0, 0, 0);
    const QColor systemWhite = QColor::fromRgbF(1, 1, 1);

    m_focusRing = QLXShadow::shadow(systemWhite, 3, QSizeF(0, 0));
    m_strokeColor = themeGrey(0.4, 0.7);
    m_disabledStrokeColor = themeGrey(0.2, 0.8);

    m_titleBarStartColor = themeGrey(0.27);
    m_titleBarEndColor = themeGrey(0.13);
    m_baselineSeparatorColor = systemYellow;
    m_inactiveTitleBarStartColor = themeGrey(0.29);
    m_inactiveTitleBarEndColor = themeGrey(0.15);
    m_inactiveBaselineSeparatorColor = themeGrey(0.05);

    m_titleTextColor = themeGrey(0.9);
    m_titleTextShadow = QLXShadow::shadow(themeGrey(0.2), 0, QSizeF(0, -1));
    m_inactiveTitleTextColor = themeGrey(0.5);
    m_inactiveTitleTextShadow = QLXShadow::shadow(themeGrey(0), 1, QSizeF(0, -1));

    m_trackEditorBackgroundColor = themeWithAlpha(systemBlack, 0.8);

    m_windowCornerRadius = 3;
    m_panelCornerRadius = 0;
    m_windowOpacity = 0.98f;
    const double op = m_windowOpacity;

    m_windowGradientTopColour = themeGrey(0.12, op);
    m_windowGradientBottomColour = themeGrey(0.06, op);
    m_windowBorderStart = themeGrey(0.01, op);
    m_windowBorderEnd = themeGrey(0.05, op);
    m_windowBorderHighlightStart = themeGrey(0.4);
    m_windowBorderHighlightCloseButtonMid = themeGrey(0.23);
    m_windowBorderHighlightEnd = m_titleBarEndColor;

    m_encodingGradientBottomColour = themeGrey(0.12, 0.5);
    m_encodingGradientTopColour = themeGrey(0.12, 0.8);

    m_indentDark = m_windowBorderStart;
    m_indentLight = themeGrey(0.39, op);

    m_normalButtonRadius = 4;
    m_smallButtonRadius = 4;
    m_buttonBackgroundColor = m_windowGradientTopColour;
    m_activeButtonImageAlpha = 1.0;
    m_inactiveButtonImageAlpha = 0.8;

    m_buttonDropShadow = QLXShadow::shadow(themeGrey(0.1), 1, QSizeF(0, -1));

    m_texturedButtonHighlightedBorderColor = themeRgb255(79, 117, 206);
    m_texturedButtonHighlightedBorderInactiveColor = themeGrey(0.5);
    m_texturedButtonHighlightedTopColor = themeRgb255(57, 95, 194);
    m_texturedButtonHighlightedMidColor1 = themeRgb255(43, 71, 143);
    m_texturedButtonHighlightedMidColor2 = themeRgb255(33, 53, 105);
    m_texturedButtonHighlightedBottomColor = themeRgb255(42, 68, 135);
    m_texturedButtonHighlightedGradient = themeGradientOf({{m_texturedButtonHighlightedTopColor, 0.0f},
                                                           {m_texturedButtonHighlightedMidColor1, 0.49f},
                                                           {m_texturedButtonHighlightedMidColor2, 0.51f},
                                                           {m_texturedButtonHighlightedBottomColor, 1.0f}});
    m_texturedButtonHighlightedGradientReversed = themeGradientOf({{m_texturedButtonHighlightedBottomColor, 0.0f},
                                                                   {m_texturedButtonHighlightedMidColor1, 0.49f},
                                                                   {m_texturedButtonHighlightedMidColor2, 0.51f},
                                                                   {m_texturedButtonHighlightedTopColor, 1.0f}});

    m_texturedButtonBorderColor = themeGrey(0.38);
    // Disabled textured buttons have a dimmer border than enabled ones.
    m_texturedButtonBorderInactiveColor = themeGrey(0.25, 0.6);
    m_texturedButtonTopColor = themeGrey(0.198);
    m_texturedButtonBottomColor = themeGrey(33 / 255.0);
    m_texturedButtonMidColor2 = themeGrey(22 / 255.0);
    m_texturedButtonMidColor1 = themeGrey(0.152);
    const QColor top = m_texturedButtonTopColor, mid1 = m_texturedButtonMidColor1, mid2 = m_texturedButtonMidColor2,
                 bottom = m_texturedButtonBottomColor;
    m_texturedButtonGradient = themeGradientOf({{top, 0.0f}, {mid1, 0.45f}, {mid2, 0.56f}, {bottom, 1.0f}});
    m_texturedButtonGradientReversed = themeGradientOf({{bottom, 0.0f}, {mid2, 0.49f}, {mid1, 0.51f}, {top, 1.0f}});
    m_texturedButtonDisabledGradient = themeGradientOf({{themeWithAlpha(bottom, 0.5), 0.0f},
                                                        {themeWithAlpha(mid1, 0.5), 0.49f},
                                                        {themeWithAlpha(mid2, 0.5), 0.51f},
                                                        {themeWithAlpha(bottom, 0.5), 1.0f}});

    m_scrollerInnerLightColor = m_texturedButtonTopColor;
    m_scrollerInnerDarkColor = m_texturedButtonMidColor1;
    m_scrollerInnerGradient = themeTwoColourGradient(m_scrollerInnerLightColor, m_scrollerInnerDarkColor);

    m_textColor = themeGrey(0.9);
    m_disabledTextColor = m_inactiveTitleTextColor;
    m_placeholderTextColor = m_disabledTextColor;
    m_labelColour = m_titleTextColor;
    m_selectionHighlightActiveColor = themeRgb255(57, 85, 136);
    m_selectionHighlightInActiveColor = m_disabledStrokeColor;
    m_selectionTextActiveColor = themeGrey(0.98);
    m_selectionTextInActiveColor = themeGrey(0.58);

    m_tableTextFieldHighlightedFillGradient = m_texturedButtonHighlightedGradient;

    m_checkboxCornerRadius = 2;
    m_checkboxTickColour = m_labelColour;

    m_sliderKnobStrokeColor = m_texturedButtonHighlightedBorderColor;
    m_sliderKnobStrokeDisabledStrokeColor = m_disabledStrokeColor;
    m_sliderDropShadow = QLXShadow::shadow(themeGrey(0.2), 1, QSizeF(0, -1));
    m_sliderInsideTrackColor = themeGrey(0.15, op);
    m_sliderOuterTrackStrokeGradient = themeTwoColourGradient(themeGrey(0.08, op), themeGrey(0.3, op));

    m_playheadBackgroundOutline = themeGrey(0.46, 0.2);
    m_playheadBackgroundTop = themeGrey(0.18);
    m_playheadBackgroundMid1 = themeGrey(0.15);
    m_playheadBackgroundMid2 = themeGrey(0.05);
    m_playheadBackgroundBottom = themeGrey(0.13);
    m_playheadBackgroundGradient = themeGradientOf({{m_playheadBackgroundTop, 0.0f},
                                                    {m_playheadBackgroundMid1, 0.49f},
                                                    {m_playheadBackgroundMid2, 0.5f},
                                                    {m_playheadBackgroundBottom, 1.0f}});

    m_rampStrokeLightColour = systemYellow;
    m_rampStrokeDarkColour = mixWithBlack(systemYellow, 0.1);
    m_rampFillGradient = themeTwoColourGradient(mixWithBlack(systemYellow, 0.2), mixWithBlack(systemYellow, 0.4));

    m_timeControlLightColor = themeRgb255(140, 223, 247);
    m_timeControlDarkColor = themeRgb255(99, 156, 234);

    m_trimSelectionTopOfTrimHandle = themeGrey(0.58);
    m_trimSelectionBottomOfTrimHandle = themeGrey(0.39);
    // Opaque black: an alpha above 1 means fully opaque.
    m_trimSelectionHandleInsetInside = themeWithAlpha(systemBlack, 1.0);
    m_trimSelectionHandleInsetTop = themeGrey(0.41);
    m_trimSelectionHandleInsetBottom = themeGrey(0.62);

    m_propertiesHeaderTopColour = themeGrey(0.16, op);
    m_propertiesHeaderBottomColour = themeGrey(0.14, op);
    m_propertiesBackgroundColour = themeGrey(0.09, op);

    if (systemVersion.isYosemiteOrAbove())
        setupFlatBlackTheme();
}

void QLXWindowTheme::setupFlatBlackTheme()
{
    m_playheadBackgroundGradient = themeTwoColourGradient(m_playheadBackgroundTop, m_playheadBackgroundBottom);
    m_texturedButtonGradient = themeTwoColourGradient(m_texturedButtonTopColor, m_texturedButtonBottomColor);
    m_texturedButtonGradientReversed = themeTwoColourGradient(m_texturedButtonBottomColor, m_texturedButtonTopColor);
    m_texturedButtonDisabledGradient = themeTwoColourGradient(themeWithAlpha(m_texturedButtonBottomColor, 0.5),
                                                              themeWithAlpha(m_texturedButtonBottomColor, 0.5));
    m_texturedButtonHighlightedGradient = themeTwoColourGradient(m_texturedButtonHighlightedTopColor,
                                                                 m_texturedButtonHighlightedBottomColor);
    m_texturedButtonHighlightedGradientReversed = themeTwoColourGradient(m_texturedButtonHighlightedBottomColor,
                                                                         m_texturedButtonHighlightedTopColor);
    m_tableTextFieldHighlightedFillGradient = m_texturedButtonHighlightedGradient;
}

QColor QLXWindowTheme::mixWithBlack(const QColor &colour, double fraction)
{
    const double f = std::clamp(fraction, 0.0, 1.0);
    const QColor c = colour.toRgb();
    return QColor::fromRgbF(float(c.redF() * (1 - f)), float(c.greenF() * (1 - f)), float(c.blueF() * (1 - f)),
                            float(c.alphaF() * (1 - f) + f));
}

QLXGradientRef QLXWindowTheme::windowGradient() const
{
    return themeTwoColourGradient(m_windowGradientTopColour, m_windowGradientBottomColour);
}

QLXGradientRef QLXWindowTheme::encodingGradient() const
{
    return themeTwoColourGradient(m_encodingGradientTopColour, m_encodingGradientBottomColour);
}

QLXGradientRef QLXWindowTheme::indentGradient() const { return themeTwoColourGradient(m_indentDark, m_indentLight); }

QLXGradientRef QLXWindowTheme::propertiesHeaderGradient() const
{
    return themeTwoColourGradient(m_propertiesHeaderTopColour, m_propertiesHeaderBottomColour);
}

// ---------------------------------------------------------------------------
// Colour sets

WindowColourSetRef QLXWindowTheme::blackWindowTitleColourSet()
{
    if (!m_blackWindowTitleColourSet) {
        auto set = std::make_shared<WindowColourSet>();
        set->windowBorderStart = m_windowBorderStart;
        set->windowBorderEnd = m_windowBorderEnd;
        set->windowBorderHighlightStart = m_windowBorderHighlightStart;
        set->windowBorderHighlightCloseButtonMid = m_windowBorderHighlightCloseButtonMid;
        set->windowBorderHighlightEnd = m_windowBorderHighlightEnd;
        set->titleBarStartColor = m_titleBarStartColor;
        set->titleBarEndColor = m_titleBarEndColor;
        set->inactiveTitleBarStartColor = m_inactiveTitleBarStartColor;
        set->inactiveTitleBarEndColor = m_inactiveTitleBarEndColor;
        m_blackWindowTitleColourSet = std::move(set);
    }
    return m_blackWindowTitleColourSet;
}

WindowColourSetRef QLXWindowTheme::noTitleWindowColourSetBasedOn(const QColor &base) const
{
    auto set = std::make_shared<WindowColourSet>();
    set->titleBarStartColor = mixWithBlack(base, 0.9);
    set->titleBarEndColor = mixWithBlack(base, 0.85);
    set->inactiveTitleBarStartColor = mixWithBlack(base, 0.1);
    set->inactiveTitleBarEndColor = mixWithBlack(base, 0.3);
    set->windowBorderStart = mixWithBlack(base, 0.3);
    set->windowBorderEnd = mixWithBlack(base, 0.5);
    set->windowBorderHighlightStart = base;
    set->windowBorderHighlightCloseButtonMid = base;
    set->windowBorderHighlightEnd = base;
    set->windowGradientTopColour = set->titleBarStartColor;
    set->windowGradientBottomColour = base;
    return set;
}

// ---------------------------------------------------------------------------
// Title-bar callbacks

TitleBarDrawingBlock QLXWindowTheme::titleDrawingBlock(bool unused, bool roundTopCorners, QWidget *window,
                                                       float cornerRadius)
{
    return customTitleDrawingBlock(unused, roundTopCorners, window, cornerRadius, blackWindowTitleColourSet());
}

TitleBarDrawingBlock QLXWindowTheme::customTitleDrawingBlock(bool, bool roundTopCorners, QWidget *window,
                                                             float cornerRadius, const WindowColourSetRef &colourSet)
{
    const WindowColourSetRef set = colourSet ? colourSet : std::make_shared<WindowColourSet>();
    QPointer<QWidget> weakWindow(window);
    return [set, weakWindow, roundTopCorners, cornerRadius](QPainter &painter, bool drawsAsMain, const QRectF &rect,
                                                            int, const QPainterPath &) {
        const double radius = roundTopCorners ? cornerRadius : 0.0;
        const double scale = themeBackingScaleOf(painter);
        painter.save();
        QLXLogInArea(kLoggingDebug, kQLXLogFlagInfo, kQLXLogAsync,
                     "Drawing title with rounded: %d for %@, drawingRect: %@", int(roundTopCorners),
                     themeWindowDescription(weakWindow.data()), ScreenUniqueID::stringFromRect(rect));
        if (themeWindowIsFullScreen(weakWindow.data())) {
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.fillRect(rect, Qt::transparent);
            painter.restore();
            return;
        }
        painter.setRenderHint(QPainter::Antialiasing, true);
        // Outer border.
        painter.setClipPath(themeRoundedTopOutline(rect, radius), Qt::IntersectClip);
        themeFillWithGradient(painter, themeTwoColourGradient(set->windowBorderStart, set->windowBorderEnd), rect, 270,
                              true);
        // Highlight rim, one device pixel in from the sides and a point from top and bottom.
        const float onePixel = float(1.0 / scale);
        const QRectF rim = rect.adjusted(onePixel, 1, -onePixel, -1);
        painter.setClipPath(themeRoundedTopOutline(rim, std::max(radius - 1, 0.0)), Qt::IntersectClip);
        themeFillWithGradient(painter,
                              themeGradientOf({{set->windowBorderHighlightStart, 0.0f},
                                               {set->windowBorderHighlightCloseButtonMid, 0.1f},
                                               {set->windowBorderHighlightEnd, 1.0f}}),
                              rim, 270, true);
        // Fill.
        const QRectF fill = rim.adjusted(onePixel, 1, -onePixel, -1);
        painter.setClipPath(themeRoundedTopOutline(fill, std::max(radius - 2, 0.0)), Qt::IntersectClip);
        themeFillWithGradient(
            painter,
            drawsAsMain ? themeTwoColourGradient(set->titleBarStartColor, set->titleBarEndColor)
                        : themeTwoColourGradient(set->inactiveTitleBarStartColor, set->inactiveTitleBarEndColor),
            fill, 270, true);
        painter.restore();
    };
}

TitleBarDrawingBlock QLXWindowTheme::noTitleDrawingBlock(bool unused, QWidget *window, bool showIndent)
{
    return noTitleDrawingBlock(unused, window, showIndent, blackWindowTitleColourSet());
}

TitleBarDrawingBlock QLXWindowTheme::noTitleDrawingBlock(bool, QWidget *window, bool showIndent,
                                                         const WindowColourSetRef &colourSet)
{
    const std::shared_ptr<QLXWindowTheme> self = shared_from_this();
    const WindowColourSetRef set = colourSet ? colourSet : std::make_shared<WindowColourSet>();
    QPointer<QWidget> weakWindow(window);
    return [self, set, weakWindow, showIndent](QPainter &painter, bool drawsAsMain, const QRectF &rect, int,
                                               const QPainterPath &) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        const double radius = self->windowCornerRadius();
        painter.setClipPath(themeRoundedTopOutline(rect, radius), Qt::IntersectClip);
        const QColor start = drawsAsMain ? set->titleBarStartColor : mixWithBlack(set->titleBarStartColor, 0.25);
        const QColor end = drawsAsMain ? set->titleBarEndColor : mixWithBlack(set->titleBarEndColor, 0.25);
        themeFillWithGradient(painter, themeTwoColourGradient(start, end), rect, 270, true);
        if (showIndent) {
            const double lineHeight = 2.0 / themeBackingScaleOf(painter);
            themeFillWithGradient(painter, self->indentGradient(), QRectF(0, rect.y(), rect.width(), lineHeight), 270,
                                  true);
        }
        painter.restore();
    };
}

// ---------------------------------------------------------------------------
// Backgrounds and images

QBrush QLXWindowTheme::windowBackgroundGradientFillAsColor() const
{
    return QBrush(getImageForTopRoundedCornersGradient(windowGradient(), QSizeF(1280, 720), m_windowCornerRadius));
}

QBrush QLXWindowTheme::windowBackgroundGradientFillAsColor(const WindowColourSetRef &colourSet,
                                                           const QSizeF &size) const
{
    const QLXGradientRef gradient = colourSet ? colourSet->windowGradient(size) : nullptr;
    return QBrush(getImageForTopRoundedCornersGradient(gradient, size, m_windowCornerRadius));
}

QImage QLXWindowTheme::getImageForTopRoundedCornersGradient(const QLXGradientRef &gradient, const QSizeF &imageSize,
                                                            float cornerRadius, double devicePixelRatio) const
{
    QImage image = themeBlankImage(imageSize, devicePixelRatio);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    themeFlipForUpwardY(painter, imageSize);
    const QRectF rect(QPointF(0, 0), imageSize);
    painter.setClipPath(themeRoundedTopOutline(rect, cornerRadius));
    themeFillWithGradient(painter, gradient, rect, 270, true);
    return image;
}

QImage QLXWindowTheme::getImageForBottomRoundedCornersGradient(const QLXGradientRef &gradient, const QSizeF &imageSize,
                                                               float cornerRadius, double devicePixelRatio) const
{
    // The same drawing without turning y upwards: the rounded corners and
    // the first colour end up at the bottom.
    QImage image = themeBlankImage(imageSize, devicePixelRatio);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRectF rect(QPointF(0, 0), imageSize);
    painter.setClipPath(themeRoundedTopOutline(rect, cornerRadius));
    themeFillWithGradient(painter, gradient, rect, 270, true);
    return image;
}

QImage QLXWindowTheme::getImageForRoundedCornersGradient(const QLXGradientRef &gradient, const QSizeF &imageSize,
                                                         float cornerRadius, double devicePixelRatio) const
{
    QImage image = themeBlankImage(imageSize, devicePixelRatio);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    themeFlipForUpwardY(painter, imageSize);
    const QRectF rect(QPointF(0, 0), imageSize);
    QPainterPath rounded;
    rounded.addRoundedRect(rect, cornerRadius, cornerRadius);
    painter.setClipPath(rounded);
    themeFillWithGradient(painter, gradient, rect, 270, true);
    return image;
}

QImage QLXWindowTheme::getRadialEncodingGradient(const QLXGradientRef &gradient, const QSizeF &imageSize,
                                                 float cornerRadius, double devicePixelRatio) const
{
    QImage image = getImageForRoundedCornersGradient(gradient, imageSize, cornerRadius, devicePixelRatio);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    themeFlipForUpwardY(painter, imageSize);
    const QRectF rect(QPointF(0, 0), imageSize);
    QPainterPath rounded;
    rounded.addRoundedRect(rect, cornerRadius, cornerRadius);
    painter.setClipPath(rounded);
    const QRectF centred = Utils::center(imageSize, rect);
    QRadialGradient radial(centred.center(), imageSize.width() / 2);
    radial.setSpread(QGradient::PadSpread);
    radial.setColorAt(0, m_encodingGradientBottomColour);
    radial.setColorAt(1, m_encodingGradientTopColour);
    painter.fillRect(rect, QBrush(radial));
    return image;
}

// ---------------------------------------------------------------------------
// Labels

QLabel *QLXWindowTheme::createLabel(const QString &text, Qt::Alignment alignment, quint64 controlSize, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setAlignment(alignment);
    label->setFrameShape(QFrame::NoFrame);
    label->setAutoFillBackground(false);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setFont(QApplication::font());
    ControlSize::setControlSize(label, controlSize);
    LayoutAdditions::setupViewForAutoLayout(label);
    return label;
}
