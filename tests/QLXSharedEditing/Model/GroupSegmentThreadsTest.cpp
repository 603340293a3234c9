// Groups edited from several threads at once: nested groups, a shift of many
// members beside moves of others, and bulk changes that belong to the thread
// that began them. Also built under ThreadSanitizer (SegmentEffectsTsanTest).
#include "QLXSharedEditing/Source/Model/GroupSegment.h"

#include "tests/QLXSharedEditing/Model/GroupFixture.h"
#include "tests/QLXSharedEditing/Model/ModelClockFixture.h"

#include "Platform/Foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <vector>

namespace {

class GroupSegmentThreadsTest : public ManualModelClockTest
{};

} // namespace

TEST_F(GroupSegmentThreadsTest, NestedGroupsEditedFromThreadsKeepTheirInvariants)
{
    // Four threads add to, move and remove from two nested groups and their
    // parent at once; the model lock keeps every member list consistent.
    auto top = makeFixtureGroup({});
    auto inner = GroupSegment::groupWithTimeRange(secondsRange(0, 100));
    auto innermost = GroupSegment::groupWithTimeRange(secondsRange(0, 100));
    ASSERT_TRUE(inner->addSegment(innermost));
    ASSERT_TRUE(top->addSegment(inner));
    const std::vector<GroupSegmentPtr> groups {top, inner, innermost};
    std::atomic<int> failures {0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < 150; ++i) {
                const auto &group = groups[(t + i) % groups.size()];
                auto segment = makeFixtureSegment({"", 0, i % 20, i % 20 + 2});
                segment->setUid(QStringLiteral("T%1-%2").arg(t).arg(i));
                if (!group->addSegment(segment))
                    ++failures;
                group->moveSegmentsUpwardsInZOrder({segment});
                if (i % 3 == 0)
                    group->removeSegment(segment);
                innermost->convertTimeToRealtime(plat::MediaTime::make(1, 1));
            }
        });
    }
    for (auto &worker : workers)
        worker.join();
    EXPECT_EQ(failures.load(), 0);
    for (const auto &group : groups) {
        for (const auto &member : group->segments()) {
            EXPECT_EQ(member->owningGroup(), group);
            EXPECT_TRUE(group->verifySegment(member, member->zOrder(), {})) << member->uid().toStdString();
        }
    }
    EXPECT_EQ(top->numSegments() + inner->numSegments() + innermost->numSegments(), 2u + 4u * 100u);
}

TEST_F(GroupSegmentThreadsTest, AShiftOnOneThreadAndMovesOnAnotherLeaveAConsistentIndex)
{
    // One thread shifts the members of tracks 0-1 back and forth while
    // another moves the members of track 5 about; neither waits for the
    // other for long, and the overlap test agrees with the places after.
    auto group = makeFixtureGroup({});
    std::vector<std::shared_ptr<BasicSegment>> movers;
    for (int i = 0; i < 40; ++i) {
        auto segment = makeFixtureSegment({"", i % 2, 100 + i / 2, 100 + i / 2 + 1});
        segment->setUid(QStringLiteral("shifted%1").arg(i));
        ASSERT_TRUE(group->addSegment(segment));
    }
    for (int i = 0; i < 10; ++i) {
        auto segment = makeFixtureSegment({"", 5, i * 10, i * 10 + 1});
        segment->setUid(QStringLiteral("mover%1").arg(i));
        ASSERT_TRUE(group->addSegment(segment));
        movers.push_back(segment);
    }
    auto work = std::async(std::launch::async, [&] {
        std::thread shifter([&] {
            for (int round = 0; round < 200; ++round)
                group->moveOffsetOfAllSegmentsInGroupBy(plat::MediaTime::make(1, 1), round % 2 == 0, nullptr,
                                                        [](const auto &s) { return s->zOrder() < 2; });
        });
        for (int round = 0; round < 200; ++round) {
            const auto &mover = movers[round % movers.size()];
            mover->setTargetTimeRange(secondsRange((round * 7) % 97, (round * 7) % 97 + 1));
        }
        shifter.join();
    });
    ASSERT_EQ(work.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "the edits did not finish";
    const auto placed = group->segments();
    for (const auto &member : placed) {
        for (int z : {0, 1, 5}) {
            const bool free = std::none_of(placed.begin(), placed.end(), [&](const auto &other) {
                if (other == member || other->zOrder() != z)
                    return false;
                const auto overlap = other->targetTimeRange().intersectionWith(member->targetTimeRange());
                return !(overlap.isValid() && overlap.duration() == plat::MediaTime::zero());
            });
            EXPECT_EQ(group->verifySegment(member, z, {}), free) << member->uid().toStdString() << " z " << z;
        }
    }
}

// Bulk changes nest and belong to the thread that began them: an inner
// begin keeps what the outer one owes, and another thread's announcements
// are not held back.
TEST_F(GroupSegmentThreadsTest, BulkChangesNestPerThreadAndKeepWhatTheyOwe)
{
    auto group = makeFixtureGroup({{"A", 0, 0, 4}});
    std::atomic<int> posted {0};
    auto token = plat::NotificationCenter::defaultCenter().addObserver(kGroupSegmentsChanged, group,
                                                                       [&](const plat::Notification &) { ++posted; });
    auto announce = [&] { group->sendSegmentsChangedNotification(kGroupSegmentsProperty, {}, group); };

    group->beginBulkChange();
    announce();
    group->beginBulkChange();
    EXPECT_TRUE(group->performingBulkChange());
    group->endBulkChange();
    EXPECT_EQ(posted.load(), 0) << "the inner end leaves the outer bulk change on";
    EXPECT_TRUE(group->performingBulkChange());
    group->endBulkChange();
    EXPECT_EQ(posted.load(), 1) << "what the outer one owed before the inner began";
    EXPECT_FALSE(group->performingBulkChange());

    group->beginBulkChange();
    bool otherThreadInBulk = true;
    std::thread other([&] {
        otherThreadInBulk = group->performingBulkChange();
        announce();
    });
    other.join();
    EXPECT_FALSE(otherThreadInBulk);
    EXPECT_EQ(posted.load(), 2) << "another thread's announcement goes out at once";
    group->endBulkChange();
    EXPECT_EQ(posted.load(), 2) << "nothing of this thread was held back";
}

namespace {

// On each addition, asks another thread to read the group and waits up to
// five seconds for it: were it called with the model lock held, the reader
// could not get in and every wait would run out.
class ReaderWaitingGroupObserver : public GroupSegmentNotification
{
public:
    void mediaGroupSegmentsAdded(const SegmentList &, const std::shared_ptr<GroupSegment> &group,
                                 const RedrawReasonPtr &) override
    {
        auto read = std::async(std::launch::async, [group] { return group->numSegments(); });
        readsInTime.push_back(read.wait_for(std::chrono::seconds(5)) == std::future_status::ready);
        // Kept, not waited for here: a read still blocked ends once the lock is free.
        reads.push_back(std::move(read));
    }
    void mediaGroupSegmentsRemoved(const SegmentList &, const std::shared_ptr<GroupSegment> &,
                                   const RedrawReasonPtr &) override
    {}
    void mediaGroupSegmentZOrderModified(const SegmentList &, const std::shared_ptr<GroupSegment> &,
                                         const RedrawReasonPtr &) override
    {}
    std::vector<bool> readsInTime;
    std::vector<std::future<std::size_t>> reads;
};

} // namespace

TEST_F(GroupSegmentThreadsTest, AnObserverThatWaitsForAnotherThreadsReadIsCalledOutsideTheModelLock)
{
    auto group = makeFixtureGroup({});
    auto observer = std::make_shared<ReaderWaitingGroupObserver>();
    group->addMediaGroupObserver(observer);
    // Several members in one call: the group holds the model lock across them.
    ASSERT_TRUE(group->addSegments({makeFixtureSegment({"A", 0, 0, 2}), makeFixtureSegment({"B", 1, 0, 2})},
                                   QLX_REDRAW_REASON(kRedrawSegmentInsertedInitial)));
    ASSERT_EQ(observer->readsInTime.size(), 2u);
    EXPECT_EQ(observer->readsInTime, (std::vector<bool> {true, true}));
    for (auto &read : observer->reads)
        EXPECT_EQ(read.get(), 2u) << "each read finds the whole addition";
    group->removeMediaGroupObserver(observer);
}

namespace {

// A member key observer that asks another thread to read the group and
// waits up to five seconds for it: were it called with the model lock held,
// the reader could not get in and the wait would run out.
struct ReaderWaitingKeyObserver
{
    void operator()(const std::shared_ptr<GroupSegment> &group)
    {
        auto read = std::async(std::launch::async, [group] { return group->numSegments(); });
        readsInTime.push_back(read.wait_for(std::chrono::seconds(5)) == std::future_status::ready);
        // Kept, not waited for here: a read still blocked ends once the lock is free.
        reads.push_back(std::move(read));
    }
    std::vector<bool> readsInTime;
    std::vector<std::future<std::size_t>> reads;
};

struct MemberKeyEditCase
{
    const char *name;
    QString key; // observed on member "A"
    std::function<void(GroupSegment &, const std::shared_ptr<BasicSegment> &)> edit;
};

} // namespace

TEST_F(GroupSegmentThreadsTest, AMembersKeyObserverThatWaitsForAnotherThreadsReadIsCalledOutsideTheModelLock)
{
    const std::vector<MemberKeyEditCase> cases {
        // The cut splits "A" at both ends of the range with the lock held.
        {"cut with ripple delete", kSegmentTargetTimeRange,
         [](GroupSegment &group, const std::shared_ptr<BasicSegment> &) {
             plat::ErrorPtr error;
             EXPECT_TRUE(group.cutWithRange(secondsRange(1, 2), true, &error)) << "the cut";
         }},
        // A selected member leaving is unselected with the lock held.
        {"remove a selected member", kSegmentSelected,
         [](GroupSegment &group, const std::shared_ptr<BasicSegment> &a) {
             a->select();
             group.removeSegment(a, true);
         }},
        {"remove every member", kSegmentSelected,
         [](GroupSegment &group, const std::shared_ptr<BasicSegment> &a) {
             a->select();
             group.removeAllSegments();
         }},
    };
    for (const MemberKeyEditCase &c : cases) {
        SCOPED_TRACE(c.name);
        auto group = makeFixtureGroup({{"B", 1, 0, 4}});
        auto a = makeFixtureSegment({"A", 0, 0, 4});
        ASSERT_TRUE(group->addSegment(a));
        ReaderWaitingKeyObserver observer;
        std::thread::id calledOn;
        const std::weak_ptr<GroupSegment> weakGroup = group;
        auto token = a->observe(c.key, plat::ObservingOption::New, [&](const plat::KeyValueChange &) {
            calledOn = std::this_thread::get_id();
            if (auto held = weakGroup.lock())
                observer(held);
        });
        c.edit(*group, a);
        ASSERT_FALSE(observer.readsInTime.empty()) << "the edit changed the observed key";
        EXPECT_EQ(std::count(observer.readsInTime.begin(), observer.readsInTime.end(), false), 0);
        EXPECT_EQ(calledOn, std::this_thread::get_id()) << "called on the changing thread";
        for (auto &read : observer.reads)
            read.get();
        token.cancel();
    }
}
