// Opening a long recording in the editing window beside a short one, and the
// recording's half-way thumbnail beside ffmpeg seeking to the same picture.
//
//   - BM_OpenEditor/60 and /3600: from AppDelegate::showEditingWindowForProject
//     to the first picture of the movie in the scene's view (the scene's
//     cover gone and the view's centre no longer black), for a 1-minute and a
//     1-hour 1920x1080 30 fps screencast; the editor closes between runs.
//   - BM_HalfwayThumbnail/3600: a new recording of the hour's movie until its
//     thumbnail (the picture at half the duration) has arrived;
//     BM_FfmpegHalfwayFrame/3600: `ffmpeg -ss 1800 -i movie -frames:v 1`.
//
// The movies are made once by ffmpeg (a minute of test pattern, then sixty
// copies of it joined without re-encoding) in $VK_EDITOR_BENCH_MOVIES, by
// default a folder of the system's temporary folder, and kept for later runs.
// Needs an X server with OpenGL (run it under scripts/with-test-services).
#include "App/AppDelegate.h"
#include "Models/RecentRecording.h"
#include "Models/RecentRecordingsManager.h"
#include "Presets/Preset.h"
#include "UI/Editing/EditingViewController.h"
#include "UI/Editing/EditingWindowController.h"
#include "UI/Preview/KelvaneOSGView.h"

#include "QLXSharedEditing/Source/OSG/OSGHostView.h"
#include "QLXSharedEditing/Source/OSG/OSGProjectScene.h"
#include "QLXSharedEditing/Source/OSG/OSGViewController.h"

#include "QLXSharedModern/Classes/BookmarkablePath.h"

#include "Platform/Layers/LayerHostWidget.h"

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QWidget>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

bool spinUntil(const std::function<bool()> &done, int timeoutMs, int stepMs = 5)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, stepMs);
    }
    return true;
}

bool ffmpeg(const QStringList &arguments, int timeoutMs = 1800000)
{
    QProcess process;
    process.start(QStringLiteral("ffmpeg"),
                  QStringList {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")} + arguments);
    const bool ok = process.waitForFinished(timeoutMs) && process.exitStatus() == QProcess::NormalExit
                    && process.exitCode() == 0;
    if (!ok)
        std::fprintf(stderr, "ffmpeg failed: %s\n", process.readAllStandardError().constData());
    return ok;
}

QString movieFolder()
{
    const QString chosen = qEnvironmentVariable("VK_EDITOR_BENCH_MOVIES");
    return chosen.isEmpty() ? QDir::temp().filePath(QStringLiteral("vk-editor-benchmark-movies")) : chosen;
}

// The 1-minute movie, and the hour made of sixty of it.
QString benchmarkMovie(int seconds)
{
    const QDir folder(movieFolder());
    folder.mkpath(QStringLiteral("."));
    const QString minute = folder.filePath(QStringLiteral("minute-1080p30.mp4"));
    if (!QFileInfo::exists(minute)
        && !ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                    QStringLiteral("testsrc2=size=1920x1080:rate=30:duration=60"), QStringLiteral("-c:v"),
                    QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("veryfast"),
                    QStringLiteral("-g"), QStringLiteral("60"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                    minute + QStringLiteral(".part.mp4")}))
        return {};
    if (!QFileInfo::exists(minute) && !QFile::rename(minute + QStringLiteral(".part.mp4"), minute))
        return {};
    if (seconds <= 60)
        return minute;
    const QString hour = folder.filePath(QStringLiteral("hour-1080p30.mp4"));
    if (QFileInfo::exists(hour))
        return hour;
    const QString list = folder.filePath(QStringLiteral("hour.txt"));
    QFile file(list);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    for (int i = 0; i < 60; ++i)
        file.write("file 'minute-1080p30.mp4'\n");
    file.close();
    if (!ffmpeg({QStringLiteral("-f"), QStringLiteral("concat"), QStringLiteral("-safe"), QStringLiteral("0"),
                 QStringLiteral("-i"), list, QStringLiteral("-c"), QStringLiteral("copy"),
                 hour + QStringLiteral(".part.mp4")})
        || !QFile::rename(hour + QStringLiteral(".part.mp4"), hour))
        return {};
    return hour;
}

// The application's data in a folder of its own, and the application.
struct EditorBench
{
    QTemporaryDir home;
    std::shared_ptr<Preset> preset;
    std::unique_ptr<AppDelegate> delegate;

    EditorBench()
    {
        qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
        EditingWindowController::registerStoryboard();
        KelvaneOSGView::registerSceneViewInterface();
        preset = Preset::initWithName(QStringLiteral("Benchmark"));
        preset->setOutputFileDestination(BookmarkablePath::bookmarkablePathFromString(home.path()));
        const auto manager = RecentRecordingsManager::sharedManager();
        spinUntil([&] { return !manager->isLoadingRecordings(); }, 30000);
        AppDelegate::Services services;
        services.recentRecordings = [manager] { return manager; };
        delegate = std::make_unique<AppDelegate>(services);
        delegate->setAlertRunner([](const QString &, const QString &, const QStringList &) { return 1000; });
        delegate->applicationDidFinishLaunching();
    }

    std::shared_ptr<RecentRecording> recording(const QString &movie)
    {
        auto made = RecentRecording::projectWithPreset(preset, movie, QDateTime::currentDateTimeUtc());
        if (!made || !spinUntil([&] { return !made->thumbnailImage().isNull(); }, 60000))
            return nullptr;
        bool done = false;
        bool ok = false;
        made->loadEditingProjectAndResolveAssets([&](bool success, const plat::ErrorPtr &, const QVariantMap &) {
            ok = success;
            done = true;
        });
        return spinUntil([&] { return done; }, 60000) && ok ? made : nullptr;
    }
};

EditorBench &editorBench()
{
    static EditorBench bench;
    return bench;
}

bool sceneShowsAPicture(const std::shared_ptr<EditingViewController> &editor)
{
    const auto scene = editor ? editor->editingProjectScene() : nullptr;
    if (!scene || scene->sceneCoverVisible())
        return false;
    OSGHostView *host = scene->osgViewController() ? scene->osgViewController()->hostView() : nullptr;
    if (!host || !host->isVisible())
        return false;
    const QImage frame = host->grabFramebuffer();
    if (frame.isNull())
        return false;
    const QColor centre = frame.pixelColor(frame.width() / 2, frame.height() / 2);
    return centre.red() + centre.green() + centre.blue() > 30;
}

void BM_OpenEditor(benchmark::State &state)
{
    const QString movie = benchmarkMovie(int(state.range(0)));
    EditorBench &bench = editorBench();
    const auto recording = movie.isEmpty() ? nullptr : bench.recording(movie);
    if (!recording) {
        state.SkipWithError("the movie or its recording could not be made");
        return;
    }
    // One opening first, untimed: the first editor of the process sets up
    // the scene's graphics and shaders.
    bench.delegate->showEditingWindowForProject(recording);
    spinUntil([&] { return sceneShowsAPicture(bench.delegate->editingViewController()); }, 60000, 2);
    bench.delegate->showMainWindow();
    spinUntil([] { return false; }, 500);
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        bench.delegate->showEditingWindowForProject(recording);
        if (!spinUntil([&] { return sceneShowsAPicture(bench.delegate->editingViewController()); }, 60000, 2)) {
            state.SkipWithError("the scene never showed the movie");
            break;
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        bench.delegate->showMainWindow();
        spinUntil([&] { return bench.delegate->editingViewController() == nullptr; }, 10000);
        // Let the closed editor's late work finish outside the measurement.
        spinUntil([] { return false; }, 500);
    }
}
BENCHMARK(BM_OpenEditor)->Arg(60)->Arg(3600)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_HalfwayThumbnail(benchmark::State &state)
{
    const QString movie = benchmarkMovie(int(state.range(0)));
    EditorBench &bench = editorBench();
    if (movie.isEmpty()) {
        state.SkipWithError("the movie could not be made");
        return;
    }
    for (auto _ : state) {
        const auto recording = RecentRecording::projectWithPreset(bench.preset, movie, QDateTime::currentDateTimeUtc());
        if (!recording || !spinUntil([&] { return !recording->thumbnailImage().isNull(); }, 60000, 1)) {
            state.SkipWithError("no thumbnail");
            break;
        }
    }
}
BENCHMARK(BM_HalfwayThumbnail)->Arg(3600)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_FfmpegHalfwayFrame(benchmark::State &state)
{
    const QString movie = benchmarkMovie(int(state.range(0)));
    QTemporaryDir out;
    if (movie.isEmpty() || !out.isValid()) {
        state.SkipWithError("the movie could not be made");
        return;
    }
    const QString picture = out.filePath(QStringLiteral("halfway.png"));
    const QString seek = QString::number(state.range(0) / 2);
    for (auto _ : state) {
        if (!ffmpeg({QStringLiteral("-ss"), seek, QStringLiteral("-i"), movie, QStringLiteral("-frames:v"),
                     QStringLiteral("1"), picture})) {
            state.SkipWithError("ffmpeg failed");
            break;
        }
    }
}
BENCHMARK(BM_FfmpegHalfwayFrame)->Arg(3600)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
