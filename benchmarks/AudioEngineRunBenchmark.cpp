// The whole audio engine at 48 kHz with 512-frame cycles: the application's
// chain (input → "Encoding" mixer → dynamics → compressor → graphic
// equaliser → "Preview" mixer) on the test services' PulseAudio output,
// pulled by a fake output device on a simulated clock while a capture side
// 500 ppm fast pushes a tone (see AudioEngineSimulation.h). The argument is
// the simulated duration in seconds: 600 (the ten-minute run), or 60 and 10
// for shorter runs (--benchmark_filter=BM_EngineRun/60). This is a single
// thread on a simulated clock, no real-time run: AudioEngineRealThreads-
// Benchmark runs the engine on PulseAudio's own output thread instead.
//
// Reports the render callback's p50, p99 and worst time, the allocations
// made inside render callbacks, the backlog (mean and worst deviation from
// the target after the first minute, or the first tenth of shorter runs),
// the input consumed per input produced and the mean varispeed rate; and,
// as the peer measured in the same run, a plain loop doing the least a
// callback must (copy 512 frames of two channels with a gain), with the
// ratio of the p99 times.
#include "AudioEngineChain.h"
#include "AudioGraphAllocationCounter.h"

#include "AudioEngineSimulation.h"

#include "QLXShared/Source/Audio/AudioDevice.h"

#include "Platform/Audio/HAL/AudioDeviceNames.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

namespace {

std::shared_ptr<AudioDevice> pulseDevice(const char *name)
{
    return AudioDevice::deviceForCoreAudioID(plat::audio::deviceForPulseName(QString::fromUtf8(name)));
}

double plainLoopP99(std::size_t cycles)
{
    std::vector<float> in(512 * 2, 0.25f), out(512 * 2, 0.0f);
    std::vector<double> times;
    times.reserve(cycles);
    for (std::size_t cycle = 0; cycle < cycles; ++cycle) {
        const auto start = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < in.size(); ++i)
            out[i] = in[i] * 0.5f;
        benchmark::DoNotOptimize(out.data());
        times.push_back(double(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count()));
    }
    std::sort(times.begin(), times.end());
    return times[std::size_t(double(times.size()) * 0.99)];
}

void BM_EngineRun(benchmark::State &state)
{
    const auto speakers = pulseDevice("speakers");
    if (!speakers) {
        state.SkipWithError("needs the PulseAudio server of scripts/with-test-services");
        return;
    }
    for (auto _ : state) {
        auto engine = QLXAudioEngine::create();
        plat::ErrorPtr error;
        std::shared_ptr<QLXAudioMatrixMixerNode> preview;
        bool ok = enginechain::build(*engine, speakers, 48000, &preview, &error);
        ok = ok && engine->start(&error) && engine->stop(&error);
        if (!ok) {
            state.SkipWithError(error ? error->localizedDescription().toStdString().c_str() : "engine set-up failed");
            return;
        }
        engine->computeDequeueLatencyBaseOnInDevice(pulseDevice("microphone"));

        enginesimulation::Settings settings;
        settings.seconds = double(state.range(0));
        settings.measureFrom = std::min(60.0, settings.seconds / 10);
        const auto results = enginesimulation::run<allocationcounter::Scope>(*engine, *preview->unit(), settings);
        const double peer = plainLoopP99(results.renderNanoseconds.size());
        const double p99 = results.percentile(0.99);
        state.counters["callback_p50_ns"] = results.percentile(0.5);
        state.counters["callback_p99_ns"] = p99;
        state.counters["callback_max_ns"] = results.renderNanoseconds.empty()
                                                ? 0
                                                : *std::max_element(results.renderNanoseconds.begin(),
                                                                    results.renderNanoseconds.end());
        state.counters["plain_loop_p99_ns"] = peer;
        state.counters["p99_ratio_to_plain_loop"] = peer > 0 ? p99 / peer : 0;
        state.counters["cycles"] = double(results.renderNanoseconds.size());
        state.counters["render_allocations"] = double(results.renderAllocations);
        state.counters["failed_renders"] = double(results.failedRenders);
        state.counters["backlog_mean"] = results.backlogMean;
        state.counters["backlog_worst_deviation"] = results.backlogWorstDeviation;
        state.counters["latency"] = results.latency;
        state.counters["consumed_per_produced"] = results.consumedPerProduced();
        state.counters["rate_mean"] = results.rateMean;
        engine->cleanUp(nullptr);
    }
}
BENCHMARK(BM_EngineRun)->Arg(600)->Arg(60)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
