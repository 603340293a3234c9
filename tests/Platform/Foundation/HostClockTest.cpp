// The host clock: monotonic nanosecond ticks and their conversions.
#include "Platform/Foundation/HostClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <limits>

using plat::HostClock;
using namespace std::chrono_literals;

namespace {

HostClock::Ticks monotonicNow()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<HostClock::Ticks>(ts.tv_sec) * 1'000'000'000u + static_cast<HostClock::Ticks>(ts.tv_nsec);
}

constexpr HostClock::Ticks kMax = std::numeric_limits<HostClock::Ticks>::max();

} // namespace

TEST(HostClockTest, NowIsTheMonotonicClockInNanoseconds)
{
    const HostClock::Ticks before = monotonicNow();
    const HostClock::Ticks now = HostClock::now();
    const HostClock::Ticks after = monotonicNow();
    EXPECT_LE(before, now);
    EXPECT_LE(now, after);
    EXPECT_EQ(HostClock::kTicksPerSecond, 1'000'000'000u);
}

TEST(HostClockTest, NowNeverGoesBackwards)
{
    HostClock::Ticks previous = HostClock::now();
    for (int i = 0; i < 100000; ++i) {
        const HostClock::Ticks next = HostClock::now();
        ASSERT_GE(next, previous);
        previous = next;
    }
}

TEST(HostClockTest, ConversionsToMillisecondsAndSeconds)
{
    struct Case
    {
        HostClock::Ticks ticks;
        std::uint64_t milliseconds;
        double seconds;
    };
    const Case cases[] = {
        {0, 0, 0.0},
        {999'999, 0, 0.000999999}, // whole milliseconds are truncated
        {1'000'000, 1, 0.001},
        {1'999'999, 1, 0.001999999},
        {1'000'000'000, 1000, 1.0}, // one second apart: 1000 ms
        {1'500'000'000, 1500, 1.5},
        {86'400'000'000'000, 86'400'000, 86400.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ticks);
        EXPECT_EQ(HostClock::toMilliseconds(c.ticks), c.milliseconds);
        EXPECT_DOUBLE_EQ(HostClock::toSeconds(c.ticks), c.seconds);
    }
    EXPECT_EQ(HostClock::toMilliseconds(kMax), kMax / 1'000'000);
}

TEST(HostClockTest, ConversionsFromMillisecondsAndSeconds)
{
    struct SecondsCase
    {
        double seconds;
        HostClock::Ticks ticks;
    };
    const SecondsCase secondsCases[] = {
        {0.0, 0},
        {1.5, 1'500'000'000},
        {0.001, 1'000'000},
        {1e-10, 0}, // below one tick: truncated
        {2.0000000009, 2'000'000'000}, // truncated, not rounded
        {-1.0, 0}, // negative
        {-0.0, 0},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {std::numeric_limits<double>::infinity(), kMax},
        {1e30, kMax}, // beyond the counter
        {-std::numeric_limits<double>::infinity(), 0},
    };
    for (const SecondsCase &c : secondsCases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(HostClock::fromSeconds(c.seconds), c.ticks);
    }

    struct MillisecondsCase
    {
        std::uint64_t milliseconds;
        HostClock::Ticks ticks;
    };
    const MillisecondsCase millisecondsCases[] = {
        {0, 0},
        {1, 1'000'000},
        {1500, 1'500'000'000},
        {kMax / 1'000'000, (kMax / 1'000'000) * 1'000'000}, // largest that fits
        {kMax / 1'000'000 + 1, kMax}, // saturates
        {kMax, kMax},
    };
    for (const MillisecondsCase &c : millisecondsCases) {
        SCOPED_TRACE(c.milliseconds);
        EXPECT_EQ(HostClock::fromMilliseconds(c.milliseconds), c.ticks);
    }
}

TEST(HostClockTest, RoundTripsThroughMilliseconds)
{
    for (std::uint64_t ms : {0ull, 1ull, 33ull, 1000ull, 123456789ull})
        EXPECT_EQ(HostClock::toMilliseconds(HostClock::fromMilliseconds(ms)), ms);
}

TEST(HostClockTest, DeadlinesAndTimeRemaining)
{
    const HostClock::Ticks before = HostClock::now();
    const HostClock::Ticks deadline = HostClock::deadlineAfter(250ms);
    const HostClock::Ticks after = HostClock::now();
    EXPECT_GE(deadline, before + 250'000'000);
    EXPECT_LE(deadline, after + 250'000'000);
    EXPECT_LE(HostClock::ticksUntil(deadline), 250'000'000u);
    EXPECT_GT(HostClock::ticksUntil(deadline), 0u);

    // A negative or zero delay is now; a past deadline has nothing left.
    const HostClock::Ticks now = HostClock::deadlineAfter(-5s);
    EXPECT_GE(now, after);
    EXPECT_LE(now, HostClock::now());
    EXPECT_EQ(HostClock::ticksUntil(before), 0u);
    EXPECT_EQ(HostClock::ticksUntil(0), 0u);

    // The largest delay does not wrap around.
    EXPECT_GE(HostClock::deadlineAfter(std::chrono::nanoseconds::max()),
              before + static_cast<HostClock::Ticks>(std::chrono::nanoseconds::max().count()));
}
