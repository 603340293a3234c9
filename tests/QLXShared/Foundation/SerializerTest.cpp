// Serializer: named serial queues, re-entrant synchronous entry, delayed and
// main-thread entries, run against the real dispatch runtime and Qt main loop.
#include "QLXShared/Source/Foundation/Serializer.h"

#include "tests/support/VkTest.h"

#include "Platform/Foundation/DispatchSemaphore.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/HostClock.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr int kWaitMs = 10000;

// Runs `body` on a thread of its own while the main loop keeps turning, and
// waits for it to finish.
void runOnWorkerThread(const std::function<void()> &body)
{
    std::atomic<bool> done {false};
    std::thread worker([&] {
        body();
        done = true;
    });
    const bool finished = vktest::waitUntil([&] { return done.load(); }, kWaitMs);
    worker.join();
    ASSERT_TRUE(finished);
}

TEST(SerializerTest, NamelessSerializerIsRefusedWithNoQueueName)
{
    for (const QString &name : {QString(), QStringLiteral("")}) {
        try {
            Serializer serializer(name);
            FAIL() << "a serializer without a name was made";
        } catch (const plat::Exception &exception) {
            EXPECT_EQ(exception.name(), QStringLiteral("NoQueueName"));
            EXPECT_EQ(exception.reason(), QStringLiteral("Serializer now requires a queue name"));
        }
    }
}

TEST(SerializerTest, QueueIsLabelledWithTheName)
{
    const SerializerPtr serializer = Serializer::serializerWithQueueName(QStringLiteral("com.qlx.test.label"));
    EXPECT_EQ(serializer->queueName(), QStringLiteral("com.qlx.test.label"));
    ASSERT_TRUE(serializer->queue());
    EXPECT_EQ(serializer->queue()->label(), QStringLiteral("com.qlx.test.label"));
    EXPECT_EQ(serializer->queue(), serializer->serializationQueue());
    EXPECT_FALSE(serializer->isRunningOnSerializersQueue());
}

TEST(SerializerTest, SerializeRunsOnTheQueueAndNestedCallsRunInPlace)
{
    const SerializerPtr serializer = Serializer::serializerWithQueueName(QStringLiteral("com.qlx.test.nested"));
    std::vector<int> steps;
    bool onQueueOuter = false;
    bool onQueueInner = false;
    serializer->serialize([&] {
        onQueueOuter = serializer->isRunningOnSerializersQueue();
        steps.push_back(1);
        serializer->serialize([&] {
            onQueueInner = serializer->isRunningOnSerializersQueue();
            steps.push_back(2);
        });
        steps.push_back(3);
    });
    steps.push_back(4);
    EXPECT_TRUE(onQueueOuter);
    EXPECT_TRUE(onQueueInner);
    EXPECT_EQ(steps, (std::vector<int> {1, 2, 3, 4}));
}

TEST(SerializerTest, NestedSerializeInPlaceFromAnAsyncBlock)
{
    const SerializerPtr serializer = Serializer::serializerWithQueueName(QStringLiteral("com.qlx.test.asyncnested"));
    std::atomic<int> result {0};
    serializer->async([&] {
        int value = 1;
        serializer->serialize([&] { value = 2; });
        result = value;
    });
    ASSERT_TRUE(vktest::waitUntil([&] { return result.load() != 0; }, kWaitMs));
    EXPECT_EQ(result.load(), 2);
}

TEST(SerializerTest, OnlyTheOwnQueueIsRecognised)
{
    const SerializerPtr first = Serializer::serializerWithQueueName(QStringLiteral("com.qlx.test.first"));
    const SerializerPtr second = Serializer::serializerWithQueueName(QStringLiteral("com.qlx.test.second"));
    bool firstSeesOwn = false;
    bool firstSeesSecond = true;
    bool secondSeesOwn = false;
    first->serialize([&] {
        firstSeesOwn = first->isRunningOnSerializersQueue();
        second->serialize([&] {
            firstSeesSecond = first->isRunningOnSerializersQueue();
            secondSeesOwn = second->isRunningOnSerializersQueue();
        });
    });
    EXPECT_TRUE(firstSeesOwn);
    EXPECT_FALSE(firstSeesSecond);
    EXPECT_TRUE(secondSeesOwn);
}

TEST(SerializerTest, AsyncBlocksRunInOrderAfterTheCallReturned)
{
    const SerializerPtr serializer = Serializer::serializerWithQueueName(QStringLiteral("com.qlx.test.order"));
    const auto gate = plat::DispatchSemaphore::create(0);
    std::atomic<bool> firstRan {false};
    serializer->async([&] {
        gate->wait();
        firstRan = true;
    });
    EXPECT_FALSE(firstRan.load()); // async returned while its block waits
    std::vector<int> order;
    for (int i = 0; i < 200; ++i)
        serializer->async([&order, i] { order.push_back(i); });
    gate->signal();
    serializer->serialize([] {}); // behind every block queued above
    EXPECT_TRUE(firstRan.load());
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(order[size_t(i)], i);
}

TEST(SerializerTest, SerializeFromManyThreadsNeverOverlaps)
{
    const SerializerPtr serializer = Serializer::serializerWithQueueName(QStringLiteral("com.qlx.test.exclusive"));
    std::atomic<int> inside {0};
    std::atomic<bool> overlapped {false};
    int total = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                serializer->serialize([&] {
                    if (inside.fetch_add(1) != 0)
                        overlapped = true;
                    ++total;
                    inside.fetch_sub(1);
                });
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_FALSE(overlapped.load());
    EXPECT_EQ(total, 8 * 200);
}

TEST(SerializerTest, AsyncAfterRunsOnTheQueueNoEarlierThanTheDelay)
{
    const SerializerPtr serializer = Serializer::serializerWithQueueName(QStringLiteral("com.qlx.test.after"));
    const plat::HostClock::Ticks start = plat::HostClock::now();
    std::atomic<plat::HostClock::Ticks> ranAt {0};
    std::atomic<bool> onQueue {false};
    serializer->asyncAfter(0.1, [&] {
        onQueue = serializer->isRunningOnSerializersQueue();
        ranAt = plat::HostClock::now();
    });
    ASSERT_TRUE(vktest::waitUntil([&] { return ranAt.load() != 0; }, kWaitMs));
    EXPECT_TRUE(onQueue.load());
    EXPECT_GE(ranAt.load() - start, 100 * plat::HostClock::kTicksPerMillisecond);
}

TEST(SerializerTest, AsyncAfterKeepsTheSerializerAliveUntilTheBlockRan)
{
    SerializerPtr serializer = Serializer::serializerWithQueueName(QStringLiteral("com.qlx.test.afterlife"));
    const std::weak_ptr<Serializer> weak = serializer;
    std::atomic<bool> ran {false};
    std::atomic<bool> aliveWhenRun {false};
    serializer->asyncAfter(0.05, [&] {
        const SerializerPtr stillThere = weak.lock();
        aliveWhenRun = stillThere && stillThere->isRunningOnSerializersQueue();
        ran = true;
    });
    serializer.reset();
    ASSERT_TRUE(vktest::waitUntil([&] { return ran.load(); }, kWaitMs));
    EXPECT_TRUE(aliveWhenRun.load());
    EXPECT_TRUE(vktest::waitUntil([&] { return weak.expired(); }, kWaitMs));
}

TEST(SerializerTest, AsyncAfterWithoutDelayQueuesAtOnce)
{
    const SerializerPtr serializer = Serializer::serializerWithQueueName(QStringLiteral("com.qlx.test.nodelay"));
    std::vector<int> order;
    serializer->asyncAfter(0, [&] { order.push_back(1); });
    serializer->asyncAfter(-1, [&] { order.push_back(2); });
    serializer->async([&] { order.push_back(3); });
    serializer->serialize([] {});
    EXPECT_EQ(order, (std::vector<int> {1, 2, 3}));
}

TEST(SerializerTest, WithoutAQueueTheEntriesDoNothing)
{
    const SerializerPtr serializer = Serializer::serializerWithQueueName(QStringLiteral("com.qlx.test.noqueue"));
    serializer->setSerializationQueue(nullptr);
    bool ran = false;
    serializer->serialize([&] { ran = true; });
    serializer->async([&] { ran = true; });
    serializer->asyncAfter(0.01, [&] { ran = true; });
    vktest::spinEventLoop(100);
    EXPECT_FALSE(ran);
    EXPECT_FALSE(serializer->queue());
}

TEST(SerializerTest, ReplacedQueueAndRenamedSerializerStillRunNestedCallsInPlace)
{
    const SerializerPtr serializer = Serializer::serializerWithQueueName(QStringLiteral("com.qlx.test.rename"));
    const plat::DispatchQueuePtr oldQueue = serializer->queue();
    serializer->setQueueName(QStringLiteral("com.qlx.test.renamed"));
    serializer->setSerializationQueue(plat::DispatchQueue::createSerial(QStringLiteral("com.qlx.test.replacement")));
    EXPECT_EQ(serializer->queueName(), QStringLiteral("com.qlx.test.renamed"));
    EXPECT_NE(serializer->queue(), oldQueue);

    QString ranOn;
    bool innerRan = false;
    serializer->serialize([&] {
        ranOn = plat::DispatchQueue::currentQueueLabel();
        serializer->serialize([&] { innerRan = true; });
    });
    EXPECT_EQ(ranOn, QStringLiteral("com.qlx.test.replacement"));
    EXPECT_TRUE(innerRan);

    // The old queue no longer counts as the serializer's.
    bool oldCounts = true;
    oldQueue->sync([&] { oldCounts = serializer->isRunningOnSerializersQueue(); });
    EXPECT_FALSE(oldCounts);

    EXPECT_THROW(serializer->setQueueName(QString()), plat::Exception);
    EXPECT_EQ(serializer->queueName(), QStringLiteral("com.qlx.test.renamed"));
}

TEST(SerializerTest, DispatchTimeForSecondsAddsTruncatedNanoseconds)
{
    const plat::HostClock::Ticks before = plat::HostClock::now();
    const plat::HostClock::Ticks time = Serializer::dispatchTimeForSeconds(1.5f);
    const plat::HostClock::Ticks after = plat::HostClock::now();
    EXPECT_GE(time, before + 1'500'000'000ull);
    EXPECT_LE(time, after + 1'500'000'000ull);

    const plat::HostClock::Ticks earlier = Serializer::dispatchTimeForSeconds(-0.5f);
    EXPECT_LE(earlier, plat::HostClock::now() - 500'000'000ull);
    EXPECT_GE(Serializer::dispatchTimeForSeconds(1e30f), after); // saturates, no overflow
}

TEST(SerializerTest, MainEntriesOnTheMainThread)
{
    ASSERT_TRUE(Serializer::isMainQueue());

    bool inPlace = false;
    Serializer::dispatchOnMainIfRequired([&] { inPlace = true; });
    EXPECT_TRUE(inPlace);

    bool syncInPlace = false;
    Serializer::dispatchSyncOnMainIfRequired([&] { syncInPlace = true; });
    EXPECT_TRUE(syncInPlace);

    bool queued = false;
    Serializer::asyncOnMain([&] { queued = true; });
    EXPECT_FALSE(queued);
    EXPECT_TRUE(vktest::waitUntil([&] { return queued; }, kWaitMs));

    bool negativeDelay = false;
    Serializer::asyncDelayedOnMainAfter(-1.0f, [&] { negativeDelay = true; });
    EXPECT_FALSE(negativeDelay);
    EXPECT_TRUE(vktest::waitUntil([&] { return negativeDelay; }, kWaitMs));

    // Empty blocks are ignored.
    Serializer::dispatchOnMainIfRequired({});
    Serializer::dispatchSyncOnMainIfRequired({});
    Serializer::asyncOnMain({});
    Serializer::asyncDelayedOnMainAfter(0.01f, {});
}

TEST(SerializerTest, AsyncDelayedOnMainRunsOnTheMainThreadAfterTheDelay)
{
    const plat::HostClock::Ticks start = plat::HostClock::now();
    plat::HostClock::Ticks ranAt = 0;
    bool onMain = false;
    Serializer::asyncDelayedOnMainAfter(0.1f, [&] {
        onMain = QThread::currentThread() == QCoreApplication::instance()->thread();
        ranAt = plat::HostClock::now();
    });
    ASSERT_TRUE(vktest::waitUntil([&] { return ranAt != 0; }, kWaitMs));
    EXPECT_TRUE(onMain);
    EXPECT_GE(ranAt - start, 100 * plat::HostClock::kTicksPerMillisecond);
}

TEST(SerializerTest, MainEntriesFromAnotherThread)
{
    std::atomic<bool> asyncRanOnMain {false};
    bool syncRanOnMain = false;
    bool syncDoneBeforeReturn = false;
    bool workerIsMain = true;
    runOnWorkerThread([&] {
        workerIsMain = Serializer::isMainQueue();
        Serializer::dispatchOnMainIfRequired([&] { asyncRanOnMain = Serializer::isMainQueue(); });
        Serializer::dispatchSyncOnMainIfRequired([&] { syncRanOnMain = Serializer::isMainQueue(); });
        syncDoneBeforeReturn = syncRanOnMain;
    });
    EXPECT_FALSE(workerIsMain);
    EXPECT_TRUE(syncRanOnMain);
    EXPECT_TRUE(syncDoneBeforeReturn);
    EXPECT_TRUE(vktest::waitUntil([&] { return asyncRanOnMain.load(); }, kWaitMs));
}

TEST(SerializerTest, SyncOnMainFromASerializerBlockCalledOnTheMainThreadRunsInPlace)
{
    // serialize() from the main thread runs the block on the main thread;
    // hopping to the main thread from there must not wait for itself.
    const SerializerPtr serializer = Serializer::serializerWithQueueName(QStringLiteral("com.qlx.test.mainhop"));
    bool ran = false;
    serializer->serialize([&] { Serializer::dispatchSyncOnMainIfRequired([&] { ran = true; }); });
    EXPECT_TRUE(ran);
}

} // namespace
