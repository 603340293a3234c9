// The tray status item's picture, drawn by pixel rules: which icon (and how
// opaque) each recording status shows, the width with and without the camera
// frame, the camera frame's fill per camera position, the time text; and the
// preference that shows and hides the item.
#include "MenuBar/MenuBarController.h"
#include "Preferences/VortiqKelvanePreferences.h"
#include "StatusItemRecorderStub.h"

#include "Platform/Foundation/UserDefaults.h"
#include "tests/support/VkTest.h"

#include <QtGui/QAction>
#include <QtWidgets/QSystemTrayIcon>

#include <gtest/gtest.h>

namespace {

enum class IconKind { Good, Preroll, Warning, Off };

// A pixel inside every status icon, away from the warning sign's stripe
// (icon column 5, row 12 drawn at x 47.5 + 5 and y 6 + 9 in a 68-point picture).
QColor iconPixel(const QImage &picture) { return picture.pixelColor(picture.width() - 68 + 52, 15); }

IconKind kindOf(const QColor &colour)
{
    const QColor c = colour.toRgb();
    if (c.alphaF() < 0.6)
        return IconKind::Off;
    if (c.green() > c.red() && c.green() > c.blue())
        return IconKind::Good;
    if (c.red() > c.blue() && c.green() > 2 * c.blue() && c.green() > 100)
        return IconKind::Preroll;
    return IconKind::Warning;
}

class MenuBarControllerTest : public ::testing::Test
{
protected:
    void SetUp() override { VortiqKelvanePreferences::defaultController(); }
    void TearDown() override { plat::UserDefaults::standardUserDefaults().removeObjectForKey(kShowStatusInMenuBar); }
};

TEST_F(MenuBarControllerTest, StatusIconPerRecordingStatus)
{
    MenuBarController controller;
    controller.awakeFromNib();
    EXPECT_EQ(kindOf(iconPixel(controller.image())), IconKind::Off); // no recorder
    EXPECT_EQ(controller.image().size(), QSize(68, MenuBarController::kStatusBarThickness));

    auto recorder = std::make_shared<StatusItemRecorderStub>();
    controller.listenToRecorder(recorder);
    const std::pair<int, IconKind> cases[] = {
        {0, IconKind::Off}, {1, IconKind::Preroll}, {2, IconKind::Good},    {3, IconKind::Preroll},
        {4, IconKind::Off}, {5, IconKind::Off},     {6, IconKind::Warning}, {7, IconKind::Off},
    };
    for (const auto &[status, kind] : cases) {
        recorder->setStatus(status);
        controller.updateIcon();
        const QColor pixel = iconPixel(controller.image());
        EXPECT_EQ(kindOf(pixel), kind) << "status " << status << " alpha " << pixel.alphaF();
    }
    // Opacity 0.9 against 0.3: the idle icon is plainly fainter.
    recorder->setStatus(2);
    controller.updateIcon();
    const double active = iconPixel(controller.image()).alphaF();
    recorder->setStatus(4);
    controller.updateIcon();
    const double idle = iconPixel(controller.image()).alphaF();
    EXPECT_GT(active, 0.85);
    EXPECT_LT(idle, 0.6);
}

TEST_F(MenuBarControllerTest, CameraFrameWidensThePictureAndShowsThePosition)
{
    MenuBarController controller;
    controller.awakeFromNib();
    auto recorder = std::make_shared<StatusItemRecorderStub>();
    recorder->setStatus(2);
    controller.listenToRecorder(recorder);
    EXPECT_EQ(controller.statusBarWidth(), 68);
    EXPECT_EQ(controller.image().width(), 68);

    recorder->setRecordingCamera(true);
    controller.updateIcon();
    EXPECT_EQ(controller.statusBarWidth(), 88);
    ASSERT_EQ(controller.image().width(), 88);
    EXPECT_EQ(kindOf(iconPixel(controller.image())), IconKind::Good);

    // Frame at x 49.5 (88 - 16 - 4.5 - 20 + 2): the picture-in-picture fill
    // covers (57..66, 5..13) from the top, the full-screen fill (51..66, 5..18).
    struct Case
    {
        int position;
        bool smallFilled;
        bool largeFilled;
    };
    const Case cases[] = {{0, true, false}, {1, true, true}, {2, false, false}};
    for (const Case &c : cases) {
        recorder->setCameraPosition(c.position);
        controller.updateIcon();
        const QImage picture = controller.image();
        EXPECT_EQ(picture.pixelColor(61, 9).alphaF() > 0.9, c.smallFilled) << "position " << c.position;
        EXPECT_EQ(picture.pixelColor(54, 16).alphaF() > 0.9, c.largeFilled) << "position " << c.position;
        // The frame's stroke is there in every position (left edge at x 49.5).
        EXPECT_GT(picture.pixelColor(49, 12).alphaF() + picture.pixelColor(50, 12).alphaF(), 0.5);
    }

    // Without the camera the picture is rebuilt at 68 points.
    recorder->setRecordingCamera(false);
    controller.updateIcon();
    EXPECT_EQ(controller.image().width(), 68);
    EXPECT_EQ(controller.trayImage().width(), controller.trayImage().height());
}

TEST_F(MenuBarControllerTest, TimeTextFollowsTheRecorder)
{
    MenuBarController controller;
    controller.awakeFromNib();
    EXPECT_EQ(controller.timeText(), QStringLiteral("00:00:00"));
    auto recorder = std::make_shared<StatusItemRecorderStub>();
    recorder->setSeconds(3723);
    controller.listenToRecorder(recorder);
    EXPECT_EQ(controller.timeText(), QStringLiteral("01:02:03"));
    EXPECT_EQ(controller.toolTip(), QStringLiteral("Vortiq 01:02:03"));

    // A recorder that goes away reads as none.
    recorder.reset();
    EXPECT_EQ(controller.timeText(), QStringLiteral("00:00:00"));
    EXPECT_EQ(controller.statusBarWidth(), 68);
}

TEST_F(MenuBarControllerTest, TimerRunsWhileARecordingRunsAndThePreferenceShowsTheItem)
{
    MenuBarController controller;
    controller.awakeFromNib();
    ASSERT_TRUE(vktest::waitUntil([&] { return controller.statusBarItem()->isVisible(); }));
    EXPECT_FALSE(controller.isUpdateTimerRunning());

    auto recorder = std::make_shared<StatusItemRecorderStub>();
    controller.listenToRecorder(recorder);
    recorder->setStatus(2);
    ASSERT_TRUE(vktest::waitUntil([&] { return controller.isUpdateTimerRunning(); }));
    controller.stopListeningToCurrentRecorder();
    EXPECT_FALSE(controller.isUpdateTimerRunning());
    EXPECT_FALSE(controller.currentRecorder());

    plat::UserDefaults::standardUserDefaults().setBool(false, kShowStatusInMenuBar);
    ASSERT_TRUE(vktest::waitUntil([&] { return !controller.statusBarItem()->isVisible(); }));
    EXPECT_FALSE(controller.enabled());
    plat::UserDefaults::standardUserDefaults().setBool(true, kShowStatusInMenuBar);
    ASSERT_TRUE(vktest::waitUntil([&] { return controller.statusBarItem()->isVisible(); }));
    EXPECT_TRUE(controller.isUpdateTimerRunning());
}

TEST_F(MenuBarControllerTest, MenuItemsShowTheStoredShortcuts)
{
    MenuBarController controller;
    controller.awakeFromNib();
    EXPECT_EQ(controller.startMenuItem()->shortcut(), QKeySequence(Qt::ShiftModifier | Qt::MetaModifier | Qt::Key_1));
    EXPECT_EQ(controller.hideCameraMenuItem()->shortcut(),
              QKeySequence(Qt::ControlModifier | Qt::MetaModifier | Qt::Key_3));
    plat::UserDefaults::standardUserDefaults().setObject(
        VortiqKelvanePreferences::shortcutDictionary(0x120000, 0x23 /* P */), kShortcutStartRecording);
    EXPECT_EQ(controller.startMenuItem()->shortcut(), QKeySequence(Qt::ShiftModifier | Qt::MetaModifier | Qt::Key_P));
    plat::UserDefaults::standardUserDefaults().removeObjectForKey(kShortcutStartRecording);
    EXPECT_EQ(controller.startMenuItem()->shortcut(), QKeySequence(Qt::ShiftModifier | Qt::MetaModifier | Qt::Key_1));
}

} // namespace
