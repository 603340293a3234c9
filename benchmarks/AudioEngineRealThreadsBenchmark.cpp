// The whole audio engine on its real threads, beside a plain PulseAudio
// loopback in the same run. Needs the test services' PulseAudio server
// (scripts/with-test-services).
//
// The engine: the application's chain (input → "Encoding" mixer → dynamics
// → compressor → graphic equaliser → "Preview" mixer) plays to "speakers"
// on PulseAudio's own output thread, while a capture thread pushes a 1 kHz
// tone in 480-frame buffers on a clock 300 ppm fast (a deadline every
// 10 ms / 1.0003 of wall time). The argument is the run in seconds (60).
// Reports, from the output unit's render notifications on the output
// thread: the callback's p50, p99 and worst time, the callbacks, the
// allocations made inside them, the callbacks that found the input queue
// dry (input underruns) and those that came more than two of their own
// lengths after the one before (late: the output thread was held up), the
// backlog (mean and worst deviation from the target after the first tenth),
// and the CPU time per second of sound of this process and of the
// PulseAudio server.
//
// The peer: module-loopback from "microphone" to "speakers" for as long,
// with the server's CPU time per second of sound; the ratio is the engine's
// CPU (this process and the server together) to the loopback's.
#include "AudioEngineChain.h"
#include "AudioGraphAllocationCounter.h"

#include "QLXSharedModern/Audio/Engine/QLXAudioEngine.h"
#include "QLXSharedModern/Audio/Format/QLXAudioStreamBasicDescription.h"
#include "QLXSharedModern/Audio/Queueing/QLXAudioBufferListRingBuffer.h"

#include "QLXShared/Source/Audio/AudioDevice.h"

#include "Platform/Audio/HAL/AudioDeviceNames.h"
#include "Platform/Audio/Units/ProcessingUnit.h"
#include "Platform/Audio/Util/AudioPlaneStorage.h"

#include <benchmark/benchmark.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

namespace {

constexpr double kRealRate = 48000;
constexpr double kSourceClock = 1.0003; // +300 ppm

std::shared_ptr<AudioDevice> realThreadsDevice(const char *name)
{
    return AudioDevice::deviceForCoreAudioID(plat::audio::deviceForPulseName(QString::fromUtf8(name)));
}

// CPU seconds of a process (user + system), from /proc; -1 when unknown.
double realThreadsCpuSeconds(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = file.readAll();
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

// The test services' server: the pulseaudio process started with the
// configuration beside its socket's folder (<root>/run/pulse/native and
// <root>/pulse.pa).
qint64 realThreadsServerPid()
{
    QString socket = qEnvironmentVariable("PULSE_SERVER");
    if (socket.startsWith(QStringLiteral("unix:")))
        socket = socket.mid(5);
    const QString root = QFileInfo(socket).dir().absolutePath().section(QLatin1Char('/'), 0, -3);
    const QByteArray configuration = (root + QStringLiteral("/pulse.pa")).toUtf8();
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(entry));
        if (!number || !cmdline.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> arguments = cmdline.readAll().split('\0');
        if (!arguments.isEmpty() && arguments.front().endsWith("pulseaudio") && arguments.contains(configuration))
            return pid;
    }
    return -1;
}

struct RealThreadsProbe
{
    std::vector<double> callbackNanoseconds; // preallocated; one per callback
    std::vector<double> backlogs;
    std::atomic<std::size_t> count {0};
    std::atomic<std::int64_t> allocations {0};
    std::atomic<std::int64_t> dryQueue {0};
    std::atomic<std::int64_t> late {0};
    std::atomic<bool> measuring {false};
    QLXAudioBufferListRingBuffer *queue = nullptr;
    // Output thread only.
    std::chrono::steady_clock::time_point started;
    std::chrono::steady_clock::time_point previousStart;
    std::int64_t allocationsAtStart = 0;

    static plat::UnitStatus notify(void *refCon, plat::UnitRenderFlags *flags, const plat::UnitRenderTime *, quint32,
                                   quint32 frames, plat::AudioPlaneList *)
    {
        auto *self = static_cast<RealThreadsProbe *>(refCon);
        if (*flags & plat::kUnitRenderPreRender) {
            const auto now = std::chrono::steady_clock::now();
            if (self->measuring.load() && self->previousStart.time_since_epoch().count() != 0
                && now - self->previousStart > std::chrono::nanoseconds(std::int64_t(2e9 * frames / kRealRate)))
                ++self->late;
            self->previousStart = now;
            self->started = now;
            self->allocationsAtStart = allocationcounter::g_allocations.load();
            allocationcounter::t_counting = true;
        } else if (*flags & plat::kUnitRenderPostRender) {
            allocationcounter::t_counting = false;
            const auto elapsed = std::chrono::steady_clock::now() - self->started;
            if (!self->measuring.load())
                return plat::kUnitNoError;
            self->allocations += allocationcounter::g_allocations.load() - self->allocationsAtStart;
            const std::size_t at = self->count.load();
            if (at < self->callbackNanoseconds.size()) {
                self->callbackNanoseconds[at] = double(std::chrono::nanoseconds(elapsed).count());
                const quint64 backlog = self->queue->size();
                self->backlogs[at] = double(backlog);
                if (backlog == 0)
                    ++self->dryQueue;
                self->count.store(at + 1);
            }
        }
        return plat::kUnitNoError;
    }
};

double realThreadsPercentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(double(values.size()) * p))];
}

void BM_EngineRealThreads(benchmark::State &state)
{
    const auto speakers = realThreadsDevice("speakers");
    const qint64 server = realThreadsServerPid();
    if (!speakers || server <= 0) {
        state.SkipWithError("needs the PulseAudio server of scripts/with-test-services");
        return;
    }
    const double seconds = double(state.range(0));
    for (auto _ : state) {
        auto engine = QLXAudioEngine::create();
        plat::ErrorPtr error;
        std::shared_ptr<QLXAudioMatrixMixerNode> preview;
        bool ok = enginechain::build(*engine, speakers, kRealRate, &preview, &error);

        RealThreadsProbe probe;
        probe.callbackNanoseconds.assign(std::size_t(seconds * kRealRate / 64) + 1024, 0.0);
        probe.backlogs.assign(probe.callbackNanoseconds.size(), 0.0);
        plat::ProcessingUnit *output = engine->outputNode()->unit();
        ok = ok && output && output->addRenderNotify(&RealThreadsProbe::notify, &probe) == plat::kUnitNoError;
        ok = ok && engine->start(&error);
        if (!ok) {
            state.SkipWithError(error ? error->localizedDescription().toStdString().c_str() : "engine set-up failed");
            return;
        }
        engine->computeDequeueLatencyBaseOnInDevice(realThreadsDevice("microphone"));
        const auto queue = engine->graphQueue();
        probe.queue = queue.get();

        std::atomic<bool> done {false};
        std::thread capture([&] {
            plat::AudioPlaneStorage storage;
            storage.allocate(plat::AudioStreamFormat::canonical(kRealRate, 1), 480);
            double phase = 0;
            qint64 time = 0;
            const double step = 2 * std::numbers::pi * 1000.0 / kRealRate;
            const auto period = std::chrono::nanoseconds(std::int64_t(1e7 / kSourceClock));
            auto next = std::chrono::steady_clock::now();
            while (!done.load()) {
                plat::AudioPlaneList &list = storage.prepare(480);
                auto *samples = static_cast<float *>(list[0].data);
                for (int i = 0; i < 480; ++i) {
                    samples[i] = 0.1f * float(std::sin(phase));
                    phase = std::fmod(phase + step, 2 * std::numbers::pi);
                }
                engine->enqueueAudioBufferList(&list, time, nullptr);
                time += 480;
                next += period;
                std::this_thread::sleep_until(next);
            }
        });

        // The first tenth settles; then the measured part.
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds / 10));
        const double ownBefore = realThreadsCpuSeconds(::getpid());
        const double serverBefore = realThreadsCpuSeconds(server);
        probe.measuring = true;
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        probe.measuring = false;
        const double ownCpu = realThreadsCpuSeconds(::getpid()) - ownBefore;
        const double serverCpu = realThreadsCpuSeconds(server) - serverBefore;
        done = true;
        capture.join();
        engine->stop(nullptr);
        output->removeRenderNotify(&RealThreadsProbe::notify, &probe);

        // The peer, for as long: the server alone moves sound from a source
        // to the same sink.
        QProcess load;
        load.start(QStringLiteral("pactl"), {QStringLiteral("load-module"), QStringLiteral("module-loopback"),
                                             QStringLiteral("source=microphone"), QStringLiteral("sink=speakers")});
        load.waitForFinished(10000);
        const QByteArray module = load.readAllStandardOutput().trimmed();
        double loopbackCpu = -1;
        if (load.exitCode() == 0 && !module.isEmpty()) {
            std::this_thread::sleep_for(std::chrono::duration<double>(seconds / 10));
            const double before = realThreadsCpuSeconds(server);
            std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
            loopbackCpu = realThreadsCpuSeconds(server) - before;
            QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("unload-module"), QString::fromUtf8(module)});
        }

        const std::size_t n = probe.count.load();
        std::vector<double> times(probe.callbackNanoseconds.begin(), probe.callbackNanoseconds.begin() + qsizetype(n));
        double backlogSum = 0, worstDeviation = 0;
        const double target = double(queue->dequeueLatencyInFrames());
        for (std::size_t i = 0; i < n; ++i) {
            backlogSum += probe.backlogs[i];
            worstDeviation = std::max(worstDeviation, std::fabs(probe.backlogs[i] - target));
        }
        state.counters["callbacks"] = double(n);
        state.counters["callback_p50_ns"] = realThreadsPercentile(times, 0.5);
        state.counters["callback_p99_ns"] = realThreadsPercentile(times, 0.99);
        state.counters["callback_max_ns"] = times.empty() ? 0 : *std::max_element(times.begin(), times.end());
        state.counters["output_thread_allocations"] = double(probe.allocations.load());
        state.counters["input_underruns"] = double(probe.dryQueue.load());
        state.counters["late_callbacks"] = double(probe.late.load());
        state.counters["backlog_mean"] = n ? backlogSum / double(n) : 0;
        state.counters["backlog_target"] = target;
        state.counters["backlog_worst_deviation"] = worstDeviation;
        state.counters["engine_process_cpu_ms_per_s"] = 1000 * ownCpu / seconds;
        state.counters["engine_server_cpu_ms_per_s"] = 1000 * serverCpu / seconds;
        state.counters["loopback_server_cpu_ms_per_s"] = loopbackCpu >= 0 ? 1000 * loopbackCpu / seconds : -1;
        state.counters["cpu_ratio_engine_to_loopback"] = loopbackCpu > 0 ? (ownCpu + serverCpu) / loopbackCpu : -1;
        engine->cleanUp(nullptr);
    }
}
BENCHMARK(BM_EngineRealThreads)->Arg(60)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
