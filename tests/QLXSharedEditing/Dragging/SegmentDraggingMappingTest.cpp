#include "QLXSharedEditing/Source/Dragging/SegmentDragState.h"
#include "QLXSharedEditing/Source/Dragging/SegmentDraggingMapping.h"
#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/Transitions/TransitionSegment.h"

#include "tests/QLXSharedEditing/Model/GroupFixture.h"
#include "tests/QLXSharedEditing/Model/ModelClockFixture.h"

#include <gtest/gtest.h>

namespace {

using plat::MediaTime;

MediaTime placeSeconds(int value) { return MediaTime::make(value, 1); }

// Records the ranges a search shows.
class ShownPlacementRanges final : public SegmentDraggingMappingNotificationDelegate
{
public:
    void showAbsoluteIntersectionRange(const plat::MediaTimeRange &range, const MediaTime &center) override
    {
        intersection = range;
        intersectionCenter = center;
    }
    void showAbsoluteDraggingRange(const plat::MediaTimeRange &range, const MediaTime &) override { dragging = range; }
    plat::MediaTimeRange intersection = plat::MediaTimeRange::invalid();
    MediaTime intersectionCenter;
    plat::MediaTimeRange dragging = plat::MediaTimeRange::invalid();
};

// A group of {uid, z, start, end} segments; the named ones are dragged from
// the centre of their range.
class SegmentDraggingMappingTest : public ManualModelClockTest
{
protected:
    void build(std::initializer_list<GroupFixtureMember> members, std::initializer_list<const char *> draggedUids)
    {
        group = makeFixtureGroup(members);
        mapping = TrackMapping::mappingWithSegments(group->segments());
        ASSERT_TRUE(mapping);
        TrackMapping::SegmentList dragged;
        for (const char *uid : draggedUids) {
            dragged.push_back(seg(uid));
            seg(uid)->setSegmentIsBeingDragged(true);
        }
        const auto range = GroupSegment::targetTimeRangeOfSegments(dragged);
        placement = SegmentDraggingMapping::dragMappingFor(
            dragged, range.start() + range.duration().multiplyByRatio(1, 2), mapping);
        placement->setNotificationDelegate(shown);
    }
    std::shared_ptr<BasicSegment> seg(const char *uid) { return group->findSegmentWithUID(QString::fromUtf8(uid)); }

    GroupSegmentPtr group;
    std::shared_ptr<TrackMapping> mapping;
    std::shared_ptr<SegmentDraggingMapping> placement;
    std::shared_ptr<ShownPlacementRanges> shown = std::make_shared<ShownPlacementRanges>();
};

} // namespace

TEST_F(SegmentDraggingMappingTest, TheGroupGoesBesideWhatItHitsOnTheNearerSide)
{
    build({{"D", 0, 0, 4}, {"X", 0, 10, 30}, {"OTHER", 1, 14, 18}}, {"D"});
    EXPECT_EQ(placement->dragStartTime(), placeSeconds(2));
    struct Case
    {
        int pointer; // where the group's centre is asked to go
        int snappedStart;
    };
    const Case cases[] = {
        {40, 38}, // free: as asked
        {18, 6}, // inside X, nearer its start: ends where X starts
        {24, 30}, // nearer its end: starts where X ends
        {8, 6}, // touching X exactly is no collision
        {1, 0}, // never before time zero
    };
    for (const Case &c : cases) {
        placement->snapToTime(placeSeconds(c.pointer));
        const auto state = seg("D")->dragState();
        EXPECT_TRUE(state->snappedDraggingValid()) << c.pointer;
        EXPECT_EQ(state->snappedTargetTimeRange().start(), placeSeconds(c.snappedStart)) << c.pointer;
        EXPECT_EQ(state->snappedTargetTimeRange().duration(), placeSeconds(4)) << c.pointer;
    }
    // The search showed the ranges it weighed.
    placement->snapToTime(placeSeconds(18));
    EXPECT_EQ(shown->intersection, secondsRange(10, 30));
    EXPECT_EQ(shown->intersectionCenter, placeSeconds(20));
    EXPECT_EQ(shown->dragging, secondsRange(16, 20));
}

TEST_F(SegmentDraggingMappingTest, APlaceBeforeTimeZeroIsNoPlace)
{
    build({{"X", 0, 2, 30}, {"D", 0, 40, 44}}, {"D"});
    // The group's centre asks for 8-12, nearer X's start; ending at X's
    // start would begin before zero, so it goes after X.
    placement->snapToTime(placeSeconds(10));
    EXPECT_EQ(seg("D")->dragState()->snappedTargetTimeRange(), secondsRange(30, 34));
}

TEST_F(SegmentDraggingMappingTest, ADraggedGroupMovesAsOne)
{
    // Two dragged segments on two rows; only the lower one hits something.
    build({{"D1", 0, 0, 4}, {"D2", 1, 2, 6}, {"X", 0, 20, 40}}, {"D1", "D2"});
    placement->snapToTime(placeSeconds(23)); // D1 would be at 20-24
    for (const char *uid : {"D1", "D2"}) {
        const auto state = seg(uid)->dragState();
        EXPECT_TRUE(state->snappedDraggingValid()) << uid;
        EXPECT_EQ(state->snappedDraggingDelta(), placeSeconds(16)) << uid; // D1 ends where X starts
    }
    EXPECT_EQ(seg("D2")->dragState()->snappedTargetTimeRange(), secondsRange(18, 22));
}

TEST_F(SegmentDraggingMappingTest, ATransitionNeedsItsSegmentsAlong)
{
    build({{"A", 0, 0, 10}, {"B", 0, 10, 20}, {"LONE", 1, 0, 4}}, {});
    const auto transition = group->addTransitionFromSegment(seg("A"), seg("B"), placeSeconds(2), false, false);
    ASSERT_TRUE(transition);
    mapping = TrackMapping::mappingWithSegments(group->segments());
    ASSERT_TRUE(mapping);
    // The transition with an unrelated segment: no placement.
    auto alone = SegmentDraggingMapping::dragMappingFor({seg("LONE"), transition}, placeSeconds(2), mapping);
    EXPECT_FALSE(alone->computeSnapTime(placeSeconds(30), false).isValid());
    // With its from-segment it goes along.
    auto along = SegmentDraggingMapping::dragMappingFor({seg("A"), transition}, placeSeconds(5), mapping);
    EXPECT_TRUE(along->computeSnapTime(placeSeconds(40), false).isValid());
}

TEST_F(SegmentDraggingMappingTest, SourcesBlockTheirCopies)
{
    build({{"D", 0, 10, 20}}, {"D"});
    // Copying: the source stays an obstacle on its row.
    for (const auto &track : mapping->tracks())
        track->constructSegmentsExcludingThoseBeingDraggedUsing({});
    EXPECT_EQ(placement->computeSnapTime(placeSeconds(2), true), placeSeconds(10)); // after the source
    EXPECT_EQ(placement->computeSnapTime(placeSeconds(2), false), placeSeconds(2)); // nothing else in the way
    // Moving: the source is no obstacle.
    for (const auto &track : mapping->tracks())
        track->constructSegmentsExcludingThoseBeingDraggedUsing({seg("D")});
    EXPECT_EQ(placement->computeSnapTime(placeSeconds(2), true), placeSeconds(2));
}
