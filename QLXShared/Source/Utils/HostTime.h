#pragma once
// Host-clock time for timers, statistics and rate measurements: the current
// host time in clock ticks (despite the name of qlx_useconds, not
// microseconds), millisecond differences and a smoothed frame rate.
//
// The host clock is plat::HostClock (CLOCK_MONOTONIC, nanoseconds), so
// QLX_USECONDS_TIMESCALE is 1e9 once qlx_useconds has run.
//
// No state of its own apart from QLX_USECONDS_TIMESCALE, which is set once
// (atomically) and never changes; every function may be called from any thread.
#include "QLXSharedExport.h"

#include <cstdint>

extern "C" {

// Host clock ticks per second; 0 until the first call of qlx_useconds.
QLXSHARED_EXPORT extern double QLX_USECONDS_TIMESCALE;

// The current host time in ticks; sets QLX_USECONDS_TIMESCALE on first use.
QLXSHARED_EXPORT std::uint64_t qlx_useconds(void);

// Whole milliseconds from `earlier` to `later` (the difference taken as an
// unsigned 64-bit count, truncated).
QLXSHARED_EXPORT std::uint64_t qlx_time_difference_in_ms(std::uint64_t later, std::uint64_t earlier);

// A frame rate smoothed over calls: *lastHostTime keeps the host time of the
// previous call (0 before the first). The first call answers 0; each later
// call answers previousRate * weighting + (1 / seconds since the previous
// call) * (1 - weighting). A null state pointer answers 0.
QLXSHARED_EXPORT double calculateFramesPerSecondWithWeighting(std::uint64_t *lastHostTime, double previousRate,
                                                              double weighting);
// The same with the weighting 0.9 in single precision (0.8999999761581421).
QLXSHARED_EXPORT double calculateFramesPerSecond(std::uint64_t *lastHostTime, double previousRate);

} // extern "C"
