// One pointer move of a segment drag on a 10,000-segment project (two hours,
// 20 rows: ten dense rows of 800 segments end to end with 1 s gaps, ten
// sparse rows of 200, 200 global markers): the snapping of the movement to
// edges, markers and the playhead (TimelineSnapper) and the collision-free
// placement of the dragged group (SegmentDraggingMapping), with 1, 10 and
// 100 dragged segments taken from a dense or a sparse row. Each move is
// timed alone: "move_p50_of_1ms" and "move_p99_of_1ms" are percentiles of
// every move of the run as fractions of the 1 ms goal.
//
// The same move through the drag manager (TrackDragManager::snapToTime: the
// rows laid out again for the dragged segments, the placement and the
// redraw), an edge-trim step through the manager, and the peer of the move:
// the same snapping and collision-free placement on plain sorted vectors of
// whole ticks, the least work the step can do.
//
// Also: building the track rows of the project and resorting them, and the
// row under a pixel far above the last row of the editable window.
#include "QLXSharedEditing/Source/Dragging/SegmentDragState.h"
#include "QLXSharedEditing/Source/Dragging/SegmentDraggingMapping.h"
#include "QLXSharedEditing/Source/Dragging/TrackDragManager.h"
#include "QLXSharedEditing/Source/Mapping/UserInterfaceState.h"
#include "QLXSharedEditing/Source/Mapping/TrackMapping.h"
#include "QLXSharedEditing/Source/Mapping/TrackMappingView.h"
#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/Model/Segment.h"
#include "QLXSharedEditing/Source/Snapping/TimelineSnapper.h"
#include "QLXSharedEditing/Source/Track View/Timeline Trackline/Markers/TrackMarker.h"

#include "tests/QLXSharedEditing/Dragging/HeadlessTrackContainer.h"

#include <benchmark/benchmark.h>

#include "Platform/Foundation/UndoManager.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <utility>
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

// The percentiles of the timed steps as fractions of the 1 ms goal.
void reportMoves(benchmark::State &state, const std::vector<double> &moveMs)
{
    state.counters["move_p50_of_1ms"] = percentileOf(moveMs, 0.5);
    state.counters["move_p99_of_1ms"] = percentileOf(moveMs, 0.99);
}

template <typename Step> double millisecondsOf(Step &&step)
{
    const auto began = std::chrono::steady_clock::now();
    step();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
}

// Moves the pointer 1.3 s a step from the drag's start (back to it past
// 7000 s); each step snaps the movement and hands the snapped pointer time to
// `place`, and is timed alone.
template <typename Place>
void runSnappedMoves(benchmark::State &state, const plat::MediaTime &start, TimelineSnapper &snapper, Place &&place)
{
    std::vector<double> moveMs;
    double pointer = start.seconds();
    for (auto _ : state) {
        pointer += 1.3;
        if (pointer > 7000.0)
            pointer = start.seconds();
        moveMs.push_back(millisecondsOf([&] {
            const plat::MediaTime offset = benchSeconds(pointer) - start;
            const auto snapped = snapper.snapTime(offset, benchSeconds(100.0));
            place(start + (snapped ? snapped->snapOffset() : offset));
        }));
    }
    reportMoves(state, moveMs);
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
    runSnappedMoves(state, start, *snapper, [&](const plat::MediaTime &time) {
        placement->snapToTime(time);
        benchmark::DoNotOptimize(dragged.front()->dragState()->snappedTargetTimeRange());
    });
    for (const auto &segment : dragged)
        segment->setSegmentIsBeingDragged(false);
}
BENCHMARK(BM_MoveDragStep)
    ->ArgsProduct({{1, 10, 100}, {1, 0}})
    ->ArgNames({"dragged", "dense"})
    ->Unit(benchmark::kMicrosecond);

// A manager over the whole project shown at once (1000 px for two hours).
struct BenchDrag
{
    ProjectPtr project = makeTimelineProject();
    std::shared_ptr<TrackMapping> mapping = TrackMapping::mappingWithSegments(project->segments());
    std::shared_ptr<TrackDragManager> manager;

    BenchDrag()
    {
        project->setUndoManager(std::make_shared<plat::UndoManager>());
        project->uiState()->setViewWidth(1000);
        project->uiState()->setTimeRangeBeingVisualized(
            plat::MediaTimeRange(plat::MediaTime::zero(), benchSeconds(7200)));
        manager = TrackDragManager::dragManagerForGroup(
            std::make_shared<HeadlessTrackContainer>(project, mapping, 100, QRectF(0, 0, 1000, 100000)),
            project->undoManager());
        manager->setPointerLocationSource([] { return QPointF(500, 50); });
    }
    GroupSegment::SegmentList firstOfRow(int row, int count) const
    {
        GroupSegment::SegmentList chosen;
        for (const auto &segment : GroupSegment::sortByTargetStartTime(project->segments())) {
            if (segment->zOrder() == row && int(chosen.size()) < count)
                chosen.push_back(segment);
        }
        return chosen;
    }
    static QPointF pointOfRow(int row) { return QPointF(500, (100 - row) * HeadlessTrackContainer::kRowHeight + 16); }
};

// Args: dragged segments, dense (1) or sparse (0) row.
void BM_MoveDragStepThroughManager(benchmark::State &state)
{
    BenchDrag drag;
    const bool dense = state.range(1) != 0;
    const int row = dense ? 3 : kDenseRows + 3;
    const auto dragged = drag.firstOfRow(row, int(state.range(0)));
    const auto range = GroupSegment::targetTimeRangeOfSegments(dragged);
    const plat::MediaTime start = range.start() + range.duration().multiplyByRatio(1, 2);
    drag.manager->dragStarted(BenchDrag::pointOfRow(row), start, dragged, TrackDragManager::kDragModeMove,
                              drag.project->segments());
    const auto snapper = TimelineSnapper::snapperWithProject(drag.project, 0);
    snapper->setThreshold(benchSeconds(0.27));
    runSnappedMoves(state, start, *snapper, [&](const plat::MediaTime &time) {
        benchmark::DoNotOptimize(drag.manager->snapToTime(time, BenchDrag::pointOfRow(row)));
    });
    drag.manager->dragEnded(false);
}
BENCHMARK(BM_MoveDragStepThroughManager)
    ->ArgsProduct({{1, 10, 100}, {1, 0}})
    ->ArgNames({"dragged", "dense"})
    ->Unit(benchmark::kMicrosecond);

// One pointer move of an end-edge trim of a segment of a dense row: the edge
// is written live and the move undone by the next one.
void BM_EdgeTrimStep(benchmark::State &state)
{
    BenchDrag drag;
    const auto trimmed = drag.firstOfRow(3, 400);
    const auto segment = GroupSegment::SegmentList {trimmed.back()};
    const plat::MediaTime edge = segment.front()->targetTimeRange().end();
    drag.manager->dragStarted(BenchDrag::pointOfRow(3), edge, segment, TrackDragManager::kDragModeEndEdge,
                              drag.project->segments());
    std::vector<double> moveMs;
    int step = 0;
    for (auto _ : state) {
        const plat::MediaTime to = edge - benchSeconds(double(step++ % 10) * 0.4);
        moveMs.push_back(
            millisecondsOf([&] { benchmark::DoNotOptimize(drag.manager->snapToTime(to, BenchDrag::pointOfRow(3))); }));
    }
    reportMoves(state, moveMs);
    drag.manager->dragEnded(false);
}
BENCHMARK(BM_EdgeTrimStep)->Unit(benchmark::kMicrosecond);

// The peer: rows of [start, end) in ticks of 1/600 s, sorted, every edge in
// one sorted list. Snapping takes the nearest edge within the threshold of
// each dragged edge; placement tries the offset, then slides the group past
// what it hits until every dragged segment fits.
struct PeerRows
{
    using Span = std::pair<std::int64_t, std::int64_t>;
    std::vector<std::vector<Span>> rows;
    std::vector<std::int64_t> edges;

    explicit PeerRows(const GroupSegment::SegmentList &segments)
        : rows(kDenseRows + kSparseRows)
    {
        for (const auto &segment : segments) {
            const auto range = segment->targetTimeRange();
            const Span span {range.start().convertScale(600).value(), range.end().convertScale(600).value()};
            rows[std::size_t(segment->zOrder())].push_back(span);
            edges.push_back(span.first);
            edges.push_back(span.second);
        }
        for (auto &row : rows)
            std::sort(row.begin(), row.end());
        std::sort(edges.begin(), edges.end());
    }
    // The first segment of the row meeting [start, end), or none.
    const Span *hit(const std::vector<Span> &row, std::int64_t start, std::int64_t end,
                    const std::vector<Span> &own) const
    {
        auto at = std::lower_bound(row.begin(), row.end(), Span {end, end});
        while (at != row.begin()) {
            --at;
            if (at->second <= start)
                return nullptr;
            if (std::find(own.begin(), own.end(), *at) == own.end())
                return &*at;
        }
        return nullptr;
    }
    bool fits(const std::vector<Span> &row, const std::vector<Span> &group, std::int64_t offset) const
    {
        for (const Span &span : group) {
            if (span.first + offset < 0 || hit(row, span.first + offset, span.second + offset, group))
                return false;
        }
        return true;
    }
};

void BM_MoveDragStepPeerVector(benchmark::State &state)
{
    const auto project = makeTimelineProject();
    const bool dense = state.range(1) != 0;
    const int row = dense ? 3 : kDenseRows + 3;
    const PeerRows peer(project->segments());
    const auto &spans = peer.rows[std::size_t(row)];
    const std::vector<PeerRows::Span> group(spans.begin(), spans.begin() + state.range(0));
    const std::int64_t threshold = 162; // 0.27 s
    const std::int64_t start = (group.front().first + group.back().second) / 2;
    std::vector<double> moveMs;
    double pointer = double(start) / 600.0;
    for (auto _ : state) {
        pointer += 1.3;
        if (pointer > 7000.0)
            pointer = double(start) / 600.0;
        moveMs.push_back(millisecondsOf([&] {
            std::int64_t offset = std::int64_t(pointer * 600.0) - start;
            // Snapping: the nearest edge to any dragged edge.
            std::int64_t best = threshold + 1;
            std::int64_t snapped = offset;
            for (const auto &span : group) {
                for (const std::int64_t mine : {span.first + offset, span.second + offset}) {
                    const auto near = std::lower_bound(peer.edges.begin(), peer.edges.end(), mine);
                    for (auto it : {near, near == peer.edges.begin() ? near : near - 1}) {
                        if (it != peer.edges.end() && std::abs(*it - mine) < best) {
                            best = std::abs(*it - mine);
                            snapped = offset + (*it - mine);
                        }
                    }
                }
            }
            // Placement: the offset, else past what it hits.
            std::int64_t placed = snapped;
            for (std::int64_t step = 0; !peer.fits(spans, group, placed) && step < 100000; ++step) {
                const PeerRows::Span *left = nullptr;
                for (const auto &span : group) {
                    if ((left = peer.hit(spans, span.first + placed, span.second + placed, group)))
                        break;
                }
                placed = left ? left->second - group.front().first : placed + 1;
            }
            benchmark::DoNotOptimize(placed);
        }));
    }
    reportMoves(state, moveMs);
}
BENCHMARK(BM_MoveDragStepPeerVector)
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
