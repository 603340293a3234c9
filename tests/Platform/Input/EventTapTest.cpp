// The event tap against the test X server: input injected through the test
// extension comes back as events with the system's type numbers, key codes,
// modifier flags, click counts, bottom-left positions and host-clock times,
// on the main thread and in order; a tap whose events wait too long disables
// itself, says so, and runs again once enabled.
#include "XTestInjector.h"

#include "Platform/Foundation/HostClock.h"
#include "Platform/Input/EventTap.h"
#include "Platform/Input/KeyCodeTable.h"
#include "Platform/Input/VirtualKey.h"

#include "tests/support/VkTest.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QThread>
#include <QtGui/QGuiApplication>
#include <QtGui/QStyleHints>

#include <gtest/gtest.h>

#include <xcb/xcb.h>
// The keyboard extension's header names a member "explicit".
#define explicit xkb_explicit
#include <xcb/xkb.h>
#undef explicit

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

using plat::EventTap;
using plat::HostClock;
using plat::InputEvent;
using plat::InputEventPtr;
using plat::InputEventType;
using plat::KeyCodeTable;
using plat::ModifierFlags;
using plat::VirtualKey;

namespace {

constexpr int kWaitMs = 5000;

std::uint8_t xKeyOf(VirtualKey::Code code)
{
    const auto keycode = KeyCodeTable::evdevXKeycodeForCode(code);
    EXPECT_TRUE(keycode.has_value()) << "virtual key " << code;
    return keycode ? std::uint8_t(*keycode) : 0;
}

QPointF desktopPointOf(int x, int y, int rootHeight) { return QPointF(x, rootHeight - y); }

// Another client of the X server that takes the keyboard grab, as a screen
// locker or a password prompt does.
class KeyboardGrabbingClient
{
public:
    KeyboardGrabbingClient()
        : m_connection(xcb_connect(nullptr, nullptr))
    {}
    ~KeyboardGrabbingClient()
    {
        release();
        xcb_disconnect(m_connection);
    }
    KeyboardGrabbingClient(const KeyboardGrabbingClient &) = delete;
    KeyboardGrabbingClient &operator=(const KeyboardGrabbingClient &) = delete;

    bool grab()
    {
        if (xcb_connection_has_error(m_connection))
            return false;
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        xcb_grab_keyboard_reply_t *reply = xcb_grab_keyboard_reply(
            m_connection,
            xcb_grab_keyboard(m_connection, 1, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
            nullptr);
        m_holding = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
        std::free(reply);
        return m_holding;
    }

    void release()
    {
        if (!m_holding)
            return;
        xcb_ungrab_keyboard(m_connection, XCB_CURRENT_TIME);
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
        m_holding = false;
    }

private:
    xcb_connection_t *m_connection;
    bool m_holding = false;
};

// The test server's key repeat: delay and interval in milliseconds, 0 when
// keys do not repeat.
struct ServerKeyRepeat
{
    int delayMs = 0;
    int intervalMs = 0;
};

ServerKeyRepeat serverKeyRepeat()
{
    ServerKeyRepeat repeat;
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return repeat;
    }
    std::free(xcb_xkb_use_extension_reply(connection, xcb_xkb_use_extension(connection, 1, 0), nullptr));
    xcb_xkb_get_controls_reply_t *controls = xcb_xkb_get_controls_reply(
        connection, xcb_xkb_get_controls(connection, XCB_XKB_ID_USE_CORE_KBD), nullptr);
    if (controls && (controls->enabledControls & XCB_XKB_BOOL_CTRL_REPEAT_KEYS) != 0) {
        repeat.delayMs = controls->repeatDelay;
        repeat.intervalMs = controls->repeatInterval;
    }
    std::free(controls);
    xcb_disconnect(connection);
    return repeat;
}

class EventTapTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VK_REQUIRE_DISPLAY();
        ASSERT_TRUE(m_injector.isValid()) << "the test X server has no test extension";
        m_injector.moveTo(10, 10);
    }

    // An enabled tap that records every event it delivers.
    std::unique_ptr<EventTap> makeTap(plat::InputEventMask mask = plat::kInputEventMaskAll)
    {
        plat::ErrorPtr error;
        auto tap = EventTap::create(
            mask, [this](const InputEventPtr &event) { record(event); }, &error);
        EXPECT_TRUE(tap) << (error ? error->description().toStdString() : std::string());
        if (tap)
            tap->setEnabled(true);
        return tap;
    }

    void record(const InputEventPtr &event)
    {
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            m_offMainThread = true;
        m_events.push_back(event);
        if (m_onEvent)
            m_onEvent(event);
    }

    std::vector<InputEventPtr> ofType(InputEventType type) const
    {
        std::vector<InputEventPtr> found;
        for (const InputEventPtr &event : m_events) {
            if (event->type == type)
                found.push_back(event);
        }
        return found;
    }

    bool waitForCount(InputEventType type, std::size_t count)
    {
        return vktest::waitUntil([&] { return ofType(type).size() >= count; }, kWaitMs);
    }

    InputEventPtr waitForOne(InputEventType type) { return waitForCount(type, 1) ? ofType(type).front() : nullptr; }

    vktest::XTestInjector m_injector;
    std::vector<InputEventPtr> m_events;
    std::function<void(const InputEventPtr &)> m_onEvent;
    bool m_offMainThread = false;
};

struct ButtonCase
{
    std::uint8_t xButton;
    InputEventType down;
    InputEventType up;
    int buttonNumber;
};

TEST_F(EventTapTest, ClicksOfEveryButtonCarryTypePositionButtonCountAndTime)
{
    const ButtonCase cases[] = {
        {1, InputEventType::LeftMouseDown, InputEventType::LeftMouseUp, 0},
        {3, InputEventType::RightMouseDown, InputEventType::RightMouseUp, 1},
        {2, InputEventType::OtherMouseDown, InputEventType::OtherMouseUp, 2},
        {8, InputEventType::OtherMouseDown, InputEventType::OtherMouseUp, 3},
    };
    auto tap = makeTap();
    ASSERT_TRUE(tap);
    int x = 200;
    for (const ButtonCase &c : cases) {
        SCOPED_TRACE(int(c.xButton));
        m_events.clear();
        x += 100;
        const int y = 150 + x / 4;
        m_injector.moveTo(x, y);
        const HostClock::Ticks before = HostClock::now();
        m_injector.click(c.xButton);
        ASSERT_TRUE(waitForOne(c.up));
        const HostClock::Ticks after = HostClock::now();
        const InputEventPtr down = waitForOne(c.down);
        const InputEventPtr up = waitForOne(c.up);
        ASSERT_TRUE(down);
        for (const InputEventPtr &event : {down, up}) {
            EXPECT_EQ(event->buttonNumber, c.buttonNumber);
            EXPECT_EQ(event->clickCount, 1);
            EXPECT_EQ(event->rootPixel, QPoint(x, y));
            EXPECT_EQ(event->location, desktopPointOf(x, y, m_injector.rootHeight()));
            EXPECT_EQ(event->modifierFlags, 0u);
            // Server times are whole milliseconds of a clock that may run up
            // to a millisecond behind.
            EXPECT_GE(event->timestamp + 5 * HostClock::kTicksPerMillisecond, before);
            EXPECT_LE(event->timestamp, after);
        }
        EXPECT_LE(down->timestamp, up->timestamp);
        EXPECT_LT(std::find(m_events.begin(), m_events.end(), down), std::find(m_events.begin(), m_events.end(), up));
    }
    EXPECT_FALSE(m_offMainThread);
}

TEST_F(EventTapTest, QuickClicksAtOnePlaceCountUpAndStartAgainElsewhereOrLater)
{
    auto tap = makeTap(plat::inputEventMaskBit(InputEventType::LeftMouseDown)
                       | plat::inputEventMaskBit(InputEventType::LeftMouseUp));
    ASSERT_TRUE(tap);
    // The tap reads the pointer when it reads a click, so each click is
    // taken in before the pointer moves on.
    const auto clickAt = [&](int x, int y, std::size_t clicksSoFar) {
        m_injector.moveTo(x, y);
        m_injector.click(1);
        return waitForCount(InputEventType::LeftMouseUp, clicksSoFar + 1);
    };
    ASSERT_TRUE(clickAt(400, 400, 0));
    ASSERT_TRUE(clickAt(400, 400, 1));
    ASSERT_TRUE(clickAt(402, 398, 2)); // within the double-click distance
    ASSERT_TRUE(clickAt(700, 400, 3)); // beyond it
    std::vector<std::int64_t> downCounts, upCounts;
    for (const InputEventPtr &event : ofType(InputEventType::LeftMouseDown))
        downCounts.push_back(event->clickCount);
    for (const InputEventPtr &event : ofType(InputEventType::LeftMouseUp))
        upCounts.push_back(event->clickCount);
    EXPECT_EQ(downCounts, (std::vector<std::int64_t> {1, 2, 3, 1}));
    EXPECT_EQ(upCounts, (std::vector<std::int64_t> {1, 2, 3, 1}));

    // A click after the double-click interval starts a new series.
    vktest::spinEventLoop(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 200);
    m_injector.click(1);
    ASSERT_TRUE(waitForCount(InputEventType::LeftMouseDown, 5));
    EXPECT_EQ(ofType(InputEventType::LeftMouseDown).back()->clickCount, 1);
}

struct DragCase
{
    std::uint8_t xButton; // 0: no button held
    InputEventType motion;
    int buttonNumber;
};

TEST_F(EventTapTest, MovesAndDragsReportTheirTypeButtonAndBottomLeftPosition)
{
    const DragCase cases[] = {
        {0, InputEventType::MouseMoved, 0},
        {1, InputEventType::LeftMouseDragged, 0},
        {3, InputEventType::RightMouseDragged, 1},
        {2, InputEventType::OtherMouseDragged, 2},
    };
    auto tap = makeTap();
    ASSERT_TRUE(tap);
    for (const DragCase &c : cases) {
        SCOPED_TRACE(int(c.xButton));
        // Each step is taken in before the next: the tap reads the pointer
        // when it reads an event.
        m_events.clear();
        m_injector.moveTo(100, 100);
        ASSERT_TRUE(vktest::waitUntil(
            [&] { return !m_events.empty() && m_events.back()->rootPixel == QPoint(100, 100); }, kWaitMs));
        if (c.xButton != 0) {
            m_injector.buttonDown(c.xButton);
            ASSERT_TRUE(vktest::waitUntil([&] { return m_events.back()->isMouseButtonEvent(); }, kWaitMs));
        }
        m_events.clear();
        m_injector.moveTo(640, 300);
        const InputEventPtr moved = waitForOne(c.motion);
        ASSERT_TRUE(moved);
        EXPECT_EQ(moved->rootPixel, QPoint(640, 300));
        EXPECT_EQ(moved->location, QPointF(640, m_injector.rootHeight() - 300));
        EXPECT_EQ(moved->buttonNumber, c.buttonNumber);
        EXPECT_EQ(moved->clickCount, 0);
        if (c.xButton != 0)
            m_injector.buttonUp(c.xButton);
    }
}

TEST_F(EventTapTest, ScrollStepsBecomeScrollWheelEvents)
{
    auto tap = makeTap(plat::inputEventMaskBit(InputEventType::ScrollWheel));
    ASSERT_TRUE(tap);
    m_injector.moveTo(500, 500);
    m_injector.click(4);
    m_injector.click(5);
    m_injector.click(6);
    ASSERT_TRUE(waitForCount(InputEventType::ScrollWheel, 3));
    const auto scrolls = ofType(InputEventType::ScrollWheel);
    EXPECT_EQ(scrolls[0]->scrollDeltaY, 1.0);
    EXPECT_EQ(scrolls[1]->scrollDeltaY, -1.0);
    EXPECT_EQ(scrolls[2]->scrollDeltaX, 1.0);
    EXPECT_EQ(scrolls[0]->location, QPointF(500, m_injector.rootHeight() - 500));
}

struct KeyCase
{
    VirtualKey::Code code;
    QString characters;
    ModifierFlags::Flags flags;
};

TEST_F(EventTapTest, KeysCarryTheirVirtualCodeCharactersAndKeyFlags)
{
    const KeyCase cases[] = {
        {VirtualKey::kA, QStringLiteral("a"), 0},
        {VirtualKey::kS, QStringLiteral("s"), 0},
        {VirtualKey::k1, QStringLiteral("1"), 0},
        {VirtualKey::kPeriod, QStringLiteral("."), 0},
        {VirtualKey::kSpace, QStringLiteral(" "), 0},
        {VirtualKey::kReturn, QStringLiteral("\r"), 0},
        {VirtualKey::kTab, QStringLiteral("\t"), 0},
        {VirtualKey::kEscape, QString(QChar(0x1B)), 0},
        {VirtualKey::kDelete, QString(QChar(0x7F)), 0},
        {VirtualKey::kForwardDelete, QString(QChar(0xF728)), ModifierFlags::kFunction},
        {VirtualKey::kLeftArrow, QString(QChar(0xF702)), ModifierFlags::kFunction | ModifierFlags::kNumericPad},
        {VirtualKey::kUpArrow, QString(QChar(0xF700)), ModifierFlags::kFunction | ModifierFlags::kNumericPad},
        {VirtualKey::kF1, QString(QChar(0xF704)), ModifierFlags::kFunction},
        {VirtualKey::kF5, QString(QChar(0xF708)), ModifierFlags::kFunction},
        {VirtualKey::kHome, QString(QChar(0xF729)), ModifierFlags::kFunction},
        {VirtualKey::kKeypadMultiply, QStringLiteral("*"), ModifierFlags::kNumericPad},
        {VirtualKey::kKeypadEnter, QString(QChar(0x03)), ModifierFlags::kNumericPad},
    };
    auto tap = makeTap();
    ASSERT_TRUE(tap);
    for (const KeyCase &c : cases) {
        SCOPED_TRACE(c.code);
        m_events.clear();
        m_injector.tap(xKeyOf(c.code));
        ASSERT_TRUE(waitForOne(InputEventType::KeyUp));
        const InputEventPtr down = waitForOne(InputEventType::KeyDown);
        const InputEventPtr up = waitForOne(InputEventType::KeyUp);
        ASSERT_TRUE(down);
        for (const InputEventPtr &event : {down, up}) {
            EXPECT_EQ(event->keyCode, c.code);
            EXPECT_EQ(event->characters, c.characters);
            EXPECT_EQ(event->charactersIgnoringModifiers, c.characters);
            EXPECT_EQ(event->modifierFlags, c.flags);
            EXPECT_EQ(event->eventFlags, c.flags);
            EXPECT_FALSE(event->isARepeat);
        }
    }
    EXPECT_TRUE(ofType(InputEventType::FlagsChanged).empty());
    EXPECT_FALSE(m_offMainThread);
}

TEST_F(EventTapTest, ShiftWithALetterChangesFlagsAndTypesTheCapital)
{
    auto tap = makeTap();
    ASSERT_TRUE(tap);
    const std::uint8_t shift = xKeyOf(VirtualKey::kShift);
    m_injector.keyDown(shift);
    m_injector.tap(xKeyOf(VirtualKey::kA));
    m_injector.keyUp(shift);
    ASSERT_TRUE(waitForCount(InputEventType::FlagsChanged, 2));
    ASSERT_TRUE(waitForOne(InputEventType::KeyUp));

    ASSERT_EQ(m_events.size(), 4u);
    const ModifierFlags::Flags shiftHeld = ModifierFlags::kShift | ModifierFlags::kDeviceLeftShift;
    EXPECT_EQ(m_events[0]->type, InputEventType::FlagsChanged);
    EXPECT_EQ(m_events[0]->keyCode, VirtualKey::kShift);
    EXPECT_EQ(m_events[0]->eventFlags, shiftHeld);
    EXPECT_EQ(m_events[0]->modifierFlags, ModifierFlags::kShift);
    EXPECT_TRUE(m_events[0]->characters.isEmpty());

    EXPECT_EQ(m_events[1]->type, InputEventType::KeyDown);
    EXPECT_EQ(m_events[1]->keyCode, VirtualKey::kA);
    EXPECT_EQ(m_events[1]->eventFlags, shiftHeld);
    EXPECT_EQ(m_events[1]->characters, QStringLiteral("A"));
    EXPECT_EQ(m_events[1]->charactersIgnoringModifiers, QStringLiteral("A"));
    EXPECT_EQ(m_events[2]->type, InputEventType::KeyUp);

    EXPECT_EQ(m_events[3]->type, InputEventType::FlagsChanged);
    EXPECT_EQ(m_events[3]->keyCode, VirtualKey::kShift);
    EXPECT_EQ(m_events[3]->eventFlags, 0u);
}

struct ModifierCase
{
    VirtualKey::Code code;
    ModifierFlags::Flags flags; // while held, side bit included
};

TEST_F(EventTapTest, EachModifierKeyReportsItsFlagAndSide)
{
    const ModifierCase cases[] = {
        {VirtualKey::kShift, ModifierFlags::kShift | ModifierFlags::kDeviceLeftShift},
        {VirtualKey::kRightShift, ModifierFlags::kShift | ModifierFlags::kDeviceRightShift},
        {VirtualKey::kControl, ModifierFlags::kControl | ModifierFlags::kDeviceLeftControl},
        {VirtualKey::kRightControl, ModifierFlags::kControl | ModifierFlags::kDeviceRightControl},
        {VirtualKey::kOption, ModifierFlags::kOption | ModifierFlags::kDeviceLeftOption},
        {VirtualKey::kRightOption, ModifierFlags::kOption | ModifierFlags::kDeviceRightOption},
        {VirtualKey::kCommand, ModifierFlags::kCommand | ModifierFlags::kDeviceLeftCommand},
        {VirtualKey::kRightCommand, ModifierFlags::kCommand | ModifierFlags::kDeviceRightCommand},
    };
    auto tap = makeTap();
    ASSERT_TRUE(tap);
    for (const ModifierCase &c : cases) {
        SCOPED_TRACE(c.code);
        m_events.clear();
        m_injector.tap(xKeyOf(c.code));
        ASSERT_TRUE(waitForCount(InputEventType::FlagsChanged, 2));
        ASSERT_EQ(m_events.size(), 2u);
        EXPECT_EQ(m_events[0]->keyCode, c.code);
        EXPECT_EQ(m_events[0]->eventFlags, c.flags);
        EXPECT_EQ(m_events[0]->modifierFlags, c.flags & ModifierFlags::kDeviceIndependentMask);
        EXPECT_EQ(m_events[1]->keyCode, c.code);
        EXPECT_EQ(m_events[1]->eventFlags, 0u);
    }
}

TEST_F(EventTapTest, CommandFromTheSuperKeyAppliesToKeysAndClicks)
{
    auto tap = makeTap();
    ASSERT_TRUE(tap);
    const std::uint8_t super = xKeyOf(VirtualKey::kCommand);
    m_injector.keyDown(super);
    m_injector.tap(xKeyOf(VirtualKey::kC));
    m_injector.moveTo(321, 123);
    m_injector.click(1);
    m_injector.keyUp(super);
    ASSERT_TRUE(waitForCount(InputEventType::FlagsChanged, 2));
    const InputEventPtr key = waitForOne(InputEventType::KeyDown);
    const InputEventPtr click = waitForOne(InputEventType::LeftMouseDown);
    ASSERT_TRUE(key && click);
    const ModifierFlags::Flags commandHeld = ModifierFlags::kCommand | ModifierFlags::kDeviceLeftCommand;
    EXPECT_EQ(key->keyCode, VirtualKey::kC);
    EXPECT_EQ(key->eventFlags, commandHeld);
    EXPECT_EQ(key->charactersIgnoringModifiers, QStringLiteral("c"));
    EXPECT_EQ(click->eventFlags, commandHeld);
    EXPECT_EQ(click->modifierFlags, ModifierFlags::kCommand);
    EXPECT_EQ(ofType(InputEventType::FlagsChanged).back()->eventFlags, 0u);
}

TEST_F(EventTapTest, CapsLockStaysOnUntilPressedAgainAndIsIgnoredByTheUnmodifiedText)
{
    auto tap = makeTap();
    ASSERT_TRUE(tap);
    const std::uint8_t capsLock = xKeyOf(VirtualKey::kCapsLock);
    m_injector.tap(capsLock);
    m_injector.tap(xKeyOf(VirtualKey::kA));
    m_injector.tap(capsLock);
    ASSERT_TRUE(waitForCount(InputEventType::FlagsChanged, 4));
    ASSERT_TRUE(waitForOne(InputEventType::KeyUp));
    const auto changes = ofType(InputEventType::FlagsChanged);
    EXPECT_EQ(changes[0]->keyCode, VirtualKey::kCapsLock);
    EXPECT_EQ(changes[0]->eventFlags, ModifierFlags::kCapsLock);
    EXPECT_EQ(changes[1]->eventFlags, ModifierFlags::kCapsLock);
    EXPECT_EQ(changes[3]->eventFlags, 0u);
    const InputEventPtr key = waitForOne(InputEventType::KeyDown);
    EXPECT_EQ(key->modifierFlags, ModifierFlags::kCapsLock);
    EXPECT_EQ(key->characters, QStringLiteral("A"));
    EXPECT_EQ(key->charactersIgnoringModifiers, QStringLiteral("a"));
}

bool setKeyboardLayout(const QString &layout)
{
    return QProcess::execute(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), layout}) == 0;
}

TEST_F(EventTapTest, KeyCodesNameKeyPositionsWhileTheTextFollowsANewLayout)
{
    VK_REQUIRE(!QStandardPaths::findExecutable(QStringLiteral("setxkbmap")).isEmpty(), "setxkbmap");
    auto tap = makeTap(plat::inputEventMaskBit(InputEventType::KeyDown));
    ASSERT_TRUE(tap);
    ASSERT_TRUE(setKeyboardLayout(QStringLiteral("de")));
    struct RestoreLayout
    {
        ~RestoreLayout() { setKeyboardLayout(QStringLiteral("us")); }
    } restore;

    // The tap reads the new key map when the server announces it; until
    // then the key still types the old layout's letter.
    const std::uint8_t keyBesideShift = xKeyOf(VirtualKey::kZ);
    const bool followed = vktest::waitUntil(
        [&] {
            m_events.clear();
            m_injector.tap(keyBesideShift);
            return waitForOne(InputEventType::KeyDown) && m_events.front()->characters == QStringLiteral("y");
        },
        kWaitMs);
    ASSERT_TRUE(followed);
    EXPECT_EQ(m_events.front()->keyCode, VirtualKey::kZ);
    EXPECT_EQ(m_events.front()->charactersIgnoringModifiers, QStringLiteral("y"));
}

TEST_F(EventTapTest, ManyEventsArriveOnTheMainThreadInTheOrderTheyHappened)
{
    auto tap = makeTap(plat::inputEventMaskBit(InputEventType::KeyDown)
                       | plat::inputEventMaskBit(InputEventType::LeftMouseDown));
    ASSERT_TRUE(tap);
    const VirtualKey::Code keys[] = {VirtualKey::kA, VirtualKey::kS, VirtualKey::kD, VirtualKey::kF};
    std::vector<std::int64_t> expected;
    for (int i = 0; i < 60; ++i) {
        if (i % 7 == 3) {
            m_injector.click(1);
            expected.push_back(-100);
        } else {
            m_injector.tap(xKeyOf(keys[i % 4]));
            expected.push_back(keys[i % 4]);
        }
    }
    ASSERT_TRUE(vktest::waitUntil([&] { return m_events.size() >= expected.size(); }, kWaitMs));
    std::vector<std::int64_t> seen;
    HostClock::Ticks previous = 0;
    for (const InputEventPtr &event : m_events) {
        seen.push_back(event->type == InputEventType::LeftMouseDown ? -100 : event->keyCode);
        EXPECT_GE(event->timestamp, previous);
        previous = event->timestamp;
    }
    EXPECT_EQ(seen, expected);
    EXPECT_FALSE(m_offMainThread);
}

TEST_F(EventTapTest, OnlyTheTypesOfTheMaskAreDelivered)
{
    auto keysOnly = makeTap(plat::inputEventMaskBit(InputEventType::KeyDown));
    ASSERT_TRUE(keysOnly);
    m_injector.moveTo(50, 60);
    m_injector.click(1);
    m_injector.click(3);
    m_injector.tap(xKeyOf(VirtualKey::kShift));
    m_injector.tap(xKeyOf(VirtualKey::kZ));
    ASSERT_TRUE(waitForOne(InputEventType::KeyDown));
    vktest::spinEventLoop(100);
    ASSERT_EQ(m_events.size(), 1u);
    EXPECT_EQ(m_events[0]->keyCode, VirtualKey::kZ);
}

TEST_F(EventTapTest, ADisabledTapDeliversNothingUntilEnabled)
{
    std::vector<InputEventPtr> heldBack;
    plat::ErrorPtr error;
    auto quiet = EventTap::create(
        plat::kInputEventMaskAll, [&](const InputEventPtr &event) { heldBack.push_back(event); }, &error);
    ASSERT_TRUE(quiet);
    EXPECT_FALSE(quiet->isEnabled());
    auto witness = makeTap(plat::inputEventMaskBit(InputEventType::KeyDown));
    ASSERT_TRUE(witness);

    m_injector.tap(xKeyOf(VirtualKey::kQ));
    ASSERT_TRUE(waitForCount(InputEventType::KeyDown, 1));
    vktest::spinEventLoop(200);
    EXPECT_TRUE(heldBack.empty());

    quiet->setEnabled(true);
    m_injector.tap(xKeyOf(VirtualKey::kW));
    ASSERT_TRUE(vktest::waitUntil([&] { return heldBack.size() >= 2; }, kWaitMs));
    EXPECT_EQ(heldBack.front()->keyCode, VirtualKey::kW);
}

TEST_F(EventTapTest, EventsThatWaitTooLongDisableTheTapUntilItIsEnabledAgain)
{
    auto tap = makeTap(plat::inputEventMaskBit(InputEventType::KeyDown));
    ASSERT_TRUE(tap);
    tap->setTimeoutMs(200);
    EXPECT_EQ(tap->timeoutMs(), 200);
    bool stalled = false;
    m_onEvent = [&](const InputEventPtr &event) {
        if (stalled || event->type != InputEventType::KeyDown)
            return;
        stalled = true;
        // A callback that takes too long while input keeps coming.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        while (tap->isEnabled() && std::chrono::steady_clock::now() < deadline) {
            m_injector.tap(xKeyOf(VirtualKey::kE));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    };
    m_injector.tap(xKeyOf(VirtualKey::kR));
    const InputEventPtr notice = waitForOne(InputEventType::TapDisabledByTimeout);
    ASSERT_TRUE(notice);
    EXPECT_FALSE(tap->isEnabled());
    EXPECT_EQ(m_events.back(), notice);

    // Still disabled: input goes nowhere.
    m_events.clear();
    m_injector.tap(xKeyOf(VirtualKey::kT));
    vktest::spinEventLoop(200);
    EXPECT_TRUE(m_events.empty());

    tap->setEnabled(true);
    m_injector.tap(xKeyOf(VirtualKey::kY));
    const InputEventPtr after = waitForOne(InputEventType::KeyDown);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->keyCode, VirtualKey::kY);
}

TEST_F(EventTapTest, DestroyingTheTapFromItsCallbackEndsDelivery)
{
    auto tap = makeTap(plat::inputEventMaskBit(InputEventType::KeyDown));
    ASSERT_TRUE(tap);
    m_onEvent = [&](const InputEventPtr &) { tap.reset(); };
    m_injector.tap(xKeyOf(VirtualKey::kU));
    m_injector.tap(xKeyOf(VirtualKey::kI));
    ASSERT_TRUE(waitForOne(InputEventType::KeyDown));
    vktest::spinEventLoop(200);
    EXPECT_EQ(m_events.size(), 1u);
    EXPECT_FALSE(tap);
}

TEST(EventTapWithoutDisplay, ReportsWhyNoTapCanBeMade)
{
    const QByteArray display = qgetenv("DISPLAY");
    qputenv("DISPLAY", ":9999");
    plat::ErrorPtr error;
    auto tap = EventTap::create(
        plat::kInputEventMaskAll, [](const InputEventPtr &) {}, &error);
    qputenv("DISPLAY", display);
    EXPECT_FALSE(tap);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), plat::kEventTapErrorDomain);
    EXPECT_EQ(error->code(), plat::kEventTapNoDisplayError);
}

// Whether a thread of this process has the given name (as debuggers and the
// log formatter see it).
bool eventTapThreadNamed(const QByteArray &name)
{
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task) + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name)
            return true;
    }
    return false;
}

TEST_F(EventTapTest, KeysTypedWhileAnotherClientHoldsTheKeyboardAreNeverHeard)
{
    auto tap = makeTap();
    ASSERT_TRUE(tap);
    // The tap hears keys before the grab.
    m_injector.tap(xKeyOf(VirtualKey::kG));
    ASSERT_TRUE(waitForOne(InputEventType::KeyUp));
    m_events.clear();

    KeyboardGrabbingClient locker;
    ASSERT_TRUE(locker.grab());
    const VirtualKey::Code secret[] = {VirtualKey::kP, VirtualKey::kA, VirtualKey::kS, VirtualKey::k1};
    for (VirtualKey::Code key : secret)
        m_injector.tap(xKeyOf(key));
    // Modifiers and clicks still come, and show that the tap kept reading.
    m_injector.tap(xKeyOf(VirtualKey::kShift));
    m_injector.click(1);
    ASSERT_TRUE(waitForOne(InputEventType::LeftMouseUp));
    ASSERT_TRUE(waitForCount(InputEventType::FlagsChanged, 2));
    EXPECT_TRUE(ofType(InputEventType::KeyDown).empty());
    EXPECT_TRUE(ofType(InputEventType::KeyUp).empty());

    // Keys typed right before the grab ends, read after it ended, stay
    // private too; keys typed afterwards are heard again.
    m_injector.tap(xKeyOf(VirtualKey::kW));
    m_injector.keyDown(xKeyOf(VirtualKey::kO));
    locker.release();
    m_injector.keyUp(xKeyOf(VirtualKey::kO));
    const bool heardAgain = vktest::waitUntil(
        [&] {
            if (!ofType(InputEventType::KeyDown).empty())
                return true;
            m_injector.tap(xKeyOf(VirtualKey::kH));
            vktest::spinEventLoop(50);
            return false;
        },
        kWaitMs);
    ASSERT_TRUE(heardAgain);
    for (const InputEventPtr &event : m_events) {
        if (event->type == InputEventType::KeyDown || event->type == InputEventType::KeyUp) {
            EXPECT_EQ(event->keyCode, VirtualKey::kH) << event->description().toStdString();
            EXPECT_EQ(event->characters, QStringLiteral("h"));
        }
    }
}

TEST_F(EventTapTest, AKeyPressedDuringAGrabStaysPrivateUntilItsRelease)
{
    auto tap = makeTap();
    ASSERT_TRUE(tap);
    KeyboardGrabbingClient prompt;
    ASSERT_TRUE(prompt.grab());
    m_injector.keyDown(xKeyOf(VirtualKey::kK));
    prompt.release();
    // The key-up after the grab must not give away the key either.
    m_injector.keyUp(xKeyOf(VirtualKey::kK));
    m_injector.click(3);
    ASSERT_TRUE(waitForOne(InputEventType::RightMouseUp));
    EXPECT_TRUE(ofType(InputEventType::KeyDown).empty());
    EXPECT_TRUE(ofType(InputEventType::KeyUp).empty());
}

TEST_F(EventTapTest, AHeldKeyRepeatsAtTheKeyboardsDelayAndRateAndAModifierDoesNot)
{
    const ServerKeyRepeat repeat = serverKeyRepeat();
    ASSERT_GT(repeat.intervalMs, 0) << "the test server's keys do not repeat";
    auto tap = makeTap();
    ASSERT_TRUE(tap);

    const int holdMs = repeat.delayMs + 10 * repeat.intervalMs;
    const HostClock::Ticks pressed = HostClock::now();
    m_injector.keyDown(xKeyOf(VirtualKey::kJ));
    vktest::spinEventLoop(holdMs);
    m_injector.keyUp(xKeyOf(VirtualKey::kJ));
    const HostClock::Ticks released = HostClock::now();
    ASSERT_TRUE(waitForOne(InputEventType::KeyUp));
    vktest::spinEventLoop(2 * repeat.intervalMs);

    const std::vector<InputEventPtr> downs = ofType(InputEventType::KeyDown);
    ASSERT_GE(downs.size(), 2u) << "no repeat";
    EXPECT_FALSE(downs.front()->isARepeat);
    for (std::size_t i = 0; i < downs.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(downs[i]->keyCode, VirtualKey::kJ);
        EXPECT_EQ(downs[i]->characters, QStringLiteral("j"));
        if (i > 0) {
            EXPECT_TRUE(downs[i]->isARepeat);
            EXPECT_GE(downs[i]->timestamp, downs[i - 1]->timestamp);
        }
    }
    // The first repeat waits for the delay; no repeat follows the release.
    EXPECT_GE(HostClock::toMilliseconds(downs[1]->timestamp - downs[0]->timestamp), std::uint64_t(repeat.delayMs - 5));
    EXPECT_LE(downs.back()->timestamp, ofType(InputEventType::KeyUp).front()->timestamp);
    const auto heldMs = std::int64_t(HostClock::toMilliseconds(released - pressed));
    const std::int64_t mostRepeats = (heldMs - repeat.delayMs) / repeat.intervalMs + 1;
    EXPECT_LE(std::int64_t(downs.size() - 1), mostRepeats);
    // A loaded machine may hold the reader up, never for most of the time.
    EXPECT_GE(std::int64_t(downs.size() - 1), 10 / 3);

    // A held modifier reports its change once.
    m_events.clear();
    m_injector.keyDown(xKeyOf(VirtualKey::kShift));
    vktest::spinEventLoop(repeat.delayMs + 4 * repeat.intervalMs);
    m_injector.keyUp(xKeyOf(VirtualKey::kShift));
    ASSERT_TRUE(waitForCount(InputEventType::FlagsChanged, 2));
    vktest::spinEventLoop(2 * repeat.intervalMs);
    EXPECT_EQ(m_events.size(), 2u);
}

TEST_F(EventTapTest, TheReaderThreadIsNamed)
{
    auto tap = makeTap();
    ASSERT_TRUE(tap);
    EXPECT_TRUE(vktest::waitUntil([] { return eventTapThreadNamed("plat.eventtap"); }, kWaitMs));
    tap.reset();
    EXPECT_FALSE(eventTapThreadNamed("plat.eventtap"));
}

} // namespace
