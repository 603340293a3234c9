#pragma once
// Sources of screen inputs: the X server's root window grabbed over XShm,
// or a registered synthetic screen. Both crop and scale through
// ScreenFrameScalerPrivate into pooled, shared-memory-backed pixel buffers.
//
// Threads: each running source owns one grab thread (real-time pacing, see
// ScreenGrabPacing) that alone touches its X connection, segments, scaler and pool; a scripted
// synthetic screen grabs on the thread that calls SyntheticScreen::emitNext
// instead, serialised by the source's grab mutex.
#include "Platform/Capture/CaptureScreenInput.h"
#include "Platform/Capture/CaptureSourcePrivate.h"
#include "Platform/Foundation/HostClock.h"

#include <cstdint>
#include <memory>

namespace plat {

// How a real-time screen grab keeps to its grid of turns, one an interval
// apart. A turn is grabbed when it comes and stamped with the time of its
// grab. A turn that came late (the grab thread waited for a core, or the X
// server for its reply) is grabbed at once, and the turns whose time passed
// meanwhile follow one after another, each stamped with its own grab's
// time, until the grab is back on its grid: a picture a little late is
// better than none. The grab never runs ahead of the grid, so it makes no
// more pictures than there are turns. Of a longer stall only the last
// kMostCaughtUpTurns turns are grabbed; those before are missed and
// reported, with the times they were due.
struct PLAT_CAPTURE_EXPORT ScreenGrabPacing
{
    static constexpr int kRealTimePriority = 1;
    static constexpr std::uint64_t kFairSliceNanoseconds = 500'000;
    static constexpr std::uint64_t kMostCaughtUpTurns = 6;
    // Caught-up grabs follow each other no closer than this (a movie's clock
    // tells times a hundred thousandth of a second apart at best).
    static constexpr HostClock::Ticks kLeastSpacing = 1'000'000;

    struct Next
    {
        HostClock::Ticks due = 0; // the next turn to grab
        HostClock::Ticks firstMissed = 0; // the first turn given up, when any
        std::uint64_t missed = 0; // turns given up, an interval apart
    };
    // After the grab of the turn due at `due`, at host time `now`.
    static Next next(HostClock::Ticks due, HostClock::Ticks interval, HostClock::Ticks now);
};

std::unique_ptr<CaptureSourcePrivate> makeScreenSource(std::shared_ptr<const CaptureScreenInput> input,
                                                       ErrorPtr *error);

} // namespace plat
