#include "Platform/Foundation/HostClock.h"

#include <cmath>
#include <ctime>

namespace plat {

HostClock::Ticks HostClock::now() noexcept
{
    timespec ts {};
    // CLOCK_MONOTONIC cannot fail with a valid timespec pointer.
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<Ticks>(ts.tv_sec) * kTicksPerSecond + static_cast<Ticks>(ts.tv_nsec);
}

HostClock::Ticks HostClock::fromSeconds(double seconds) noexcept
{
    if (!(seconds > 0.0))
        return 0;
    const double ticks = std::trunc(seconds * static_cast<double>(kTicksPerSecond));
    // 2^64 is the first double the counter cannot hold.
    if (ticks >= 18446744073709551616.0)
        return kMaxTicks;
    return static_cast<Ticks>(ticks);
}

HostClock::Ticks HostClock::deadlineAfter(std::chrono::nanoseconds delay) noexcept
{
    const Ticks start = now();
    if (delay.count() <= 0)
        return start;
    const Ticks span = static_cast<Ticks>(delay.count());
    return span > kMaxTicks - start ? kMaxTicks : start + span;
}

HostClock::Ticks HostClock::ticksUntil(Ticks deadline) noexcept
{
    const Ticks current = now();
    return deadline > current ? deadline - current : 0;
}

} // namespace plat
