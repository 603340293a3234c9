#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/NotificationCenter.h"

#include "tests/support/VkTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

using plat::DispatchQueue;
using plat::Notification;
using plat::NotificationCenter;
using plat::NotificationObject;
using plat::ObservationToken;

namespace {

// A sender with two polymorphic bases, so base and derived pointers differ.
struct Described
{
    virtual ~Described() = default;
    int description = 1;
};
struct Counted
{
    virtual ~Counted() = default;
    int count = 2;
};
struct Sender : Described, Counted
{};

// Records the order in which observers ran.
struct Log
{
    std::mutex mutex;
    std::vector<QString> entries;

    void add(const QString &entry)
    {
        std::lock_guard lock(mutex);
        entries.push_back(entry);
    }
    std::vector<QString> take()
    {
        std::lock_guard lock(mutex);
        return std::exchange(entries, {});
    }
};

NotificationCenter::Block record(Log &log, const QString &tag)
{
    return [&log, tag](const Notification &n) { log.add(tag + QLatin1Char(':') + n.name()); };
}

std::vector<QString> texts(std::initializer_list<const char *> list)
{
    std::vector<QString> result;
    for (const char *entry : list)
        result.push_back(QString::fromUtf8(entry));
    return result;
}

// Waits until every block queued on `queue` before this call has run.
void drainDeliveryQueue(const plat::DispatchQueuePtr &queue)
{
    queue->sync([] {});
}

} // namespace

TEST(NotificationCenter, DeliversByNameInRegistrationOrder)
{
    NotificationCenter center;
    Log log;
    auto a = center.addObserver("changed", {}, record(log, "a"));
    auto all = center.addObserver({}, {}, record(log, "all"));
    auto b = center.addObserver("changed", {}, record(log, "b"));
    auto other = center.addObserver("other", {}, record(log, "other"));

    center.post("changed");
    center.post("other", {}, {{"k", 1}});
    center.post("unobserved");

    EXPECT_EQ(log.take(),
              texts({"a:changed", "all:changed", "b:changed", "all:other", "other:other", "all:unobserved"}));
}

TEST(NotificationCenter, PassesObjectAndUserInfo)
{
    NotificationCenter center;
    auto sender = std::make_shared<Sender>();
    Notification received;
    auto token = center.addObserver("n", {}, [&](const Notification &n) { received = n; });

    center.post("n", sender, {{"count", 3}, {"label", "x"}});

    EXPECT_EQ(received.name(), "n");
    EXPECT_EQ(received.userInfo().value("count").toInt(), 3);
    EXPECT_EQ(received.userInfo().value("label").toString(), "x");
    EXPECT_EQ(received.object().objectAs<Sender>(), sender);
    EXPECT_TRUE(received.object().is(sender.get()));
    EXPECT_TRUE(received.object().is(static_cast<Counted *>(sender.get())));
}

TEST(NotificationCenter, FiltersBySender)
{
    auto sender = std::make_shared<Sender>();
    auto otherSender = std::make_shared<Sender>();
    Counted *senderAsBase = sender.get();

    struct Case
    {
        const char *title;
        NotificationObject posted;
        NotificationObject filter;
        bool delivered;
    };
    const std::vector<Case> cases = {
        {"any sender passes a null filter", sender, {}, true},
        {"no sender passes a null filter", {}, {}, true},
        {"same shared object", sender, sender, true},
        {"posted as a base pointer, filtered by the shared object", senderAsBase, sender, true},
        {"posted shared, filtered by a raw derived pointer", sender, sender.get(), true},
        {"another object", otherSender, sender, false},
        {"no sender with an object filter", {}, sender, false},
        {"equal text", QStringLiteral("node"), QStringLiteral("node"), true},
        {"other text", QStringLiteral("node"), QStringLiteral("mixer"), false},
        {"number value", NotificationObject::fromValue(quint64(0x1008)), NotificationObject::fromValue(quint64(0x1008)),
         true},
        {"text sender with an object filter", QStringLiteral("node"), sender, false},
    };
    for (const Case &c : cases) {
        NotificationCenter center;
        int calls = 0;
        auto token = center.addObserver("n", c.filter, [&](const Notification &) { ++calls; });
        center.post("n", c.posted);
        EXPECT_EQ(calls, c.delivered ? 1 : 0) << c.title;
    }
}

TEST(NotificationCenter, SenderFilterDoesNotKeepTheObjectAlive)
{
    NotificationCenter center;
    auto sender = std::make_shared<Sender>();
    std::weak_ptr<Sender> weak = sender;
    auto token = center.addObserver("n", sender, [](const Notification &) {});
    sender.reset();
    EXPECT_TRUE(weak.expired());
}

TEST(NotificationCenter, SynchronousObserversRunOnThePostingThread)
{
    NotificationCenter center;
    std::thread::id observedOn;
    auto token = center.addObserver("n", {}, [&](const Notification &) { observedOn = std::this_thread::get_id(); });

    std::thread::id postedOn;
    std::thread poster([&] {
        postedOn = std::this_thread::get_id();
        center.post("n");
    });
    poster.join();
    EXPECT_EQ(observedOn, postedOn);
}

TEST(NotificationCenter, QueueObserversRunOnTheirQueueInPostingOrder)
{
    NotificationCenter center;
    auto queue = DispatchQueue::createSerial("test.notifications.delivery");
    Log log;
    std::atomic<bool> onQueue {true};
    auto token = center.addObserver("n", {}, queue, [&](const Notification &n) {
        onQueue = onQueue && queue->isCurrent();
        log.add(n.userInfo().value("i").toString());
    });

    for (int i = 0; i < 5; ++i)
        center.post("n", {}, {{"i", i}});
    drainDeliveryQueue(queue);

    EXPECT_TRUE(onQueue);
    EXPECT_EQ(log.take(), texts({"0", "1", "2", "3", "4"}));
}

TEST(NotificationCenter, MainQueueObserversRunOnTheMainThread)
{
    NotificationCenter center;
    std::atomic<int> calls {0};
    std::atomic<bool> onMain {false};
    auto token = center.addObserver("n", {}, DispatchQueue::main(), [&](const Notification &) {
        onMain = DispatchQueue::isMainThread();
        ++calls;
    });
    std::thread([&] { center.post("n"); }).join();
    ASSERT_TRUE(vktest::waitUntil([&] { return calls == 1; }));
    EXPECT_TRUE(onMain);
}

TEST(NotificationCenter, QueuedDeliveryKeepsTheSenderAlive)
{
    NotificationCenter center;
    auto queue = DispatchQueue::createSerial("test.notifications.lifetime");
    std::shared_ptr<Sender> received;
    auto token = center.addObserver("n", {}, queue,
                                    [&](const Notification &n) { received = n.object().objectAs<Sender>(); });

    std::mutex gate;
    std::unique_lock hold(gate);
    queue->async([&] { std::lock_guard wait(gate); }); // holds the queue until we release it
    auto sender = std::make_shared<Sender>();
    std::weak_ptr<Sender> weak = sender;
    center.post("n", sender);
    sender.reset();
    EXPECT_FALSE(weak.expired());
    hold.unlock();
    drainDeliveryQueue(queue);

    ASSERT_NE(received, nullptr);
    received.reset();
    EXPECT_TRUE(weak.expired());
}

TEST(NotificationCenter, ObserverRemovingItselfIsNotCalledAgain)
{
    NotificationCenter center;
    Log log;
    ObservationToken self;
    self = center.addObserver("n", {}, [&](const Notification &) {
        log.add("self");
        self.cancel();
    });
    auto later = center.addObserver("n", {}, record(log, "later"));

    center.post("n");
    center.post("n");

    EXPECT_FALSE(self.isActive());
    EXPECT_EQ(log.take(), texts({"self", "later:n", "later:n"}));
}

TEST(NotificationCenter, ObserverRemovedByAnEarlierOneIsNotCalledInTheSamePost)
{
    NotificationCenter center;
    Log log;
    ObservationToken second;
    auto first = center.addObserver("n", {}, [&](const Notification &) {
        log.add("first");
        second.cancel();
    });
    second = center.addObserver("n", {}, record(log, "second"));
    auto third = center.addObserver("n", {}, record(log, "third"));

    center.post("n");

    EXPECT_EQ(log.take(), texts({"first", "third:n"}));
}

TEST(NotificationCenter, ObserversMayPostAndAddFromInsideACallback)
{
    NotificationCenter center;
    Log log;
    std::vector<ObservationToken> added;
    auto outer = center.addObserver("outer", {}, [&](const Notification &) {
        log.add("outer");
        added.push_back(center.addObserver("outer", {}, record(log, "added")));
        center.post("inner");
    });
    auto inner = center.addObserver("inner", {}, record(log, "inner"));

    center.post("outer");
    EXPECT_EQ(log.take(), texts({"outer", "inner:inner"})); // the observer added during the post waits for the next one

    outer.cancel();
    center.post("outer");
    EXPECT_EQ(log.take(), texts({"added:outer"}));
}

TEST(NotificationCenter, TokenEndsTheObservation)
{
    NotificationCenter center;
    int calls = 0;
    {
        auto token = center.addObserver("n", {}, [&](const Notification &) { ++calls; });
        EXPECT_TRUE(token.isActive());
        center.post("n");
    }
    center.post("n");
    EXPECT_EQ(calls, 1);

    // Assigning over a token ends the registration it held.
    auto token = center.addObserver("n", {}, [&](const Notification &) { calls += 10; });
    token = center.addObserver("n", {}, [&](const Notification &) { calls += 100; });
    center.post("n");
    EXPECT_EQ(calls, 101);

    NotificationCenter::removeObserver(token);
    EXPECT_FALSE(token.isActive());
    center.post("n");
    EXPECT_EQ(calls, 101);
}

TEST(NotificationCenter, TokenOutlivingItsCenterIsHarmless)
{
    ObservationToken token;
    {
        NotificationCenter center;
        token = center.addObserver("n", {}, [](const Notification &) {});
        EXPECT_TRUE(token.isActive());
    }
    EXPECT_FALSE(token.isActive());
    token.cancel();
}

TEST(NotificationCenter, RemovalDropsNotificationsAlreadyQueued)
{
    NotificationCenter center;
    auto queue = DispatchQueue::createSerial("test.notifications.queued");
    std::atomic<int> calls {0};
    auto token = center.addObserver("n", {}, queue, [&](const Notification &) { ++calls; });

    std::mutex gate;
    std::unique_lock hold(gate);
    queue->async([&] { std::lock_guard wait(gate); });
    for (int i = 0; i < 3; ++i)
        center.post("n");
    token.cancel();
    hold.unlock();
    drainDeliveryQueue(queue);

    EXPECT_EQ(calls, 0);
}

TEST(NotificationCenter, RemovalWaitsForACallRunningOnAnotherThread)
{
    NotificationCenter center;
    auto queue = DispatchQueue::createSerial("test.notifications.inflight");
    std::atomic<bool> entered {false};
    std::atomic<bool> finished {false};
    std::atomic<bool> release {false};
    auto token = center.addObserver("n", {}, queue, [&](const Notification &) {
        entered = true;
        while (!release)
            std::this_thread::yield();
        finished = true;
    });
    center.post("n");
    while (!entered)
        std::this_thread::yield();

    // The callback is running on the queue; cancel() must not return before it ends.
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        release = true;
    });
    token.cancel();
    EXPECT_TRUE(finished);
    releaser.join();
}

TEST(NotificationCenter, ConcurrentPostsAndRemovalsNeverCallARemovedObserver)
{
    NotificationCenter center;
    constexpr int kRounds = 200;
    std::atomic<bool> stop {false};
    std::atomic<int> callsAfterRemoval {0};

    std::vector<std::thread> posters;
    for (int p = 0; p < 3; ++p) {
        posters.emplace_back([&] {
            while (!stop)
                center.post("n");
        });
    }
    for (int round = 0; round < kRounds; ++round) {
        auto removed = std::make_shared<std::atomic<bool>>(false);
        auto token = center.addObserver("n", {}, [&callsAfterRemoval, removed](const Notification &) {
            if (*removed)
                ++callsAfterRemoval;
        });
        std::this_thread::yield();
        token.cancel();
        *removed = true;
    }
    stop = true;
    for (auto &poster : posters)
        poster.join();
    EXPECT_EQ(callsAfterRemoval, 0);
}

TEST(NotificationCenter, DefaultCenterIsOneInstance)
{
    EXPECT_EQ(&NotificationCenter::defaultCenter(), &NotificationCenter::defaultCenter());
    int calls = 0;
    auto token = NotificationCenter::defaultCenter().addObserver("test.default", {},
                                                                 [&](const Notification &) { ++calls; });
    NotificationCenter::defaultCenter().post("test.default");
    EXPECT_EQ(calls, 1);
}

// Removing an observer on the main thread while its callback, posted on a
// worker, waits for the main queue: removal must not wait for it. A hang
// would stall the whole suite, so a watchdog ends the process instead.
TEST(NotificationCenterCancelling, RemovalOnTheMainThreadDoesNotWaitForACallbackHoppingToIt)
{
    NotificationCenter center;
    std::atomic<bool> entered {false};
    std::atomic<bool> finished {false};
    auto token = center.addObserver("n", {}, [&](const Notification &) {
        entered = true;
        DispatchQueue::main()->sync([] {});
        finished = true;
    });
    std::thread poster([&] { center.post("n"); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!entered && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_TRUE(entered);

    std::atomic<bool> cancelled {false};
    std::thread watchdog([&] {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!cancelled && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!cancelled) {
            std::fprintf(stderr, "deadlock: removing the observer waited for a callback waiting for the main queue\n");
            std::_Exit(1);
        }
    });
    token.cancel();
    cancelled = true;
    watchdog.join();
    EXPECT_FALSE(token.isActive());
    EXPECT_TRUE(vktest::waitUntil([&] { return finished.load(); }));
    poster.join();
}
