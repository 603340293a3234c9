// Rendering ten minutes of audio through a graph: a 48 kHz stereo tone →
// converter to 44.1 kHz → varispeed at 1.25 → matrix mixer → generic output,
// in 512-frame slices, as the audio engine's graph runs. Reports the time for
// the ten minutes, how many times faster than real time that is, and the heap
// allocations made while rendering after a first second (none expected).
// A second graph (tone → time-pitch → generic output) changes the rate and
// the pitch on every slice and counts the allocations and failed renders.
#include "Platform/Audio/Units/ProcessingUnit.h"
#include "Platform/Audio/Units/TimePitchUnit.h"
#include "Platform/Audio/Units/UnitGraph.h"
#include "Platform/Audio/Units/VarispeedUnit.h"
#include "benchmarks/AudioGraphAllocationCounter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

namespace {

constexpr quint32 kSlice = 512;
constexpr double kOutputRate = 44100;
constexpr double kSeconds = 600;

struct Tone
{
    double phase = 0;
    static plat::UnitStatus render(void *refCon, plat::UnitRenderFlags *, const plat::UnitRenderTime *, quint32,
                                   quint32 frames, plat::AudioPlaneList *data)
    {
        auto *tone = static_cast<Tone *>(refCon);
        const double step = 2.0 * std::numbers::pi * 1000.0 / 48000.0;
        auto *left = static_cast<float *>((*data)[0].data);
        auto *right = static_cast<float *>((*data)[1].data);
        for (quint32 i = 0; i < frames; ++i) {
            left[i] = right[i] = 0.5f * float(std::sin(tone->phase));
            tone->phase += step;
        }
        tone->phase = std::fmod(tone->phase, 2.0 * std::numbers::pi);
        return plat::kUnitNoError;
    }
};

plat::UnitDescription builtIn(quint32 type, quint32 subType)
{
    return {type, subType, plat::kUnitManufacturerBuiltIn, 0, 0};
}

void AudioGraphRenderTenMinutes(benchmark::State &state)
{
    using namespace plat;
    UnitGraph graph;
    UnitGraph::Node converter = 0, varispeed = 0, mixer = 0, output = 0;
    graph.addNode(builtIn(kUnitTypeFormatConverter, kUnitSubTypeConverter), &converter);
    graph.addNode(builtIn(kUnitTypeFormatConverter, kUnitSubTypeVarispeed), &varispeed);
    graph.addNode(builtIn(kUnitTypeMixer, kUnitSubTypeMatrixMixer), &mixer);
    graph.addNode(builtIn(kUnitTypeOutput, kUnitSubTypeGenericOutput), &output);
    graph.open();
    const auto unit = [&](UnitGraph::Node node) {
        std::shared_ptr<ProcessingUnit> result;
        graph.nodeInfo(node, nullptr, &result);
        return result;
    };
    const AudioStreamFormat format = AudioStreamFormat::canonical(kOutputRate, 2);
    unit(converter)->setStreamFormat(UnitScope::Input, 0, AudioStreamFormat::canonical(48000, 2));
    for (UnitGraph::Node node : {converter, varispeed, mixer})
        unit(node)->setStreamFormat(UnitScope::Output, 0, format);
    unit(output)->setStreamFormat(UnitScope::Output, 0, format);
    Tone tone;
    graph.setNodeInputCallback(converter, 0, {&Tone::render, &tone});
    graph.connectNodeInput(converter, 0, varispeed, 0);
    graph.connectNodeInput(varispeed, 0, mixer, 0);
    graph.connectNodeInput(mixer, 0, output, 0);
    if (graph.initialize() != kUnitNoError) {
        state.SkipWithError("the graph did not initialise");
        return;
    }
    for (quint32 element : {0u, (1u << 16) | 1u, 0xFFFF0000u, 0xFFFF0001u, 0xFFFFFFFFu, 0x0000FFFFu, 0x0001FFFFu})
        unit(mixer)->setParameter(0, UnitScope::Global, element, 1.0f);
    unit(varispeed)->setParameter(VarispeedUnit::kParamPlaybackRate, UnitScope::Global, 0, 1.25f);

    AudioPlaneStorage storage;
    storage.allocate(format, kSlice);
    AudioPlaneList &data = storage.prepare(kSlice);
    ProcessingUnit &end = *unit(output);
    const quint64 slices = quint64(kSeconds * kOutputRate / kSlice);
    // One second first: the resamplers size their working buffers on first use.
    quint64 sampleTime = 0;
    for (quint64 slice = 0; slice < quint64(kOutputRate / kSlice); ++slice, sampleTime += kSlice) {
        UnitRenderFlags flags = 0;
        end.render(&flags, UnitRenderTime {double(sampleTime), 0}, 0, kSlice, data);
    }
    std::int64_t allocations = 0;
    std::int64_t failures = 0;
    for (auto _ : state) {
        allocationcounter::Scope counting;
        for (quint64 slice = 0; slice < slices; ++slice, sampleTime += kSlice) {
            UnitRenderFlags flags = 0;
            failures += end.render(&flags, UnitRenderTime {double(sampleTime), 0}, 0, kSlice, data) != kUnitNoError;
        }
        allocations += counting.allocations();
        benchmark::DoNotOptimize(static_cast<float *>(data[0].data)[0]);
    }
    state.counters["allocations"] = double(allocations);
    state.counters["failed renders"] = double(failures);
    state.counters["x real time"] = benchmark::Counter(kSeconds * double(state.iterations()),
                                                       benchmark::Counter::kIsRate);
}
BENCHMARK(AudioGraphRenderTenMinutes)->Unit(benchmark::kMillisecond)->Iterations(3);

struct Tone44
{
    double phase = 0;
    static plat::UnitStatus render(void *refCon, plat::UnitRenderFlags *, const plat::UnitRenderTime *, quint32,
                                   quint32 frames, plat::AudioPlaneList *data)
    {
        auto *tone = static_cast<Tone44 *>(refCon);
        const double step = 2.0 * std::numbers::pi * 440.0 / kOutputRate;
        auto *left = static_cast<float *>((*data)[0].data);
        auto *right = static_cast<float *>((*data)[1].data);
        for (quint32 i = 0; i < frames; ++i) {
            left[i] = right[i] = 0.5f * float(std::sin(tone->phase));
            tone->phase += step;
        }
        tone->phase = std::fmod(tone->phase, 2.0 * std::numbers::pi);
        return plat::kUnitNoError;
    }
};

// One minute through a time-pitch unit whose rate (0.5 to 2) and pitch
// (−1200 to +1200 cents) change before every slice.
void AudioGraphTimePitchChangingEverySlice(benchmark::State &state)
{
    using namespace plat;
    constexpr double kTimePitchSeconds = 60;
    UnitGraph graph;
    UnitGraph::Node timePitch = 0, output = 0;
    graph.addNode(builtIn(kUnitTypeFormatConverter, kUnitSubTypeTimePitch), &timePitch);
    graph.addNode(builtIn(kUnitTypeOutput, kUnitSubTypeGenericOutput), &output);
    graph.open();
    const auto unit = [&](UnitGraph::Node node) {
        std::shared_ptr<ProcessingUnit> result;
        graph.nodeInfo(node, nullptr, &result);
        return result;
    };
    const AudioStreamFormat format = AudioStreamFormat::canonical(kOutputRate, 2);
    unit(timePitch)->setStreamFormat(UnitScope::Input, 0, format);
    unit(timePitch)->setStreamFormat(UnitScope::Output, 0, format);
    unit(output)->setStreamFormat(UnitScope::Output, 0, format);
    Tone44 tone;
    graph.setNodeInputCallback(timePitch, 0, {&Tone44::render, &tone});
    graph.connectNodeInput(timePitch, 0, output, 0);
    if (graph.initialize() != kUnitNoError) {
        state.SkipWithError("the graph did not initialise");
        return;
    }
    ProcessingUnit &stretcher = *unit(timePitch);
    AudioPlaneStorage storage;
    storage.allocate(format, kSlice);
    AudioPlaneList &data = storage.prepare(kSlice);
    ProcessingUnit &end = *unit(output);
    quint64 slice = 0;
    const auto renderSlice = [&](bool change) {
        if (change) {
            const float rate = 0.5f + 1.5f * float(slice % 16) / 15.0f;
            const float cents = -1200.0f + 2400.0f * float((slice * 7) % 16) / 15.0f;
            stretcher.setParameter(TimePitchUnit::kParamRate, UnitScope::Global, 0, rate);
            stretcher.setParameter(TimePitchUnit::kParamPitch, UnitScope::Global, 0, cents);
        }
        UnitRenderFlags flags = 0;
        const UnitStatus status = end.render(&flags, UnitRenderTime {double(slice * kSlice), 0}, 0, kSlice, data);
        ++slice;
        return status;
    };
    // One second at the first rate and pitch: whatever a change needs must
    // already be there when the changes start.
    for (quint64 i = 0; i < quint64(kOutputRate / kSlice); ++i)
        renderSlice(false);
    const quint64 slices = quint64(kTimePitchSeconds * kOutputRate / kSlice);
    std::int64_t allocations = 0;
    std::int64_t failures = 0;
    for (auto _ : state) {
        allocationcounter::Scope counting;
        for (quint64 i = 0; i < slices; ++i)
            failures += renderSlice(true) != kUnitNoError;
        allocations += counting.allocations();
        benchmark::DoNotOptimize(static_cast<float *>(data[0].data)[0]);
    }
    state.counters["allocations"] = double(allocations);
    state.counters["failed renders"] = double(failures);
    state.counters["x real time"] = benchmark::Counter(kTimePitchSeconds * double(state.iterations()),
                                                       benchmark::Counter::kIsRate);
}
BENCHMARK(AudioGraphTimePitchChangingEverySlice)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
