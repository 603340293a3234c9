#include "QLXSharedModern/Subject Observer/SubjectObserver.h"

#include "Platform/Foundation/DispatchQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

struct Listener
{
    int id = 0;
    int calls = 0;
};

std::vector<int> idsOf(const std::vector<SubjectObserver::ObserverPtr> &observers)
{
    std::vector<int> ids;
    for (const auto &observer : observers)
        ids.push_back(std::static_pointer_cast<Listener>(observer)->id);
    return ids;
}

TEST(SubjectObserverTest, KeepsObserversWeaklyOnceEachInOrder)
{
    SubjectObserver subject;
    auto first = std::make_shared<Listener>(Listener {1});
    auto second = std::make_shared<Listener>(Listener {2});
    auto third = std::make_shared<Listener>(Listener {3});
    subject.addSubjectObserver(first);
    subject.addSubjectObserver(second);
    subject.addSubjectObserver(first);
    subject.addSubjectObserver(third);
    EXPECT_EQ(idsOf(subject.observers()), (std::vector<int> {1, 2, 3}));

    subject.notifyObserversWithBlock(
        [](const auto &observer) { ++std::static_pointer_cast<Listener>(observer)->calls; });
    EXPECT_EQ(first->calls, 1);

    second.reset(); // freed without being removed
    EXPECT_EQ(idsOf(subject.observers()), (std::vector<int> {1, 3}));
    subject.removeSubjectObserver(first);
    int notified = 0;
    subject.notifyObserversWithBlock([&](const auto &) { ++notified; });
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(idsOf(subject.observers()), (std::vector<int> {3}));
}

TEST(SubjectObserverTest, EmptyCasesChangeNothing)
{
    SubjectObserver subject;
    SubjectObserver empty;
    int notified = 0;
    subject.notifyObserversWithBlock([&](const auto &) { ++notified; });
    EXPECT_EQ(notified, 0);
    subject.addObserversOf(empty);
    EXPECT_TRUE(subject.observers().empty());

    auto listener = std::make_shared<Listener>(Listener {7});
    empty.addSubjectObserver(listener);
    subject.addObserversOf(empty);
    EXPECT_EQ(idsOf(subject.observers()), (std::vector<int> {7}));
}

TEST(SubjectObserverTest, BlocksRunOnTheInstancesOwnQueue)
{
    SubjectObserver subject;
    auto listener = std::make_shared<Listener>();
    subject.addSubjectObserver(listener);
    QString label;
    subject.notifyObserversWithBlock([&](const auto &) { label = plat::DispatchQueue::currentQueueLabel(); });
    EXPECT_EQ(label, SubjectObserver::kObserverQueueName);
}

// Nested notifications: A's block notifies B, whose block notifies A again
// and changes B's observers; each runs in place, none deadlocks.
TEST(SubjectObserverTest, NestedNotificationsAcrossInstancesRunInPlace)
{
    SubjectObserver a;
    SubjectObserver b;
    auto listenerA = std::make_shared<Listener>(Listener {1});
    auto listenerB = std::make_shared<Listener>(Listener {2});
    auto late = std::make_shared<Listener>(Listener {3});
    a.addSubjectObserver(listenerA);
    b.addSubjectObserver(listenerB);
    std::vector<int> order;
    a.notifyObserversWithBlock([&](const auto &) {
        order.push_back(1);
        b.notifyObserversWithBlock([&](const auto &) {
            order.push_back(2);
            b.addSubjectObserver(late);
            a.notifyObserversWithBlock([&](const auto &) { order.push_back(3); });
        });
    });
    EXPECT_EQ(order, (std::vector<int> {1, 2, 3}));
    EXPECT_EQ(idsOf(b.observers()), (std::vector<int> {2, 3}));
}

// Each instance serialises its own notifications: while one thread is inside
// B's notification (reached from A's), another thread's notification of B
// waits for it instead of running alongside.
TEST(SubjectObserverTest, AnotherInstancesNotificationsStaySerialised)
{
    SubjectObserver a;
    SubjectObserver b;
    auto listener = std::make_shared<Listener>();
    a.addSubjectObserver(listener);
    b.addSubjectObserver(listener);
    std::atomic<int> insideB {0};
    std::atomic<int> mostInsideB {0};
    const auto enterB = [&](const auto &) {
        const int now = ++insideB;
        int seen = mostInsideB.load();
        while (now > seen && !mostInsideB.compare_exchange_weak(seen, now)) {}
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        --insideB;
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 5; ++i) {
                if (t % 2 == 0)
                    a.notifyObserversWithBlock([&](const auto &) { b.notifyObserversWithBlock(enterB); });
                else
                    b.notifyObserversWithBlock(enterB);
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(mostInsideB.load(), 1);
}

} // namespace
