// What the capabilities read once at start-up, with 200 desktop entries (100
// of them opening movies) and 500 sounds in the user's data folder: the
// applications that open movies (with the default handlers read from the
// desktop's lists), and the sound names. Beside each, a plain listing of the same files.
#include "Presets/Capabilities.h"

#include <benchmark/benchmark.h>

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

namespace {

struct CapabilitiesBenchmarkFolders
{
    QTemporaryDir data;
    CapabilitiesBenchmarkFolders()
    {
        qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
        qputenv("XDG_DATA_DIRS", data.filePath(QStringLiteral("none")).toLocal8Bit());
        const QString apps = data.filePath(QStringLiteral("applications"));
        const QString sounds = data.filePath(QStringLiteral("sounds/bench/stereo"));
        QDir().mkpath(apps);
        QDir().mkpath(sounds);
        for (int i = 0; i < 200; ++i) {
            QFile file(QDir(apps).filePath(QStringLiteral("org.example.App%1.desktop").arg(i)));
            file.open(QIODevice::WriteOnly);
            file.write(
                QStringLiteral("[Desktop Entry]\nType=Application\nName=App %1\nExec=/bin/true %f\nMimeType=%2\n")
                    .arg(i)
                    .arg(i % 2 ? QStringLiteral("video/mp4;") : QStringLiteral("text/plain;"))
                    .toUtf8());
        }
        for (int i = 0; i < 500; ++i) {
            QFile file(QDir(sounds).filePath(QStringLiteral("sound-%1.oga").arg(i)));
            file.open(QIODevice::WriteOnly);
        }
    }
};

CapabilitiesBenchmarkFolders &capabilitiesBenchmarkFolders()
{
    static auto *folders = new CapabilitiesBenchmarkFolders;
    return *folders;
}

void BM_ScanVideoEditingApps(benchmark::State &state)
{
    capabilitiesBenchmarkFolders();
    for (auto _ : state) {
        const auto apps = Capabilities::scanVideoEditingApps();
        if (apps.size() < 100)
            state.SkipWithError("the desktop entries were not found");
        benchmark::DoNotOptimize(apps);
    }
}
BENCHMARK(BM_ScanVideoEditingApps)->Unit(benchmark::kMillisecond);

void BM_ScanSoundEffects(benchmark::State &state)
{
    capabilitiesBenchmarkFolders();
    for (auto _ : state) {
        const auto sounds = Capabilities::scanSoundEffects();
        if (sounds.names.size() < 500)
            state.SkipWithError("the sounds were not found");
        benchmark::DoNotOptimize(sounds);
    }
}
BENCHMARK(BM_ScanSoundEffects)->Unit(benchmark::kMillisecond);

void BM_ListTheSameFiles(benchmark::State &state)
{
    auto &folders = capabilitiesBenchmarkFolders();
    for (auto _ : state) {
        int count = 0;
        QDirIterator it(folders.data.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            ++count;
        }
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(BM_ListTheSameFiles)->Unit(benchmark::kMillisecond);

} // namespace
