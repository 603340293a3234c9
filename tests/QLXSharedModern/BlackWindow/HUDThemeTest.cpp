// The dark heads-up theme: each answer read from the shared window theme
// when asked (the white one once theming is off, in a child process), the
// stop lookup with its clamps, and the keyed registry.
#include "QLXSharedModern/BlackWindow/QLXDarkGradientHUDTheme.h"
#include "QLXSharedModern/BlackWindow/QLXHUDThemeManager.h"
#include "QLXSharedModern/BlackWindow/QLXWindowTheme.h"

#include "QLXShared/Source/Utils/Version.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QPalette>

#include <gtest/gtest.h>

TEST(BlackWindowHUDTheme, AnswersComeFromTheSharedWindowTheme)
{
    const auto t = QLXWindowTheme::theme();
    const QLXDarkGradientHUDTheme hud;
    EXPECT_EQ(hud.normalGradient(), t->texturedButtonGradient());
    EXPECT_EQ(hud.highlightGradient(), hud.normalGradient());
    EXPECT_EQ(hud.disabledNormalGradient(), t->texturedButtonDisabledGradient());
    EXPECT_EQ(hud.alphaValue(), 1.0);
    EXPECT_EQ(hud.strokeColor(), t->strokeColor());
    EXPECT_EQ(hud.disabledStrokeColor(), t->disabledStrokeColor());
    EXPECT_EQ(hud.darkStrokeColor(), t->indentDark());
    EXPECT_EQ(hud.tableBackgroundColor().alpha(), 0);
    EXPECT_EQ(hud.selectionTextActiveColor(), t->selectionTextActiveColor());
    EXPECT_EQ(hud.selectionTextInActiveColor(), t->selectionTextInActiveColor());
    EXPECT_EQ(hud.placeholderTextColor(), t->placeholderTextColor());
    EXPECT_EQ(hud.textColor(), t->textColor());
    EXPECT_EQ(hud.highlightTextColor(), t->selectionHighlightActiveColor());
    EXPECT_EQ(hud.disabledTextColor(), t->disabledTextColor());
    EXPECT_EQ(hud.tableHeaderCellNormalFill(), t->texturedButtonGradient());
    EXPECT_EQ(hud.tableHeaderCellPushedFill(), t->texturedButtonGradientReversed());
    EXPECT_EQ(hud.tableHeaderCellSelectedFill(), t->texturedButtonHighlightedGradient());
    EXPECT_EQ(hud.tokenBorder(), t->texturedButtonHighlightedBorderColor());
    EXPECT_EQ(hud.tokenTextColor(), t->textColor());
    EXPECT_EQ(hud.knobColor(), t->texturedButtonHighlightedGradient());
    EXPECT_EQ(hud.highlightKnobColor(), t->texturedButtonHighlightedGradientReversed());
    EXPECT_EQ(hud.sliderTrackColor(), t->disabledStrokeColor());
    // Flat gradients: index 2 is clamped to the last stop.
    EXPECT_EQ(hud.tableHeaderCellBorderColor(), t->texturedButtonHighlightedTopColor());
    EXPECT_EQ(hud.tokenFillNormal(), t->texturedButtonHighlightedBottomColor());
    EXPECT_EQ(hud.tokenFillHighlight(), t->texturedButtonHighlightedBottomColor());

    // Read when asked: a change of the table shows at once.
    const QColor before = t->strokeColor();
    t->setStrokeColor(Qt::magenta);
    EXPECT_EQ(hud.strokeColor(), QColor(Qt::magenta));
    t->setStrokeColor(before);
}

TEST(BlackWindowHUDTheme, StopLookupClampsBothWays)
{
    auto two = std::make_shared<QLXGradient>();
    two->addColor(Qt::red, 0);
    two->addColor(Qt::blue, 1);
    struct Case
    {
        qint64 index;
        QColor expected;
    };
    for (const Case &c : {Case {0, Qt::red}, Case {1, Qt::blue}, Case {5, Qt::blue}, Case {-3, Qt::red}})
        EXPECT_EQ(QLXHUDGradientTheme::colorAtIndex(c.index, two), c.expected) << c.index;
    EXPECT_EQ(QLXHUDGradientTheme::colorAtIndex(0, std::make_shared<QLXGradient>()).alpha(), 0);
    EXPECT_EQ(QLXHUDGradientTheme::colorAtIndex(1, nullptr).alpha(), 0);
}

TEST(BlackWindowHUDTheme, FourStopGradientsGiveTheMiddleColours)
{
    // Over an older system's table the token fills are the middle colours.
    const QLXWindowTheme older(Version(10, 9, 0));
    const auto highlighted = older.texturedButtonHighlightedGradient();
    EXPECT_EQ(QLXHUDGradientTheme::colorAtIndex(2, highlighted), older.texturedButtonHighlightedMidColor2());
    EXPECT_EQ(QLXHUDGradientTheme::colorAtIndex(1, highlighted), older.texturedButtonHighlightedMidColor1());
    EXPECT_EQ(QLXHUDGradientTheme::colorAtIndex(0, older.tableTextFieldHighlightedFillGradient()),
              older.texturedButtonHighlightedTopColor());
}

TEST(BlackWindowHUDTheme, WhiteThemeAnswersThePlatformColours)
{
    EXPECT_EXIT(
        {
            QLXWindowTheme::disableAllThemes();
            const QLXDarkGradientHUDTheme hud;
            const QPalette palette = QGuiApplication::palette();
            const QColor disabledText = palette.color(QPalette::Disabled, QPalette::WindowText);
            bool ok = hud.textColor() == palette.color(QPalette::Active, QPalette::WindowText);
            ok = ok && hud.disabledStrokeColor() == disabledText && hud.sliderTrackColor() == disabledText;
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(BlackWindowHUDTheme, KeyedRegistry)
{
    QLXHUDThemeManager &manager = QLXHUDThemeManager::sharedThemeManager();
    const auto standard = manager.themeForKey("gradientTheme");
    ASSERT_TRUE(standard);
    EXPECT_TRUE(dynamic_cast<QLXDarkGradientHUDTheme *>(standard.get()));
    // Unknown keys draw with the default theme.
    EXPECT_EQ(manager.themeForKey("noSuchTheme"), standard);
    EXPECT_EQ(manager.themeForKey(QString()), standard);

    auto own = std::make_shared<QLXHUDGradientTheme>();
    manager.setTheme("plainTheme", own);
    EXPECT_EQ(manager.themeForKey("plainTheme"), own);
    manager.setTheme("plainTheme", nullptr);
    EXPECT_EQ(manager.themeForKey("plainTheme"), standard);
    manager.setTheme("gradientTheme", nullptr);
    EXPECT_TRUE(manager.themeForKey("gradientTheme"));
    manager.setTheme("gradientTheme", standard);

    // The base theme's own members that the cells read.
    EXPECT_TRUE(own->dropShadow());
    EXPECT_TRUE(own->focusRing());
    EXPECT_TRUE(own->pushedGradient());
    EXPECT_DOUBLE_EQ(own->disabledAlphaValue(), 0.5);
    EXPECT_LT(own->disabledSliderTrackColor().alphaF(), own->sliderTrackColor().alphaF());
}
