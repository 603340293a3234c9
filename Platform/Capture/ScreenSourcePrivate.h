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

#include <cstdint>
#include <memory>

namespace plat {

// How a real-time screen grab is scheduled. Its thread sleeps to each turn
// with an absolute deadline and the least timer slack; where the process may
// (RLIMIT_RTPRIO, or CAP_SYS_NICE) it runs at real-time priority
// kRealTimePriority (SCHED_FIFO, not inherited by children), below sound
// servers' threads, else as a plain thread with a fair slice of
// kFairSliceNanoseconds. A turn that comes late is grabbed at once; turns
// whose time passed by whole intervals meanwhile are missed and reported.
struct ScreenGrabPacing
{
    static constexpr int kRealTimePriority = 1;
    static constexpr std::uint64_t kFairSliceNanoseconds = 500'000;
};

std::unique_ptr<CaptureSourcePrivate> makeScreenSource(std::shared_ptr<const CaptureScreenInput> input,
                                                       ErrorPtr *error);

} // namespace plat
