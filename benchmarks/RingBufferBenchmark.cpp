// The audio engine's ring buffer: store and fetch of 512-frame stereo float
// blocks (time per call) and the heap allocations they make (none expected).
#include "QLXShared/Source/Audio/QLXRingBuffer.h"

#include "Platform/Audio/Util/AudioPlaneStorage.h"
#include "benchmarks/AudioGraphAllocationCounter.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr quint32 kFrames = 512;

struct Blocks
{
    QLXRingBuffer ring;
    plat::AudioPlaneStorage in;
    plat::AudioPlaneStorage out;

    Blocks()
    {
        ring.Allocate(2, sizeof(float), 16384);
        in.allocate(plat::AudioStreamFormat::canonical(48000, 2), kFrames);
        out.allocate(plat::AudioStreamFormat::canonical(48000, 2), kFrames);
    }
};

void RingBufferStore(benchmark::State &state)
{
    Blocks blocks;
    plat::AudioPlaneList &in = blocks.in.prepare(kFrames);
    qint64 time = 0;
    allocationcounter::Scope allocations;
    for (auto _ : state) {
        benchmark::DoNotOptimize(blocks.ring.Store(&in, kFrames, time));
        time += kFrames;
    }
    state.counters["allocations"] = double(allocations.allocations());
}
BENCHMARK(RingBufferStore);

void RingBufferFetch(benchmark::State &state)
{
    Blocks blocks;
    for (qint64 time = 0; time < 16384; time += kFrames)
        blocks.ring.Store(&blocks.in.prepare(kFrames), kFrames, time);
    plat::AudioPlaneList &out = blocks.out.prepare(kFrames);
    qint64 time = 0;
    allocationcounter::Scope allocations;
    for (auto _ : state) {
        benchmark::DoNotOptimize(blocks.ring.Fetch(&out, kFrames, time));
        time = (time + kFrames) % (16384 - kFrames);
    }
    state.counters["allocations"] = double(allocations.allocations());
}
BENCHMARK(RingBufferFetch);

// What the engine's queue does per render cycle: one store, one fetch and a
// count of the frames waiting.
void RingBufferStoreFetchCount(benchmark::State &state)
{
    Blocks blocks;
    plat::AudioPlaneList &in = blocks.in.prepare(kFrames);
    plat::AudioPlaneList &out = blocks.out.prepare(kFrames);
    qint64 time = 0;
    allocationcounter::Scope allocations;
    for (auto _ : state) {
        blocks.ring.Store(&in, kFrames, time);
        blocks.ring.Fetch(&out, kFrames, time);
        benchmark::DoNotOptimize(blocks.ring.NumberOfFramesInBuffer());
        time += kFrames;
    }
    state.counters["allocations"] = double(allocations.allocations());
}
BENCHMARK(RingBufferStoreFetchCount);

// The peer of the store and fetch: the least they must do, the same bytes
// copied in and out with memcpy (the ring copies them as relaxed atomic
// words, so that a reader a ring behind races nothing).
void RingBufferPlainCopyPeer(benchmark::State &state)
{
    Blocks blocks;
    std::vector<float> ring(std::size_t(kFrames) * 2);
    plat::AudioPlaneList &in = blocks.in.prepare(kFrames);
    plat::AudioPlaneList &out = blocks.out.prepare(kFrames);
    for (auto _ : state) {
        for (quint32 c = 0; c < 2; ++c) {
            std::memcpy(ring.data() + std::size_t(c) * kFrames, in[c].data, in[c].byteSize);
            benchmark::ClobberMemory();
            std::memcpy(out[c].data, ring.data() + std::size_t(c) * kFrames, out[c].byteSize);
        }
        benchmark::DoNotOptimize(out[0].data);
    }
}
BENCHMARK(RingBufferPlainCopyPeer);

} // namespace
