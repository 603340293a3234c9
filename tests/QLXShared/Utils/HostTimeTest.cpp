// Host time on the monotonic clock: ticks, millisecond differences and the
// smoothed frame rate.
#include "QLXShared/Source/Utils/HostTime.h"

#include "Platform/Foundation/HostClock.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(HostTime, TimescaleIsTheMonotonicClocksNanoseconds)
{
    const std::uint64_t first = qlx_useconds();
    EXPECT_EQ(QLX_USECONDS_TIMESCALE, 1e9);
    const std::uint64_t clock = plat::HostClock::now();
    const std::uint64_t second = qlx_useconds();
    EXPECT_LE(first, clock);
    EXPECT_LE(clock, second);
}

struct DifferenceCase
{
    std::uint64_t later;
    std::uint64_t earlier;
    std::uint64_t ms;
};

TEST(HostTime, MillisecondDifferencesTruncate)
{
    qlx_useconds();
    const std::uint64_t base = 5'000'000'000ull;
    const DifferenceCase cases[] = {
        {base + 1'000'000'000ull, base, 1000}, // one second apart
        {base + 999'999ull, base, 0},
        {base + 1'999'999ull, base, 1},
        {base + 33'333'333ull, base, 33},
        {base, base, 0},
        {3'600'000'000'000ull + base, base, 3'600'000},
    };
    for (const DifferenceCase &c : cases)
        EXPECT_EQ(qlx_time_difference_in_ms(c.later, c.earlier), c.ms) << c.later - c.earlier << " ticks";
    // Earlier after later wraps as unsigned 64-bit, as callers of the clock expect.
    EXPECT_EQ(qlx_time_difference_in_ms(base, base + 1'000'000ull), 18446744073708ull);
}

TEST(HostTime, FrameRateFirstCallAnswersZeroAndStoresTheTime)
{
    std::uint64_t state = 0;
    EXPECT_EQ(calculateFramesPerSecond(&state, 30), 0.0);
    EXPECT_NE(state, 0u);
    EXPECT_EQ(calculateFramesPerSecond(nullptr, 30), 0.0);
    EXPECT_EQ(calculateFramesPerSecondWithWeighting(nullptr, 30, 0.5), 0.0);
}

TEST(HostTime, FrameRateBlendsTheMomentaryRate)
{
    // The previous call was (at least) 1/30 s ago: the momentary rate is at
    // most 30 and at least the time the call itself took allows.
    std::uint64_t state = qlx_useconds() - std::uint64_t(QLX_USECONDS_TIMESCALE / 30);
    const std::uint64_t before = state;
    const double rate = calculateFramesPerSecond(&state, 30);
    EXPECT_GT(state, before);
    const double weighting = double(0.9f);
    const double momentary = (rate - 30 * weighting) / (1 - weighting);
    EXPECT_GT(momentary, 0.0);
    EXPECT_LE(momentary, 30.0 + 1e-6);

    // With weighting 1 the previous rate passes through unchanged.
    std::uint64_t other = qlx_useconds() - 1'000'000;
    EXPECT_DOUBLE_EQ(calculateFramesPerSecondWithWeighting(&other, 42.5, 1.0), 42.5);
    // With weighting 0 only the momentary rate counts: 1/elapsed, elapsed >= 0.5 s.
    std::uint64_t half = qlx_useconds() - 500'000'000;
    const double pure = calculateFramesPerSecondWithWeighting(&half, 1000, 0.0);
    EXPECT_GT(pure, 0.0);
    EXPECT_LE(pure, 2.0);
}

} // namespace
