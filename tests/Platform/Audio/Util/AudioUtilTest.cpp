// Stream formats, plane storage and the sample-time ring.
#include "Platform/Audio/Util/AudioPlaneStorage.h"
#include "Platform/Audio/Util/AudioRingBuffer.h"
#include "Platform/Audio/Util/AudioStreamFormat.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace plat;

namespace {

TEST(AudioStreamFormat, PlanesWordsAndSizesFollowTheFormat)
{
    struct Case
    {
        const char *name;
        AudioStreamFormat format;
        quint32 planes, channelsPerPlane, word;
        quint64 bytesFor100;
    };
    AudioStreamFormat packets;
    packets.formatID = fourCharCode("aac ");
    packets.channelsPerFrame = 2;
    packets.framesPerPacket = 1024;
    packets.bytesPerPacket = 600;
    AudioStreamFormat unknown;
    unknown.formatID = fourCharCode("xxxx");
    unknown.channelsPerFrame = 2;
    const Case cases[] = {
        {"float planar", AudioStreamFormat::canonical(48000, 6), 6, 1, 4, 400},
        {"float interleaved", AudioStreamFormat::canonical(48000, 6, true), 1, 6, 4, 2400},
        {"int16 interleaved", AudioStreamFormat::linearPCM(48000, 2, 16, false, true), 1, 2, 2, 400},
        {"int24 packed planar", AudioStreamFormat::linearPCM(48000, 2, 24, false, false), 2, 1, 3, 300},
        {"packets", packets, 1, 2, 0, 600},
        {"unknown sizes", unknown, 1, 2, 0, 800},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.format.planeCount(), c.planes) << c.name;
        EXPECT_EQ(c.format.channelsPerPlane(), c.channelsPerPlane) << c.name;
        EXPECT_EQ(c.format.sampleWordSize(), c.word) << c.name;
        EXPECT_EQ(c.format.planeByteSize(100), c.bytesFor100) << c.name;
    }
    EXPECT_TRUE(AudioStreamFormat::canonical(48000, 2).isCanonicalNonInterleavedFloat());
    EXPECT_FALSE(AudioStreamFormat::canonical(48000, 2, true).isCanonicalNonInterleavedFloat());
}

TEST(AudioPlaneStorage, HoldsZeroedPlanesAndRefusesImpossibleSizes)
{
    AudioPlaneStorage storage;
    ASSERT_TRUE(storage.allocate(AudioStreamFormat::canonical(48000, 2), 256));
    AudioPlaneList &list = storage.prepare(100);
    ASSERT_EQ(list.count(), 2u);
    EXPECT_EQ(list[0].byteSize, 400u);
    EXPECT_EQ(list[1].channelCount, 1u);
    EXPECT_EQ(static_cast<float *>(list[1].data)[99], 0.0f);
    EXPECT_TRUE(list.fits(AudioStreamFormat::canonical(48000, 2), 100));
    EXPECT_FALSE(list.fits(AudioStreamFormat::canonical(48000, 2), 101));
    EXPECT_EQ(storage.prepare(1000)[0].byteSize, 1024u) << "never beyond the capacity";
    EXPECT_FALSE(storage.allocate(AudioStreamFormat::canonical(48000, 0), 256));
    EXPECT_FALSE(storage.allocate(AudioStreamFormat::canonical(48000, 2), 0x7FFFFFFF));
    EXPECT_FALSE(storage.isAllocated());
}

// A mono ring of 16 frames, fed with sample values equal to their times.
struct RingFixture : testing::Test
{
    AudioRingBuffer ring;
    AudioPlaneStorage block;

    void SetUp() override
    {
        ring.Allocate(1, sizeof(float), 16);
        ASSERT_TRUE(block.allocate(AudioStreamFormat::canonical(48000, 1), 64));
    }
    qint32 store(quint32 frames, qint64 start)
    {
        AudioPlaneList &list = block.prepare(frames);
        for (quint32 i = 0; i < frames; ++i)
            static_cast<float *>(list[0].data)[i] = float(start + i);
        return ring.Store(&list, frames, start);
    }
    std::vector<float> fetch(quint32 frames, qint64 start, qint32 *result = nullptr)
    {
        AudioPlaneList &list = block.prepare(frames);
        const qint32 status = ring.Fetch(&list, frames, start);
        if (result)
            *result = status;
        const auto *samples = static_cast<const float *>(list[0].data);
        return std::vector<float>(samples, samples + frames);
    }
    std::pair<qint64, qint64> bounds()
    {
        qint64 start = 0, end = 0;
        EXPECT_EQ(ring.GetTimeBounds(start, end), AudioRingBuffer::kOK);
        return {start, end};
    }
};

TEST_F(RingFixture, WrapsKeepingTheNewestFrames)
{
    ASSERT_EQ(store(10, 0), 0);
    ASSERT_EQ(store(10, 10), 0);
    EXPECT_EQ(bounds(), std::make_pair(qint64(4), qint64(20)));
    EXPECT_EQ(fetch(4, 14), (std::vector<float> {14, 15, 16, 17}));
    EXPECT_EQ(store(17, 20), AudioRingBuffer::kTooMuch);
}

TEST_F(RingFixture, GapsReadAsSilenceAndGoingBackDiscards)
{
    ASSERT_EQ(store(4, 0), 0);
    ASSERT_EQ(store(4, 8), 0);
    EXPECT_EQ(fetch(12, 0), (std::vector<float> {0, 1, 2, 3, 0, 0, 0, 0, 8, 9, 10, 11}));
    ASSERT_EQ(store(2, 5), 0);
    EXPECT_EQ(bounds(), std::make_pair(qint64(5), qint64(7)));
}

TEST_F(RingFixture, FetchesOutsideTheHeldRangeReadSilenceOrAreRefused)
{
    ASSERT_EQ(store(16, 0), 0);
    ASSERT_EQ(store(4, 16), 0); // holds [4, 20)
    qint32 result = -1;
    EXPECT_EQ(fetch(4, 18, &result), (std::vector<float> {18, 19, 0, 0}));
    EXPECT_EQ(result, AudioRingBuffer::kOK);
    EXPECT_EQ(fetch(3, 2, &result), (std::vector<float> {0, 0, 4}));
    EXPECT_EQ(fetch(2, 30, &result), (std::vector<float> {0, 0}));
    fetch(24, 0, &result);
    EXPECT_EQ(result, AudioRingBuffer::kTooMuch);
}

TEST(AudioRingBuffer, AReaderOnAnotherThreadSeesConsistentFrames)
{
    AudioRingBuffer ring;
    ring.Allocate(2, sizeof(float), 4096);
    constexpr int kBlocks = 4000;
    constexpr quint32 kFrames = 256;
    std::atomic<qint64> written {0};
    std::atomic<int> checked {0};
    std::thread writer([&] {
        AudioPlaneStorage block;
        block.allocate(AudioStreamFormat::canonical(48000, 2), kFrames);
        for (int b = 0; b < kBlocks; ++b) {
            // Keep pace with the reader, so the two really overlap (but
            // never wait for it longer than a second).
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
            while (checked.load() < b / 16 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
            AudioPlaneList &list = block.prepare(kFrames);
            for (quint32 c = 0; c < 2; ++c)
                for (quint32 i = 0; i < kFrames; ++i)
                    static_cast<float *>(list[c].data)[i] = float(b * kFrames + i);
            ring.Store(&list, kFrames, qint64(b) * kFrames);
            written.store(qint64(b + 1) * kFrames, std::memory_order_release);
        }
    });
    AudioPlaneStorage out;
    out.allocate(AudioStreamFormat::canonical(48000, 2), 64);
    while (written.load(std::memory_order_acquire) < qint64(kBlocks) * kFrames) {
        qint64 start = 0, end = 0;
        if (ring.GetTimeBounds(start, end) != AudioRingBuffer::kOK || end - start < 1024)
            continue;
        // Read a little behind the writer, where it is not writing.
        const qint64 at = end - 512;
        if (ring.Fetch(&out.prepare(64), 64, at) != AudioRingBuffer::kOK)
            continue;
        // Frames the writer overwrote during the copy are not the reader's
        // to check: only a range still held afterwards must be intact.
        qint64 startAfter = 0, endAfter = 0;
        if (ring.GetTimeBounds(startAfter, endAfter) != AudioRingBuffer::kOK || at < startAfter)
            continue;
        const float first = static_cast<float *>(out.list()[0].data)[0];
        EXPECT_EQ(first, float(at));
        EXPECT_EQ(static_cast<float *>(out.list()[1].data)[63], float(at + 63));
        ++checked;
    }
    writer.join();
    EXPECT_GT(checked, 0);
}

// A reader that fetches the oldest frames while the writer laps the ring
// races it for those very slots: a fetch answers kOK only when every frame
// it hands out survived the copy whole (each of the 16 planes holds the
// frame's own time, or silence where the ring no longer held it).
TEST(AudioRingBuffer, AFetchOverwrittenDuringTheCopyIsRefused)
{
    constexpr int kChannels = 16;
    constexpr quint32 kCapacity = 1024;
    constexpr quint32 kBlock = 64;
    AudioRingBuffer ring;
    ring.Allocate(kChannels, sizeof(float), kCapacity);
    std::atomic<bool> stop {false};
    std::thread writer([&] {
        AudioPlaneStorage block;
        block.allocate(AudioStreamFormat::canonical(48000, kChannels), kBlock);
        for (qint64 time = 0; !stop.load(std::memory_order_relaxed); time += kBlock) {
            AudioPlaneList &list = block.prepare(kBlock);
            for (quint32 c = 0; c < kChannels; ++c)
                for (quint32 i = 0; i < kBlock; ++i)
                    static_cast<float *>(list[c].data)[i] = float((time + i) % 1000000);
            ring.Store(&list, kBlock, time);
        }
    });
    AudioPlaneStorage out;
    out.allocate(AudioStreamFormat::canonical(48000, kChannels), kCapacity);
    int accepted = 0;
    int torn = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (std::chrono::steady_clock::now() < deadline && torn == 0 && accepted < 20000) {
        qint64 start = 0, end = 0;
        if (ring.GetTimeBounds(start, end) != AudioRingBuffer::kOK || end - start < kCapacity / 2)
            continue;
        const auto frames = quint32(end - start);
        AudioPlaneList &list = out.prepare(frames);
        if (ring.Fetch(&list, frames, start) != AudioRingBuffer::kOK)
            continue;
        ++accepted;
        for (quint32 c = 0; c < kChannels && torn == 0; ++c)
            for (quint32 i = 0; i < frames; ++i)
                if (const float value = static_cast<const float *>(list[c].data)[i];
                    value != 0.0f && value != float((start + i) % 1000000)) {
                    ++torn;
                    break;
                }
    }
    stop = true;
    writer.join();
    EXPECT_EQ(torn, 0) << "a fetch answered kOK with frames the writer overwrote during the copy";
    EXPECT_GT(accepted, 0);
}

} // namespace
