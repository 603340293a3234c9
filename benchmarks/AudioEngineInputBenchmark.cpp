// Ten minutes of the engine's input path at 48 kHz: a capture side storing
// 10 ms buffers on an input clock 500 ppm fast, a render side pulling
// 512-frame cycles (times the varispeed rate) out of the input queue, the
// drift-control law trimming the rate and its controller ticking every
// 10 ms. The clock is simulated, so the run takes as long as the work.
// Reports the render-side fetch time (p99 and worst), the backlog (mean,
// worst deviation from the latency after the first minute) and the heap
// allocations made on the render path.
#include "AudioGraphAllocationCounter.h"

#include "QLXSharedModern/Audio/Queueing/QLXAudioBufferListRingBuffer.h"
#include "QLXSharedModern/Audio/Queueing/QLXEngineDriftControl.h"
#include "QLXSharedModern/PID/PIDController.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace {

struct EngineInputPlanes
{
    std::vector<std::vector<float>> samples;
    plat::AudioPlaneList list;
    EngineInputPlanes(quint32 channels, quint32 frames)
        : samples(channels, std::vector<float>(frames, 0.25f))
        , list(channels)
    {
        for (quint32 c = 0; c < channels; ++c)
            list[c] = {1, frames * 4, samples[c].data()};
    }
    void setFrames(quint32 frames)
    {
        for (auto &plane : list)
            plane.byteSize = frames * 4;
    }
};

void BM_EngineInputTenMinutes(benchmark::State &state)
{
    constexpr double kRate = 48000.0;
    constexpr double kInputClock = 1.0005;
    constexpr quint32 kCycle = 512;
    constexpr double kSeconds = 600.0;
    for (auto _ : state) {
        QLXAudioBufferListRingBuffer queue(2, 8192);
        queue.computeDequeueLatency(0, 512, 0, 512);
        auto controller = QLXEngineDriftControl::makeController();
        EngineInputPlanes in(2, 1024);
        EngineInputPlanes out(2, 1024);
        std::vector<double> fetchNanoseconds;
        fetchNanoseconds.reserve(std::size_t(kSeconds * kRate / kCycle) + 16);
        std::int64_t renderAllocations = 0;
        double rate = 1.0, inputDue = 0, readerDue = 0;
        qint64 storeTime = 0, readerTime = 0;
        double nextTick = 0.01, nextCapture = 0, nextRender = 0;
        double backlogSum = 0, backlogWorst = 0;
        std::int64_t backlogCount = 0;
        for (double now = 0; now < kSeconds;) {
            now = std::min({nextTick, nextCapture, nextRender});
            if (now == nextCapture) {
                inputDue += 0.01 * kRate * kInputClock;
                const auto frames = quint32(inputDue);
                inputDue -= frames;
                rate = QLXEngineDriftControl::adjustedRate(queue, *controller);
                in.setFrames(frames);
                queue.enqueueAudioBufferList(&in.list, storeTime);
                storeTime += frames;
                nextCapture += 0.01;
            }
            if (now == nextRender) {
                readerDue += rate * kCycle;
                const auto wanted = quint32(readerDue);
                readerDue -= wanted;
                out.setFrames(wanted);
                const auto start = std::chrono::steady_clock::now();
                {
                    allocationcounter::Scope scope;
                    queue.dequeueIntoABL(&out.list, wanted, readerTime);
                    renderAllocations += scope.allocations();
                }
                fetchNanoseconds.push_back(double(
                    std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start)
                        .count()));
                readerTime += wanted;
                if (now >= 60.0) {
                    const double backlog = double(queue.size());
                    backlogSum += backlog;
                    backlogWorst = std::max(backlogWorst, std::fabs(backlog - queue.dequeueLatencyInFrames()));
                    ++backlogCount;
                }
                nextRender += kCycle / kRate;
            }
            if (now == nextTick) {
                controller->runPID(controller->setPoint(), controller->processValue(), 0.01);
                nextTick += 0.01;
            }
        }
        std::sort(fetchNanoseconds.begin(), fetchNanoseconds.end());
        state.counters["fetch_p99_ns"] = fetchNanoseconds[std::size_t(double(fetchNanoseconds.size()) * 0.99)];
        state.counters["fetch_max_ns"] = fetchNanoseconds.back();
        state.counters["render_cycles"] = double(fetchNanoseconds.size());
        state.counters["render_allocations"] = double(renderAllocations);
        state.counters["backlog_mean"] = backlogSum / double(backlogCount);
        state.counters["backlog_worst_deviation"] = backlogWorst;
        state.counters["latency"] = queue.dequeueLatencyInFrames();
    }
}
BENCHMARK(BM_EngineInputTenMinutes)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
