#include "QLXSharedEditing/Source/Model/CropAreaSegment.h"
#include "QLXSharedEditing/Source/Model/Effects/BasicEffect.h"
#include "QLXSharedEditing/Source/Model/GapSegment.h"
#include "QLXSharedEditing/Source/Model/GestureSegment.h"
#include "QLXSharedEditing/Source/Model/GroupSegment.h"
#include "QLXSharedEditing/Source/Model/PanZoomSegment.h"
#include "QLXSharedEditing/Source/Model/RangeEdit.h"
#include "QLXSharedEditing/Source/Model/ShapeSegment.h"

#include "QLXSharedModern/Keyframing/Keyframe.h"
#include "QLXSharedEditing/Source/Model/SegmentCollection.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueue.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueueObserver.h"

#include "tests/QLXSharedEditing/Model/ArchiveTree.h"
#include "tests/QLXSharedEditing/Model/GroupFixture.h"
#include "tests/QLXSharedEditing/RedrawNotification/ManualRedrawScheduler.h"

#include "QLXSharedModern/Error/ErrorDomain.h"
#include "QLXSharedModern/Vector/QLXVector3.h"
#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"

#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UndoManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>

namespace {

class RecordingGroupObserver : public GroupSegmentNotification
{
public:
    struct Call
    {
        QString kind;
        SegmentList segments;
        RedrawFlags flags;
    };
    void mediaGroupSegmentsAdded(const SegmentList &s, const std::shared_ptr<GroupSegment> &,
                                 const RedrawReasonPtr &r) override
    {
        calls.push_back({QStringLiteral("added"), s, r ? r->redrawFlags() : 0});
    }
    void mediaGroupSegmentsRemoved(const SegmentList &s, const std::shared_ptr<GroupSegment> &,
                                   const RedrawReasonPtr &r) override
    {
        calls.push_back({QStringLiteral("removed"), s, r ? r->redrawFlags() : 0});
    }
    void mediaGroupSegmentZOrderModified(const SegmentList &s, const std::shared_ptr<GroupSegment> &,
                                         const RedrawReasonPtr &r) override
    {
        calls.push_back({QStringLiteral("zorder"), s, r ? r->redrawFlags() : 0});
    }
    std::vector<Call> calls;
};

class FlagsObserver : public RedrawQueueObserver
{
public:
    void redrawQueueNotification(const RedrawReasonPtr &reason) override { flags |= reason->redrawFlags(); }
    std::atomic<RedrawFlags> flags {0};
};

// Redraws and the delayed selection change run on a manual clock.
class GroupSegmentModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RedrawQueue::defaultRedrawQueue()->drainAllPendingOperationsAndRemoveAllObservers();
        RedrawQueue::defaultRedrawQueue()->setScheduler(clock);
        RedrawQueue::defaultRedrawQueue()->registerObserver(redraws, kRedrawAll, 1);
        GroupSegment::setModelScheduler(clock);
    }
    void TearDown() override
    {
        GroupSegment::setModelScheduler(nullptr);
        RedrawQueue::defaultRedrawQueue()->drainAllPendingOperationsAndRemoveAllObservers();
    }
    RedrawFlags deliveredFlags()
    {
        redraws->flags = 0;
        clock->fireDelayed();
        return redraws->flags.load();
    }

    std::shared_ptr<ManualRedrawScheduler> clock = std::make_shared<ManualRedrawScheduler>();
    std::shared_ptr<FlagsObserver> redraws = std::make_shared<FlagsObserver>();
};

} // namespace

TEST_F(GroupSegmentModelTest, AddingRefusesDuplicatesAndPlacesOverlapsOnTheNextFreeTrack)
{
    auto group = makeFixtureGroup({{"A", 0, 0, 4}, {"B", 1, 0, 4}, {"C", 0, 4, 6}});
    auto overlapping = makeFixtureSegment({"D", 0, 2, 3});
    ASSERT_TRUE(group->addSegment(overlapping));
    EXPECT_EQ(overlapping->zOrder(), 2); // tracks 0 and 1 are taken at [2, 3)
    EXPECT_EQ(group->findSegmentWithUID(QStringLiteral("C"))->zOrder(), 0); // touching ends share a track

    auto duplicate = makeFixtureSegment({"A", 5, 10, 12});
    plat::ErrorPtr error;
    EXPECT_FALSE(group->addSegment(duplicate, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->localizedDescription(), QStringLiteral("A segment with ID A already exists in the GroupSegment."));
    EXPECT_EQ(group->numSegments(), 4u);
    // A refused segment is handed back free to join another group.
    EXPECT_FALSE(duplicate->owningGroup());
    EXPECT_TRUE(makeFixtureGroup({})->addSegment(duplicate));

    EXPECT_THROW(group->addSegment(overlapping), plat::Exception); // "BadAddOp": already a member
}

TEST_F(GroupSegmentModelTest, AnnouncementsOfAddingAndRemoving)
{
    auto group = makeFixtureGroup({{"A", 0, 0, 4}});
    auto observer = std::make_shared<RecordingGroupObserver>();
    group->addMediaGroupObserver(observer);
    group->addMediaGroupObserver(observer);
    std::vector<QVariantMap> posted;
    auto token = plat::NotificationCenter::defaultCenter().addObserver(
        kGroupSegmentsChanged, group, [&](const plat::Notification &n) { posted.push_back(n.userInfo()); });
    deliveredFlags();

    auto b = makeFixtureSegment({"B", 0, 4, 8});
    ASSERT_TRUE(group->addSegment(b));
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].value(kChangeNotificationKeyName).toString(), kGroupSegmentsProperty);
    EXPECT_FALSE(posted[0].contains(kChangeNotificationChange));
    ASSERT_EQ(observer->calls.size(), 1u); // registered twice, called once
    EXPECT_EQ(observer->calls[0].kind, QStringLiteral("added"));
    EXPECT_EQ(observer->calls[0].flags, kRedrawSegmentInsertedInitial);
    EXPECT_TRUE(deliveredFlags() & kRedrawTimelineDurationChanged);

    // Removing without announcement: no notification, no observer call, but
    // the shortened timeline is still redrawn.
    posted.clear();
    observer->calls.clear();
    group->removeSegment(b, false);
    EXPECT_TRUE(posted.empty());
    EXPECT_TRUE(observer->calls.empty());
    EXPECT_TRUE(deliveredFlags() & kRedrawTimelineDurationChanged);
    EXPECT_FALSE(b->owningGroup());

    // A bulk change posts once at its end, and nothing when nothing changed.
    group->beginBulkChange();
    group->addSegment(makeFixtureSegment({"C", 0, 4, 5}));
    group->addSegment(makeFixtureSegment({"D", 0, 5, 6}));
    EXPECT_TRUE(posted.empty());
    group->endBulkChange();
    EXPECT_EQ(posted.size(), 1u);
    group->beginBulkChange();
    group->endBulkChange();
    EXPECT_EQ(posted.size(), 1u);

    // Removing several with no announcement each: one combined observer call.
    observer->calls.clear();
    auto removed = group->removeSegments(group->segments());
    EXPECT_EQ(removed.size(), 3u);
    ASSERT_EQ(observer->calls.size(), 1u);
    EXPECT_EQ(observer->calls[0].flags, kRedrawSegmentRemoved);
    EXPECT_TRUE(group->removeSegments({}).empty());
}

// The members a time range picks are those whose intersection with it is not
// the zero range, as worked out plainly member by member: random ranges in
// mixed timescales, ranges that touch, empty, invalid and endless ones.
TEST_F(GroupSegmentModelTest, MembersForATimeRangeAreThoseWhoseIntersectionIsNotZero)
{
    std::mt19937 random(35);
    const std::int32_t scales[] = {1, 600, 44100, 90000};
    const auto time = [&](int lowSeconds, int highSeconds) {
        const std::int32_t scale = scales[std::uniform_int_distribution<int>(0, 3)(random)];
        return plat::MediaTime::make(std::uniform_int_distribution<std::int64_t>(
                                         std::int64_t(lowSeconds) * scale, std::int64_t(highSeconds) * scale)(random),
                                     scale);
    };
    auto group = makeFixtureGroup({});
    std::vector<plat::MediaTime> edges;
    for (int i = 0; i < 60; ++i) {
        const plat::MediaTime start = time(0, 40);
        const plat::MediaTime end = i % 10 == 0 ? start : start.add(time(0, 5));
        group->addSegment(BasicSegment::segmentWithTimeRange(plat::MediaTimeRange::makeFromTimeToTime(start, end)));
        edges.push_back(start);
        edges.push_back(end);
    }
    std::vector<plat::MediaTimeRange> queries = {
        plat::MediaTimeRange::invalid(),
        plat::MediaTimeRange::zero(),
        plat::MediaTimeRange::make(plat::MediaTime::zero(), plat::MediaTime::positiveInfinity()),
        plat::MediaTimeRange::make(plat::MediaTime::make(5, 1), plat::MediaTime::indefinite()),
        plat::MediaTimeRange::make(plat::MediaTime::indefinite(), plat::MediaTime::make(5, 1)),
    };
    for (int i = 0; i < 200; ++i) {
        // Half start or end exactly on a member's edge.
        const plat::MediaTime start = i % 2 ? edges[std::size_t(i) % edges.size()] : time(-2, 46);
        const plat::MediaTime end = i % 4 == 1 ? edges[std::size_t(i * 7) % edges.size()] : start.add(time(0, 6));
        queries.push_back(plat::MediaTimeRange::makeFromTimeToTime(start, std::max(start, end)));
    }
    const auto members = group->segments();
    ASSERT_EQ(members.size(), 60u);
    std::size_t picked = 0;
    for (const plat::MediaTimeRange &query : queries) {
        GroupSegment::SegmentList expected;
        for (const auto &member : members) {
            if (!(member->targetTimeRange().intersectionWith(query) == plat::MediaTimeRange::zero()))
                expected.push_back(member);
        }
        const auto found = group->segmentsForTimeRange(query);
        EXPECT_EQ(found, expected) << query.start().seconds() << " + " << query.duration().seconds();
        picked += found.size();
    }
    EXPECT_GT(picked, 0u);
    EXPECT_LT(picked, queries.size() * members.size());
}

TEST_F(GroupSegmentModelTest, ContentRangeIsCachedAndRefreshedAfterChanges)
{
    auto group = makeFixtureGroup({});
    EXPECT_EQ(group->targetTimeRangeOfGroup(), plat::MediaTimeRange::zero());
    EXPECT_EQ(group->durationOfSegments(), plat::MediaTime::zero());

    auto a = makeFixtureSegment({"A", 0, 2, 6});
    group->addSegment(a);
    EXPECT_EQ(group->targetTimeRangeOfGroup(), secondsRange(0, 6));
    ASSERT_TRUE(a->setTargetTimeRange(secondsRange(3, 9)));
    EXPECT_EQ(group->targetTimeRangeOfGroup(), secondsRange(0, 9));
    EXPECT_EQ(group->clampTimeToBeWithinSegments(plat::MediaTime::make(20, 1)), plat::MediaTime::make(9, 1));
    group->removeSegment(a);
    EXPECT_EQ(group->targetTimeRangeOfGroup(), plat::MediaTimeRange::zero());
}

TEST_F(GroupSegmentModelTest, ContentRangeFollowsMembersSharingAnEndExactly)
{
    // Four members end where the content ends, as at the end of a project
    // on four tracks; each moves earlier in turn, then later again.
    auto group = makeFixtureGroup({{"A", 0, 6, 10}, {"B", 1, 7, 10}, {"C", 2, 8, 10}, {"D", 3, 0, 10}});
    const auto fresh = [&] { return GroupSegment::targetTimeRangeOfSegmentsFromZero(group->segments()); };
    EXPECT_EQ(group->targetTimeRangeOfGroup(), secondsRange(0, 10));
    for (const char *uid : {"A", "B", "C", "D"}) {
        auto member = group->findSegmentWithUID(QString::fromLatin1(uid));
        const plat::MediaTimeRange range = member->targetTimeRange();
        ASSERT_TRUE(member->setTargetTimeRange(secondsRange(std::max(0, int(range.start().seconds()) - 3), 7)));
        EXPECT_EQ(group->targetTimeRangeOfGroup(), fresh()) << uid;
    }
    EXPECT_EQ(group->targetTimeRangeOfGroup(), secondsRange(0, 7));
    for (const char *uid : {"D", "A"}) {
        auto member = group->findSegmentWithUID(QString::fromLatin1(uid));
        const plat::MediaTimeRange range = member->targetTimeRange();
        ASSERT_TRUE(member->setTargetTimeRange(secondsRange(int(range.start().seconds()) + 3, 10)));
        EXPECT_EQ(group->targetTimeRangeOfGroup(), fresh()) << uid;
    }

    // Moves, additions and removals in a fixed pseudo-random order: the
    // cached range is always the one a walk finds.
    std::uint32_t seed = 7;
    const auto next = [&](int below) {
        seed = seed * 1664525u + 1013904223u;
        return int((seed >> 8) % std::uint32_t(below));
    };
    int added = 0;
    for (int step = 0; step < 400; ++step) {
        const auto members = group->segments();
        const int choice = next(10);
        if (choice == 0 || members.empty()) {
            const int start = next(14);
            const std::string uid = "N" + std::to_string(added);
            ASSERT_TRUE(group->addSegment(makeFixtureSegment({uid.c_str(), 10 + added, start, start + 1 + next(4)})));
            ++added;
        } else if (choice == 1 && members.size() > 1) {
            group->removeSegment(members[std::size_t(next(int(members.size())))]);
        } else {
            const auto &member = members[std::size_t(next(int(members.size())))];
            const int start = next(14);
            ASSERT_TRUE(member->setTargetTimeRange(secondsRange(start, start + 1 + next(4))));
        }
        ASSERT_EQ(group->targetTimeRangeOfGroup(), fresh()) << "step " << step;
    }
}

TEST_F(GroupSegmentModelTest, EqualGroupsHashAlikeAndEveryEditChangesTheContentHash)
{
    auto first = makeFixtureGroup({{"A", 0, 0, 4}, {"B", 0, 4, 8}});
    auto second = makeFixtureGroup({{"A", 0, 0, 4}, {"B", 0, 4, 8}});
    ASSERT_TRUE(first->isEqualToGroup(*second));
    EXPECT_EQ(first->membersHash(), second->membersHash());

    const quint64 before = first->complexHash();
    auto a = first->findSegmentWithUID(QStringLiteral("A"));
    ASSERT_TRUE(a->setTargetTimeRange(secondsRange(0, 3)));
    EXPECT_NE(first->complexHash(), before);
    ASSERT_TRUE(a->setTargetTimeRange(secondsRange(0, 4)));
    EXPECT_EQ(first->complexHash(), before);

    // Same members in another order: another content.
    auto swapped = makeFixtureGroup({{"B", 0, 4, 8}, {"A", 0, 0, 4}});
    swapped->setUid(first->uid());
    EXPECT_NE(swapped->complexHash(), first->complexHash());
}

TEST_F(GroupSegmentModelTest, OverlapRuleTable)
{
    auto group = makeFixtureGroup({{"A", 0, 0, 4}, {"B", 1, 2, 6}});
    auto tested = makeFixtureSegment({"T", 5, 4, 5});
    group->addSegment(tested);
    struct Case
    {
        int z;
        int start, end;
        bool ignoreA;
        bool fits;
    };
    const Case cases[] = {
        {0, 4, 5, false, true}, // touches A's end
        {0, 3, 5, false, false}, // overlaps A
        {0, 3, 5, true, true}, // A ignored
        {1, 6, 7, false, true}, // after B
        {1, 5, 7, false, false}, // overlaps B
        {2, 0, 9, false, true}, // empty track
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(tested->setTargetTimeRange(secondsRange(c.start, c.end)));
        GroupSegment::SegmentSet ignoring;
        if (c.ignoreA)
            ignoring.insert(group->findSegmentWithUID(QStringLiteral("A")));
        plat::ErrorPtr error;
        EXPECT_EQ(group->verifySegment(tested, c.z, ignoring, &error), c.fits) << c.z << " " << c.start;
        if (!c.fits) {
            ASSERT_TRUE(error);
            EXPECT_TRUE(error->localizedDescription().startsWith(QStringLiteral("Cannot assign zOrder")));
        }
    }
    // A block of two that must move up together.
    auto blockA = makeFixtureSegment({"X", 0, 2, 3});
    auto blockB = makeFixtureSegment({"Y", 1, 2, 3});
    EXPECT_EQ(group->nextAvailableZOrderThatWillAccept({blockA, blockB}, 0), 2);
    EXPECT_EQ(group->nextValidZThatWillAccept({blockA, blockB}, 0), 2);
    EXPECT_EQ(group->zOrderAppropriateToBeAbleToSeeNewObjectPlacedAt(secondsRange(5, 6)), 6);
    EXPECT_EQ(group->zOrderAppropriateToBeAbleToSeeNewObjectPlacedAt(secondsRange(20, 21)), 0);
}

TEST_F(GroupSegmentModelTest, SelectionChangesFoldIntoOneAnnouncement)
{
    auto group = makeFixtureGroup({{"A", 0, 0, 4}, {"B", 1, 0, 4}, {"C", 2, 0, 4}});
    int announced = 0;
    group->addObserver(this, QStringLiteral("selectedSegments"), plat::ObservingOption::New,
                       [&](const plat::KeyValueChange &) { ++announced; });
    for (const auto &segment : group->segments())
        segment->select();
    EXPECT_EQ(announced, 0);
    EXPECT_EQ(clock->pendingMain(), 1u);
    EXPECT_DOUBLE_EQ(clock->lastDelay(), 1.0 / 30.0);
    clock->fireMain();
    EXPECT_EQ(announced, 1);
    group->removeObserver(this);
}

namespace {

// The uids of segments, in their order.
QStringList uidsOf(const GroupSegment::SegmentList &segments)
{
    QStringList uids;
    for (const auto &segment : segments)
        uids.append(segment->uid());
    return uids;
}

} // namespace

// The selection a group answers is the members' own flags, in member order,
// after each way the flags or the members change (the group keeps its
// answer between changes).
TEST_F(GroupSegmentModelTest, TheSelectionFollowsEveryChangeOfFlagsAndMembers)
{
    auto group = makeFixtureGroup({{"A", 0, 0, 4}, {"B", 1, 0, 4}, {"C", 2, 0, 4}});
    const auto member = [&](const char *uid) { return group->findSegmentWithUID(QString::fromLatin1(uid)); };
    const auto flagged = [&] {
        GroupSegment::SegmentList selected;
        for (const auto &segment : group->segments())
            if (segment->selected())
                selected.push_back(segment);
        return selected;
    };
    GroupSegment::UndoSnapshot withAAndC;
    struct Case
    {
        const char *change;
        std::function<void()> apply;
        QStringList selected;
    };
    const Case cases[] = {
        {"nothing selected", [] {}, {}},
        {"one selected", [&] { member("C")->select(); }, {QStringLiteral("C")}},
        {"another selected before it", [&] { member("A")->select(); }, {QStringLiteral("A"), QStringLiteral("C")}},
        {"asked again unchanged", [] {}, {QStringLiteral("A"), QStringLiteral("C")}},
        {"all unselected after a snapshot",
         [&] {
             withAAndC = group->prepareUndoState();
             for (const auto &segment : group->segments())
                 segment->unselect();
         },
         {}},
        {"the snapshot restored",
         [&] { ASSERT_TRUE(group->performUndoUsingPreviousState(withAAndC)); },
         {QStringLiteral("A"), QStringLiteral("C")}},
        {"a selected member removed", [&] { group->removeSegment(member("C")); }, {QStringLiteral("A")}},
        {"a selected segment added",
         [&] {
             auto added = makeFixtureSegment({"D", 3, 0, 4});
             added->select();
             ASSERT_TRUE(group->addSegment(added));
         },
         {QStringLiteral("A"), QStringLiteral("D")}},
        {"selected on another thread",
         [&] { std::async(std::launch::async, [b = member("B")] { b->select(); }).get(); },
         {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("D")}},
        {"every member replaced",
         [&] {
             group->removeAllSegments();
             auto e = makeFixtureSegment({"E", 0, 0, 4});
             e->select();
             ASSERT_TRUE(group->addSegment(e));
         },
         {QStringLiteral("E")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.change);
        c.apply();
        EXPECT_EQ(uidsOf(group->selectedSegments()), c.selected);
        EXPECT_EQ(uidsOf(group->selectedSegments()), uidsOf(flagged()));
    }
}

// The timeline asks for the dragged members on every redraw and skips the
// walk while no segment anywhere has the flag: whichever way a flag comes
// and goes, the answer is the walk's.
TEST_F(GroupSegmentModelTest, TheDraggedMembersFollowEveryWayTheFlagComesAndGoes)
{
    auto group = makeFixtureGroup({{"A", 0, 0, 4}, {"B", 1, 0, 4}, {"C", 2, 0, 4}});
    auto elsewhere = makeFixtureGroup({{"X", 0, 0, 4}});
    const auto member = [&](const char *uid) { return group->findSegmentWithUID(QString::fromLatin1(uid)); };
    const auto flagged = [](const GroupSegmentPtr &g) {
        GroupSegment::SegmentList dragged;
        for (const auto &segment : g->segments())
            if (segment->segmentIsBeingDragged())
                dragged.push_back(segment);
        return dragged;
    };
    std::shared_ptr<BasicSegment> loose;
    GroupSegment::UndoSnapshot withB;
    struct Case
    {
        const char *change;
        std::function<void()> apply;
        // None: as the walk finds them.
        std::optional<QStringList> dragged;
    };
    const Case cases[] = {
        {"nothing dragged", [] {}, QStringList()},
        {"one flagged", [&] { member("B")->setSegmentIsBeingDragged(true); }, QStringList {QStringLiteral("B")}},
        {"flagged twice", [&] { member("B")->setSegmentIsBeingDragged(true); }, QStringList {QStringLiteral("B")}},
        {"another flagged through its stored value", [&] { member("C")->setProperty(kSegmentIsBeingDragged, 1); },
         QStringList {QStringLiteral("B"), QStringLiteral("C")}},
        {"one cleared", [&] { member("C")->setSegmentIsBeingDragged(false); }, QStringList {QStringLiteral("B")}},
        {"a segment of no group flagged and dropped while a member stays flagged",
         [&] {
             loose = makeFixtureSegment({"L", 0, 0, 4});
             loose->setSegmentIsBeingDragged(true);
             loose.reset();
         },
         QStringList {QStringLiteral("B")}},
        {"a member of another group flagged and its group dropped",
         [&] {
             elsewhere->findSegmentWithUID(QStringLiteral("X"))->setSegmentIsBeingDragged(true);
             elsewhere.reset();
         },
         QStringList {QStringLiteral("B")}},
        {"all cleared after a snapshot",
         [&] {
             withB = group->prepareUndoState();
             member("B")->setSegmentIsBeingDragged(false);
         },
         QStringList()},
        {"the snapshot restored", [&] { ASSERT_TRUE(group->performUndoUsingPreviousState(withB)); }, std::nullopt},
        {"a flagged member removed",
         [&] {
             for (const auto &segment : group->segments())
                 segment->setSegmentIsBeingDragged(false);
             auto a = member("A");
             a->setSegmentIsBeingDragged(true);
             group->removeSegment(a);
         },
         QStringList()},
        {"a flagged segment added",
         [&] {
             auto added = makeFixtureSegment({"D", 3, 0, 4});
             added->setSegmentIsBeingDragged(true);
             ASSERT_TRUE(group->addSegment(added));
         },
         QStringList {QStringLiteral("D")}},
        {"flagged on another thread",
         [&] { std::async(std::launch::async, [c = member("C")] { c->setSegmentIsBeingDragged(true); }).get(); },
         QStringList {QStringLiteral("C"), QStringLiteral("D")}},
        {"every member replaced by unflagged ones",
         [&] {
             group->removeAllSegments();
             ASSERT_TRUE(group->addSegment(makeFixtureSegment({"E", 0, 0, 4})));
         },
         QStringList()},
        {"the new member flagged", [&] { member("E")->setSegmentIsBeingDragged(true); },
         QStringList {QStringLiteral("E")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.change);
        c.apply();
        if (c.dragged)
            EXPECT_EQ(uidsOf(group->draggedSegments()), *c.dragged);
        EXPECT_EQ(uidsOf(group->draggedSegments()), uidsOf(flagged(group)));
    }
}

// A timeline asks for the members meeting its visible range on every
// redraw, and the group answers from its track index: whatever changes the
// members, the answer is a walk's, in the members' order.
TEST_F(GroupSegmentModelTest, TheMembersMeetingARangeAreAWalksWhateverChangesThem)
{
    auto group = makeFixtureGroup({{"A", 0, 0, 4}, {"B", 0, 5, 9}, {"C", 1, 2, 6}, {"D", 2, 10, 14}, {"E", 1, 8, 20}});
    const auto member = [&](const char *uid) { return group->findSegmentWithUID(QString::fromLatin1(uid)); };
    const auto seconds = [](int s) { return plat::MediaTime::make(s, 1); };
    std::vector<plat::MediaTimeRange> queries {plat::MediaTimeRange::invalid(), secondsRange(0, 40)};
    for (int start = -2; start < 36; ++start) {
        queries.push_back(secondsRange(start, start + 1));
        queries.push_back(secondsRange(start, start + 4));
    }
    GroupSegment::UndoSnapshot asBuilt;
    std::shared_ptr<BasicSegment> crop;
    struct Case
    {
        const char *change;
        std::function<void()> apply;
    };
    const Case cases[] = {
        {"as built", [&] { asBuilt = group->prepareUndoState(); }},
        {"a member moved on its track past another",
         [&] { ASSERT_TRUE(member("B")->setTargetTimeRange(secondsRange(15, 19))); }},
        {"a member trimmed", [&] { ASSERT_TRUE(member("E")->setTargetTimeRange(secondsRange(8, 10))); }},
        {"a member moved earlier", [&] { ASSERT_TRUE(member("D")->setTargetTimeRange(secondsRange(1, 3))); }},
        {"a member moved to another track", [&] { ASSERT_TRUE(member("C")->setZOrder(3)); }},
        {"a member added",
         [&] {
             ASSERT_TRUE(group->addSegment(makeFixtureSegment({"F", 0, 21, 23})));
         }},
        {"the first member removed", [&] { group->removeSegment(member("A")); }},
        {"a member outside the overlap rule added",
         [&] {
             crop = BasicSegment::segmentWithTimeRange<SetCropAreaSegment>(secondsRange(3, 7));
             crop->setUid(QStringLiteral("crop"));
             ASSERT_TRUE(crop->isIgnoredForZOrderOverlap());
             ASSERT_TRUE(group->addSegment(crop));
         }},
        {"that member moved", [&] { ASSERT_TRUE(crop->setTargetTimeRange(secondsRange(12, 13))); }},
        {"the members from a time moved back in one pass",
         [&] { ASSERT_TRUE(group->moveMembersStartingFromBack(seconds(10), seconds(2), {}, nullptr)); }},
        {"a member moved on another thread",
         [&] {
             ASSERT_TRUE(std::async(std::launch::async, [e = member("E")] {
                             return e->setTargetTimeRange(secondsRange(30, 34));
                         }).get());
         }},
        {"that member outside the rule removed", [&] { group->removeSegment(crop); }},
        {"the first snapshot restored", [&] { ASSERT_TRUE(group->performUndoUsingPreviousState(asBuilt)); }},
        {"every member replaced",
         [&] {
             group->removeAllSegments();
             ASSERT_TRUE(group->addSegment(makeFixtureSegment({"G", 0, 6, 7})));
             ASSERT_TRUE(group->addSegment(makeFixtureSegment({"H", 1, 0, 30})));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.change);
        c.apply();
        const auto members = group->segments();
        for (const plat::MediaTimeRange &query : queries) {
            GroupSegment::SegmentList walked;
            for (const auto &segment : members) {
                if (!query.isValid()
                    || !(segment->targetTimeRange().intersectionWith(query) == plat::MediaTimeRange::zero()))
                    walked.push_back(segment);
            }
            EXPECT_EQ(uidsOf(group->segmentsForTimeRange(query)), uidsOf(walked))
                << query.start().seconds() << " + " << query.duration().seconds();
        }
    }
}

TEST_F(GroupSegmentModelTest, NestedGroupTimesPassThroughTargetStarts)
{
    auto top = makeFixtureGroup({});
    auto a = GroupSegment::groupWithTimeRange(secondsRange(10, 20));
    auto b = GroupSegment::groupWithTimeRange(secondsRange(3, 5));
    ASSERT_TRUE(a->addSegment(b));
    ASSERT_TRUE(top->addSegment(a));
    const plat::MediaTime one = plat::MediaTime::make(1, 1);
    EXPECT_EQ(b->convertTimeToRealtime(one), plat::MediaTime::make(14, 1));
    EXPECT_EQ(a->convertTimeFromGroup(one, b), plat::MediaTime::make(4, 1));
    EXPECT_EQ(b->convertTimeFromGroup(plat::MediaTime::make(14, 1), top), one);
    EXPECT_EQ(b->convertTimeFromGroup(one, b), one);
    EXPECT_EQ(top->convertTimeToRealtime(one), one);
    EXPECT_EQ(b->parentChain(), (std::vector<GroupSegmentPtr> {top, a, b}));
    auto stranger = makeFixtureGroup({});
    EXPECT_THROW(b->convertTimeFromGroup(one, stranger), plat::Exception);
    EXPECT_THROW(a->convertTime(one, stranger, true), plat::Exception);

    const auto first = makeFixtureSegment({"X", 0, 0, 2});
    const auto second = makeFixtureSegment({"Y", 0, 5, 6});
    EXPECT_EQ(GroupSegment::targetTimeRangeOfSegments({first, second}), secondsRange(0, 6));
    EXPECT_FALSE(GroupSegment::targetTimeRangeOfSegments({}).isValid());
    EXPECT_FALSE(GroupSegment::minimumTargetTimeRangeStart({}).isValid());
    EXPECT_EQ(GroupSegment::minimumTargetTimeRangeStart({second, first}), plat::MediaTime::zero());
}

TEST_F(GroupSegmentModelTest, RippleTrimClosesTheGapAndReseatsFollowers)
{
    auto group = makeFixtureGroup({{"A", 0, 0, 4}, {"B", 0, 4, 8}, {"C", 1, 5, 7}, {"D", 1, 1, 5}});
    deliveredFlags();
    auto a = group->findSegmentWithUID(QStringLiteral("A"));
    ASSERT_TRUE(group->rippleTrimSegment(a, plat::MediaTime::zero(), plat::MediaTime::make(1, 1)));
    EXPECT_EQ(a->targetTimeRange(), secondsRange(0, 3));
    EXPECT_EQ(group->findSegmentWithUID(QStringLiteral("B"))->targetTimeRange(), secondsRange(3, 7));
    auto c = group->findSegmentWithUID(QStringLiteral("C"));
    EXPECT_EQ(c->targetTimeRange(), secondsRange(4, 6));
    EXPECT_EQ(c->zOrder(), 2); // D still covers [1, 5) on track 1
    EXPECT_EQ(group->findSegmentWithUID(QStringLiteral("D"))->targetTimeRange(), secondsRange(1, 5));
    // The trim holds redraws while it works and releases exactly that hold.
    EXPECT_EQ(RedrawQueue::defaultRedrawQueue()->coalesceCount(), 0);
    EXPECT_TRUE(
        RedrawReason::reasonWithFlags(deliveredFlags())->hasFlags(kRedrawSegmentsMoved | kRedrawSegmentsMovedInZOrder));

    // A hold taken by someone else survives the trim.
    RedrawQueue::defaultRedrawQueue()->incrementCoalesceCount(QStringLiteral("outer bulk edit"));
    ASSERT_TRUE(group->rippleTrimSegment(a, plat::MediaTime::zero(), plat::MediaTime::zero()));
    EXPECT_EQ(RedrawQueue::defaultRedrawQueue()->coalesceCount(), 1);
    RedrawQueue::defaultRedrawQueue()->decrementCoalesceCount(QStringLiteral("outer bulk edit"));
}

namespace {

std::vector<int> tracksOf(const GroupSegmentPtr &group, std::initializer_list<const char *> uids)
{
    std::vector<int> tracks;
    for (const char *uid : uids)
        tracks.push_back(group->findSegmentWithUID(QString::fromLatin1(uid))->zOrder());
    return tracks;
}

} // namespace

TEST_F(GroupSegmentModelTest, TrackMovesSwapShiftAndUndo)
{
    struct Case
    {
        const char *name;
        const char *moved;
        bool upwards;
        int tracks;
        std::vector<int> expected; // tracks of A, B, C afterwards
    };
    const Case cases[] = {
        {"up one swaps", "A", true, 1, {1, 0, 2}},
        {"front shifts the others down", "A", true, -1, {2, 0, 1}},
        {"back shifts the others up", "C", false, -1, {1, 2, 0}},
        {"down from the bottom stays", "A", false, 1, {0, 1, 2}},
        {"up past everything stops one above", "C", true, 5, {0, 1, 2}},
    };
    for (const Case &c : cases) {
        auto group = makeFixtureGroup({{"A", 0, 0, 4}, {"B", 1, 0, 4}, {"C", 2, 0, 4}});
        auto undo = std::make_shared<plat::UndoManager>();
        undo->setGroupsByEvent(false);
        group->setUndoManager(undo);
        undo->beginUndoGrouping();
        plat::ErrorPtr error;
        const bool moved = group->moveSegmentsInZOrder({group->findSegmentWithUID(QString::fromLatin1(c.moved))},
                                                       c.upwards, c.tracks, &error);
        undo->endUndoGrouping();
        EXPECT_TRUE(moved) << c.name;
        EXPECT_EQ(tracksOf(group, {"A", "B", "C"}), c.expected) << c.name;
        EXPECT_EQ(RedrawQueue::defaultRedrawQueue()->coalesceCount(), 0) << c.name;
        undo->undo();
        EXPECT_EQ(tracksOf(group, {"A", "B", "C"}), (std::vector<int> {0, 1, 2})) << c.name;
        undo->redo();
        EXPECT_EQ(tracksOf(group, {"A", "B", "C"}), c.expected) << c.name;
    }
}

TEST_F(GroupSegmentModelTest, TrackMovePastALockedSegmentIsRefusedWithoutChange)
{
    auto group = makeFixtureGroup({{"A", 0, 0, 4}, {"B", 1, 0, 4}, {"C", 2, 0, 4}});
    group->findSegmentWithUID(QStringLiteral("B"))->setLocked(true);
    plat::ErrorPtr error;
    EXPECT_FALSE(group->sendSegmentsToFront({group->findSegmentWithUID(QStringLiteral("A"))}, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(tracksOf(group, {"A", "B", "C"}), (std::vector<int> {0, 1, 2}));
    EXPECT_EQ(RedrawQueue::defaultRedrawQueue()->coalesceCount(), 0);

    // Renumbering keeps the order and brings the lowest track to 0.
    auto shifted = makeFixtureGroup({{"A", 3, 0, 4}, {"B", 5, 0, 4}});
    ASSERT_TRUE(shifted->recalculateZOrdersForAllSegments());
    EXPECT_EQ(tracksOf(shifted, {"A", "B"}), (std::vector<int> {0, 2}));
}

namespace {

// What an overlap test that walks every member answers: whether `tested`
// fits on track z.
bool fitsByAWalk(const GroupSegmentPtr &group, const std::shared_ptr<BasicSegment> &tested, int z)
{
    for (const auto &member : group->segments()) {
        if (member == tested || member->zOrder() != z)
            continue;
        const auto overlap = member->targetTimeRange().intersectionWith(tested->targetTimeRange());
        if (!(overlap.isValid() && overlap.duration() == plat::MediaTime::zero()))
            return false;
    }
    return true;
}

} // namespace

TEST_F(GroupSegmentModelTest, TrackIndexAgreesWithAWalkOverEveryMember)
{
    // Members move, change track and leave; after every step the indexed
    // overlap test must answer what a walk over all members answers.
    auto group = makeFixtureGroup({});
    std::vector<std::shared_ptr<BasicSegment>> members;
    for (int i = 0; i < 40; ++i) {
        auto segment = makeFixtureSegment({"", i % 3, (i * 7) % 30, (i * 7) % 30 + 1 + i % 5});
        segment->setUid(QStringLiteral("S%1").arg(i));
        ASSERT_TRUE(group->addSegment(segment));
        members.push_back(segment);
    }
    unsigned seed = 7;
    auto next = [&seed](unsigned bound) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % bound;
    };
    for (int step = 0; step < 200; ++step) {
        auto member = members[next(unsigned(members.size()))];
        switch (next(4)) {
        case 0: member->setTargetTimeRange(secondsRange(int(next(30)), int(next(30)) + 31)); break;
        case 1: member->setZOrderWithNoValidation(int(next(6))); break;
        // A track taken without an announcement (as edits that put members
        // back do) reaches the index all the same.
        case 2: member->setZOrderWithoutNotification(int(next(6))); break;
        default:
            if (member->owningGroup()) {
                group->removeSegment(member);
            } else {
                member->setZOrderWithoutNotification(int(next(6)));
                group->addSegment(member);
            }
        }
        for (const auto &tested : members) {
            if (!tested->owningGroup())
                continue;
            for (int z = 0; z < 8; ++z)
                ASSERT_EQ(group->verifySegment(tested, z, {}), fitsByAWalk(group, tested, z))
                    << "step " << step << " z " << z;
        }
    }
    // A member whose uid changes tells its group: it is found under the new
    // uid at once, and no longer under the old one.
    const QString oldUid = members[0]->uid();
    members[0]->setUid(QStringLiteral("renamed"));
    if (members[0]->owningGroup()) {
        EXPECT_EQ(group->findSegmentWithUID(QStringLiteral("renamed")), members[0]);
        EXPECT_EQ(group->findSegmentWithUID(oldUid), nullptr);
    }
}

// The overlap test and the content range answer as walks over every member
// answer, on every track, while a mass edit is under way (asked from the
// shift's member test, after each member it passes) and after it: a shift
// that keeps each track's order, one whose members pass members that stay
// (overlapping them), one that also moves members to other tracks, and a
// cut with ripple delete with its undo. Half the members are observed, so
// the announced changes and the quiet ones are both noted.
TEST_F(GroupSegmentModelTest, TheTrackIndexAnswersAsAWalkDuringAndAfterAMassEdit)
{
    constexpr int kTracks = 3;
    // Twelve members of 1 to 3 s on each track, one every 4 s.
    const auto makeGroup = [](std::vector<plat::ObservationToken> &tokens) {
        auto group = makeFixtureGroup({});
        for (int i = 0; i < 36; ++i) {
            const int track = i % kTracks;
            const int start = (i / kTracks) * 4 + track;
            auto segment = makeFixtureSegment({"", track, start, start + 1 + i % 3});
            segment->setUid(QStringLiteral("S%1").arg(i));
            group->addSegment(segment);
            if (i % 2)
                tokens.push_back(segment->observe(kSegmentTargetTimeRange, plat::ObservingOption::New,
                                                  [](const plat::KeyValueChange &) {}));
        }
        return group;
    };
    // The first answer that differs from the walk's, or nothing.
    const auto differenceFromAWalk = [](const GroupSegmentPtr &group) -> std::string {
        for (const auto &tested : group->segments()) {
            for (int z = 0; z <= kTracks; ++z) {
                if (group->verifySegment(tested, z, {}) != fitsByAWalk(group, tested, z))
                    return tested->uid().toStdString() + " on track " + std::to_string(z);
            }
        }
        const auto walked = GroupSegment::targetTimeRangeOfSegmentsFromZero(group->segments());
        if (group->targetTimeRangeOfGroup() != walked)
            return "the content range " + group->targetTimeRangeOfGroup().description().toStdString() + " for "
                   + walked.description().toStdString();
        return {};
    };
    const auto seconds = [](int s) { return plat::MediaTime::make(s, 1); };
    using During = std::function<void(const std::shared_ptr<BasicSegment> &)>;
    struct Edit
    {
        const char *name;
        std::function<bool(const GroupSegmentPtr &, const During &)> run;
        int askedDuring; // members the shift's test passes
    };
    const std::vector<Edit> edits {
        {"a shift back by 1 s of everything from 20 s",
         [&](const GroupSegmentPtr &group, const During &during) {
             return group->moveOffsetOfAllSegmentsInGroupBy(seconds(1), false, nullptr, [&](const auto &s) {
                 during(s);
                 return s->start() >= seconds(20);
             });
         },
         36},
        {"a shift back by 9 s of everything from 20 s, past members that stay",
         [&](const GroupSegmentPtr &group, const During &during) {
             return group->moveOffsetOfAllSegmentsInGroupBy(seconds(9), false, nullptr, [&](const auto &s) {
                 during(s);
                 return s->start() >= seconds(20);
             });
         },
         36},
        {"a shift on by 2 s of everything from 10 s, every fourth member to the next track",
         [&](const GroupSegmentPtr &group, const During &during) {
             return group->moveOffsetOfAllSegmentsInGroupBy(seconds(2), true, nullptr, [&](const auto &s) {
                 during(s);
                 if (s->start() < seconds(10))
                     return false;
                 if (s->uid().mid(1).toInt() % 4 == 0)
                     s->setZOrderWithNoValidation((s->zOrder() + 1) % (kTracks + 1));
                 return true;
             });
         },
         36},
        {"a cut with ripple of 10 s to 17 s and its undo",
         [&](const GroupSegmentPtr &group, const During &) {
             auto record = std::make_shared<RangeEdit>();
             if (!group->cutWithRange(secondsRange(10, 17), true, nullptr, {}, {}, record))
                 return false;
             EXPECT_EQ(differenceFromAWalk(group), "") << "after the cut";
             RangeEdit back;
             return group->applyRangeEdit(*record, &back);
         },
         0},
    };
    for (const Edit &edit : edits) {
        SCOPED_TRACE(edit.name);
        std::vector<plat::ObservationToken> tokens;
        auto group = makeGroup(tokens);
        int asked = 0;
        ASSERT_TRUE(edit.run(group, [&](const std::shared_ptr<BasicSegment> &passed) {
            ++asked;
            EXPECT_EQ(differenceFromAWalk(group), "") << "during, at " << passed->uid().toStdString();
        }));
        EXPECT_EQ(asked, edit.askedDuring);
        EXPECT_EQ(differenceFromAWalk(group), "") << "after";
    }
}

namespace {

std::shared_ptr<BasicSegment> placedSegment(const char *uid, double x, double z, QSizeF size)
{
    auto segment = makeFixtureSegment({uid, 0, 0, 4});
    segment->setSize(ZephroSize::sizeWithPoints(size, 1.0));
    segment->setUniformScale(1.0);
    segment->setTranslation(QLXVector3::vectorWithX(x, 7, z));
    return segment;
}

} // namespace

TEST_F(GroupSegmentModelTest, AlignDistributeAndTranslateWithUndo)
{
    auto group = makeFixtureGroup({});
    auto undo = std::make_shared<plat::UndoManager>();
    undo->setGroupsByEvent(false);
    group->setUndoManager(undo);
    auto reference = placedSegment("R", 0, 0, {200, 100});
    auto wide = placedSegment("W", 50, 30, {400, 100});
    auto locked = placedSegment("L", 90, 90, {100, 100});
    locked->setLocked(true);

    undo->beginUndoGrouping();
    group->alignSegments({reference, wide, locked}, 0);
    undo->endUndoGrouping();
    // Left edges coincide: -200/2 for the reference, x - 400/2 for the wide one.
    EXPECT_DOUBLE_EQ(wide->translation()->x(), 100.0);
    EXPECT_DOUBLE_EQ(wide->translation()->z(), 30.0);
    EXPECT_DOUBLE_EQ(wide->translation()->y(), 7.0);
    EXPECT_DOUBLE_EQ(locked->translation()->x(), 90.0);
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Align Left"));
    undo->undo();
    EXPECT_DOUBLE_EQ(wide->translation()->x(), 50.0);
    undo->redo();
    EXPECT_DOUBLE_EQ(wide->translation()->x(), 100.0);

    std::vector<std::shared_ptr<BasicSegment>> row;
    for (double x : {0.0, 250.0, 10.0, 300.0})
        row.push_back(placedSegment("D", x, 5, {10, 10}));
    undo->beginUndoGrouping();
    group->distributeSegments(row, 0);
    undo->endUndoGrouping();
    EXPECT_NEAR(row[1]->translation()->x(), 100.0, 1e-4);
    EXPECT_NEAR(row[2]->translation()->x(), 200.0, 1e-4);
    EXPECT_DOUBLE_EQ(row[2]->translation()->z(), 5.0);

    group->translateSegments({reference}, QLXVector3(1, 0, -2)); // no undo step
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Distribute Horizontally"));
    undo->beginUndoGrouping();
    group->translateSegments({reference}, QLXVector3(10, 0, 10), QStringLiteral("Move Right"));
    undo->endUndoGrouping();
    EXPECT_DOUBLE_EQ(reference->translation()->x(), 11.0);
    undo->undo();
    EXPECT_DOUBLE_EQ(reference->translation()->x(), 1.0);
    EXPECT_DOUBLE_EQ(reference->translation()->z(), -2.0);
    undo->redo();
    EXPECT_DOUBLE_EQ(reference->translation()->z(), 8.0);
}

TEST_F(GroupSegmentModelTest, TimeMappingsKeepTheirSpeedWhenClamped)
{
    struct Case
    {
        plat::MediaTimeRange source, target, limit, expectedSource, expectedTarget;
    };
    const Case cases[] = {
        {secondsRange(2, 12), secondsRange(0, 20), secondsRange(4, 10), secondsRange(4, 10), secondsRange(4, 16)},
        {secondsRange(5, 6), secondsRange(0, 1), secondsRange(4, 10), secondsRange(5, 6), secondsRange(0, 1)},
        {secondsRange(0, 10), secondsRange(0, 10), secondsRange(0, 5), secondsRange(0, 5), secondsRange(0, 5)},
    };
    for (const Case &c : cases) {
        const auto clamped = GroupSegment::clampTimeMapping({c.source, c.target}, c.limit);
        EXPECT_EQ(clamped.source, c.expectedSource);
        EXPECT_EQ(clamped.target, c.expectedTarget);
    }
}

TEST_F(GroupSegmentModelTest, GapsPushLaterSegmentsAndGiveTheTimeBack)
{
    auto group = makeFixtureGroup({{"A", 0, 3, 8}, {"B", 1, 6, 9}, {"C", 2, 1, 5}, {"D", 3, 6, 7}});
    auto dragged = group->findSegmentWithUID(QStringLiteral("D"));
    dragged->setSegmentIsBeingDragged(true);
    auto gap = group->insertGapAt(plat::MediaTime::make(5, 1), plat::MediaTime::make(2, 1));
    ASSERT_TRUE(gap);
    EXPECT_EQ(gap->targetTimeRange(), secondsRange(5, 7));
    EXPECT_EQ(group->findSegmentWithUID(QStringLiteral("A"))->targetTimeRange(), secondsRange(5, 10));
    EXPECT_EQ(group->findSegmentWithUID(QStringLiteral("B"))->targetTimeRange(), secondsRange(8, 11));
    EXPECT_EQ(group->findSegmentWithUID(QStringLiteral("C"))->targetTimeRange(), secondsRange(1, 5));
    EXPECT_EQ(dragged->targetTimeRange(), secondsRange(6, 7));

    group->removeGap(makeFixtureSegment({"X", 0, 0, 1}), true); // not a member: nothing
    EXPECT_EQ(group->numSegments(), 5u);
    group->removeGap(gap, true);
    EXPECT_EQ(group->numSegments(), 4u);
    EXPECT_EQ(group->findSegmentWithUID(QStringLiteral("A"))->targetTimeRange(), secondsRange(3, 8));
    EXPECT_EQ(group->findSegmentWithUID(QStringLiteral("B"))->targetTimeRange(), secondsRange(6, 9));
    EXPECT_EQ(dragged->targetTimeRange(), secondsRange(6, 7));

    EXPECT_FALSE(group->insertGapAt(plat::MediaTime::make(5, 1), plat::MediaTime::make(-1, 1)));
    ASSERT_TRUE(group->insertEmptySpace(secondsRange(6, 7)));
    EXPECT_EQ(group->findSegmentWithUID(QStringLiteral("B"))->targetTimeRange(), secondsRange(7, 10));
    EXPECT_EQ(group->findSegmentWithUID(QStringLiteral("A"))->targetTimeRange(), secondsRange(3, 8));
}

TEST_F(GroupSegmentModelTest, GroupingAndUngroupingKeepTimesAndRestoreOnFailure)
{
    auto group = makeFixtureGroup({{"A", 2, 4, 5}, {"B", 3, 6, 8}, {"C", 0, 0, 10}});
    auto observer = std::make_shared<RecordingGroupObserver>();
    group->addMediaGroupObserver(observer);
    EXPECT_THROW(group->addNewGroupSegmentWithSegments({}), plat::Exception);
    EXPECT_THROW(group->addNewGroupSegmentWithSegments({makeFixtureSegment({"X", 0, 0, 1})}), plat::Exception);

    auto a = group->findSegmentWithUID(QStringLiteral("A"));
    auto b = group->findSegmentWithUID(QStringLiteral("B"));
    auto nested = group->addNewGroupSegmentWithSegments({a, b});
    ASSERT_TRUE(nested);
    EXPECT_EQ(nested->targetTimeRange(), secondsRange(4, 8));
    EXPECT_EQ(nested->zOrder(), 2);
    EXPECT_EQ(a->targetTimeRange(), secondsRange(0, 1));
    EXPECT_EQ(b->targetTimeRange(), secondsRange(2, 4));
    EXPECT_EQ(a->owningGroup(), nested);
    EXPECT_EQ(group->numSegments(), 2u);
    EXPECT_EQ(RedrawQueue::defaultRedrawQueue()->coalesceCount(), 0);

    // The parent's observers hear the nested group's changes too.
    observer->calls.clear();
    nested->addSegment(makeFixtureSegment({"N", 0, 5, 6}));
    EXPECT_EQ(observer->calls.size(), 1u);
    nested->removeSegment(nested->findSegmentWithUID(QStringLiteral("N")));

    // Ungrouping fails when the parent already holds a segment with a
    // member's uid: nothing changes.
    auto clash = makeFixtureSegment({"B", 5, 20, 21});
    ASSERT_TRUE(group->addSegment(clash));
    plat::ErrorPtr error;
    EXPECT_FALSE(nested->ungroup(&error));
    EXPECT_TRUE(error);
    EXPECT_EQ(a->owningGroup(), nested);
    EXPECT_EQ(b->owningGroup(), nested);
    EXPECT_EQ(a->targetTimeRange(), secondsRange(0, 1));
    EXPECT_EQ(b->targetTimeRange(), secondsRange(2, 4));
    EXPECT_EQ(RedrawQueue::defaultRedrawQueue()->coalesceCount(), 0);

    group->removeSegment(clash);
    ASSERT_TRUE(nested->ungroup());
    EXPECT_EQ(a->owningGroup(), group);
    EXPECT_EQ(a->targetTimeRange(), secondsRange(4, 5));
    EXPECT_EQ(b->targetTimeRange(), secondsRange(6, 8));
    EXPECT_EQ(nested->numSegments(), 0u);
}
TEST_F(GroupSegmentModelTest, ArchiveRoundTripKeepsMembersAndOwnership)
{
    auto group = makeFixtureGroup({{"A", 0, 0, 4}, {"B", 1, 2, 6}});
    plat::ErrorPtr error;
    const QByteArray data = plat::KeyedArchiver::archivedDataWithRootObject(group, &error);
    ASSERT_FALSE(data.isEmpty()) << (error ? error->description().toStdString() : "");
    const QVariant root = plat::KeyedUnarchiver::unarchivedObjectOfClasses(
        {GroupSegment::kClassName, BasicSegment::kClassName, QStringLiteral("QLXVector3")}, data, &error);
    auto decoded = plat::objectFromVariant<GroupSegment>(root);
    ASSERT_TRUE(decoded) << (error ? error->description().toStdString() : "");
    EXPECT_EQ(decoded->uid(), group->uid());
    ASSERT_TRUE(decoded->isEqualToGroup(*group));
    for (const auto &member : decoded->segments())
        EXPECT_EQ(member->owningGroup(), decoded);
    EXPECT_EQ(decoded->findSegmentWithUID(QStringLiteral("B"))->targetTimeRange(), secondsRange(2, 6));
}

TEST_F(GroupSegmentModelTest, SnapshotsBringTheGroupBackOrChangeNothing)
{
    auto group = makeFixtureGroup({{"A", 0, 0, 4}, {"B", 0, 4, 8}});
    auto a = group->findSegmentWithUID(QStringLiteral("A"));
    const auto before = group->prepareUndoState();

    // Added, removed and moved members all come back.
    group->addSegment(makeFixtureSegment({"C", 1, 0, 2}));
    group->removeSegment(group->findSegmentWithUID(QStringLiteral("B")));
    ASSERT_TRUE(a->setTargetTimeRange(secondsRange(1, 3)));
    GroupSegment::SegmentList reinserted;
    GroupSegment::SegmentList deleted;
    GroupSegment::UndoSnapshot present;
    ASSERT_TRUE(group->performUndoUsingPreviousState(
        before, {},
        [&](const auto &added, const auto &removed) {
            reinserted = added;
            deleted = removed;
        },
        &present));
    ASSERT_EQ(deleted.size(), 1u);
    EXPECT_EQ(deleted[0]->uid(), QStringLiteral("C"));
    ASSERT_EQ(reinserted.size(), 1u);
    EXPECT_EQ(reinserted[0]->uid(), QStringLiteral("B"));
    EXPECT_EQ(group->findSegmentWithUID(QStringLiteral("A")), a); // the member object stays
    EXPECT_EQ(a->targetTimeRange(), secondsRange(0, 4));
    EXPECT_EQ(group->findSegmentWithUID(QStringLiteral("B"))->targetTimeRange(), secondsRange(4, 8));
    EXPECT_FALSE(group->findSegmentWithUID(QStringLiteral("C")));
    EXPECT_EQ(RedrawQueue::defaultRedrawQueue()->coalesceCount(), 0);

    // Redo with the present snapshot.
    ASSERT_TRUE(group->performUndoUsingPreviousState(present));
    EXPECT_TRUE(group->findSegmentWithUID(QStringLiteral("C")));
    EXPECT_FALSE(group->findSegmentWithUID(QStringLiteral("B")));
    EXPECT_EQ(a->targetTimeRange(), secondsRange(1, 3));

    // A restore whose re-insertion fails leaves the group as it was.
    auto broken = group->prepareUndoState();
    auto twin = makeFixtureSegment({"Z", 3, 0, 1});
    broken.records.push_back(GroupSegment::recordOfCopy(twin));
    broken.records.push_back(GroupSegment::recordOfCopy(makeFixtureSegment({"Z", 4, 0, 1}))); // the same uid twice
    const auto membersBefore = group->segments();
    EXPECT_FALSE(group->performUndoUsingPreviousState(broken));
    EXPECT_EQ(group->segments().size(), membersBefore.size());
    EXPECT_FALSE(group->findSegmentWithUID(QStringLiteral("Z")));
    EXPECT_EQ(RedrawQueue::defaultRedrawQueue()->coalesceCount(), 0);

    // The group's copy keeps the members' uids and leaves them unowned.
    auto copy = std::dynamic_pointer_cast<GroupSegment>(group->copySegment());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->uid(), group->uid());
    ASSERT_TRUE(copy->isEqualToGroup(*group));
    EXPECT_NE(copy->segments()[0], group->segments()[0]);
}

TEST_F(GroupSegmentModelTest, RangeCopiesAndWhatRemainsOutsideARange)
{
    auto group = makeFixtureGroup({{"A", 0, 0, 3}, {"B", 0, 4, 10}});
    const auto copies = group->copyWithRange(secondsRange(2, 5));
    ASSERT_TRUE(copies);
    ASSERT_EQ(copies->size(), 2u);
    EXPECT_EQ((*copies)[0]->targetTimeRange(), secondsRange(2, 3));
    EXPECT_EQ((*copies)[1]->targetTimeRange(), secondsRange(4, 5));
    EXPECT_NE((*copies)[0]->uid(), QStringLiteral("A"));
    EXPECT_EQ(group->numSegments(), 2u);
    plat::ErrorPtr error;
    EXPECT_FALSE(group->copyWithRange(secondsRange(20, 25), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), 6);

    auto b = makeFixtureSegment({"S", 0, 0, 10});
    struct Case
    {
        plat::MediaTimeRange cut;
        std::vector<plat::MediaTimeRange> left;
    };
    const Case cases[] = {
        {secondsRange(3, 4), {secondsRange(0, 3), secondsRange(4, 10)}},
        {secondsRange(0, 4), {secondsRange(4, 10)}},
        {secondsRange(12, 14), {}},
    };
    for (const Case &c : cases) {
        const auto pieces = GroupSegment::segmentsFromMinusTargetTimeRange(b, c.cut);
        ASSERT_TRUE(pieces);
        std::vector<plat::MediaTimeRange> ranges;
        for (const auto &piece : *pieces)
            ranges.push_back(piece->targetTimeRange());
        EXPECT_EQ(ranges, c.left);
    }
}

TEST_F(GroupSegmentModelTest, SplitMakesRightPartsAndUndoesInOneStep)
{
    auto group = makeFixtureGroup({{"A", 0, 0, 4}, {"B", 1, 2, 6}, {"L", 2, 0, 6}});
    group->findSegmentWithUID(QStringLiteral("L"))->setLocked(true);
    auto undo = std::make_shared<plat::UndoManager>();
    undo->setGroupsByEvent(false);
    group->setUndoManager(undo);
    undo->beginUndoGrouping();
    const auto rights = group->splitAllAtTime(plat::MediaTime::make(3, 1), plat::MediaTime::zero(),
                                              QLX_REDRAW_REASON(kRedrawSegmentInsertDueToCut));
    undo->endUndoGrouping();
    ASSERT_TRUE(rights);
    ASSERT_EQ(rights->size(), 2u);
    EXPECT_EQ((*rights)[0]->targetTimeRange(), secondsRange(3, 4));
    EXPECT_EQ((*rights)[1]->targetTimeRange(), secondsRange(3, 6));
    EXPECT_EQ(group->findSegmentWithUID(QStringLiteral("A"))->targetTimeRange(), secondsRange(0, 3));
    EXPECT_EQ(group->findSegmentWithUID(QStringLiteral("L"))->targetTimeRange(), secondsRange(0, 6)); // locked
    EXPECT_EQ(group->numSegments(), 5u);
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Split"));
    undo->undo();
    EXPECT_EQ(group->numSegments(), 3u);
    EXPECT_EQ(group->findSegmentWithUID(QStringLiteral("A"))->targetTimeRange(), secondsRange(0, 4));
    undo->redo();
    EXPECT_EQ(group->numSegments(), 5u);

    // With a spacing the right part starts later, leaving a gap.
    auto spaced = makeFixtureGroup({{"S", 0, 0, 10}});
    const auto spacedRights = spaced->splitSegments(spaced->segments(), plat::MediaTime::make(4, 1),
                                                    plat::MediaTime::make(1, 1), QLX_REDRAW_REASON(kRedrawTrim), false);
    ASSERT_TRUE(spacedRights && spacedRights->size() == 1u);
    EXPECT_EQ((*spacedRights)[0]->targetTimeRange(), secondsRange(5, 11));
}

TEST_F(GroupSegmentModelTest, CutWithRippleNeverOverlapsLockedSegments)
{
    struct Case
    {
        const char *name;
        bool locked;
        bool ripple;
        std::vector<std::pair<const char *, plat::MediaTimeRange>> expected;
    };
    const Case cases[] = {
        {"ripple", false, true, {{"A", secondsRange(0, 3)}, {"L", secondsRange(3, 4)}}},
        {"no ripple", false, false, {{"A", secondsRange(0, 3)}}},
        {"locked ripple", true, true, {{"A", secondsRange(0, 3)}, {"L", secondsRange(3, 4)}}},
        {"locked no ripple", true, false, {{"A", secondsRange(0, 3)}, {"L", secondsRange(4, 5)}}},
    };
    for (const Case &c : cases) {
        auto group = makeFixtureGroup({{"A", 0, 0, 4}, {"L", 0, 4, 5}, {"B", 0, 5, 10}});
        group->findSegmentWithUID(QStringLiteral("L"))->setLocked(c.locked);
        const auto removed = group->cutWithRange(secondsRange(3, 6), c.ripple);
        ASSERT_TRUE(removed) << c.name;
        for (const auto &[uid, range] : c.expected) {
            auto segment = group->findSegmentWithUID(QString::fromLatin1(uid));
            if (!c.locked && QString::fromLatin1(uid) == QStringLiteral("L")) {
                EXPECT_FALSE(segment) << c.name; // cut away
                continue;
            }
            ASSERT_TRUE(segment) << c.name << " " << uid;
            EXPECT_EQ(segment->targetTimeRange(), range) << c.name << " " << uid;
        }
        // What is left of B starts right after the closed gap (or stays at 6).
        plat::MediaTime bStart = plat::MediaTime::invalid();
        for (const auto &segment : group->segments()) {
            if (segment->uid() != QStringLiteral("A") && segment->uid() != QStringLiteral("L"))
                bStart = segment->targetTimeRange().start();
        }
        const int expectedB = c.ripple ? (c.locked ? 4 : 3) : 6;
        EXPECT_EQ(bStart, plat::MediaTime::make(expectedB, 1)) << c.name;
        for (const auto &segment : group->segments())
            EXPECT_TRUE(group->verifySegment(segment, segment->zOrder(), {})) << c.name;
    }
}

TEST_F(GroupSegmentModelTest, PastesKeepRelativeTimingAndFindFreeTracks)
{
    auto group = makeFixtureGroup({{"Busy", 0, 18, 30}});
    std::vector<std::shared_ptr<BasicSegment>> clipboard {
        makeFixtureSegment({"P", 0, 5, 7}), makeFixtureSegment({"Q", 1, 6, 9}), makeFixtureSegment({"R", 0, 8, 9})};
    const auto inserted = group->insertHydratedSegmentsAtPlayheadWithNewUIDs(clipboard, plat::MediaTime::make(20, 1));
    ASSERT_TRUE(inserted);
    ASSERT_EQ(inserted->size(), 3u);
    EXPECT_EQ((*inserted)[0]->targetTimeRange(), secondsRange(20, 22));
    EXPECT_EQ((*inserted)[1]->targetTimeRange(), secondsRange(21, 24));
    EXPECT_EQ((*inserted)[2]->targetTimeRange(), secondsRange(23, 24));
    // Track 0 is busy over [18, 30): the block moves up together.
    EXPECT_EQ((*inserted)[0]->zOrder(), 1);
    EXPECT_EQ((*inserted)[1]->zOrder(), 2);
    EXPECT_NE((*inserted)[0]->uid(), QStringLiteral("P"));

    // A plain paste keeps the uids of its sources and holds copies.
    auto other = makeFixtureGroup({{"X", 0, 0, 2}, {"Y", 1, 1, 3}});
    auto target = makeFixtureGroup({});
    const auto pasted = target->addContentsOfGroup(other, plat::MediaTime::make(10, 1));
    ASSERT_TRUE(pasted);
    EXPECT_EQ(target->findSegmentWithUID(QStringLiteral("X"))->targetTimeRange(), secondsRange(10, 12));
    EXPECT_NE(target->findSegmentWithUID(QStringLiteral("X")), (*pasted)[0]);
    plat::ErrorPtr error;
    EXPECT_FALSE(target->pasteSegments(other->segments(), plat::MediaTime::make(-1, 1), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), 5);

    std::vector<std::shared_ptr<BasicSegment>> loose {makeFixtureSegment({"M", 0, 4, 6}),
                                                      makeFixtureSegment({"N", 0, 7, 8})};
    ASSERT_TRUE(GroupSegment::makeSegmentsZeroRelative(loose));
    EXPECT_EQ(loose[0]->targetTimeRange(), secondsRange(0, 2));
    EXPECT_EQ(loose[1]->targetTimeRange(), secondsRange(3, 4));
}

TEST_F(GroupSegmentModelTest, CollectionsJoinBreakUpAndComeBackWithUndo)
{
    auto group = makeFixtureGroup({{"A", 0, 0, 2}, {"B", 0, 2, 4}, {"C", 0, 4, 6}, {"D", 0, 6, 8}});
    auto undo = std::make_shared<plat::UndoManager>();
    undo->setGroupsByEvent(false);
    group->setUndoManager(undo);
    auto seg = [&](const char *uid) { return group->findSegmentWithUID(QString::fromLatin1(uid)); };
    EXPECT_FALSE(group->selectionIncludesCollection());

    undo->beginUndoGrouping();
    auto collection = group->addSegmentsToCollection({seg("A"), seg("B"), seg("C")});
    undo->endUndoGrouping();
    ASSERT_TRUE(collection);
    EXPECT_EQ(collection->count(), 3);
    EXPECT_EQ(group->segmentCollections().size(), 1u);
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Add to Collection"));

    // A loose segment joins the collection of a member.
    EXPECT_EQ(group->addSegmentsToCollection({seg("D"), seg("A")}), collection);
    EXPECT_EQ(collection->count(), 4);
    EXPECT_EQ(group->segmentCollections().size(), 1u);

    seg("B")->select();
    EXPECT_TRUE(group->selectionIncludesCollection());

    undo->beginUndoGrouping();
    group->removeSegmentsFromCollection({seg("A"), seg("B"), seg("C"), seg("D")});
    undo->endUndoGrouping();
    EXPECT_TRUE(group->segmentCollections().empty());
    EXPECT_FALSE(seg("A")->collection());
    undo->undo();
    ASSERT_EQ(group->segmentCollections().size(), 1u);
    EXPECT_EQ(group->segmentCollections()[0]->count(), 4);
    EXPECT_TRUE(seg("C")->collection());
    undo->redo();
    EXPECT_TRUE(group->segmentCollections().empty());

    // Archives keep the collections.
    group->addSegmentsToCollection({seg("A"), seg("B")});
    const QByteArray data = plat::KeyedArchiver::archivedDataWithRootObject(group);
    auto decoded = plat::KeyedUnarchiver::unarchivedObjectOfClass<GroupSegment>(data);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->segmentCollections().size(), 1u);
    EXPECT_EQ(decoded->findSegmentWithUID(QStringLiteral("A"))->collection(), decoded->segmentCollections()[0]);
}

TEST_F(GroupSegmentModelTest, SnappingPicksTheClosestInterestingTime)
{
    // A segment ending at 5.00 s and another starting at 5.02 s.
    auto group = makeFixtureGroup({});
    auto early = makeFixtureSegment({"E", 0, 0, 1});
    ASSERT_TRUE(
        early->setTargetTimeRange(plat::MediaTimeRange(plat::MediaTime::zero(), plat::MediaTime::make(500, 100))));
    auto late = makeFixtureSegment({"L", 1, 0, 1});
    ASSERT_TRUE(
        late->setTargetTimeRange(plat::MediaTimeRange(plat::MediaTime::make(502, 100), plat::MediaTime::make(3, 1))));
    group->addSegment(early);
    group->addSegment(late);
    const plat::MediaTime tolerance = plat::MediaTime::make(1, 10);
    EXPECT_EQ(group->snapTimeToSegmentsAroundThisTime(plat::MediaTime::make(5015, 1000), tolerance,
                                                      plat::MediaTime::invalid()),
              plat::MediaTime::make(502, 100));
    // Nothing within the tolerance: the time itself; exactly at it: no snap.
    EXPECT_EQ(
        group->snapTimeToSegmentsAroundThisTime(plat::MediaTime::make(30, 1), tolerance, plat::MediaTime::invalid()),
        plat::MediaTime::make(30, 1));
    EXPECT_EQ(GroupSegment::snapTime(plat::MediaTime::make(1, 1), {plat::MediaTime::make(11, 10)}, tolerance),
              plat::MediaTime::make(1, 1));
    // Equal distances: the first collected wins; an extra time takes part.
    EXPECT_EQ(GroupSegment::snapTime(
                  plat::MediaTime::make(2, 1),
                  {plat::MediaTime::make(21, 10) - plat::MediaTime::make(1, 20), plat::MediaTime::make(195, 100)},
                  tolerance),
              plat::MediaTime::make(205, 100));
    EXPECT_EQ(group->snapTimeToSegmentsAroundThisTime(plat::MediaTime::make(30, 1), tolerance,
                                                      plat::MediaTime::make(3005, 100)),
              plat::MediaTime::make(3005, 100));
}

TEST_F(GroupSegmentModelTest, MovingAMemberRedrawsTheTimelineOnlyWhenTheDurationChanges)
{
    auto group = makeFixtureGroup({{"A", 0, 0, 4}, {"B", 1, 2, 10}});
    deliveredFlags();
    auto a = group->findSegmentWithUID(QStringLiteral("A"));
    ASSERT_TRUE(a->setTargetTimeRange(secondsRange(1, 5))); // inside the content: same duration
    EXPECT_FALSE(deliveredFlags() & kRedrawTimelineDurationChanged);
    EXPECT_EQ(group->targetTimeRangeOfGroup(), secondsRange(0, 10));
    auto b = group->findSegmentWithUID(QStringLiteral("B"));
    ASSERT_TRUE(b->setTargetTimeRange(secondsRange(2, 12))); // the end moves
    EXPECT_TRUE(deliveredFlags() & kRedrawTimelineDurationChanged);
    EXPECT_EQ(group->targetTimeRangeOfGroup(), secondsRange(0, 12));
    ASSERT_TRUE(b->setTargetTimeRange(secondsRange(2, 3))); // and back in, below A
    EXPECT_TRUE(deliveredFlags() & kRedrawTimelineDurationChanged);
    EXPECT_EQ(group->targetTimeRangeOfGroup(), secondsRange(0, 5));
}

TEST_F(GroupSegmentModelTest, CrossFadeRampsTheSoundOfTouchingNeighbours)
{
    auto left = makeFixtureSegment({"L", 0, 0, 10});
    auto right = makeFixtureSegment({"R", 0, 10, 14});
    auto far = makeFixtureSegment({"F", 1, 0, 10});
    auto farRight = makeFixtureSegment({"FR", 1, 11, 12});
    for (auto &[segment, level] : std::vector<std::pair<std::shared_ptr<BasicSegment>, double>> {
             {left, 0.8}, {right, 1.0}, {far, 0.8}, {farRight, 1.0}}) {
        auto effect = segment->getOrCreateEffectNamed(kEffectNameVolume, kEffectTypeVolume,
                                                      Keyframe::doubleKeyframe(level, 0.0));
        ASSERT_TRUE(effect);
        effect->addDoubleKeyframe(0.0, level);
    }
    GroupSegment::createTransition(0, {left, far}, {right, farRight});
    auto volume = [](const std::shared_ptr<BasicSegment> &segment, double seconds) {
        return segment->effectHavingName(kEffectNameVolume)->getObjectValueForTime(seconds).toDouble();
    };
    EXPECT_NEAR(volume(left, 9.5), 0.8, 1e-9);
    EXPECT_NEAR(volume(left, 10.0), 0.0, 1e-9);
    EXPECT_NEAR(volume(left, 9.75), 0.4, 1e-9);
    EXPECT_NEAR(volume(right, 0.0), 0.0, 1e-9);
    EXPECT_NEAR(volume(right, 0.5), 1.0, 1e-9);
    // A right neighbour a second away is not paired.
    EXPECT_NEAR(volume(far, 10.0), 0.8, 1e-9);
    EXPECT_NEAR(volume(farRight, 0.0), 1.0, 1e-9);
}

TEST_F(GroupSegmentModelTest, DeepComparisonGoesSegmentBySegment)
{
    auto group = makeFixtureGroup({{"A", 0, 0, 4}, {"B", 1, 2, 6}});
    auto copy = std::dynamic_pointer_cast<GroupSegment>(group->copySegment());
    ASSERT_TRUE(copy);
    EXPECT_TRUE(group->deepCompareSegmentPropertiesWith(*copy));
    auto reordered = group->segments();
    std::reverse(reordered.begin(), reordered.end());
    EXPECT_TRUE(GroupSegment::deepCompareEncodingState(group->segments(), reordered));
    EXPECT_FALSE(GroupSegment::deepCompareEncodingState(group->segments(), {reordered[0]}));
    ASSERT_TRUE(copy->findSegmentWithUID(QStringLiteral("A"))->setTargetTimeRange(secondsRange(0, 3)));
    EXPECT_FALSE(group->deepCompareSegmentPropertiesWith(*copy));
}

TEST_F(GroupSegmentModelTest, CopiesOfKindsHeldByTheBaseEqualFullCopies)
{
    // The group copies these kinds from the base's state alone; the copy
    // must be the one the kind's full copy makes.
    const std::vector<std::shared_ptr<BasicSegment>> kinds {
        BasicSegment::segmentWithTimeRange(secondsRange(1, 4)),
        BasicSegment::segmentWithTimeRange<ShapeSegment>(secondsRange(1, 4)),
        BasicSegment::segmentWithTimeRange<GapSegment>(secondsRange(1, 4)),
        BasicSegment::segmentWithTimeRange<GestureSegment>(secondsRange(1, 4)),
        BasicSegment::segmentWithTimeRange<PanZoomSegment>(secondsRange(1, 4)),
    };
    for (const auto &source : kinds) {
        source->setName(QStringLiteral("named"));
        source->setZOrderWithoutNotification(3);
        source->setOpacity(0.5f);
        source->setOpacityEffectInDuration(0.75);
        source->setTranslation(std::make_shared<QLXVector3>(10, 0, -4));
        source->setLocked(true);
        const auto full = source->copySegment();
        const auto quick = GroupSegment::copyOfSegment(source);
        ASSERT_TRUE(full && quick) << source->description().toStdString();
        EXPECT_EQ(typeid(*quick), typeid(*source));
        EXPECT_TRUE(quick->deepCompareSegmentPropertiesWith(*full)) << source->description().toStdString();
        EXPECT_EQ(quick->complexHash(), full->complexHash()) << source->description().toStdString();
        EXPECT_EQ(quick->uid(), source->uid());
        EXPECT_EQ(quick->name(), full->name());
        EXPECT_EQ(quick->zOrder(), full->zOrder());
        EXPECT_EQ(quick->targetTimeRange(), secondsRange(1, 4));
        EXPECT_EQ(quick->opacityEffectInDuration(), full->opacityEffectInDuration());
        EXPECT_EQ(quick->effects().size(), full->effects().size());
        EXPECT_TRUE(quick->locked());
        EXPECT_NE(quick->translation(), source->translation()); // its own vector
        EXPECT_EQ(quick->translation()->x(), 10);
    }
}

TEST_F(GroupSegmentModelTest, SnapshotsSharingACopyEachRestoreTheirOwnState)
{
    auto group = makeFixtureGroup({{"A", 0, 0, 4}, {"B", 0, 4, 8}});
    auto a = group->findSegmentWithUID(QStringLiteral("A"));
    auto b = group->findSegmentWithUID(QStringLiteral("B"));
    // Nothing changed between the two snapshots: they hold one copy of A.
    const auto first = group->prepareUndoState();
    const auto second = group->prepareUndoState();
    ASSERT_EQ(first.records[0].state, second.records[0].state);
    EXPECT_NE(first.records[0].state, a);

    // Each kind of change of a member makes the next snapshot copy it again.
    // A member that only moved shares its state, with its own range in its
    // record; any other change makes the next snapshot copy it again.
    ASSERT_TRUE(b->setTargetTimeRange(secondsRange(5, 8)));
    const auto moved = group->prepareUndoState();
    EXPECT_EQ(moved.records[0].state, first.records[0].state);
    EXPECT_EQ(moved.records[1].state, first.records[1].state);
    EXPECT_EQ(moved.records[1].target, secondsRange(5, 8));
    EXPECT_EQ(first.records[1].target, secondsRange(4, 8));
    b->setOpacityEffectInDuration(2.0); // a change inside the fade effect
    const auto afterEdits = group->prepareUndoState();
    EXPECT_NE(afterEdits.records[1].state, moved.records[1].state);
    EXPECT_EQ(afterEdits.records[1].state->targetTimeRange(), secondsRange(5, 8));
    EXPECT_EQ(afterEdits.records[1].target, secondsRange(5, 8));
    EXPECT_EQ(first.records[1].state->targetTimeRange(), secondsRange(4, 8));
    ASSERT_TRUE(group->performUndoUsingPreviousState(first));
    EXPECT_EQ(b->targetTimeRange(), secondsRange(4, 8));
    EXPECT_EQ(b->opacityEffectInDuration(), first.records[1].state->opacityEffectInDuration());
    // B holds the values of that copy again: the next snapshot takes it.
    const auto afterRestore = group->prepareUndoState();
    EXPECT_EQ(afterRestore.records[1].state, first.records[1].state);

    // A brought back from one snapshot and then edited leaves the shared
    // copy as the other snapshot took it.
    group->removeSegment(a);
    ASSERT_TRUE(group->performUndoUsingPreviousState(second));
    auto back = group->findSegmentWithUID(QStringLiteral("A"));
    ASSERT_TRUE(back);
    EXPECT_NE(back, second.records[0].state);
    ASSERT_TRUE(back->setTargetTimeRange(secondsRange(0, 2)));
    EXPECT_EQ(first.records[0].state->targetTimeRange(), secondsRange(0, 4));
    ASSERT_TRUE(group->performUndoUsingPreviousState(first));
    EXPECT_EQ(group->findSegmentWithUID(QStringLiteral("A"))->targetTimeRange(), secondsRange(0, 4));

    // A copy only one snapshot holds comes back itself.
    group->findSegmentWithUID(QStringLiteral("A"))->setName(QStringLiteral("renamed"));
    const auto only = group->prepareUndoState();
    const auto recordOfA = std::find_if(only.records.begin(), only.records.end(),
                                        [](const auto &record) { return record.uid == QStringLiteral("A"); });
    ASSERT_NE(recordOfA, only.records.end());
    const auto onlyCopyOfA = recordOfA->state;
    ASSERT_TRUE(onlyCopyOfA);
    ASSERT_TRUE(group->findSegmentWithUID(QStringLiteral("A"))->setTargetTimeRange(secondsRange(0, 3)));
    group->removeSegment(group->findSegmentWithUID(QStringLiteral("A")));
    ASSERT_TRUE(group->performUndoUsingPreviousState(only));
    EXPECT_EQ(group->findSegmentWithUID(QStringLiteral("A")), onlyCopyOfA);
    EXPECT_EQ(onlyCopyOfA->targetTimeRange(), secondsRange(0, 4));

    // A later copy of the same uid in the snapshot wins over the member's
    // own unchanged copy, as for any member.
    auto twice = group->prepareUndoState();
    twice.records.push_back(GroupSegment::recordOfCopy(makeFixtureSegment({"B", 0, 6, 8})));
    ASSERT_TRUE(group->performUndoUsingPreviousState(twice));
    EXPECT_EQ(group->findSegmentWithUID(QStringLiteral("B"))->targetTimeRange(), secondsRange(6, 8));
    EXPECT_EQ(group->numSegments(), 2u);
}

TEST_F(GroupSegmentModelTest, AMemberThatOnlyMovedStandsForItsCopyOnlyWhileNothingElseChanged)
{
    // Each change after a move; only further moves keep the member equal to
    // its last snapshot copy but for the range.
    struct Case
    {
        const char *name;
        std::function<void(BasicSegment &)> change;
        bool onlyMoved;
    };
    const Case cases[] = {
        {"moved again", [](BasicSegment &s) { ASSERT_TRUE(s.setTargetTimeRange(secondsRange(4, 8))); }, true},
        {"opacity", [](BasicSegment &s) { s.setOpacity(0.5f); }, false},
        {"name", [](BasicSegment &s) { s.setName(QStringLiteral("renamed")); }, false},
        {"fade effect", [](BasicSegment &s) { s.setOpacityEffectInDuration(2.0); }, false},
        {"vector in place", [](BasicSegment &s) { s.translation()->setX(7); }, false},
        {"locked", [](BasicSegment &s) { s.setLocked(true); }, false},
    };
    for (const Case &c : cases) {
        auto group = makeFixtureGroup({{"A", 0, 0, 4}, {"B", 0, 4, 8}});
        auto b = group->findSegmentWithUID(QStringLiteral("B"));
        const auto before = group->prepareUndoState();
        const auto copyOfB = before.records[1].state;
        EXPECT_EQ(b->snapshotCopyChangedOnlyInRange(), copyOfB) << c.name; // no change at all
        ASSERT_TRUE(b->setTargetTimeRange(secondsRange(5, 8)));
        EXPECT_EQ(b->snapshotCopyChangedOnlyInRange(), copyOfB) << c.name;
        EXPECT_FALSE(b->unchangedSnapshotCopy()) << c.name;
        c.change(*b);
        EXPECT_EQ(b->snapshotCopyChangedOnlyInRange() == copyOfB, c.onlyMoved) << c.name;
        // A change of the copy itself ends it too.
        if (c.onlyMoved) {
            copyOfB->setOpacity(0.25f);
            EXPECT_FALSE(b->snapshotCopyChangedOnlyInRange()) << c.name;
        }
    }
}

TEST_F(GroupSegmentModelTest, AMovedMemberIsRestoredAndPutBackAsFromAWholeCopy)
{
    auto group = makeFixtureGroup({{"A", 0, 0, 4}, {"B", 0, 4, 8}});
    auto b = group->findSegmentWithUID(QStringLiteral("B"));
    b->setOpacity(0.5f);
    b->setOpacityEffectInDuration(1.5);
    b->setTranslation(std::make_shared<QLXVector3>(1, 2, 3));
    const auto before = group->prepareUndoState();
    const auto whole = GroupSegment::copyOfSegment(b); // the state the undo must bring back
    ASSERT_TRUE(whole);
    ASSERT_TRUE(b->setTargetTimeRange(secondsRange(6, 10)));
    ASSERT_TRUE(b->setTargetTimeRange(secondsRange(5, 9)));
    const auto effects = b->effects();

    // Undone, it is the member it was, announcing its range and nothing it
    // kept.
    QStringList announced;
    std::vector<plat::ObservationToken> tokens;
    for (const QString &key : {kSegmentTargetTimeRange, kSegmentTranslation, kSegmentOpacityKey})
        tokens.push_back(b->observe(key, plat::ObservingOption::New,
                                    [&announced, key](const plat::KeyValueChange &) { announced.append(key); }));
    ASSERT_TRUE(group->performUndoUsingPreviousState(before));
    EXPECT_EQ(announced, QStringList {kSegmentTargetTimeRange});
    EXPECT_EQ(b->targetTimeRange(), secondsRange(4, 8));
    EXPECT_TRUE(b->deepCompareSegmentPropertiesWith(*whole));
    EXPECT_EQ(b->complexHash(), whole->complexHash());
    EXPECT_EQ(b->translation()->x(), 1);
    EXPECT_EQ(b->opacityEffectInDuration(), 1.5);
    EXPECT_EQ(b->effects(), effects); // equal to the copy's: kept
    EXPECT_EQ(b->unchangedSnapshotCopy(), before.records[1].state);

    // Moved again, and a restore whose re-insertion fails (one uid twice)
    // puts it back as a whole copy of it would.
    ASSERT_TRUE(b->setTargetTimeRange(secondsRange(5, 9)));
    const auto movedWhole = GroupSegment::copyOfSegment(b);
    auto broken = before;
    broken.records.push_back(GroupSegment::recordOfCopy(makeFixtureSegment({"Z", 3, 0, 1})));
    broken.records.push_back(GroupSegment::recordOfCopy(makeFixtureSegment({"Z", 4, 0, 1})));
    EXPECT_FALSE(group->performUndoUsingPreviousState(broken));
    EXPECT_EQ(b->targetTimeRange(), secondsRange(5, 9));
    EXPECT_TRUE(b->deepCompareSegmentPropertiesWith(*movedWhole));
    // (A copy's fade keyframes may lag its ramp: the fade is compared
    // through the ramp.)
    EXPECT_EQ(b->opacityEffectInDuration(), movedWhole->opacityEffectInDuration());
    EXPECT_EQ(b->opacityEffectOutDuration(), movedWhole->opacityEffectOutDuration());
    EXPECT_EQ(b->opacity(), movedWhole->opacity());
    EXPECT_EQ(b->translation()->x(), 1);
    EXPECT_FALSE(group->findSegmentWithUID(QStringLiteral("Z")));
}

TEST_F(GroupSegmentModelTest, RestoredVectorsTakeTheSnapshotsValuesAndStayObserved)
{
    auto group = makeFixtureGroup({{"A", 0, 0, 4}});
    auto a = group->findSegmentWithUID(QStringLiteral("A"));
    a->setTranslation(std::make_shared<QLXVector3>(1, 2, 3));
    a->setScale(std::make_shared<QLXVector3>(2, 1, 2));
    const auto before = group->prepareUndoState();
    const auto copyOfA = before.records[0].state;
    const auto scale = a->scale();
    a->setTranslation(std::make_shared<QLXVector3>(5, 5, 5));
    ASSERT_TRUE(group->performUndoUsingPreviousState(before));
    EXPECT_EQ(a->translation()->x(), 1);
    EXPECT_NE(a->translation(), copyOfA->translation());
    EXPECT_EQ(a->scale(), scale); // equal to the snapshot's: the same object

    // Changes made inside either vector are still the segment's changes,
    // and the snapshot's copy keeps its values.
    int announced = 0;
    auto translationToken = a->observe(kSegmentTranslation, plat::ObservingOption::New,
                                       [&](const plat::KeyValueChange &) { ++announced; });
    auto scaleToken = a->observe(kSegmentScale, plat::ObservingOption::New,
                                 [&](const plat::KeyValueChange &) { ++announced; });
    a->translation()->setX(9);
    a->scale()->setX(3);
    EXPECT_EQ(announced, 2);
    EXPECT_EQ(copyOfA->translation()->x(), 1);
    EXPECT_EQ(copyOfA->scale()->x(), 2);
    const auto after = group->prepareUndoState();
    EXPECT_NE(after.records[0].state, copyOfA);
}

TEST_F(GroupSegmentModelTest, EveryEditDoesUndoesAndRedoesWithoutOverlap)
{
    struct Edit
    {
        const char *name;
        std::function<void(const GroupSegmentPtr &)> apply;
    };
    auto seg = [](const GroupSegmentPtr &g, const char *uid) {
        return g->findSegmentWithUID(QString::fromLatin1(uid));
    };
    const Edit edits[] = {
        {"split",
         [](const GroupSegmentPtr &g) {
             g->splitAllAtTime(plat::MediaTime::make(3, 1), plat::MediaTime::zero(), QLX_REDRAW_REASON(kRedrawTrim));
         }},
        {"cut with ripple", [](const GroupSegmentPtr &g) { g->cutWithRange(secondsRange(3, 6), true); }},
        {"move up", [&](const GroupSegmentPtr &g) { g->moveSegmentsUpwardsInZOrder({seg(g, "A")}); }},
        {"send to back", [&](const GroupSegmentPtr &g) { g->sendSegmentsToBack({seg(g, "C")}); }},
        {"ripple trim",
         [&](const GroupSegmentPtr &g) {
             g->rippleTrimSegment(seg(g, "A"), plat::MediaTime::zero(), plat::MediaTime::make(1, 1));
         }},
        {"gap",
         [](const GroupSegmentPtr &g) { g->insertGapAt(plat::MediaTime::make(2, 1), plat::MediaTime::make(1, 1)); }},
        {"group",
         [&](const GroupSegmentPtr &g) {
             g->addNewGroupSegmentWithSegments({seg(g, "A"), seg(g, "B")});
         }},
        {"paste",
         [&](const GroupSegmentPtr &g) {
             g->insertHydratedSegmentsAtPlayheadWithNewUIDs({makeFixtureSegment({"P", 0, 0, 3})},
                                                            plat::MediaTime::make(1, 1));
         }},
    };
    auto noOverlap = [](const GroupSegmentPtr &g) {
        for (const auto &member : g->segments()) {
            if (!g->verifySegment(member, member->zOrder(), {}))
                return false;
        }
        return true;
    };
    for (const Edit &edit : edits) {
        auto group = makeFixtureGroup({{"A", 0, 0, 5}, {"B", 1, 2, 8}, {"C", 2, 1, 4}, {"D", 0, 5, 10}});
        auto undo = std::make_shared<plat::UndoManager>();
        undo->setGroupsByEvent(false);
        group->setUndoManager(undo);
        // The members by uid with their places (a restore may reorder them).
        auto state = [](const GroupSegmentPtr &g) {
            std::map<QString, std::pair<int, QString>> places;
            for (const auto &member : g->segments())
                places[member->uid()] = {member->zOrder(), member->targetTimeRange().description()};
            return places;
        };
        const auto before = group->prepareUndoState();
        const auto beforeState = state(group);
        undo->beginUndoGrouping();
        edit.apply(group);
        // Edits that leave the undo to their caller get the snapshot step.
        if (undo->undoActionName().isEmpty()) {
            std::weak_ptr<GroupSegment> weak = group;
            undo->registerUndo(group.get(), [weak, before] {
                if (auto g = weak.lock())
                    g->performUndoUsingPreviousState(before);
            });
        }
        undo->endUndoGrouping();
        EXPECT_TRUE(noOverlap(group)) << edit.name;
        EXPECT_EQ(RedrawQueue::defaultRedrawQueue()->coalesceCount(), 0) << edit.name;
        EXPECT_NE(state(group), beforeState) << edit.name;
        undo->undo();
        EXPECT_TRUE(noOverlap(group)) << edit.name;
        EXPECT_EQ(state(group), beforeState) << edit.name;
        EXPECT_EQ(RedrawQueue::defaultRedrawQueue()->coalesceCount(), 0) << edit.name;
        if (undo->canRedo()) {
            undo->redo();
            EXPECT_TRUE(noOverlap(group)) << edit.name;
        }
    }
}

namespace {

// The key paths of the member notifications posted for one group, with the
// member and the "new" value of each.
struct PostedMemberChanges
{
    explicit PostedMemberChanges(const GroupSegmentPtr &group)
        : token(plat::NotificationCenter::defaultCenter().addObserver(
            kGroupSegmentsChanged, group, [this](const plat::Notification &n) { posted.push_back(n.userInfo()); }))
    {}
    QStringList keys() const
    {
        QStringList all;
        for (const auto &info : posted)
            all << info.value(kChangeNotificationKeyName).toString();
        return all;
    }
    QVariant newValueOf(const QString &keyPath) const
    {
        for (const auto &info : posted) {
            if (info.value(kChangeNotificationKeyName).toString() == keyPath)
                return info.value(kChangeNotificationChange).toMap().value(QStringLiteral("new"));
        }
        return {};
    }
    std::vector<QVariantMap> posted;
    plat::ObservationToken token;
};

} // namespace

TEST_F(GroupSegmentModelTest, MembersTellTheirGroupOfTheFollowedPaths)
{
    auto group = makeFixtureGroup({{"A", 0, 0, 4}, {"B", 1, 0, 4}});
    auto a = group->findSegmentWithUID(QStringLiteral("A"));
    PostedMemberChanges changes(group);

    group->listenToSegments(); // listening again hears each change once
    ASSERT_TRUE(a->setTargetTimeRange(secondsRange(1, 5)));
    QStringList keys = changes.keys();
    keys.sort();
    EXPECT_EQ(keys, QStringList({kSegmentSnappedTargetTimeRangeStartOnly, kSegmentTargetTimeRange,
                                 kSegmentTargetTimeRangeStartOnly}));
    EXPECT_EQ(changes.newValueOf(kSegmentTargetTimeRange).value<plat::MediaTimeRange>(), secondsRange(1, 5));
    EXPECT_EQ(changes.newValueOf(kSegmentSnappedTargetTimeRangeStartOnly).value<plat::MediaTime>(),
              plat::MediaTime::make(1, 1));
    EXPECT_EQ(changes.posted.front().value(kChangeNotificationObject).value<plat::CodingPtr>(), a);

    changes.posted.clear();
    a->setZOrderWithNoValidation(3);
    EXPECT_EQ(changes.keys(), QStringList({kSegmentZOrder}));
    EXPECT_EQ(changes.newValueOf(kSegmentZOrder).toInt(), 3);
    EXPECT_TRUE(group->verifySegment(makeFixtureSegment({"C", 3, 5, 6}), 3, {})); // the index followed

    // A member that left is heard no more; its new group hears it.
    group->removeSegment(a, false);
    auto other = makeFixtureGroup({});
    PostedMemberChanges otherChanges(other);
    ASSERT_TRUE(other->addSegment(a));
    changes.posted.clear();
    otherChanges.posted.clear();
    ASSERT_TRUE(a->setTargetTimeRange(secondsRange(2, 6)));
    EXPECT_TRUE(changes.posted.empty());
    EXPECT_TRUE(otherChanges.keys().contains(kSegmentTargetTimeRange));
    // The old group stopping to listen leaves the new group's listening be.
    group->stopListeningToSegment(a);
    otherChanges.posted.clear();
    ASSERT_TRUE(a->setTargetTimeRange(secondsRange(3, 6)));
    EXPECT_TRUE(otherChanges.keys().contains(kSegmentTargetTimeRange));
}

TEST_F(GroupSegmentModelTest, ShiftingManyMembersPostsOnceAndKeepsTheGroupsBookkeeping)
{
    // Thirty members end to end on three tracks; one of them is observed.
    auto group = makeFixtureGroup({});
    std::vector<std::shared_ptr<BasicSegment>> members;
    for (int i = 0; i < 30; ++i) {
        auto segment = makeFixtureSegment({"", i % 3, i / 3, i / 3 + 1});
        segment->setUid(QStringLiteral("S%1").arg(i));
        ASSERT_TRUE(group->addSegment(segment));
        members.push_back(segment);
    }
    const auto observed = members[25]; // starts at 8 s
    std::vector<plat::MediaTimeRange> seen;
    auto token = observed->observe(
        kSegmentTargetTimeRange, plat::ObservingOption::New,
        [&](const plat::KeyValueChange &c) { seen.push_back(c.newValue.value<plat::MediaTimeRange>()); });
    PostedMemberChanges changes(group);
    deliveredFlags();

    // Everything from 5 s moves 2 s back into the room a cut would leave.
    for (int i = 0; i < 30; ++i) {
        if (i / 3 >= 3 && i / 3 < 5)
            group->removeSegment(members[i], false);
    }
    changes.posted.clear();
    ASSERT_TRUE(group->moveOffsetOfAllSegmentsInGroupBy(plat::MediaTime::make(2, 1), false, nullptr,
                                                        [](const auto &s) { return s->start().seconds() >= 5; }));
    EXPECT_EQ(changes.keys(), QStringList({kGroupSegmentsProperty}));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], secondsRange(6, 7));
    EXPECT_EQ(group->targetTimeRangeOfGroup(), secondsRange(0, 8));
    EXPECT_TRUE(deliveredFlags() & kRedrawTimelineDurationChanged);

    // The overlap test knows the new places: each moved member's old place
    // is free unless another moved there, and each new place is taken.
    const auto placed = group->segments();
    for (const auto &member : placed) {
        for (int second = 0; second < 10; ++second) {
            auto probe = makeFixtureSegment({"", member->zOrder(), second, second + 1});
            const bool taken = std::any_of(placed.begin(), placed.end(), [&](const auto &s) {
                return s->zOrder() == member->zOrder() && s->targetTimeRange() == probe->targetTimeRange();
            });
            EXPECT_EQ(group->verifySegment(probe, member->zOrder(), {}), !taken)
                << member->uid().toStdString() << " at " << second;
        }
    }

    // Inside a bulk change of the caller, the shift leaves the bulk change
    // open: still one notification, at its end.
    group->beginBulkChange();
    ASSERT_TRUE(group->moveOffsetOfAllSegmentsInGroupBy(plat::MediaTime::make(1, 1), true));
    group->addSegment(makeFixtureSegment({"late", 0, 20, 21}));
    changes.posted.clear();
    group->endBulkChange();
    EXPECT_EQ(changes.keys(), QStringList({kGroupSegmentsProperty}));
    EXPECT_EQ(group->targetTimeRangeOfGroup(), secondsRange(0, 21));
}

// Every member observed on its range, as the scene's items and the
// timeline's layers observe theirs, one also asking for the value before:
// a shift of many members, a split, a cut with ripple delete and the undo
// of a cut with ripple (a command) tell each member's observation once,
// after the whole edit, when every member is in its final place (pieces
// added, cut segments gone) and the overlap test knows it. A twin group
// nobody observes, edited alike, ends in the same places with the same
// announcements and redraws. A view observing every member through an
// observer group is called once for the whole edit, listing each member
// that moved once, and none of its observations is told on its own.
TEST_F(GroupSegmentModelTest, AMassEditTellsEachObserverOnceWithEveryMemberInItsFinalPlace)
{
    using Places = std::map<QString, std::pair<int, plat::MediaTimeRange>>;
    const auto placesOf = [](const GroupSegmentPtr &group) {
        Places places;
        for (const auto &member : group->segments())
            places[member->uid()] = {member->zOrder(), member->targetTimeRange()};
        return places;
    };
    // The places alone, whatever the uids (pieces get new ones).
    using Layout = std::vector<std::tuple<int, double, double>>;
    const auto layoutOf = [](const GroupSegmentPtr &group) {
        Layout layout;
        for (const auto &member : group->segments())
            layout.emplace_back(member->zOrder(), member->start().seconds(), member->targetTimeRangeEnd().seconds());
        std::sort(layout.begin(), layout.end());
        return layout;
    };
    // Thirty members of one second end to end on three tracks.
    const auto makeGroup = [] {
        auto group = makeFixtureGroup({});
        for (int i = 0; i < 30; ++i) {
            auto segment = makeFixtureSegment({"", i % 3, i / 3, i / 3 + 1});
            segment->setUid(QStringLiteral("S%1").arg(i));
            group->addSegment(segment);
        }
        return group;
    };
    struct Edit
    {
        const char *name;
        // Made before the observed part (the cut of the undo case).
        std::function<std::shared_ptr<RangeEdit>(const GroupSegmentPtr &)> prepare;
        std::function<bool(const GroupSegmentPtr &, const std::shared_ptr<RangeEdit> &)> run;
        // At least this many observed members change.
        int moves;
        // The member observed for its value before as well.
        const char *withOld;
    };
    const auto nothingBefore = [](const GroupSegmentPtr &) { return std::shared_ptr<RangeEdit>(); };
    const std::vector<Edit> edits {
        {"a shift of everything from 5 s", nothingBefore,
         [](const GroupSegmentPtr &group, const std::shared_ptr<RangeEdit> &) {
             return group->moveOffsetOfAllSegmentsInGroupBy(plat::MediaTime::make(3, 1), true, nullptr,
                                                            [](const auto &s) { return s->start().seconds() >= 5; });
         },
         11, "S29"},
        {"a split of every track at 7.5 s", nothingBefore,
         [](const GroupSegmentPtr &group, const std::shared_ptr<RangeEdit> &) {
             return group
                 ->splitAllAtTime(plat::MediaTime::make(15, 2), plat::MediaTime::zero(),
                                  QLX_REDRAW_REASON(kRedrawSegmentInsertDueToCut))
                 .has_value();
         },
         3, "S21"},
        {"a cut with ripple of 3.5 s to 6.5 s", nothingBefore,
         [](const GroupSegmentPtr &group, const std::shared_ptr<RangeEdit> &) {
             const auto removed = group->cutWithRange(
                 plat::MediaTimeRange::makeFromTimeToTime(plat::MediaTime::make(7, 2), plat::MediaTime::make(13, 2)),
                 true);
             return removed && removed->size() == 12;
         },
         11, "S29"},
        {"the undo of a cut with ripple",
         [](const GroupSegmentPtr &group) {
             auto record = std::make_shared<RangeEdit>();
             EXPECT_TRUE(group->canCutWithoutSnapshot(secondsRange(3, 6)));
             EXPECT_TRUE(group->cutWithRange(secondsRange(3, 6), true, nullptr, {}, {}, record));
             return record;
         },
         [](const GroupSegmentPtr &group, const std::shared_ptr<RangeEdit> &record) {
             RangeEdit back;
             return group->applyRangeEdit(*record, &back);
         },
         11, "S29"},
    };
    for (const Edit &edit : edits) {
        SCOPED_TRACE(edit.name);
        // The twin nobody observes gives the final places.
        auto twin = makeGroup();
        const auto twinRecord = edit.prepare(twin);
        deliveredFlags();
        PostedMemberChanges twinPosts(twin);
        ASSERT_TRUE(edit.run(twin, twinRecord));
        const RedrawFlags twinFlags = deliveredFlags();
        const Places finalPlaces = placesOf(twin);
        const Layout finalLayout = layoutOf(twin);

        auto group = makeGroup();
        const auto record = edit.prepare(group);
        const Places before = placesOf(group);
        std::map<QString, int> told;
        int toldHalfEdited = 0;
        std::vector<plat::KeyValueChange> toldWithOld;
        std::vector<plat::ObservationToken> tokens;
        for (const auto &member : group->segments()) {
            const QString uid = member->uid();
            tokens.push_back(member->observe(kSegmentTargetTimeRange, plat::ObservingOption::New,
                                             [&, uid, member = member.get()](const plat::KeyValueChange &change) {
                                                 ++told[uid];
                                                 toldHalfEdited += layoutOf(group) == finalLayout ? 0 : 1;
                                                 EXPECT_EQ(change.newValue.value<plat::MediaTimeRange>(),
                                                           member->targetTimeRange());
                                                 // Its new place is taken in the overlap test
                                                 // (unless the cut took it out).
                                                 if (member->owningGroup() != group)
                                                     return;
                                                 auto probe = makeFixtureSegment({"probe", member->zOrder(), 0, 1});
                                                 probe->setTargetTimeRange(member->targetTimeRange());
                                                 EXPECT_FALSE(group->verifySegment(probe, member->zOrder(), {}));
                                             }));
        }
        const QString withOldUid = QString::fromLatin1(edit.withOld);
        const auto withOld = group->findSegmentWithUID(withOldUid);
        tokens.push_back(withOld->observe(kSegmentTargetTimeRange,
                                          plat::ObservingOption::Old | plat::ObservingOption::New,
                                          [&](const plat::KeyValueChange &change) { toldWithOld.push_back(change); }));
        // A view following every member through a group (asking old values,
        // as the scene's items do) hears the whole edit in one call: the
        // range, its start and the drag state's snapped range.
        std::map<QString, std::map<QString, int>> listed;
        int groupCalls = 0;
        int groupHalfEdited = 0;
        int toldOneByOne = 0;
        const auto view = plat::ObserverGroup::make([&](const std::vector<plat::ObserverGroup::Change> &changes) {
            ++groupCalls;
            groupHalfEdited += layoutOf(group) == finalLayout ? 0 : 1;
            for (const auto &change : changes) {
                const auto member = std::static_pointer_cast<BasicSegment>(change.context.lock());
                ASSERT_TRUE(member);
                EXPECT_EQ(change.object, member.get());
                ++listed[member->uid()][change.keyPath];
            }
        });
        for (const auto &member : group->segments()) {
            for (const QString &key :
                 {kSegmentTargetTimeRange, kSegmentTargetTimeRangeStartOnly, kSegmentSnappedTargetTimeRange})
                tokens.push_back(member->observe(
                    key, plat::ObservingOption::Old | plat::ObservingOption::New,
                    [&](const plat::KeyValueChange &) { ++toldOneByOne; }, view, member));
        }
        deliveredFlags();
        PostedMemberChanges posts(group);
        ASSERT_TRUE(edit.run(group, record));
        EXPECT_EQ(deliveredFlags(), twinFlags);
        EXPECT_EQ(posts.keys(), twinPosts.keys());
        EXPECT_EQ(layoutOf(group), finalLayout);
        EXPECT_EQ(toldHalfEdited, 0);
        EXPECT_EQ(groupCalls, 1);
        EXPECT_EQ(groupHalfEdited, 0);
        EXPECT_EQ(toldOneByOne, 0);

        // Each observed member that moved was told once, the others not at
        // all (members the undo brings back were not there to observe).
        const Places after = placesOf(group);
        int moved = 0;
        for (const auto &[uid, place] : after) {
            if (!before.count(uid))
                continue;
            const bool changed = before.at(uid) != place;
            const bool startMoved = before.at(uid).second.start() != place.second.start();
            moved += changed ? 1 : 0;
            EXPECT_EQ(told.count(uid) ? told.at(uid) : 0, changed ? 1 : 0) << qPrintable(uid);
            const std::map<std::string, int> expected {
                {kSegmentTargetTimeRange.toStdString(), changed ? 1 : 0},
                {kSegmentTargetTimeRangeStartOnly.toStdString(), startMoved ? 1 : 0},
                {kSegmentSnappedTargetTimeRange.toStdString(), changed ? 1 : 0}};
            std::map<std::string, int> heard;
            for (const auto &[key, count] : expected)
                heard[key] = 0;
            if (listed.count(uid)) {
                for (const auto &[key, count] : listed.at(uid))
                    heard[key.toStdString()] = count;
            }
            EXPECT_EQ(heard, expected) << qPrintable(uid);
        }
        EXPECT_GE(moved, edit.moves);
        ASSERT_EQ(toldWithOld.size(), 1u);
        EXPECT_EQ(toldWithOld[0].oldValue.value<plat::MediaTimeRange>(), before.at(withOldUid).second);
        EXPECT_EQ(toldWithOld[0].newValue.value<plat::MediaTimeRange>(), finalPlaces.at(withOldUid).second);
    }
}

// Snapshot, edit, restore: the group archives to the graph it had before the
// edit, members in their order, and the restore of the snapshot of the edit
// gives the edit's graph back, while every member is observed; twice over,
// so that the second round restores from states the first round's
// snapshots share. (The graphs are compared, not the bytes: a restored
// member holds its own copy of an object, such as its colour, that members
// made alike share, and the archiver writes a shared object once.)
TEST_F(GroupSegmentModelTest, ARestoredSnapshotArchivesAsTheGroupDidBeforeEachEdit)
{
    struct Edit
    {
        const char *name;
        std::function<void(const GroupSegmentPtr &)> apply;
    };
    auto member = [](const GroupSegmentPtr &group, const char *uid) {
        return group->findSegmentWithUID(QString::fromLatin1(uid));
    };
    const Edit edits[] = {
        {"move",
         [&](const GroupSegmentPtr &g) { ASSERT_TRUE(member(g, "B")->setTargetTimeRange(secondsRange(9, 13))); }},
        {"trim",
         [&](const GroupSegmentPtr &g) { ASSERT_TRUE(member(g, "A")->setTargetTimeRange(secondsRange(0, 2))); }},
        {"delete", [&](const GroupSegmentPtr &g) { g->removeSegment(member(g, "B")); }},
        {"add",
         [&](const GroupSegmentPtr &g) {
             ASSERT_TRUE(g->addSegment(makeFixtureSegment({"D", 2, 0, 3})));
         }},
        {"nest into a group",
         [&](const GroupSegmentPtr &g) {
             ASSERT_TRUE(g->addNewGroupSegmentWithSegments({member(g, "A"), member(g, "B")}));
         }},
        {"change an effect", [&](const GroupSegmentPtr &g) { member(g, "C")->setOpacityEffectInDuration(1.5); }},
        {"move and change the moved",
         [&](const GroupSegmentPtr &g) {
             auto b = member(g, "B");
             ASSERT_TRUE(b->setTargetTimeRange(secondsRange(9, 13)));
             b->setOpacity(0.5f);
         }},
    };
    for (const Edit &edit : edits) {
        SCOPED_TRACE(edit.name);
        auto group = makeFixtureGroup({{"A", 0, 0, 4}, {"B", 0, 4, 8}, {"C", 1, 2, 6}});
        int heard = 0;
        std::vector<plat::ObservationToken> tokens;
        for (const auto &segment : group->segments()) {
            for (const QString &key : {kSegmentTargetTimeRange, kSegmentOpacityKey, kSegmentTranslation})
                tokens.push_back(segment->observe(key, plat::ObservingOption::New,
                                                  [&heard](const plat::KeyValueChange &) { ++heard; }));
        }
        const auto graph = [&group] { return archivetree::of(plat::KeyedArchiver::archivedDataWithRootObject(group)); };
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            const std::string graphBefore = graph();
            const auto before = group->prepareUndoState();
            edit.apply(group);
            const std::string graphAfter = graph();
            ASSERT_NE(graphAfter, graphBefore);
            GroupSegment::UndoSnapshot present;
            ASSERT_TRUE(group->performUndoUsingPreviousState(before, {}, {}, &present));
            EXPECT_EQ(graph(), graphBefore);
            ASSERT_TRUE(group->performUndoUsingPreviousState(present));
            EXPECT_EQ(graph(), graphAfter);
            ASSERT_TRUE(group->performUndoUsingPreviousState(before));
            EXPECT_EQ(graph(), graphBefore);
        }
        EXPECT_EQ(RedrawQueue::defaultRedrawQueue()->coalesceCount(), 0);
    }
}

// A restore joins the snapshot's records and the members on uid and gives
// only the members that differ from their record anything: the others
// announce nothing, a member that only moved announces its range alone.
TEST_F(GroupSegmentModelTest, ARestoreTouchesOnlyTheMembersThatDifferFromTheirRecords)
{
    auto group = GroupSegment::groupWithTimeRange(plat::MediaTimeRange::zero());
    for (int i = 0; i < 40; ++i) {
        const std::string uid = "m" + std::to_string(i);
        ASSERT_TRUE(group->addSegment(makeFixtureSegment({uid.c_str(), i % 4, i * 2, i * 2 + 2})));
    }
    std::map<QString, QStringList> announced;
    std::vector<plat::ObservationToken> tokens;
    for (const auto &segment : group->segments()) {
        for (const QString &key :
             {kSegmentTargetTimeRange, kSegmentOpacityKey, kSegmentTranslation, kSegmentSelected}) {
            std::weak_ptr<BasicSegment> weak = segment;
            tokens.push_back(segment->observe(key, plat::ObservingOption::New,
                                              [&announced, weak, key](const plat::KeyValueChange &) {
                                                  if (auto observed = weak.lock())
                                                      announced[observed->uid()].append(key);
                                              }));
        }
    }
    auto member = [&](const char *uid) { return group->findSegmentWithUID(QString::fromLatin1(uid)); };
    // An earlier snapshot leaves every member with a shared state.
    const auto earlier = group->prepareUndoState();
    const auto before = group->prepareUndoState();
    ASSERT_EQ(earlier.records.size(), before.records.size());
    for (std::size_t i = 0; i < before.records.size(); ++i)
        ASSERT_EQ(earlier.records[i].state, before.records[i].state);

    ASSERT_TRUE(member("m3")->setTargetTimeRange(secondsRange(100, 102)));
    ASSERT_TRUE(member("m3")->setTargetTimeRange(secondsRange(101, 103)));
    member("m7")->setOpacity(0.5f);
    member("m20")->setTranslation(std::make_shared<QLXVector3>(1, 2, 3));
    announced.clear();

    ASSERT_TRUE(group->performUndoUsingPreviousState(before));
    const std::map<QString, QStringList> expected {
        {QStringLiteral("m3"), {kSegmentTargetTimeRange}},
        {QStringLiteral("m7"), {kSegmentOpacityKey}},
        {QStringLiteral("m20"), {kSegmentTranslation}},
    };
    EXPECT_EQ(announced, expected);
    EXPECT_EQ(member("m3")->targetTimeRange(), secondsRange(6, 8));
    EXPECT_FLOAT_EQ(member("m7")->opacity(), 1.0f);

    // Each restored member stands for its record's state again: restoring
    // the same snapshot once more touches nothing.
    announced.clear();
    ASSERT_TRUE(group->performUndoUsingPreviousState(before));
    EXPECT_TRUE(announced.empty());
    const auto after = group->prepareUndoState();
    for (std::size_t i = 0; i < before.records.size(); ++i)
        EXPECT_EQ(after.records[i].state, before.records[i].state) << before.records[i].uid.toStdString();
}

// A restore pairs most members with the records taken from them, without
// looking uids up; that must come to what the join on uid alone gives,
// whatever happened to the members' uids and objects since. Each case runs
// on two equal groups: one restores the snapshot as taken, the other the
// same snapshot with no record naming the member it was taken from (the
// join on uid alone). Both must end with the same members in the same
// order (the same objects where members stayed), the same values and the
// same announcements, after the undo and after the redo.
TEST_F(GroupSegmentModelTest, PairingMembersWithTheirRecordsGivesWhatTheJoinOnUidGives)
{
    using Step = std::function<void(const GroupSegmentPtr &)>;
    auto member = [](const GroupSegmentPtr &group, const char *uid) {
        return group->findSegmentWithUID(QString::fromLatin1(uid));
    };
    struct Case
    {
        const char *name;
        Step beforeSnapshot;
        Step edit;
        std::function<void(GroupSegment::UndoSnapshot &)> alterSnapshot;
    };
    const Case cases[] = {
        {"delete, add and move",
         {},
         [&](const GroupSegmentPtr &g) {
             g->removeSegment(member(g, "B"));
             ASSERT_TRUE(g->addSegment(makeFixtureSegment({"D", 2, 0, 3})));
             ASSERT_TRUE(member(g, "C")->setTargetTimeRange(secondsRange(7, 11)));
         },
         {}},
        {"a member replaced by another object of its uid",
         {},
         [&](const GroupSegmentPtr &g) {
             g->removeSegment(member(g, "B"));
             auto other = makeFixtureSegment({"B", 2, 0, 3});
             other->setOpacity(0.5f);
             ASSERT_TRUE(g->addSegment(other));
         },
         {}},
        {"a member's uid changed",
         {},
         [&](const GroupSegmentPtr &g) { member(g, "B")->setUid(QStringLiteral("B2")); },
         {}},
        {"a member given another member's uid",
         {},
         [&](const GroupSegmentPtr &g) { member(g, "B")->setUid(QStringLiteral("A")); },
         {}},
        {"two members sharing a uid in the snapshot",
         [&](const GroupSegmentPtr &g) { member(g, "B")->setUid(QStringLiteral("A")); },
         [&](const GroupSegmentPtr &g) { ASSERT_TRUE(member(g, "C")->setTargetTimeRange(secondsRange(7, 11))); },
         {}},
        {"a member moved in the member list and changed",
         {},
         [&](const GroupSegmentPtr &g) {
             auto a = member(g, "A");
             g->removeSegment(a);
             a->setOpacity(0.25f);
             ASSERT_TRUE(g->addSegment(a));
         },
         {}},
        {"records naming each other's members (their addresses taken again)",
         {},
         [&](const GroupSegmentPtr &g) {
             ASSERT_TRUE(member(g, "A")->setTargetTimeRange(secondsRange(0, 3)));
             ASSERT_TRUE(member(g, "C")->setTargetTimeRange(secondsRange(3, 5)));
         },
         [](GroupSegment::UndoSnapshot &s) { std::swap(s.records[0].takenFrom, s.records[2].takenFrom); }},
        {"a member's uid twice in the snapshot",
         {},
         [&](const GroupSegmentPtr &g) { ASSERT_TRUE(member(g, "B")->setTargetTimeRange(secondsRange(5, 8))); },
         [](GroupSegment::UndoSnapshot &s) {
             s.records.push_back(GroupSegment::recordOfCopy(makeFixtureSegment({"B", 1, 10, 12})));
         }},
    };
    // The group's members in order: which object each is (one of the
    // members before the snapshot, one the edit brought, or another), its
    // archive, and what its range and opacity observers heard.
    struct Observed
    {
        GroupSegmentPtr group;
        std::vector<BasicSegment *> known;
        std::vector<plat::ObservationToken> tokens;
        std::map<QString, QStringList> heard;

        void know()
        {
            for (const auto &segment : group->segments()) {
                if (std::find(known.begin(), known.end(), segment.get()) == known.end())
                    known.push_back(segment.get());
                for (const QString &key : {kSegmentTargetTimeRange, kSegmentOpacityKey}) {
                    std::weak_ptr<BasicSegment> weak = segment;
                    tokens.push_back(segment->observe(key, plat::ObservingOption::New,
                                                      [this, weak, key](const plat::KeyValueChange &) {
                                                          if (auto observed = weak.lock())
                                                              heard[observed->uid()].append(key);
                                                      }));
                }
            }
        }
        std::vector<std::string> members() const
        {
            std::vector<std::string> out;
            for (const auto &segment : group->segments()) {
                const auto found = std::find(known.begin(), known.end(), segment.get());
                const std::string which = found == known.end() ? "another object"
                                                               : "object " + std::to_string(found - known.begin());
                out.push_back(which + ": " + archivetree::of(plat::KeyedArchiver::archivedDataWithRootObject(segment)));
            }
            return out;
        }
    };
    const auto withoutTakenFrom = [](GroupSegment::UndoSnapshot snapshot) {
        for (auto &record : snapshot.records)
            record.takenFrom = nullptr;
        return snapshot;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Observed paired;
        Observed joined;
        std::vector<GroupSegment::UndoSnapshot> before;
        for (Observed *side : {&paired, &joined}) {
            side->group = makeFixtureGroup({{"A", 0, 0, 4}, {"B", 0, 4, 8}, {"C", 1, 2, 6}});
            side->know();
            if (c.beforeSnapshot)
                c.beforeSnapshot(side->group);
            before.push_back(side->group->prepareUndoState());
            if (c.alterSnapshot)
                c.alterSnapshot(before.back());
            c.edit(side->group);
            side->know();
            side->heard.clear();
        }
        ASSERT_EQ(paired.members(), joined.members());
        GroupSegment::UndoSnapshot pairedPresent;
        GroupSegment::UndoSnapshot joinedPresent;
        const bool pairedRestored = paired.group->performUndoUsingPreviousState(before[0], {}, {}, &pairedPresent);
        const bool joinedRestored = joined.group->performUndoUsingPreviousState(withoutTakenFrom(before[1]), {}, {},
                                                                                &joinedPresent);
        EXPECT_EQ(pairedRestored, joinedRestored);
        EXPECT_EQ(paired.members(), joined.members());
        EXPECT_EQ(paired.heard, joined.heard);
        if (pairedRestored && joinedRestored) {
            paired.heard.clear();
            joined.heard.clear();
            EXPECT_EQ(paired.group->performUndoUsingPreviousState(pairedPresent),
                      joined.group->performUndoUsingPreviousState(withoutTakenFrom(joinedPresent)));
            EXPECT_EQ(paired.members(), joined.members());
            EXPECT_EQ(paired.heard, joined.heard);
        }
        EXPECT_EQ(RedrawQueue::defaultRedrawQueue()->coalesceCount(), 0);
    }
}
