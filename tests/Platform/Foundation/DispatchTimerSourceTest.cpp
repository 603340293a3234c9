// Timer sources: schedule, suspension counting, cancellation.
//
// Checks that a timer did NOT fire use the order of deadlines instead of
// sleeps: a block queued with after() on the timer's serial queue at a later
// deadline runs behind every firing that was due before it.
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/DispatchSemaphore.h"
#include "Platform/Foundation/DispatchTimerSource.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace std::chrono_literals;
using plat::DispatchQueue;
using plat::DispatchSemaphore;
using plat::DispatchTimerSource;

namespace {

// What the handlers saw. Shared with the handlers, so a handler still queued
// when a test ends touches nothing that is gone.
struct TimerLog
{
    std::atomic<int> firings {0};
    std::atomic<int> cancellations {0};
    std::atomic<int> firingsAtCancel {-1};
    std::atomic<int> firedOffQueue {0};
    std::atomic<bool> inHandler {false};
    std::atomic<bool> cancelHandlerOverlappedHandler {false};
    std::atomic<plat::HostClock::Ticks> firstFiringAt {0};
    std::shared_ptr<DispatchSemaphore> fired = DispatchSemaphore::create(0);
    std::shared_ptr<DispatchSemaphore> cancelled = DispatchSemaphore::create(0);

    void recordFiring(const std::shared_ptr<DispatchQueue> &expectedQueue)
    {
        inHandler = true;
        plat::HostClock::Ticks none = 0;
        firstFiringAt.compare_exchange_strong(none, plat::HostClock::now());
        if (!expectedQueue->isCurrent())
            ++firedOffQueue;
        ++firings;
        inHandler = false;
        fired->signal();
    }
    void recordCancel()
    {
        if (inHandler.load())
            cancelHandlerOverlappedHandler = true;
        firingsAtCancel = firings.load();
        ++cancellations;
        cancelled->signal();
    }
};

class DispatchTimerSourceTest : public testing::Test
{
protected:
    // A timer on its own serial queue that records its firings.
    void SetUp() override
    {
        queue = DispatchQueue::createSerial(QStringLiteral("test.timer"));
        timer = DispatchTimerSource::create(queue);
        timer->setEventHandler([log = log, queue = queue] { log->recordFiring(queue); });
        timer->setCancelHandler([log = log] { log->recordCancel(); });
    }

    void TearDown() override
    {
        if (timer)
            timer->cancel();
    }

    // Firings counted when a block queued `delay` from now runs on the queue.
    int firingsAfter(std::chrono::milliseconds delay)
    {
        auto done = DispatchSemaphore::create(0);
        auto seen = std::make_shared<std::atomic<int>>(-1);
        queue->after(delay, [log = log, done, seen] {
            *seen = log->firings.load();
            done->signal();
        });
        EXPECT_TRUE(done->wait(20s));
        return seen->load();
    }

    void waitForFirings(int count)
    {
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(log->fired->wait(20s)) << "firing " << i + 1 << " of " << count << " did not come";
    }

    // Discards the signals of firings so far.
    void forgetFirings()
    {
        while (log->fired->wait(0ns)) {}
    }

    std::shared_ptr<TimerLog> log = std::make_shared<TimerLog>();
    std::shared_ptr<DispatchQueue> queue;
    std::shared_ptr<DispatchTimerSource> timer;
};

} // namespace

TEST_F(DispatchTimerSourceTest, NeverResumedTimerNeverFires)
{
    timer->setTimer(5ms, 5ms, 0ms);
    EXPECT_EQ(firingsAfter(100ms), 0);
}

TEST_F(DispatchTimerSourceTest, ResumedTimerFiresRepeatedlyOnItsQueue)
{
    timer->setTimer(5ms, 5ms, 1ms);
    timer->resume();
    waitForFirings(5);
    EXPECT_EQ(log->firedOffQueue.load(), 0);
}

TEST_F(DispatchTimerSourceTest, FirstFiringComesAfterTheStartDelay)
{
    const plat::HostClock::Ticks start = plat::HostClock::now();
    timer->setTimer(40ms, 1h, 0ms);
    timer->resume();
    waitForFirings(1);
    EXPECT_GE(log->firstFiringAt.load() - start, 40 * plat::HostClock::kTicksPerMillisecond);
}

TEST_F(DispatchTimerSourceTest, SuspendStopsFiringAndBalancedResumeRestartsIt)
{
    timer->setTimer(2ms, 2ms, 0ms);
    timer->resume();
    waitForFirings(2);

    timer->suspend();
    timer->suspend();
    queue->sync([] {}); // a firing already running has finished
    const int atSuspend = log->firings.load();
    EXPECT_EQ(firingsAfter(60ms), atSuspend);

    timer->resume(); // still suspended once
    EXPECT_EQ(firingsAfter(60ms), atSuspend);

    forgetFirings();
    timer->resume();
    waitForFirings(3);
    EXPECT_GE(log->firings.load(), atSuspend + 3);
}

TEST_F(DispatchTimerSourceTest, ResumeBeyondTheSuspensionsIsRefused)
{
    timer->resume();
    try {
        timer->resume();
        FAIL() << "an over-resume was accepted";
    } catch (const DispatchQueue::UsageError &e) {
        EXPECT_EQ(e.name(), QStringLiteral("DispatchOverResume"));
    }
    // The balance is unchanged: one suspend and one resume still work.
    timer->suspend();
    timer->resume();
}

TEST_F(DispatchTimerSourceTest, FiringsDueWhileSuspendedAreDeliveredOnceAtResume)
{
    timer->setTimer(5ms, 1h, 0ms);
    EXPECT_EQ(firingsAfter(50ms), 0);
    timer->resume();
    waitForFirings(1);
    EXPECT_EQ(firingsAfter(50ms), 1);
}

TEST_F(DispatchTimerSourceTest, ZeroIntervalFiresOnce)
{
    timer->setTimer(5ms, 0ms, 0ms);
    timer->resume();
    waitForFirings(1);
    EXPECT_EQ(firingsAfter(60ms), 1);
}

TEST_F(DispatchTimerSourceTest, SetTimerOnARunningTimerRestartsTheSchedule)
{
    timer->setTimer(2ms, 2ms, 0ms);
    timer->resume();
    waitForFirings(2);
    timer->setTimer(1h, 1h, 0ms);
    queue->sync([] {});
    const int atRestart = log->firings.load();
    EXPECT_EQ(firingsAfter(60ms), atRestart);
}

TEST_F(DispatchTimerSourceTest, CancelHandlerRunsOnceAndNoFiringFollows)
{
    timer->setTimer(2ms, 2ms, 0ms);
    timer->resume();
    waitForFirings(2);
    timer->cancel();
    timer->cancel();
    EXPECT_TRUE(timer->isCancelled());
    ASSERT_TRUE(log->cancelled->wait(20s));
    const int atCancel = log->firingsAtCancel.load();
    EXPECT_EQ(firingsAfter(60ms), atCancel);
    EXPECT_EQ(log->cancellations.load(), 1);
    EXPECT_FALSE(log->cancelHandlerOverlappedHandler.load());
    // Suspending and resuming a cancelled timer changes nothing.
    timer->suspend();
    timer->resume();
    EXPECT_EQ(firingsAfter(30ms), atCancel);
    EXPECT_EQ(log->cancellations.load(), 1);
}

TEST_F(DispatchTimerSourceTest, CancelFromInsideTheHandlerIsFinal)
{
    std::weak_ptr<DispatchTimerSource> weakTimer = timer;
    timer->setEventHandler([log = log, queue = queue, weakTimer] {
        log->inHandler = true;
        if (auto self = weakTimer.lock())
            self->cancel();
        log->inHandler = false;
        log->recordFiring(queue);
    });
    timer->setTimer(2ms, 2ms, 0ms);
    timer->resume();
    ASSERT_TRUE(log->cancelled->wait(20s));
    EXPECT_FALSE(log->cancelHandlerOverlappedHandler.load());
    EXPECT_EQ(log->firingsAtCancel.load(), 1) << "the cancel handler ran before the handler returned";
    EXPECT_EQ(firingsAfter(60ms), 1);
    EXPECT_EQ(log->cancellations.load(), 1);
}

TEST_F(DispatchTimerSourceTest, CancellingASuspendedTimerRunsTheCancelHandler)
{
    timer->setTimer(2ms, 2ms, 0ms);
    timer->cancel();
    ASSERT_TRUE(log->cancelled->wait(20s));
    EXPECT_EQ(firingsAfter(30ms), 0);
}

TEST_F(DispatchTimerSourceTest, DroppingTheLastReferenceCancels)
{
    timer->setTimer(2ms, 2ms, 0ms);
    timer->resume();
    waitForFirings(1);
    timer.reset();
    ASSERT_TRUE(log->cancelled->wait(20s));
    queue->sync([] {});
    const int atDrop = log->firings.load();
    EXPECT_EQ(firingsAfter(60ms), atDrop);
}

TEST_F(DispatchTimerSourceTest, ThrowingHandlerKeepsFiring)
{
    timer->setEventHandler([log = log, queue = queue] {
        log->recordFiring(queue);
        throw std::runtime_error("timer handler failure");
    });
    testing::internal::CaptureStderr();
    timer->setTimer(2ms, 2ms, 0ms);
    timer->resume();
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(log->fired->wait(20s));
    timer->cancel();
    EXPECT_TRUE(log->cancelled->wait(20s));
    const std::string output = testing::internal::GetCapturedStderr();
    EXPECT_NE(output.find("timer handler failure"), std::string::npos) << output;
    EXPECT_NE(output.find("test.timer"), std::string::npos) << output;
}

TEST(DispatchTimerSourceConcurrencyTest, HandlerNeverOverlapsItselfOnAConcurrentQueue)
{
    struct Overlap
    {
        std::atomic<int> running {0};
        std::atomic<int> mostAtOnce {0};
        std::atomic<int> firings {0};
        std::atomic<int> runningAtCancel {-1};
        std::shared_ptr<DispatchSemaphore> enough = DispatchSemaphore::create(0);
        std::shared_ptr<DispatchSemaphore> finished = DispatchSemaphore::create(0);
    };
    auto overlap = std::make_shared<Overlap>();
    auto timer = DispatchTimerSource::create(); // the default global queue
    EXPECT_EQ(timer->queue(), DispatchQueue::global());
    timer->setEventHandler([overlap] {
        const int now = ++overlap->running;
        int seen = overlap->mostAtOnce.load();
        while (now > seen && !overlap->mostAtOnce.compare_exchange_weak(seen, now)) {}
        // Work longer than the interval, so firings come while it runs.
        std::this_thread::sleep_for(3ms);
        --overlap->running;
        if (++overlap->firings == 10)
            overlap->enough->signal();
    });
    timer->setCancelHandler([overlap] {
        overlap->runningAtCancel = overlap->running.load();
        overlap->finished->signal();
    });
    timer->setTimer(0ms, 1ms, 0ms);
    timer->resume();
    const bool enough = overlap->enough->wait(20s);
    timer->cancel();
    ASSERT_TRUE(enough);
    ASSERT_TRUE(overlap->finished->wait(20s));
    EXPECT_EQ(overlap->mostAtOnce.load(), 1);
    EXPECT_EQ(overlap->runningAtCancel.load(), 0) << "the cancel handler ran beside the event handler";
}
