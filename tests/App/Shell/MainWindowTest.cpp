// The main window's modes and where the window goes on a mode switch.
#include "App/MainWindowPlacement.h"
#include "App/Views/PresetTable.h"
#include "App/Views/RecordButton.h"
#include "App/VortiqMainController.h"
#include "App/VortiqMainWindowController.h"
#include "Preferences/VortiqKelvanePreferences.h"
#include "Presets/Preset.h"
#include "Presets/PresetManager.h"
#include "UI/Notifications/NotificationController.h"
#include "UI/Notifications/NotificationsViewController.h"

#include "QLXSharedModern/BlackWindow/QLXSegmentedControl.h"
#include "QLXSharedModern/UI/UIConstants.h"
#include "QLXSharedModern/ViewControllers/ViewController.h"

#include "Platform/Foundation/UserDefaults.h"

#include "tests/support/VkTest.h"

#include <QtGui/QImage>
#include <QtWidgets/QLabel>
#include <QtGui/QPixmap>
#include <QtGui/QFontMetrics>
#include <QtWidgets/QApplication>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMainWindow>

#include <gtest/gtest.h>

namespace {

TEST(MainWindowPlacementTest, KeepsCentreAndTopAndStaysOnTheScreen)
{
    const QRectF screen(0, 0, 1920, 1080);
    struct Row
    {
        const char *name;
        QRectF current;
        QSizeF size;
        QRectF expected;
    };
    const Row rows[] = {
        {"grows about the centre under the same top", QRectF(500, 300, 600, 400), QSizeF(800, 600),
         QRectF(400, 100, 800, 600)},
        {"shrinks", QRectF(400, 100, 800, 600), QSizeF(600, 400), QRectF(500, 300, 600, 400)},
        {"past the right edge", QRectF(1500, 300, 400, 400), QSizeF(800, 400), QRectF(1120, 300, 800, 400)},
        {"past the left edge", QRectF(0, 300, 400, 400), QSizeF(800, 400), QRectF(0, 300, 800, 400)},
        {"below the bottom: 100 above it", QRectF(500, 50, 600, 400), QSizeF(600, 600), QRectF(500, 100, 600, 600)},
        {"below, then too tall: pulled down", QRectF(500, 10, 600, 400), QSizeF(600, 1050), QRectF(500, 30, 600, 1050)},
        {"above the top", QRectF(500, 900, 600, 400), QSizeF(600, 200), QRectF(500, 880, 600, 200)},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(MainWindowPlacement::placedFrame(row.current, row.size, screen), row.expected);
    }
    // A screen away from the desktop origin.
    EXPECT_EQ(MainWindowPlacement::placedFrame(QRectF(1900, -300, 400, 200), QSizeF(400, 400),
                                               QRectF(1920, -200, 1280, 1024)),
              QRectF(1920, -100, 400, 400));
}

TEST(MainWindowPlacementTest, DesktopFrameRoundTrips)
{
    QMainWindow window;
    window.resize(640, 480);
    window.show();
    ASSERT_TRUE(vktest::waitUntil([&] { return window.isVisible(); }, 5000));
    MainWindowPlacement::setDesktopFrameOfWindow(&window, QRectF(100, 200, 500, 300));
    const QRectF frame = MainWindowPlacement::desktopFrameOfWindow(&window);
    EXPECT_EQ(frame.size(), QSizeF(500, 300));
    EXPECT_EQ(frame.topLeft(), QPointF(100, 200));
}

class MainControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PresetManager::resetSharedManagerForTesting();
        VortiqKelvanePreferences::defaultController();
        plat::UserDefaults::standardUserDefaults().removeObjectForKey(VortiqMainController::kLastSelectedModeKey);
    }
    void TearDown() override { PresetManager::resetSharedManagerForTesting(); }
};

TEST_F(MainControllerTest, FirstLaunchOpensInSimpleModeWithTheDefaultPreset)
{
    PresetManager &manager = PresetManager::sharedManager();
    ASSERT_GE(manager.presets().size(), 2u);
    manager.setSelectedPreset(manager.presets().back());
    ASSERT_NE(manager.selectedPreset(), manager.defaultPreset());

    VortiqMainWindowController controller;
    const QRect before = controller.window()->geometry();
    controller.showWindow();
    VortiqMainController *main = controller.mainController();
    EXPECT_EQ(main->mode(), VortiqMainController::kSimpleMode);
    EXPECT_EQ(controller.modeSegmentedControl()->selectedSegment(), 0);
    // Both titles fit their halves of the mode control.
    const QFontMetrics titles(controller.modeSegmentedControl()->font());
    EXPECT_GE(controller.modeSegmentedControl()->width(),
              2 * (titles.horizontalAdvance(QStringLiteral("Advanced")) + 16));
    EXPECT_FALSE(main->presetTable()->isEnabled());
    EXPECT_FALSE(main->presetContainer()->isVisibleTo(main->view()));
    EXPECT_EQ(manager.selectedPreset(), manager.defaultPreset());
    ASSERT_NE(main->currentController(), nullptr);
    EXPECT_EQ(main->currentController()->representedObject().value<PresetPtr>(), manager.defaultPreset());
    EXPECT_EQ(controller.window()->geometry().size(), before.size());
    EXPECT_EQ(plat::UserDefaults::standardUserDefaults().integerForKey("lastSelectedMode"), 0);
}

TEST_F(MainControllerTest, SwitchingModesStoresAndRestoresEachModesFrame)
{
    VortiqMainWindowController controller;
    controller.showWindow();
    QMainWindow *window = controller.window();
    ASSERT_TRUE(vktest::waitUntil([&] { return window->isVisible(); }, 5000));
    VortiqMainController *main = controller.mainController();
    MainWindowPlacement::setDesktopFrameOfWindow(window, QRectF(300, 300, 700, 500));
    const QRectF simpleFrame = MainWindowPlacement::desktopFrameOfWindow(window);

    // Advanced for the first time: the fitting size, the same top edge.
    main->setLastAdvancedModeFrameRect(QRectF());
    controller.switchToMode(VortiqMainController::kAdvancedMode);
    EXPECT_EQ(main->mode(), VortiqMainController::kAdvancedMode);
    EXPECT_EQ(controller.modeSegmentedControl()->selectedSegment(), 1);
    EXPECT_TRUE(main->presetTable()->isEnabled());
    EXPECT_EQ(main->lastBasicModeFrameRect(), simpleFrame);
    EXPECT_EQ(plat::UserDefaults::standardUserDefaults().integerForKey("lastSelectedMode"), 1);
    ASSERT_EQ(main->presetTable()->count(), int(PresetManager::sharedManager().presets().size()));

    // Choose another size in advanced mode, go back: the simple frame comes back.
    MainWindowPlacement::setDesktopFrameOfWindow(window, QRectF(200, 200, 1000, 700));
    controller.switchToMode(VortiqMainController::kSimpleMode);
    EXPECT_EQ(main->lastAdvancedModeFrameRect(), QRectF(200, 200, 1000, 700));
    const QRectF back = MainWindowPlacement::desktopFrameOfWindow(window);
    EXPECT_EQ(back.size(), simpleFrame.size());
    EXPECT_DOUBLE_EQ(back.y() + back.height(), 900.0); // same top edge as the advanced frame
    EXPECT_DOUBLE_EQ(back.center().x(), 700.0); // same horizontal centre

    // Switching to the mode shown changes nothing, not even the stored mode.
    plat::UserDefaults::standardUserDefaults().setInteger(7, "lastSelectedMode");
    controller.switchToMode(VortiqMainController::kSimpleMode);
    main->switchToMode(5);
    EXPECT_EQ(plat::UserDefaults::standardUserDefaults().integerForKey("lastSelectedMode"), 7);
}

TEST_F(MainControllerTest, TheStoredModeOpensAndTheTableFollowsTheSelection)
{
    plat::UserDefaults::standardUserDefaults().setInteger(1, "lastSelectedMode");
    VortiqMainWindowController controller;
    controller.showWindow();
    VortiqMainController *main = controller.mainController();
    EXPECT_EQ(main->mode(), VortiqMainController::kAdvancedMode);
    EXPECT_EQ(controller.modeSegmentedControl()->selectedSegment(), 1);
    PresetManager &manager = PresetManager::sharedManager();
    const std::vector<PresetPtr> presets = manager.presets();
    ASSERT_GE(presets.size(), 2u);
    main->presetTable()->setCurrentRow(1);
    EXPECT_EQ(manager.selectedPreset(), presets[1]);
    manager.setSelectedPreset(presets[0]);
    ASSERT_TRUE(vktest::waitUntil([&] { return main->presetTable()->currentRow() == 0; }, 5000));
    ASSERT_TRUE(vktest::waitUntil(
        [&] { return main->currentController()->representedObject().value<PresetPtr>() == presets[0]; }, 5000));
}

TEST_F(MainControllerTest, NotificationListAndTheAccessibilityWarning)
{
    VortiqMainWindowController controller;
    VortiqMainController *main = controller.mainController();
    bool trusted = false;
    main->setTrustQuery([&] { return trusted; });
    controller.showWindow();
    PresetManager &manager = PresetManager::sharedManager();
    ASSERT_TRUE(manager.selectedPreset());
    const bool needs = manager.selectedPreset()->requiresAccessibility();

    auto first = NotificationController::informationNotificationWithText("first");
    auto second = NotificationController::informationNotificationWithText("second");
    main->addNotification(first);
    main->addNotification(first); // already listed: nothing
    main->addNotification(second, true);
    const qsizetype base = needs ? 1 : 0;
    ASSERT_EQ(main->notifications().size(), base + 2);
    EXPECT_EQ(main->notifications().first(), second);
    EXPECT_TRUE(main->hasNotifications());
    EXPECT_TRUE(main->notificationsButton()->isVisibleTo(main->view()));

    // The pop-over: opened from a button, closed by the second press and by a change.
    main->showNotifications(main->notificationsButton());
    EXPECT_NE(main->notificationsViewController()->presentingViewController(), nullptr);
    EXPECT_EQ(main->notificationsViewController()->notifications(), main->notifications());
    main->showNotifications(main->notificationsButton());
    EXPECT_EQ(main->notificationsViewController()->presentingViewController(), nullptr);
    main->showNotifications(nullptr);
    main->removeNotification(first);
    EXPECT_EQ(main->notificationsViewController()->presentingViewController(), nullptr);
    main->removeNotification(first); // not listed: nothing
    main->removeNotification(second);
    EXPECT_EQ(main->notifications().size(), base);

    // The accessibility warning: raised again it stays one notification with one check.
    PresetPtr preset = manager.selectedPreset();
    if (!needs) {
        preset->setShowKeypressesNearMouse(true);
        ASSERT_TRUE(preset->requiresAccessibility());
    }
    main->showAccessibilityNotificationIfNeeded();
    main->showAccessibilityNotificationIfNeeded();
    ASSERT_NE(main->trustNotification(), nullptr);
    EXPECT_EQ(main->notifications().size(), 1);
    EXPECT_TRUE(main->trustCheckPending());
    // The preset's features switched off: the warning goes at once.
    preset->disableFeaturesRequiringAccessibility();
    EXPECT_TRUE(vktest::waitUntil([&] { return main->trustNotification() == nullptr; }, 2000));
    preset->setShowKeypressesNearMouse(true);
    ASSERT_TRUE(vktest::waitUntil([&] { return main->trustNotification() != nullptr; }, 2000));
    // Granted: gone within about a second.
    trusted = true;
    EXPECT_TRUE(vktest::waitUntil([&] { return main->trustNotification() == nullptr; }, 3000));
    EXPECT_FALSE(main->hasNotifications());
    EXPECT_FALSE(main->notificationsButton()->isVisibleTo(main->view()));
}

TEST(RecordButtonTest, DotByPixelPerState)
{
    RecordButton button;
    EXPECT_EQ(button.sizeHint(), QSize(50, 50));
    EXPECT_EQ(button.focusPolicy(), Qt::NoFocus);
    button.resize(50, 50);
    auto centre = [&] { return button.grab().toImage().pixelColor(25, 25); };
    auto discAt = [&] { return button.grab().toImage().pixelColor(6, 25); };

    QColor dot = centre();
    EXPECT_EQ(dot.red(), 230);
    EXPECT_EQ(dot.green(), 0);
    EXPECT_EQ(dot.blue(), 0);
    button.setHovered(true);
    EXPECT_EQ(centre().red(), 255);
    button.setDown(true);
    EXPECT_EQ(centre().red(), 204);
    EXPECT_EQ(discAt(), UIConstants::windowBackgroundColor().toRgb());
    button.setDown(false);
    button.setHovered(false);

    // Disabled: the dot at 20 % over the disc.
    button.setEnabled(false);
    const QColor disc = button.discFillColor().toRgb();
    const QColor faded = centre();
    EXPECT_NEAR(faded.red(), 0.2 * 230 + 0.8 * disc.red(), 2);
    EXPECT_NEAR(faded.green(), 0.8 * disc.green(), 2);
    EXPECT_EQ(discAt(), disc);
}

} // namespace
