// The transition renderers on their own: each kind drawing a 1920 x 1080
// frame from two full-frame pictures (draw + glFinish, no read-back) in the
// embedded off-screen renderer on Xvfb + Mesa, at times spread over the
// transition, beside the `ffmpeg` command's xfade filter blending two
// 1920 x 1080 streams in the same run.
//   BM_TransitionRender/<kind>: milliseconds a frame of the kind;
//   BM_FfmpegXfade/<transition>: milliseconds a frame of ffmpeg's nearest
//     transition (the whole command's wall time over the frames it makes,
//     less the same command with no transition: its sources and encoding to
//     nothing are not the blend's cost).
// Counters: ms_per_frame (wall time), for the renderers fastest_frame_ms
// (the quickest single frame: the least disturbed by other work),
// cpu_ms_per_frame (CPU time of every
// thread, the software renderer's included, or of the ffmpeg commands: on a
// shared, loaded machine the wall time mostly measures the wait for a core),
// and for the renderers gl_objects_after_first_frame (textures, framebuffers
// and programs the image filters made after the first frame: 0 when
// everything is made once and reused).
#include "QLXSharedEditing/Source/OSG/Transitions/Testbed/TransitionFrameRenderer.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>

#include <sys/resource.h>

namespace {

constexpr int kRenderWidth = 1920;
constexpr int kRenderHeight = 1080;
constexpr int kRenderFrames = 10;

// CPU seconds of this process's threads, or of its waited-for children.
double cpuSeconds(int who)
{
    rusage usage {};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

QImage renderBenchPicture(bool checker)
{
    QImage image(kRenderWidth, kRenderHeight, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < kRenderHeight; ++y) {
        unsigned char *p = image.scanLine(y);
        for (int x = 0; x < kRenderWidth; ++x, p += 4) {
            const bool dark = ((x / 32) + (y / 32)) % 2 == 0;
            p[0] = checker ? (dark ? 20 : 230) : (unsigned char)(x * 255 / kRenderWidth);
            p[1] = checker ? 128 : (unsigned char)(y * 255 / kRenderHeight);
            p[2] = checker ? (dark ? 200 : 40) : 64;
            p[3] = 255;
        }
    }
    return image;
}

void BM_TransitionRender(benchmark::State &state, const char *kind)
{
    TransitionFrameRenderer renderer(QString::fromLatin1(kind), {}, renderBenchPicture(false), renderBenchPicture(true),
                                     QSize(kRenderWidth, kRenderHeight));
    if (!renderer.isReady() || !renderer.renderAt(0.5)) {
        state.SkipWithError("the renderer could not draw");
        return;
    }
    const int madeAtFirst = renderer.glObjectsMade();
    int frames = 0;
    const double cpuBefore = cpuSeconds(RUSAGE_SELF);
    QElapsedTimer timer;
    timer.start();
    double fastest = 1e9;
    for (auto _ : state) {
        for (int i = 0; i < kRenderFrames; ++i) {
            QElapsedTimer frame;
            frame.start();
            if (!renderer.renderAt((i + 0.5) / kRenderFrames)) {
                state.SkipWithError("a frame was not drawn");
                return;
            }
            fastest = std::min(fastest, frame.nsecsElapsed() / 1e6);
        }
        frames += kRenderFrames;
    }
    state.counters["ms_per_frame"] = timer.nsecsElapsed() / 1e6 / std::max(frames, 1);
    state.counters["cpu_ms_per_frame"] = (cpuSeconds(RUSAGE_SELF) - cpuBefore) * 1000 / std::max(frames, 1);
    state.counters["fastest_frame_ms"] = fastest;
    state.counters["gl_objects_after_first_frame"] = renderer.glObjectsMade() - madeAtFirst;
}

// ffmpeg blending two 1920 x 1080 sources over a one-second transition at
// 30 frames a second; the frames go to the null muxer.
double ffmpegXfadeSeconds(const QString &transition, double *cpu)
{
    const QString size = QStringLiteral("%1x%2").arg(kRenderWidth).arg(kRenderHeight);
    QStringList arguments {
        QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"),
        QStringLiteral("-loglevel"),    QStringLiteral("error"),
        QStringLiteral("-f"),           QStringLiteral("lavfi"),
        QStringLiteral("-i"),           QStringLiteral("testsrc2=size=%1:rate=30:duration=1").arg(size),
        QStringLiteral("-f"),           QStringLiteral("lavfi"),
        QStringLiteral("-i"),           QStringLiteral("smptebars=size=%1:rate=30:duration=1").arg(size)};
    if (transition.isEmpty())
        arguments << QStringLiteral("-filter_complex") << QStringLiteral("[0][1]concat=n=2:v=1:a=0,trim=end_frame=30");
    else
        arguments << QStringLiteral("-filter_complex")
                  << QStringLiteral("[0][1]xfade=transition=%1:duration=1:offset=0").arg(transition);
    arguments << QStringLiteral("-pix_fmt") << QStringLiteral("rgba") << QStringLiteral("-f") << QStringLiteral("null")
              << QStringLiteral("-");
    QProcess process;
    const double cpuBefore = cpuSeconds(RUSAGE_CHILDREN);
    QElapsedTimer timer;
    timer.start();
    process.start(QStringLiteral("ffmpeg"), arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "ffmpeg failed: %s\n", process.readAllStandardError().constData());
        return -1;
    }
    *cpu = cpuSeconds(RUSAGE_CHILDREN) - cpuBefore;
    return timer.nsecsElapsed() / 1e9;
}

void BM_FfmpegXfade(benchmark::State &state, const char *transition)
{
    double blended = 0, plain = 0, blendedCpu = 0, plainCpu = 0;
    for (auto _ : state) {
        double withCpu = 0, withoutCpu = 0;
        const double with = ffmpegXfadeSeconds(QString::fromLatin1(transition), &withCpu);
        const double without = ffmpegXfadeSeconds(QString(), &withoutCpu);
        if (with < 0 || without < 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        blended += with;
        plain += without;
        blendedCpu += withCpu;
        plainCpu += withoutCpu;
    }
    const double n = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["ms_per_frame"] = std::max(0.0, blended - plain) / n / 30 * 1000;
    state.counters["command_ms_per_frame"] = blended / n / 30 * 1000;
    state.counters["cpu_ms_per_frame"] = std::max(0.0, blendedCpu - plainCpu) / n / 30 * 1000;
}

// Every kind, and beside it the xfade transition nearest in the work it does.
#define VK_TRANSITION_RENDER(kind)                                                                                     \
    BENCHMARK_CAPTURE(BM_TransitionRender, kind, #kind)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime()
VK_TRANSITION_RENDER(crossfade);
VK_TRANSITION_RENDER(crossfade_blur);
VK_TRANSITION_RENDER(flash);
VK_TRANSITION_RENDER(fade_to_black);
VK_TRANSITION_RENDER(fade_to_white);
VK_TRANSITION_RENDER(fade_to_color);
VK_TRANSITION_RENDER(push);
VK_TRANSITION_RENDER(bars_swipe);
VK_TRANSITION_RENDER(copy_machine);
VK_TRANSITION_RENDER(mod);
VK_TRANSITION_RENDER(page_curl);
VK_TRANSITION_RENDER(ripple);

#define VK_FFMPEG_XFADE(transition)                                                                                    \
    BENCHMARK_CAPTURE(BM_FfmpegXfade, transition, #transition)                                                         \
        ->Iterations(3)                                                                                                \
        ->Unit(benchmark::kMillisecond)                                                                                \
        ->UseRealTime()
VK_FFMPEG_XFADE(fade); // crossfade
VK_FFMPEG_XFADE(hblur); // crossfade_blur
VK_FFMPEG_XFADE(fadewhite); // flash, fade_to_white
VK_FFMPEG_XFADE(fadeblack); // fade_to_black, fade_to_color
VK_FFMPEG_XFADE(slideleft); // push
VK_FFMPEG_XFADE(wipeleft); // bars_swipe, copy_machine
VK_FFMPEG_XFADE(circleopen); // mod, ripple
VK_FFMPEG_XFADE(diagtl); // page_curl

} // namespace
