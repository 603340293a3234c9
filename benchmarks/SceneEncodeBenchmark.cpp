// An offline encode beside its peer: a generated H.264 + AAC movie (by
// default 10 s of 1280 x 720 at 30 fps; VK_SCENE_ENCODE_SECONDS,
// VK_SCENE_ENCODE_SIZE change it) as a one-segment project, rendered through
// the scene encoder (AudioAndVideoOSGSceneEncoder: scene render, read-back,
// libx264 through the movie writer, the project's sound mixed to AAC, the
// merge) at the movie's size and rate, and the `ffmpeg` command transcoding
// the same movie with the writer's video settings (libx264, preset
// veryfast, crf 23, no B-frames, a key frame every two seconds, yuv420p,
// BT.709 tags) and AAC sound. Reported for each:
// frames per second, wall and CPU seconds; and the ratio of the encoder's
// frames per second to ffmpeg's (goal >= 0.8). Peak memory of this process
// after the encode is reported too. Argument 0: an untagged source movie in a
// plain segment (generic RGB, corrected to Rec. 709 while encoding); 1: a
// source tagged BT.709, as the movie writer tags our recordings, in an
// audio-visual segment, which takes the Rec. 709 colour space from the tags.
// VK_SCENE_ENCODE_KEEP names a folder the encoded movie is copied into (as
// encoded-<argument>.mov), to compare the pictures of two builds.
#include "QLXSharedEditing/Source/AssetManager/AssetManager.h"
#include "QLXSharedEditing/Source/AssetManager/Resolver/FolderBasedAssetResolver.h"
#include "QLXSharedEditing/Source/Encoding/AudioAndVideoOSGSceneEncoder.h"
#include "QLXSharedEditing/Source/Model/AssetSegment.h"
#include "QLXSharedEditing/Source/Model/AudioVisualSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/OSG/OSGHostView.h"
#include "QLXSharedEditing/Source/OSG/OSGProjectScene.h"
#include "QLXSharedModern/Publication/ExportOption.h"
#include "QLXSharedModern/ZephroGeometry/ZephroRect.h"
#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"

#include "Platform/Media/AssetWriterSettings.h"

#include "BenchCpuTime.h"
#include "BenchMovieProject.h"
#include "BenchEventLoop.h"
#include "BenchPeakMemory.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

using plat::MediaTime;
using plat::MediaTimeRange;

namespace {

int sceneEncodeSeconds()
{
    const int seconds = qEnvironmentVariableIntValue("VK_SCENE_ENCODE_SECONDS");
    return seconds > 0 ? seconds : 10;
}

QSize sceneEncodeSize()
{
    const QStringList parts = qEnvironmentVariable("VK_SCENE_ENCODE_SIZE").split('x');
    if (parts.size() == 2 && parts[0].toInt() > 0 && parts[1].toInt() > 0)
        return QSize(parts[0].toInt(), parts[1].toInt());
    return QSize(1280, 720);
}

bool sceneEncodeRun(const QStringList &arguments) { return benchRunFFmpeg(arguments) >= 0; }

void BM_SceneEncodeBesideFFmpeg(benchmark::State &state)
{
    const int seconds = sceneEncodeSeconds();
    const QSize size = sceneEncodeSize();
    const int frames = seconds * 30;
    QTemporaryDir folder;
    std::shared_ptr<Project> project;
    QString source;
    const char *failure = nullptr;
    if (state.range(0) == 1) {
        const auto made = benchMovieProject<AudioVisualSegment>(
            folder.filePath("project"), QStringLiteral("source.mov"), QStringLiteral("scene-encode-benchmark"), size,
            30, seconds, {"-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709"});
        project = made.project;
        source = made.moviePath;
        failure = made.error;
    } else {
        const auto made = benchMovieProject(folder.filePath("project"), QStringLiteral("source.mov"),
                                            QStringLiteral("scene-encode-benchmark"), size, 30, seconds);
        project = made.project;
        source = made.moviePath;
        failure = made.error;
    }
    if (failure) {
        state.SkipWithError(failure);
        return;
    }
    plat::ErrorPtr error;
    auto scene = OSGProjectScene::initWithProject(project, nullptr, &error);
    if (!scene || !scene->setOffline(true, &error)) {
        state.SkipWithError("no offline scene");
        return;
    }
    scene->makeOSGViewVisibleInstantly();
    const auto format = ExportOption::optionWithSize(QSizeF(size), MediaTime::make(1, 30), plat::kVideoCodecH264,
                                                     plat::kVideoScalingModeResizeAspect, QString(), std::nullopt);

    double encoderWall = 0, encoderCpu = 0, peerWall = 0, peerCpu = 0, peakMB = 0;
    bool failed = false;
    for (auto _ : state) {
        QFile::remove(folder.filePath("encoded.mov"));
        benchResetPeakMemory();
        auto encoder = AudioAndVideoOSGSceneEncoder::sceneEncoderWith(scene);
        std::atomic<int> ended {0};
        std::atomic<bool> succeeded {false};
        QElapsedTimer wall;
        const double cpuBefore = benchProcessCpuSeconds();
        wall.start();
        encoder->encodeSceneTo(
            folder.filePath("encoded.mov"), nullptr, format, MediaTimeRange::invalid(),
            [&](AVAssetWriterOSGSceneEncoder &, bool completed, bool, bool success, plat::ErrorPtr, double) {
                if (completed) {
                    succeeded = success;
                    ended = 1;
                }
                return false;
            });
        benchRunEventLoopUntil([&] { return ended.load() != 0; }, 24 * 3600 * 1000);
        encoderWall += wall.elapsed() / 1000.0;
        encoderCpu += benchProcessCpuSeconds() - cpuBefore;
        peakMB = std::max(peakMB, benchPeakMegabytes());
        failed = failed || !succeeded.load();
        if (const QString keep = qEnvironmentVariable("VK_SCENE_ENCODE_KEEP"); !keep.isEmpty()) {
            const QString kept = QDir(keep).filePath(QStringLiteral("encoded-%1.mov").arg(state.range(0)));
            QFile::remove(kept);
            QFile::copy(folder.filePath("encoded.mov"), kept);
        }

        QElapsedTimer peerTimer;
        const double childBefore = benchChildrenCpuSeconds();
        peerTimer.start();
        failed = failed || !sceneEncodeRun({"-v",       "error",
                                            "-y",       "-i",
                                            source,     "-c:v",
                                            "libx264",  "-preset",
                                            "veryfast", "-crf",
                                            "23",       "-bf",
                                            "0",        "-g",
                                            "60",       "-pix_fmt",
                                            "yuv420p",  "-color_primaries",
                                            "bt709",    "-color_trc",
                                            "bt709",    "-colorspace",
                                            "bt709",    "-c:a",
                                            "aac",      folder.filePath("peer.mov")});
        peerWall += peerTimer.elapsed() / 1000.0;
        peerCpu += benchChildrenCpuSeconds() - childBefore;
    }
    scene->cleanUp();
    if (failed) {
        state.SkipWithError("an encode failed");
        return;
    }
    const double runs = double(state.iterations());
    const double encoderFps = frames * runs / encoderWall;
    const double peerFps = frames * runs / peerWall;
    state.counters["encoder_fps"] = encoderFps;
    state.counters["ffmpeg_fps"] = peerFps;
    state.counters["ratio_fps"] = encoderFps / peerFps;
    state.counters["encoder_wall_s"] = encoderWall / runs;
    state.counters["encoder_cpu_s"] = encoderCpu / runs;
    state.counters["ffmpeg_wall_s"] = peerWall / runs;
    state.counters["ffmpeg_cpu_s"] = peerCpu / runs;
    state.counters["encoder_peak_MB"] = peakMB;
    std::printf("peer: ffmpeg -i source.mov -c:v libx264 -preset veryfast -crf 23 -bf 0 -g 60 -pix_fmt yuv420p "
                "-color_primaries bt709 -color_trc bt709 -colorspace bt709 -c:a aac peer.mov (%dx%d, %d frames)\n",
                size.width(), size.height(), frames);
}

BENCHMARK(BM_SceneEncodeBesideFFmpeg)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    OSGHostView::registerSceneViewInterface();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
