// The microphone's ring with a real writer thread that laps the reader over
// and over: every frame handed on is the frame written at its position
// (never one of a later lap written while it was copied), and every frame
// written is either handed on or counted as lost.
#include "Platform/Capture/MicrophoneRingPrivate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace plat;

namespace {

// The value written at a ring position: exact in a float.
float microphoneRingValueAt(std::uint64_t position) { return float(position & 0xFFFFFFu); }

} // namespace

TEST(CaptureMicrophoneRing, AReaderLappedWhileCopyingHandsOnNoOverwrittenFrame)
{
    MicrophoneRingPrivate ring;
    ring.reset(1024, 2);
    ASSERT_EQ(ring.capacityFrames(), 1024u);
    constexpr std::uint64_t kBlockFrames = 240;
    constexpr std::uint64_t kTotalFrames = kBlockFrames * 150'000;
    std::atomic<bool> done {false};
    std::thread writer([&] {
        std::vector<float> block(kBlockFrames * 2);
        for (std::uint64_t position = 0; position < kTotalFrames; position += kBlockFrames) {
            for (std::uint64_t i = 0; i < kBlockFrames; ++i) {
                block[i * 2] = microphoneRingValueAt(position + i);
                block[i * 2 + 1] = -microphoneRingValueAt(position + i);
            }
            ring.write(block.data(), kBlockFrames);
        }
        done.store(true);
    });
    std::vector<float> taken;
    std::uint64_t handedOn = 0;
    std::uint64_t lost = 0;
    std::uint64_t expectedNext = 0;
    std::uint64_t wrong = 0;
    std::uint64_t overwrittenWhileCopied = 0;
    bool finished = false;
    while (!finished) {
        finished = done.load();
        const MicrophoneRingPrivate::Taken result = ring.read(&taken);
        ASSERT_EQ(result.firstFrame, expectedNext + result.lostFrames) << "frames are lost or handed on, in order";
        if (result.lostFrames != 0 && result.lostFrames < ring.capacityFrames() / 2)
            ++overwrittenWhileCopied; // not the half-ring jump of a reader a whole ring behind
        for (std::uint64_t i = 0; i < result.frames; ++i) {
            const float expected = microphoneRingValueAt(result.firstFrame + i);
            if (taken[i * 2] != expected || taken[i * 2 + 1] != -expected)
                ++wrong;
        }
        handedOn += result.frames;
        lost += result.lostFrames;
        expectedNext = result.firstFrame + result.frames;
    }
    writer.join();
    EXPECT_EQ(wrong, 0u) << "frames of a later lap were handed on";
    EXPECT_EQ(handedOn + lost, kTotalFrames);
    EXPECT_GT(lost, 0u) << "the writer lapped the reader";
    RecordProperty("overwrittenWhileCopied", int(overwrittenWhileCopied));
}
