#pragma once
// The host clock: one monotonic tick counter (CLOCK_MONOTONIC, in
// nanoseconds) that every captured frame, audio buffer, input event and timer
// of the system measures time on, with conversions to and from milliseconds
// and seconds.
//
// Threads: stateless; every function may be called from any thread.
#include "PlatformFoundationExport.h"

#include <chrono>
#include <cstdint>

namespace plat {

class PLAT_FOUNDATION_EXPORT HostClock
{
public:
    // A point on the host clock, or a span of it, in ticks.
    using Ticks = std::uint64_t;

    static constexpr Ticks kTicksPerSecond = 1'000'000'000;
    static constexpr Ticks kTicksPerMillisecond = 1'000'000;

    // The current host time. Never goes backwards, also not when the wall
    // clock is changed; it does not count time the machine spent suspended.
    static Ticks now() noexcept;

    // Whole milliseconds in a span of ticks (truncated).
    static constexpr std::uint64_t toMilliseconds(Ticks ticks) noexcept { return ticks / kTicksPerMillisecond; }
    static constexpr double toSeconds(Ticks ticks) noexcept
    {
        return static_cast<double>(ticks) / static_cast<double>(kTicksPerSecond);
    }
    static constexpr Ticks fromMilliseconds(std::uint64_t milliseconds) noexcept
    {
        return milliseconds > kMaxTicks / kTicksPerMillisecond ? kMaxTicks : milliseconds * kTicksPerMillisecond;
    }
    // Seconds to ticks, truncated; negative or NaN seconds give 0 and spans
    // beyond the counter's range give the largest tick count.
    static Ticks fromSeconds(double seconds) noexcept;

    // The host time `delay` from now; a negative delay gives now.
    static Ticks deadlineAfter(std::chrono::nanoseconds delay) noexcept;

    // The ticks from now until `deadline`, 0 when it has passed.
    static Ticks ticksUntil(Ticks deadline) noexcept;

private:
    static constexpr Ticks kMaxTicks = ~Ticks {0};
};

} // namespace plat
