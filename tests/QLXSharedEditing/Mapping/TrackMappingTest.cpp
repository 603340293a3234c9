#include "QLXSharedEditing/Source/Dragging/SegmentDragState.h"
#include "QLXSharedEditing/Source/Mapping/TrackMapping.h"
#include "QLXSharedEditing/Source/Model/BasicSegment.h"

#include "tests/QLXSharedEditing/Model/GroupFixture.h"
#include "tests/QLXSharedEditing/Model/ModelClockFixture.h"

#include "Platform/Foundation/UndoManager.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <map>
#include <random>
#include <set>

namespace {

using Segments = TrackMapping::SegmentList;

// Segments of a group given as {uid, z, start, end} in seconds.
class TrackMappingTest : public ManualModelClockTest
{
protected:
    void build(std::initializer_list<GroupFixtureMember> members)
    {
        group = makeFixtureGroup(members);
        ASSERT_EQ(group->segments().size(), members.size());
    }
    std::shared_ptr<BasicSegment> seg(const char *uid) { return group->findSegmentWithUID(QString::fromUtf8(uid)); }
    static std::vector<qint64> ids(const TrackMapping &mapping) { return mapping.trackKeysInAscendingOrder(); }
    // The uids of a track's segments, in order.
    static QStringList uidsIn(const TrackMapping &mapping, qint64 track)
    {
        QStringList uids;
        if (const auto found = mapping.getTrack(track))
            for (const auto &segment : found->segments())
                uids.append(segment->uid());
        return uids;
    }

    GroupSegmentPtr group;
};

// Row heights by ID, counting the questions.
class RecordingHeights final : public TrackMappingDelegate
{
public:
    int trackMappingHeightOfMappedTrack(const MappedTrack &track) override
    {
        ++asked;
        return int(20 + track.trackID());
    }
    int asked = 0;
};

} // namespace

TEST_F(TrackMappingTest, TrackIDsSpansAndLookups)
{
    TrackMapping empty;
    EXPECT_EQ(empty.minTrackID(), INT_MAX);
    EXPECT_EQ(empty.maxTrackID(), INT_MIN);
    EXPECT_EQ(empty.numberOfTracks(), 0);
    build({{"A", 2, 0, 5}, {"B", 5, 0, 5}});
    EXPECT_EQ(empty.findNextNonOverlappingSegmentZOrderForSegment(seg("A")), TrackMapping::trackNotFoundID());
    EXPECT_EQ(TrackMapping::trackNotFoundID(), INT_MIN);

    auto mapping = TrackMapping::mappingWithSegments(group->segments());
    ASSERT_TRUE(mapping);
    EXPECT_EQ(ids(*mapping), (std::vector<qint64> {2, 5}));
    EXPECT_EQ(mapping->numberOfTracks(), 4); // the span, IDs without a track included
    EXPECT_EQ(mapping->firstTrackGreaterThanOrEqualTo(3)->trackID(), 5);
    EXPECT_EQ(mapping->firstTrackLessThanOrEqualTo(4)->trackID(), 2);
    EXPECT_FALSE(mapping->firstTrackGreaterThanOrEqualTo(6));
    EXPECT_FALSE(mapping->firstTrackLessThanOrEqualTo(1));
    EXPECT_EQ(mapping->getTrackWithSegmentUID(QStringLiteral("B"))->trackID(), 5);
    EXPECT_EQ(mapping->preferredHeightOfTrackWithID(9), 32);
    EXPECT_TRUE(mapping->doSegmentsHaveAZOrderLessThan(3));
    EXPECT_FALSE(mapping->doSegmentsHaveAZOrderLessThan(2));
    EXPECT_EQ(mapping->describeTrackIDs(), QStringLiteral("2 (1),5 (1)"));
    EXPECT_EQ(mapping->description(), QStringLiteral("Mapping, min: 2, max: 5, 4 tracks"));

    // New and deleted tracks count at once.
    const auto copied = mapping->getOrCreateACopyOfTrack(9);
    EXPECT_TRUE(copied->segments().empty());
    EXPECT_TRUE(mapping->getTrack(9));
    EXPECT_NE(mapping->getTrack(9), copied);
    EXPECT_EQ(mapping->maxTrackID(), 9);
    mapping->deleteTrackWithID(9);
    EXPECT_EQ(mapping->maxTrackID(), 5);
    EXPECT_FALSE(mapping->firstTrackGreaterThanOrEqualTo(6));

    const TrackRange row = TrackRange::rangeWithStartPixel(10, 31);
    EXPECT_EQ(row.end(), 41);
    EXPECT_FLOAT_EQ(row.center(), 25.5f);
    EXPECT_EQ(TrackRange::rangeWithStartPixel(0, 20).centerOverVertical(row).start, 15);
}

TEST_F(TrackMappingTest, OverlapUsesDraggedTimesWhileADragIsUnderWay)
{
    build({{"A", 0, 0, 10}, {"TOUCH", 1, 10, 20}, {"LATE", 2, 5, 15}});
    TrackMapping mapping;
    ASSERT_TRUE(mapping.addSegmentToTrack(seg("A"), 0));
    const auto track = mapping.getTrack(0);
    EXPECT_FALSE(mapping.doesSegmentOverlapAnythingInTrack(seg("TOUCH"), track)); // touching only
    EXPECT_TRUE(mapping.doesSegmentOverlapAnythingInTrack(seg("LATE"), track));
    EXPECT_FALSE(mapping.doesSegmentOverlapAnythingInTrack(seg("A"), track)); // itself
    EXPECT_FALSE(mapping.doesSegmentOverlapAnythingInTrack(seg("LATE"), nullptr));

    // Dragged 5 s later, LATE no longer meets A.
    seg("LATE")->setSegmentIsBeingDragged(true);
    seg("LATE")->dragState()->setDraggingDelta(plat::MediaTime::make(5, 1));
    EXPECT_TRUE(mapping.doesSegmentOverlapAnythingInTrack(seg("LATE"), track));
    mapping.setDraggingInProgress(true);
    EXPECT_FALSE(mapping.doesSegmentOverlapAnythingInTrack(seg("LATE"), track));
}

TEST_F(TrackMappingTest, AddingWritesTheTrackIntoTheZOrderUnlessDragged)
{
    build({{"FIVE", 5, 0, 5}, {"DRAGGED", 5, 10, 15}, {"OTHER", 1, 0, 5}});
    TrackMapping mapping;
    ASSERT_TRUE(mapping.addSegmentToTrack(seg("FIVE"), 7));
    EXPECT_EQ(seg("FIVE")->zOrder(), 7);
    seg("DRAGGED")->setSegmentIsBeingDragged(true);
    ASSERT_TRUE(mapping.addSegmentToTrack(seg("DRAGGED"), 7));
    EXPECT_EQ(seg("DRAGGED")->zOrder(), 5);

    // A list with one segment already there adds none of them.
    plat::ErrorPtr error;
    EXPECT_FALSE(mapping.getTrack(7)->addSegments({seg("OTHER"), seg("FIVE")}, &error));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->description().contains(QStringLiteral("it's already there!")));
    EXPECT_EQ(uidsIn(mapping, 7), (QStringList {QStringLiteral("FIVE"), QStringLiteral("DRAGGED")}));
    EXPECT_EQ(seg("OTHER")->zOrder(), 1);

    // As is: into its own track, unless something is there at that time.
    seg("DRAGGED")->setSegmentIsBeingDragged(false);
    TrackMapping asIs;
    ASSERT_TRUE(asIs.addSegmentAsIs(seg("OTHER")));
    EXPECT_EQ(uidsIn(asIs, 1), QStringList {QStringLiteral("OTHER")});
    seg("FIVE")->setZOrderWithNoValidation(1);
    error.reset();
    EXPECT_FALSE(asIs.addSegmentAsIs(seg("FIVE"), &error));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->description().contains(QStringLiteral("as it overlaps another segment")));
    EXPECT_TRUE(asIs.addSegmentAsIs(seg("OTHER"))); // already there
}

TEST_F(TrackMappingTest, CoalescingPacksFirstFitAndUndoes)
{
    build({{"P", 3, 0, 5}, {"Q", 8, 5, 10}, {"R", 20, 10, 15}, {"S", 21, 2, 7}});
    auto mapping = TrackMapping::mappingWithSegments(group->segments());
    ASSERT_TRUE(mapping);
    auto undo = std::make_shared<plat::UndoManager>();
    mapping->setUndoManager(undo);
    undo->beginUndoGrouping();
    ASSERT_TRUE(mapping->coalesceSegmentsStartingAt(0));
    undo->endUndoGrouping();
    EXPECT_EQ(ids(*mapping), (std::vector<qint64> {0, 1}));
    EXPECT_EQ(uidsIn(*mapping, 0), (QStringList {QStringLiteral("P"), QStringLiteral("Q"), QStringLiteral("R")}));
    EXPECT_EQ(uidsIn(*mapping, 1), QStringList {QStringLiteral("S")});
    EXPECT_EQ(seg("R")->zOrder(), 0);
    EXPECT_EQ(seg("S")->zOrder(), 1);
    ASSERT_TRUE(undo->canUndo());
    undo->undo();
    EXPECT_EQ(ids(*mapping), (std::vector<qint64> {3, 8, 20, 21}));

    // With only negative tracks the next free row is never below 0.
    build({{"LOW", -3, 0, 5}, {"FREE", 0, 10, 15}});
    auto negative = TrackMapping::mappingWithSegments({seg("LOW")});
    ASSERT_TRUE(negative);
    EXPECT_EQ(negative->findNextNonOverlappingSegmentZOrderForSegment(seg("FREE")), 0);
}

TEST_F(TrackMappingTest, EmptyTracksGoAtTheEdgesAndBelowATrack)
{
    build({{"TWO", 2, 0, 5}, {"FOUR", 4, 0, 5}});
    auto mapping = TrackMapping::mappingWithSegments(group->segments());
    ASSERT_TRUE(mapping);
    for (int id : {1, 3, 5})
        mapping->getOrCreateTrack(id);
    EXPECT_EQ(ids(*mapping), (std::vector<qint64> {1, 2, 3, 4, 5}));
    EXPECT_FALSE(mapping->deleteEmptyTracksAtStartOrEnd()); // the rebuild already dropped them
    EXPECT_EQ(ids(*mapping), (std::vector<qint64> {2, 4}));

    for (int id : {-1, 0, 1, 3})
        mapping->getOrCreateTrack(id);
    mapping->deleteEmptyTracksBelowTrackID(4);
    // 3 goes; the walk ends at 2; the lowest track stays.
    EXPECT_EQ(ids(*mapping), (std::vector<qint64> {-1, 0, 1, 2, 4}));

    mapping->deleteReferencesToSegments({seg("FOUR")});
    EXPECT_EQ(ids(*mapping), (std::vector<qint64> {2}));
}

TEST_F(TrackMappingTest, WholeMappingsAreAddedShiftedOrNotAtAll)
{
    build({{"BASE", 0, 0, 10}, {"M1", 10, 0, 10}, {"M2", 12, 20, 30}, {"CLASH", 13, 5, 8}});
    TrackMapping mapping;
    ASSERT_TRUE(mapping.addSegmentToTrack(seg("BASE"), 0));
    auto incoming = TrackMapping::mappingWithSegments({seg("M1"), seg("M2")});
    ASSERT_TRUE(incoming);
    // Shifted by -10 to start at 0, M1 meets BASE: nothing changes.
    EXPECT_TRUE(mapping.doAnySegmentsInMappingOverlapIfAddedStartingAt(*incoming, 0));
    EXPECT_FALSE(mapping.addMapping(*incoming, 0));
    EXPECT_EQ(ids(mapping), (std::vector<qint64> {0}));
    EXPECT_EQ(seg("M1")->zOrder(), 10);
    EXPECT_EQ(seg("M2")->zOrder(), 12);

    EXPECT_FALSE(mapping.doAnySegmentsInMappingOverlapIfAddedStartingAt(*incoming, 1));
    EXPECT_EQ(seg("M1")->zOrder(), 10); // the test moves nothing
    ASSERT_TRUE(mapping.addMapping(*incoming, 1));
    EXPECT_EQ(ids(mapping), (std::vector<qint64> {0, 1, 3})); // the spacing stays
    EXPECT_EQ(seg("M1")->zOrder(), 1);
    EXPECT_EQ(seg("M2")->zOrder(), 3);

    auto clashing = TrackMapping::mappingWithSegments({seg("CLASH")});
    ASSERT_TRUE(clashing);
    EXPECT_FALSE(mapping.addMapping(*clashing, 1)); // M1 is there at that time
    EXPECT_EQ(seg("CLASH")->zOrder(), 13);
    EXPECT_TRUE(mapping.addMapping(*clashing, 2));
    EXPECT_EQ(seg("CLASH")->zOrder(), 2);
}

TEST_F(TrackMappingTest, OutsideZOrderChangesMoveSegmentsOrWaitForTheResort)
{
    build({{"A", 0, 0, 5}, {"B", 1, 0, 5}});
    auto mapping = TrackMapping::mappingWithSegments(group->segments());
    ASSERT_TRUE(mapping);
    seg("A")->setZOrderWithNoValidation(3);
    ASSERT_TRUE(mapping->zOrderChangedFor({seg("A")}));
    EXPECT_EQ(ids(*mapping), (std::vector<qint64> {1, 3}));

    mapping->temporarilyStopProcessingExternalZOrderNotifications();
    seg("B")->setZOrderWithNoValidation(6);
    ASSERT_TRUE(mapping->zOrderChangedFor({seg("B")}));
    EXPECT_EQ(ids(*mapping), (std::vector<qint64> {1, 3}));
    EXPECT_TRUE(mapping->zOrderChangeReceivedWhileInTemporaryIgnoreState());
    ASSERT_TRUE(mapping->processExternalZOrderNotifications());
    EXPECT_EQ(ids(*mapping), (std::vector<qint64> {3, 6}));

    // Opening a gap moves the tracks and their segments.
    ASSERT_TRUE(mapping->insertGap(2, 4));
    EXPECT_EQ(ids(*mapping), (std::vector<qint64> {3, 8}));
    EXPECT_EQ(seg("B")->zOrder(), 8);
    EXPECT_EQ(mapping->getTrack(8)->trackID(), 8);
}

TEST_F(TrackMappingTest, HeightsComeFromTheDelegateAndCopiesStandAlone)
{
    build({{"A", 0, 0, 5}, {"B", 4, 0, 5}});
    auto heights = std::make_shared<RecordingHeights>();
    auto mapping = std::make_shared<TrackMapping>();
    mapping->setDelegate(heights);
    ASSERT_TRUE(mapping->constructTracksFromSegments(group->segments()));
    EXPECT_EQ(mapping->getTrack(4)->height(), 24);
    EXPECT_EQ(mapping->preferredHeightOfTrackWithID(0), 20);

    const auto copied = mapping->copy();
    EXPECT_EQ(copied->delegate(), heights);
    copied->deleteTrackWithID(4);
    EXPECT_TRUE(mapping->getTrack(4));
    copied->getTrack(0)->removeSegments({seg("A")});
    EXPECT_EQ(uidsIn(*mapping, 0), QStringList {QStringLiteral("A")});
    EXPECT_EQ(mapping->tracks().size(), 2u);
    EXPECT_EQ(mapping->segments().size(), 2u);
}

namespace {

// Row heights worked out from the row alone: its ID, its segments and their
// names (content), counting the rows asked.
class RowHeights final : public TrackMappingDelegate
{
public:
    int trackMappingHeightOfMappedTrack(const MappedTrack &track) override
    {
        ++asked[track.trackID()];
        int height = 20 + int(track.trackID());
        for (const auto &segment : track.segments())
            height += int(segment->name().size());
        return height;
    }
    bool heightDependsOnlyOnTheRow() const override { return rowOnly; }
    std::map<qint64, int> asked;
    bool rowOnly = true;
};

} // namespace

// A delegate whose heights follow the row alone is asked again for exactly
// the rows whose ID, segments or segment content changed; the heights are
// always what the delegate says now.
TEST_F(TrackMappingTest, RowHeightsAreAskedAgainOnlyWhenTheRowChanged)
{
    build({{"A", 0, 0, 5}, {"B", 2, 0, 5}, {"C", 4, 0, 5}, {"D", 0, 10, 15}});
    for (const char *uid : {"A", "B", "C", "D"})
        seg(uid)->setName(QStringLiteral("n"));
    auto heights = std::make_shared<RowHeights>();
    auto mapping = std::make_shared<TrackMapping>();
    mapping->setDelegate(heights);
    ASSERT_TRUE(mapping->constructTracksFromSegments(group->segments()));
    mapping->setHeightsOfAllTracks();
    const auto height = [&](qint64 id) { return mapping->getTrack(id) ? mapping->getTrack(id)->height() : -1; };
    ASSERT_EQ(height(0), 22);
    ASSERT_EQ(height(2), 23);

    struct Case
    {
        const char *change;
        std::function<void()> apply;
        std::map<qint64, int> heights; // every row afterwards
        std::set<qint64> askedAgain;
    };
    const Case cases[] = {
        {"nothing", [] {}, {{0, 22}, {2, 23}, {4, 25}}, {}},
        {"a segment's content (its name)",
         [&] { seg("B")->setName(QStringLiteral("longer")); },
         {{0, 22}, {2, 28}, {4, 25}},
         {0, 2, 4}},
        {"a segment leaves a row",
         [&] { mapping->getTrack(0)->removeSegments({seg("D")}); },
         {{0, 21}, {2, 28}, {4, 25}},
         {0}},
        {"a segment joins a row",
         [&] { ASSERT_TRUE(mapping->getTrack(0)->addSegments({seg("D")})); },
         {{0, 22}, {2, 28}, {4, 25}},
         {0}},
        // The segments' zOrders change with their rows' IDs.
        {"rows are moved up", [&] { ASSERT_TRUE(mapping->insertGap(1, 2)); }, {{0, 22}, {3, 29}, {5, 26}}, {0, 3, 5}},
        {"a height set from outside", [&] { mapping->getTrack(0)->setHeight(99); }, {{0, 22}, {3, 29}, {5, 26}}, {0}},
        {"a copy of the mapping", [&] { mapping = mapping->copy(); }, {{0, 22}, {3, 29}, {5, 26}}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.change);
        heights->asked.clear();
        c.apply();
        mapping->setHeightsOfAllTracks();
        std::map<qint64, int> seen;
        for (const auto &track : mapping->tracks())
            seen[track->trackID()] = track->height();
        EXPECT_EQ(seen, c.heights);
        std::set<qint64> asked;
        for (const auto &[id, count] : heights->asked)
            asked.insert(id);
        EXPECT_EQ(asked, c.askedAgain);
    }

    // Another delegate is asked for every row; one that does not promise
    // to follow the row alone, at every layout.
    auto other = std::make_shared<RowHeights>();
    other->rowOnly = false;
    mapping->setDelegate(other);
    mapping->setHeightsOfAllTracks();
    mapping->setHeightsOfAllTracks();
    EXPECT_EQ(other->asked, (std::map<qint64, int> {{0, 2}, {3, 2}, {5, 2}}));
}

namespace {

// Starts a drag of the named segments over the whole group.
void startMappingDrag(TrackMapping &mapping, const GroupSegmentPtr &group, std::initializer_list<const char *> uids)
{
    mapping.draggingStarted(group->segments());
    for (const char *uid : uids)
        group->findSegmentWithUID(QString::fromUtf8(uid))->setSegmentIsBeingDragged(true);
}

} // namespace

TEST_F(TrackMappingTest, TheTrackDeltaIsClampedToTheGrowthWindow)
{
    struct Case
    {
        const char *name;
        bool others; // segments on rows 0 and 2 besides the dragged one on row 1
        int delta;
        int snapped;
    };
    const Case cases[] = {
        {"alone, up", false, 5, 2},     {"alone, down", false, -5, 0}, {"others, up", true, 5, 3},
        {"others, down", true, -5, -1}, {"no delta", true, 0, 1},
    };
    for (const Case &c : cases) {
        if (c.others)
            build({{"LOW", 0, 0, 10}, {"D", 1, 0, 10}, {"HIGH", 2, 0, 10}});
        else
            build({{"D", 1, 0, 10}});
        auto mapping = TrackMapping::mappingWithSegments(group->segments());
        ASSERT_TRUE(mapping);
        mapping->getOrCreateTrack(0);
        mapping->getOrCreateTrack(2);
        startMappingDrag(*mapping, group, {"D"});
        plat::ErrorPtr error;
        ASSERT_TRUE(mapping->setAndClampDraggedSegmentsToZOrderDelta(c.delta, true, &error)) << c.name;
        EXPECT_EQ(seg("D")->dragState()->snappedZOrder(), c.snapped) << c.name;
        EXPECT_EQ(uidsIn(*mapping, c.snapped), QStringList {QStringLiteral("D")}) << c.name;
        EXPECT_EQ(seg("D")->zOrder(), 1) << c.name; // the model moves at the drag's end
        if (c.others) {
            EXPECT_EQ(uidsIn(*mapping, 0).contains(QStringLiteral("LOW")), c.snapped != 0) << c.name;
            EXPECT_EQ(uidsIn(*mapping, 2).contains(QStringLiteral("HIGH")), c.snapped != 2) << c.name;
        }
    }
}

TEST_F(TrackMappingTest, WithPriorityTheOthersMakeRoomAndComeBack)
{
    build({{"LOW", 0, 0, 10}, {"D", 1, 20, 30}, {"HIGH", 2, 0, 10}});
    auto mapping = TrackMapping::mappingWithSegments(group->segments());
    ASSERT_TRUE(mapping);
    startMappingDrag(*mapping, group, {"D"});
    seg("D")->dragState()->setDraggingDelta(plat::MediaTime::make(-20, 1)); // onto 0-10 s
    ASSERT_TRUE(mapping->setAndClampDraggedSegmentsToZOrderDelta(1, true));
    EXPECT_EQ(uidsIn(*mapping, 2), QStringList {QStringLiteral("D")});
    EXPECT_EQ(uidsIn(*mapping, 3), QStringList {QStringLiteral("HIGH")}); // made room
    EXPECT_EQ(seg("HIGH")->zOrder(), 3);
    ASSERT_TRUE(mapping->setAndClampDraggedSegmentsToZOrderDelta(0, true));
    EXPECT_EQ(uidsIn(*mapping, 2), QStringList {QStringLiteral("HIGH")}); // back from its drag-start row
    EXPECT_EQ(seg("HIGH")->zOrder(), 2);
    EXPECT_TRUE(mapping->getTrack(3)); // rows made during the drag stay while it runs
    EXPECT_TRUE(mapping->deleteEmptyTracksThatDidntExistBefore());
    EXPECT_FALSE(mapping->getTrack(3));
    mapping->draggingEnded();
    EXPECT_FALSE(mapping->draggingInProgress());
    EXPECT_TRUE(mapping->sortedSegmentsBeforeDrag().empty());
}

TEST_F(TrackMappingTest, WithoutPriorityDraggedSegmentsTakeTheFirstFreeRowOrStay)
{
    build({{"R0", 0, 0, 10}, {"R1", 1, 0, 10}, {"R2", 2, 0, 10}, {"D1", 1, 20, 30}, {"D2", 1, 40, 50}});
    auto mapping = TrackMapping::mappingWithSegments(group->segments());
    ASSERT_TRUE(mapping);
    startMappingDrag(*mapping, group, {"D1", "D2"});
    EXPECT_EQ(mapping->findOriginalZOrderForSegment(seg("D2")), 1);
    ASSERT_TRUE(mapping->getCopyOfSegmentBeforeDrag(seg("D2")));
    EXPECT_NE(mapping->getCopyOfSegmentBeforeDrag(seg("D2")), seg("D2"));
    // Both dragged onto 0-10 s, where rows 0 to 2 are taken.
    seg("D1")->dragState()->setDraggingDelta(plat::MediaTime::make(-20, 1));
    seg("D2")->dragState()->setDraggingDelta(plat::MediaTime::make(-40, 1));
    ASSERT_TRUE(mapping->setAndClampDraggedSegmentsToZOrderDelta(0, false));
    // The window reaches row 3: D1 gets it; D2 finds no room and stays on its
    // drag-start row, overlapping.
    EXPECT_EQ(mapping->minimumTrackIDWhenGrowing(), -1);
    EXPECT_EQ(mapping->maximumTrackIDWhenGrowing(), 3);
    EXPECT_EQ(uidsIn(*mapping, 3), QStringList {QStringLiteral("D1")});
    EXPECT_TRUE(uidsIn(*mapping, 1).contains(QStringLiteral("D2")));
    EXPECT_TRUE(uidsIn(*mapping, 1).contains(QStringLiteral("R1")));
    EXPECT_FALSE(mapping->getTrack(4));
}

TEST_F(TrackMappingTest, DragStepsThatCannotBeMadeAnswerNo)
{
    build({{"A", 0, 0, 10}, {"B", 5, 0, 10}});
    // No dragged segments: nothing to do.
    auto mapping = TrackMapping::mappingWithSegments(group->segments());
    ASSERT_TRUE(mapping);
    mapping->draggingStarted(group->segments());
    ASSERT_TRUE(mapping->setAndClampDraggedSegmentsToZOrderDelta(3, true));
    EXPECT_EQ(ids(*mapping), (std::vector<qint64> {0, 5}));

    // A relayout outside a drag changes nothing, and the clamp says so.
    mapping->draggingEnded();
    seg("A")->setSegmentIsBeingDragged(true);
    plat::ErrorPtr error;
    EXPECT_FALSE(mapping->setAndClampDraggedSegmentsToZOrderDelta(1, true, &error));
    EXPECT_TRUE(error);
    EXPECT_EQ(ids(*mapping), (std::vector<qint64> {0, 5}));
    EXPECT_FALSE(mapping->relayoutForDraggedSegments(*TrackMapping::mappingWithSegments({seg("A")}), true));

    // Dragged rows spanning more than the mapping cannot fit.
    seg("B")->setSegmentIsBeingDragged(true);
    TrackMapping narrow;
    ASSERT_TRUE(narrow.addSegmentToTrack(seg("A"), 0));
    ASSERT_TRUE(narrow.addSegmentToTrack(seg("B"), 1)); // dragged: keeps zOrder 5
    narrow.draggingStarted(group->segments());
    error.reset();
    EXPECT_FALSE(narrow.setAndClampDraggedSegmentsToZOrderDelta(0, true, &error));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->description().contains(TrackMapping::kCantFitError));
    EXPECT_EQ(ids(narrow), (std::vector<qint64> {0, 1}));
}

// With priority, the segments of one collection make room together: P meets
// the dragged segment, Q does not, yet both go up a row; R, placed after
// them from its own row, then meets Q and goes up too. Without priority
// nobody moves.
TEST_F(TrackMappingTest, WithPriorityACollectionMakesRoomTogether)
{
    for (const bool priority : {true, false}) {
        build({{"D", 0, 30, 40}, {"P", 1, 0, 10}, {"Q", 1, 12, 20}, {"R", 2, 15, 25}});
        ASSERT_TRUE(group->addSegmentsToCollection({seg("P"), seg("Q")}));
        auto mapping = TrackMapping::mappingWithSegments(group->segments());
        ASSERT_TRUE(mapping);
        startMappingDrag(*mapping, group, {"D"});
        seg("D")->dragState()->setDraggingDelta(plat::MediaTime::make(-30, 1)); // onto 0-10 s
        ASSERT_TRUE(mapping->setAndClampDraggedSegmentsToZOrderDelta(1, priority)) << priority;
        if (priority) {
            EXPECT_EQ(uidsIn(*mapping, 1), QStringList {QStringLiteral("D")});
            EXPECT_EQ(uidsIn(*mapping, 2), (QStringList {QStringLiteral("P"), QStringLiteral("Q")}));
            EXPECT_EQ(seg("P")->zOrder(), 2);
            EXPECT_EQ(seg("Q")->zOrder(), 2);
            EXPECT_EQ(uidsIn(*mapping, 3), QStringList {QStringLiteral("R")});
            EXPECT_EQ(seg("R")->zOrder(), 3);
        } else {
            EXPECT_EQ(uidsIn(*mapping, 0), QStringList {QStringLiteral("D")}); // from its drag-start row
            EXPECT_EQ(uidsIn(*mapping, 1), (QStringList {QStringLiteral("P"), QStringLiteral("Q")}));
            EXPECT_EQ(seg("P")->zOrder(), 1);
        }
        EXPECT_EQ(seg("D")->zOrder(), 0) << priority; // the model moves at the drag's end
        mapping->draggingEnded();
    }
}

// The dragged segments are found once per drag: one that stops being
// dragged leaves them, and a dragged segment that joins the rows is seen.
TEST_F(TrackMappingTest, TheDraggedSegmentsFollowTheirFlagsAndTheRows)
{
    build({{"A", 0, 0, 10}, {"B", 1, 0, 10}, {"C", 2, 20, 30}});
    auto mapping = TrackMapping::mappingWithSegments(group->segments());
    ASSERT_TRUE(mapping);
    startMappingDrag(*mapping, group, {"A", "B"});
    EXPECT_EQ(mapping->draggedSegments(), (TrackMapping::SegmentList {seg("A"), seg("B")}));
    seg("A")->setSegmentIsBeingDragged(false);
    EXPECT_EQ(mapping->draggedSegments(), (TrackMapping::SegmentList {seg("B")}));
    auto late = makeFixtureSegment({"L", 2, 40, 50});
    late->setSegmentIsBeingDragged(true);
    ASSERT_TRUE(mapping->addSegmentToTrack(late, 2));
    EXPECT_EQ(mapping->draggedSegments(), (TrackMapping::SegmentList {seg("B"), late}));
    mapping->draggingEnded();
    EXPECT_EQ(mapping->draggedSegments(), (TrackMapping::SegmentList {seg("B"), late}));
}

namespace {

// A dragged range meets another as the rows' own overlap test says: only a
// valid empty intersection is no conflict.
bool draggedRangesMeet(const std::shared_ptr<BasicSegment> &a, const std::shared_ptr<BasicSegment> &b)
{
    if (a == b || a->uid() == b->uid() || a->isIgnoredForZOrderOverlap() || b->isIgnoredForZOrderOverlap())
        return false;
    const auto common = a->dragState()->draggedTargetTimeRange().intersectionWith(
        b->dragState()->draggedTargetTimeRange());
    return !common.isValid() || common.duration() != plat::MediaTime::zero();
}

qint64 rowHolding(const TrackMapping &mapping, const std::shared_ptr<BasicSegment> &segment)
{
    for (const auto &track : mapping.tracks()) {
        const auto &held = track->segments();
        if (std::find(held.begin(), held.end(), segment) != held.end())
            return track->trackID();
    }
    return TrackMapping::trackNotFoundID();
}

} // namespace

// Seeded random rows (touching segments, empty ones, times at three
// timescales), a random dragged set moved over several steps, a segment
// left in a row changed between two of them. After every step each dragged
// segment, in the order they are put down, sits on the first row up from
// its drag-start row where it meets neither the segments left there nor the
// dragged ones put there before it, or back on its drag-start row when no
// row inside the window has room.
TEST_F(TrackMappingTest, WithoutPriorityEachDraggedSegmentTakesTheRowThePlainTestFinds)
{
    const std::int32_t timescales[] = {1, 2, 600};
    for (unsigned seed = 1; seed <= 40; ++seed) {
        std::mt19937 random(seed);
        const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
        group = GroupSegment::groupWithTimeRange(plat::MediaTimeRange::zero());
        for (int row = 0; row < 4; ++row) {
            int at = pick(0, 4); // in half seconds
            for (int i = 0; i < 12; ++i) {
                const int length = pick(0, 6);
                const std::int32_t scale = timescales[pick(0, 2)];
                const std::int32_t unit = scale == 1 ? 2 : 1; // whole seconds at timescale 1
                const int start = scale == 1 ? (at + 1) / 2 * 2 : at;
                auto segment = BasicSegment::segmentWithTimeRange(
                    plat::MediaTimeRange(plat::MediaTime::make(std::int64_t(start) * scale / 2, scale),
                                         plat::MediaTime::make(std::int64_t(length / unit * unit) * scale / 2, scale)));
                segment->setUid(QStringLiteral("R%1S%2").arg(row).arg(i));
                segment->setZOrderWithoutNotification(row);
                group->addSegment(segment);
                at = start + length / unit * unit + pick(0, 3);
            }
        }
        auto mapping = TrackMapping::mappingWithSegments(group->segments());
        ASSERT_TRUE(mapping) << seed;
        mapping->draggingStarted(group->segments());
        Segments dragged;
        for (const auto &segment : group->segments()) {
            if (pick(0, 3) == 0 || dragged.empty()) {
                segment->setSegmentIsBeingDragged(true);
                dragged.push_back(segment);
            }
        }
        for (int step = 0; step < 4; ++step) {
            const auto delta = plat::MediaTime::make(pick(-16, 16), 2);
            for (const auto &segment : dragged)
                segment->dragState()->setDraggingDelta(delta);
            if (step == 2) {
                // A segment left in its row grows over its neighbours.
                for (const auto &segment : group->segments()) {
                    if (!segment->segmentIsBeingDragged()) {
                        ASSERT_TRUE(segment->setTargetTimeRange(secondsRange(0, 9))) << seed;
                        break;
                    }
                }
            }
            ASSERT_TRUE(mapping->setAndClampDraggedSegmentsToZOrderDelta(0, false)) << seed << " step " << step;
            const auto order = TrackMapping::mappingWithSegments(dragged);
            ASSERT_TRUE(order) << seed;
            std::map<qint64, Segments> putDown;
            for (const auto &segment : order->segments()) {
                const qint64 origin = mapping->findOriginalZOrderForSegment(segment);
                const auto conflict = [&](qint64 id) {
                    const auto track = mapping->getTrack(id);
                    if (!track)
                        return false;
                    for (const auto &other : track->segments()) {
                        if (!other->segmentIsBeingDragged() && draggedRangesMeet(segment, other))
                            return true;
                    }
                    for (const auto &other : putDown[id]) {
                        if (draggedRangesMeet(segment, other))
                            return true;
                    }
                    return false;
                };
                qint64 expected = origin;
                while (conflict(expected))
                    ++expected;
                if (expected > mapping->maximumTrackIDWhenGrowing())
                    expected = origin;
                const qint64 row = rowHolding(*mapping, segment);
                EXPECT_EQ(row, expected) << "seed " << seed << " step " << step << " " << segment->uid().toStdString();
                putDown[row].push_back(segment);
            }
        }
        mapping->draggingEnded();
    }
}
