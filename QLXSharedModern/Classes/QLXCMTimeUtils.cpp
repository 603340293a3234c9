#include "QLXSharedModern/Classes/QLXCMTimeUtils.h"

#include "Platform/Foundation/HostClock.h"

#include <algorithm>
#include <cstdint>

plat::MediaTime QLXCMTimeUtils::hostTimeAsCMTime()
{
    // Host ticks are nanoseconds, a timescale that fits 32 bits.
    const auto ticks = std::int64_t(plat::HostClock::now());
    return plat::MediaTime::make(ticks, std::int32_t(plat::HostClock::kTicksPerSecond))
        .convertScale(1000, plat::MediaTime::RoundingMethod::QuickTime);
}

QList<plat::MediaTime> QLXCMTimeUtils::CMTimeKeysInTimeOrder(const QList<plat::MediaTime> &keys, bool ascending)
{
    QList<plat::MediaTime> sorted = keys;
    std::sort(sorted.begin(), sorted.end(), [ascending](const plat::MediaTime &a, const plat::MediaTime &b) {
        return ascending ? a.compare(b) < 0 : a.compare(b) > 0;
    });
    return sorted;
}

QList<plat::MediaTime> QLXCMTimeUtils::CMTimeKeysInTimeOrder(const QList<plat::MediaTime> &keys)
{
    return CMTimeKeysInTimeOrder(keys, true);
}
