#include "QLXSharedEditing/Source/RedrawNotification/RedrawPriority.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueue.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueueObserver.h"

#include "tests/QLXSharedEditing/RedrawNotification/ManualRedrawScheduler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <new>
#include <thread>

namespace {

class RedrawRecordingObserver : public RedrawQueueObserver
{
public:
    explicit RedrawRecordingObserver(std::vector<int> *order = nullptr, int tag = 0)
        : m_order(order)
        , m_tag(tag)
    {}
    void redrawQueueNotification(const RedrawReasonPtr &reason) override
    {
        std::lock_guard lock(m_mutex);
        m_received.push_back(reason);
        if (m_order)
            m_order->push_back(m_tag);
        m_changed.notify_all();
    }
    std::vector<RedrawReasonPtr> received()
    {
        std::lock_guard lock(m_mutex);
        return m_received;
    }
    bool waitForCount(std::size_t count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(5), [&] { return m_received.size() >= count; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<RedrawReasonPtr> m_received;
    std::vector<int> *m_order;
    int m_tag;
};

class NamedObserver : public RedrawRecordingObserver
{
public:
    explicit NamedObserver(QStringList names)
        : m_names(std::move(names))
    {}
    QStringList redrawObserverClassNames() const override { return m_names; }

private:
    QStringList m_names;
};

class RedrawQueueManualTest : public ::testing::Test
{
protected:
    std::shared_ptr<ManualRedrawScheduler> clock = std::make_shared<ManualRedrawScheduler>();
    RedrawQueuePtr queue = std::make_shared<RedrawQueue>(clock);
    std::shared_ptr<RedrawRecordingObserver> observer = std::make_shared<RedrawRecordingObserver>();

    void SetUp() override { queue->registerObserver(observer, kRedrawAll, 50); }
};

} // namespace

TEST_F(RedrawQueueManualTest, ReasonsInOneIntervalBecomeOneDelivery)
{
    queue->queueRedrawNotificationWithReason(RedrawReason::reasonWithFlags(0x4));
    queue->queueRedrawNotificationWithReason(RedrawReason::reasonWithFlags(0x80));
    queue->queueRedrawNotificationWithReason(RedrawReason::reasonWithFlags(0x80, true));
    EXPECT_EQ(clock->pendingDelayed(), 1u);
    EXPECT_DOUBLE_EQ(clock->lastDelay(), 1.0 / 60.0);
    clock->fireDelayed();
    const auto received = observer->received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0]->redrawFlags(), 0x84u);
    EXPECT_TRUE(received[0]->animate());
    EXPECT_EQ(std::dynamic_pointer_cast<AccumulatingReason>(received[0])->unionedReasons().size(), 3u);
    EXPECT_FALSE(queue->sendQueueTime().has_value());
}

TEST_F(RedrawQueueManualTest, EqualReasonsAreHeldOnceAndOnlyTheFirstHandlerRuns)
{
    int first = 0, second = 0;
    auto make = [](int *counter) {
        return RedrawReason::reasonWithFlags(kRedrawTrim, false, QStringLiteral("trim"), "/x/Group.cpp", 12,
                                             [counter](const RedrawReasonPtr &) { ++*counter; });
    };
    queue->queueRedrawNotificationWithReason(make(&first));
    queue->queueRedrawNotificationWithReason(make(&second));
    clock->fireDelayed();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
}

TEST_F(RedrawQueueManualTest, MasksAndPrioritiesChooseAndOrderTheReceivers)
{
    std::vector<int> order;
    auto a = std::make_shared<RedrawRecordingObserver>(&order, 100);
    auto b = std::make_shared<RedrawRecordingObserver>(&order, 2);
    auto c = std::make_shared<RedrawRecordingObserver>(&order, 5);
    auto playheadOnly = std::make_shared<RedrawRecordingObserver>(&order, -1);
    queue->deregisterObserver(observer.get());
    queue->registerObserver(a, kRedrawAll, 100);
    queue->registerObserver(b, kRedrawAll, 2);
    queue->registerObserver(c, kRedrawAll, 5);
    queue->registerObserver(playheadOnly, kRedrawPlayheadMoved, 1);
    queue->queueRedrawNotificationWithReason(RedrawReason::reasonWithFlags(kRedrawSegmentsMoved));
    clock->fireDelayed();
    EXPECT_EQ(order, (std::vector<int> {2, 5, 100}));
    EXPECT_TRUE(playheadOnly->received().empty());
}

TEST_F(RedrawQueueManualTest, RegisteringTwiceMergesMaskAndReplacesPriority)
{
    auto other = std::make_shared<RedrawRecordingObserver>();
    queue->registerObserver(other, 0x1, 3);
    queue->registerObserver(other, 0x2, 7);
    int matches = 0;
    for (const auto &registration : queue->registeredObservers()) {
        if (registration->observer() == other) {
            ++matches;
            EXPECT_EQ(registration->flags(), 0x3u);
            EXPECT_EQ(registration->priority(), 7);
            EXPECT_TRUE(registration->description().contains(QStringLiteral("self.priority=3")));
        }
    }
    EXPECT_EQ(matches, 1);
}

TEST_F(RedrawQueueManualTest, DefaultPriorityFollowsTheClassAndItsAncestors)
{
    struct Case
    {
        QStringList names;
        int priority;
    };
    const Case cases[] = {
        {{QStringLiteral("TimelinesContainerViewController")}, 2},
        {{QStringLiteral("MyTrackView"), QStringLiteral("TopLevelTrackViewController")}, 3},
        {{QStringLiteral("SelectionViewController"), QStringLiteral("TopLevelScrollView")}, 5},
        {{QStringLiteral("TrackGroupingController")}, 10},
        {{QStringLiteral("TopLevelScrollView")}, 20},
        {{QStringLiteral("InspectorView")}, 100},
        {{}, 100},
    };
    for (const Case &c : cases) {
        auto named = std::make_shared<NamedObserver>(c.names);
        queue->registerObserver(named, kRedrawAll);
        for (const auto &registration : queue->registeredObservers()) {
            if (registration->observer() == named) {
                EXPECT_EQ(registration->priority(), c.priority) << c.names.join(QStringLiteral(",")).toStdString();
            }
        }
    }
}

TEST_F(RedrawQueueManualTest, CoalescingHoldsDeliveriesUntilTheCountReturnsToZero)
{
    queue->incrementCoalesceCount(QStringLiteral("test"));
    queue->incrementCoalesceCount(QStringLiteral("test"));
    queue->queueRedrawNotificationWithReason(RedrawReason::reasonWithFlags(kRedrawTrim));
    queue->decrementCoalesceCount(QStringLiteral("test"));
    clock->fireAll();
    EXPECT_TRUE(observer->received().empty());
    EXPECT_TRUE(queue->reasonsWereQueuedDuringCoalesce());

    queue->decrementCoalesceCount(QStringLiteral("test"));
    queue->decrementCoalesceCount(QStringLiteral("extra decrement is harmless"));
    EXPECT_EQ(queue->coalesceCount(), 0);
    clock->fireAll();
    ASSERT_EQ(observer->received().size(), 1u);
    EXPECT_EQ(observer->received()[0]->redrawFlags(), kRedrawTrim);
}

TEST_F(RedrawQueueManualTest, HandlersRunOnceWhenCoalescingBeginsAfterScheduling)
{
    int handled = 0;
    queue->queueRedrawNotificationWithReason(RedrawReason::reasonWithFlags(
        kRedrawUndo, false, QStringLiteral("undo"), __FILE__, __LINE__, [&](const RedrawReasonPtr &) { ++handled; }));
    queue->incrementCoalesceCount(QStringLiteral("late bulk edit"));
    clock->fireAll();
    EXPECT_EQ(handled, 1);
    queue->decrementCoalesceCount(QStringLiteral("late bulk edit"));
    clock->fireAll();
    EXPECT_EQ(handled, 1);
    // The views still hear the flags once the bulk edit is over.
    ASSERT_EQ(observer->received().size(), 2u);
    EXPECT_TRUE(observer->received()[1]->hasFlags(kRedrawUndo));
}

TEST_F(RedrawQueueManualTest, EmptyReasonWaitsWithItsHandlerForAReasonWithFlags)
{
    int handled = 0;
    auto reason = RedrawReason::reasonWithFlags(0, false, QStringLiteral("nothing"), __FILE__, __LINE__,
                                                [&](const RedrawReasonPtr &) { ++handled; });
    queue->queueRedrawNotificationWithReason(reason);
    clock->fireAll();
    EXPECT_EQ(handled, 0);
    EXPECT_TRUE(observer->received().empty());
    queue->queueRedrawNotificationWithReason(RedrawReason::reasonWithFlags(kRedrawTrim));
    clock->fireAll();
    EXPECT_EQ(handled, 1);
}

TEST_F(RedrawQueueManualTest, VanishedObserversAreSkippedAndForgotten)
{
    auto shortLived = std::make_shared<RedrawRecordingObserver>();
    queue->registerObserver(shortLived, kRedrawAll, 1);
    queue->registerObserver(nullptr, kRedrawAll, 1);
    shortLived.reset();
    queue->queueRedrawNotificationWithReason(RedrawReason::reasonWithFlags(kRedrawTrim));
    clock->fireAll();
    EXPECT_EQ(queue->registeredObservers().size(), 1u);
    EXPECT_EQ(observer->received().size(), 1u);
}

// Registrations are found by the observer's address: a destructor that
// deregisters (its weak reference has expired by then) leaves nothing behind,
// removals keep the order of the rest, and a new object at the address of
// one that went without deregistering is a new registration.
TEST_F(RedrawQueueManualTest, RegistrationsFollowTheObserversAddress)
{
    struct Leaving : RedrawRecordingObserver
    {
        Leaving(RedrawQueue *queue, std::vector<int> *order, int tag)
            : RedrawRecordingObserver(order, tag)
            , queue(queue)
        {}
        ~Leaving() override { queue->deregisterObserver(this); }
        RedrawQueue *queue;
    };
    queue->deregisterObserver(observer.get());
    std::vector<int> order;
    std::vector<std::shared_ptr<RedrawQueueObserver>> kept;
    for (int tag = 0; tag < 6; ++tag) {
        kept.push_back(std::make_shared<Leaving>(queue.get(), &order, tag));
        queue->registerObserver(kept.back(), kRedrawAll, 7);
    }
    kept[1].reset();
    kept[4].reset();
    EXPECT_EQ(queue->registeredObservers().size(), 4u);
    auto late = std::make_shared<RedrawRecordingObserver>(&order, 9);
    queue->registerObserver(late, kRedrawAll, 7);
    queue->queueRedrawNotificationWithReason(RedrawReason::reasonWithFlags(kRedrawTrim));
    clock->fireAll();
    EXPECT_EQ(order, (std::vector<int> {0, 2, 3, 5, 9}));

    // One object leaves without deregistering; another takes its place in
    // memory and registers for other flags only.
    alignas(RedrawRecordingObserver) unsigned char place[sizeof(RedrawRecordingObserver)];
    const auto destroyOnly = [](RedrawRecordingObserver *gone) { gone->~RedrawRecordingObserver(); };
    std::shared_ptr<RedrawRecordingObserver> first(new (place) RedrawRecordingObserver(&order, 20), destroyOnly);
    queue->registerObserver(first, kRedrawTrim, 1);
    first.reset();
    std::shared_ptr<RedrawRecordingObserver> second(new (place) RedrawRecordingObserver(&order, 21), destroyOnly);
    queue->registerObserver(second, kRedrawUndo, 1);
    int forSecond = 0;
    for (const auto &registration : queue->registeredObservers()) {
        if (registration->identity() != second.get())
            continue;
        ++forSecond;
        EXPECT_EQ(registration->flags(), kRedrawUndo) << "not merged with the gone one's";
        EXPECT_EQ(registration->observer(), second);
    }
    EXPECT_EQ(forSecond, 1);
    order.clear();
    queue->queueRedrawNotificationWithReason(RedrawReason::reasonWithFlags(kRedrawTrim));
    clock->fireAll();
    EXPECT_EQ(order, (std::vector<int> {0, 2, 3, 5, 9}));
    order.clear();
    queue->queueRedrawNotificationWithReason(RedrawReason::reasonWithFlags(kRedrawUndo));
    clock->fireAll();
    EXPECT_EQ(order, (std::vector<int> {21, 0, 2, 3, 5, 9}));
    queue->deregisterObserver(second.get());
    second.reset();
    queue->deregisterObserver(nullptr);
    EXPECT_EQ(queue->registeredObservers().size(), 5u);
}

TEST_F(RedrawQueueManualTest, ClearedDeliveryIsDroppedAndTheNextGoesOut)
{
    queue->queueRedrawNotificationWithReason(RedrawReason::reasonWithFlags(kRedrawTrim));
    queue->clearPendingNotifications();
    clock->fireAll();
    EXPECT_TRUE(observer->received().empty());
    queue->queueRedrawNotificationWithReason(RedrawReason::reasonWithFlags(kRedrawUndo));
    clock->fireAll();
    ASSERT_EQ(observer->received().size(), 1u);
    EXPECT_EQ(observer->received()[0]->redrawFlags(), kRedrawUndo);
}

TEST_F(RedrawQueueManualTest, AnAccumulationQueuedAgainCarriesOnlyItsFlags)
{
    int handled = 0;
    auto accumulated = AccumulatingReason::empty();
    auto inner = RedrawReason::reasonWithFlags(kRedrawTrim, false, QStringLiteral("x"), __FILE__, __LINE__,
                                               [&](const RedrawReasonPtr &) { ++handled; });
    inner->setUserInfo({{kReasonUserInfoAffectedObject, 7}});
    accumulated->accumulateReason(inner);
    EXPECT_EQ(accumulated->userInfo().value(kReasonUserInfoAffectedObject).toInt(), 7);
    queue->queueRedrawNotificationWithReason(accumulated);
    clock->fireAll();
    ASSERT_EQ(observer->received().size(), 1u);
    EXPECT_EQ(observer->received()[0]->redrawFlags(), kRedrawTrim);
    EXPECT_TRUE(observer->received()[0]->userInfo().isEmpty());
    EXPECT_EQ(handled, 0);
}

TEST(RedrawReasonTest, EqualityHashCopyAndFlagQueries)
{
    auto a = RedrawReason::reasonWithFlags(kRedrawTrim, true, QStringLiteral("m"), "/a/b/File.cpp", 3);
    auto b = RedrawReason::reasonWithFlags(kRedrawTrim, true, QStringLiteral("m"), "/other/File.cpp", 3);
    EXPECT_TRUE(a->isEqual(*b));
    EXPECT_EQ(a->hash(), b->hash());
    auto copy = a->copy();
    EXPECT_FALSE(copy->isEqual(*a));
    EXPECT_FALSE(copy->originatingLocation().has_value());
    EXPECT_EQ(copy->redrawFlags(), kRedrawTrim);
    EXPECT_FALSE(AccumulatingReason::empty()->isEqual(*RedrawReason::empty()));
    EXPECT_TRUE(RedrawReason::empty()->isEqual(*RedrawReason::reasonWithFlags(0)));

    EXPECT_TRUE(RedrawReason::reasonWithFlags(kRedrawAll)->isFull());
    EXPECT_FALSE(RedrawReason::reasonWithFlags(kRedrawThumbnailsForce * 2 - 1)->isFull());
    EXPECT_TRUE(RedrawReason::empty()->hasFlags(0));
    EXPECT_FALSE(RedrawReason::reasonWithFlags(kRedrawAll)->hasAnyFlags(0));
    EXPECT_EQ(RedrawReason::flagsRepresentingTrackRelayout(), 0xA40u);
    EXPECT_EQ(RedrawReason::flagsRepresentingChangesToTrackHeight(), 0x8A78u);
    EXPECT_TRUE(
        RedrawReason::reasonWithFlags(kRedrawSegmentsMovedInZOrder)->representsTrackRelayoutDueToHeightChange());
}

TEST(RedrawReasonTest, DescriptionNamesFlagsInOrderWithMarkerAndOrigin)
{
    auto reason = RedrawReason::reasonWithFlags(kRedrawUndo | kRedrawSegmentsMoved | kRedrawThumbnailsForce, true,
                                                QStringLiteral("undoSplit"), "/src/GroupSegment.cpp", 42);
    EXPECT_EQ(reason->description(),
              QStringLiteral(" [Animated]moved segment, undo (undoSplit in GroupSegment.cpp:42)"));
    EXPECT_EQ(
        RedrawReason::reasonWithFlags(kRedrawSegmentInsertedInitial | kRedrawSegmentInsertDueToCut)->description(),
        QStringLiteral("cut, initial insert"));
    auto accumulated = AccumulatingReason::empty();
    accumulated->accumulateReason(RedrawReason::reasonWithFlags(kRedrawTrim));
    accumulated->accumulateReason(RedrawReason::reasonWithFlags(kRedrawUndo));
    EXPECT_EQ(accumulated->description(), QStringLiteral("trim, undo"));
}

TEST(RedrawQueueDispatchTest, DeliversOnTheDispatchQueuesAndTheDefaultQueueCanBeReplaced)
{
    auto queue = RedrawQueue::defaultRedrawQueue();
    EXPECT_EQ(queue, RedrawQueue::defaultRedrawQueue());
    auto observer = std::make_shared<RedrawRecordingObserver>();
    queue->registerObserver(observer, kRedrawTrim, 1);
    std::atomic<int> handled {0};
    std::vector<std::thread> posters;
    for (int i = 0; i < 4; ++i)
        posters.emplace_back([&, i] {
            for (int n = 0; n < 50; ++n)
                queue->queueRedrawNotificationWithReason(
                    RedrawReason::reasonWithFlags(kRedrawTrim, false, QStringLiteral("poster"), __FILE__, i * 100 + n,
                                                  [&](const RedrawReasonPtr &) { ++handled; }));
        });
    for (auto &poster : posters)
        poster.join();
    ASSERT_TRUE(observer->waitForCount(1));
    for (int i = 0; i < 500 && handled.load() < 200; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(handled.load(), 200);
    queue->drainAllPendingOperationsAndRemoveAllObservers();
    EXPECT_NE(queue, RedrawQueue::defaultRedrawQueue());
}
