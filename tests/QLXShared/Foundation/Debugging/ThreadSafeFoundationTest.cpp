// References taken and dropped through one holder from several threads.
#include "QLXShared/Source/Foundation/Debugging/ThreadSafeFoundation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace {

struct Frame
{
    explicit Frame(std::atomic<int> &alive)
        : alive(alive)
    {
        ++alive;
    }
    ~Frame() { --alive; }
    std::atomic<int> &alive;
    int value = 42;
};

TEST(ThreadSafeFoundation, ReadersAndAnOwnerShareOneHolder)
{
    std::atomic<int> alive {0};
    std::shared_ptr<Frame> holder;
    std::atomic<bool> stop {false};
    std::atomic<int> badReads {0};
    std::atomic<long> reads {0};

    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i) {
        readers.emplace_back([&] {
            while (!stop) {
                const std::shared_ptr<Frame> frame = ThreadSafeFoundation::safeRetain(holder);
                if (frame && frame->value != 42)
                    ++badReads;
                ++reads;
            }
        });
    }
    // At least 20000 rounds, and on until the readers have been at work.
    for (int round = 0; round < 20000 || reads.load() < 1000; ++round) {
        {
            std::lock_guard lock(ThreadSafeFoundation::ourLockObject());
            holder = std::make_shared<Frame>(alive);
        }
        if (round % 2)
            ThreadSafeFoundation::safeRelease(holder);
        else
            ThreadSafeFoundation::safePixelBufferRelease(holder);
    }
    stop = true;
    for (std::thread &reader : readers)
        reader.join();
    EXPECT_EQ(badReads.load(), 0);
    EXPECT_GT(reads.load(), 0);
    EXPECT_FALSE(holder);
    EXPECT_EQ(alive.load(), 0);
}

// A dropped object is destroyed after the lock is released, so its
// destructor may wait for another thread that needs the lock.
struct WaitsForTheLock
{
    ~WaitsForTheLock()
    {
        // Kept outside the destructor, which must not wait for it to end.
        other = std::async(std::launch::async, [] { std::lock_guard lock(ThreadSafeFoundation::ourLockObject()); });
        lockWasFree = other.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    }
    static inline std::future<void> other;
    static inline bool lockWasFree = false;
};

TEST(ThreadSafeFoundation, DroppedObjectsAreDestroyedOutsideTheLock)
{
    auto holder = std::make_shared<WaitsForTheLock>();
    ThreadSafeFoundation::safeRelease(holder);
    WaitsForTheLock::other.wait();
    EXPECT_TRUE(WaitsForTheLock::lockWasFree);
}

} // namespace
