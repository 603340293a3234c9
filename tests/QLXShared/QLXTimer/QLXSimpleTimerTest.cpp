// QLXTimer and QLXSimpleTimer: start, stop, intervals and clean-up of the
// timer that ticks on a thread of its own. Tick and stop checks count
// callbacks; timing appears only as lower bounds and generous limits.
#include "QLXShared/Source/QLXTimer/ConditionLock.h"
#include "QLXShared/Source/QLXTimer/QLXSimpleTimer.h"
#include "QLXShared/Source/QLXTimer/QLXTimer.h"
#include "QLXShared/Source/QLXTimer/QLXTimerDelegate.h"

#include "tests/QLXShared/Foundation/FoundationLogCapture.h"
#include "tests/support/VkTest.h"

#include "Platform/Foundation/DispatchSemaphore.h"
#include "Platform/Foundation/HostClock.h"

#include <QtCore/QRegularExpression>

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QThread>

#include <atomic>
#include <chrono>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Whether a thread of this process has the given name (as debuggers and the
// log formatter see it).
bool simpleTimerThreadNamed(const QByteArray &name)
{
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task) + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name)
            return true;
    }
    return false;
}

using namespace std::chrono_literals;

constexpr int kWaitMs = 10000;

// Counts ticks and runs an optional action on each.
class CountingDelegate : public QLXTimerDelegate
{
public:
    void qlxTimerCallback(QLXTimer *timer) override
    {
        const int tick = ++ticks;
        lastTimer = timer;
        if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
            onMainThread = true;
        if (action)
            action(tick);
    }

    std::atomic<int> ticks {0};
    std::atomic<QLXTimer *> lastTimer {nullptr};
    std::atomic<bool> onMainThread {false};
    std::function<void(int)> action; // set before start()
};

// Makes a timer and cleans it up at the end of the test, whatever happens.
struct TimerFixture
{
    std::shared_ptr<CountingDelegate> delegate = std::make_shared<CountingDelegate>();
    std::shared_ptr<QLXSimpleTimer> timer = QLXTimer::timerNSTimerWith(delegate);
    ~TimerFixture()
    {
        if (timer)
            timer->cleanUp();
    }
};

bool waitForTicks(const CountingDelegate &delegate, int atLeast)
{
    return vktest::waitUntil([&] { return delegate.ticks.load() >= atLeast; }, kWaitMs);
}

TEST(QLXSimpleTimerTest, NewTimerIsStoppedWithTheDefaultInterval)
{
    TimerFixture fixture;
    EXPECT_FLOAT_EQ(fixture.timer->interval(), 1.0f / 30.0f);
    EXPECT_FALSE(fixture.timer->running());
    EXPECT_TRUE(fixture.timer->alive());
    EXPECT_EQ(fixture.timer->delegate(), fixture.delegate);
    EXPECT_TRUE(fixture.timer->name().isEmpty());
    EXPECT_EQ(fixture.timer->lock()->condition(), QLXSimpleTimer::kConditionStopped);
    EXPECT_TRUE(fixture.timer->description().startsWith(QStringLiteral("<QLXSimpleTimer: ")));

    vktest::spinEventLoop(150); // several intervals: a stopped timer never ticks
    EXPECT_EQ(fixture.delegate->ticks.load(), 0);
}

TEST(QLXSimpleTimerTest, RunningTimerTicksOnItsOwnThread)
{
    TimerFixture fixture;
    fixture.timer->start();
    EXPECT_TRUE(fixture.timer->running());
    EXPECT_EQ(fixture.timer->lock()->condition(), QLXSimpleTimer::kConditionRunning);
    ASSERT_TRUE(waitForTicks(*fixture.delegate, 5));
    EXPECT_EQ(fixture.delegate->lastTimer.load(), fixture.timer.get());
    EXPECT_FALSE(fixture.delegate->onMainThread.load());
    EXPECT_GE(fixture.timer->loopCount(), 5u);
}

TEST(QLXSimpleTimerTest, TheTickThreadIsNamed)
{
    TimerFixture fixture;
    fixture.timer->start();
    ASSERT_TRUE(waitForTicks(*fixture.delegate, 1));
    EXPECT_TRUE(simpleTimerThreadNamed("qlx.timer"));
    fixture.timer->stop();
}

TEST(QLXSimpleTimerTest, TicksComeOneIntervalApart)
{
    TimerFixture fixture;
    fixture.timer->setInterval(0.05f);
    std::vector<plat::HostClock::Ticks> times;
    std::mutex timesMutex;
    fixture.delegate->action = [&](int) {
        std::lock_guard lock(timesMutex);
        times.push_back(plat::HostClock::now());
    };
    fixture.timer->start();
    ASSERT_TRUE(waitForTicks(*fixture.delegate, 5));
    fixture.timer->stop();
    std::lock_guard lock(timesMutex);
    // After the first tick (at once), ticks are at least one interval apart.
    for (size_t i = 2; i < times.size(); ++i)
        EXPECT_GE(times[i] - times[i - 1], 45 * plat::HostClock::kTicksPerMillisecond) << "tick " << i;
}

TEST(QLXSimpleTimerTest, NoTickBeginsAfterStopFromTheCallback)
{
    TimerFixture fixture;
    QLXSimpleTimer *timer = fixture.timer.get();
    fixture.delegate->action = [timer](int tick) {
        if (tick == 3)
            timer->stop();
    };
    fixture.timer->start();
    ASSERT_TRUE(waitForTicks(*fixture.delegate, 3));
    ASSERT_TRUE(vktest::waitUntil([&] { return !fixture.timer->running(); }, kWaitMs));
    // Give the thread many passes' worth of time to misbehave.
    vktest::spinEventLoop(300);
    EXPECT_EQ(fixture.delegate->ticks.load(), 3);
    EXPECT_EQ(fixture.timer->lock()->condition(), QLXSimpleTimer::kConditionStopped);
}

TEST(QLXSimpleTimerTest, StopFromAnotherThreadLetsTheRunningCallbackFinishAndStartsNoOther)
{
    TimerFixture fixture;
    const auto entered = plat::DispatchSemaphore::create(0);
    const auto release = plat::DispatchSemaphore::create(0);
    fixture.delegate->action = [&](int tick) {
        if (tick == 2) {
            entered->signal();
            release->wait();
        }
    };
    fixture.timer->start();
    ASSERT_TRUE(entered->wait(std::chrono::milliseconds(kWaitMs)));
    fixture.timer->stop(); // the second callback is still running
    EXPECT_FALSE(fixture.timer->running());
    release->signal();
    vktest::spinEventLoop(300);
    EXPECT_EQ(fixture.delegate->ticks.load(), 2);
}

TEST(QLXSimpleTimerTest, RestartDeliversTheFirstTickAtOnce)
{
    TimerFixture fixture;
    fixture.timer->setInterval(0.05f);
    fixture.timer->start();
    ASSERT_TRUE(waitForTicks(*fixture.delegate, 2));
    FoundationLogCapture capture;
    fixture.timer->stop();
    // Wait until the thread has parked, so the restart is seen as one.
    ASSERT_TRUE(vktest::waitUntil(
        [&] { return capture.count(QStringLiteral("is stopped. Waiting for termination or restart...")) >= 1; },
        kWaitMs));
    const int ticksWhenStopped = fixture.delegate->ticks.load();

    // With a long interval, a tick soon after start can only be the
    // immediate first tick of the restart.
    fixture.timer->setInterval(3600.0f);
    fixture.timer->start();
    ASSERT_TRUE(waitForTicks(*fixture.delegate, ticksWhenStopped + 1));
    vktest::spinEventLoop(200);
    EXPECT_EQ(fixture.delegate->ticks.load(), ticksWhenStopped + 1);
}

TEST(QLXSimpleTimerTest, StartAndStopAreIdempotentAndSafeFromManyThreads)
{
    TimerFixture fixture;
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] { fixture.timer->start(); });
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_TRUE(fixture.timer->running());
    EXPECT_EQ(fixture.timer->lock()->condition(), QLXSimpleTimer::kConditionRunning);
    ASSERT_TRUE(waitForTicks(*fixture.delegate, 2));

    threads.clear();
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] { fixture.timer->stop(); });
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_FALSE(fixture.timer->running());
    EXPECT_EQ(fixture.timer->lock()->condition(), QLXSimpleTimer::kConditionStopped);
}

TEST(QLXSimpleTimerTest, SetIntervalLogsOnlyChanges)
{
    TimerFixture fixture;
    FoundationLogCapture capture;
    fixture.timer->setInterval(1.0f / 30.0f);
    EXPECT_EQ(capture.count(QStringLiteral("being set on timer")), 0);
    fixture.timer->setInterval(0.5f);
    EXPECT_FLOAT_EQ(fixture.timer->interval(), 0.5f);
    EXPECT_EQ(capture.count(QStringLiteral("Inteval of 0.50 being set on timer <QLXSimpleTimer: ")), 1);
    fixture.timer->setInterval(0.5f);
    EXPECT_EQ(capture.count(QStringLiteral("being set on timer")), 1);
}

// Intervals a timer cannot tick at are refused; the timer keeps its interval
// and goes on ticking at it.
TEST(QLXSimpleTimerTest, UnusableIntervalsAreRefusedAndTheOldOneKept)
{
    const float cases[] = {0.0f,
                           -0.0f,
                           -1.0f,
                           std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(),
                           1.0e-12f,
                           2.0e9f,
                           std::numeric_limits<float>::max()};
    TimerFixture fixture;
    fixture.timer->setInterval(0.01f);
    FoundationLogCapture capture;
    for (const float interval : cases) {
        SCOPED_TRACE(interval);
        fixture.timer->setInterval(interval);
        EXPECT_FLOAT_EQ(fixture.timer->interval(), 0.01f);
        EXPECT_FALSE(QLXTimer::isUsableInterval(interval));
    }
    EXPECT_EQ(capture.count(QStringLiteral("refused on timer <QLXSimpleTimer: ")), int(std::size(cases)));
    EXPECT_TRUE(QLXTimer::isUsableInterval(1.0e-9f));
    EXPECT_TRUE(QLXTimer::isUsableInterval(QLXTimer::kMaximumIntervalSeconds));

    // Still ticking at the kept interval, not back to back.
    fixture.timer->start();
    EXPECT_TRUE(waitForTicks(*fixture.delegate, 3));
    fixture.timer->stop();
}

TEST(QLXSimpleTimerTest, CallbackLongerThanTheIntervalIsFollowedAtOnce)
{
    // The wait before a tick is the interval less the previous callback's
    // time: after a callback longer than the interval the next tick follows
    // without a further wait (which would be a whole 3 s here).
    TimerFixture fixture;
    fixture.timer->setInterval(3.0f);
    std::atomic<plat::HostClock::Ticks> firstEnded {0};
    std::atomic<plat::HostClock::Ticks> secondStarted {0};
    fixture.delegate->action = [&](int tick) {
        if (tick == 1) {
            std::this_thread::sleep_for(3100ms);
            firstEnded = plat::HostClock::now();
        } else if (tick == 2) {
            secondStarted = plat::HostClock::now();
        }
    };
    fixture.timer->start();
    ASSERT_TRUE(waitForTicks(*fixture.delegate, 2));
    fixture.timer->stop();
    EXPECT_LT(secondStarted.load() - firstEnded.load(), 2 * plat::HostClock::kTicksPerSecond);
}

TEST(QLXSimpleTimerTest, ThrowingDelegateKeepsTickingAndEachThrowIsLogged)
{
    // Errors only: whatever arrives was logged as an error.
    FoundationLogCapture capture(kQLXLogLevelErrors, kQLXLogLevelErrors);
    TimerFixture fixture;
    fixture.delegate->action = [](int) { throw std::runtime_error("callback failed"); };
    fixture.timer->start();
    ASSERT_TRUE(waitForTicks(*fixture.delegate, 4));
    fixture.timer->stop();
    const QString line =
        QStringLiteral("Exception during firing of timer %1, callback failed").arg(fixture.timer->description());
    // A callback that was running at the stop may still be logging.
    EXPECT_TRUE(vktest::waitUntil([&] { return capture.count(line) == fixture.delegate->ticks.load(); }, kWaitMs))
        << capture.count(line) << " lines for " << fixture.delegate->ticks.load() << " ticks";
    EXPECT_EQ(capture.count(QStringLiteral("Error within")), 0); // handled at the callback, not the loop
}

TEST(QLXSimpleTimerTest, CleanUpEndsTheThreadAndReleasesTimerAndDelegate)
{
    FoundationLogCapture capture;
    auto delegate = std::make_shared<CountingDelegate>();
    std::weak_ptr<QLXSimpleTimer> weakTimer;
    QString description;
    const std::weak_ptr<CountingDelegate> weakDelegate = delegate;
    {
        std::shared_ptr<QLXSimpleTimer> timer = QLXTimer::timerNSTimerWith(delegate);
        timer->setName(QStringLiteral("com.qlx.test.cleanup"));
        weakTimer = timer;
        description = timer->description();
        timer->start();
        ASSERT_TRUE(waitForTicks(*delegate, 2));
        timer->cleanUp();
        EXPECT_FALSE(timer->alive());
        EXPECT_FALSE(timer->running());
        EXPECT_FALSE(timer->delegate());
        EXPECT_TRUE(timer->name().isEmpty());
    }
    delegate.reset();
    // The timer let go of the delegate; the thread held the timer and lets
    // go when it ends, within about a second.
    EXPECT_TRUE(vktest::waitUntil([&] { return weakDelegate.expired(); }, kWaitMs));
    EXPECT_TRUE(vktest::waitUntil([&] { return weakTimer.expired(); }, kWaitMs));
    // The thread writes its last line as it ends, possibly just after letting
    // go, and possibly before the clean-up has cleared the name.
    const QRegularExpression terminated(
        QStringLiteral("Timer %1 \\(name:(com\\.qlx\\.test\\.cleanup)?\\) has terminated")
            .arg(QRegularExpression::escape(description)));
    EXPECT_TRUE(vktest::waitUntil([&] { return capture.count(terminated) >= 1; }, kWaitMs));
}

TEST(QLXSimpleTimerTest, TimerOfAStoppedTimerEndsAfterCleanUpToo)
{
    std::weak_ptr<QLXSimpleTimer> weakTimer;
    {
        auto delegate = std::make_shared<CountingDelegate>();
        std::shared_ptr<QLXSimpleTimer> timer = QLXTimer::timerNSTimerWith(delegate);
        weakTimer = timer;
        timer->cleanUp();
        EXPECT_EQ(delegate->ticks.load(), 0);
    }
    EXPECT_TRUE(vktest::waitUntil([&] { return weakTimer.expired(); }, kWaitMs));
}

TEST(QLXSimpleTimerTest, CleanUpFromTheCallbackStopsTicking)
{
    auto delegate = std::make_shared<CountingDelegate>();
    std::shared_ptr<QLXSimpleTimer> timer = QLXTimer::timerNSTimerWith(delegate);
    QLXSimpleTimer *raw = timer.get();
    delegate->action = [raw](int tick) {
        if (tick == 2)
            raw->cleanUp();
    };
    const std::weak_ptr<QLXSimpleTimer> weakTimer = timer;
    timer->start();
    timer.reset();
    ASSERT_TRUE(vktest::waitUntil([&] { return weakTimer.expired(); }, kWaitMs));
    EXPECT_EQ(delegate->ticks.load(), 2);
}

TEST(ConditionLockTest, TakesOnlyAtTheCondition)
{
    ConditionLock lock(0);
    EXPECT_FALSE(lock.lockWhenCondition(1, 0ns));
    EXPECT_TRUE(lock.lockWhenCondition(0, 0ns));
    EXPECT_FALSE(lock.lockWhenCondition(0, 0ns)); // already held
    std::atomic<bool> taken {false};
    std::thread waiter([&] {
        lock.lockWhenCondition(1);
        taken = true;
        lock.unlockWithCondition(2);
    });
    lock.unlockWithCondition(1); // released from this thread, taken by the waiter
    waiter.join();
    EXPECT_TRUE(taken.load());
    EXPECT_EQ(lock.condition(), 2);
    const plat::HostClock::Ticks start = plat::HostClock::now();
    EXPECT_FALSE(lock.lockWhenCondition(0, 50ms));
    EXPECT_GE(plat::HostClock::now() - start, 50 * plat::HostClock::kTicksPerMillisecond);
}

TEST(ConditionLockTest, InterruptEndsATimedWaitWithoutTheLock)
{
    ConditionLock lock(0);
    std::atomic<bool> returned {false};
    std::atomic<bool> taken {true};
    std::thread waiter([&] {
        taken = lock.lockWhenCondition(1, std::chrono::hours(1));
        returned = true;
    });
    // Interrupt until the waiter, once inside its wait, has been released.
    const bool released = vktest::waitUntil(
        [&] {
            lock.interruptTimedWaits();
            return returned.load();
        },
        kWaitMs);
    if (!released)
        lock.unlockWithCondition(1); // let the waiter go
    waiter.join();
    EXPECT_TRUE(released);
    EXPECT_FALSE(taken.load());
    EXPECT_TRUE(lock.lockWhenCondition(0, 0ns)); // the lock was never taken
}

} // namespace
