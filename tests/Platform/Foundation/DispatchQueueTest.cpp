// Serial and global queues: order, exclusion, identity of the running queue,
// deadlock detection, delayed blocks, failures in blocks, lifetime.
#include "Platform/Foundation/DispatchGroup.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/DispatchSemaphore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <mutex>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using plat::DispatchGroup;
using plat::DispatchQueue;
using plat::DispatchSemaphore;

namespace {

// Records the order in which blocks ran; guarded by its own mutex so the
// check itself cannot race.
class OrderLog
{
public:
    void add(int value)
    {
        std::lock_guard lock(m_mutex);
        m_values.push_back(value);
    }
    std::vector<int> values() const
    {
        std::lock_guard lock(m_mutex);
        return m_values;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<int> m_values;
};

std::vector<int> iota(int count)
{
    std::vector<int> values(count);
    for (int i = 0; i < count; ++i)
        values[i] = i;
    return values;
}

// Ordering checks of deadlines hold only when the calls that set them up
// finish inside a margin; on a loaded machine they are repeated with larger
// margins.
constexpr std::chrono::milliseconds kOrderingMargins[] = {20ms, 200ms, 2000ms};

bool callsEndedWithin(plat::HostClock::Ticks start, std::chrono::milliseconds margin)
{
    return plat::HostClock::now() - start
           < static_cast<plat::HostClock::Ticks>(std::chrono::nanoseconds(margin).count());
}

// Waits, on the test thread, until every block queued so far has run.
void drain(const std::shared_ptr<DispatchQueue> &queue)
{
    queue->sync([] {});
}

} // namespace

TEST(DispatchQueueTest, SerialQueueRunsAsyncBlocksInSubmissionOrder)
{
    auto queue = DispatchQueue::createSerial(QStringLiteral("test.fifo"));
    OrderLog log;
    for (int i = 0; i < 2000; ++i)
        queue->async([&log, i] { log.add(i); });
    drain(queue);
    EXPECT_EQ(log.values(), iota(2000));
}

TEST(DispatchQueueTest, SyncRunsAfterEarlierAsyncBlocksAndBeforeLaterOnes)
{
    auto queue = DispatchQueue::createSerial(QStringLiteral("test.mix"));
    OrderLog log;
    auto gate = DispatchSemaphore::create(0);
    // The first block holds the queue, so the sync below must queue a turn
    // behind the async blocks instead of running at once.
    queue->async([gate] { gate->wait(); });
    int next = 0;
    for (int round = 0; round < 50; ++round) {
        queue->async([&log, i = next++] { log.add(i); });
        queue->async([&log, i = next++] { log.add(i); });
        if (round == 0)
            gate->signal();
        std::size_t seenInSync = 0;
        queue->sync([&log, &seenInSync, i = next++] {
            seenInSync = log.values().size();
            log.add(i);
        });
        EXPECT_EQ(seenInSync, static_cast<std::size_t>(next - 1)) << "sync ran before earlier blocks";
    }
    drain(queue);
    EXPECT_EQ(log.values(), iota(next));
}

TEST(DispatchQueueTest, SerialQueueNeverRunsTwoBlocksAtOnce)
{
    auto queue = DispatchQueue::createSerial(QStringLiteral("test.exclusive"));
    std::atomic<int> running {0};
    std::atomic<int> mostAtOnce {0};
    long unguarded = 0; // only touched inside the queue's blocks
    auto body = [&] {
        const int now = ++running;
        int seen = mostAtOnce.load();
        while (now > seen && !mostAtOnce.compare_exchange_weak(seen, now)) {}
        ++unguarded;
        --running;
    };
    constexpr int kThreads = 6;
    constexpr int kPerThread = 500;
    std::vector<std::thread> submitters;
    for (int t = 0; t < kThreads; ++t) {
        submitters.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                if ((i + t) % 3 == 0)
                    queue->sync(body);
                else
                    queue->async(body);
            }
        });
    }
    for (auto &thread : submitters)
        thread.join();
    drain(queue);
    EXPECT_EQ(mostAtOnce.load(), 1);
    long total = 0;
    queue->sync([&] { total = unguarded; });
    EXPECT_EQ(total, kThreads * kPerThread);
}

TEST(DispatchQueueTest, CurrentQueueIsKnownInsideBlocksOnly)
{
    auto queue = DispatchQueue::createSerial(QStringLiteral("com.example.model"));
    std::shared_ptr<DispatchQueue> seenInAsync;
    QString labelInAsync;
    bool isCurrentInAsync = false;
    queue->async([&] {
        seenInAsync = DispatchQueue::current();
        labelInAsync = DispatchQueue::currentQueueLabel();
        isCurrentInAsync = queue->isCurrent();
    });
    drain(queue);
    EXPECT_EQ(seenInAsync, queue);
    EXPECT_EQ(labelInAsync, QStringLiteral("com.example.model"));
    EXPECT_TRUE(isCurrentInAsync);

    // The test body runs on the main thread, which counts as the main queue.
    EXPECT_FALSE(queue->isCurrent());
    EXPECT_EQ(DispatchQueue::current(), DispatchQueue::main());
    EXPECT_EQ(DispatchQueue::currentQueueLabel(), QStringLiteral("main"));

    std::shared_ptr<DispatchQueue> seenOnPlainThread = queue;
    QString labelOnPlainThread = QStringLiteral("unset");
    std::thread([&] {
        seenOnPlainThread = DispatchQueue::current();
        labelOnPlainThread = DispatchQueue::currentQueueLabel();
    }).join();
    EXPECT_EQ(seenOnPlainThread, nullptr);
    EXPECT_TRUE(labelOnPlainThread.isEmpty());
}

TEST(DispatchQueueTest, NestedSyncHopsAndReturnsTheCurrentQueue)
{
    auto a = DispatchQueue::createSerial(QStringLiteral("test.hop.a"));
    auto b = DispatchQueue::createSerial(QStringLiteral("test.hop.b"));
    std::vector<QString> labels;
    bool aCurrentInsideB = true;
    a->sync([&] {
        labels.push_back(DispatchQueue::currentQueueLabel());
        b->sync([&] {
            labels.push_back(DispatchQueue::currentQueueLabel());
            aCurrentInsideB = a->isCurrent();
        });
        labels.push_back(DispatchQueue::currentQueueLabel());
    });
    EXPECT_EQ(labels, (std::vector<QString> {QStringLiteral("test.hop.a"), QStringLiteral("test.hop.b"),
                                             QStringLiteral("test.hop.a")}));
    EXPECT_FALSE(aCurrentInsideB);
}

TEST(DispatchQueueTest, SyncOntoAQueueTheThreadHoldsThrowsDeadlock)
{
    struct Case
    {
        const char *name;
        bool throughSecondQueue; // A -> B -> A instead of A -> A
        bool fromAsync; // the outer block is async on A
    };
    const Case cases[] = {
        {"sync on self from sync", false, false},
        {"sync on self from async", false, true},
        {"A to B back to A from sync", true, false},
        {"A to B back to A from async", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto a = DispatchQueue::createSerial(QStringLiteral("test.deadlock.a"));
        auto b = DispatchQueue::createSerial(QStringLiteral("test.deadlock.b"));
        QString errorName;
        QString errorReason;
        auto outer = [&] {
            try {
                auto reenter = [&] { a->sync([] {}); };
                if (c.throughSecondQueue)
                    b->sync(reenter);
                else
                    reenter();
            } catch (const DispatchQueue::UsageError &e) {
                errorName = e.name();
                errorReason = e.reason();
            }
        };
        if (c.fromAsync) {
            a->async(outer);
            drain(a);
        } else {
            a->sync(outer);
        }
        EXPECT_EQ(errorName, QStringLiteral("DispatchDeadlock"));
        EXPECT_TRUE(errorReason.contains(QStringLiteral("test.deadlock.a")));
        // Both queues still work after the refused call.
        int ran = 0;
        a->sync([&] { ++ran; });
        b->sync([&] { ++ran; });
        EXPECT_EQ(ran, 2);
    }
}

TEST(DispatchQueueTest, ExceptionFromAsyncBlockIsReportedWithLabelAndQueueGoesOn)
{
    auto queue = DispatchQueue::createSerial(QStringLiteral("test.throwing.queue"));
    OrderLog log;
    testing::internal::CaptureStderr();
    queue->async([] { throw std::runtime_error("boom in block"); });
    queue->async([] { throw 42; });
    queue->async([&log] { log.add(1); });
    drain(queue);
    const std::string output = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.values(), std::vector<int> {1});
    EXPECT_NE(output.find("test.throwing.queue"), std::string::npos) << output;
    EXPECT_NE(output.find("boom in block"), std::string::npos) << output;
    EXPECT_NE(output.find("unknown type"), std::string::npos) << output;
}

TEST(DispatchQueueTest, ExceptionFromSyncBlockReachesTheCaller)
{
    auto serial = DispatchQueue::createSerial(QStringLiteral("test.sync.throw"));
    for (const auto &queue : {serial, DispatchQueue::global()}) {
        SCOPED_TRACE(queue->label().toStdString());
        EXPECT_THROW(queue->sync([] { throw std::runtime_error("sync failure"); }), std::runtime_error);
        int ran = 0;
        queue->sync([&] { ++ran; });
        EXPECT_EQ(ran, 1);
    }
}

TEST(DispatchQueueTest, NullBlocksAreRefused)
{
    auto queue = DispatchQueue::createSerial(QStringLiteral("test.null"));
    try {
        queue->async(nullptr);
        FAIL() << "a null block was accepted";
    } catch (const DispatchQueue::UsageError &e) {
        EXPECT_EQ(e.name(), QStringLiteral("DispatchNullBlock"));
    }
    EXPECT_THROW(queue->sync(nullptr), DispatchQueue::UsageError);
    EXPECT_THROW(queue->after(1ms, nullptr), DispatchQueue::UsageError);
}

TEST(DispatchQueueTest, DelayedBlocksRunInDeadlineOrderAfterImmediateOnes)
{
    // Blocks due at once are queued at the call; delayed ones when their
    // deadline comes, in deadline order whatever the order of the calls.
    auto queue = DispatchQueue::createSerial(QStringLiteral("test.after"));
    for (std::chrono::milliseconds margin : kOrderingMargins) {
        auto log = std::make_shared<OrderLog>();
        auto done = DispatchSemaphore::create(0);
        const plat::HostClock::Ticks start = plat::HostClock::now();
        queue->after(-5ms, [log] { log->add(0); });
        queue->async([log] { log->add(1); });
        queue->after(0ms, [log] { log->add(2); });
        queue->after(3 * margin, [log, done] {
            log->add(4);
            done->signal();
        });
        queue->after(margin, [log] { log->add(3); });
        const bool callsInTime = callsEndedWithin(start, margin);
        ASSERT_TRUE(done->wait(60s));
        if (!callsInTime)
            continue; // too slow to make the calls inside the margin
        EXPECT_EQ(log->values(), (std::vector<int> {0, 1, 2, 3, 4}));
        return;
    }
    GTEST_SKIP() << "the machine is too busy to check the order of deadlines";
}

TEST(DispatchQueueTest, DelayedBlockWaitsAtLeastItsDelay)
{
    auto queue = DispatchQueue::createSerial(QStringLiteral("test.after.delay"));
    auto done = DispatchSemaphore::create(0);
    const plat::HostClock::Ticks start = plat::HostClock::now();
    plat::HostClock::Ticks ranAt = 0;
    queue->after(50ms, [&] {
        ranAt = plat::HostClock::now();
        done->signal();
    });
    ASSERT_TRUE(done->wait(10s));
    EXPECT_GE(ranAt - start, 50 * plat::HostClock::kTicksPerMillisecond);
}

TEST(DispatchQueueTest, AsyncAtUsesHostClockDeadlines)
{
    auto queue = DispatchQueue::createSerial(QStringLiteral("test.asyncat"));
    for (std::chrono::milliseconds margin : kOrderingMargins) {
        auto log = std::make_shared<OrderLog>();
        auto done = DispatchSemaphore::create(0);
        const plat::HostClock::Ticks start = plat::HostClock::now();
        const auto marginTicks = static_cast<plat::HostClock::Ticks>(std::chrono::nanoseconds(margin).count());
        queue->asyncAt(start - 1, [log] { log->add(0); });
        queue->asyncAt(start + 3 * marginTicks, [log, done] {
            log->add(2);
            done->signal();
        });
        queue->asyncAt(start + marginTicks, [log] { log->add(1); });
        const bool callsInTime = callsEndedWithin(start, margin);
        ASSERT_TRUE(done->wait(60s));
        if (!callsInTime)
            continue;
        EXPECT_EQ(log->values(), (std::vector<int> {0, 1, 2}));
        return;
    }
    GTEST_SKIP() << "the machine is too busy to check the order of deadlines";
}

TEST(DispatchQueueTest, PendingBlocksRunAfterTheLastReferenceIsDropped)
{
    std::atomic<int> ran {0};
    auto gate = DispatchSemaphore::create(0);
    auto finished = DispatchSemaphore::create(0);
    std::weak_ptr<DispatchQueue> weakQueue;
    {
        auto queue = DispatchQueue::createSerial(QStringLiteral("test.lifetime"));
        weakQueue = queue;
        queue->async([gate] { gate->wait(); });
        for (int i = 0; i < 100; ++i)
            queue->async([&ran] { ++ran; });
        queue->after(30ms, [finished] { finished->signal(); });
    }
    EXPECT_FALSE(weakQueue.expired()) << "pending blocks must keep the queue alive";
    gate->signal();
    ASSERT_TRUE(finished->wait(10s));
    EXPECT_EQ(ran.load(), 100);
    // The queue goes once its last block has been released.
    const auto deadline = plat::HostClock::deadlineAfter(10s);
    while (!weakQueue.expired() && plat::HostClock::now() < deadline)
        std::this_thread::yield();
    EXPECT_TRUE(weakQueue.expired());
}

TEST(DispatchQueueTest, QueueSpecificValuesAreSeenFromItsBlocksByIdentity)
{
    static const char kNameKey = 0;
    auto name = std::make_shared<QString>(QStringLiteral("shared name"));
    auto a = DispatchQueue::createSerial(QStringLiteral("test.specific.a"));
    auto b = DispatchQueue::createSerial(QStringLiteral("test.specific.b"));
    auto c = DispatchQueue::createSerial(QStringLiteral("test.specific.c"));
    a->setSpecific(&kNameKey, name);
    b->setSpecific(&kNameKey, name); // the same object: b counts as a
    c->setSpecific(&kNameKey, std::make_shared<QString>(*name)); // equal text only

    std::vector<bool> sameObject;
    for (const auto &queue : {a, b, c})
        queue->sync([&] { sameObject.push_back(DispatchQueue::currentSpecific(&kNameKey) == name); });
    EXPECT_EQ(sameObject, (std::vector<bool> {true, true, false}));
    EXPECT_EQ(DispatchQueue::currentSpecific(&kNameKey), nullptr);

    a->setSpecific(&kNameKey, nullptr);
    std::shared_ptr<void> afterRemoval = name;
    a->sync([&] { afterRemoval = DispatchQueue::currentSpecific(&kNameKey); });
    EXPECT_EQ(afterRemoval, nullptr);
}

TEST(DispatchQueueTest, GlobalQueuesRunBlocksInParallel)
{
    const DispatchQueue::Priority priorities[] = {DispatchQueue::Priority::High, DispatchQueue::Priority::Default,
                                                  DispatchQueue::Priority::Low, DispatchQueue::Priority::Background};
    for (DispatchQueue::Priority priority : priorities) {
        auto queue = DispatchQueue::global(priority);
        SCOPED_TRACE(queue->label().toStdString());
        EXPECT_EQ(queue->kind(), DispatchQueue::Kind::Concurrent);
        EXPECT_EQ(DispatchQueue::global(priority), queue);
        // Four blocks that can only finish when all four run at the same time.
        constexpr int kBlocks = 4;
        std::latch allRunning(kBlocks);
        std::atomic<int> metOthers {0};
        std::atomic<int> labelledRight {0};
        auto group = DispatchGroup::create();
        for (int i = 0; i < kBlocks; ++i) {
            group->async(queue, [&] {
                if (DispatchQueue::current() == queue)
                    ++labelledRight;
                allRunning.count_down();
                const auto deadline = plat::HostClock::deadlineAfter(10s);
                while (!allRunning.try_wait() && plat::HostClock::now() < deadline)
                    std::this_thread::yield();
                if (allRunning.try_wait())
                    ++metOthers;
            });
        }
        ASSERT_TRUE(group->wait(20s));
        EXPECT_EQ(metOthers.load(), kBlocks);
        EXPECT_EQ(labelledRight.load(), kBlocks);
    }
}

TEST(DispatchQueueTest, GlobalQueueAddsThreadsWhenAllOfThemAreBlocked)
{
    // More blocks than the pool starts threads for, each blocked until all
    // have started: only a pool that grows past blocked threads finishes.
    const int blocks = static_cast<int>(std::max(2u, std::thread::hardware_concurrency())) + 3;
    std::latch allStarted(blocks);
    auto group = DispatchGroup::create();
    for (int i = 0; i < blocks; ++i)
        group->async(DispatchQueue::global(), [&allStarted] { allStarted.arrive_and_wait(); });
    EXPECT_TRUE(group->wait(30s));
}

TEST(DispatchQueueTest, SyncOnAGlobalQueueRunsInPlace)
{
    auto queue = DispatchQueue::global(DispatchQueue::Priority::Low);
    std::thread::id ranOn;
    std::shared_ptr<DispatchQueue> currentInside;
    queue->sync([&] {
        ranOn = std::this_thread::get_id();
        currentInside = DispatchQueue::current();
        // Not a deadlock on a concurrent queue.
        queue->sync([] {});
    });
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_EQ(currentInside, queue);
    EXPECT_EQ(DispatchQueue::current(), DispatchQueue::main());
}

TEST(DispatchQueueTest, IdleQueuesCanBeUsedFromManyThreadsAndDropped)
{
    // Queues made and dropped while their workers start and end.
    std::atomic<int> ran {0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&ran] {
            for (int i = 0; i < 50; ++i) {
                auto queue = DispatchQueue::createSerial(QStringLiteral("test.churn"));
                queue->async([&ran] { ++ran; });
                queue->sync([&ran] { ++ran; });
            }
        });
    }
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(ran.load(), 4 * 50 * 2);
}
