// The dark window and panel on the custom title-bar window: set-up with
// the theme, the title bar drawn into images at pixel ratios 1 and 2, the
// callback dropped by close and back on the next order-front, full-screen
// height save and restore, awakeFromNib's button and conversion, the
// panel's activation levels, background and title colours, the style mask
// table, and themes switched off.
#include "QLXSharedModern/BlackWindow/BlackWindow.h"
#include "QLXSharedModern/BlackWindow/Cells/BlackButtonCell.h"
#include "QLXSharedModern/BlackWindow/QLXWindowTheme.h"

#include "tests/QLXSharedModern/BlackWindow/BlackWindowTestEvents.h"

#include <QtGui/QImage>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

namespace {

QImage blackWindowTitleImage(QLXTitleBarWindow &window, double ratio)
{
    QWidget *bar = window.titleBarView();
    QImage image(int(bar->width() * ratio), int(bar->height() * ratio), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    bar->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

} // namespace

TEST(BlackWindowPanel, FixedStyleMaskTable)
{
    struct Row
    {
        quint64 mask;
        quint64 fixed;
    };
    for (const Row &r :
         {Row {1 | 2 | 8, 1 | 2 | 8}, Row {1 | 16 | 128, 1}, Row {16, 0}, Row {128 | 256, 256}, Row {0, 0}})
        EXPECT_EQ(BlackPanel::fixedStyleMask(r.mask), r.fixed) << r.mask;
}

TEST(BlackWindowPanel, WindowTakesTheThemeAtCreation)
{
    const auto theme = QLXWindowTheme::theme();
    BlackWindow window(1 | 2);
    EXPECT_EQ(window.styleMask(), quint64(1 | 2 | 256));
    EXPECT_TRUE(window.isOpaque());
    EXPECT_FALSE(window.isMovableByWindowBackground());
    EXPECT_EQ(window.palette().color(QPalette::Window), theme->windowBackgroundSolidFillAsColor());
    EXPECT_TRUE(window.centerFullScreenButton());
    EXPECT_TRUE(window.centerTrafficLightButtons());
    EXPECT_TRUE(window.showsTitle());
    EXPECT_EQ(window.titleTextColor(), theme->titleTextColor());
    EXPECT_EQ(window.titleTextShadow(), theme->titleTextShadow());
    EXPECT_EQ(window.inactiveTitleTextColor(), theme->inactiveTitleTextColor());
    EXPECT_TRUE(bool(window.titleBarDrawingBlock()));
    EXPECT_NE(window.observers(), nullptr);

    for (const double ratio : {1.0, 2.0}) {
        window.resize(300, 200);
        const QImage bar = blackWindowTitleImage(window, ratio);
        // The rounded top corner stays clear; the bar's middle is filled.
        EXPECT_LT(bar.pixelColor(0, 0).alpha(), 32) << ratio;
        EXPECT_GT(bar.pixelColor(int(150 * ratio), int(11 * ratio)).alpha(), 0) << ratio;
    }
}

TEST(BlackWindowPanel, CloseThenOrderFrontBringsTheTitleBarBack)
{
    BlackWindow window;
    window.resize(300, 200);
    window.show();
    ASSERT_TRUE(blackwindowtest::waitForExposed(&window));
    window.close();
    EXPECT_FALSE(bool(window.titleBarDrawingBlock()));
    EXPECT_EQ(window.observers(), nullptr);
    window.cleanUp(); // a second clean-up is harmless
    window.orderFront();
    EXPECT_TRUE(bool(window.titleBarDrawingBlock()));
    window.cleanUp();
    window.makeKeyAndOrderFront();
    EXPECT_TRUE(bool(window.titleBarDrawingBlock()));
    window.cleanUp();
    window.orderWindow(1, nullptr);
    EXPECT_TRUE(bool(window.titleBarDrawingBlock()));
}

TEST(BlackWindowPanel, FullScreenSavesAndRestoresTheTitleBarHeight)
{
    BlackWindow window;
    window.resize(300, 200);
    window.setTitleBarHeight(22);
    window.show();
    ASSERT_TRUE(blackwindowtest::waitForExposed(&window));
    window.enterFullScreen();
    EXPECT_EQ(window.oldTitleBarHeight(), 22);
    EXPECT_EQ(window.titleBarHeight(), 0);
    EXPECT_FALSE(window.titleBarView()->isVisible());
    window.exitFullScreen();
    EXPECT_EQ(window.titleBarHeight(), 22);
    EXPECT_TRUE(window.showsTitle());

    // Entered with no title bar: 0 saved, and 0 kept on leaving.
    window.setTitleBarHeight(0);
    window.willEnterFullScreen();
    EXPECT_EQ(window.oldTitleBarHeight(), 0);
    window.exitedFullScreen();
    EXPECT_EQ(window.titleBarHeight(), 0);
}

TEST(BlackWindowPanel, AwakeFromNibButtonAndConversion)
{
    BlackWindow primary;
    auto *button = new QPushButton("Go", primary.contentView());
    primary.setCollectionBehavior(BlackWindow::kFullScreenPrimaryBehavior);
    ASSERT_NE(primary.fullScreenButton(), nullptr);
    primary.awakeFromNib();
    EXPECT_EQ(primary.fullScreenButton(), nullptr);
    EXPECT_TRUE(primary.showsTitleInFullScreen());
    EXPECT_NE(qobject_cast<BlackButtonCell *>(QLXControlCell::cellOf(button)), nullptr);

    BlackWindow plain;
    plain.awakeFromNib();
    EXPECT_NE(plain.fullScreenButton(), nullptr);
}

TEST(BlackWindowPanel, PanelFloatsWhileActiveAndDrawsLikeActive)
{
    const auto theme = QLXWindowTheme::theme();
    BlackPanel panel(1 | 16 | 128);
    EXPECT_EQ(panel.styleMask(), quint64(1 | 256));
    EXPECT_FALSE(panel.canBecomeMainWindow());
    EXPECT_FALSE(panel.isOpaque());
    EXPECT_TRUE(panel.showIndentUnderTitle());
    EXPECT_EQ(panel.inactiveTitleTextColor(), panel.titleTextColor());
    EXPECT_EQ(panel.inactiveTitleTextShadow(), panel.titleTextShadow());
    EXPECT_EQ(panel.fullScreenButton(), nullptr);
    EXPECT_EQ(panel.level(), BlackPanel::kFloatingLevel);
    // The base window's set-up ran too: right-mouse observers exist.
    EXPECT_NE(panel.observers(), nullptr);

    panel.applicationResigningActive();
    EXPECT_EQ(panel.level(), BlackPanel::kNormalLevel);
    EXPECT_TRUE(panel.hidesOnDeactivate());
    panel.applicationBecomingActive();
    EXPECT_EQ(panel.level(), BlackPanel::kFloatingLevel);
    EXPECT_FALSE(panel.hidesOnDeactivate());

    // The background is the window gradient over the whole panel, remade on resize.
    panel.resize(200, 120);
    panel.show();
    ASSERT_TRUE(blackwindowtest::waitForExposed(&panel));
    panel.resize(240, 150);
    QCoreApplication::processEvents();
    const QBrush brush = panel.palette().brush(QPalette::Window);
    EXPECT_EQ(brush.textureImage().size(), QSize(240, 150) * panel.devicePixelRatioF());

    // The borderless title bar: the same drawing active or not.
    panel.setWindowTitle("Inspector");
    const QImage bar = blackWindowTitleImage(panel, 2);
    EXPECT_GT(bar.pixelColor(10, 10).alpha(), 0);
}

TEST(BlackWindowPanel, ThemesOffLeaveTheWindowAlone)
{
    // Made before the fork; the child only calls the window's operations.
    BlackWindow window;
    auto *button = new QPushButton("Go", window.contentView());
    window.setCollectionBehavior(BlackWindow::kFullScreenPrimaryBehavior);
    window.setTitleBarHeight(22);
    EXPECT_EXIT(
        {
            QLXWindowTheme::disableAllThemes();
            QLXWindowButton *before = window.fullScreenButton();
            window.awakeFromNib();
            window.willEnterFullScreen();
            const bool untouched = !QLXControlCell::cellOf(button) && window.fullScreenButton() == before
                                   && window.titleBarHeight() == 22 && window.oldTitleBarHeight() == 0;
            window.cleanUp();
            window.recreateTitleBlockIfNeeded();
            std::_Exit(untouched && !window.titleBarDrawingBlock() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
