#include "QLXShared/Source/Utils/HostTime.h"

#include "Platform/Foundation/HostClock.h"

#include <atomic>

extern "C" {
double QLX_USECONDS_TIMESCALE = 0;
}

namespace {

std::atomic_ref<double> timescale() { return std::atomic_ref<double>(QLX_USECONDS_TIMESCALE); }

// The ticks per second, setting them up when no host time was read yet (a
// conversion before the first qlx_useconds would otherwise divide by 0).
double ticksPerSecond()
{
    double value = timescale().load(std::memory_order_relaxed);
    if (value == 0) {
        qlx_useconds();
        value = timescale().load(std::memory_order_relaxed);
    }
    return value;
}

} // namespace

extern "C" {

std::uint64_t qlx_useconds(void)
{
    if (timescale().load(std::memory_order_relaxed) == 0)
        timescale().store(double(plat::HostClock::kTicksPerSecond), std::memory_order_relaxed);
    return plat::HostClock::now();
}

std::uint64_t qlx_time_difference_in_ms(std::uint64_t later, std::uint64_t earlier)
{
    const std::uint64_t ticks = later - earlier;
    return std::uint64_t(double(ticks) / (ticksPerSecond() / 1000.0));
}

double calculateFramesPerSecondWithWeighting(std::uint64_t *lastHostTime, double previousRate, double weighting)
{
    if (!lastHostTime)
        return 0;
    const std::uint64_t now = qlx_useconds();
    if (*lastHostTime == 0)
        *lastHostTime = now;
    const double elapsedSeconds = double(now - *lastHostTime) / ticksPerSecond();
    double rate = 0;
    if (elapsedSeconds > 0)
        rate = previousRate * weighting + (1.0 / elapsedSeconds) * (1.0 - weighting);
    *lastHostTime = now;
    return rate;
}

double calculateFramesPerSecond(std::uint64_t *lastHostTime, double previousRate)
{
    return calculateFramesPerSecondWithWeighting(lastHostTime, previousRate, double(0.9f));
}

} // extern "C"
