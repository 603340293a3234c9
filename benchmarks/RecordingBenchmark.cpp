// A recording of a moving full-HD screen at 30 frames per second with the
// microphone (and at 60 with the microphone and the application sound),
// through the capture object (X server grabs, PulseAudio, H.264 + AAC),
// beside the ffmpeg command recording the same display and PulseAudio
// sources with the same codec settings (x11grab, pulse, libx264 at
// the same preset and bit rate, AAC at the same rate), in one run. For both:
// CPU seconds per recorded second and per frame in the movie, peak memory,
// frames missing from or repeated in the movie (read back), and the ratio of
// CPU seconds.
//
// Beside them, in the same run: the application's recording controller
// recording the same moving screen through its live scene (pointer, click
// markers two clicks a second, the key strip five keys a second, the
// microphone through its graph), and the ffmpeg command with the pointer
// drawn; for the controller also the frames its live scene skipped, the
// averages of its stages (scene draw, read-back, rates) and, while it
// records, the CPU seconds a second of its main thread, of Mesa's rasteriser
// threads and of the whole process, and the same in milliseconds per
// picture composed and written meanwhile.
//
// two_cores 0: the cores the process was given; 1: the whole recording
// (this process's threads, or the ffmpeg command through taskset) limited to
// the first two of them. fps: the frames a second of both recordings;
// app_sound 1: both also record the application sound.
// Frames missing are counted from the pictures' times in the movie, the
// first interval apart (figuresOf). Needs the test services
// (scripts/with-test-services). VK_RECORDING_SECONDS sets the length of each
// recording (60 by default), e.g.
//   VK_RECORDING_SECONDS=10 scripts/with-test-services build/benchmarks/RecordingBenchmark
#include "tests/e2e/E2eMovieCheck.h"
#include "tests/e2e/E2eRig.h"

#include "Models/RecentRecording.h"
#include "Presets/Capabilities.h"
#include "Presets/Preset.h"
#include "Recording/RecordingController.h"

#include "QLXAVFoundation/Source/Utils/QLXAVSystem.h"
#include "QLXShared/Source/Utils/MovingAverage.h"
#include "QLXShared/Source/Utils/MovingAverageOverTime.h"
#include "QLXSharedEditing/Source/OSG/OSGHostView.h"
#include "QLXSharedModern/Classes/BookmarkablePath.h"

#include "Platform/Audio/HAL/AudioDeviceNames.h"
#include "Platform/Capture/CaptureDevice.h"
#include "Platform/Display/ScreenList.h"
#include "Platform/Input/VirtualKey.h"

#include "Platform/Media/AssetWriterSettings.h"

#include "tests/Platform/Input/XTestInjector.h"
#include "tests/support/VkTest.h"

#include "BenchPeakMemory.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <benchmark/benchmark.h>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <map>
#include <thread>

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

// CPU seconds (user and system) of each thread of this process whose name
// starts with `prefix`, by thread id; an empty prefix takes every thread.
std::map<int, double> threadCpuSeconds(const QByteArray &prefix)
{
    std::map<int, double> seconds;
    const double ticksPerSecond = double(sysconf(_SC_CLK_TCK));
    for (const QString &task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(task));
        if (!name.open(QIODevice::ReadOnly) || !stat.open(QIODevice::ReadOnly) || !name.readAll().startsWith(prefix))
            continue;
        // The fields after the parenthesised name, from the state (field 3):
        // utime is field 14, stime field 15.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 12)
            seconds[task.toInt()] = (fields[11].toDouble() + fields[12].toDouble()) / ticksPerSecond;
    }
    return seconds;
}

// What the threads of `after` used since `before` (a thread started since
// counts from zero; one that ended meanwhile is not counted).
double threadCpuGrowth(const std::map<int, double> &before, const std::map<int, double> &after)
{
    double total = 0;
    for (const auto &[thread, seconds] : after) {
        const auto earlier = before.find(thread);
        total += seconds - (earlier == before.end() ? 0.0 : earlier->second);
    }
    return total;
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
    double megabitsPerSecond = 0; // the whole file over the picture's duration
    double firstIntervalMs = 0; // from the first picture to the second
};

// The frames expected are counted from the pictures' own times: the first
// picture, then one for every interval from the second picture to the last.
// The first interval is left out, since the writer puts the first picture at
// zero whatever its distance from the session's start (up to an interval
// more, counted as a missing frame when over half of one), and so is the
// last picture's duration, which the writer copies from the interval before
// it. The first interval is reported apart.
MovieFigures figuresOf(const QString &path, int fps)
{
    MovieFigures figures;
    const e2e::MovieReport movie = e2e::readMovie(path);
    for (const e2e::TrackReport &track : movie.tracks) {
        if (!track.isVideo)
            continue;
        const std::vector<double> &times = track.frameTimes;
        figures.frames = int(times.size());
        figures.seconds = track.durationSeconds;
        figures.expectedFrames = times.size() >= 2 ? 2 + int(std::lround((times.back() - times[1]) * fps))
                                                   : int(times.size());
        figures.firstIntervalMs = times.size() >= 2 ? 1000.0 * (times[1] - times[0]) : 0.0;
        figures.repeated = e2e::repeatedFrames(track);
    }
    if (figures.seconds > 0)
        figures.megabitsPerSecond = double(QFileInfo(path).size()) * 8.0 / figures.seconds / 1e6;
    return figures;
}

struct FfmpegRun
{
    QString error;
    double cpu = 0;
    double peak = 0;
    double wall = 0;
    int dup = 0;
    int drop = 0;
};

// The ffmpeg command recording the window of the display at `fps` and the
// PulseAudio source (and the application sound's, the capture device's
// monitor, when asked) into `path` with the writer's settings: H.264 for
// the capture object's quality (0.9) at veryfast, that average bit rate,
// High profile, 2 s between key frames, no B-frames, 4:2:0; each sound AAC
// at 44.1 kHz and 256 kbit/s; the pointer drawn. On the given cores
// (taskset) when `cores` is not empty.
FfmpegRun runFfmpeg(const QRect &window, const QString &microphone, int seconds, const QStringList &cores,
                    const QString &path, int fps = e2e::kFrameRate, bool applicationSound = false)
{
    FfmpegRun run;
    const double bitRate = QLXAVSystem::bitRateForFormat(plat::kVideoCodecH264, 0.9, QSizeF(0, 0), 0);
    QStringList arguments {
        QStringLiteral("-v"),
        QStringLiteral("info"),
        QStringLiteral("-stats"),
        QStringLiteral("-y"),
        QStringLiteral("-f"),
        QStringLiteral("x11grab"),
        QStringLiteral("-draw_mouse"),
        QStringLiteral("1"),
        QStringLiteral("-framerate"),
        QString::number(fps),
        QStringLiteral("-video_size"),
        QStringLiteral("%1x%2").arg(window.width()).arg(window.height()),
        QStringLiteral("-i"),
        QStringLiteral("%1+%2,%3").arg(qEnvironmentVariable("DISPLAY")).arg(window.x()).arg(window.y()),
        QStringLiteral("-f"),
        QStringLiteral("pulse"),
        QStringLiteral("-i"),
        microphone,
    };
    if (applicationSound) {
        arguments << QStringLiteral("-f") << QStringLiteral("pulse") << QStringLiteral("-i")
                  << QStringLiteral("%1.monitor").arg(QLatin1String(plat::audio::kCaptureSinkName))
                  << QStringLiteral("-map") << QStringLiteral("0:v") << QStringLiteral("-map") << QStringLiteral("1:a")
                  << QStringLiteral("-map") << QStringLiteral("2:a");
    }
    arguments << QStringList {QStringLiteral("-t"),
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
                              QString::number(2 * fps),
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
                              path};
    QString program = QStringLiteral("ffmpeg");
    if (!cores.isEmpty()) {
        arguments.prepend(program);
        arguments.prepend(cores.join(QLatin1Char(',')));
        arguments.prepend(QStringLiteral("-c"));
        program = QStringLiteral("taskset");
    }
    const double childCpuBefore = cpuSeconds(RUSAGE_CHILDREN);
    QProcess ffmpeg;
    ffmpeg.start(program, arguments);
    QElapsedTimer wall;
    wall.start();
    if (!ffmpeg.waitForStarted(10000)) {
        run.error = QStringLiteral("the ffmpeg command did not start");
        return run;
    }
    // taskset runs ffmpeg in its own process: the same process id.
    const QString ffmpegProcess = QString::number(ffmpeg.processId());
    vktest::waitUntil(
        [&] {
            run.peak = std::max(run.peak, benchPeakMegabytes(ffmpegProcess));
            return ffmpeg.state() == QProcess::NotRunning;
        },
        (seconds + 120) * 1000);
    run.wall = double(wall.elapsed()) / 1000.0;
    run.cpu = cpuSeconds(RUSAGE_CHILDREN) - childCpuBefore;
    const QString stats = QString::fromUtf8(ffmpeg.readAllStandardError() + ffmpeg.readAllStandardOutput());
    QRegularExpressionMatchIterator matches =
        QRegularExpression(QStringLiteral("dup=(\\d+) drop=(\\d+)")).globalMatch(stats);
    while (matches.hasNext()) {
        const auto match = matches.next();
        run.dup = match.captured(1).toInt();
        run.drop = match.captured(2).toInt();
    }
    return run;
}

// The session has no power manager: the capture object's alert about it
// (a modal window in this GUI program) is answered while it lives.
class ModalCloser
{
public:
    ModalCloser()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [] {
            if (QWidget *modal = QApplication::activeModalWidget())
                modal->close();
        });
        m_timer.start(100);
    }

private:
    QTimer m_timer;
};

class DropCounter : public QLXAVCaptureDelegate
{
public:
    void qlxAVCaptureDroppedFrame(AbstractCaptureImpl &, const QString &) override { ++dropped; }
    std::atomic<int> dropped {0};
};

void BM_RecordingBesideFfmpeg(benchmark::State &state)
{
    const bool twoCores = state.range(0) == 1;
    const int fps = int(state.range(1));
    const bool applicationSound = state.range(2) != 0;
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
    const ModalCloser modalCloser;
    for (auto _ : state) {
        QTemporaryDir dir;
        e2e::E2eWorld world(applicationSound, QSize(kRecordingWidth, kRecordingHeight));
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
            e2e::E2eRecorder recorder(world.microphoneName(), world.windowPixels(), applicationSound, fps);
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
        const FfmpegRun ffmpeg = runFfmpeg(world.windowPixels(), world.microphoneName(), seconds,
                                           twoCores ? twoNames : QStringList(), theirs, fps, applicationSound);
        if (!ffmpeg.error.isEmpty()) {
            state.SkipWithError(qPrintable(ffmpeg.error));
            return;
        }
        const double ffmpegCpu = ffmpeg.cpu;
        const double ffmpegPeak = ffmpeg.peak;
        const double ffmpegWall = ffmpeg.wall;
        const int ffmpegDup = ffmpeg.dup;
        const int ffmpegDrop = ffmpeg.drop;

        const MovieFigures ourMovie = figuresOf(ours, fps);
        const MovieFigures theirMovie = figuresOf(theirs, fps);
        state.counters["seconds"] = seconds;
        state.counters["ours_cpu_per_s"] = ourMovie.seconds > 0 ? ourCpu / ourMovie.seconds : 0;
        state.counters["ffmpeg_cpu_per_s"] = theirMovie.seconds > 0 ? ffmpegCpu / theirMovie.seconds : 0;
        state.counters["cpu_ratio"] = ffmpegCpu > 0 && ourMovie.seconds > 0 && theirMovie.seconds > 0
                                          ? (ourCpu / ourMovie.seconds) / (ffmpegCpu / theirMovie.seconds)
                                          : 0;
        // CPU for each frame in the movie, repeats included (ffmpeg writes
        // one for each grab it missed).
        state.counters["ours_cpu_ms_per_frame"] = ourMovie.frames > 0 ? 1e3 * ourCpu / ourMovie.frames : 0;
        state.counters["ffmpeg_cpu_ms_per_frame"] = theirMovie.frames > 0 ? 1e3 * ffmpegCpu / theirMovie.frames : 0;
        state.counters["ours_peak_MB"] = ourPeak;
        state.counters["ffmpeg_peak_MB"] = ffmpegPeak;
        state.counters["ours_Mbit_s"] = ourMovie.megabitsPerSecond;
        state.counters["ffmpeg_Mbit_s"] = theirMovie.megabitsPerSecond;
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

// Waits for `done` in the event loop, looking every 20 ms, as the
// application's own loop runs: blocked until an event or the timer comes.
// (vktest::waitUntil turns the loop and sleeps a millisecond in turn, a
// thousand times a second, on the main thread whose CPU the recording's
// figures count, and holds a main-queue block up to that millisecond.)
bool waitInEventLoop(const std::function<bool()> &done, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return done();
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// The user's input while the controller records: the pointer circling the
// screen's middle, two clicks and five key taps a second, from a thread of
// its own over its own X connection. Its CPU time is its own.
class InputDriver
{
public:
    void start()
    {
        m_thread = std::thread([this] {
            m_threadId = int(gettid());
            vktest::XTestInjector input;
            if (!input.isValid())
                return;
            static const plat::VirtualKey::Code keys[] = {plat::VirtualKey::kA, plat::VirtualKey::kS,
                                                          plat::VirtualKey::kD, plat::VirtualKey::kK};
            const auto begin = std::chrono::steady_clock::now();
            for (int tick = 0; !m_stop.load(); ++tick) {
                // Every 100 ms: a pointer move; every 500 ms a click, held
                // 100 ms; every 200 ms a key.
                const double angle = tick * 0.2;
                input.moveTo(960 + int(300 * std::cos(angle)), 540 + int(200 * std::sin(angle)));
                if (tick % 5 == 0)
                    input.buttonDown(1);
                if (tick % 5 == 1)
                    input.buttonUp(1);
                if (tick % 2 == 0)
                    input.tap(vktest::xKeycodeFor(keys[(tick / 2) % 4]));
                std::this_thread::sleep_until(begin + std::chrono::milliseconds(100 * (tick + 1)));
            }
            m_cpu = cpuSeconds(RUSAGE_THREAD);
        });
    }
    // Asks the thread to end without waiting for it (it sleeps up to
    // 100 ms): the recording's drawing ticks run on the main thread.
    void requestStop() { m_stop = true; }
    double stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        return m_cpu;
    }
    // The thread's CPU seconds in a reading of threadCpuSeconds().
    double cpuIn(const std::map<int, double> &threads) const
    {
        const auto found = threads.find(m_threadId.load());
        return found == threads.end() ? 0.0 : found->second;
    }
    ~InputDriver() { stop(); }

private:
    std::thread m_thread;
    std::atomic<bool> m_stop {false};
    std::atomic<int> m_threadId {0};
    double m_cpu = 0;
};

void BM_ControllerRecordingBesideFfmpeg(benchmark::State &state)
{
    const bool twoCores = state.range(0) == 1;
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
    OSGHostView::registerSceneViewInterface();
    const ModalCloser modalCloser;
    RecordingController::setAlertRunner([](const RecordingController::Alert &, bool *) { return 1001; });
    for (auto _ : state) {
        QTemporaryDir dir;
        e2e::E2eWorld world(false, QSize(kRecordingWidth, kRecordingHeight));
        if (!world.ok()) {
            state.SkipWithError(qPrintable(world.error()));
            return;
        }
        const QString theirs = dir.filePath(QStringLiteral("ffmpeg.mov"));
        plat::CaptureDevicePtr microphone;
        vktest::waitUntil(
            [&] { return bool(microphone = plat::CaptureDevice::deviceWithUniqueID(world.microphoneName())); }, 10000);
        plat::DisplayID display {};
        QRectF crop;
        if (!microphone || !e2e::displayAndCropForWindow(world.windowPixels(), &display, &crop)) {
            state.SkipWithError("no microphone or no display for the signal window");
            return;
        }
        auto preset = Preset::initWithName(QStringLiteral("Benchmark"));
        preset->setCaptureFromDisplay(true);
        preset->setSelectedScreen(plat::ScreenList::shared().mainScreen());
        preset->setSelectedAreaIsFullscreen(false);
        preset->setSelectedArea(crop);
        preset->setSelectedVideoCaptureFrameRate(30.0f);
        preset->setRecordCamera(false);
        preset->setShowCountdownTimer(false);
        preset->setRecordApplicationAudio(false);
        preset->setSelectedAudioInputDevice(microphone);
        preset->setRecordAudioInputDevice(true);
        vktest::waitUntil([&] { return preset->selectedAudioInputAudioDevice() != nullptr; }, 10000);
        preset->setOutputVideoCodec(plat::kVideoCodecH264);
        preset->setShowMousePointer(true);
        preset->setAnimateMouseClicks(true);
        preset->setAnimateMouseClicksAnimationIdentifier(kMouseAnimationCircleFilled);
        preset->setVisualiseKeyPresses(true);
        preset->setEnterEditingModeAfterRecord(false);
        preset->setOutputFileDestination(BookmarkablePath::bookmarkablePathFromString(dir.path()));

        // --- the recording controller ---
        const auto controller = RecordingController::create(false);
        std::shared_ptr<RecentRecording> recording;
        bool finished = false;
        bool finishedWell = false;
        QString failure;
        if (twoCores)
            limitProcessTo(setOf(two));
        benchResetPeakMemory();
        const double cpuBefore = cpuSeconds(RUSAGE_SELF);
        QElapsedTimer wall;
        wall.start();
        controller->startRecording(
            preset, nullptr, [&](bool ok, const std::shared_ptr<RecentRecording> &made, const plat::ErrorPtr &error) {
                finished = true;
                finishedWell = ok;
                recording = made;
                failure = error ? error->localizedDescription() : QString();
            });
        if (!waitInEventLoop([&] { return controller->recordingStatus() == 2 || finished; }, 60000)
            || controller->recordingStatus() != 2) {
            state.SkipWithError(qPrintable(QStringLiteral("the recording never began: ") + failure));
            return;
        }
        const quint64 notDrawnBefore = controller->capturedFramesNotDrawn();
        const quint64 writtenBefore = controller->composedFramesWritten();
        const quint64 unchangedBefore = controller->unchangedTicksSkipped();
        // Where the running recording's CPU goes: the main thread (drawing
        // ticks, scene traversal, upload and read-back), Mesa's rasteriser
        // threads ("llvmpipe-N"), and the whole process.
        const std::map<int, double> llvmpipeBefore = threadCpuSeconds("llvmpipe");
        const std::map<int, double> threadsBefore = threadCpuSeconds(QByteArray());
        const double mainBefore = cpuSeconds(RUSAGE_THREAD);
        QElapsedTimer running;
        running.start();
        InputDriver input;
        input.start();
        waitInEventLoop([&] { return controller->recordingDuration().seconds() >= seconds; }, (seconds + 60) * 1000);
        const double runningSeconds = double(running.elapsed()) / 1000.0;
        const double mainCpu = cpuSeconds(RUSAGE_THREAD) - mainBefore;
        const double llvmpipeCpu = threadCpuGrowth(llvmpipeBefore, threadCpuSeconds("llvmpipe"));
        const std::map<int, double> threadsAfter = threadCpuSeconds(QByteArray());
        const double threadsCpu = threadCpuGrowth(threadsBefore, threadsAfter);
        // The input thread started after threadsBefore: all its time so far.
        const double inputRunningCpu = input.cpuIn(threadsAfter);
        // Joining it here would hold the main thread (and the recording's
        // drawing ticks) up to 100 ms before the stop: it is joined after.
        input.requestStop();
        // The stage averages of the running recording (its clean-up drops them).
        const auto average = [](const auto &value) { return value ? value->average() : 0.0; };
        state.counters["ours_draw_ms"] = 1000.0 * average(controller->osgDrawTimeAverage());
        state.counters["ours_readback_ms"] = 1000.0 * average(controller->bufferCreationFromOSGAverage());
        state.counters["ours_draw_rate"] = average(controller->drawRateAverage());
        state.counters["ours_incoming_rate"] = average(controller->incomingFrameRateAverage());
        state.counters["ours_encoding_rate"] = average(controller->encodingRateAverage());
        state.counters["ours_composed_written"] = double(controller->composedFramesWritten());
        state.counters["ours_composed_skipped"] = double(controller->composedFramesSkipped());
        // Captured pictures no drawing composed (dropped, counted), and ticks
        // that drew nothing for want of a newer capture.
        state.counters["ours_not_drawn"] = double(controller->capturedFramesNotDrawn() - notDrawnBefore);
        state.counters["ours_unchanged_ticks"] = double(controller->unchangedTicksSkipped() - unchangedBefore);
        // The same per picture composed and written meanwhile: the cost of
        // a drawn frame, whatever the rate the machine allowed.
        if (const quint64 written = controller->composedFramesWritten() - writtenBefore; written > 0) {
            state.counters["ours_main_thread_ms_per_composed"] = 1000.0 * mainCpu / double(written);
            state.counters["ours_llvmpipe_ms_per_composed"] = 1000.0 * llvmpipeCpu / double(written);
            state.counters["ours_running_ms_per_composed"] = 1000.0 * std::max(0.0, threadsCpu - inputRunningCpu)
                                                             / double(written);
        }
        if (runningSeconds > 0) {
            state.counters["ours_main_thread_cpu_per_s"] = mainCpu / runningSeconds;
            state.counters["ours_llvmpipe_cpu_per_s"] = llvmpipeCpu / runningSeconds;
            // The input driver's thread is the benchmark's, not the recording's.
            state.counters["ours_running_cpu_per_s"] = std::max(0.0, threadsCpu - inputRunningCpu) / runningSeconds;
        }
        controller->stopRecording();
        waitInEventLoop([&] { return finished; }, 180000);
        const double ourWall = double(wall.elapsed()) / 1000.0;
        const double inputCpu = input.stop();
        const double ourCpu = cpuSeconds(RUSAGE_SELF) - cpuBefore - inputCpu;
        const double ourPeak = benchPeakMegabytes();
        if (twoCores)
            limitProcessTo(given);
        {
            bool done = false;
            controller->asyncCleanUp([&done] { done = true; });
            vktest::waitUntil([&] { return done; }, 30000);
        }
        if (!finishedWell || !recording || !recording->movieFile()) {
            state.SkipWithError(qPrintable(QStringLiteral("the recording failed: ") + failure));
            return;
        }

        // --- the ffmpeg command, same display, source, codec settings, pointer ---
        InputDriver theirInput;
        theirInput.start();
        const FfmpegRun ffmpeg = runFfmpeg(world.windowPixels(), world.microphoneName(), seconds,
                                           twoCores ? twoNames : QStringList(), theirs);
        theirInput.stop();
        if (!ffmpeg.error.isEmpty()) {
            state.SkipWithError(qPrintable(ffmpeg.error));
            return;
        }

        const MovieFigures ourMovie = figuresOf(recording->movieFile()->path(), e2e::kFrameRate);
        const MovieFigures theirMovie = figuresOf(theirs, e2e::kFrameRate);
        state.counters["seconds"] = seconds;
        state.counters["ours_cpu_per_s"] = ourMovie.seconds > 0 ? ourCpu / ourMovie.seconds : 0;
        state.counters["ffmpeg_cpu_per_s"] = theirMovie.seconds > 0 ? ffmpeg.cpu / theirMovie.seconds : 0;
        state.counters["cpu_ratio"] = ffmpeg.cpu > 0 && ourMovie.seconds > 0 && theirMovie.seconds > 0
                                          ? (ourCpu / ourMovie.seconds) / (ffmpeg.cpu / theirMovie.seconds)
                                          : 0;
        state.counters["ours_peak_MB"] = ourPeak;
        state.counters["ffmpeg_peak_MB"] = ffmpeg.peak;
        state.counters["ours_frames"] = ourMovie.frames;
        state.counters["ours_missing"] = ourMovie.expectedFrames - ourMovie.frames;
        state.counters["ours_first_interval_ms"] = ourMovie.firstIntervalMs;
        state.counters["ours_repeated"] = ourMovie.repeated;
        state.counters["ffmpeg_frames"] = theirMovie.frames;
        state.counters["ffmpeg_missing"] = theirMovie.expectedFrames - theirMovie.frames;
        state.counters["ffmpeg_repeated"] = theirMovie.repeated;
        state.counters["ffmpeg_dup"] = ffmpeg.dup;
        state.counters["ffmpeg_drop"] = ffmpeg.drop;
        state.counters["ours_wall_s"] = ourWall;
        state.counters["ffmpeg_wall_s"] = ffmpeg.wall;
        state.SetIterationTime(ourWall);
    }
    RecordingController::setAlertRunner(nullptr);
}

} // namespace

BENCHMARK(BM_RecordingBesideFfmpeg)
    ->ArgNames({"two_cores", "fps", "app_sound"})
    ->Args({0, 30, 0})
    ->Args({1, 30, 0})
    ->Args({0, 60, 1})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

BENCHMARK(BM_ControllerRecordingBesideFfmpeg)
    ->ArgName("two_cores")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
