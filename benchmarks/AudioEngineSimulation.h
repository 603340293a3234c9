#pragma once
// Runs an audio engine on a simulated clock, on the calling thread: a
// capture side storing 10 ms buffers of a 1 kHz tone on an input clock that
// may run fast or slow, a fake output device pulling fixed-size cycles from
// the unit it is given (the engine's graph stopped, so nothing else pulls),
// and the drift controller ticked every 10 ms of simulated time as its timer
// would be (the engine's own timer is stopped). Measures every render call,
// the allocations made inside them, the queue's backlog and the varispeed's
// rate. Needs the allocation counter (one definition per program).
//
// Used by the engine's tests and its long-run benchmark.
#include "QLXSharedModern/Audio/Engine/QLXAudioEngine.h"
#include "QLXSharedModern/Audio/Queueing/QLXAudioBufferListRingBuffer.h"
#include "QLXSharedModern/PID/PIDController.h"

#include "Platform/Audio/Units/ProcessingUnit.h"
#include "Platform/Audio/Util/AudioPlaneStorage.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace enginesimulation {

struct Settings
{
    double seconds = 600;
    double sampleRate = 48000;
    quint32 cycleFrames = 512;
    double inputClock = 1.0005; // input frames per output frame
    quint32 outputChannels = 2;
    float amplitude = 0.1f;
    // Backlog and consumption are measured from here on.
    double measureFrom = 60;
};

struct Results
{
    std::vector<double> renderNanoseconds; // every cycle
    std::int64_t renderAllocations = 0;
    std::int64_t failedRenders = 0;
    double backlogMean = 0;
    double backlogWorstDeviation = 0;
    double backlogStart = 0; // mean over the first second of the measurement
    double backlogEnd = 0; // mean over its last second
    double producedFrames = 0; // input frames stored while measuring
    double rateMean = 0; // varispeed rate while measuring
    quint32 latency = 0;
    std::vector<float> lastSecond; // first output channel

    double percentile(double p) const
    {
        if (renderNanoseconds.empty())
            return 0;
        std::vector<double> sorted = renderNanoseconds;
        std::sort(sorted.begin(), sorted.end());
        return sorted[std::min(sorted.size() - 1, std::size_t(double(sorted.size()) * p))];
    }
    // Input consumed per input produced while measuring (1 when the drift
    // is absorbed): what went in minus what the backlog grew by.
    double consumedPerProduced() const
    {
        return producedFrames > 0 ? (producedFrames - (backlogEnd - backlogStart)) / producedFrames : 0;
    }
};

template <typename AllocationScope>
Results run(QLXAudioEngine &engine, plat::ProcessingUnit &output, const Settings &settings)
{
    Results results;
    const auto queue = engine.graphQueue();
    const auto controller = engine.varispeedPID();
    controller->stop();
    results.latency = queue->dequeueLatencyInFrames();

    plat::AudioPlaneStorage input;
    plat::AudioPlaneStorage rendered;
    const auto inputFormat = plat::AudioStreamFormat::canonical(settings.sampleRate, 1);
    input.allocate(inputFormat, quint32(0.02 * settings.sampleRate));
    rendered.allocate(plat::AudioStreamFormat::canonical(settings.sampleRate, settings.outputChannels),
                      settings.cycleFrames);
    results.renderNanoseconds.reserve(std::size_t(settings.seconds * settings.sampleRate / settings.cycleFrames) + 16);
    results.lastSecond.reserve(std::size_t(settings.sampleRate) + settings.cycleFrames);

    double inputDue = 0, phase = 0;
    qint64 storeTime = 0;
    double outputTime = 0;
    double nextTick = 0.01, nextCapture = 0, nextRender = 0;
    double backlogSum = 0, rateSum = 0, startSum = 0, endSum = 0;
    std::int64_t backlogCount = 0, startCount = 0, endCount = 0;
    const double phaseStep = 2 * std::numbers::pi * 1000.0 / settings.sampleRate;
    for (double now = 0; now < settings.seconds;) {
        now = std::min({nextTick, nextCapture, nextRender});
        const bool measuring = now >= settings.measureFrom;
        if (now == nextCapture) {
            inputDue += 0.01 * settings.sampleRate * settings.inputClock;
            const auto frames = quint32(inputDue);
            inputDue -= frames;
            plat::AudioPlaneList &list = input.prepare(frames);
            auto *samples = static_cast<float *>(list[0].data);
            for (quint32 i = 0; i < frames; ++i) {
                samples[i] = settings.amplitude * float(std::sin(phase));
                phase = std::fmod(phase + phaseStep, 2 * std::numbers::pi);
            }
            engine.enqueueAudioBufferList(&list, storeTime, nullptr);
            storeTime += frames;
            if (measuring)
                results.producedFrames += frames;
            nextCapture += 0.01;
        }
        if (now == nextRender) {
            plat::AudioPlaneList &planes = rendered.prepare(settings.cycleFrames);
            plat::UnitRenderFlags flags = 0;
            const auto start = std::chrono::steady_clock::now();
            plat::UnitStatus status;
            {
                AllocationScope scope;
                status = output.render(&flags, plat::UnitRenderTime {outputTime, 0}, 0, settings.cycleFrames, planes);
                results.renderAllocations += scope.allocations();
            }
            results.renderNanoseconds.push_back(
                double(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start)
                           .count()));
            if (status != plat::kUnitNoError)
                ++results.failedRenders;
            outputTime += settings.cycleFrames;
            if (measuring) {
                const double backlog = double(queue->size());
                backlogSum += backlog;
                results.backlogWorstDeviation = std::max(results.backlogWorstDeviation,
                                                         std::fabs(backlog - double(queue->dequeueLatencyInFrames())));
                ++backlogCount;
                rateSum += engine.inputNode()->rate();
                if (now < settings.measureFrom + 1) {
                    startSum += backlog;
                    ++startCount;
                }
                if (now >= settings.seconds - 1) {
                    endSum += backlog;
                    ++endCount;
                }
            }
            if (now >= settings.seconds - 1) {
                const auto *samples = static_cast<const float *>(planes[0].data);
                results.lastSecond.insert(results.lastSecond.end(), samples, samples + settings.cycleFrames);
            }
            nextRender += settings.cycleFrames / settings.sampleRate;
        }
        if (now == nextTick) {
            controller->runPID(controller->setPoint(), controller->processValue(), 0.01);
            nextTick += 0.01;
        }
    }
    if (backlogCount > 0) {
        results.backlogMean = backlogSum / double(backlogCount);
        results.rateMean = rateSum / double(backlogCount);
    }
    results.backlogStart = startCount ? startSum / double(startCount) : 0;
    results.backlogEnd = endCount ? endSum / double(endCount) : 0;
    return results;
}

} // namespace enginesimulation
