// The dark window theme: every entry of the table, the entries copied from
// others, the flat and the older four-stop gradients, the white theme, the
// shared theme and its switch (in child processes, since switching theming
// off is for good), colour sets, title-bar drawing and images.
#include "QLXSharedModern/BlackWindow/QLXWindowTheme.h"
#include "QLXSharedModern/BlackWindow/QLXWindowThemeWhite.h"

#include "QLXShared/Source/Utils/Version.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QPalette>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <thread>
#include <vector>

namespace {

QColor greyColour(double white, double alpha = 1.0)
{
    return QColor::fromRgbF(float(white), float(white), float(white), float(alpha));
}

QColor rgbColour(int r, int g, int b) { return QColor::fromRgbF(float(r / 255.0), float(g / 255.0), float(b / 255.0)); }

::testing::AssertionResult coloursNear(const QColor &actual, const QColor &expected, double tolerance = 0.003)
{
    if (!actual.isValid())
        return ::testing::AssertionFailure() << "colour is not set";
    const QColor a = actual.toRgb(), e = expected.toRgb();
    const double d = std::max({std::fabs(a.redF() - e.redF()), std::fabs(a.greenF() - e.greenF()),
                               std::fabs(a.blueF() - e.blueF()), std::fabs(a.alphaF() - e.alphaF())});
    if (d <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << a.name(QColor::HexArgb).toStdString() << " (" << a.redF() << ", "
                                         << a.greenF() << ", " << a.blueF() << ", " << a.alphaF() << "), expected "
                                         << e.name(QColor::HexArgb).toStdString();
}

constexpr double kOpacity = 0.98;

struct ColourEntry
{
    const char *name;
    std::function<QColor(const QLXWindowTheme &)> read;
    QColor expected;
};

std::vector<ColourEntry> darkColourTable()
{
    const QColor yellow = QColor::fromRgbF(1, 1, 0);
    auto mix = [](const QColor &c, double f) { return QLXWindowTheme::mixWithBlack(c, f); };
#define ENTRY(name, value)                                                                                             \
    ColourEntry                                                                                                        \
    {                                                                                                                  \
#name, [](const QLXWindowTheme &t) { return t.name(); }, value                                                 \
    }
    return {
        ENTRY(titleBarStartColor, greyColour(0.27)),
        ENTRY(titleBarEndColor, greyColour(0.13)),
        ENTRY(titleTextColor, greyColour(0.9)),
        ENTRY(baselineSeparatorColor, yellow),
        ENTRY(inactiveTitleBarStartColor, greyColour(0.29)),
        ENTRY(inactiveTitleBarEndColor, greyColour(0.15)),
        ENTRY(inactiveBaselineSeparatorColor, greyColour(0.05)),
        ENTRY(inactiveTitleTextColor, greyColour(0.5)),
        ENTRY(trackEditorBackgroundColor, greyColour(0, 0.8)),
        ENTRY(windowGradientTopColour, greyColour(0.12, kOpacity)),
        ENTRY(windowGradientBottomColour, greyColour(0.06, kOpacity)),
        ENTRY(windowBorderStart, greyColour(0.01, kOpacity)),
        ENTRY(windowBorderEnd, greyColour(0.05, kOpacity)),
        ENTRY(windowBorderHighlightStart, greyColour(0.4)),
        ENTRY(windowBorderHighlightCloseButtonMid, greyColour(0.23)),
        ENTRY(windowBorderHighlightEnd, greyColour(0.13)),
        ENTRY(indentDark, greyColour(0.01, kOpacity)),
        ENTRY(indentLight, greyColour(0.39, kOpacity)),
        ENTRY(buttonBackgroundColor, greyColour(0.12, kOpacity)),
        ENTRY(texturedButtonHighlightedBorderColor, rgbColour(79, 117, 206)),
        ENTRY(texturedButtonBorderInactiveColor, greyColour(0.25, 0.6)),
        ENTRY(texturedButtonBorderColor, greyColour(0.38)),
        ENTRY(labelColour, greyColour(0.9)),
        ENTRY(strokeColor, greyColour(0.4, 0.7)),
        ENTRY(disabledStrokeColor, greyColour(0.2, 0.8)),
        ENTRY(selectionHighlightActiveColor, rgbColour(57, 85, 136)),
        ENTRY(selectionHighlightInActiveColor, greyColour(0.2, 0.8)),
        ENTRY(textColor, greyColour(0.9)),
        ENTRY(disabledTextColor, greyColour(0.5)),
        ENTRY(placeholderTextColor, greyColour(0.5)),
        ENTRY(checkboxTickColour, greyColour(0.9)),
        ENTRY(selectionTextActiveColor, greyColour(0.98)),
        ENTRY(selectionTextInActiveColor, greyColour(0.58)),
        ENTRY(texturedButtonTopColor, greyColour(0.198)),
        ENTRY(texturedButtonBottomColor, greyColour(33 / 255.0)),
        ENTRY(texturedButtonMidColor2, greyColour(22 / 255.0)),
        ENTRY(texturedButtonMidColor1, greyColour(0.152)),
        ENTRY(sliderKnobStrokeColor, rgbColour(79, 117, 206)),
        ENTRY(sliderKnobStrokeDisabledStrokeColor, greyColour(0.2, 0.8)),
        ENTRY(sliderInsideTrackColor, greyColour(0.15, kOpacity)),
        ENTRY(playheadBackgroundOutline, greyColour(0.46, 0.2)),
        ENTRY(playheadBackgroundTop, greyColour(0.18)),
        ENTRY(playheadBackgroundMid1, greyColour(0.15)),
        ENTRY(playheadBackgroundMid2, greyColour(0.05)),
        ENTRY(playheadBackgroundBottom, greyColour(0.13)),
        ENTRY(rampStrokeLightColour, yellow),
        ENTRY(rampStrokeDarkColour, mix(yellow, 0.1)),
        ENTRY(propertiesHeaderTopColour, greyColour(0.16, kOpacity)),
        ENTRY(propertiesHeaderBottomColour, greyColour(0.14, kOpacity)),
        ENTRY(propertiesBackgroundColour, greyColour(0.09, kOpacity)),
        ENTRY(texturedButtonHighlightedBorderInactiveColor, greyColour(0.5)),
        ENTRY(texturedButtonHighlightedTopColor, rgbColour(57, 95, 194)),
        ENTRY(texturedButtonHighlightedMidColor1, rgbColour(43, 71, 143)),
        ENTRY(texturedButtonHighlightedMidColor2, rgbColour(33, 53, 105)),
        ENTRY(texturedButtonHighlightedBottomColor, rgbColour(42, 68, 135)),
        ENTRY(timeControlLightColor, rgbColour(140, 223, 247)),
        ENTRY(timeControlDarkColor, rgbColour(99, 156, 234)),
        ENTRY(scrollerInnerLightColor, greyColour(0.198)),
        ENTRY(scrollerInnerDarkColor, greyColour(0.152)),
        ENTRY(encodingGradientBottomColour, greyColour(0.12, 0.5)),
        ENTRY(encodingGradientTopColour, greyColour(0.12, 0.8)),
        ENTRY(trimSelectionTopOfTrimHandle, greyColour(0.58)),
        ENTRY(trimSelectionBottomOfTrimHandle, greyColour(0.39)),
        ENTRY(trimSelectionHandleInsetInside, greyColour(0, 1.0)),
        ENTRY(trimSelectionHandleInsetTop, greyColour(0.41)),
        ENTRY(trimSelectionHandleInsetBottom, greyColour(0.62)),
    };
#undef ENTRY
}

struct Stop
{
    QColor colour;
    double location;
};

void expectStops(const QLXGradientRef &gradient, const std::vector<Stop> &stops, const char *what)
{
    SCOPED_TRACE(what);
    ASSERT_TRUE(gradient);
    ASSERT_EQ(gradient->colors().size(), qsizetype(stops.size()));
    for (size_t i = 0; i < stops.size(); ++i) {
        EXPECT_TRUE(coloursNear(gradient->colors()[qsizetype(i)], stops[i].colour)) << "stop " << i;
        EXPECT_NEAR(gradient->stops()[qsizetype(i)], stops[i].location, 1e-6) << "stop " << i;
    }
}

const Version kFlatSystem(10, 15, 0);
const Version kOlderSystem(10, 9, 5);

} // namespace

TEST(BlackWindowThemeTable, EveryColourScalarAndShadowOfTheDarkTable)
{
    const QLXWindowTheme theme(kFlatSystem);
    for (const ColourEntry &entry : darkColourTable())
        EXPECT_TRUE(coloursNear(entry.read(theme), entry.expected)) << entry.name;

    EXPECT_FLOAT_EQ(theme.windowCornerRadius(), 3.0f);
    EXPECT_FLOAT_EQ(theme.panelCornerRadius(), 0.0f);
    EXPECT_FLOAT_EQ(theme.windowOpacity(), 0.98f);
    EXPECT_DOUBLE_EQ(theme.activeButtonImageAlpha(), 1.0);
    EXPECT_DOUBLE_EQ(theme.inactiveButtonImageAlpha(), 0.8);
    EXPECT_DOUBLE_EQ(theme.normalButtonRadius(), 4.0);
    EXPECT_DOUBLE_EQ(theme.smallButtonRadius(), 4.0);
    EXPECT_DOUBLE_EQ(theme.checkboxCornerRadius(), 2.0);

    struct ShadowCase
    {
        const char *name;
        QLXShadowRef shadow;
        QColor colour;
        double blur;
        QSizeF offset;
    };
    const ShadowCase shadows[] = {
        {"titleTextShadow", theme.titleTextShadow(), greyColour(0.2), 0, QSizeF(0, -1)},
        {"inactiveTitleTextShadow", theme.inactiveTitleTextShadow(), greyColour(0), 1, QSizeF(0, -1)},
        {"buttonDropShadow", theme.buttonDropShadow(), greyColour(0.1), 1, QSizeF(0, -1)},
        {"focusRing", theme.focusRing(), greyColour(1), 3, QSizeF(0, 0)},
        {"sliderDropShadow", theme.sliderDropShadow(), greyColour(0.2), 1, QSizeF(0, -1)},
    };
    for (const ShadowCase &c : shadows) {
        ASSERT_TRUE(c.shadow) << c.name;
        EXPECT_TRUE(coloursNear(c.shadow->shadowColor(), c.colour)) << c.name;
        EXPECT_DOUBLE_EQ(c.shadow->shadowBlurRadius(), c.blur) << c.name;
        EXPECT_EQ(c.shadow->shadowOffset(), c.offset) << c.name;
    }
}

TEST(BlackWindowThemeTable, FlatGradientsFromTenTenOnFourStopsBefore)
{
    const QColor top = greyColour(0.198), mid1 = greyColour(0.152), mid2 = greyColour(22 / 255.0),
                 bottom = greyColour(33 / 255.0);
    const QColor hTop = rgbColour(57, 95, 194), hMid1 = rgbColour(43, 71, 143), hMid2 = rgbColour(33, 53, 105),
                 hBottom = rgbColour(42, 68, 135);
    const QColor pTop = greyColour(0.18), pMid1 = greyColour(0.15), pMid2 = greyColour(0.05),
                 pBottom = greyColour(0.13);
    auto half = [](QColor c) {
        c.setAlphaF(0.5f);
        return c;
    };

    const QLXWindowTheme older(kOlderSystem);
    expectStops(older.texturedButtonGradient(), {{top, 0}, {mid1, 0.45f}, {mid2, 0.56f}, {bottom, 1}}, "button");
    expectStops(older.texturedButtonGradientReversed(), {{bottom, 0}, {mid2, 0.49f}, {mid1, 0.51f}, {top, 1}},
                "button reversed");
    expectStops(older.texturedButtonDisabledGradient(),
                {{half(bottom), 0}, {half(mid1), 0.49f}, {half(mid2), 0.51f}, {half(bottom), 1}}, "disabled");
    expectStops(older.texturedButtonHighlightedGradient(), {{hTop, 0}, {hMid1, 0.49f}, {hMid2, 0.51f}, {hBottom, 1}},
                "highlighted");
    expectStops(older.texturedButtonHighlightedGradientReversed(),
                {{hBottom, 0}, {hMid1, 0.49f}, {hMid2, 0.51f}, {hTop, 1}}, "highlighted reversed");
    expectStops(older.playheadBackgroundGradient(), {{pTop, 0}, {pMid1, 0.49f}, {pMid2, 0.5f}, {pBottom, 1}},
                "playhead");
    EXPECT_EQ(older.tableTextFieldHighlightedFillGradient().get(), older.texturedButtonHighlightedGradient().get());

    const QLXWindowTheme flat(kFlatSystem);
    expectStops(flat.texturedButtonGradient(), {{top, 0}, {bottom, 1}}, "flat button");
    expectStops(flat.texturedButtonGradientReversed(), {{bottom, 0}, {top, 1}}, "flat reversed");
    expectStops(flat.texturedButtonDisabledGradient(), {{half(bottom), 0}, {half(bottom), 1}}, "flat disabled");
    expectStops(flat.texturedButtonHighlightedGradient(), {{hTop, 0}, {hBottom, 1}}, "flat highlighted");
    expectStops(flat.texturedButtonHighlightedGradientReversed(), {{hBottom, 0}, {hTop, 1}}, "flat h reversed");
    expectStops(flat.playheadBackgroundGradient(), {{pTop, 0}, {pBottom, 1}}, "flat playhead");
    // The table highlight is the very new highlighted gradient.
    EXPECT_EQ(flat.tableTextFieldHighlightedFillGradient().get(), flat.texturedButtonHighlightedGradient().get());

    // Untouched by the flat look, the same on both.
    for (const QLXWindowTheme *theme : {&older, &flat}) {
        expectStops(theme->sliderOuterTrackStrokeGradient(),
                    {{greyColour(0.08, kOpacity), 0}, {greyColour(0.3, kOpacity), 1}}, "slider outline");
        expectStops(theme->scrollerInnerGradient(), {{top, 0}, {mid1, 1}}, "scroller");
        const QColor yellow = QColor::fromRgbF(1, 1, 0);
        expectStops(theme->rampFillGradient(),
                    {{QLXWindowTheme::mixWithBlack(yellow, 0.2), 0}, {QLXWindowTheme::mixWithBlack(yellow, 0.4), 1}},
                    "ramp");
    }
    // The process's own version takes the flat look.
    const QLXWindowTheme current;
    EXPECT_EQ(current.texturedButtonGradient()->colors().size(), 2);
}

TEST(BlackWindowThemeTable, ComputedGradientsAreNewOnEveryReadAndFollowTheColours)
{
    QLXWindowTheme theme(kFlatSystem);
    const QLXGradientRef first = theme.windowGradient();
    const QLXGradientRef second = theme.windowGradient();
    EXPECT_NE(first.get(), second.get());
    expectStops(first, {{greyColour(0.12, kOpacity), 0}, {greyColour(0.06, kOpacity), 1}}, "window");
    expectStops(second, {{greyColour(0.12, kOpacity), 0}, {greyColour(0.06, kOpacity), 1}}, "window again");
    expectStops(theme.encodingGradient(), {{greyColour(0.12, 0.8), 0}, {greyColour(0.12, 0.5), 1}}, "encoding");
    expectStops(theme.indentGradient(), {{greyColour(0.01, kOpacity), 0}, {greyColour(0.39, kOpacity), 1}}, "indent");

    // The header gradient is made from its colours; its setter changes nothing read.
    auto stored = std::make_shared<QLXGradient>();
    stored->addColor(Qt::red, 0);
    theme.setPropertiesHeaderGradient(stored);
    theme.setPropertiesHeaderTopColour(Qt::green);
    expectStops(theme.propertiesHeaderGradient(), {{Qt::green, 0}, {greyColour(0.14, kOpacity), 1}}, "header");
    EXPECT_NE(theme.propertiesHeaderGradient().get(), theme.propertiesHeaderGradient().get());

    // Entries copied from others do not follow later changes.
    theme.setTitleBarEndColor(Qt::blue);
    EXPECT_TRUE(coloursNear(theme.windowBorderHighlightEnd(), greyColour(0.13)));
    theme.setIndentDark(Qt::red);
    expectStops(theme.indentGradient(), {{Qt::red, 0}, {greyColour(0.39, kOpacity), 1}}, "indent follows");
}

TEST(BlackWindowThemeTable, WhiteThemePutsBackThePlatformColoursOnly)
{
    const QPalette palette = QGuiApplication::palette();
    const QLXWindowThemeWhite white(kFlatSystem);
    QColor knob = palette.color(QPalette::Active, QPalette::Highlight);
    knob.setAlphaF(0.35f);
    EXPECT_TRUE(coloursNear(white.sliderKnobStrokeColor(), knob));
    QColor disabledKnob = palette.color(QPalette::Active, QPalette::Button);
    disabledKnob.setAlphaF(0.35f);
    EXPECT_TRUE(coloursNear(white.sliderKnobStrokeDisabledStrokeColor(), disabledKnob));
    EXPECT_TRUE(coloursNear(white.textColor(), palette.color(QPalette::Active, QPalette::WindowText)));
    EXPECT_TRUE(coloursNear(white.disabledStrokeColor(), palette.color(QPalette::Disabled, QPalette::WindowText)));
    const QColor header = QLXWindowTheme::mixWithBlack(palette.color(QPalette::Active, QPalette::Base), 0.1);
    EXPECT_TRUE(coloursNear(white.propertiesHeaderBottomColour(), header));
    EXPECT_TRUE(coloursNear(white.propertiesHeaderTopColour(), header));

    // Copied while the table was dark: they keep the dark values.
    EXPECT_TRUE(coloursNear(white.selectionHighlightInActiveColor(), greyColour(0.2, 0.8)));
    EXPECT_TRUE(coloursNear(white.labelColour(), greyColour(0.9)));
    EXPECT_TRUE(coloursNear(white.checkboxTickColour(), greyColour(0.9)));
    // Everything else is the dark table (flat look included).
    EXPECT_TRUE(coloursNear(white.titleBarStartColor(), greyColour(0.27)));
    EXPECT_EQ(white.texturedButtonGradient()->colors().size(), 2);
}

TEST(BlackWindowThemeTable, MixingWithBlack)
{
    EXPECT_TRUE(coloursNear(QLXWindowTheme::mixWithBlack(QColor::fromRgbF(1, 0.5f, 0.2f), 0.25),
                            QColor::fromRgbF(0.75f, 0.375f, 0.15f)));
    EXPECT_TRUE(coloursNear(QLXWindowTheme::mixWithBlack(greyColour(1, 0.5), 0.5), greyColour(0.5, 0.75)));
    EXPECT_TRUE(coloursNear(QLXWindowTheme::mixWithBlack(Qt::white, 0), Qt::white));
    EXPECT_TRUE(coloursNear(QLXWindowTheme::mixWithBlack(Qt::white, 1), Qt::black));
}

// Switching theming off is for good, so each case runs in a child process.
TEST(BlackWindowSharedTheme, DisablingBeforeTheFirstThemeGivesTheWhiteOne)
{
    EXPECT_EXIT(
        {
            bool ok = QLXWindowTheme::enabled() && !QLXWindowTheme::disabled();
            QLXWindowTheme::disableAllThemes();
            ok = ok && QLXWindowTheme::disabled() && !QLXWindowTheme::enabled();
            const auto theme = QLXWindowTheme::theme();
            ok = ok && dynamic_cast<QLXWindowThemeWhite *>(theme.get()) && theme == QLXWindowTheme::theme();
            ok = ok && theme->isDisabled() && !theme->isEnabled();
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(BlackWindowSharedTheme, DisablingReplacesAThemeAlreadyHandedOut)
{
    EXPECT_EXIT(
        {
            const auto dark = QLXWindowTheme::theme();
            bool ok = dark && !dynamic_cast<QLXWindowThemeWhite *>(dark.get()) && dark == QLXWindowTheme::theme();
            QLXWindowTheme::disableAllThemes();
            const auto white = QLXWindowTheme::theme();
            ok = ok && white != dark && dynamic_cast<QLXWindowThemeWhite *>(white.get());
            // The earlier holder keeps the dark table.
            ok = ok && dark->textColor() == QColor::fromRgbF(0.9f, 0.9f, 0.9f);
            // A second switch makes yet another white theme.
            QLXWindowTheme::disableAllThemes();
            const auto secondWhite = QLXWindowTheme::theme();
            ok = ok && secondWhite != white && QLXWindowTheme::disabled();
            // Switched on again (as tests sharing a process do), the next
            // theme is a new dark one; the white one's holder keeps it.
            QLXWindowTheme::enableThemesAgainForTesting();
            const auto darkAgain = QLXWindowTheme::theme();
            ok = ok && QLXWindowTheme::enabled() && darkAgain != dark && darkAgain == QLXWindowTheme::theme();
            ok = ok && !dynamic_cast<QLXWindowThemeWhite *>(darkAgain.get())
                 && darkAgain->textColor() == dark->textColor();
            ok = ok && dynamic_cast<QLXWindowThemeWhite *>(secondWhite.get()) && secondWhite->isEnabled();
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(BlackWindowSharedTheme, ThreadsAskingAtOnceShareOneTheme)
{
    EXPECT_EXIT(
        {
            std::vector<std::shared_ptr<QLXWindowTheme>> seen(8);
            std::vector<std::thread> threads;
            for (size_t i = 0; i < seen.size(); ++i)
                threads.emplace_back([&seen, i] { seen[i] = QLXWindowTheme::theme(); });
            for (auto &thread : threads)
                thread.join();
            bool ok = true;
            for (const auto &theme : seen)
                ok = ok && theme && theme == seen.front();
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(BlackWindowColourSets, TheThemesSetAndSetsFromOneColour)
{
    auto theme = std::make_shared<QLXWindowTheme>(kFlatSystem);
    const WindowColourSetRef set = theme->blackWindowTitleColourSet();
    ASSERT_TRUE(set);
    EXPECT_EQ(set, theme->blackWindowTitleColourSet());
    EXPECT_TRUE(coloursNear(set->windowBorderStart, greyColour(0.01, kOpacity)));
    EXPECT_TRUE(coloursNear(set->windowBorderEnd, greyColour(0.05, kOpacity)));
    EXPECT_TRUE(coloursNear(set->windowBorderHighlightStart, greyColour(0.4)));
    EXPECT_TRUE(coloursNear(set->windowBorderHighlightCloseButtonMid, greyColour(0.23)));
    EXPECT_TRUE(coloursNear(set->windowBorderHighlightEnd, greyColour(0.13)));
    EXPECT_TRUE(coloursNear(set->titleBarStartColor, greyColour(0.27)));
    EXPECT_TRUE(coloursNear(set->titleBarEndColor, greyColour(0.13)));
    EXPECT_TRUE(coloursNear(set->inactiveTitleBarStartColor, greyColour(0.29)));
    EXPECT_TRUE(coloursNear(set->inactiveTitleBarEndColor, greyColour(0.15)));
    EXPECT_FALSE(set->windowGradientTopColour.isValid());
    EXPECT_FALSE(set->windowGradientBottomColour.isValid());
    // Without surface colours there is no surface gradient to draw.
    EXPECT_FALSE(set->windowGradient(QSizeF(100, 100)));

    const QColor base = QColor::fromRgbF(0.2f, 0.4f, 0.8f);
    const WindowColourSetRef derived = theme->noTitleWindowColourSetBasedOn(base);
    auto mix = [](const QColor &c, double f) { return QLXWindowTheme::mixWithBlack(c, f); };
    EXPECT_TRUE(coloursNear(derived->titleBarStartColor, mix(base, 0.9)));
    EXPECT_TRUE(coloursNear(derived->titleBarEndColor, mix(base, 0.85)));
    EXPECT_TRUE(coloursNear(derived->inactiveTitleBarStartColor, mix(base, 0.1)));
    EXPECT_TRUE(coloursNear(derived->inactiveTitleBarEndColor, mix(base, 0.3)));
    EXPECT_TRUE(coloursNear(derived->windowBorderStart, mix(base, 0.3)));
    EXPECT_TRUE(coloursNear(derived->windowBorderEnd, mix(base, 0.5)));
    for (const QColor &c : {derived->windowBorderHighlightStart, derived->windowBorderHighlightCloseButtonMid,
                            derived->windowBorderHighlightEnd, derived->windowGradientBottomColour})
        EXPECT_TRUE(coloursNear(c, base));
    EXPECT_TRUE(coloursNear(derived->windowGradientTopColour, mix(base, 0.9)));

    // The surface gradient keeps the top 24 points solid.
    expectStops(derived->windowGradient(QSizeF(300, 240)), {{mix(base, 0.9), 0}, {mix(base, 0.9), 0.1f}, {base, 1}},
                "surface");
    expectStops(derived->windowGradient(QSizeF(300, 12)), {{mix(base, 0.9), 0}, {mix(base, 0.9), 1}, {base, 1}},
                "low window");

    const WindowColourSetRef copy = derived->copy();
    EXPECT_NE(copy, derived);
    EXPECT_EQ(copy->titleBarEndColor, derived->titleBarEndColor);
    EXPECT_EQ(copy->windowGradientBottomColour, derived->windowGradientBottomColour);
}

namespace {

// The title bar drawn into an image (y upwards, as the title-bar view draws).
QImage drawTitleBar(const TitleBarDrawingBlock &block, bool main, const QSizeF &size, double ratio,
                    QColor background = Qt::transparent)
{
    QImage image(qRound(size.width() * ratio), qRound(size.height() * ratio), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(background);
    QPainter painter(&image);
    painter.translate(0, size.height());
    painter.scale(1, -1);
    block(painter, main, QRectF(QPointF(0, 0), size), 0, QPainterPath());
    painter.end();
    return image;
}

// The rim of a 22-point title bar is 20 points high; its top device pixel
// row samples the gradient from grey 0.4 towards 0.23 (reached at 0.1).
double rimTopGrey(double ratio)
{
    const double location = (0.5 / ratio) / 20.0;
    return 0.4 + (0.23 - 0.4) * (location / 0.1);
}

QColor pixel(const QImage &image, int x, int y) { return image.pixelColor(x, y); }

} // namespace

TEST(BlackWindowTitleBar, BorderedTitleBarLayersAtBothPixelRatios)
{
    auto theme = std::make_shared<QLXWindowTheme>(kFlatSystem);
    QWidget window;
    const QSizeF size(100, 22);
    for (const double ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        const QImage image = drawTitleBar(theme->titleDrawingBlock(false, true, &window, 3), true, size, ratio);
        const int w = image.width(), h = image.height();
        const int r = int(ratio);
        // The rounded top corners stay clear; the bottom corners are square.
        EXPECT_LT(pixel(image, 0, 0).alpha(), 16);
        EXPECT_LT(pixel(image, w - 1, 0).alpha(), 16);
        EXPECT_GT(pixel(image, 0, h - 1).alpha(), 240);
        // Top point row: the outer border's start; bottom point row: its end.
        EXPECT_TRUE(coloursNear(pixel(image, w / 2, 0), greyColour(0.01, kOpacity), 0.02));
        EXPECT_TRUE(coloursNear(pixel(image, w / 2, h - 1), greyColour(0.05, kOpacity), 0.02));
        // One point down: the highlight rim's bright top (falling to the
        // close-button grey within its first tenth); one point up from the
        // bottom: its end, the title end colour.
        EXPECT_TRUE(coloursNear(pixel(image, w / 2, r), greyColour(rimTopGrey(ratio)), 0.015));
        EXPECT_TRUE(coloursNear(pixel(image, w / 2, h - 1 - r), greyColour(0.13), 0.02));
        // The fill from the title start colour at its top.
        EXPECT_TRUE(coloursNear(pixel(image, w / 2, 2 * r), greyColour(0.27), 0.02));
        // Sides: the border is one device pixel wide, then the rim.
        EXPECT_TRUE(coloursNear(pixel(image, 0, h / 2), greyColour(0.03, kOpacity), 0.03));
        EXPECT_GT(pixel(image, 1, h / 2).redF(), 0.1);
    }
}

TEST(BlackWindowTitleBar, InactiveSquareAndFullScreenTitleBars)
{
    auto theme = std::make_shared<QLXWindowTheme>(kFlatSystem);
    QWidget window;
    const QSizeF size(80, 22);

    const QImage inactive = drawTitleBar(theme->titleDrawingBlock(false, true, &window, 3), false, size, 1);
    EXPECT_TRUE(coloursNear(pixel(inactive, 40, 2), greyColour(0.29), 0.02));

    // Not rounded: square corners (the inner radii stop at 0).
    const QImage square = drawTitleBar(theme->titleDrawingBlock(false, false, &window, 3), true, size, 1);
    EXPECT_TRUE(coloursNear(pixel(square, 0, 0), greyColour(0.01, kOpacity), 0.02));
    EXPECT_TRUE(coloursNear(pixel(square, 79, 0), greyColour(0.01, kOpacity), 0.02));
    EXPECT_TRUE(coloursNear(pixel(square, 1, 1), greyColour(rimTopGrey(1)), 0.015));

    // A full-screen window's title bar is clear, however it is asked.
    window.setWindowState(Qt::WindowFullScreen);
    for (const bool main : {true, false}) {
        const QImage clear = drawTitleBar(theme->titleDrawingBlock(false, true, &window, 3), main, size, 2, Qt::red);
        EXPECT_EQ(pixel(clear, 80, 22).alpha(), 0);
        EXPECT_EQ(pixel(clear, 0, 0).alpha(), 0);
    }

    // The callback does not keep its window.
    TitleBarDrawingBlock orphan;
    {
        QWidget gone;
        gone.setWindowState(Qt::WindowFullScreen);
        orphan = theme->titleDrawingBlock(false, true, &gone, 3);
    }
    const QImage afterwards = drawTitleBar(orphan, true, size, 1);
    EXPECT_GT(pixel(afterwards, 40, 11).alpha(), 240);
}

TEST(BlackWindowTitleBar, BorderlessTitleBarWithItsEtchedLine)
{
    auto theme = std::make_shared<QLXWindowTheme>(kFlatSystem);
    QWidget window;
    const QSizeF size(60, 20);
    for (const double ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        const QImage plain = drawTitleBar(theme->noTitleDrawingBlock(false, &window, false), true, size, ratio);
        const int w = plain.width(), h = plain.height();
        EXPECT_LT(pixel(plain, 0, 0).alpha(), 16);
        EXPECT_TRUE(coloursNear(pixel(plain, w / 2, 0), greyColour(0.27), 0.02));
        EXPECT_TRUE(coloursNear(pixel(plain, w / 2, h - 1), greyColour(0.13), 0.02));

        // Not main: each colour a quarter towards black.
        const QImage dim = drawTitleBar(theme->noTitleDrawingBlock(false, &window, false), false, size, ratio);
        EXPECT_TRUE(coloursNear(pixel(dim, w / 2, 0), greyColour(0.27 * 0.75), 0.02));

        // The etched line: two device pixels, dark above light.
        const QImage etched = drawTitleBar(theme->noTitleDrawingBlock(false, &window, true), true, size, ratio);
        const QColor upper = pixel(etched, w / 2, h - 2), lower = pixel(etched, w / 2, h - 1);
        EXPECT_LT(upper.redF(), lower.redF());
        EXPECT_LT(upper.redF(), 0.15);
        EXPECT_GT(lower.redF(), 0.25);
        // Above the line the fill is untouched.
        EXPECT_TRUE(coloursNear(pixel(etched, w / 2, h - 3), pixel(plain, w / 2, h - 3), 0.01));
    }
}

TEST(BlackWindowImages, RoundedGradientImagesAndPatternBrushes)
{
    const QLXWindowTheme theme(kFlatSystem);
    auto gradient = std::make_shared<QLXGradient>();
    gradient->addColor(Qt::white, 0);
    gradient->addColor(Qt::black, 1);
    const QSizeF size(100, 50);

    const QImage top = theme.getImageForTopRoundedCornersGradient(gradient, size, 10);
    EXPECT_EQ(pixel(top, 0, 0).alpha(), 0);
    EXPECT_EQ(pixel(top, 99, 0).alpha(), 0);
    EXPECT_EQ(pixel(top, 0, 49).alpha(), 255);
    EXPECT_GT(pixel(top, 50, 0).redF(), 0.95);
    EXPECT_LT(pixel(top, 50, 49).redF(), 0.05);

    const QImage bottom = theme.getImageForBottomRoundedCornersGradient(gradient, size, 10);
    EXPECT_EQ(pixel(bottom, 0, 49).alpha(), 0);
    EXPECT_EQ(pixel(bottom, 0, 0).alpha(), 255);
    EXPECT_GT(pixel(bottom, 50, 49).redF(), 0.95);
    EXPECT_LT(pixel(bottom, 50, 0).redF(), 0.05);

    const QImage all = theme.getImageForRoundedCornersGradient(gradient, size, 10, 2);
    EXPECT_EQ(all.size(), QSize(200, 100));
    for (const QPoint corner : {QPoint(0, 0), QPoint(199, 0), QPoint(0, 99), QPoint(199, 99)})
        EXPECT_EQ(pixel(all, corner.x(), corner.y()).alpha(), 0);
    EXPECT_GT(pixel(all, 100, 1).redF(), 0.95);

    // The encoding image: the centre shows the bottom colour over the
    // gradient, the rim the top colour.
    auto flatBlue = std::make_shared<QLXGradient>();
    flatBlue->addColor(Qt::blue, 0);
    flatBlue->addColor(Qt::blue, 1);
    const QImage encoding = theme.getRadialEncodingGradient(flatBlue, QSizeF(100, 100), 8);
    const QColor centre = pixel(encoding, 50, 50), rim = pixel(encoding, 50, 2);
    EXPECT_EQ(pixel(encoding, 0, 0).alpha(), 0);
    // Half-transparent grey over blue keeps more blue than 80 % grey does.
    EXPECT_NEAR(centre.blueF(), 0.5 + 0.5 * 0.12, 0.03);
    EXPECT_NEAR(rim.blueF(), 0.2 + 0.8 * 0.12, 0.03);

    const QBrush background = theme.windowBackgroundGradientFillAsColor();
    EXPECT_EQ(background.style(), Qt::TexturePattern);
    EXPECT_EQ(background.textureImage().size(), QSize(1280, 720));
    EXPECT_EQ(theme.windowBackgroundSolidFillAsColor(), theme.windowGradientBottomColour());

    const auto set = theme.noTitleWindowColourSetBasedOn(Qt::darkGreen);
    const QImage surface = theme.windowBackgroundGradientFillAsColor(set, QSizeF(40, 240)).textureImage();
    EXPECT_EQ(surface.size(), QSize(40, 240));
    // Solid top colour over the top 24 points.
    EXPECT_TRUE(coloursNear(pixel(surface, 20, 20), set->windowGradientTopColour, 0.02));
}

TEST(BlackWindowLabels, PlainLabelsForEachControlSize)
{
    std::unique_ptr<QLabel> regular(QLXWindowTheme::createLabel("Opacity", Qt::AlignRight, 0));
    std::unique_ptr<QLabel> small(QLXWindowTheme::createLabel("Size", Qt::AlignLeft, 1));
    EXPECT_EQ(regular->text(), "Opacity");
    EXPECT_EQ(regular->alignment(), Qt::AlignRight);
    EXPECT_FALSE(regular->autoFillBackground());
    EXPECT_EQ(regular->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(regular->textInteractionFlags(), Qt::NoTextInteraction);
    EXPECT_GT(regular->font().pointSizeF(), small->font().pointSizeF());
}
