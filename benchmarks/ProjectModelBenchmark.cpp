// The project model at the size of a long edited recording: 10,000 segments
// on a handful of tracks. Adding and removing all of them, one ripple trim
// near the start (which moves almost every segment), a track move of one
// segment with its undo, the overlap test that every placement makes, and
// the members meeting a timeline's visible range.
// The editor's single edits are timed one at a time, as the user makes them:
// a split at the playhead with its undo step, a cut with ripple delete of a
// few seconds (the editor's snapshot taken first, as the editor does) and the
// undo of each (split, cut and ripple are undone as commands of old ranges,
// not snapshots). Beside each stands the plain-container peer of the same work
// (a vector of the same segments, or of their ranges), so the ratio shows
// what the model's bookkeeping costs.
//
// The same single edits run again on a project of media segments (a short
// movie made once with ffmpeg into $VK_BENCH_MEDIA, default a folder in the
// temporary folder, behind an asset manager) whose every segment is followed
// as the scene, its items and the timeline's layers follow it (see
// ObservedMediaProject): through their observer groups, and beside that
// each observation told on its own, as before the groups. The snapshot's memory is the heap the
// first undo snapshot of 10,000 such segments holds (malloc's count of
// bytes in use before and after, the snapshot kept), and what a later one
// holds, which shares the states of the segments unchanged or only moved
// since.
#include "QLXSharedEditing/Source/AssetManager/AssetManager.h"
#include "QLXSharedEditing/Source/AssetManager/Assets/Asset.h"
#include "QLXSharedEditing/Source/AssetManager/Resolver/FolderBasedAssetResolver.h"
#include "QLXSharedEditing/Source/Model/AudioVisualSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/Model/RangeEdit.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueue.h"
#include "QLXSharedEditing/Source/Track View/Segment Layers/SegmentLayer.h"

#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Foundation/Observable.h"
#include "Platform/Foundation/ObservationToken.h"
#include "Platform/Foundation/UndoManager.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int kSegmentCount = 10000;
constexpr int kTracks = 4;

plat::MediaTimeRange slot(int index)
{
    // Segments lie end to end on each track, one second each.
    return plat::MediaTimeRange(plat::MediaTime::make(index / kTracks, 1), plat::MediaTime::make(1, 1));
}

std::vector<std::shared_ptr<BasicSegment>> makeSegments()
{
    std::vector<std::shared_ptr<BasicSegment>> segments;
    segments.reserve(kSegmentCount);
    for (int i = 0; i < kSegmentCount; ++i) {
        auto segment = BasicSegment::segmentWithTimeRange(slot(i));
        segment->setZOrderWithoutNotification(i % kTracks);
        segments.push_back(segment);
    }
    return segments;
}

ProjectPtr makeProject()
{
    auto project = Project::project();
    project->addSegments(makeSegments(), QLX_REDRAW_REASON(kRedrawSegmentInsertedInitial));
    return project;
}

void BM_AddAndRemoveAll(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto segments = makeSegments();
        auto project = Project::project();
        state.ResumeTiming();
        for (const auto &segment : segments)
            project->addSegment(segment);
        project->removeAllSegments();
        benchmark::DoNotOptimize(project);
        // The segments and the project are freed untimed, here and in the peer.
        state.PauseTiming();
        project.reset();
        segments.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AddAndRemoveAll)->Unit(benchmark::kMillisecond);

void BM_AddAndRemoveAllPeerVector(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto segments = makeSegments();
        state.ResumeTiming();
        std::vector<std::shared_ptr<BasicSegment>> list;
        for (const auto &segment : segments)
            list.push_back(segment);
        while (!list.empty())
            list.pop_back();
        benchmark::DoNotOptimize(list);
        state.PauseTiming();
        segments.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AddAndRemoveAllPeerVector)->Unit(benchmark::kMillisecond);

void BM_RippleTrimNearStart(benchmark::State &state)
{
    auto project = makeProject();
    auto first = project->segments().front();
    const plat::MediaTime tenth = plat::MediaTime::make(1, 10);
    for (auto _ : state) {
        project->rippleTrimSegment(first, plat::MediaTime::zero(), tenth);
        state.PauseTiming();
        // Give the time back so every round trims the same layout.
        first->setTargetDuration(plat::MediaTime::make(1, 1));
        project->moveOffsetOfAllSegmentsInGroupBy(tenth, true, nullptr,
                                                  [&](const auto &segment) { return segment != first; });
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RippleTrimNearStart)->Unit(benchmark::kMillisecond);

void BM_TrackMoveWithUndo(benchmark::State &state)
{
    auto project = makeProject();
    auto undo = std::make_shared<plat::UndoManager>();
    undo->setGroupsByEvent(false);
    project->setUndoManager(undo);
    auto moved = project->segments()[kSegmentCount / 2];
    for (auto _ : state) {
        undo->beginUndoGrouping();
        project->moveSegmentsUpwardsInZOrder({moved});
        undo->endUndoGrouping();
        undo->undo();
    }
}
BENCHMARK(BM_TrackMoveWithUndo)->Unit(benchmark::kMillisecond);

void BM_OverlapTest(benchmark::State &state)
{
    auto project = makeProject();
    auto tested = project->segments()[kSegmentCount / 2];
    for (auto _ : state)
        benchmark::DoNotOptimize(project->verifySegment(tested, tested->zOrder(), {}));
}
BENCHMARK(BM_OverlapTest)->Unit(benchmark::kMicrosecond);

void BM_OverlapTestPeerLoop(benchmark::State &state)
{
    auto segments = makeSegments();
    auto tested = segments[kSegmentCount / 2];
    for (auto _ : state) {
        bool fits = true;
        const auto range = tested->targetTimeRange();
        for (const auto &segment : segments) {
            if (segment != tested && segment->zOrder() == tested->zOrder()) {
                const auto overlap = segment->targetTimeRange().intersectionWith(range);
                fits = fits && overlap.isValid() && overlap.duration() == plat::MediaTime::zero();
            }
        }
        benchmark::DoNotOptimize(fits);
    }
}
BENCHMARK(BM_OverlapTestPeerLoop)->Unit(benchmark::kMicrosecond);

// The members meeting a timeline's visible range, asked on every redraw: the
// range centred on the project, as wide as the argument's thousandths of
// it. The peer walks every member with the same rule.
plat::MediaTimeRange shownRange(const benchmark::State &state)
{
    const std::int64_t projectSeconds = kSegmentCount / kTracks;
    const std::int64_t width = std::max<std::int64_t>(1, projectSeconds * state.range(0) / 1000);
    return plat::MediaTimeRange(plat::MediaTime::make((projectSeconds - width) / 2, 1),
                                plat::MediaTime::make(width, 1));
}

void BM_MembersMeetingARange(benchmark::State &state)
{
    auto project = makeProject();
    const plat::MediaTimeRange shown = shownRange(state);
    std::size_t found = 0;
    for (auto _ : state) {
        found = project->segmentsForTimeRange(shown).size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["members"] = double(found);
}
BENCHMARK(BM_MembersMeetingARange)->Arg(1000)->Arg(500)->Arg(50)->Unit(benchmark::kMicrosecond);

void BM_MembersMeetingARangePeerLoop(benchmark::State &state)
{
    auto project = makeProject();
    const auto members = project->segments();
    const plat::MediaTimeRange shown = shownRange(state);
    std::size_t found = 0;
    for (auto _ : state) {
        std::vector<std::shared_ptr<BasicSegment>> meeting;
        for (const auto &segment : members) {
            const plat::MediaTimeRange own = segment->targetTimeRange();
            if (!own.isValid() || std::max(own.start(), shown.start()) < std::min(own.end(), shown.end()))
                meeting.push_back(segment);
        }
        found = meeting.size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["members"] = double(found);
}
BENCHMARK(BM_MembersMeetingARangePeerLoop)->Arg(1000)->Arg(500)->Arg(50)->Unit(benchmark::kMicrosecond);

void BM_SplitAllAtTimeWithUndo(benchmark::State &state)
{
    auto project = makeProject();
    auto undo = std::make_shared<plat::UndoManager>();
    undo->setGroupsByEvent(false);
    project->setUndoManager(undo);
    const plat::MediaTime middle = plat::MediaTime::make(2 * kSegmentCount / kTracks + 1, 4); // inside a segment
    for (auto _ : state) {
        undo->beginUndoGrouping();
        project->splitAllAtTime(middle, plat::MediaTime::zero(), QLX_REDRAW_REASON(kRedrawSegmentInsertDueToCut));
        undo->endUndoGrouping();
        state.PauseTiming();
        undo->undo();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SplitAllAtTimeWithUndo)->Unit(benchmark::kMillisecond);

void BM_CutWithRippleDelete(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto project = makeProject();
        state.ResumeTiming();
        project->cutWithRange(plat::MediaTimeRange(plat::MediaTime::make(10, 1), plat::MediaTime::make(3, 1)), true);
        state.PauseTiming();
        project.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CutWithRippleDelete)->Unit(benchmark::kMillisecond);

// The playhead of the split cases: inside one segment on every track.
plat::MediaTime splitTime() { return plat::MediaTime::make(2 * kSegmentCount / kTracks + 1, 4); }

// The range of the cut cases: three seconds a little way into the project.
plat::MediaTimeRange cutRange()
{
    return plat::MediaTimeRange(plat::MediaTime::make(10, 1), plat::MediaTime::make(3, 1));
}

// A project being edited: its first undo snapshot, which copies every
// segment, is taken (BM_FirstUndoSnapshot times that one); later snapshots
// copy only the segments changed since.
ProjectPtr makeProjectWithUndo(const std::shared_ptr<plat::UndoManager> &undo)
{
    auto project = makeProject();
    undo->setGroupsByEvent(false);
    project->setUndoManager(undo);
    benchmark::DoNotOptimize(project->prepareUndoState());
    return project;
}

void BM_FirstUndoSnapshot(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto project = makeProject();
        state.ResumeTiming();
        benchmark::DoNotOptimize(project->prepareUndoState());
        state.PauseTiming();
        project.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstUndoSnapshot)->Unit(benchmark::kMillisecond);

// The editor's split at the playhead: it registers its own undo step.
void splitAtPlayheadAsTheEditorDoes(const ProjectPtr &project, plat::UndoManager &undo)
{
    undo.beginUndoGrouping();
    project->splitAllAtTime(splitTime(), plat::MediaTime::zero(), QLX_REDRAW_REASON(kRedrawSegmentInsertDueToCut));
    undo.endUndoGrouping();
}

// The editor's cut with ripple delete: the cut and the ripple recorded as a
// command (a snapshot first when the cut cannot be one), and the
// registration of the undo step.
void cutWithRippleAsTheEditorDoes(const ProjectPtr &project, plat::UndoManager &undo)
{
    std::weak_ptr<Project> weak = project;
    undo.beginUndoGrouping();
    if (project->canCutWithoutSnapshot(cutRange())) {
        auto record = std::make_shared<RangeEdit>();
        project->cutWithRange(cutRange(), true, nullptr, {}, {}, record);
        std::shared_ptr<const RangeEdit> command = record;
        undo.registerUndo(project.get(), [weak, command] {
            if (auto self = weak.lock())
                self->undoRangeEdit(command);
        });
    } else {
        const auto before = project->prepareUndoState();
        project->cutWithRange(cutRange(), true);
        undo.registerUndo(project.get(), [weak, before] {
            if (auto self = weak.lock())
                self->performUndoUsingPreviousState(before);
        });
    }
    undo.endUndoGrouping();
}

// The cut as the editor made it before cuts were commands: a snapshot of
// the project first, restored by the undo (kept beside the command for the
// comparison, and for the cuts that cannot be commands).
void cutWithRippleUndoneFromASnapshot(const ProjectPtr &project, plat::UndoManager &undo)
{
    std::weak_ptr<Project> weak = project;
    const auto before = project->prepareUndoState();
    undo.beginUndoGrouping();
    project->cutWithRange(cutRange(), true);
    undo.registerUndo(project.get(), [weak, before] {
        if (auto self = weak.lock())
            self->performUndoUsingPreviousState(before);
    });
    undo.endUndoGrouping();
}

// The split as it was made before splits were commands: the snapshot of
// the project first, restored by the undo (and its redo).
void splitAtPlayheadUndoneFromASnapshot(const ProjectPtr &project, plat::UndoManager &undo)
{
    const auto before = project->prepareUndoState({}, false, {QStringLiteral("playheadPosition")});
    undo.beginUndoGrouping();
    project->splitSegments(project->segments(), splitTime(), plat::MediaTime::zero(),
                           QLX_REDRAW_REASON(kRedrawSegmentInsertDueToCut), false);
    std::weak_ptr<Project> weak = project;
    undo.registerUndo(project.get(), [weak, before] {
        if (auto self = weak.lock())
            self->undoSplit(before);
    });
    undo.endUndoGrouping();
}

// Round after round on one project: the edit and its undo, timing one of
// them.
using Edit = void (*)(const ProjectPtr &, plat::UndoManager &);
void timeEditOrItsUndoOn(benchmark::State &state, const ProjectPtr &project, plat::UndoManager &undo, Edit edit,
                         bool timeTheUndo)
{
    for (auto _ : state) {
        if (timeTheUndo)
            state.PauseTiming();
        edit(project, undo);
        if (timeTheUndo)
            state.ResumeTiming();
        else
            state.PauseTiming();
        undo.undo();
        if (!timeTheUndo)
            state.ResumeTiming();
    }
}

void timeEditOrItsUndo(benchmark::State &state, Edit edit, bool timeTheUndo)
{
    auto undo = std::make_shared<plat::UndoManager>();
    auto project = makeProjectWithUndo(undo);
    for (auto _ : state) {
        if (timeTheUndo)
            state.PauseTiming();
        edit(project, *undo);
        if (timeTheUndo)
            state.ResumeTiming();
        else
            state.PauseTiming();
        undo->undo();
        if (!timeTheUndo)
            state.ResumeTiming();
    }
}

void BM_SplitAtPlayhead(benchmark::State &state) { timeEditOrItsUndo(state, splitAtPlayheadAsTheEditorDoes, false); }
BENCHMARK(BM_SplitAtPlayhead)->Unit(benchmark::kMillisecond);

void BM_UndoSplitAtPlayhead(benchmark::State &state) { timeEditOrItsUndo(state, splitAtPlayheadAsTheEditorDoes, true); }
BENCHMARK(BM_UndoSplitAtPlayhead)->Unit(benchmark::kMillisecond);

void BM_SplitAtPlayheadSnapshot(benchmark::State &state)
{
    timeEditOrItsUndo(state, splitAtPlayheadUndoneFromASnapshot, false);
}
BENCHMARK(BM_SplitAtPlayheadSnapshot)->Unit(benchmark::kMillisecond);

void BM_UndoSplitAtPlayheadSnapshot(benchmark::State &state)
{
    timeEditOrItsUndo(state, splitAtPlayheadUndoneFromASnapshot, true);
}
BENCHMARK(BM_UndoSplitAtPlayheadSnapshot)->Unit(benchmark::kMillisecond);

void BM_CutWithRippleDeleteOneEdit(benchmark::State &state)
{
    timeEditOrItsUndo(state, cutWithRippleAsTheEditorDoes, false);
}
BENCHMARK(BM_CutWithRippleDeleteOneEdit)->Unit(benchmark::kMillisecond);

void BM_UndoCutWithRippleDelete(benchmark::State &state)
{
    timeEditOrItsUndo(state, cutWithRippleAsTheEditorDoes, true);
}
BENCHMARK(BM_UndoCutWithRippleDelete)->Unit(benchmark::kMillisecond);

void BM_CutWithRippleDeleteSnapshot(benchmark::State &state)
{
    timeEditOrItsUndo(state, cutWithRippleUndoneFromASnapshot, false);
}
BENCHMARK(BM_CutWithRippleDeleteSnapshot)->Unit(benchmark::kMillisecond);

void BM_UndoCutWithRippleDeleteSnapshot(benchmark::State &state)
{
    timeEditOrItsUndo(state, cutWithRippleUndoneFromASnapshot, true);
}
BENCHMARK(BM_UndoCutWithRippleDeleteSnapshot)->Unit(benchmark::kMillisecond);

// The peer of the single edits: the segments' places in a plain vector,
// the snapshot a copy of it and the undo an assignment.
struct PlainSlot
{
    plat::MediaTimeRange range;
    int track;
};

std::vector<PlainSlot> makePlainSlots()
{
    std::vector<PlainSlot> plain;
    plain.reserve(kSegmentCount);
    for (int i = 0; i < kSegmentCount; ++i)
        plain.push_back({slot(i), i % kTracks});
    return plain;
}

void BM_SplitAndUndoPeerVector(benchmark::State &state)
{
    auto plain = makePlainSlots();
    const plat::MediaTime at = splitTime();
    for (auto _ : state) {
        const auto before = plain;
        const std::size_t count = plain.size();
        for (std::size_t i = 0; i < count; ++i) {
            const plat::MediaTimeRange range = plain[i].range;
            if (range.containsTime(at) && range.start() != at) {
                plain[i].range = plat::MediaTimeRange::makeFromTimeToTime(range.start(), at);
                plain.push_back({plat::MediaTimeRange::makeFromTimeToTime(at, range.end()), plain[i].track});
            }
        }
        benchmark::DoNotOptimize(plain.data());
        plain = before;
    }
}
BENCHMARK(BM_SplitAndUndoPeerVector)->Unit(benchmark::kMillisecond);

void BM_CutWithRippleAndUndoPeerVector(benchmark::State &state)
{
    auto plain = makePlainSlots();
    const plat::MediaTimeRange cut = cutRange();
    for (auto _ : state) {
        const auto before = plain;
        std::vector<PlainSlot> after;
        after.reserve(plain.size() + kTracks);
        for (const PlainSlot &s : plain) {
            const plat::MediaTimeRange range = s.range;
            if (range.start() < cut.start())
                after.push_back(
                    {plat::MediaTimeRange::makeFromTimeToTime(range.start(), std::min(range.end(), cut.start())),
                     s.track});
            if (range.end() > cut.end()) {
                const plat::MediaTime start = std::max(range.start(), cut.end()) - cut.duration();
                after.push_back(
                    {plat::MediaTimeRange::makeFromTimeToTime(start, range.end() - cut.duration()), s.track});
            }
        }
        plain.swap(after);
        benchmark::DoNotOptimize(plain.data());
        plain = before;
    }
}
BENCHMARK(BM_CutWithRippleAndUndoPeerVector)->Unit(benchmark::kMillisecond);

// --- Observed media segments -------------------------------------------------

QString mediaBenchFolder()
{
    const QString configured = qEnvironmentVariable("VK_BENCH_MEDIA");
    const QString folder = configured.isEmpty() ? QDir::tempPath() + QStringLiteral("/vk-model-bench") : configured;
    QDir().mkpath(folder + QStringLiteral("/assets"));
    return folder;
}

// Two seconds of 64x48 pictures and a tone, in the project's assets folder.
QString benchMovieInAssets(const QString &projectFolder)
{
    const QString path = projectFolder + QStringLiteral("/assets/model-bench.mov");
    if (QFileInfo::exists(path))
        return path;
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {"-v",
                                            "error",
                                            "-y",
                                            "-f",
                                            "lavfi",
                                            "-i",
                                            "testsrc=size=64x48:rate=30",
                                            "-f",
                                            "lavfi",
                                            "-i",
                                            "sine=sample_rate=48000",
                                            "-t",
                                            "2",
                                            "-c:v",
                                            "libx264",
                                            "-preset",
                                            "ultrafast",
                                            "-pix_fmt",
                                            "yuv420p",
                                            "-c:a",
                                            "aac",
                                            path});
    if (!ffmpeg.waitForFinished(-1) || ffmpeg.exitCode() != 0) {
        std::fprintf(stderr, "ffmpeg failed: %s\n", ffmpeg.readAllStandardError().constData());
        return {};
    }
    return path;
}

// How the views follow the segments: through one observer group per view
// (as the scene, its items and the timeline's layers do), or each
// observation told on its own (as they did before the groups).
enum class Observers { ThroughGroups, OneByOne };

// The keys the project scene follows on each segment it shows
// (OSGProjectScene::observableKeyPathsForSegmentItems).
const QStringList &sceneSegmentKeys()
{
    static const QStringList keys {QStringLiteral("zOrder"), QStringLiteral("selected"), QStringLiteral("asset"),
                                   QStringLiteral("targetTimeRangeStart")};
    return keys;
}

// A project of 10,000 movie segments laid out as makeSegments() lays out
// its base segments, every one followed as the editor's views follow the
// segments they show (all of them: a timeline showing the whole project
// and a scene that has made an item for each, as a scrubbed project has):
// the scene on its keys (new values), the segment's scene item on the keys
// affecting its visualization (old and new values, as the items ask) and
// its timeline layer on the layer's keys (the value of the visual change
// only). Each observer only counts its calls: the views' own work on a
// change is not timed. Observations of the pieces an edit adds are not
// made (the views make them after the edit, outside the timed work).
struct ObservedMediaProject
{
    std::shared_ptr<FolderBasedAssetResolver> resolver = std::make_shared<FolderBasedAssetResolver>();
    std::shared_ptr<AssetManager> manager;
    ProjectPtr project;
    std::shared_ptr<plat::UndoManager> undo = std::make_shared<plat::UndoManager>();
    std::vector<plat::ObservationToken> tokens;
    // Per-observation calls, and the groups' calls with the changes they list.
    std::shared_ptr<std::size_t> heard = std::make_shared<std::size_t>(0);
    std::shared_ptr<std::size_t> groupCalls = std::make_shared<std::size_t>(0);
    std::shared_ptr<std::size_t> groupChanges = std::make_shared<std::size_t>(0);
    std::vector<plat::ObserverGroupPtr> groups; // the scene's, the items', the layers'
    Observers observers = Observers::ThroughGroups;

    // With `firstSnapshot`, the project's first undo snapshot is taken, as
    // in makeProjectWithUndo().
    bool make(Observers how = Observers::ThroughGroups, bool firstSnapshot = true)
    {
        observers = how;
        const QString folder = mediaBenchFolder();
        const QString moviePath = benchMovieInAssets(folder);
        if (moviePath.isEmpty())
            return false;
        resolver->setUID(QStringLiteral("model-bench"), folder);
        manager = AssetManager::assetManagerUsingResolver(resolver);
        const auto movie = manager->loadAndWaitForAsset(moviePath);
        if (!movie)
            return false;
        project = Project::project();
        project->setAssetManager(manager);
        std::vector<std::shared_ptr<BasicSegment>> segments;
        segments.reserve(kSegmentCount);
        const plat::MediaTimeRange source(plat::MediaTime::zero(), plat::MediaTime::make(1, 1));
        for (int i = 0; i < kSegmentCount; ++i) {
            auto segment = AssetSegment::segmentWithAsset<AudioVisualSegment>(movie, source, slot(i));
            segment->setZOrderWithoutNotification(i % kTracks);
            segments.push_back(segment);
        }
        if (!project->addSegments(segments, QLX_REDRAW_REASON(kRedrawSegmentInsertedInitial)))
            return false;
        for (int view = 0; view < 3; ++view) {
            groups.push_back(plat::ObserverGroup::make(
                [calls = groupCalls, changes = groupChanges](const std::vector<plat::ObserverGroup::Change> &list) {
                    ++*calls;
                    *changes += list.size();
                }));
        }
        for (const auto &segment : project->segments())
            observe(segment);
        undo->setGroupsByEvent(false);
        project->setUndoManager(undo);
        if (firstSnapshot)
            benchmark::DoNotOptimize(project->prepareUndoState());
        return true;
    }
    void observe(const std::shared_ptr<BasicSegment> &segment)
    {
        const auto follow = [&](int view, const QString &key, plat::ObservingOptions options) {
            auto counted = [heard = heard](const plat::KeyValueChange &) { ++*heard; };
            tokens.push_back(observers == Observers::ThroughGroups
                                 ? segment->observe(key, options, counted, groups[view], segment)
                                 : segment->observe(key, options, counted));
        };
        for (const QString &key : sceneSegmentKeys())
            follow(0, key, plat::ObservingOption::New);
        for (const QString &key : segment->observablePropertiesAffectingVisualization())
            follow(1, key, plat::ObservingOption::Old | plat::ObservingOption::New);
        for (const QString &key : SegmentLayer::pathsToObserveOnSegments(*segment))
            follow(2, key,
                   key == kVisualChange ? plat::ObservingOptions(plat::ObservingOption::New)
                                        : plat::ObservingOptions());
    }
};

void timeObservedMediaEditOrItsUndo(benchmark::State &state, Edit edit, bool timeTheUndo,
                                    Observers how = Observers::ThroughGroups)
{
    ObservedMediaProject media;
    if (!media.make(how))
        return state.SkipWithError("the movie project could not be made (ffmpeg, the asset)");
    timeEditOrItsUndoOn(state, media.project, *media.undo, edit, timeTheUndo);
    // Both the edit and its undo tell the observers; the counts are of both.
    state.counters["observerCalls"] = benchmark::Counter(static_cast<double>(*media.heard),
                                                         benchmark::Counter::kAvgIterations);
    state.counters["groupCalls"] = benchmark::Counter(static_cast<double>(*media.groupCalls),
                                                      benchmark::Counter::kAvgIterations);
    state.counters["groupChanges"] = benchmark::Counter(static_cast<double>(*media.groupChanges),
                                                        benchmark::Counter::kAvgIterations);
}

void BM_ObservedMediaSplitAtPlayhead(benchmark::State &state)
{
    timeObservedMediaEditOrItsUndo(state, splitAtPlayheadAsTheEditorDoes, false);
}
BENCHMARK(BM_ObservedMediaSplitAtPlayhead)->Unit(benchmark::kMillisecond);

void BM_ObservedMediaUndoSplitAtPlayhead(benchmark::State &state)
{
    timeObservedMediaEditOrItsUndo(state, splitAtPlayheadAsTheEditorDoes, true);
}
BENCHMARK(BM_ObservedMediaUndoSplitAtPlayhead)->Unit(benchmark::kMillisecond);

void BM_ObservedMediaCutWithRippleDelete(benchmark::State &state)
{
    timeObservedMediaEditOrItsUndo(state, cutWithRippleAsTheEditorDoes, false);
}
BENCHMARK(BM_ObservedMediaCutWithRippleDelete)->Unit(benchmark::kMillisecond);

void BM_ObservedMediaUndoCutWithRippleDelete(benchmark::State &state)
{
    timeObservedMediaEditOrItsUndo(state, cutWithRippleAsTheEditorDoes, true);
}
BENCHMARK(BM_ObservedMediaUndoCutWithRippleDelete)->Unit(benchmark::kMillisecond);

// The same edits with every observation told on its own, as the views were
// told before they observed through groups.
void BM_ObservedMediaOneByOneSplitAtPlayhead(benchmark::State &state)
{
    timeObservedMediaEditOrItsUndo(state, splitAtPlayheadAsTheEditorDoes, false, Observers::OneByOne);
}
BENCHMARK(BM_ObservedMediaOneByOneSplitAtPlayhead)->Unit(benchmark::kMillisecond);

void BM_ObservedMediaOneByOneUndoSplitAtPlayhead(benchmark::State &state)
{
    timeObservedMediaEditOrItsUndo(state, splitAtPlayheadAsTheEditorDoes, true, Observers::OneByOne);
}
BENCHMARK(BM_ObservedMediaOneByOneUndoSplitAtPlayhead)->Unit(benchmark::kMillisecond);

void BM_ObservedMediaOneByOneCutWithRippleDelete(benchmark::State &state)
{
    timeObservedMediaEditOrItsUndo(state, cutWithRippleAsTheEditorDoes, false, Observers::OneByOne);
}
BENCHMARK(BM_ObservedMediaOneByOneCutWithRippleDelete)->Unit(benchmark::kMillisecond);

void BM_ObservedMediaOneByOneUndoCutWithRippleDelete(benchmark::State &state)
{
    timeObservedMediaEditOrItsUndo(state, cutWithRippleAsTheEditorDoes, true, Observers::OneByOne);
}
BENCHMARK(BM_ObservedMediaOneByOneUndoCutWithRippleDelete)->Unit(benchmark::kMillisecond);

void BM_ObservedMediaSplitAtPlayheadSnapshot(benchmark::State &state)
{
    timeObservedMediaEditOrItsUndo(state, splitAtPlayheadUndoneFromASnapshot, false);
}
BENCHMARK(BM_ObservedMediaSplitAtPlayheadSnapshot)->Unit(benchmark::kMillisecond);

void BM_ObservedMediaUndoSplitAtPlayheadSnapshot(benchmark::State &state)
{
    timeObservedMediaEditOrItsUndo(state, splitAtPlayheadUndoneFromASnapshot, true);
}
BENCHMARK(BM_ObservedMediaUndoSplitAtPlayheadSnapshot)->Unit(benchmark::kMillisecond);

void BM_ObservedMediaCutWithRippleDeleteSnapshot(benchmark::State &state)
{
    timeObservedMediaEditOrItsUndo(state, cutWithRippleUndoneFromASnapshot, false);
}
BENCHMARK(BM_ObservedMediaCutWithRippleDeleteSnapshot)->Unit(benchmark::kMillisecond);

void BM_ObservedMediaUndoCutWithRippleDeleteSnapshot(benchmark::State &state)
{
    timeObservedMediaEditOrItsUndo(state, cutWithRippleUndoneFromASnapshot, true);
}
BENCHMARK(BM_ObservedMediaUndoCutWithRippleDeleteSnapshot)->Unit(benchmark::kMillisecond);

// The heap a first undo snapshot of 10,000 segments holds, base segments and
// observed movie segments, beside the plain vector of their places.
double heapInUse() { return static_cast<double>(mallinfo2().uordblks); }

void reportSnapshotHeap(benchmark::State &state, const std::function<std::shared_ptr<void>()> &take)
{
    double bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        malloc_trim(0);
        const double before = heapInUse();
        state.ResumeTiming();
        const auto held = take();
        state.PauseTiming();
        bytes = heapInUse() - before;
        state.ResumeTiming();
        benchmark::DoNotOptimize(held);
    }
    state.counters["snapshotMB_per_10k"] = bytes / (1024.0 * 1024.0) * (10000.0 / kSegmentCount);
}

void BM_SnapshotMemoryBaseSegments(benchmark::State &state)
{
    auto project = makeProject();
    reportSnapshotHeap(state,
                       [&] { return std::make_shared<GroupSegment::UndoSnapshot>(project->prepareUndoState()); });
}
BENCHMARK(BM_SnapshotMemoryBaseSegments)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SnapshotMemoryObservedMedia(benchmark::State &state)
{
    ObservedMediaProject media;
    if (!media.make(Observers::ThroughGroups, false))
        return state.SkipWithError("the movie project could not be made (ffmpeg, the asset)");
    reportSnapshotHeap(state,
                       [&] { return std::make_shared<GroupSegment::UndoSnapshot>(media.project->prepareUndoState()); });
}
BENCHMARK(BM_SnapshotMemoryObservedMedia)->Unit(benchmark::kMillisecond)->Iterations(1);

// A later snapshot, as each edit of a project being edited takes: the
// members unchanged since the first are shared with it, not copied.
void BM_SnapshotMemoryObservedMediaLater(benchmark::State &state)
{
    ObservedMediaProject media;
    if (!media.make())
        return state.SkipWithError("the movie project could not be made (ffmpeg, the asset)");
    reportSnapshotHeap(state,
                       [&] { return std::make_shared<GroupSegment::UndoSnapshot>(media.project->prepareUndoState()); });
}
BENCHMARK(BM_SnapshotMemoryObservedMediaLater)->Unit(benchmark::kMillisecond)->Iterations(1);

// The snapshot taken after a cut with ripple delete moved almost every
// member (as the next edit, or the redo of its undo, takes): a member that
// only moved since the last snapshot shares that snapshot's state, its new
// range in its record.
void BM_SnapshotMemoryObservedMediaAfterRipple(benchmark::State &state)
{
    ObservedMediaProject media;
    if (!media.make())
        return state.SkipWithError("the movie project could not be made (ffmpeg, the asset)");
    auto record = std::make_shared<RangeEdit>();
    if (!media.project->canCutWithoutSnapshot(cutRange())
        || !media.project->cutWithRange(cutRange(), true, nullptr, {}, {}, record))
        return state.SkipWithError("the cut failed");
    reportSnapshotHeap(state,
                       [&] { return std::make_shared<GroupSegment::UndoSnapshot>(media.project->prepareUndoState()); });
}
BENCHMARK(BM_SnapshotMemoryObservedMediaAfterRipple)->Unit(benchmark::kMillisecond)->Iterations(1);

// What the undo step of a cut with ripple delete holds instead of a
// snapshot: its command (the old ranges of the ~10,000 members the ripple
// moves, the members it removed). The heap counted includes the few pieces
// the cut adds to the project.
void BM_CutCommandMemoryObservedMedia(benchmark::State &state)
{
    ObservedMediaProject media;
    if (!media.make(Observers::ThroughGroups, false))
        return state.SkipWithError("the movie project could not be made (ffmpeg, the asset)");
    if (!media.project->canCutWithoutSnapshot(cutRange()))
        return state.SkipWithError("the cut cannot be a command");
    reportSnapshotHeap(state, [&] {
        auto record = std::make_shared<RangeEdit>();
        media.project->cutWithRange(cutRange(), true, nullptr, {}, {}, record);
        return std::shared_ptr<void>(record);
    });
}
BENCHMARK(BM_CutCommandMemoryObservedMedia)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SnapshotMemoryPeerVector(benchmark::State &state)
{
    const auto plain = makePlainSlots();
    reportSnapshotHeap(state, [&] { return std::make_shared<std::vector<PlainSlot>>(plain); });
}
BENCHMARK(BM_SnapshotMemoryPeerVector)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ArchiveAndUnarchive(benchmark::State &state)
{
    auto project = makeProject();
    for (auto _ : state) {
        const QByteArray data = plat::KeyedArchiver::archivedDataWithRootObject(project);
        auto decoded = plat::KeyedUnarchiver::unarchivedObjectOfClass<Project>(data);
        benchmark::DoNotOptimize(decoded);
    }
}
BENCHMARK(BM_ArchiveAndUnarchive)->Unit(benchmark::kMillisecond);

} // namespace
