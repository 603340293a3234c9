#pragma once
// Item times inside the playback layer are whole nanoseconds.
#include "Platform/Media/MediaTime.h"
#include "Platform/Media/MediaTimeRange.h"

#include <cstdint>

namespace plat::playback {

inline constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;

inline std::int64_t toNanoseconds(const MediaTime &time)
{
    if (!time.isNumeric() || time.timescale() <= 0)
        return 0;
    const __int128 scaled = static_cast<__int128>(time.value()) * kNanosecondsPerSecond;
    const __int128 half = time.timescale() / 2;
    return static_cast<std::int64_t>(scaled >= 0 ? (scaled + half) / time.timescale()
                                                 : (scaled - half) / time.timescale());
}

inline MediaTime fromNanoseconds(std::int64_t ns) { return MediaTime::make(ns, kNanosecondsPerSecond); }

// A segment's placement in nanoseconds: source [sourceStart, +sourceDuration)
// plays over target [targetStart, +targetDuration).
struct Placement
{
    std::int64_t sourceStart = 0;
    std::int64_t sourceDuration = 0;
    std::int64_t targetStart = 0;
    std::int64_t targetDuration = 0;

    static Placement of(const MediaTimeRange &source, const MediaTimeRange &target)
    {
        return {toNanoseconds(source.start()), toNanoseconds(source.duration()), toNanoseconds(target.start()),
                toNanoseconds(target.duration())};
    }
    std::int64_t targetEnd() const { return targetStart + targetDuration; }
    std::int64_t sourceEnd() const { return sourceStart + sourceDuration; }
    bool isScaled() const { return sourceDuration != targetDuration; }
    std::int64_t toTarget(std::int64_t sourceNs) const
    {
        if (sourceDuration <= 0)
            return targetStart;
        return targetStart
               + static_cast<std::int64_t>(static_cast<__int128>(sourceNs - sourceStart) * targetDuration
                                           / sourceDuration);
    }
    std::int64_t toSource(std::int64_t targetNs) const
    {
        if (targetDuration <= 0)
            return sourceStart;
        return sourceStart
               + static_cast<std::int64_t>(static_cast<__int128>(targetNs - targetStart) * sourceDuration
                                           / targetDuration);
    }
};

} // namespace plat::playback
