// The block ring between a render thread and a writer: blocks come out in
// order with their frames and times, short sources give silence, a full
// ring drops and counts, a block longer than a slot is refused, and a
// producer and a consumer on two threads pass every frame intact.
#include "Platform/Audio/Util/AudioBlockRing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

using plat::AudioBlockRing;
using plat::AudioPlaneList;
using plat::AudioPlaneStorage;
using plat::AudioStreamFormat;

namespace {

// Two planes: frame f of block b holds b * 1000 + f (left) and its negative.
void blockRingFill(AudioPlaneList &planes, quint32 frames, int block)
{
    for (quint32 f = 0; f < frames; ++f) {
        static_cast<float *>(planes[0].data)[f] = float(block * 1000 + int(f));
        static_cast<float *>(planes[1].data)[f] = -float(block * 1000 + int(f));
    }
}

struct BlockRingSeen
{
    quint32 frames;
    qint64 time;
    std::vector<float> left, right;
};

std::vector<BlockRingSeen> blockRingDrain(AudioBlockRing &ring)
{
    std::vector<BlockRingSeen> seen;
    ring.drain([&](const AudioPlaneList &planes, quint32 frames, qint64 time) {
        const auto *left = static_cast<const float *>(planes[0].data);
        const auto *right = static_cast<const float *>(planes[1].data);
        seen.push_back(
            {frames, time, std::vector<float>(left, left + frames), std::vector<float>(right, right + frames)});
    });
    return seen;
}

} // namespace

TEST(AudioBlockRing, BlocksComeOutInOrderAndAFullRingDropsAndCounts)
{
    AudioBlockRing ring;
    EXPECT_FALSE(ring.allocate(AudioStreamFormat::canonical(48000, 2), 0, 4));
    EXPECT_FALSE(ring.allocate(AudioStreamFormat::canonical(48000, 2), 64, 0));
    ASSERT_TRUE(ring.allocate(AudioStreamFormat::canonical(48000, 2), 64, 4));
    AudioPlaneStorage source;
    ASSERT_TRUE(source.allocate(AudioStreamFormat::canonical(48000, 2), 128));

    // Five blocks into four slots: the fifth is dropped; a long one refused.
    for (int b = 0; b < 5; ++b) {
        AudioPlaneList &planes = source.prepare(32 + quint32(b));
        blockRingFill(planes, 32 + quint32(b), b);
        EXPECT_EQ(ring.push(planes, 32 + quint32(b), 1000 * b), b < 4) << b;
    }
    EXPECT_FALSE(ring.push(source.prepare(65), 65, 0));
    EXPECT_EQ(ring.droppedBlocks(), 1u);
    EXPECT_EQ(ring.pendingBlocks(), 4u);

    std::vector<BlockRingSeen> seen = blockRingDrain(ring);
    ASSERT_EQ(seen.size(), 4u);
    for (int b = 0; b < 4; ++b) {
        SCOPED_TRACE(b);
        EXPECT_EQ(seen[b].frames, 32u + quint32(b));
        EXPECT_EQ(seen[b].time, 1000 * b);
        EXPECT_EQ(seen[b].left.back(), float(b * 1000 + 31 + b));
        EXPECT_EQ(seen[b].right.front(), -float(b * 1000));
    }
    EXPECT_EQ(ring.pendingBlocks(), 0u);
    EXPECT_TRUE(blockRingDrain(ring).empty());

    // Slots are used again after the drain; a source with one plane, or
    // short planes, gives silence where it has nothing.
    AudioPlaneList onePlane(1);
    std::vector<float> mono(16, 0.5f);
    onePlane[0] = plat::AudioPlane {1, quint32(mono.size() * sizeof(float)), mono.data()};
    ASSERT_TRUE(ring.push(onePlane, 24, 7));
    seen = blockRingDrain(ring);
    ASSERT_EQ(seen.size(), 1u);
    std::vector<float> expected(16, 0.5f);
    expected.resize(24, 0.0f);
    EXPECT_EQ(seen[0].left, expected);
    EXPECT_EQ(seen[0].right, std::vector<float>(24, 0.0f));
    EXPECT_EQ(seen[0].frames, 24u);

    // A block's presentation time reaches a consumer that takes it; one
    // pushed without it carries NaN.
    ASSERT_TRUE(ring.push(source.prepare(8), 8, 40, 1234.5));
    ASSERT_TRUE(ring.push(source.prepare(8), 8, 48));
    std::vector<std::pair<qint64, double>> times;
    EXPECT_EQ(ring.drain([&](const AudioPlaneList &, quint32, qint64 time, double seconds) {
        times.emplace_back(time, seconds);
    }),
              2u);
    ASSERT_EQ(times.size(), 2u);
    EXPECT_EQ(times[0], std::make_pair(qint64(40), 1234.5));
    EXPECT_EQ(times[1].first, 48);
    EXPECT_TRUE(std::isnan(times[1].second));
}

TEST(AudioBlockRing, AProducerAndAConsumerOnTwoThreadsPassEveryFrame)
{
    AudioBlockRing ring;
    constexpr quint32 kFrames = 128;
    constexpr int kBlocks = 20000;
    ASSERT_TRUE(ring.allocate(AudioStreamFormat::canonical(48000, 2), kFrames, 8));
    std::atomic<bool> produced {false};
    std::atomic<bool> givenUp {false};
    std::thread producer([&] {
        AudioPlaneStorage source;
        source.allocate(AudioStreamFormat::canonical(48000, 2), kFrames);
        for (int b = 0; b < kBlocks && !givenUp.load(); ++b) {
            AudioPlaneList &planes = source.prepare(kFrames);
            blockRingFill(planes, kFrames, b);
            // A render thread never waits; this one retries a full ring so
            // that every block is checked (the drops are counted all the
            // same), until the consumer has given up.
            // It sleeps rather than yields: on a busy machine a yielding
            // producer kept the consumer from the core (hundreds of millions
            // of refused pushes in a minute).
            while (!ring.push(planes, kFrames, qint64(b) * kFrames) && !givenUp.load())
                std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
        produced = true;
    });
    int next = 0;
    bool intact = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((!produced.load() || ring.pendingBlocks() > 0) && std::chrono::steady_clock::now() < deadline) {
        ring.drain([&](const AudioPlaneList &planes, quint32 frames, qint64 time) {
            const auto *left = static_cast<const float *>(planes[0].data);
            const auto *right = static_cast<const float *>(planes[1].data);
            intact = intact && frames == kFrames && time == qint64(next) * kFrames && left[0] == float(next * 1000)
                     && right[kFrames - 1] == -float(next * 1000 + 127);
            ++next;
        });
    }
    // Past the deadline the producer stops too, so the join cannot wait on a
    // full ring nobody drains.
    givenUp = true;
    producer.join();
    ring.drain([&](const AudioPlaneList &, quint32, qint64) { ++next; });
    EXPECT_TRUE(intact);
    EXPECT_EQ(next, kBlocks);
}
