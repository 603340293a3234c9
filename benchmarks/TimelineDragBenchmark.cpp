// One pointer move of a segment drag on a 10,000-segment project (two hours,
// 20 rows: ten dense rows of 800 segments end to end with 1 s gaps, ten
// sparse rows of 200, 200 global markers): the snapping of the movement to
// edges, markers and the playhead (TimelineSnapper) and the collision-free
// placement of the dragged group (SegmentDraggingMapping), with 1, 10 and
// 100 dragged segments taken from a dense or a sparse row. Each move is
// timed alone: "move_p50_of_1ms" and "move_p99_of_1ms" are percentiles of
// every move of the run as fractions of the 1 ms goal.
//
// Also: building the track rows of the project and resorting them, and the
// row under a pixel far above the last row of the editable window.
#include "QLXSharedEditing/Source/Dragging/SegmentDragState.h"
#include "QLXSharedEditing/Source/Dragging/SegmentDraggingMapping.h"
#include "QLXSharedEditing/Source/Mapping/TrackMapping.h"
#include "QLXSharedEditing/Source/Mapping/TrackMappingView.h"
#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/Model/Segment.h"
#include "QLXSharedEditing/Source/Snapping/TimelineSnapper.h"
#include "QLXSharedEditing/Source/Track View/Timeline Trackline/Markers/TrackMarker.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

constexpr int kDenseRows = 10;
constexpr int kSparseRows = 10;
constexpr int kDensePerRow = 800; // 8 s each, 1 s apart: 7200 s
constexpr int kSparsePerRow = 200; // 8 s each, 36 s apart
constexpr int kMarkers = 200;

plat::MediaTime benchSeconds(double seconds) { return plat::MediaTime::makeWithSeconds(seconds, 600); }

ProjectPtr makeTimelineProject()
{
    auto project = Project::project();
    GroupSegment::SegmentList segments;
    for (int row = 0; row < kDenseRows + kSparseRows; ++row) {
        const bool dense = row < kDenseRows;
        const int count = dense ? kDensePerRow : kSparsePerRow;
        const double spacing = dense ? 9.0 : 36.0;
        for (int i = 0; i < count; ++i) {
            auto segment = BasicSegment::segmentWithTimeRange(
                plat::MediaTimeRange(benchSeconds(i * spacing), benchSeconds(8.0)));
            segment->setZOrderWithoutNotification(row);
            segments.push_back(segment);
        }
    }
    project->addSegments(segments, QLX_REDRAW_REASON(kRedrawSegmentInsertedInitial));
    std::vector<std::shared_ptr<TrackMarker>> markers;
    for (int i = 0; i < kMarkers; ++i)
        markers.push_back(TrackMarker::trackMarkerAtTime(benchSeconds(i * 36.0 + 4.5)));
    project->setGlobalMarkers(markers);
    return project;
}

double percentileOf(std::vector<double> values, double p)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(p * double(values.size())))];
}

// Args: dragged segments, dense (1) or sparse (0) row.
void BM_MoveDragStep(benchmark::State &state)
{
    const auto project = makeTimelineProject();
    const int draggedCount = int(state.range(0));
    const bool dense = state.range(1) != 0;
    const int row = dense ? 3 : kDenseRows + 3;
    GroupSegment::SegmentList dragged;
    for (const auto &segment : GroupSegment::sortByTargetStartTime(project->segments())) {
        if (segment->zOrder() == row && int(dragged.size()) < draggedCount)
            dragged.push_back(segment);
    }
    for (const auto &segment : dragged)
        segment->setSegmentIsBeingDragged(true);
    const auto mapping = TrackMapping::mappingWithSegments(project->segments());
    mapping->draggingStarted(project->segments());
    const auto range = GroupSegment::targetTimeRangeOfSegments(dragged);
    const plat::MediaTime start = range.start() + range.duration().multiplyByRatio(1, 2);
    const auto snapper = TimelineSnapper::snapperWithProject(project, 0);
    snapper->setThreshold(benchSeconds(0.27)); // 8 px at 30 px/s
    const auto placement = SegmentDraggingMapping::dragMappingFor(dragged, start, mapping);

    std::vector<double> moveMs;
    double pointer = start.seconds();
    for (auto _ : state) {
        pointer += 1.3;
        if (pointer > 7000.0)
            pointer = start.seconds();
        const auto began = std::chrono::steady_clock::now();
        const plat::MediaTime offset = benchSeconds(pointer) - start;
        const auto snapped = snapper->snapTime(offset, benchSeconds(100.0));
        const plat::MediaTime movement = snapped ? snapped->snapOffset() : offset;
        placement->snapToTime(start + movement);
        benchmark::DoNotOptimize(dragged.front()->dragState()->snappedTargetTimeRange());
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - began;
        moveMs.push_back(took.count());
    }
    state.counters["move_p50_of_1ms"] = percentileOf(moveMs, 0.5);
    state.counters["move_p99_of_1ms"] = percentileOf(moveMs, 0.99);
    for (const auto &segment : dragged)
        segment->setSegmentIsBeingDragged(false);
}
BENCHMARK(BM_MoveDragStep)
    ->ArgsProduct({{1, 10, 100}, {1, 0}})
    ->ArgNames({"dragged", "dense"})
    ->Unit(benchmark::kMicrosecond);

void BM_BuildAndResortMapping(benchmark::State &state)
{
    const auto project = makeTimelineProject();
    const auto segments = project->segments();
    for (auto _ : state) {
        auto mapping = TrackMapping::mappingWithSegments(segments);
        benchmark::DoNotOptimize(mapping->resortSegmentsIntoCorrectMappedTracks());
    }
}
BENCHMARK(BM_BuildAndResortMapping)->Unit(benchmark::kMillisecond);

void BM_ZOrderOfYPixelFarAbove(benchmark::State &state)
{
    const auto project = makeTimelineProject();
    const auto mapping = TrackMapping::mappingWithSegments(project->segments());
    const auto view = TrackMappingView::mappingViewForTypes(std::nullopt, -200, kSpecialSegmentIDStart - 1, mapping);
    int y = 1000000;
    for (auto _ : state) {
        benchmark::DoNotOptimize(view->zOrderOfYPixel(y));
        y = y == 1000000 ? 1000001 : 1000000;
    }
}
BENCHMARK(BM_ZOrderOfYPixelFarAbove)->Unit(benchmark::kMicrosecond);

} // namespace
