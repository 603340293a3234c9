// Semaphore: waiting for asynchronous work while the caller's event loop
// turns, against the real Qt main loop and dispatch queues.
#include "QLXShared/Source/Foundation/Semaphore.h"
#include "QLXShared/Source/Foundation/Serializer.h"

#include "tests/QLXShared/Foundation/FoundationLogCapture.h"
#include "tests/support/VkTest.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/HostClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

constexpr int kSemaphoreWaitMs = 10000;
const QString kWaitingLine = QStringLiteral("Waiting for block to be executed...");

TEST(SemaphoreTest, NameDefaultsToUnknown)
{
    EXPECT_EQ(Semaphore().name(), QStringLiteral("<unknown>"));
    EXPECT_EQ(Semaphore(QStringLiteral("upload")).name(), QStringLiteral("upload"));
    Semaphore semaphore;
    semaphore.setName(QStringLiteral("renamed"));
    EXPECT_EQ(semaphore.name(), QStringLiteral("renamed"));
}

TEST(SemaphoreTest, ImmediateCompletionReturnsAfterOnePassWithoutLogging)
{
    FoundationLogCapture capture;
    Semaphore semaphore(QStringLiteral("immediate"));
    bool called = false;
    const plat::HostClock::Ticks start = plat::HostClock::now();
    semaphore.executeAsyncBlockAndWaitForCompletion([&] {
        called = true;
        semaphore.completionNotificationHandler()();
    });
    const plat::HostClock::Ticks elapsed = plat::HostClock::now() - start;
    EXPECT_TRUE(called);
    EXPECT_GE(elapsed, 200 * plat::HostClock::kTicksPerMillisecond); // one full pass of the event loop
    EXPECT_EQ(capture.count(kWaitingLine), 0);
}

TEST(SemaphoreTest, WorkReportingThroughTheCallersEventLoopCompletes)
{
    // The completion arrives as an event of the waiting (main) thread: it can
    // only be seen because the loop keeps turning during the wait.
    Semaphore semaphore(QStringLiteral("main loop"));
    bool delivered = false;
    const Semaphore::Block done = semaphore.completionNotificationHandler();
    semaphore.executeAsyncBlockAndWaitForCompletion([&] {
        Serializer::asyncDelayedOnMainAfter(0.3f, [&, done] {
            delivered = true;
            done();
        });
    });
    EXPECT_TRUE(delivered);
}

TEST(SemaphoreTest, WaitLogsEveryPassUntilSignalled)
{
    FoundationLogCapture capture;
    Semaphore semaphore(QStringLiteral("slow work"));
    std::atomic<bool> returned {false};
    std::atomic<bool> started {false};
    std::thread waiter([&] {
        semaphore.executeAsyncBlockAndWaitForCompletion([&] { started = true; });
        returned = true;
    });
    // The block never signals: the waiter stays, logging after each pass.
    ASSERT_TRUE(vktest::waitUntil([&] { return capture.count(QStringLiteral("[slow work] ") + kWaitingLine) >= 2; },
                                  kSemaphoreWaitMs));
    EXPECT_TRUE(started.load());
    EXPECT_FALSE(returned.load());
    semaphore.mainBlockHasCompletedExecution();
    const bool finished = vktest::waitUntil([&] { return returned.load(); }, kSemaphoreWaitMs);
    waiter.join();
    EXPECT_TRUE(finished);
}

TEST(SemaphoreTest, SignalsGivenAheadAreCountedAndHandlerOutlivesTheSemaphore)
{
    Semaphore::Block handler;
    {
        Semaphore semaphore;
        handler = semaphore.completionNotificationHandler();
        handler();
        semaphore.mainBlockHasCompletedExecution();
        // Two signals: two waits return after their first pass although the
        // blocks themselves signal nothing.
        int calls = 0;
        semaphore.executeAsyncBlockAndWaitForCompletion([&] { ++calls; });
        semaphore.executeAsyncBlockAndWaitForCompletion([&] { ++calls; });
        EXPECT_EQ(calls, 2);
    }
    handler(); // the underlying semaphore is still held by the handler
}

TEST(SemaphoreTest, EmptyBlockReturnsWithoutTakingASignal)
{
    Semaphore semaphore;
    semaphore.mainBlockHasCompletedExecution();
    semaphore.executeAsyncBlockAndWaitForCompletion({});
    // The signal is still there for the next wait.
    std::atomic<bool> returned {false};
    std::thread waiter([&] {
        semaphore.executeAsyncBlockAndWaitForCompletion([] {});
        returned = true;
    });
    const bool finished = vktest::waitUntil([&] { return returned.load(); }, kSemaphoreWaitMs);
    if (!finished)
        semaphore.mainBlockHasCompletedExecution(); // let the waiter go
    waiter.join();
    EXPECT_TRUE(finished);
}

TEST(SemaphoreTest, WaitsOnAWorkerQueueForWorkOnAnotherQueue)
{
    Semaphore semaphore(QStringLiteral("queues"));
    std::atomic<bool> workDone {false};
    std::atomic<bool> waitReturned {false};
    const auto waitingQueue = plat::DispatchQueue::createSerial(QStringLiteral("com.qlx.test.semaphore.waiter"));
    waitingQueue->async([&] {
        semaphore.executeAsyncBlockAndWaitForCompletion([&] {
            plat::DispatchQueue::global()->after(std::chrono::milliseconds(250),
                                                 [&, done = semaphore.completionNotificationHandler()] {
                                                     workDone = true;
                                                     done();
                                                 });
        });
        waitReturned = true;
    });
    ASSERT_TRUE(vktest::waitUntil([&] { return waitReturned.load(); }, kSemaphoreWaitMs));
    EXPECT_TRUE(workDone.load());
}

} // namespace
