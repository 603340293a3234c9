// The global shortcuts of the recording commands: the stored shortcuts become
// hot keys whose presses (typed through the X server's test extension) reach
// the commands on the main thread; changes, the on/off setting and resets are
// followed; a combination another client holds is reported; menu items show
// the shortcuts, and a key the hot key takes does not also trigger the menu.
#include "tests/Platform/Input/XTestInjector.h"

#include "MenuBar/MenuBarController.h"
#include "Preferences/VortiqKelvanePreferences.h"
#include "Shortcuts/GlobalShortcutTarget.h"
#include "Shortcuts/GlobalShortcuts.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Input/HotKeys/HotKeyCenter.h"
#include "Platform/Input/KeyCodeTable.h"
#include "tests/support/VkTest.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>
#include <QtGui/QAction>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtGui/QWindow>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <map>

using plat::VirtualKey;

namespace {

constexpr std::uint8_t kShortcutXShift = vktest::kXKeyShiftL;
constexpr std::uint8_t kShortcutXSuper = vktest::kXKeySuperL;
constexpr std::uint8_t kShortcutXControl = vktest::kXKeyControlL;
constexpr std::uint8_t kShortcutXNumLock = vktest::kXKeyNumLock;
constexpr int kShortcutWaitMs = 5000;

std::uint8_t shortcutXKey(VirtualKey::Code code) { return vktest::xKeycodeFor(code); }

plat::UserDefaults &shortcutsStore() { return plat::UserDefaults::standardUserDefaults(); }

// Counts each command and where it ran; gives one menu item per shortcut.
class RecordingCommands : public GlobalShortcutTarget
{
public:
    void startRecording(const plat::HotKey &h) override { note("start", h); }
    void stopRecording(const plat::HotKey &h) override { note("stop", h); }
    void abortRecording(const plat::HotKey &h) override { note("abort", h); }
    void pauseRecording(const plat::HotKey &h) override { note("pause", h); }
    void retakeRecording(const plat::HotKey &h) override { note("retake", h); }
    void fullScreenCamera(const plat::HotKey &h) override { note("fullScreen", h); }
    void pictureInPictureCamera(const plat::HotKey &h) override { note("pictureInPicture", h); }
    void hideCamera(const plat::HotKey &h) override { note("hide", h); }
    void selectAreaForSelectedPreset(const plat::HotKey &h) override { note("selectArea", h); }
    void toggleControlPanel(const plat::HotKey &h) override { note("controlPanel", h); }
    QAction *menuItemForShortcut(const QString &key) override
    {
        QAction *&item = items[key];
        if (!item)
            item = new QAction(key, &owner);
        return item;
    }

    std::map<QString, int> calls;
    std::map<QString, QString> senders;
    std::map<QString, QAction *> items;
    QObject owner;
    bool offMainThread = false;

private:
    void note(const char *command, const plat::HotKey &sender)
    {
        ++calls[QString::fromLatin1(command)];
        senders[QString::fromLatin1(command)] = sender.identifier();
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            offMainThread = true;
    }
};

// Another X client.
class ShortcutRival
{
public:
    ShortcutRival()
    {
        m_connection = xcb_connect(nullptr, nullptr);
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }
    ~ShortcutRival() { xcb_disconnect(m_connection); }
    // Whether the combination is free (grabbed and released at once).
    bool isFree(std::uint8_t keycode, std::uint16_t modifiers)
    {
        xcb_generic_error_t *error = xcb_request_check(m_connection,
                                                       xcb_grab_key_checked(m_connection, 0, m_root, modifiers, keycode,
                                                                            XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        const bool free = error == nullptr;
        std::free(error);
        if (free)
            xcb_ungrab_key(m_connection, keycode, m_root, modifiers);
        xcb_flush(m_connection);
        return free;
    }
    void hold(std::uint8_t keycode, std::uint16_t modifiers)
    {
        xcb_grab_key(m_connection, 0, m_root, modifiers, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

private:
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = XCB_WINDOW_NONE;
};

void forgetShortcutSettings()
{
    VortiqKelvanePreferences::defaultController();
    for (const auto &row : VortiqKelvanePreferences::shortcutDefaults())
        shortcutsStore().removeObjectForKey(*row.key);
    shortcutsStore().removeObjectForKey(kShortcutsEnabled);
}

class GlobalShortcutsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(vktest::hasDisplay());
        ASSERT_TRUE(keys.isValid());
        forgetShortcutSettings();
    }
    void TearDown() override { forgetShortcutSettings(); }

    void type(std::initializer_list<std::uint8_t> modifiers, VirtualKey::Code key)
    {
        for (std::uint8_t modifier : modifiers)
            keys.keyDown(modifier);
        keys.tap(shortcutXKey(key));
        for (auto it = std::rbegin(modifiers); it != std::rend(modifiers); ++it)
            keys.keyUp(*it);
    }

    bool waitForCalls(const QString &command, int count)
    {
        return vktest::waitUntil([&] { return commands.calls[command] == count; }, kShortcutWaitMs);
    }

    vktest::XTestInjector keys;
    RecordingCommands commands;
    plat::HotKeyCenter center;
};

TEST_F(GlobalShortcutsTest, DefaultShortcutsReachTheirCommandsAndMenuItems)
{
    GlobalShortcuts shortcuts(commands, center);
    shortcuts.setupRecordingHotKeys();
    shortcuts.setupRecordingHotKeys(); // a repeated set-up binds once
    EXPECT_EQ(center.registeredHotKeys().size(), 10U);
    EXPECT_TRUE(shortcuts.unavailableShortcutKeys().isEmpty());

    struct Case
    {
        std::initializer_list<std::uint8_t> modifiers;
        VirtualKey::Code key;
        const char *command;
        const QString *shortcutKey;
    };
    const Case cases[] = {
        {{kShortcutXShift, kShortcutXSuper}, VirtualKey::k1, "start", &kShortcutStartRecording},
        {{kShortcutXShift, kShortcutXSuper}, VirtualKey::k2, "stop", &kShortcutStopRecording},
        {{kShortcutXShift, kShortcutXSuper}, VirtualKey::kDelete, "abort", &kShortcutAbortRecording},
        {{kShortcutXShift, kShortcutXSuper}, VirtualKey::kP, "pause", &kShortcutPauseRecording},
        {{kShortcutXShift, kShortcutXSuper}, VirtualKey::kR, "retake", &kShortcutRetakeRecording},
        {{kShortcutXControl, kShortcutXSuper}, VirtualKey::k1, "fullScreen", &kShortcutCameraFullScreen},
        {{kShortcutXControl, kShortcutXSuper}, VirtualKey::k2, "pictureInPicture", &kShortcutCameraPictureInPicture},
        {{kShortcutXControl, kShortcutXSuper}, VirtualKey::k3, "hide", &kShortcutCameraHidden},
        {{kShortcutXShift, kShortcutXSuper}, VirtualKey::kA, "selectArea", &kShortcutSelectArea},
        {{64, kShortcutXSuper}, VirtualKey::kPeriod, "controlPanel", &kShortcutToggleControlPanel},
    };
    for (const Case &c : cases) {
        type(c.modifiers, c.key);
        EXPECT_TRUE(waitForCalls(QString::fromLatin1(c.command), 1)) << c.command;
        EXPECT_EQ(commands.senders[QString::fromLatin1(c.command)], *c.shortcutKey);
    }
    // Also with Num Lock on.
    keys.tap(kShortcutXNumLock);
    type({kShortcutXShift, kShortcutXSuper}, VirtualKey::k1);
    EXPECT_TRUE(waitForCalls(QStringLiteral("start"), 2));
    keys.tap(kShortcutXNumLock);
    EXPECT_FALSE(commands.offMainThread);

    // Menu items show the stored shortcuts.
    EXPECT_EQ(commands.items[kShortcutStartRecording]->shortcut(),
              QKeySequence(Qt::ShiftModifier | Qt::MetaModifier | Qt::Key_1));
    EXPECT_EQ(commands.items[kShortcutToggleControlPanel]->shortcut(),
              QKeySequence(Qt::AltModifier | Qt::MetaModifier | Qt::Key_Period));
}

TEST_F(GlobalShortcutsTest, ChangedShortcutFreesTheOldCombinationAtOnce)
{
    GlobalShortcuts shortcuts(commands, center);
    shortcuts.setupRecordingHotKeys();
    ShortcutRival rival;
    const std::uint8_t two = shortcutXKey(VirtualKey::k2);
    const std::uint16_t shiftSuper = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_4;
    EXPECT_FALSE(rival.isFree(two, shiftSuper));

    // Stop becomes Control-Shift-Super-S.
    shortcutsStore().setObject(VortiqKelvanePreferences::shortcutDictionary(0x160000, VirtualKey::kS),
                               kShortcutStopRecording);
    EXPECT_TRUE(rival.isFree(two, shiftSuper));
    type({kShortcutXShift, kShortcutXSuper}, VirtualKey::k2);
    type({kShortcutXControl, kShortcutXShift, kShortcutXSuper}, VirtualKey::kS);
    EXPECT_TRUE(waitForCalls(QStringLiteral("stop"), 1));
    vktest::spinEventLoop(300);
    EXPECT_EQ(commands.calls[QStringLiteral("stop")], 1);
    EXPECT_EQ(commands.items[kShortcutStopRecording]->shortcut(),
              QKeySequence(Qt::ControlModifier | Qt::ShiftModifier | Qt::MetaModifier | Qt::Key_S));

    // A cleared shortcut registers nothing.
    shortcutsStore().setObject(QVariantMap(), kShortcutStopRecording);
    EXPECT_FALSE(center.hotKeyWithIdentifier(kShortcutStopRecording));
    EXPECT_TRUE(commands.items[kShortcutStopRecording]->shortcut().isEmpty());
}

TEST_F(GlobalShortcutsTest, SettingOffUnregistersAllAndOnRegistersWhatIsStoredThen)
{
    GlobalShortcuts shortcuts(commands, center);
    shortcuts.setupRecordingHotKeys();
    ASSERT_EQ(center.registeredHotKeys().size(), 10U);

    VortiqKelvanePreferences::defaultController().setShortcutsEnabled(false);
    EXPECT_TRUE(center.registeredHotKeys().empty());
    type({kShortcutXShift, kShortcutXSuper}, VirtualKey::k1);
    vktest::spinEventLoop(300);
    EXPECT_EQ(commands.calls[QStringLiteral("start")], 0);
    // Menu items keep their shortcuts; a change made meanwhile counts later.
    EXPECT_FALSE(commands.items[kShortcutStartRecording]->shortcut().isEmpty());
    shortcutsStore().setObject(VortiqKelvanePreferences::shortcutDictionary(0x120000, VirtualKey::k9),
                               kShortcutStartRecording);
    EXPECT_TRUE(center.registeredHotKeys().empty());

    VortiqKelvanePreferences::defaultController().setShortcutsEnabled(true);
    EXPECT_EQ(center.registeredHotKeys().size(), 10U);
    type({kShortcutXShift, kShortcutXSuper}, VirtualKey::k9);
    EXPECT_TRUE(waitForCalls(QStringLiteral("start"), 1));

    // Resetting brings the default combination back.
    VortiqKelvanePreferences::defaultController().resetShortcuts();
    type({kShortcutXShift, kShortcutXSuper}, VirtualKey::k1);
    EXPECT_TRUE(waitForCalls(QStringLiteral("start"), 2));
}

TEST_F(GlobalShortcutsTest, CombinationHeldElsewhereIsReportedAndTheOthersWork)
{
    ShortcutRival rival;
    rival.hold(shortcutXKey(VirtualKey::kP), XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_4);
    int announcements = 0;
    plat::ObservationToken token = plat::NotificationCenter::defaultCenter().addObserver(
        kGlobalShortcutsAvailabilityChanged, {}, [&](const plat::Notification &) { ++announcements; });

    GlobalShortcuts shortcuts(commands, center);
    shortcuts.setupRecordingHotKeys();
    EXPECT_EQ(shortcuts.unavailableShortcutKeys(), QSet<QString> {kShortcutPauseRecording});
    EXPECT_EQ(announcements, 1);
    EXPECT_EQ(center.registeredHotKeys().size(), 9U);
    type({kShortcutXShift, kShortcutXSuper}, VirtualKey::k1);
    EXPECT_TRUE(waitForCalls(QStringLiteral("start"), 1));

    // Moved to a free combination, it is available again.
    shortcutsStore().setObject(VortiqKelvanePreferences::shortcutDictionary(0x160000, VirtualKey::kP),
                               kShortcutPauseRecording);
    EXPECT_TRUE(shortcuts.unavailableShortcutKeys().isEmpty());
    EXPECT_EQ(announcements, 2);
    plat::NotificationCenter::removeObserver(token);
}

TEST_F(GlobalShortcutsTest, KeyTakenByTheHotKeyDoesNotAlsoTriggerTheMenuItem)
{
    QMainWindow window;
    QAction *menuStart = window.menuBar()->addMenu(QStringLiteral("File"))->addAction(QStringLiteral("Start"));
    int menuTriggers = 0;
    QObject::connect(menuStart, &QAction::triggered, [&] { ++menuTriggers; });
    MenuBarController::bindMenuItem(menuStart, kShortcutStartRecording);
    window.setGeometry(0, 0, 400, 300);
    window.show();
    ASSERT_TRUE(vktest::waitUntil([&] { return window.isVisible() && window.windowHandle()->isExposed(); }));
    window.activateWindow();
    keys.moveTo(200, 150); // no window manager: the focus follows the pointer
    vktest::spinEventLoop(200);

    // Without the hot key, the menu's shortcut answers in the window.
    type({kShortcutXShift, kShortcutXSuper}, VirtualKey::k1);
    ASSERT_TRUE(vktest::waitUntil([&] { return menuTriggers == 1; }, kShortcutWaitMs));

    GlobalShortcuts shortcuts(commands, center);
    shortcuts.setupRecordingHotKeys();
    type({kShortcutXShift, kShortcutXSuper}, VirtualKey::k1);
    EXPECT_TRUE(waitForCalls(QStringLiteral("start"), 1));
    vktest::spinEventLoop(300);
    EXPECT_EQ(menuTriggers, 1);
}

} // namespace
