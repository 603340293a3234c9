#pragma once
// The ring between a microphone's audio thread (one writer, never waiting)
// and its delivery thread (one reader). The writer overwrites what the
// reader has not taken yet once it is a whole ring ahead; the reader learns
// which frames it lost that way, also those overwritten while it copied
// them (the writer announces the end of the block it is writing before it
// writes), and never hands on a frame of a later lap.
//
// Threads: write() on the audio thread only (no lock, no allocation),
// read() on the delivery thread only; reset() while neither runs.
#include "PlatformCaptureExport.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace plat {

class PLAT_CAPTURE_EXPORT MicrophoneRingPrivate
{
public:
    // At least `frames` frames (a power of two) of `channels` channels.
    void reset(std::size_t frames, int channels);
    std::size_t capacityFrames() const { return m_capacityFrames; }

    // Audio thread: appends `frames` interleaved frames (silence for null
    // samples); answers the ring position of the first.
    std::uint64_t write(const float *samples, std::uint64_t frames);
    // The position after the last frame written.
    std::uint64_t written() const { return m_written.load(std::memory_order_acquire); }

    struct Taken
    {
        std::uint64_t lostFrames = 0; // overwritten before they were taken
        std::uint64_t firstFrame = 0; // ring position of the first frame in `out`
        std::uint64_t frames = 0; // frames in `out`
    };
    // Delivery thread: takes every frame written so far into *out.
    Taken read(std::vector<float> *out);

private:
    std::vector<float> m_ring;
    std::size_t m_capacityFrames = 0;
    int m_channels = 1;
    std::atomic<std::uint64_t> m_written {0};
    std::atomic<std::uint64_t> m_writeEnd {0}; // the end of the block being written
    std::uint64_t m_read = 0; // reader only
};

} // namespace plat
