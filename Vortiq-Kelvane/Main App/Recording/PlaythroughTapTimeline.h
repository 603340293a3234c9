#pragma once
// Where each block of processed microphone sound belongs on the recording's
// timeline, as the encoding tap's queue hands the blocks over one after the
// other: each block follows the one before it, drawn a share of the way
// towards the time of the captured sound it carries (which wobbles by the
// converters' pulls from cycle to cycle); sound that is off by more than the
// resync span (sound the engine dropped or waited for after a late render
// cycle) takes its own time at once. Blocks the render thread could not hand
// over leave a gap in the blocks' frame positions: the block after them keeps
// its place after the lost length, so later sound never moves earlier.
// A block the engine rendered while its input queue had no sound for it
// (kNoSound: the microphone's sound came late) is silence that stands for no
// captured sound: it takes no place, so the late sound that follows it keeps
// its own time right after the sound before it instead of being pushed back
// by the silence (time the movie writer would keep: the sound would come
// out stretched, a little more with every late delivery).
//
// Threads: none of its own; its owner serialises the calls.
#include <QtGlobal>

#include <cmath>
#include <limits>

struct PlaythroughTapTimeline
{
    static constexpr double kResyncSeconds = 0.02;
    static constexpr double kFollowShare = 0.05;
    // The sound time of a block rendered from an empty input queue.
    static constexpr double kNoSound = -std::numeric_limits<double>::infinity();

    double next = std::numeric_limits<double>::quiet_NaN();
    qint64 nextPosition = -1; // the frame position the next block starts at, -1 before the first

    // Seconds of the block's first frame, NaN while no block carried
    // captured sound. `position` is the block's first frame among all the
    // frames the render thread tapped, handed over or not. A kNoSound block
    // after the first captured sound answers kNoSound: it is left out.
    double place(quint32 frames, double rate, double soundSeconds, qint64 position)
    {
        if (nextPosition >= 0 && position > nextPosition && rate > 0 && !std::isnan(next))
            next += double(position - nextPosition) / rate;
        nextPosition = position + qint64(frames);
        const bool noSound = soundSeconds == kNoSound;
        if (std::isnan(next)) {
            // (Before the first captured sound every block is timed by the
            // blocks before it, the empty ones too.)
            if (std::isnan(soundSeconds) || noSound)
                return std::numeric_limits<double>::quiet_NaN();
            next = soundSeconds;
        } else if (noSound) {
            return kNoSound;
        } else if (!std::isnan(soundSeconds)) {
            const double off = soundSeconds - next;
            next += std::fabs(off) > kResyncSeconds ? off : off * kFollowShare;
        }
        const double at = next;
        if (rate > 0)
            next += double(frames) / rate;
        return at;
    }
};
