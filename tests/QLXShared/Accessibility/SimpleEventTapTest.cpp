// The event tap of the base library on the test X server: its masks, its
// life (made, created after 1 s, started 1 s later, stopped), delivery to a
// weakly held delegate on the main thread in order, the launch argument that
// keeps it inert, and its recovery when the platform turns it off for a
// stall.
#include "tests/Platform/Input/XTestInjector.h"

#include "QLXShared/Source/Accessibility/SimpleEventTap.h"
#include "QLXShared/Source/Accessibility/SimpleEventTapDelegate.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Input/KeyCodeTable.h"
#include "Platform/Input/VirtualKey.h"

#include "tests/support/VkTest.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <set>
#include <thread>
#include <vector>

using plat::InputEvent;
using plat::InputEventPtr;
using plat::InputEventType;
using plat::VirtualKey;

namespace {

// Creation after 1 s and the start 1 s later, with room to spare.
constexpr int kStartWaitMs = 8000;
constexpr int kWaitMs = 5000;
// Longer than both scheduled steps together.
constexpr int kBothStepsMs = 2600;

std::uint8_t xKeyOf(VirtualKey::Code code)
{
    return std::uint8_t(plat::KeyCodeTable::evdevXKeycodeForCode(code).value_or(0));
}

class RecordingDelegate : public SimpleEventTapDelegate
{
public:
    struct Call
    {
        SimpleEventTap *tap;
        InputEventPtr event;
        std::uint32_t eventType;
        bool onMainThread;
    };

    InputEventPtr eventTapController(SimpleEventTap *tap, const InputEventPtr &event, std::uint32_t eventType) override
    {
        calls.push_back({tap, event, eventType, QThread::currentThread() == QCoreApplication::instance()->thread()});
        if (onCall)
            onCall(event);
        return answer ? answer : event;
    }

    std::vector<std::uint32_t> types() const
    {
        std::vector<std::uint32_t> seen;
        for (const Call &call : calls)
            seen.push_back(call.eventType);
        return seen;
    }

    std::vector<Call> calls;
    std::function<void(const InputEventPtr &)> onCall;
    InputEventPtr answer;
};

std::unique_ptr<plat::UserDefaults> settingsWithArguments(const QStringList &arguments)
{
    return std::make_unique<plat::UserDefaults>(QStringLiteral("SimpleEventTapTest"),
                                                plat::UserDefaults::Storage::InMemory,
                                                QStringList {QStringLiteral("program")} + arguments);
}

InputEventPtr eventOfType(InputEventType type)
{
    auto event = std::make_shared<InputEvent>();
    event->type = type;
    return event;
}

TEST(SimpleEventTapMasks, DefaultMaskIsClicksAndKeysAndAllMeansEveryType)
{
    EXPECT_EQ(SimpleEventTap::init()->eventMask(), 7198u);
    EXPECT_EQ(SimpleEventTap::initListeningToAllEvents(false)->eventMask(), 7198u);
    EXPECT_EQ(SimpleEventTap::initListeningToAllEvents(true)->eventMask(), ~std::uint64_t {0});
    const auto tap = SimpleEventTap::initListeningToEvents(7422);
    EXPECT_EQ(tap->eventMask(), 7422u);
    EXPECT_EQ(tap->state(), SimpleEventTap::State::WaitingToCreate);
    EXPECT_TRUE(tap->assistiveEnabledOrProcessTrusted());
}

TEST(SimpleEventTapCallback, PassesEventsOnUnchangedWithoutADelegateAndTheDelegatesAnswerWithOne)
{
    const auto inert = settingsWithArguments({QStringLiteral("-dontRunTap"), QStringLiteral("YES")});
    const auto tap = SimpleEventTap::initListeningToEvents(SimpleEventTap::kDefaultEventMask, *inert);
    const InputEventPtr click = eventOfType(InputEventType::LeftMouseDown);
    EXPECT_EQ(tap->tapCallback(1, click), click);

    auto delegate = std::make_shared<RecordingDelegate>();
    delegate->answer = eventOfType(InputEventType::KeyDown);
    tap->setDelegate(delegate);
    EXPECT_EQ(tap->tapCallback(1, click), delegate->answer);
    ASSERT_EQ(delegate->calls.size(), 1u);
    EXPECT_EQ(delegate->calls[0].tap, tap.get());
    EXPECT_EQ(delegate->calls[0].eventType, 1u);

    // The delegate is held weakly: once it is gone, events pass unchanged.
    delegate.reset();
    EXPECT_FALSE(tap->delegate());
    EXPECT_EQ(tap->tapCallback(1, click), click);
}

TEST(SimpleEventTapCallback, TheTapsOwnNoticesNeverReachTheDelegate)
{
    const auto inert = settingsWithArguments({QStringLiteral("-dontRunTap"), QStringLiteral("YES")});
    const auto tap = SimpleEventTap::initListeningToEvents(SimpleEventTap::kDefaultEventMask, *inert);
    auto delegate = std::make_shared<RecordingDelegate>();
    tap->setDelegate(delegate);
    for (InputEventType notice : {InputEventType::TapDisabledByTimeout, InputEventType::TapDisabledByUserInput}) {
        const InputEventPtr event = eventOfType(notice);
        EXPECT_EQ(tap->tapCallback(static_cast<std::uint32_t>(notice), event), event);
    }
    EXPECT_TRUE(delegate->calls.empty());
}

class SimpleEventTapLive : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VK_REQUIRE_DISPLAY();
        ASSERT_TRUE(m_injector.isValid());
        m_injector.moveTo(20, 20);
    }

    // Waits until the tap has started, noting the states it went through.
    bool waitUntilStarted(const std::shared_ptr<SimpleEventTap> &tap)
    {
        return vktest::waitUntil(
            [&] {
                m_statesSeen.insert(tap->state());
                return tap->state() == SimpleEventTap::State::Started;
            },
            kStartWaitMs);
    }

    bool waitForCalls(const RecordingDelegate &delegate, std::size_t count)
    {
        return vktest::waitUntil([&] { return delegate.calls.size() >= count; }, kWaitMs);
    }

    vktest::XTestInjector m_injector;
    std::set<SimpleEventTap::State> m_statesSeen;
};

TEST_F(SimpleEventTapLive, StartsAfterTwoStepsAndHandsEventsToTheDelegateInOrderOnTheMainThread)
{
    const auto tap = SimpleEventTap::initListeningToEvents(7422);
    auto delegate = std::make_shared<RecordingDelegate>();
    tap->setDelegate(delegate);
    ASSERT_TRUE(waitUntilStarted(tap));
    EXPECT_TRUE(m_statesSeen.count(SimpleEventTap::State::WaitingToCreate));
    EXPECT_TRUE(m_statesSeen.count(SimpleEventTap::State::Created));
    EXPECT_TRUE(tap->isTapEnabled());

    m_injector.moveTo(640, 480);
    ASSERT_TRUE(waitForCalls(*delegate, 1));
    m_injector.click(1);
    m_injector.click(3);
    m_injector.tap(xKeyOf(VirtualKey::kShift));
    m_injector.tap(xKeyOf(VirtualKey::kV));
    m_injector.click(2); // other buttons are not in the mask
    ASSERT_TRUE(waitForCalls(*delegate, 9));
    vktest::spinEventLoop(100);
    EXPECT_EQ(delegate->types(), (std::vector<std::uint32_t> {5, 1, 2, 3, 4, 12, 12, 10, 11}));
    for (const RecordingDelegate::Call &call : delegate->calls) {
        EXPECT_TRUE(call.onMainThread);
        EXPECT_EQ(call.tap, tap.get());
        EXPECT_EQ(call.eventType, static_cast<std::uint32_t>(call.event->type));
    }
    EXPECT_EQ(delegate->calls[1].event->location, QPointF(640, m_injector.rootHeight() - 480));
    EXPECT_EQ(delegate->calls[7].event->keyCode, VirtualKey::kV);
}

TEST_F(SimpleEventTapLive, TheDontRunTapArgumentKeepsTheTapInert)
{
    const auto inert = settingsWithArguments({QStringLiteral("-dontRunTap"), QStringLiteral("YES")});
    const auto tap = SimpleEventTap::initListeningToEvents(SimpleEventTap::kDefaultEventMask, *inert);
    auto delegate = std::make_shared<RecordingDelegate>();
    tap->setDelegate(delegate);
    vktest::spinEventLoop(kBothStepsMs);
    m_injector.click(1);
    vktest::spinEventLoop(200);
    EXPECT_EQ(tap->state(), SimpleEventTap::State::Made);
    EXPECT_FALSE(tap->isTapEnabled());
    EXPECT_TRUE(delegate->calls.empty());

    // "NO" does not stop it.
    const auto running = settingsWithArguments({QStringLiteral("-dontRunTap"), QStringLiteral("NO")});
    const auto other = SimpleEventTap::initListeningToEvents(SimpleEventTap::kDefaultEventMask, *running);
    EXPECT_EQ(other->state(), SimpleEventTap::State::WaitingToCreate);
}

TEST_F(SimpleEventTapLive, ATapStoppedBeforeItStartedIsNeverMadeOrStarted)
{
    for (int stopAfterMs : {0, 1300}) {
        SCOPED_TRACE(stopAfterMs);
        const auto tap = SimpleEventTap::init();
        auto delegate = std::make_shared<RecordingDelegate>();
        tap->setDelegate(delegate);
        vktest::spinEventLoop(stopAfterMs); // before creation, then between creation and start
        tap->stopEventTap();
        vktest::spinEventLoop(kBothStepsMs);
        m_injector.click(1);
        vktest::spinEventLoop(200);
        EXPECT_EQ(tap->state(), SimpleEventTap::State::Stopped);
        EXPECT_FALSE(tap->isTapEnabled());
        EXPECT_TRUE(delegate->calls.empty());
    }
}

TEST_F(SimpleEventTapLive, StoppingOrReleasingAStartedTapEndsDelivery)
{
    auto stopped = SimpleEventTap::init();
    auto released = SimpleEventTap::init();
    auto delegate = std::make_shared<RecordingDelegate>();
    stopped->setDelegate(delegate);
    released->setDelegate(delegate);
    ASSERT_TRUE(waitUntilStarted(stopped));
    ASSERT_TRUE(waitUntilStarted(released));
    m_injector.click(1);
    ASSERT_TRUE(waitForCalls(*delegate, 4));

    stopped->stopEventTap();
    released.reset();
    delegate->calls.clear();
    m_injector.click(1);
    vktest::spinEventLoop(300);
    EXPECT_TRUE(delegate->calls.empty());
    EXPECT_EQ(stopped->state(), SimpleEventTap::State::Stopped);
}

TEST_F(SimpleEventTapLive, ATapTurnedOffForAStallStartsAgainByItself)
{
    const auto tap = SimpleEventTap::init();
    auto delegate = std::make_shared<RecordingDelegate>();
    tap->setDelegate(delegate);
    ASSERT_TRUE(waitUntilStarted(tap));
    bool stalled = false;
    bool turnedOff = false;
    delegate->onCall = [&](const InputEventPtr &) {
        if (stalled)
            return;
        stalled = true;
        // A delegate that takes too long while input keeps coming.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        while (tap->isTapEnabled() && std::chrono::steady_clock::now() < deadline) {
            m_injector.tap(xKeyOf(VirtualKey::kE));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        turnedOff = !tap->isTapEnabled();
    };
    m_injector.tap(xKeyOf(VirtualKey::kR));
    ASSERT_TRUE(vktest::waitUntil([&] { return stalled; }, kWaitMs));
    EXPECT_TRUE(turnedOff);
    ASSERT_TRUE(vktest::waitUntil([&] { return tap->isTapEnabled(); }, kWaitMs));
    EXPECT_EQ(tap->state(), SimpleEventTap::State::Started);

    delegate->calls.clear();
    m_injector.moveTo(300, 300);
    m_injector.click(1);
    ASSERT_TRUE(waitForCalls(*delegate, 2));
    EXPECT_EQ(delegate->types(), (std::vector<std::uint32_t> {1, 2}));
}

} // namespace
