// The frame-counting ring buffer: exact counts after stores, fetches,
// resets and refusals, and the texts of its result codes.
#include "QLXShared/Source/Audio/QLXRingBuffer.h"

#include "Platform/Audio/Util/AudioPlaneStorage.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using plat::AudioStreamFormat;

namespace {

// A stereo ring of 4096 frames and 512-frame planes to store and fetch.
struct RingFixture : testing::Test
{
    QLXRingBuffer ring;
    plat::AudioPlaneStorage block;

    void SetUp() override
    {
        ring.Allocate(2, sizeof(float), 4096);
        ASSERT_TRUE(block.allocate(AudioStreamFormat::canonical(48000, 2), 8192));
    }

    qint32 store(quint32 frames, qint64 start) { return ring.Store(&block.prepare(frames), frames, start); }
    qint32 fetch(quint32 frames, qint64 start) { return ring.Fetch(&block.prepare(frames), frames, start); }
};

struct Step
{
    enum Kind { Store, Fetch, Reset, Clear } kind;
    quint32 frames;
    qint64 start;
    qint32 result;
    quint32 count;
};

struct CountCase
{
    const char *name;
    std::vector<Step> steps;
};

class RingCountTest : public RingFixture, public testing::WithParamInterface<CountCase>
{};

TEST_P(RingCountTest, CountsFramesStoredAndNotYetFetched)
{
    for (const Step &step : GetParam().steps) {
        qint32 result = 0;
        switch (step.kind) {
        case Step::Store: result = store(step.frames, step.start); break;
        case Step::Fetch: result = fetch(step.frames, step.start); break;
        case Step::Reset: ring.ResetNumberOfFramesInBuffer(); break;
        case Step::Clear: ring.Clear(); break;
        }
        EXPECT_EQ(result, step.result);
        EXPECT_EQ(ring.NumberOfFramesInBuffer(), step.count);
        EXPECT_EQ(ring.NumberOfUnreadFramesInBuffer(), ring.GetCapacityFrames() - step.count);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, RingCountTest,
    testing::Values(
        CountCase {
            "StoreStoreFetch",
            {{Step::Store, 512, 1000, 0, 512}, {Step::Store, 512, 1512, 0, 1024}, {Step::Fetch, 256, 1000, 0, 768}}},
        CountCase {"NeverAboveCapacity",
                   {{Step::Store, 4096, 0, 0, 4096},
                    {Step::Store, 4096, 4096, 0, 4096},
                    {Step::Store, 512, 8192, 0, 4096},
                    {Step::Fetch, 512, 8192, 0, 0}}},
        CountCase {"ResetRestartsAtTheNextStore",
                   {{Step::Store, 512, 0, 0, 512},
                    {Step::Reset, 0, 0, 0, 0},
                    {Step::Store, 256, 512, 0, 256},
                    {Step::Fetch, 128, 512, 0, 128}}},
        CountCase {"FetchBeforeAnyStoreKeepsItsPosition", {{Step::Fetch, 100, 0, 0, 0}, {Step::Store, 512, 0, 0, 412}}},
        CountCase {"RefusedStoreChangesNothing", {{Step::Store, 512, 0, 0, 512}, {Step::Store, 5000, 512, 3, 512}}},
        // After the wrap the ring holds [512, 4608); a fetch over both ends is refused.
        CountCase {
            "RefusedFetchChangesNothing",
            {{Step::Store, 4096, 0, 0, 4096}, {Step::Store, 512, 4096, 0, 4096}, {Step::Fetch, 5000, 0, 3, 4096}}},
        CountCase {"ClearStopsCounting",
                   {{Step::Store, 512, 0, 0, 512}, {Step::Clear, 0, 0, 0, 0}, {Step::Fetch, 512, 0, 0, 0}}},
        CountCase {"FetchPastTheStoreEndCountsZero", {{Step::Store, 512, 0, 0, 512}, {Step::Fetch, 512, 600, 0, 0}}}),
    [](const testing::TestParamInfo<CountCase> &info) { return std::string(info.param.name); });

TEST_F(RingFixture, ResetKeepsTheFramesThatWereStored)
{
    auto *samples = static_cast<float *>(block.prepare(512)[0].data);
    for (int i = 0; i < 512; ++i)
        samples[i] = float(i);
    ASSERT_EQ(ring.Store(&block.list(), 512, 0), 0);
    ring.ResetNumberOfFramesInBuffer();
    EXPECT_EQ(ring.NumberOfFramesInBuffer(), 0u);
    plat::AudioPlaneStorage out;
    ASSERT_TRUE(out.allocate(AudioStreamFormat::canonical(48000, 2), 512));
    ASSERT_EQ(ring.Fetch(&out.prepare(512), 512, 0), 0);
    EXPECT_EQ(static_cast<float *>(out.list()[0].data)[511], 511.0f);
}

TEST_F(RingFixture, EmptyRingHasItsWholeCapacityUnread)
{
    EXPECT_EQ(ring.GetCapacityFrames(), 4096u);
    EXPECT_EQ(ring.NumberOfUnreadFramesInBuffer(), 4096u);
    QLXRingBuffer rounded;
    rounded.Allocate(1, 4, 1000);
    EXPECT_EQ(rounded.NumberOfUnreadFramesInBuffer(), 1024u);
}

TEST(QLXRingBuffer, DescribesItsResultCodes)
{
    EXPECT_STREQ(QLXRingBuffer::ErrorCodeDescription(3),
                 "Too Much: fetch start time is earlier than buffer start time and fetch end time is later than buffer "
                 "end time");
    EXPECT_STREQ(QLXRingBuffer::ErrorCodeDescription(4),
                 "CPU overload, the reader is unable to get enough CPU cycles to capture a consistent snapshot of the "
                 "time bounds");
    for (qint32 code : {0, 1, 2, -1, 99})
        EXPECT_STREQ(QLXRingBuffer::ErrorCodeDescription(code), "OK");
}

TEST(QLXRingBuffer, IsDeletedThroughItsBase)
{
    std::unique_ptr<plat::AudioRingBuffer> ring = std::make_unique<QLXRingBuffer>();
    ring->Allocate(2, 4, 256);
    plat::AudioPlaneStorage block;
    ASSERT_TRUE(block.allocate(AudioStreamFormat::canonical(48000, 2), 64));
    EXPECT_EQ(ring->Store(&block.prepare(64), 64, 0), 0);
    EXPECT_EQ(static_cast<QLXRingBuffer &>(*ring).NumberOfFramesInBuffer(), 64u);
    ring.reset();
}

} // namespace
