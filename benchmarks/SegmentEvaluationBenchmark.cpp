// What the scene asks of the segments once per frame: for 10,000 segments,
// the opacity effect (its keyframes regenerated from the fade ramp over the
// segment's snapped range), the opacity at the frame's time, and the visual
// properties (translation, scale, rotation, opacity); one segment in ten is
// a pan/zoom segment whose pan/zoom effect is read too. One iteration is one
// frame, timed alone: "frame_p50_ms" and "frame_p99_ms" are percentiles of
// every frame of the run, and "frame_budget_ratio" is the mean frame's time
// over the 16.7 ms of a 60 fps frame.
//
// The scene reads the segments' frame views through a view set kept from
// frame to frame; beside it the same reads made
// through the segment's accessors and effects one by one, and a plain loop
// over 10,000 structs computing the same four-corner ramp value, to put the
// model's cost in proportion.
//
// Also: the connected segments of a segment in a 12-member collection.
#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/Model/Effects/BasicEffect.h"
#include "QLXSharedEditing/Source/Model/Effects/SimpleEffectRamp.h"
#include "QLXSharedEditing/Source/Model/PanZoomSegment.h"
#include "QLXSharedEditing/Source/Model/SegmentCollection.h"
#include "QLXSharedEditing/Source/Model/SegmentFrameView.h"

#include "QLXSharedModern/Vector/QLXVector3.h"

#include "Platform/Foundation/DispatchQueue.h"

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

constexpr int kSegments = 10000;
constexpr double kFrameSeconds = 1.0 / 60.0;
constexpr int kPanZoomEvery = 10;
constexpr int kFramesPerRun = 300;

plat::MediaTimeRange rangeFor(int i)
{
    return plat::MediaTimeRange(plat::MediaTime::make(i % 600, 10), plat::MediaTime::make(40 + i % 50, 10));
}

std::vector<std::shared_ptr<BasicSegment>> makeSegments()
{
    std::vector<std::shared_ptr<BasicSegment>> segments;
    segments.reserve(kSegments);
    for (int i = 0; i < kSegments; ++i) {
        std::shared_ptr<BasicSegment> segment;
        if (i % kPanZoomEvery == 0) {
            auto panZoom = BasicSegment::segmentWithTimeRange<PanZoomSegment>(rangeFor(i));
            panZoom->panZoomEffect()->ramp()->setRamp(0.5, 0.0, 1.0, 0.5, 1.0, 0.0);
            segment = panZoom;
        } else {
            segment = BasicSegment::segmentWithTimeRange(rangeFor(i));
        }
        segment->opacityEffect()->ramp()->setRamp(0.5 + (i % 3) * 0.25, 0.0, 1.0, 0.75, 1.0, 0.0);
        segment->setTranslation(QLXVector3::vectorWithX(i % 100, 0, i % 70));
        segments.push_back(std::move(segment));
    }
    // The ramps' change announcements wait on the main queue: run them now,
    // while the segments are alive and before anything is timed.
    bool announced = false;
    plat::DispatchQueue::main()->async([&announced] { announced = true; });
    while (!announced)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    return segments;
}

double percentile(const std::vector<double> &values, double p)
{
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t index = std::min(sorted.size() - 1, std::size_t(p * double(sorted.size() - 1) + 0.5));
    return sorted[index];
}

// Times each frame the read makes, for per-frame percentiles.
template <class ReadFrame> void timeFrames(benchmark::State &state, ReadFrame &&readFrame)
{
    std::vector<double> frameMs;
    frameMs.reserve(kFramesPerRun);
    double time = 0.0;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(readFrame(time));
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - started;
        state.SetIterationTime(took.count() / 1000.0);
        frameMs.push_back(took.count());
        time += kFrameSeconds;
    }
    state.counters["frame_p50_ms"] = percentile(frameMs, 0.5);
    state.counters["frame_p99_ms"] = percentile(frameMs, 0.99);
    // A plain number: a rate counter would print it with a unit of time.
    double totalMs = 0;
    for (const double ms : frameMs)
        totalMs += ms;
    state.counters["frame_budget_ratio"] = frameMs.empty()
                                               ? 0.0
                                               : totalMs / double(frameMs.size()) / (kFrameSeconds * 1000.0);
}

void BM_SceneReadsOf10000Segments(benchmark::State &state)
{
    const auto segments = makeSegments();
    SegmentFrameViewSet views;
    timeFrames(state, [&](double time) {
        double sum = 0;
        for (const auto &view : views.viewsOf(segments)) {
            const double local = time - view->startSeconds();
            if (view->hasPanZoomEffect())
                sum += view->panZoomEffectValue(local).isValid() ? 1.0 : 0.0;
            sum += view->opacityEffectValue(local).toDouble();
            sum += view->translation()[0] + view->scale()[0] + view->rotation()[2];
            sum += view->opacity();
        }
        return sum;
    });
}

void BM_SceneReadsOf10000SegmentsThroughAccessors(benchmark::State &state)
{
    const auto segments = makeSegments();
    std::vector<std::shared_ptr<PanZoomSegment>> panZooms(segments.size());
    for (std::size_t i = 0; i < segments.size(); ++i)
        panZooms[i] = std::dynamic_pointer_cast<PanZoomSegment>(segments[i]);
    timeFrames(state, [&](double time) {
        double sum = 0;
        for (std::size_t i = 0; i < segments.size(); ++i) {
            const auto &segment = segments[i];
            if (const auto &panZoom = panZooms[i]) {
                const double local = time - panZoom->start().seconds();
                sum += panZoom->panZoomEffect()->getValueForTime(local).isValid() ? 1.0 : 0.0;
            }
            const auto effect = segment->opacityEffect();
            const double local = time - segment->start().seconds();
            sum += effect->getValueForTime(local).toDouble();
            sum += segment->translation()->x() + segment->scale()->x() + segment->draggerRotation()->z();
            sum += segment->opacity();
        }
        return sum;
    });
}

struct PlainSegment
{
    double start, duration, in, out, x, scale, rotation, opacity;
};

void BM_PlainLoopPeerOf10000(benchmark::State &state)
{
    std::vector<PlainSegment> segments;
    for (int i = 0; i < kSegments; ++i) {
        const auto r = rangeFor(i);
        segments.push_back(
            {r.start().seconds(), r.duration().seconds(), 0.5 + (i % 3) * 0.25, 0.75, double(i % 100), 1, 0, 1});
    }
    timeFrames(state, [&segments](double time) {
        double sum = 0;
        for (const auto &s : segments) {
            const double t = std::clamp(time - s.start, 0.0, s.duration);
            const double value = t < s.in ? t / s.in : (t > s.duration - s.out ? (s.duration - t) / s.out : 1.0);
            sum += value + s.x + s.scale + s.rotation + s.opacity;
        }
        return sum;
    });
}

void BM_ConnectedSegmentsOf12MemberCollection(benchmark::State &state)
{
    std::vector<std::shared_ptr<BasicSegment>> members;
    for (int i = 0; i < 12; ++i)
        members.push_back(BasicSegment::segmentWithTimeRange(rangeFor(i)));
    auto collection = std::make_shared<SegmentCollection>();
    collection->addSegmentsToCollection(members);
    for (auto _ : state)
        benchmark::DoNotOptimize(members.front()->connectedAndCollectedSegments());
}

} // namespace

BENCHMARK(BM_SceneReadsOf10000Segments)->Unit(benchmark::kMillisecond)->Iterations(kFramesPerRun)->UseManualTime();
BENCHMARK(BM_SceneReadsOf10000SegmentsThroughAccessors)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kFramesPerRun)
    ->UseManualTime();
BENCHMARK(BM_PlainLoopPeerOf10000)->Unit(benchmark::kMillisecond)->Iterations(kFramesPerRun)->UseManualTime();
BENCHMARK(BM_ConnectedSegmentsOf12MemberCollection);
