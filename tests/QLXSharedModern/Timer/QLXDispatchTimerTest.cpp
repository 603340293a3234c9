#include "QLXSharedModern/Timer/QLXDispatchTimer.h"

#include "Platform/Foundation/HostClock.h"

#include "tests/support/VkTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = plat::HostClock;

struct Firings
{
    std::atomic<int> count {0};
    std::atomic<int> concurrent {0};
    std::atomic<int> maxConcurrent {0};
    std::mutex mutex;
    std::vector<Clock::Ticks> times;
    std::shared_ptr<QLXDispatchTimer> lastTimer;

    QLXDispatchTimer::Handler handler()
    {
        return [this](const std::shared_ptr<QLXDispatchTimer> &timer) {
            const int now = ++concurrent;
            int seen = maxConcurrent.load();
            while (now > seen && !maxConcurrent.compare_exchange_weak(seen, now)) {}
            {
                std::lock_guard lock(mutex);
                times.push_back(Clock::now());
                lastTimer = timer;
            }
            ++count;
            --concurrent;
        };
    }
};

bool waitFor(const std::function<bool()> &condition, int timeoutMs = 5000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// A timer firing into `firings` every `interval` seconds on a serial queue
// of its own, started; the queue is kept beside it.
struct QueuedTimer
{
    plat::DispatchQueuePtr queue;
    std::shared_ptr<QLXDispatchTimer> timer;
};
QueuedTimer startedOnAQueue(Firings &firings, const QString &name, float interval)
{
    auto queue = plat::DispatchQueue::createSerial(QStringLiteral("com.qlx.test.timerQueue"));
    auto timer = QLXDispatchTimer::dispatchTimerWithName(name, queue, firings.handler());
    timer->setInterval(interval);
    timer->start();
    return {std::move(queue), std::move(timer)};
}

TEST(QLXDispatchTimerTest, NeverStartedNeverFires)
{
    Firings firings;
    auto timer = QLXDispatchTimer::dispatchTimerWithName(QStringLiteral("com.qlx.test.idle"), firings.handler());
    timer->setInterval(0.01f);
    EXPECT_FALSE(timer->running());
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(firings.count.load(), 0);
    timer->cleanUp();
}

TEST(QLXDispatchTimerTest, FiresWithItselfAndStopsAndResumes)
{
    Firings firings;
    auto timer = QLXDispatchTimer::dispatchTimerWithName(QStringLiteral("com.qlx.test.run"), firings.handler());
    EXPECT_EQ(timer->name(), QStringLiteral("com.qlx.test.run"));
    timer->setInterval(0.01f);
    timer->start();
    timer->start(); // a second start does not resume twice
    ASSERT_TRUE(waitFor([&] { return firings.count.load() >= 3; }));
    {
        std::lock_guard lock(firings.mutex);
        EXPECT_EQ(firings.lastTimer, timer);
        firings.lastTimer.reset();
    }
    timer->stop();
    EXPECT_FALSE(timer->running());
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // a firing already under way may finish
    const int stoppedAt = firings.count.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(firings.count.load(), stoppedAt);
    timer->start();
    EXPECT_TRUE(waitFor([&] { return firings.count.load() >= stoppedAt + 2; }));
    timer->cleanUp();
    EXPECT_EQ(firings.maxConcurrent.load(), 1);
}

TEST(QLXDispatchTimerTest, StopWhenNeverStartedAndCleanUpWhenStopped)
{
    Firings firings;
    auto timer = QLXDispatchTimer::dispatchTimerWithName(QStringLiteral("com.qlx.test.stopped"), firings.handler());
    timer->setInterval(0.01f);
    timer->stop(); // must not suspend a second time
    timer->start();
    ASSERT_TRUE(waitFor([&] { return firings.count.load() >= 1; }));
    timer->stop();
    timer->cleanUp();
    const int atCleanUp = firings.count.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(firings.count.load(), atCleanUp);
    EXPECT_EQ(timer->name(), QString());
    timer->start(); // cannot restart: no source any more
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(firings.count.load(), atCleanUp);
    timer->cleanUp(); // a second clean-up is harmless
}

TEST(QLXDispatchTimerTest, NewIntervalRestartsTheCount)
{
    Firings firings;
    const auto [queue, timer] = startedOnAQueue(firings, QStringLiteral("com.qlx.test.interval"), 0.02f);
    ASSERT_TRUE(waitFor([&] { return firings.count.load() >= 2; }));
    const Clock::Ticks changedAt = Clock::now();
    const int countAtChange = firings.count.load();
    timer->setInterval(0.5f);
    ASSERT_TRUE(waitFor([&] { return firings.count.load() >= countAtChange + 2; }, 5000));
    {
        std::lock_guard lock(firings.mutex);
        // The first firing after the change (skipping one that may have been under way) comes
        // no earlier than one new interval (less the leeway's early side, which is zero).
        Clock::Ticks firstAfter = 0;
        for (Clock::Ticks t : firings.times) {
            if (t > changedAt + Clock::fromMilliseconds(30)) {
                firstAfter = t;
                break;
            }
        }
        ASSERT_NE(firstAfter, 0u);
        EXPECT_GE(Clock::toMilliseconds(firstAfter - changedAt), 490u);
    }
    timer->cleanUp();
}

// A first firing given as a host time: nothing fires before it (a plain new
// interval would fire one interval after the call), then every interval.
TEST(QLXDispatchTimerTest, AGivenFirstFiringTimeComesFirstThenEveryInterval)
{
    Firings firings;
    const auto [queue, timer] = startedOnAQueue(firings, QStringLiteral("com.qlx.test.phase"), 0.05f);
    ASSERT_TRUE(waitFor([&] { return firings.count.load() >= 1; }));
    const Clock::Ticks firstFiring = Clock::now() + Clock::fromMilliseconds(330);
    timer->setInterval(0.1f, firstFiring);
    EXPECT_FLOAT_EQ(timer->interval(), 0.1f);
    const Clock::Ticks changedAt = Clock::now();
    ASSERT_TRUE(waitFor(
        [&] {
            std::lock_guard lock(firings.mutex);
            return !firings.times.empty() && firings.times.back() > firstFiring + Clock::fromMilliseconds(250);
        },
        10000));
    timer->cleanUp();
    std::lock_guard lock(firings.mutex);
    int afterTheChange = 0;
    for (Clock::Ticks t : firings.times) {
        // One firing of the old schedule may have been under way at the change.
        if (t <= changedAt + Clock::fromMilliseconds(5))
            continue;
        EXPECT_GE(t, firstFiring) << "a firing came " << Clock::toMilliseconds(firstFiring - t)
                                  << " ms before the first firing time";
        ++afterTheChange;
    }
    EXPECT_GE(afterTheChange, 3) << "it goes on firing every interval";
}

TEST(QLXDispatchTimerTest, UnusableIntervalsLeaveTheScheduleAlone)
{
    Firings firings;
    const auto [queue, timer] = startedOnAQueue(firings, QStringLiteral("com.qlx.test.unusable"), 0.02f);
    ASSERT_TRUE(waitFor([&] { return firings.count.load() >= 2; }));
    for (const float interval : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(),
                                 std::numeric_limits<float>::infinity(), 1.0e-12f, 1.0e30f}) {
        SCOPED_TRACE(interval);
        timer->setInterval(interval);
        EXPECT_FLOAT_EQ(timer->interval(), 0.02f);
    }
    // A zero or tiny interval would have made the source fire once and stop;
    // a huge one would have stopped it for good: it keeps firing instead.
    const int before = firings.count.load();
    EXPECT_TRUE(waitFor([&] { return firings.count.load() >= before + 3; }));
    timer->cleanUp();
}

TEST(QLXDispatchTimerTest, MissingHandlerIsRefused)
{
    try {
        QLXDispatchTimer::dispatchTimerWithName(QStringLiteral("com.qlx.test.none"), nullptr);
        FAIL() << "no exception";
    } catch (const plat::Exception &exception) {
        EXPECT_EQ(exception.name(), QStringLiteral("NoBlock"));
        EXPECT_EQ(exception.reason(), QStringLiteral("You must pass in a non-nil handler block"));
    }
}

TEST(QLXDispatchTimerTest, HandlerGetsNullOnceTheTimerIsGone)
{
    std::atomic<int> nullCalls {0};
    std::shared_ptr<QLXDispatchTimer> timer = QLXDispatchTimer::dispatchTimerWithName(
        QStringLiteral("com.qlx.test.gone"), [&](const std::shared_ptr<QLXDispatchTimer> &t) {
            if (!t)
                ++nullCalls;
        });
    const QLXDispatchTimer::DispatchBlock block = timer->timeDispatchBlock();
    ASSERT_TRUE(block);
    timer.reset();
    block();
    EXPECT_EQ(nullCalls.load(), 1);
}

TEST(QLXDispatchTimerTest, CleanUpReleasesWhatTheHandlerHolds)
{
    auto owner = std::make_shared<int>(7);
    std::shared_ptr<QLXDispatchTimer> timer = QLXDispatchTimer::dispatchTimerWithName(
        QStringLiteral("com.qlx.test.release"), [owner](const std::shared_ptr<QLXDispatchTimer> &) {});
    timer->cleanUp();
    EXPECT_EQ(owner.use_count(), 1);
    EXPECT_FALSE(timer->timeDispatchBlock());
}

} // namespace
