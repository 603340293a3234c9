// The render tracker: states through an encode's times, a segment shorter
// than a frame, invalid times, untracked segments and one handler call per
// finished segment.
#include "QLXSharedEditing/Source/Encoding/SegmentEncodingRenderTracker.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/Model/ShapeSegment.h"

#include <gtest/gtest.h>

namespace {

plat::MediaTime trackerSeconds(double seconds) { return plat::MediaTime::makeWithSeconds(seconds, 600); }

std::shared_ptr<ShapeSegment> trackerShape(double start, double duration)
{
    return ShapeSegment::shapeSegmentOfType(ShapeSegment::kRectangleShape, trackerSeconds(start),
                                            trackerSeconds(duration));
}

} // namespace

TEST(SegmentEncodingRenderTrackerTest, StatesFollowTheEncodeTimes)
{
    auto project = Project::project();
    const auto second = trackerShape(1, 1);
    const auto brief = trackerShape(3.01, 0.01); // shorter than a frame
    const auto whole = trackerShape(0, 10);
    for (const auto &segment : {second, brief, whole})
        ASSERT_TRUE(project->addSegmentWithZOrder(segment, project->segments().size() + 1));
    auto tracker = SegmentEncodingRenderTracker::trackerWithProject(project);
    EXPECT_EQ(tracker->numberOfTrackedSegments(), 3);
    for (const auto &segment : {second, brief, whole})
        EXPECT_EQ(tracker->stateFor(segment), SegmentEncodingRenderTracker::kRenderStateWaiting);
    EXPECT_EQ(tracker->stateFor(trackerShape(0, 1)), SegmentEncodingRenderTracker::kRenderStateUntracked);

    std::vector<std::pair<std::shared_ptr<BasicSegment>, int>> calls;
    tracker->setHandler(
        [&](const std::shared_ptr<BasicSegment> &segment, int state) { calls.emplace_back(segment, state); });

    struct Step
    {
        double time;
        int secondState;
        int briefState;
        size_t calls;
    };
    const std::vector<Step> steps = {
        {0.0, 2, 2, 0}, {1.0, 3, 2, 0}, {2.0, 3, 2, 0}, {3.0, 4, 2, 1}, {3.04, 4, 4, 2}, {4.0, 4, 4, 2},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.time);
        tracker->trackTime(trackerSeconds(step.time));
        EXPECT_EQ(tracker->stateFor(second), step.secondState);
        EXPECT_EQ(tracker->stateFor(brief), step.briefState);
        EXPECT_EQ(tracker->stateFor(whole), SegmentEncodingRenderTracker::kRenderStateRendering);
        EXPECT_EQ(calls.size(), step.calls);
    }
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].first, second);
    EXPECT_EQ(calls[0].second, SegmentEncodingRenderTracker::kRenderStateFinished);
    EXPECT_EQ(calls[1].first, brief);

    tracker->trackTime(plat::MediaTime::invalid());
    EXPECT_EQ(tracker->stateFor(whole), SegmentEncodingRenderTracker::kRenderStateRendering);
    tracker->trackSegment(second, SegmentEncodingRenderTracker::kRenderStateFinished);
    EXPECT_EQ(calls.size(), 2u) << "setting the state an entry holds does nothing";
    tracker->trackTime(trackerSeconds(11));
    EXPECT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[2].first, whole);
}
