#include "QLXSharedEditing/Source/Dragging/SegmentDragState.h"
#include "QLXSharedEditing/Source/Model/BasicSegment.h"

#include "tests/QLXSharedEditing/Model/GroupFixture.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using plat::MediaTime;
using plat::MediaTimeRange;

MediaTime dragSeconds(int value) { return MediaTime::make(value, 1); }

} // namespace

TEST(SegmentDragState, SnappedAndDraggedRangesFollowTheirDeltas)
{
    // A segment from 10 s lasting 5 s.
    struct Case
    {
        const char *name;
        MediaTime snappedDelta;
        MediaTime snappedDuration;
        MediaTime draggingDelta;
        MediaTimeRange snapped;
        MediaTimeRange dragged;
    };
    const Case cases[] = {
        {"reset", dragSeconds(0), MediaTime::invalid(), dragSeconds(0), secondsRange(10, 15), secondsRange(10, 15)},
        {"no delta, a duration", MediaTime::invalid(), dragSeconds(2), MediaTime::invalid(), secondsRange(10, 15),
         secondsRange(10, 15)},
        {"a delta, no duration", dragSeconds(4), MediaTime::invalid(), dragSeconds(3), secondsRange(14, 19),
         secondsRange(13, 18)},
        {"a delta and a duration", dragSeconds(-4), dragSeconds(2), dragSeconds(-1), secondsRange(6, 8),
         secondsRange(9, 14)},
    };
    auto segment = makeFixtureSegment({"S", 0, 10, 15});
    const auto state = segment->dragState();
    for (const Case &c : cases) {
        state->reset();
        state->setSnappedDraggingDelta(c.snappedDelta);
        state->setSnappedDraggingDuration(c.snappedDuration);
        state->setDraggingDelta(c.draggingDelta);
        EXPECT_EQ(state->snappedTargetTimeRange(), c.snapped) << c.name;
        EXPECT_EQ(state->snappedTargetTimeRangeStart(), c.snapped.start()) << c.name;
        EXPECT_EQ(state->draggedTargetTimeRange(), c.dragged) << c.name;
    }

    // A state whose segment is gone has no ranges.
    state->reset();
    segment.reset();
    EXPECT_FALSE(state->snappedTargetTimeRange().isValid());
    EXPECT_FALSE(state->draggedTargetTimeRange().isValid());
}

TEST(SegmentDragState, TheTrackDeltaCountsOnlyWhileDragged)
{
    auto segment = makeFixtureSegment({"S", 3, 0, 5});
    segment->setSegmentIsBeingDragged(true);
    const auto state = segment->dragState();
    state->setSnappedTrackDelta(2);
    EXPECT_EQ(state->snappedZOrder(), 5);
    // Ending the drag resets the state; a delta set afterwards is ignored.
    segment->setSegmentIsBeingDragged(false);
    EXPECT_EQ(state->snappedTrackDelta(), 0);
    state->setSnappedTrackDelta(2);
    EXPECT_EQ(state->snappedZOrder(), 3);
}
