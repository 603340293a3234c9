#pragma once
// How an audio track of a movie writer placed its sound on the track's
// timeline. Sound samples keep the times their buffers carry; these counts
// say what that took: silence written where sound was missing, sound left
// out where buffers overlapped, and the stretching that follows a source
// whose clock runs apart from the host clock.
//
// A plain value; any thread.
#include "Platform/Media/MediaTime.h"

#include <cstdint>

namespace plat {

struct SoundPlacement
{
    // The track's sample rate; the frame counts below are at this rate
    // (0 before the first buffer was placed).
    int sampleRate = 0;
    // Buffers that started later than the sound before them ended, and the
    // frames of silence written into those gaps.
    std::int64_t gapCount = 0;
    std::int64_t silenceFrames = 0;
    // Buffers that started before the sound before them ended, and the
    // frames of them left out (a buffer may be left out whole).
    std::int64_t overlapCount = 0;
    std::int64_t trimmedFrames = 0;
    // The stretching (positive) or squeezing (negative) the sound follows
    // its times with now, and the largest of either so far, as parts per
    // million of the sample rate.
    double driftCorrectionPpm = 0;
    double largestDriftCorrectionPpm = 0;

    MediaTime silenceDuration() const
    {
        return sampleRate > 0 ? MediaTime::make(silenceFrames, sampleRate) : MediaTime::zero();
    }
    MediaTime trimmedDuration() const
    {
        return sampleRate > 0 ? MediaTime::make(trimmedFrames, sampleRate) : MediaTime::zero();
    }
};

} // namespace plat
