// Counting semaphores.
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/DispatchSemaphore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using plat::DispatchQueue;
using plat::DispatchSemaphore;

TEST(DispatchSemaphoreTest, CountStartsAtInitialValueAndGrowsWithSignals)
{
    DispatchSemaphore semaphore(2);
    EXPECT_TRUE(semaphore.wait(0ns));
    EXPECT_TRUE(semaphore.wait(0ns));
    EXPECT_FALSE(semaphore.wait(0ns));
    EXPECT_FALSE(semaphore.wait(20ms));
    semaphore.signal();
    semaphore.signal();
    EXPECT_TRUE(semaphore.wait(0ns));
    semaphore.wait();
    EXPECT_FALSE(semaphore.wait(0ns));
}

TEST(DispatchSemaphoreTest, SignalFromAnotherThreadWakesTheWaiter)
{
    auto semaphore = DispatchSemaphore::create(0);
    std::thread signaller([semaphore] { semaphore->signal(); });
    EXPECT_TRUE(semaphore->wait(20s));
    signaller.join();
}

TEST(DispatchSemaphoreTest, EverySignalIsTakenExactlyOnce)
{
    auto semaphore = DispatchSemaphore::create(0);
    constexpr int kThreads = 4;
    constexpr int kPerThread = 500;
    std::atomic<int> taken {0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kPerThread; ++i) {
                if (semaphore->wait(20s))
                    ++taken;
            }
        });
        threads.emplace_back([&] {
            for (int i = 0; i < kPerThread; ++i)
                semaphore->signal();
        });
    }
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(taken.load(), kThreads * kPerThread);
    EXPECT_FALSE(semaphore->wait(0ns));
}

TEST(DispatchSemaphoreTest, NegativeInitialValueIsRefused)
{
    try {
        DispatchSemaphore semaphore(-1);
        FAIL() << "a negative count was accepted";
    } catch (const DispatchQueue::UsageError &e) {
        EXPECT_EQ(e.name(), QStringLiteral("DispatchNegativeCount"));
    }
}
