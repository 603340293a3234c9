// Loading a list of 500 recent recordings (each archive with its preset and
// thumbnail) from the first read of the list file to the merge on the main
// thread: four archives read at once beside one at a time, in the same run
// (the main thread sleeps in its event loop meanwhile, as the application's).
// Then the list's pop-over opened as the manager starts loading: the time
// until it is on screen, the longest the main thread was held while the
// recordings arrived, and the time until every row is there.
#include "Models/RecentRecording.h"
#include "Models/RecentRecordingsManager.h"
#include "Presets/Preset.h"
#include "UI/RecentRecordings/RecentRecordingsController.h"

#include "QLXSharedModern/Classes/BookmarkablePath.h"

#include "Platform/Foundation/KeyedArchiver.h"

#include "BenchCpuTime.h"

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtGui/QWindow>
#include <QtWidgets/QTableWidget>

#include <algorithm>
#include <chrono>
#include <ctime>

namespace {

constexpr int kRecordings = 500;

struct RecentRecordingsBenchmarkData
{
    QTemporaryDir home;
    QString listFile;
    RecentRecordingsBenchmarkData()
    {
        qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
        const QString movie = home.filePath(QStringLiteral("movie.mov"));
        QFile file(movie);
        file.open(QIODevice::WriteOnly);
        file.write("not decoded here");
        file.close();
        auto preset = Preset::initWithName(QStringLiteral("Benchmark"));
        QImage thumbnail(32, 18, QImage::Format_ARGB32);
        thumbnail.fill(Qt::darkCyan);
        QVariantList uuids;
        for (int i = 0; i < kRecordings; ++i) {
            auto recording = std::make_shared<RecentRecording>();
            recording->setUuid(QUuid::createUuid());
            recording->setPreset(preset);
            recording->setMovieFile(BookmarkablePath::bookmarkablePathFromString(movie));
            recording->setRecordedTime(QDateTime::currentDateTimeUtc());
            recording->setDuration(plat::MediaTime::make(600, 10));
            recording->setThumbnailImage(thumbnail);
            recording->save();
            uuids.append(recording->uuid().toString(QUuid::WithoutBraces).toUpper());
        }
        listFile = RecentRecordingsManager::recentRecordingsFile();
        plat::KeyedArchiver::archiveRootValue(uuids, listFile);
    }
};

RecentRecordingsBenchmarkData &recentRecordingsBenchmarkData()
{
    static auto *data = new RecentRecordingsBenchmarkData;
    return *data;
}

void BM_LoadRecentRecordings(benchmark::State &state)
{
    const auto &data = recentRecordingsBenchmarkData();
    double cpuSeconds = 0, wallSeconds = 0;
    for (auto _ : state) {
        const double cpuStart = benchProcessCpuSeconds();
        const auto wallStart = std::chrono::steady_clock::now();
        auto manager = std::make_shared<RecentRecordingsManager>();
        manager->setMaxConcurrentLoads(static_cast<int>(state.range(0)));
        // The main thread waits as the application's does: its loop sleeps
        // until the merge and the end of the load are queued to it (a loop
        // spinning meanwhile would take a core from the loaders).
        QEventLoop loop;
        auto ended = manager->observe(RecentRecordingsManager::kIsLoadingRecordingsKey, plat::ObservingOptions(),
                                      [&](const plat::KeyValueChange &) {
                                          if (!manager->isLoadingRecordings())
                                              loop.quit();
                                      });
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        manager->loadRecentRecordingsInBackground(data.listFile);
        if (manager->isLoadingRecordings())
            loop.exec();
        ended.cancel();
        if (manager->isLoadingRecordings() || manager->numberOfRecentRecordings() != kRecordings)
            state.SkipWithError("not every recording was loaded");
        cpuSeconds += benchProcessCpuSeconds() - cpuStart;
        wallSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    }
    state.SetItemsProcessed(state.iterations() * kRecordings);
    // The CPU time of every thread of the process per load, and how many
    // cores it had on average: four loads that get four cores show about 4
    // here; on a machine busy with other work the scheduler may give the
    // process fewer, whatever the number of its threads.
    const double n = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["process_cpu_ms"] = cpuSeconds * 1000.0 / n;
    state.counters["cores_used"] = wallSeconds > 0 ? cpuSeconds / wallSeconds : 0.0;
}
BENCHMARK(BM_LoadRecentRecordings)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

double recentRecordingsMsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The CPU time of the calling thread, in milliseconds.
double recentRecordingsThreadCpuMs() { return benchThreadCpuSeconds() * 1e3; }

// The application's path: the shared manager is made (which starts the load
// of the list file), the pop-over is shown at once and stays open while the
// recordings arrive. Each event-loop turn is timed; the longest is the
// longest the user could not interact (the merge of loaded recordings is
// one such turn).
void BM_RecentRecordingsPopover(benchmark::State &state)
{
    recentRecordingsBenchmarkData(); // the list file and archives the shared manager reads
    double shownMs = 0, allRowsMs = 0, longestTurnMs = 0, longestAfterShownMs = 0, longestCpuAfterShownMs = 0;
    for (auto _ : state) {
        RecentRecordingsManager::resetSharedManagerForTesting();
        const auto start = std::chrono::steady_clock::now();
        auto manager = RecentRecordingsManager::sharedManager();
        auto controller = std::make_shared<RecentRecordingsController>();
        controller->view()->resize(420, 400);
        controller->updateViewConstraints();
        controller->view()->show();
        QWindow *window = controller->view()->windowHandle();
        double longest = 0, longestAfterShown = 0;
        double shown = -1;
        const auto deadline = start + std::chrono::seconds(120);
        while (controller->recentRecordingsTableView()->rowCount() < kRecordings || manager->isLoadingRecordings()) {
            const auto turn = std::chrono::steady_clock::now();
            const double turnCpu = recentRecordingsThreadCpuMs();
            const bool wasShown = shown >= 0;
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            const double turnMs = recentRecordingsMsSince(turn);
            longest = std::max(longest, turnMs);
            if (wasShown) {
                longestAfterShown = std::max(longestAfterShown, turnMs);
                longestCpuAfterShownMs = std::max(longestCpuAfterShownMs, recentRecordingsThreadCpuMs() - turnCpu);
            }
            if (shown < 0 && window && window->isExposed())
                shown = recentRecordingsMsSince(start);
            if (std::chrono::steady_clock::now() > deadline)
                break;
        }
        const double allRows = recentRecordingsMsSince(start);
        if (controller->recentRecordingsTableView()->rowCount() != kRecordings || shown < 0) {
            state.SkipWithError("the pop-over did not show every recording");
            break;
        }
        shownMs += shown;
        allRowsMs += allRows;
        longestTurnMs = std::max(longestTurnMs, longest);
        longestAfterShownMs = std::max(longestAfterShownMs, longestAfterShown);
        controller->view()->hide();
        controller.reset();
        RecentRecordingsManager::resetSharedManagerForTesting();
    }
    const double n = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["popover_shown_ms"] = shownMs / n;
    state.counters["every_row_ms"] = allRowsMs / n;
    state.counters["longest_main_turn_ms"] = longestTurnMs;
    // While the recordings arrive into the shown list (the merges among them).
    state.counters["longest_turn_once_shown_ms"] = longestAfterShownMs;
    // The same turns' own work: the main thread's CPU time in its longest
    // turn (a turn's wall time also counts the time the thread was made to
    // wait for a core while the loaders or other programs ran).
    state.counters["longest_turn_cpu_once_shown_ms"] = longestCpuAfterShownMs;
}
BENCHMARK(BM_RecentRecordingsPopover)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace
