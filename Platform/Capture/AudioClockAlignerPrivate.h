#pragma once
// Keeps a sound card's frames on the host clock. A card counts its frames
// on its own crystal, which runs a few hundred parts per million away from
// the host clock that stamps the pictures; a track timed by its frame count
// would drift away from the pictures by about a second an hour. The aligner
// compares where the frames it has passed on say they are (their count at
// the nominal rate) with where the card's stamps say they were captured,
// smooths that difference (the stamps jitter with the stream's latency
// figure) and removes it by dropping or repeating single frames, spread
// evenly and never more than kMostCorrection of the frames. Its output is
// timed by its own frame count from one anchor on the host clock, so that
// count and time agree. A smoothed difference beyond kStepTicks (the stamps
// settling while a stream starts) is removed at once, as is a jump of the
// stamps beyond kResyncTicks (a hole: frames the card lost): forward by
// moving the anchor, which leaves a gap, backward by dropping frames, never
// by an overlap.
//
// Threads: one owner (the microphone's delivery thread); no lock.
#include "PlatformCaptureExport.h"

#include <QtCore/QByteArray>

#include <cstdint>

namespace plat {

class PLAT_CAPTURE_EXPORT AudioClockAlignerPrivate
{
public:
    // The most frames dropped or repeated, as a share of the frames passed.
    static constexpr double kMostCorrection = 0.001;
    // A difference between count and stamp beyond which the count follows the
    // stamp at once (forward) instead of being corrected gradually.
    static constexpr std::uint64_t kResyncTicks = 40'000'000;
    // A smoothed difference removed at once rather than gradually.
    static constexpr std::uint64_t kStepTicks = 12'000'000;

    AudioClockAlignerPrivate(double sampleRate, int channels);

    // Takes `frames` interleaved float frames whose first frame was captured
    // at host time `capturedAt`, and answers them corrected in *out with the
    // host time of the first frame answered.
    std::uint64_t align(const float *interleaved, std::uint64_t frames, std::uint64_t capturedAt, QByteArray *out);
    // `frames` frames were lost before the next block: their time passes.
    void skip(std::uint64_t frames);

    // Frames dropped (positive) or repeated (negative) so far.
    std::int64_t correctedFrames() const { return m_corrected; }
    // Sound lost to the track's timeline, in frames: a gap left where the
    // stamps jumped ahead (sound the card or server never delivered, or a
    // latency figure that settled later), and frames dropped at once where
    // they stepped back. Gradual drift corrections count as neither.
    std::uint64_t gapFrames() const { return m_gapFrames; }
    std::uint64_t steppedOutFrames() const { return m_steppedOutFrames; }
    // The smoothed difference of count and stamps, in ticks (positive: the
    // count runs ahead).
    double smoothedDifferenceTicks() const { return m_smoothed; }

private:
    std::uint64_t countedTime() const;

    const double m_rate;
    const int m_channels;
    bool m_anchored = false;
    std::uint64_t m_anchorHost = 0;
    std::uint64_t m_framesSinceAnchor = 0;
    double m_smoothed = 0;
    double m_pending = 0; // frames still to drop (positive) or repeat (negative)
    std::int64_t m_corrected = 0;
    std::uint64_t m_gapFrames = 0;
    std::uint64_t m_steppedOutFrames = 0;
};

} // namespace plat
