// The shortcut page of the preferences window, typed into with real X key
// events: taken shortcuts are refused (another control, a menu item, another
// program), the hot keys are paused while a control records, the switch
// enables the controls, and the reset puts the defaults back at once.
#include "Preferences/ShortcutPreferencesTabController.h"
#include "Preferences/VortiqKelvanePreferences.h"
#include "Utilities/Views/ShortcutRecorderControl.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Input/HotKeys/HotKeyCenter.h"
#include "Platform/Input/ModifierFlags.h"
#include "Platform/Input/VirtualKey.h"
#include "Shortcuts/GlobalShortcuts.h"
#include "tests/Platform/Input/XTestInjector.h"
#include "tests/support/VkTest.h"

#include <QtGui/QAction>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

using plat::ModifierFlags;
using plat::VirtualKey;

namespace {

using vktest::kXKeyAltL;
using vktest::kXKeyControlL;
using vktest::kXKeyEscape;
using vktest::kXKeyShiftL;
using vktest::kXKeySuperL;
using vktest::xKeycodeFor;

class ShortcutTabTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VortiqKelvanePreferences::defaultController().resetShortcuts();
        VortiqKelvanePreferences::defaultController().setShortcutsEnabled(true);
        menu.addAction(&menuItem);
        menuItem.setText(QStringLiteral("&Mark Chapter"));
        menuItem.setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_M));
        menu.addAction(&startItem);
        startItem.setText(QStringLiteral("Start Recording"));
        ShortcutPreferencesTabController::Hooks hooks;
        hooks.menuItems = [this] { return menu.actions(); };
        hooks.menuItemForShortcut = [this](const QString &key) {
            return key == kShortcutStartRecording ? &startItem : nullptr;
        };
        hooks.unavailableShortcutKeys = [this] { return unavailable; };
        tab = std::make_shared<ShortcutPreferencesTabController>(hooks);
        QWidget *page = tab->view();
        page->resize(700, 420);
        page->show();
        page->activateWindow();
        ASSERT_TRUE(vktest::waitUntil([page] { return QApplication::activeWindow() == page->window(); }));
    }
    void TearDown() override
    {
        tab.reset();
        VortiqKelvanePreferences::defaultController().resetShortcuts();
        VortiqKelvanePreferences::defaultController().setShortcutsEnabled(true);
    }

    void beginRecording(ShortcutRecorderControl *control)
    {
        QTest::mouseClick(control, Qt::LeftButton);
        ASSERT_TRUE(control->isRecording());
    }
    void type(std::initializer_list<std::uint8_t> modifiers, std::uint8_t key)
    {
        for (std::uint8_t modifier : modifiers)
            keys.keyDown(modifier);
        keys.tap(key);
        for (auto it = std::rbegin(modifiers); it != std::rend(modifiers); ++it)
            keys.keyUp(*it);
        vktest::spinEventLoop(200);
    }

    vktest::XTestInjector keys;
    QMenu menu;
    QAction menuItem;
    QAction startItem;
    QSet<QString> unavailable;
    std::shared_ptr<ShortcutPreferencesTabController> tab;
};

TEST_F(ShortcutTabTest, AShortcutAnotherControlHoldsIsRefusedAndAFreeOneIsStored)
{
    ShortcutRecorderControl *start = tab->controlForKey(kShortcutStartRecording);
    ASSERT_EQ(tab->shortcutControls().size(), 10u);
    EXPECT_EQ(start->shortcutText(), "Shift+Super+1");
    beginRecording(start);
    // Shift+Super+2 is the stop control's.
    type({kXKeyShiftL, kXKeySuperL}, xKeycodeFor(VirtualKey::k2));
    EXPECT_EQ(start->failureReason(), ShortcutPreferencesTabController::kShortcutInUseReason);
    EXPECT_TRUE(start->isRecording()) << "a refused shortcut leaves the control recording";
    EXPECT_EQ(start->objectValue(), kShortcutStartRecordingDefault);

    // A free one is stored in the setting.
    type({kXKeyShiftL, kXKeySuperL}, xKeycodeFor(VirtualKey::k7));
    EXPECT_FALSE(start->isRecording());
    const QVariantMap wanted = VortiqKelvanePreferences::shortcutDictionary(
        ModifierFlags::kShift | ModifierFlags::kCommand, VirtualKey::k7);
    EXPECT_EQ(start->objectValue(), wanted);
    EXPECT_EQ(plat::UserDefaults::standardUserDefaults().dictionaryForKey(kShortcutStartRecording), wanted);

    // The reset puts the defaults back into the controls at once.
    QTest::mouseClick(tab->resetShortcutsButton(), Qt::LeftButton);
    EXPECT_EQ(start->shortcutText(), "Shift+Super+1");
    EXPECT_EQ(tab->controlForKey(kShortcutToggleControlPanel)->objectValue(), kShortcutToggleControlPanelDefault);
}

TEST_F(ShortcutTabTest, MenuAndSystemShortcutsAreRefusedWithTheirReason)
{
    ShortcutRecorderControl *pause = tab->controlForKey(kShortcutPauseRecording);
    beginRecording(pause);
    type({kXKeyControlL, kXKeyAltL}, xKeycodeFor(VirtualKey::kM));
    EXPECT_EQ(pause->failureReason(), ShortcutValidator::kMenuReasonFormat.arg("Mark Chapter"));
    EXPECT_EQ(pause->objectValue(), kShortcutPauseRecordingDefault);

    // Another X client holds Ctrl+Alt+J.
    plat::HotKeyCenter otherProgram;
    const plat::KeyCombination held {VirtualKey::kJ, ModifierFlags::kControl | ModifierFlags::kOption};
    ASSERT_TRUE(otherProgram.registerHotKey(plat::HotKey::create("held", held, [](const plat::HotKey &) {})));
    type({kXKeyControlL, kXKeyAltL}, xKeycodeFor(VirtualKey::kJ));
    EXPECT_EQ(pause->failureReason(), ShortcutValidator::kSystemReason);
    otherProgram.unregisterAll();
    // Released: now it may be taken.
    type({kXKeyControlL, kXKeyAltL}, xKeycodeFor(VirtualKey::kJ));
    EXPECT_TRUE(pause->failureReason().isEmpty());
    EXPECT_EQ(pause->objectValue(), VortiqKelvanePreferences::shortcutDictionary(
                                        ModifierFlags::kControl | ModifierFlags::kOption, VirtualKey::kJ));

    // The menu item that shows the recorded shortcut itself is no clash.
    startItem.setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_K));
    ShortcutRecorderControl *start = tab->controlForKey(kShortcutStartRecording);
    beginRecording(start);
    type({kXKeyControlL, kXKeyAltL}, xKeycodeFor(VirtualKey::kK));
    EXPECT_FALSE(start->isRecording()) << qPrintable(start->failureReason());
}

TEST_F(ShortcutTabTest, HotKeysArePausedWhileAControlRecords)
{
    plat::HotKeyCenter &center = plat::HotKeyCenter::shared();
    int fired = 0;
    const plat::KeyCombination combination {VirtualKey::k9, ModifierFlags::kShift | ModifierFlags::kCommand};
    ASSERT_TRUE(center.registerHotKey(
        plat::HotKey::create("shortcut-tab-test", combination, [&fired](const plat::HotKey &) { ++fired; })));
    ShortcutRecorderControl *abort = tab->controlForKey(kShortcutAbortRecording);
    beginRecording(abort);
    EXPECT_TRUE(center.isPaused());
    type({kXKeyShiftL, kXKeySuperL}, xKeycodeFor(VirtualKey::k9));
    EXPECT_EQ(fired, 0) << "typing the shortcut into the control runs no command";
    EXPECT_FALSE(abort->isRecording()) << "the control took it";
    EXPECT_FALSE(center.isPaused());
    type({kXKeyShiftL, kXKeySuperL}, xKeycodeFor(VirtualKey::k9));
    EXPECT_TRUE(vktest::waitUntil([&] { return fired == 1; })) << "the hot keys work again after recording";

    // Escape ends recording without a change, and the hot keys come back.
    beginRecording(abort);
    type({}, kXKeyEscape);
    EXPECT_FALSE(abort->isRecording());
    EXPECT_FALSE(center.isPaused());
    center.unregisterHotKey(QStringLiteral("shortcut-tab-test"));
}

TEST_F(ShortcutTabTest, TheSwitchEnablesTheControlsAndUnavailableShortcutsAreMarked)
{
    QTest::mouseClick(tab->globalShortcutsEnabled(), Qt::LeftButton);
    EXPECT_FALSE(VortiqKelvanePreferences::defaultController().shortcutsEnabled());
    for (ShortcutRecorderControl *control : tab->shortcutControls())
        EXPECT_FALSE(control->isEnabled());
    QTest::mouseClick(tab->globalShortcutsEnabled(), Qt::LeftButton);
    for (ShortcutRecorderControl *control : tab->shortcutControls())
        EXPECT_TRUE(control->isEnabled());

    EXPECT_FALSE(tab->unavailableMarkForKey(kShortcutSelectArea)->isVisible());
    unavailable = {kShortcutSelectArea};
    plat::NotificationCenter::defaultCenter().post(kGlobalShortcutsAvailabilityChanged);
    EXPECT_TRUE(vktest::waitUntil([&] { return tab->unavailableMarkForKey(kShortcutSelectArea)->isVisible(); }));
    EXPECT_FALSE(tab->unavailableMarkForKey(kShortcutStartRecording)->isVisible());
}

TEST(ShortcutRecorderRules, AShortcutNeedsARealModifierUnlessItIsAFunctionOrPadKey)
{
    struct Case
    {
        quint16 code;
        quint64 flags;
        bool acceptable;
    };
    const Case cases[] = {
        {VirtualKey::kA, 0, false},
        {VirtualKey::kA, ModifierFlags::kShift, false},
        {VirtualKey::kA, ModifierFlags::kControl, true},
        {VirtualKey::kA, ModifierFlags::kOption, true},
        {VirtualKey::kA, ModifierFlags::kCommand | ModifierFlags::kShift, true},
        {VirtualKey::kF5, 0, true},
        {VirtualKey::kF20, ModifierFlags::kShift, true},
        {VirtualKey::kKeypad1, 0, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ShortcutRecorderControl::modifiersAreAcceptable(c.code, c.flags), c.acceptable)
            << c.code << " " << c.flags;
}

} // namespace
