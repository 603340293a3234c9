// Saving and loading the presets file of 50 presets, each with a live
// project of nine segments (a save that waits for the disk, and the main
// thread's share of one left to the presets' writer), beside a plain
// QSaveFile write and a QFile read of the same bytes in the same run (the
// cost of the file alone); and the
// example movie name in a folder of 10,000 taken names beside `ls -f`. Run under
// scripts/with-test-services (presets ask the screen list for their screen).
#include "Presets/Preset.h"
#include "Presets/PresetManager.h"

#include "Platform/Foundation/KeyedArchiver.h"
#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedModern/Classes/BookmarkablePath.h"

#include <benchmark/benchmark.h>

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QSaveFile>
#include <QtCore/QTemporaryDir>

#include <memory>

namespace {

constexpr int kPresetCount = 50;
constexpr int kSegmentsPerProject = 9;

struct PresetsBenchmarkState
{
    QTemporaryDir home;
    std::shared_ptr<PresetManager> manager;
    QByteArray bytes;

    explicit PresetsBenchmarkState(int segmentsPerProject)
    {
        qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit());
        manager = std::make_shared<PresetManager>();
        for (int i = 0; i < kPresetCount; ++i) {
            PresetPtr preset = Preset::initWithName(QStringLiteral("Preset %1").arg(i));
            for (int s = 0; s < segmentsPerProject; ++s) {
                auto segment = BasicSegment::segmentWithTimeRange(
                    plat::MediaTimeRange(plat::MediaTime::make(s, 1), plat::MediaTime::make(1, 1)));
                segment->setName(QStringLiteral("segment %1").arg(s));
                preset->project()->addSegment(segment);
            }
            manager->addPreset(preset);
        }
        manager->setSelectedPreset(manager->presets().front());
        bytes = plat::KeyedArchiver::archivedDataWithRootObject(manager);
    }
};

// Arg 9: live projects of nine segments; 0: empty projects (the presets' own share).
PresetsBenchmarkState &presetsBenchmarkState(int segmentsPerProject = kSegmentsPerProject)
{
    // Kept for the whole run: the model's objects are not torn down after
    // the libraries' own statics at exit.
    if (segmentsPerProject == 0) {
        static auto *none = new PresetsBenchmarkState(0);
        return *none;
    }
    static auto *nine = new PresetsBenchmarkState(kSegmentsPerProject);
    return *nine;
}

void BM_SavePresets(benchmark::State &state)
{
    auto &s = presetsBenchmarkState(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(s.manager->savePresets());
    state.counters["bytes"] = double(s.bytes.size());
}
BENCHMARK(BM_SavePresets)->Arg(9)->Arg(0)->Unit(benchmark::kMillisecond);

// The main thread's share of a save that leaves the writing to the presets'
// writer (a selection change, a coalesced save, a recording's start): the
// archive and the hand-off. The write is waited for outside the timing, so
// each save finds the writer idle.
void BM_SavePresetsSoonOnTheMainThread(benchmark::State &state)
{
    auto &s = presetsBenchmarkState(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(s.manager->savePresetsSoon());
        state.PauseTiming();
        PresetManager::waitForPendingWrites();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SavePresetsSoonOnTheMainThread)->Arg(9)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_SaveFileOfTheSameBytes(benchmark::State &state)
{
    auto &s = presetsBenchmarkState();
    const QString path = s.home.filePath(QStringLiteral("plain"));
    for (auto _ : state) {
        QSaveFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(s.bytes);
        benchmark::DoNotOptimize(file.commit());
    }
}
BENCHMARK(BM_SaveFileOfTheSameBytes)->Unit(benchmark::kMillisecond);

void BM_LoadPresets(benchmark::State &state)
{
    auto &s = presetsBenchmarkState(static_cast<int>(state.range(0)));
    s.manager->savePresets();
    const QString path = PresetManager::presetsFile();
    for (auto _ : state) {
        auto manager = PresetManager::managerFromFile(path);
        if (!manager || manager->presets().size() != kPresetCount)
            state.SkipWithError("the presets file did not read back");
        benchmark::DoNotOptimize(manager);
        // Tearing the presets down again is not part of loading them.
        state.PauseTiming();
        manager.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadPresets)->Arg(9)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_ReadFileOfTheSameBytes(benchmark::State &state)
{
    auto &s = presetsBenchmarkState();
    const QString path = s.home.filePath(QStringLiteral("plain"));
    {
        QSaveFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(s.bytes);
        file.commit();
    }
    for (auto _ : state) {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        benchmark::DoNotOptimize(file.readAll());
    }
}
BENCHMARK(BM_ReadFileOfTheSameBytes)->Unit(benchmark::kMillisecond);

// The example file name of the default pattern in a folder that already
// holds 10,000 movies "Recording.mov", "Recording-2.mov" … (token
// expansion and the search for a free number), beside `ls -f` of the same
// folder in the same run (one listing of it, unsorted). Wall time: the
// listing runs in a child process.
constexpr int kTakenNames = 10000;

struct TakenNamesFolder
{
    QTemporaryDir folder;
    PresetPtr preset;

    TakenNamesFolder()
    {
        for (int i = 1; i <= kTakenNames; ++i) {
            QFile file(
                folder.filePath(i == 1 ? QStringLiteral("Recording.mov") : QStringLiteral("Recording-%1.mov").arg(i)));
            file.open(QIODevice::WriteOnly);
        }
        preset = Preset::initWithName(QStringLiteral("Benchmark"));
        preset->setOutputFileDestination(BookmarkablePath::bookmarkablePathFromString(folder.path()));
    }
};

TakenNamesFolder &takenNamesFolder()
{
    static auto *folder = new TakenNamesFolder; // kept for the run, as the presets above
    return *folder;
}

void BM_ExampleFileNameAmongTakenNames(benchmark::State &state)
{
    auto &s = takenNamesFolder();
    const QString expected = QStringLiteral("Recording-%1.mov").arg(kTakenNames + 1);
    for (auto _ : state) {
        const QString name = s.preset->exampleOutputFileName();
        if (name != expected)
            state.SkipWithError("the example name is not the first free one");
        benchmark::DoNotOptimize(name);
    }
}
BENCHMARK(BM_ExampleFileNameAmongTakenNames)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ListTakenNamesWithLs(benchmark::State &state)
{
    auto &s = takenNamesFolder();
    for (auto _ : state) {
        QProcess ls;
        ls.setStandardOutputFile(QProcess::nullDevice());
        ls.start(QStringLiteral("ls"), {QStringLiteral("-f"), s.folder.path()});
        if (!ls.waitForFinished(10000) || ls.exitCode() != 0)
            state.SkipWithError("ls -f failed");
    }
}
BENCHMARK(BM_ListTakenNamesWithLs)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
