// Groups: waiting for and being notified of the end of a set of work items.
#include "Platform/Foundation/DispatchGroup.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/DispatchSemaphore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <pthread.h>
#include <time.h>

using namespace std::chrono_literals;
using plat::DispatchGroup;
using plat::DispatchQueue;
using plat::DispatchSemaphore;

TEST(DispatchGroupTest, WaitReturnsWhenEveryBlockOfTheGroupHasRun)
{
    auto group = DispatchGroup::create();
    auto serial = DispatchQueue::createSerial(QStringLiteral("test.group.serial"));
    std::atomic<int> ran {0};
    for (int i = 0; i < 100; ++i) {
        group->async(i % 2 ? serial : DispatchQueue::global(), [&ran] {
            std::this_thread::yield();
            ++ran;
        });
    }
    ASSERT_TRUE(group->wait(20s));
    EXPECT_EQ(ran.load(), 100);
    group->wait(); // at zero: returns at once
}

TEST(DispatchGroupTest, WaitTimesOutWhileWorkIsOutstanding)
{
    auto group = DispatchGroup::create();
    group->enter();
    EXPECT_FALSE(group->wait(0ns));
    EXPECT_FALSE(group->wait(30ms));
    std::thread leaver([group] { group->leave(); });
    EXPECT_TRUE(group->wait(20s));
    leaver.join();
}

TEST(DispatchGroupTest, NotifyRunsOnItsQueueOnceTheGroupIsEmpty)
{
    auto group = DispatchGroup::create();
    auto queue = DispatchQueue::createSerial(QStringLiteral("test.group.notify"));
    auto gate = DispatchSemaphore::create(0);
    auto notified = DispatchSemaphore::create(0);
    std::atomic<int> finished {0};
    std::atomic<int> finishedWhenNotified {-1};
    std::atomic<bool> onQueue {false};
    for (int i = 0; i < 3; ++i) {
        group->async(DispatchQueue::global(), [&, gate] {
            gate->wait();
            ++finished;
        });
    }
    group->notify(queue, [&, notified] {
        finishedWhenNotified = finished.load();
        onQueue = queue->isCurrent();
        notified->signal();
    });
    EXPECT_FALSE(notified->wait(30ms)) << "notified while work was outstanding";
    for (int i = 0; i < 3; ++i)
        gate->signal();
    ASSERT_TRUE(notified->wait(20s));
    EXPECT_EQ(finishedWhenNotified.load(), 3);
    EXPECT_TRUE(onQueue.load());
    EXPECT_FALSE(notified->wait(30ms)) << "a notification ran twice";
}

TEST(DispatchGroupTest, NotifyOnAnEmptyGroupRunsAtOnce)
{
    auto group = DispatchGroup::create();
    auto notified = DispatchSemaphore::create(0);
    group->notify(DispatchQueue::global(), [notified] { notified->signal(); });
    EXPECT_TRUE(notified->wait(20s));
}

TEST(DispatchGroupTest, ThrowingBlockStillLeavesTheGroup)
{
    auto group = DispatchGroup::create();
    auto queue = DispatchQueue::createSerial(QStringLiteral("test.group.throw"));
    testing::internal::CaptureStderr();
    group->async(queue, [] { throw std::runtime_error("group block failure"); });
    const bool finished = group->wait(20s);
    const std::string output = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(finished);
    EXPECT_NE(output.find("group block failure"), std::string::npos) << output;
}

TEST(DispatchGroupTest, LeaveWithoutEnterIsRefused)
{
    auto group = DispatchGroup::create();
    try {
        group->leave();
        FAIL() << "an unbalanced leave was accepted";
    } catch (const DispatchQueue::UsageError &e) {
        EXPECT_EQ(e.name(), QStringLiteral("DispatchUnbalancedLeave"));
    }
    // The refused leave changed nothing.
    group->enter();
    EXPECT_FALSE(group->wait(0ns));
    group->leave();
    EXPECT_TRUE(group->wait(0ns));
}

TEST(DispatchGroupTest, GroupLivesUntilItsBlocksHaveRun)
{
    auto notified = DispatchSemaphore::create(0);
    auto gate = DispatchSemaphore::create(0);
    std::weak_ptr<DispatchGroup> weakGroup;
    {
        auto group = DispatchGroup::create();
        weakGroup = group;
        group->async(DispatchQueue::global(), [gate] { gate->wait(); });
        group->notify(DispatchQueue::global(), [notified] { notified->signal(); });
    }
    EXPECT_FALSE(weakGroup.expired());
    gate->signal();
    EXPECT_TRUE(notified->wait(20s));
}

namespace {

// CPU time the thread has used so far.
std::chrono::nanoseconds dispatchThreadCpuTime(std::thread &thread)
{
    clockid_t clock {};
    if (pthread_getcpuclockid(thread.native_handle(), &clock) != 0)
        return std::chrono::nanoseconds::max();
    timespec used {};
    clock_gettime(clock, &used);
    return std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec);
}

} // namespace

// Waits with the longest time-outs sleep until they are woken: a time-out
// the clock cannot add to its present time once made them spin.
TEST(DispatchLongWaitTest, LongestTimeOutsSleepUntilWoken)
{
    struct Case
    {
        const char *name;
        std::chrono::nanoseconds timeout;
    };
    const Case cases[] = {
        {"nanoseconds::max()", std::chrono::nanoseconds::max()},
        {"a hundred years", std::chrono::hours(24 * 365 * 100)},
        {"just over an hour", std::chrono::hours(1) + 1ns},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto group = DispatchGroup::create();
        DispatchSemaphore semaphore;
        group->enter();
        std::atomic<bool> groupDone {false};
        std::atomic<bool> semaphoreDone {false};
        std::thread groupWaiter([&] { groupDone = group->wait(c.timeout); });
        std::thread semaphoreWaiter([&] { semaphoreDone = semaphore.wait(c.timeout); });
        std::this_thread::sleep_for(300ms);
        // A sleeping waiter uses next to no CPU time; a spinning one uses
        // nearly all of the 300 ms.
        EXPECT_LT(dispatchThreadCpuTime(groupWaiter), 100ms);
        EXPECT_LT(dispatchThreadCpuTime(semaphoreWaiter), 100ms);
        EXPECT_FALSE(groupDone);
        EXPECT_FALSE(semaphoreDone);
        group->leave();
        semaphore.signal();
        groupWaiter.join();
        semaphoreWaiter.join();
        EXPECT_TRUE(groupDone);
        EXPECT_TRUE(semaphoreDone);
    }
}
