// A recording of a moving full-HD screen at 30 frames per second with the
// microphone, through the capture object (X server grabs, PulseAudio,
// H.264 + AAC), beside the ffmpeg command recording the same display and
// PulseAudio source with the same codec settings (x11grab, pulse, libx264 at
// the same preset and bit rate, AAC at the same rate), in one run. For both:
// CPU seconds per recorded second, peak memory, frames missing from or
// repeated in the movie (read back), and the ratio of CPU seconds.
//
// Argument 0: the cores the process was given; argument 1: the whole
// recording (this process's threads, or the ffmpeg command through taskset)
// limited to the first two of them.
// Needs the test services (scripts/with-test-services). VK_RECORDING_SECONDS
// sets the length of each recording (60 by default), e.g.
//   VK_RECORDING_SECONDS=10 scripts/with-test-services build/benchmarks/RecordingBenchmark
#include "tests/e2e/E2eMovieCheck.h"
#include "tests/e2e/E2eRig.h"

#include "QLXAVFoundation/Source/Utils/QLXAVSystem.h"

#include "Platform/Media/AssetWriterSettings.h"

#include "tests/support/VkTest.h"

#include "BenchPeakMemory.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

constexpr int kRecordingWidth = 1920;
constexpr int kRecordingHeight = 1080;

int recordingSeconds()
{
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("VK_RECORDING_SECONDS", &ok);
    return ok && seconds > 0 ? seconds : 60;
}

double cpuSeconds(int who)
{
    rusage usage {};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The cores this process was given (taskset, a cgroup): the main thread's
// affinity, which the benchmark puts back after each limited run.
cpu_set_t givenCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        for (int core = 0; core < CPU_SETSIZE; ++core)
            CPU_SET(core, &set);
    return set;
}

// The first count of the given cores.
std::vector<int> firstCoresOf(const cpu_set_t &given, int count)
{
    std::vector<int> cores;
    for (int core = 0; core < CPU_SETSIZE && int(cores.size()) < count; ++core)
        if (CPU_ISSET(core, &given))
            cores.push_back(core);
    return cores;
}

// Limits every thread of this process (those already running too) to the set.
void limitProcessTo(const cpu_set_t &set)
{
    for (const QString &task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        sched_setaffinity(pid_t(task.toInt()), sizeof set, &set);
}

cpu_set_t setOf(const std::vector<int> &cores)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int core : cores)
        CPU_SET(core, &set);
    return set;
}

struct MovieFigures
{
    int frames = 0;
    int expectedFrames = 0;
    int repeated = 0;
    double seconds = 0;
};

MovieFigures figuresOf(const QString &path, int fps)
{
    MovieFigures figures;
    const e2e::MovieReport movie = e2e::readMovie(path);
    for (const e2e::TrackReport &track : movie.tracks) {
        if (!track.isVideo)
            continue;
        figures.frames = int(track.frameTimes.size());
        figures.seconds = track.durationSeconds;
        figures.expectedFrames = int(std::lround(track.durationSeconds * fps));
        figures.repeated = e2e::repeatedFrames(track);
    }
    return figures;
}

class DropCounter : public QLXAVCaptureDelegate
{
public:
    void qlxAVCaptureDroppedFrame(AbstractCaptureImpl &, const QString &) override { ++dropped; }
    std::atomic<int> dropped {0};
};

void BM_RecordingBesideFfmpeg(benchmark::State &state)
{
    const bool twoCores = state.range(0) == 1;
    // Both recordings of the limited run take the first two of the cores
    // this process was given, so a run pinned from outside stays pinned.
    const cpu_set_t given = givenCores();
    const std::vector<int> two = firstCoresOf(given, 2);
    QStringList twoNames;
    for (int core : two)
        twoNames << QString::number(core);
    const int seconds = recordingSeconds();
    if (!vktest::hasDisplay() || !vktest::hasPulseServer()) {
        state.SkipWithError("needs the test services (scripts/with-test-services)");
        return;
    }
    for (auto _ : state) {
        QTemporaryDir dir;
        e2e::E2eWorld world(false, QSize(kRecordingWidth, kRecordingHeight));
        if (!world.ok()) {
            state.SkipWithError(qPrintable(world.error()));
            return;
        }
        const QString ours = dir.filePath(QStringLiteral("capture-object.mov"));
        const QString theirs = dir.filePath(QStringLiteral("ffmpeg.mov"));

        // --- the capture object ---
        double ourCpu = 0;
        double ourPeak = 0;
        double ourWall = 0;
        int ourDropped = 0;
        {
            e2e::E2eRecorder recorder(world.microphoneName(), world.windowPixels(), false);
            if (!recorder.ok()) {
                state.SkipWithError(qPrintable(recorder.error()));
                return;
            }
            auto drops = std::make_shared<DropCounter>();
            recorder.capture()->setCaptureDelegate(drops);
            if (twoCores)
                limitProcessTo(setOf(two));
            benchResetPeakMemory();
            const double cpuBefore = cpuSeconds(RUSAGE_SELF);
            QElapsedTimer wall;
            wall.start();
            if (!recorder.start({ours, plat::kFileTypeQuickTimeMovie, plat::kVideoCodecH264})) {
                state.SkipWithError(qPrintable(recorder.error()));
                return;
            }
            vktest::spinEventLoop(seconds * 1000);
            if (!recorder.stop(120000)) {
                state.SkipWithError(qPrintable(recorder.error()));
                return;
            }
            ourWall = double(wall.elapsed()) / 1000.0;
            ourCpu = cpuSeconds(RUSAGE_SELF) - cpuBefore;
            ourDropped = drops->dropped.load();
            ourPeak = benchPeakMegabytes();
            if (twoCores)
                limitProcessTo(given);
        }

        // --- the ffmpeg command, same display, source and codec settings ---
        // The writer's H.264 settings for the capture object's quality (0.9):
        // veryfast, that average bit rate, High profile, 2 s between key
        // frames, no B-frames; AAC at 44.1 kHz and 256 kbit/s.
        const double bitRate = QLXAVSystem::bitRateForFormat(plat::kVideoCodecH264, 0.9, QSizeF(0, 0), 0);
        const QRect window = world.windowPixels();
        QStringList arguments {
            QStringLiteral("-v"),
            QStringLiteral("info"),
            QStringLiteral("-stats"),
            QStringLiteral("-y"),
            QStringLiteral("-f"),
            QStringLiteral("x11grab"),
            QStringLiteral("-framerate"),
            QStringLiteral("30"),
            QStringLiteral("-video_size"),
            QStringLiteral("%1x%2").arg(window.width()).arg(window.height()),
            QStringLiteral("-i"),
            QStringLiteral("%1+%2,%3").arg(qEnvironmentVariable("DISPLAY")).arg(window.x()).arg(window.y()),
            QStringLiteral("-f"),
            QStringLiteral("pulse"),
            QStringLiteral("-i"),
            world.microphoneName(),
            QStringLiteral("-t"),
            QString::number(seconds),
            QStringLiteral("-c:v"),
            QStringLiteral("libx264"),
            QStringLiteral("-preset"),
            QStringLiteral("veryfast"),
            QStringLiteral("-profile:v"),
            QStringLiteral("high"),
            QStringLiteral("-b:v"),
            QString::number(qint64(bitRate)),
            QStringLiteral("-g"),
            QStringLiteral("60"),
            QStringLiteral("-bf"),
            QStringLiteral("0"),
            QStringLiteral("-pix_fmt"),
            QStringLiteral("yuv420p"),
            QStringLiteral("-c:a"),
            QStringLiteral("aac"),
            QStringLiteral("-b:a"),
            QStringLiteral("256k"),
            QStringLiteral("-ar"),
            QStringLiteral("44100"),
            QStringLiteral("-ac"),
            QStringLiteral("2"),
            theirs};
        QString program = QStringLiteral("ffmpeg");
        if (twoCores) {
            arguments.prepend(program);
            arguments.prepend(twoNames.join(QLatin1Char(',')));
            arguments.prepend(QStringLiteral("-c"));
            program = QStringLiteral("taskset");
        }
        const double childCpuBefore = cpuSeconds(RUSAGE_CHILDREN);
        QProcess ffmpeg;
        ffmpeg.start(program, arguments);
        QElapsedTimer wall;
        wall.start();
        if (!ffmpeg.waitForStarted(10000)) {
            state.SkipWithError("the ffmpeg command did not start");
            return;
        }
        // taskset runs ffmpeg in its own process: the same process id.
        const QString ffmpegProcess = QString::number(ffmpeg.processId());
        double ffmpegPeak = 0;
        vktest::waitUntil(
            [&] {
                ffmpegPeak = std::max(ffmpegPeak, benchPeakMegabytes(ffmpegProcess));
                return ffmpeg.state() == QProcess::NotRunning;
            },
            (seconds + 120) * 1000);
        const double ffmpegWall = double(wall.elapsed()) / 1000.0;
        const double ffmpegCpu = cpuSeconds(RUSAGE_CHILDREN) - childCpuBefore;
        const QString stats = QString::fromUtf8(ffmpeg.readAllStandardError() + ffmpeg.readAllStandardOutput());
        int ffmpegDup = 0;
        int ffmpegDrop = 0;
        QRegularExpressionMatchIterator matches =
            QRegularExpression(QStringLiteral("dup=(\\d+) drop=(\\d+)")).globalMatch(stats);
        while (matches.hasNext()) {
            const auto match = matches.next();
            ffmpegDup = match.captured(1).toInt();
            ffmpegDrop = match.captured(2).toInt();
        }

        const MovieFigures ourMovie = figuresOf(ours, e2e::kFrameRate);
        const MovieFigures theirMovie = figuresOf(theirs, e2e::kFrameRate);
        state.counters["seconds"] = seconds;
        state.counters["ours_cpu_per_s"] = ourMovie.seconds > 0 ? ourCpu / ourMovie.seconds : 0;
        state.counters["ffmpeg_cpu_per_s"] = theirMovie.seconds > 0 ? ffmpegCpu / theirMovie.seconds : 0;
        state.counters["cpu_ratio"] = ffmpegCpu > 0 && ourMovie.seconds > 0 && theirMovie.seconds > 0
                                          ? (ourCpu / ourMovie.seconds) / (ffmpegCpu / theirMovie.seconds)
                                          : 0;
        state.counters["ours_peak_MB"] = ourPeak;
        state.counters["ffmpeg_peak_MB"] = ffmpegPeak;
        state.counters["ours_frames"] = ourMovie.frames;
        state.counters["ours_missing"] = ourMovie.expectedFrames - ourMovie.frames;
        state.counters["ours_repeated"] = ourMovie.repeated;
        state.counters["ours_dropped_reported"] = ourDropped;
        state.counters["ffmpeg_frames"] = theirMovie.frames;
        state.counters["ffmpeg_missing"] = theirMovie.expectedFrames - theirMovie.frames;
        state.counters["ffmpeg_repeated"] = theirMovie.repeated;
        state.counters["ffmpeg_dup"] = ffmpegDup;
        state.counters["ffmpeg_drop"] = ffmpegDrop;
        state.counters["ours_wall_s"] = ourWall;
        state.counters["ffmpeg_wall_s"] = ffmpegWall;
        state.SetIterationTime(ourWall);
    }
}

} // namespace

BENCHMARK(BM_RecordingBesideFfmpeg)
    ->ArgName("two_cores")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
