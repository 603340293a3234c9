// Loading a list of 500 recent recordings (each archive with its preset and
// thumbnail) from the first read of the list file to the merge on the main
// thread: four archives read at once beside one at a time, in the same run.
#include "Models/RecentRecording.h"
#include "Models/RecentRecordingsManager.h"
#include "Presets/Preset.h"

#include "QLXSharedModern/Classes/BookmarkablePath.h"

#include "Platform/Foundation/KeyedArchiver.h"

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>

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
    for (auto _ : state) {
        auto manager = std::make_shared<RecentRecordingsManager>();
        manager->setMaxConcurrentLoads(static_cast<int>(state.range(0)));
        manager->loadRecentRecordingsInBackground(data.listFile);
        while (manager->isLoadingRecordings())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (manager->numberOfRecentRecordings() != kRecordings)
            state.SkipWithError("not every recording was loaded");
    }
    state.SetItemsProcessed(state.iterations() * kRecordings);
}
BENCHMARK(BM_LoadRecentRecordings)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
