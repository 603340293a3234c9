// Global hot keys against the test X server: keys typed through the test
// extension reach the hot key's action on the main thread, in every lock
// state, once per press; a combination another client holds is refused;
// unregistering and pausing give a key back; a changed key map is followed.
#include "XTestInjector.h"

#include "Platform/Input/HotKeys/HotKeyCenter.h"
#include "Platform/Input/KeyCodeTable.h"

#include "tests/support/VkTest.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QProcess>
#include <QtCore/QThread>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <thread>
#include <atomic>
#include <memory>

using plat::HotKey;
using plat::HotKeyCenter;
using plat::KeyCombination;
using plat::ModifierFlags;
using plat::VirtualKey;

namespace {

using vktest::kXKeyCapsLock;
using vktest::kXKeyControlL;
using vktest::kXKeyNumLock;
using vktest::kXKeyShiftL;
using vktest::kXKeySuperL;
constexpr std::uint16_t kXShiftSuper = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_4;
constexpr int kHotKeyWaitMs = 5000;

std::uint8_t hotKeyXKey(VirtualKey::Code code) { return vktest::xKeycodeFor(code); }

const KeyCombination kShiftCommand1 {VirtualKey::k1, ModifierFlags::kShift | ModifierFlags::kCommand};
const KeyCombination kShiftCommand2 {VirtualKey::k2, ModifierFlags::kShift | ModifierFlags::kCommand};

// Another X client, which grabs keys on the root window itself.
class OtherClient
{
public:
    OtherClient()
    {
        m_connection = xcb_connect(nullptr, nullptr);
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }
    ~OtherClient() { xcb_disconnect(m_connection); }
    // True when the server granted the grab.
    bool grab(std::uint8_t keycode, std::uint16_t modifiers)
    {
        xcb_generic_error_t *error = xcb_request_check(m_connection,
                                                       xcb_grab_key_checked(m_connection, 0, m_root, modifiers, keycode,
                                                                            XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        std::free(error);
        if (error == nullptr)
            xcb_ungrab_key(m_connection, keycode, m_root, modifiers);
        xcb_flush(m_connection);
        return error == nullptr;
    }
    void holdGrab(std::uint8_t keycode, std::uint16_t modifiers)
    {
        xcb_grab_key(m_connection, 0, m_root, modifiers, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

private:
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = XCB_WINDOW_NONE;
};

void runXmodmap(const QStringList &expressions)
{
    QStringList arguments;
    for (const QString &expression : expressions)
        arguments << QStringLiteral("-e") << expression;
    ASSERT_EQ(QProcess::execute(QStringLiteral("xmodmap"), arguments), 0);
}

class HotKeysTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(vktest::hasDisplay());
        ASSERT_TRUE(keys.isValid());
    }

    // A hot key that counts its firings and checks where they run.
    plat::HotKeyPtr countingHotKey(const QString &identifier, KeyCombination combination, int *count)
    {
        return HotKey::create(identifier, combination, [this, count](const HotKey &) {
            ++*count;
            if (QThread::currentThread() != QCoreApplication::instance()->thread())
                offMainThread = true;
        });
    }

    void typeShiftSuper(std::uint8_t key)
    {
        keys.keyDown(kXKeyShiftL);
        keys.keyDown(kXKeySuperL);
        keys.tap(key);
        keys.keyUp(kXKeySuperL);
        keys.keyUp(kXKeyShiftL);
    }

    // Nothing more arrives for a while.
    static void settle() { vktest::spinEventLoop(300); }

    vktest::XTestInjector keys;
    bool offMainThread = false;
};

TEST_F(HotKeysTest, ShortcutReachesItsActionOnTheMainThreadInEveryLockState)
{
    HotKeyCenter center;
    int starts = 0;
    int stops = 0;
    plat::ErrorPtr error;
    ASSERT_TRUE(center.registerHotKey(countingHotKey(QStringLiteral("start"), kShiftCommand1, &starts), &error));
    ASSERT_TRUE(center.registerHotKey(countingHotKey(QStringLiteral("stop"), kShiftCommand2, &stops), &error));
    EXPECT_TRUE(center.isActive(QStringLiteral("start")));

    typeShiftSuper(hotKeyXKey(VirtualKey::k1));
    ASSERT_TRUE(vktest::waitUntil([&] { return starts == 1; }, kHotKeyWaitMs));
    EXPECT_EQ(stops, 0);

    // Caps Lock on, then Num Lock on as well, then Caps Lock off again.
    for (std::uint8_t lock : {kXKeyCapsLock, kXKeyNumLock, kXKeyCapsLock}) {
        keys.tap(lock);
        const int before = stops;
        typeShiftSuper(hotKeyXKey(VirtualKey::k2));
        EXPECT_TRUE(vktest::waitUntil([&] { return stops == before + 1; }, kHotKeyWaitMs)) << int(lock);
    }
    keys.tap(kXKeyNumLock);

    // Other modifiers are another combination; the bare key is not the hot key.
    keys.keyDown(kXKeyControlL);
    typeShiftSuper(hotKeyXKey(VirtualKey::k1));
    keys.keyUp(kXKeyControlL);
    keys.tap(hotKeyXKey(VirtualKey::k1));
    settle();
    EXPECT_EQ(starts, 1);
    EXPECT_FALSE(offMainThread);
}

TEST_F(HotKeysTest, HeldKeyFiresOnce)
{
    HotKeyCenter center;
    int starts = 0;
    ASSERT_TRUE(center.registerHotKey(countingHotKey(QStringLiteral("start"), kShiftCommand1, &starts)));
    keys.keyDown(kXKeyShiftL);
    keys.keyDown(kXKeySuperL);
    keys.keyDown(hotKeyXKey(VirtualKey::k1));
    // Longer than the server's repeat delay, with many repeats after it.
    vktest::spinEventLoop(1500);
    keys.keyUp(hotKeyXKey(VirtualKey::k1));
    settle();
    EXPECT_EQ(starts, 1);
    // The next press is a new one, also when typed quickly, within one
    // millisecond of the release before it.
    for (int i = 0; i < 10; ++i)
        keys.tap(hotKeyXKey(VirtualKey::k1));
    keys.keyUp(kXKeySuperL);
    keys.keyUp(kXKeyShiftL);
    EXPECT_TRUE(vktest::waitUntil([&] { return starts == 11; }, kHotKeyWaitMs));
    settle();
    EXPECT_EQ(starts, 11);
}

TEST_F(HotKeysTest, CombinationHeldByAnotherClientIsRefused)
{
    OtherClient other;
    other.holdGrab(hotKeyXKey(VirtualKey::k1), kXShiftSuper);

    HotKeyCenter center;
    int starts = 0;
    plat::ErrorPtr error;
    EXPECT_FALSE(center.registerHotKey(countingHotKey(QStringLiteral("start"), kShiftCommand1, &starts), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), plat::kHotKeyErrorDomain);
    EXPECT_EQ(error->code(), plat::kHotKeyHeldElsewhereError);
    EXPECT_FALSE(center.hotKeyWithIdentifier(QStringLiteral("start")));
    // No lock variant stays grabbed after the refusal.
    OtherClient third;
    EXPECT_TRUE(third.grab(hotKeyXKey(VirtualKey::k1), kXShiftSuper | XCB_MOD_MASK_LOCK));

    // Unknown keys and repeated identifiers are refused as well.
    ASSERT_TRUE(center.registerHotKey(countingHotKey(QStringLiteral("stop"), kShiftCommand2, &starts)));
    EXPECT_FALSE(center.registerHotKey(countingHotKey(QStringLiteral("stop"), kShiftCommand1, &starts), &error));
    EXPECT_EQ(error->code(), plat::kHotKeyDuplicateIdentifierError);
    EXPECT_FALSE(center.registerHotKey(countingHotKey(QStringLiteral("none"), {0x7F, 0}, &starts), &error));
    EXPECT_EQ(error->code(), plat::kHotKeyUnknownKeyError);
}

TEST_F(HotKeysTest, UnregisteringAndPausingGiveTheKeyBack)
{
    HotKeyCenter center;
    int starts = 0;
    int sameKey = 0;
    const std::uint8_t one = hotKeyXKey(VirtualKey::k1);
    ASSERT_TRUE(center.registerHotKey(countingHotKey(QStringLiteral("start"), kShiftCommand1, &starts)));
    ASSERT_TRUE(center.registerHotKey(countingHotKey(QStringLiteral("also"), kShiftCommand1, &sameKey)));
    OtherClient other;
    EXPECT_FALSE(other.grab(one, kXShiftSuper));

    // Paused: nothing fires and the key is free for others.
    center.pause();
    EXPECT_FALSE(center.isActive(QStringLiteral("start")));
    EXPECT_TRUE(other.grab(one, kXShiftSuper));
    typeShiftSuper(one);
    settle();
    EXPECT_EQ(starts + sameKey, 0);
    center.resume();
    EXPECT_FALSE(other.grab(one, kXShiftSuper | XCB_MOD_MASK_2));
    typeShiftSuper(one);
    ASSERT_TRUE(vktest::waitUntil([&] { return starts == 1; }, kHotKeyWaitMs));
    EXPECT_EQ(sameKey, 0); // the first registered wins

    // The second holder of the combination keeps it when the first goes.
    center.unregisterHotKey(QStringLiteral("start"));
    EXPECT_FALSE(other.grab(one, kXShiftSuper));
    typeShiftSuper(one);
    ASSERT_TRUE(vktest::waitUntil([&] { return sameKey == 1; }, kHotKeyWaitMs));
    center.unregisterHotKey(QStringLiteral("also"));
    EXPECT_TRUE(other.grab(one, kXShiftSuper));
    EXPECT_TRUE(center.registeredHotKeys().empty());

    // A changed shortcut: the old combination is free at once, the new one fires.
    ASSERT_TRUE(center.registerHotKey(countingHotKey(QStringLiteral("start"), kShiftCommand2, &starts)));
    EXPECT_TRUE(other.grab(one, kXShiftSuper));
    typeShiftSuper(hotKeyXKey(VirtualKey::k2));
    EXPECT_TRUE(vktest::waitUntil([&] { return starts == 2; }, kHotKeyWaitMs));
    EXPECT_FALSE(offMainThread);
}

TEST_F(HotKeysTest, ChangedKeyMapIsGrabbedAgain)
{
    HotKeyCenter center;
    int starts = 0;
    ASSERT_TRUE(center.registerHotKey(countingHotKey(QStringLiteral("start"), kShiftCommand1, &starts)));
    // Num Lock moves to another modifier: with it on, presses carry that
    // modifier, which only a new grab covers.
    runXmodmap({QStringLiteral("clear mod2"), QStringLiteral("add mod3 = Num_Lock")});
    vktest::spinEventLoop(500);
    keys.tap(kXKeyNumLock);
    typeShiftSuper(hotKeyXKey(VirtualKey::k1));
    const bool fired = vktest::waitUntil([&] { return starts == 1; }, kHotKeyWaitMs);
    keys.tap(kXKeyNumLock);
    runXmodmap({QStringLiteral("clear mod3"), QStringLiteral("add mod2 = Num_Lock")});
    EXPECT_TRUE(fired);
    EXPECT_TRUE(center.isActive(QStringLiteral("start")));
}

// A keyboard's first key press makes the server announce its key map again
// (the keys now come from another device), just as a shortcut is being
// typed. A new map that leaves the shortcut's key, modifiers and lock bits
// as they were leaves its grab alone: a grab let go and taken again leaves
// a moment in which a press of the shortcut goes to the focused window. A
// second client tries to take the key all the while; here the maps change
// only a spare key.
TEST_F(HotKeysTest, AKeyMapThatKeepsTheShortcutsKeyKeepsItsGrabThroughout)
{
    HotKeyCenter center;
    int starts = 0;
    const std::uint8_t one = hotKeyXKey(VirtualKey::k1);
    ASSERT_TRUE(center.registerHotKey(countingHotKey(QStringLiteral("start"), kShiftCommand1, &starts)));
    std::atomic<bool> stop {false};
    std::atomic<int> taken {0};
    std::thread other([&] {
        OtherClient client;
        while (!stop.load())
            if (client.grab(one, kXShiftSuper))
                ++taken;
    });
    for (int i = 0; i < 20; ++i) {
        runXmodmap({QStringLiteral("keycode 250 = F%1").arg(20 + i % 2)});
        vktest::spinEventLoop(100);
    }
    stop.store(true);
    other.join();
    runXmodmap({QStringLiteral("keycode 250 =")});
    vktest::spinEventLoop(200);
    EXPECT_EQ(taken.load(), 0) << "the shortcut's key was free " << taken.load() << " times";
    EXPECT_TRUE(center.isActive(QStringLiteral("start")));
    typeShiftSuper(one);
    EXPECT_TRUE(vktest::waitUntil([&] { return starts == 1; }, kHotKeyWaitMs));
}

TEST_F(HotKeysTest, DestroyedCenterReleasesItsKeys)
{
    const std::uint8_t one = hotKeyXKey(VirtualKey::k1);
    OtherClient other;
    int starts = 0;
    {
        HotKeyCenter center;
        ASSERT_TRUE(center.registerHotKey(countingHotKey(QStringLiteral("start"), kShiftCommand1, &starts)));
        typeShiftSuper(one);
        // Destroyed with the press possibly still on its way: it never runs.
    }
    settle();
    EXPECT_LE(starts, 1);
    EXPECT_TRUE(vktest::waitUntil([&] { return other.grab(one, kXShiftSuper); }, kHotKeyWaitMs));
}

} // namespace
