// The main window's modes and where the window goes on a mode switch.
#include "App/KelvaneApp.h"
#include "App/MainWindowPlacement.h"
#include "App/RecordingAnimation.h"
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

#include "Platform/Foundation/Progress.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Utilities/Views/ProgressButton.h"

#include "tests/support/VkTest.h"

#include <QtGui/QImage>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QLabel>
#include <QtGui/QPixmap>
#include <QtGui/QFontMetrics>
#include <QtWidgets/QApplication>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMainWindow>

#include <gtest/gtest.h>

#include <thread>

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

// The fling and gulp, and the gulp alone, through their times.
TEST(RecordingAnimationTest, FlingAndGulpThroughTheirKeyTimes)
{
    using namespace RecordingAnimation;
    Sprite fling;
    fling.from = QPointF(100, 400);
    fling.to = QPointF(500, 100);
    fling.rise = 300;
    fling.spin = true;
    Sprite gulp = fling;
    gulp.fling = false;
    EXPECT_DOUBLE_EQ(spriteDuration(fling), 1.75);
    EXPECT_DOUBLE_EQ(spriteDuration(gulp), 0.75);
    struct Row
    {
        const char *name;
        const Sprite *sprite;
        double seconds;
        QPointF position; // negative x: not checked
        double scale;
        double opacity;
        double rotation; // negative: not checked
    };
    const Row rows[] = {
        {"fling starts at the record button", &fling, 0.0, fling.from, 1.0, 1.0, 0.0},
        {"lands after one second, still whole", &fling, 1.0, fling.to, 1.0, 1.0, -1},
        {"gulp peak at 0.15 of 0.75 s", &fling, 1.0 + 0.15 * 0.75, fling.to, 1.8, 1.0, -1},
        {"opaque until three quarters", &fling, 1.0 + 0.75 * 0.75, fling.to, -1, 1.0, -1},
        {"spin reaches 720 at 0.8", &fling, 0.8 * 1.75, fling.to, -1, 1.0, 720.0},
        {"ends small again, clear, 740 degrees", &fling, 1.75, fling.to, 1.0, 0.0, 740.0},
        {"gulp alone peaks at once", &gulp, 0.15 * 0.75, fling.to, 1.8, 1.0, 0.0},
        {"gulp alone ends clear", &gulp, 0.75, fling.to, 1.0, 0.0, 0.0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const SpriteState state = spriteStateAt(*row.sprite, row.seconds);
        EXPECT_TRUE(state.visible);
        if (row.position.x() >= 0) {
            EXPECT_NEAR(state.position.x(), row.position.x(), 1e-6);
            EXPECT_NEAR(state.position.y(), row.position.y(), 1e-6);
        }
        if (row.scale >= 0) {
            EXPECT_NEAR(state.scale, row.scale, 1e-9);
        }
        EXPECT_NEAR(state.opacity, row.opacity, 1e-9);
        if (row.rotation >= 0) {
            EXPECT_NEAR(state.rotationDegrees, row.rotation, 1e-9);
        }
    }
    EXPECT_FALSE(spriteStateAt(fling, 1.76).visible);
    EXPECT_FALSE(spriteStateAt(gulp, 0.76).visible);
    // Without a spin there is no turn; the flight arcs above the target
    // (y down) before it lands, and ease-out covers most of the way early.
    fling.spin = false;
    double highest = fling.from.y();
    for (double t = 0; t <= 1.0; t += 0.01) {
        const SpriteState state = spriteStateAt(fling, t);
        EXPECT_EQ(state.rotationDegrees, 0.0);
        EXPECT_EQ(state.scale, 1.0);
        highest = std::min(highest, state.position.y());
    }
    EXPECT_LT(highest, fling.to.y() - 20);
    // Linear pacing would be at x 225 at half time.
    EXPECT_GT(spriteStateAt(fling, 0.5).position.x(), 100 + 0.5 * 400);
}

TEST(RecordingAnimationTest, OverlayAreaSpinOddsAndRainbowHues)
{
    using namespace RecordingAnimation;
    EXPECT_EQ(overlayRect(QPointF(100, 400), QPointF(500, 100), QSizeF(64, 48)), QRectF(36, 52, 528, 396));
    EXPECT_EQ(overlayRect(QPointF(500, 100), QPointF(100, 400), QSizeF(64, 48)), QRectF(36, 52, 528, 396));
    EXPECT_EQ(overlayRect(QPointF(300, 300), QPointF(300, 300), QSizeF(64, 64)), QRectF(236, 236, 128, 128));
    int spins = 0;
    for (unsigned n = 0; n < 100; ++n)
        spins += spinsThisRun(n) ? 1 : 0;
    EXPECT_EQ(spins, 30);
    EXPECT_TRUE(spinsThisRun(129));
    EXPECT_FALSE(spinsThisRun(130));
    // Hues climb by 0.05 from 0 and start again past 1.
    double hue = 0;
    std::vector<double> hues;
    do {
        hues.push_back(hue);
        hue = nextRainbowHue(hue);
    } while (hue != 0 && hues.size() < 50);
    ASSERT_GE(hues.size(), 20u);
    ASSERT_LE(hues.size(), 21u);
    for (std::size_t i = 1; i < hues.size(); ++i)
        EXPECT_NEAR(hues[i] - hues[i - 1], 0.05, 1e-9);
    // Both named pictures exist (drawn when the bundle has no file).
    for (const char *name : {"quicktime-movie.png", "magic_unicorn.png"}) {
        const QImage picture = namedPicture(QString::fromLatin1(name));
        EXPECT_EQ(picture.size(), QSize(128, 128)) << name;
        EXPECT_GT(picture.pixelColor(64, 64).alpha(), 200) << name;
        EXPECT_EQ(picture.pixelColor(0, 0).alpha(), 0) << name;
    }
}

TEST(KelvaneAppKeyHookTest, AllFourModifiersWithTheKeyInTheAPosition)
{
    const Qt::KeyboardModifiers all = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    struct Row
    {
        const char *name;
        QEvent::Type type;
        Qt::KeyboardModifiers modifiers;
        quint32 xKeycode;
        bool hook;
    };
    const Row rows[] = {
        {"all four and A", QEvent::KeyPress, all, 38, true},
        {"all four, A and Num Lock", QEvent::KeyPress, all | Qt::KeypadModifier, 38, true},
        {"no Super", QEvent::KeyPress, all & ~Qt::MetaModifier, 38, false},
        {"no Shift", QEvent::KeyPress, all & ~Qt::ShiftModifier, 38, false},
        {"all four and S", QEvent::KeyPress, all, 39, false},
        {"all four and Q (types A on some layouts)", QEvent::KeyPress, all, 24, false},
        {"release", QEvent::KeyRelease, all, 38, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QKeyEvent event(row.type, Qt::Key_A, row.modifiers, row.xKeycode, 0, 0);
        EXPECT_EQ(KelvaneApp::isRainbowKeyEvent(event), row.hook);
    }
}

class MainWindowExtrasTest : public MainControllerTest
{
protected:
    void SetUp() override
    {
        MainControllerTest::SetUp();
        VortiqKelvanePreferences::defaultController().setRecentRecordingsRemainingPopoverCount(3);
    }
};

TEST_F(MainWindowExtrasTest, EncodingProgressOnTheRecentRecordingsButton)
{
    VortiqMainWindowController controller;
    ProgressButton *button = controller.recentRecordingsProgressButton();
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->showProgress());
    const plat::ProgressPtr first = controller.createProgressForEncoding();
    const plat::ProgressPtr second = controller.createProgressForEncoding();
    first->setCompletedUnitCount(50);
    QCoreApplication::processEvents();
    EXPECT_TRUE(button->showProgress());
    EXPECT_DOUBLE_EQ(button->progress(), 0.25);
    second->cancel();
    QCoreApplication::processEvents();
    EXPECT_TRUE(button->showProgress());
    EXPECT_DOUBLE_EQ(button->progress(), 0.5);
    first->cancel();
    QCoreApplication::processEvents();
    EXPECT_FALSE(button->showProgress());
    EXPECT_EQ(controller.encodingProgress()->totalUnitCount(), 0);
    // A child made on another thread reaches the button on the main thread.
    plat::ProgressPtr fromWorker;
    std::thread worker([&] { fromWorker = controller.createProgressForEncoding(); });
    worker.join();
    EXPECT_TRUE(vktest::waitUntil([&] { return button->showProgress(); }, 2000));
    fromWorker->cancel();
    EXPECT_TRUE(vktest::waitUntil([&] { return !button->showProgress(); }, 2000));
}

TEST_F(MainWindowExtrasTest, FlingHintAndRainbow)
{
    VortiqKelvanePreferences &preferences = VortiqKelvanePreferences::defaultController();
    VortiqMainWindowController controller;
    QWidget *record = controller.mainController()->recordingButton();
    QWidget *recent = controller.recentRecordingsButtonView();
    // Hidden window: nothing.
    controller.animateRecordingFrom(record, recent, false);
    EXPECT_EQ(controller.animationOverlayWindow(), nullptr);
    EXPECT_EQ(preferences.recentRecordingsRemainingPopoverCount(), 3);

    controller.showWindow();
    ASSERT_TRUE(vktest::waitUntil([&] { return controller.window()->isVisible(); }, 5000));
    QCoreApplication::processEvents();
    controller.animateRecordingFrom(record, nullptr, false);
    EXPECT_EQ(controller.animationOverlayWindow(), nullptr);

    controller.animateRecordingFrom(record, recent, false);
    QWidget *overlay = controller.animationOverlayWindow();
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(overlay->windowTitle(), QStringLiteral("Recording Animation"));
    const QPoint from = record->mapToGlobal(record->rect().center());
    const QPoint to = recent->mapToGlobal(recent->rect().center());
    EXPECT_TRUE(overlay->geometry().contains(from));
    EXPECT_TRUE(overlay->geometry().contains(to));
    EXPECT_EQ(controller.recordButtonAnimationImageRect().size(), QSizeF(64, 64));
    EXPECT_EQ(preferences.recentRecordingsRemainingPopoverCount(), 2);
    // The hint comes two seconds later; another recording meanwhile
    // schedules no second one.
    const std::shared_ptr<ViewController> &hint = controller.recentRecordingsNotificationViewController();
    EXPECT_EQ(hint->presentingViewController(), nullptr);
    ASSERT_TRUE(vktest::waitUntil([&] { return hint->presentingViewController() != nullptr; }, 4000));
    controller.animateRecordingFrom(record, recent, false);
    EXPECT_EQ(preferences.recentRecordingsRemainingPopoverCount(), 2);
    // Opening the list ends the hints for good.
    controller.showRecentRecordings();
    EXPECT_EQ(preferences.recentRecordingsRemainingPopoverCount(), 0);
    // The overlay goes once the pictures have ended.
    EXPECT_TRUE(vktest::waitUntil([&] { return !overlay->isVisible(); }, 5000));

    // Rainbow: a fresh picture in the next hue, and no hint.
    preferences.setRecentRecordingsRemainingPopoverCount(3);
    const qint64 ordinaryPicture = controller.recordButtonAnimationImage().cacheKey();
    const double hue = VortiqMainWindowController::nextRainbowHue();
    controller.animateRecordingFrom(record, recent, true);
    EXPECT_NE(controller.recordButtonAnimationImage().cacheKey(), ordinaryPicture);
    EXPECT_NEAR(VortiqMainWindowController::nextRainbowHue(), RecordingAnimation::nextRainbowHue(hue), 1e-12);
    EXPECT_EQ(preferences.recentRecordingsRemainingPopoverCount(), 3);
    EXPECT_TRUE(overlay->isVisible());
}

TEST_F(MainWindowExtrasTest, ModifierKeysOverTheWindowReachTheFlagsHandler)
{
    VortiqMainWindowController controller;
    std::vector<std::pair<QEvent::Type, int>> heard;
    controller.setFlagsChangedHandler(
        [&](QInputEvent *event) { heard.emplace_back(event->type(), static_cast<QKeyEvent *>(event)->key()); });
    const struct
    {
        QEvent::Type type;
        int key;
        bool heard;
    } rows[] = {{QEvent::KeyPress, Qt::Key_Shift, true}, {QEvent::KeyRelease, Qt::Key_Shift, true},
                {QEvent::KeyPress, Qt::Key_Meta, true},  {QEvent::KeyPress, Qt::Key_Alt, true},
                {QEvent::KeyPress, Qt::Key_A, false},    {QEvent::KeyRelease, Qt::Key_Space, false}};
    std::size_t expected = 0;
    for (const auto &row : rows) {
        QKeyEvent event(row.type, row.key, Qt::NoModifier);
        QCoreApplication::sendEvent(controller.window(), &event);
        expected += row.heard ? 1 : 0;
        ASSERT_EQ(heard.size(), expected) << row.key;
        if (row.heard) {
            EXPECT_EQ(heard.back(), std::make_pair(row.type, row.key));
        }
    }
}

} // namespace
