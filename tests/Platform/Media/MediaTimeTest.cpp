// Exact media-time arithmetic: construction, rounding, sums, products,
// ordering, texts and the dictionary form.
#include "Platform/Media/MediaTime.h"

#include <gtest/gtest.h>

#include <QtCore/QDebug>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <unordered_set>
#include <vector>

using plat::MediaTime;
using Method = MediaTime::RoundingMethod;

namespace {

constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kInt64Min = std::numeric_limits<std::int64_t>::min();
constexpr std::uint32_t kValid = MediaTime::Valid;
constexpr std::uint32_t kRounded = MediaTime::Valid | MediaTime::HasBeenRounded;

// Every field, so 1/2 and 2/4 are told apart.
struct Fields
{
    std::int64_t value;
    std::int32_t timescale;
    std::uint32_t flags;
    std::int64_t epoch = 0;
};

::testing::AssertionResult hasFields(const MediaTime &t, const Fields &f)
{
    if (t.value() == f.value && t.timescale() == f.timescale && t.flags() == f.flags && t.epoch() == f.epoch)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << t.value() << "/" << t.timescale() << " flags " << t.flags()
                                         << " epoch " << t.epoch() << " (" << t.description().toStdString()
                                         << "), expected " << f.value << "/" << f.timescale << " flags " << f.flags
                                         << " epoch " << f.epoch;
}

// Fields of the special values.
const Fields kInvalidFields {0, 0, 0};
const Fields kPlusInfFields {0, 0, MediaTime::Valid | MediaTime::PositiveInfinity};
const Fields kMinusInfFields {0, 0, MediaTime::Valid | MediaTime::NegativeInfinity};
const Fields kIndefiniteFields {0, 0, MediaTime::Valid | MediaTime::Indefinite};

MediaTime t(std::int64_t value, std::int32_t timescale, std::int64_t epoch = 0)
{
    return MediaTime::make(value, timescale, epoch);
}

MediaTime rounded(std::int64_t value, std::int32_t timescale)
{
    return MediaTime::fromFields(value, timescale, kRounded, 0).value();
}

} // namespace

TEST(MediaTime, ConstantsAndMakeHoldTheirFields)
{
    EXPECT_TRUE(hasFields(MediaTime(), kInvalidFields));
    EXPECT_TRUE(hasFields(MediaTime::invalid(), kInvalidFields));
    EXPECT_TRUE(hasFields(MediaTime::zero(), {0, 1, kValid}));
    EXPECT_TRUE(hasFields(MediaTime::positiveInfinity(), kPlusInfFields));
    EXPECT_TRUE(hasFields(MediaTime::negativeInfinity(), kMinusInfFields));
    EXPECT_TRUE(hasFields(MediaTime::indefinite(), kIndefiniteFields));
    EXPECT_TRUE(hasFields(t(1001, 30000), {1001, 30000, kValid}));
    EXPECT_TRUE(hasFields(t(-7, 3, 5), {-7, 3, kValid, 5}));
    // A timescale of zero or below cannot hold a time.
    EXPECT_TRUE(hasFields(t(1, 0), kInvalidFields));
    EXPECT_TRUE(hasFields(t(1, -600), kInvalidFields));

    EXPECT_TRUE(MediaTime::zero().isNumeric());
    EXPECT_FALSE(MediaTime::positiveInfinity().isNumeric());
    EXPECT_TRUE(MediaTime::positiveInfinity().isInfinite());
    EXPECT_TRUE(MediaTime::negativeInfinity().isNegativeInfinity());
    EXPECT_FALSE(MediaTime::negativeInfinity().isPositiveInfinity());
    EXPECT_TRUE(MediaTime::indefinite().isIndefinite());
    EXPECT_FALSE(MediaTime::invalid().isValid());
    EXPECT_FALSE(MediaTime::invalid().isIndefinite());
}

TEST(MediaTime, MakeWithSecondsRoundsHalfAwayFromZeroAndFlagsInexactResults)
{
    struct Case
    {
        double seconds;
        std::int32_t timescale;
        Fields expected;
    };
    const std::vector<Case> cases = {
        {1.5, 100000, {150000, 100000, kValid}},
        {2.000004, 100000, {200000, 100000, kRounded}}, // keyframe grid of 10 us
        {2.000006, 100000, {200001, 100000, kRounded}},
        {0.1, 1000, {100, 1000, kValid}}, // 100/1000 reads back as 0.1 exactly
        {1.0 / 3.0, 1000, {333, 1000, kRounded}},
        {0.5, 1, {1, 1, kRounded}},
        {-0.5, 1, {-1, 1, kRounded}},
        {2.5, 1, {3, 1, kRounded}},
        {-2.5, 1, {-3, 1, kRounded}},
        {0.0004, 1000, {0, 1000, kRounded}},
        {0.0005, 1000, {1, 1000, kRounded}},
        {-0.0005, 1000, {-1, 1000, kRounded}},
        {4.0, 1000, {4000, 1000, kValid}},
        {0.0, 600, {0, 600, kValid}},
        // Too large for the preferred timescale: halved until it fits.
        {1e10, 1000000000, {5000000000000000000, 500000000, kValid}},
        // Too large even at timescale 1.
        {1e19, 1000, kPlusInfFields},
        {-1e300, 1000, kMinusInfFields},
        {std::numeric_limits<double>::infinity(), 600, kPlusInfFields},
        {-std::numeric_limits<double>::infinity(), 600, kMinusInfFields},
        {std::nan(""), 600, kInvalidFields},
        {1.0, 0, kInvalidFields},
        {1.0, -1000, kInvalidFields},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.seconds << " s at " << c.timescale);
        EXPECT_TRUE(hasFields(MediaTime::makeWithSeconds(c.seconds, c.timescale), c.expected));
    }
}

// Keyframes live on a 1/100000 s grid; value queries are rounded to whole
// milliseconds and then compared exactly with the keyframe times.
TEST(MediaTime, MillisecondQueriesCompareExactlyWithKeyframeTimes)
{
    const MediaTime keyframe = MediaTime::makeWithSeconds(1.25, 100000);
    EXPECT_TRUE(hasFields(keyframe, {125000, 100000, kValid}));
    EXPECT_EQ(MediaTime::makeWithSeconds(1.2504, 1000).compare(keyframe), 0);
    EXPECT_EQ(MediaTime::makeWithSeconds(1.2496, 1000).compare(keyframe), 0);
    EXPECT_EQ(MediaTime::makeWithSeconds(1.2494, 1000).compare(keyframe), -1);
    EXPECT_EQ(MediaTime::makeWithSeconds(1.2506, 1000).compare(keyframe), 1);

    // A keyframe between two milliseconds is never equal to a query.
    const MediaTime between = MediaTime::makeWithSeconds(2.00005, 100000);
    EXPECT_TRUE(hasFields(between, {200005, 100000, kValid})); // reads back as 2.00005
    EXPECT_EQ(MediaTime::makeWithSeconds(2.0, 1000).compare(between), -1);
    EXPECT_EQ(MediaTime::makeWithSeconds(2.001, 1000).compare(between), 1);
    EXPECT_DOUBLE_EQ(between.seconds(), 2.00005);
}

TEST(MediaTime, SecondsOfEveryKind)
{
    EXPECT_DOUBLE_EQ(t(1, 3).seconds(), 1.0 / 3.0);
    EXPECT_DOUBLE_EQ(t(-1001, 30000).seconds(), -1001.0 / 30000.0);
    EXPECT_DOUBLE_EQ(t(5, 1, 7).seconds(), 5.0); // the epoch plays no part
    EXPECT_TRUE(std::isnan(MediaTime::invalid().seconds()));
    EXPECT_TRUE(std::isnan(MediaTime::indefinite().seconds()));
    EXPECT_EQ(MediaTime::positiveInfinity().seconds(), std::numeric_limits<double>::infinity());
    EXPECT_EQ(MediaTime::negativeInfinity().seconds(), -std::numeric_limits<double>::infinity());
}

TEST(MediaTime, ConvertScaleRoundsByEachMethod)
{
    struct Case
    {
        std::int64_t value;
        std::int32_t timescale;
        std::int32_t newTimescale;
        Method method;
        std::int64_t expected;
        bool inexact;
    };
    const std::vector<Case> cases = {
        // Half away from zero (the default).
        {5, 10, 1, Method::RoundHalfAwayFromZero, 1, true},
        {-5, 10, 1, Method::RoundHalfAwayFromZero, -1, true},
        {14, 10, 1, Method::RoundHalfAwayFromZero, 1, true},
        {15, 10, 1, Method::RoundHalfAwayFromZero, 2, true},
        {-15, 10, 1, Method::RoundHalfAwayFromZero, -2, true},
        {-14, 10, 1, Method::RoundHalfAwayFromZero, -1, true},
        {1001, 30000, 1000, Method::RoundHalfAwayFromZero, 33, true},
        {20, 10, 1, Method::RoundHalfAwayFromZero, 2, false},
        {3, 1, 1000, Method::RoundHalfAwayFromZero, 3000, false},
        // Toward zero.
        {19, 10, 1, Method::RoundTowardZero, 1, true},
        {-19, 10, 1, Method::RoundTowardZero, -1, true},
        {-1, 3000, 1000, Method::RoundTowardZero, 0, true},
        // Away from zero.
        {11, 10, 1, Method::RoundAwayFromZero, 2, true},
        {-11, 10, 1, Method::RoundAwayFromZero, -2, true},
        // Toward +infinity and -infinity.
        {11, 10, 1, Method::RoundTowardPositiveInfinity, 2, true},
        {-19, 10, 1, Method::RoundTowardPositiveInfinity, -1, true},
        {19, 10, 1, Method::RoundTowardNegativeInfinity, 1, true},
        {-11, 10, 1, Method::RoundTowardNegativeInfinity, -2, true},
        // QuickTime: toward zero to a coarser timescale, away from zero to a finer
        // one, and a negative time never becomes zero.
        {19, 10, 1, Method::QuickTime, 1, true},
        {-19, 10, 1, Method::QuickTime, -1, true},
        {1, 3000, 1000, Method::QuickTime, 0, true},
        {-1, 3000, 1000, Method::QuickTime, -1, true},
        {1, 3, 10, Method::QuickTime, 4, true},
        {-1, 3, 10, Method::QuickTime, -4, true},
        {1, 3, 6, Method::QuickTime, 2, false},
        // Host time in nanoseconds to milliseconds.
        {1234567999999, 1000000000, 1000, Method::QuickTime, 1234567, true},
        // The largest value, exactly, through a 128-bit intermediate.
        {kInt64Max, 1000000000, 1000000, Method::RoundHalfAwayFromZero, 9223372036854776, true},
        {kInt64Max, 1000000000, 1000000, Method::RoundTowardZero, 9223372036854775, true},
        {kInt64Min, 1000000000, 1000000, Method::RoundHalfAwayFromZero, -9223372036854776, true},
        {kInt64Min, 1000000000, 1000000, Method::RoundTowardNegativeInfinity, -9223372036854776, true},
        {kInt64Min, 1000000000, 1000000, Method::RoundTowardPositiveInfinity, -9223372036854775, true},
        // Half cases at the edge of 64 bits: 2^63 - 1 halves is half away from 2^62 - 1.
        {kInt64Max, 2, 1, Method::RoundHalfAwayFromZero, std::int64_t(1) << 62, true},
        {kInt64Min + 1, 2, 1, Method::RoundHalfAwayFromZero, -(std::int64_t(1) << 62), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << "/" << c.timescale << " -> " << c.newTimescale << " method "
                                        << int(c.method));
        const MediaTime converted = t(c.value, c.timescale).convertScale(c.newTimescale, c.method);
        EXPECT_TRUE(hasFields(converted, {c.expected, c.newTimescale, c.inexact ? kRounded : kValid}));
    }
    // The default method rounds half away from zero.
    EXPECT_TRUE(hasFields(t(25, 10).convertScale(1), {3, 1, kRounded}));
}

TEST(MediaTime, ConvertScaleEdges)
{
    // Re-expressing a rounded time in its own timescale clears the flag.
    const MediaTime third = MediaTime::makeWithSeconds(1.0 / 3.0, 1000);
    ASSERT_TRUE(third.hasBeenRounded());
    EXPECT_TRUE(hasFields(third.convertScale(1000, Method::RoundTowardZero), {333, 1000, kValid}));
    // The epoch is kept.
    EXPECT_TRUE(hasFields(t(3, 2, 9).convertScale(4), {6, 4, kValid, 9}));
    // Overflow at the requested timescale.
    EXPECT_TRUE(hasFields(t(kInt64Max, 1).convertScale(1000), kPlusInfFields));
    EXPECT_TRUE(hasFields(t(kInt64Min, 1).convertScale(2), kMinusInfFields));
    // Bad timescales and non-numeric times.
    EXPECT_TRUE(hasFields(t(1, 2).convertScale(0), kInvalidFields));
    EXPECT_TRUE(hasFields(t(1, 2).convertScale(-10), kInvalidFields));
    EXPECT_TRUE(hasFields(MediaTime::positiveInfinity().convertScale(600), kPlusInfFields));
    EXPECT_TRUE(hasFields(MediaTime::negativeInfinity().convertScale(600), kMinusInfFields));
    EXPECT_TRUE(hasFields(MediaTime::indefinite().convertScale(600), kIndefiniteFields));
    EXPECT_TRUE(hasFields(MediaTime::invalid().convertScale(600), kInvalidFields));
}

TEST(MediaTime, AddAndSubtractNumericTimes)
{
    struct Case
    {
        MediaTime a;
        MediaTime b;
        Fields sum;
        Fields difference;
    };
    const std::vector<Case> cases = {
        // Same timescale: kept.
        {t(1001, 30000), t(1001, 30000), {2002, 30000, kValid}, {0, 30000, kValid}},
        // Different timescales: least common multiple.
        {t(1, 3), t(1, 6), {3, 6, kValid}, {1, 6, kValid}},
        {t(1, 1000), t(1, 100000), {101, 100000, kValid}, {99, 100000, kValid}},
        {t(1, 4), t(1, 6), {5, 12, kValid}, {1, 12, kValid}},
        {t(-3, 2), t(1, 3), {-7, 6, kValid}, {-11, 6, kValid}},
        // Common multiple above the largest timescale: that timescale, rounded.
        {t(1, 999999937), t(1, 999999929), {2, 1000000000, kRounded}, {0, 1000000000, kRounded}},
        // A rounded operand marks the result.
        {rounded(1, 3), t(1, 3), {2, 3, kRounded}, {0, 3, kRounded}},
        // Too large for the timescale: halved until the value fits.
        {t(kInt64Max, 2), t(kInt64Max, 2), {kInt64Max, 1, kValid}, {0, 2, kValid}},
        {t(kInt64Max, 1000), t(1, 1000), {4611686018427387904, 500, kValid}, {kInt64Max - 1, 1000, kValid}},
        // -2^63 - 1 thousandths: halved to 500 and rounded half away from zero.
        {t(kInt64Min, 1000), t(1, 1000), {kInt64Min + 1, 1000, kValid}, {-4611686018427387905, 500, kRounded}},
        // Too large at any timescale: infinity of the right sign.
        {t(kInt64Max, 1), t(1, 1), kPlusInfFields, {kInt64Max - 1, 1, kValid}},
        {t(kInt64Min, 1), t(-1, 1), kMinusInfFields, {kInt64Min + 1, 1, kValid}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.a.description().toStdString() << " and "
                                        << c.b.description().toStdString());
        EXPECT_TRUE(hasFields(c.a.add(c.b), c.sum));
        EXPECT_TRUE(hasFields(c.a + c.b, c.sum));
        EXPECT_TRUE(hasFields(c.a.subtract(c.b), c.difference));
        EXPECT_TRUE(hasFields(c.a - c.b, c.difference));
    }
}

TEST(MediaTime, AddAndSubtractSpecialOperands)
{
    const MediaTime inf = MediaTime::positiveInfinity();
    const MediaTime minusInf = MediaTime::negativeInfinity();
    const MediaTime indef = MediaTime::indefinite();
    const MediaTime bad = MediaTime::invalid();
    const MediaTime five = t(5, 1);
    struct Case
    {
        const char *name;
        MediaTime a;
        MediaTime b;
        Fields sum;
        Fields difference;
    };
    const std::vector<Case> cases = {
        {"+inf, +inf", inf, inf, kPlusInfFields, kInvalidFields},
        {"+inf, -inf", inf, minusInf, kInvalidFields, kPlusInfFields},
        {"-inf, +inf", minusInf, inf, kInvalidFields, kMinusInfFields},
        {"-inf, -inf", minusInf, minusInf, kMinusInfFields, kInvalidFields},
        {"+inf, 5", inf, five, kPlusInfFields, kPlusInfFields},
        {"5, +inf", five, inf, kPlusInfFields, kMinusInfFields},
        {"5, -inf", five, minusInf, kMinusInfFields, kPlusInfFields},
        {"indefinite, 5", indef, five, kIndefiniteFields, kIndefiniteFields},
        {"5, indefinite", five, indef, kIndefiniteFields, kIndefiniteFields},
        {"indefinite, +inf", indef, inf, kPlusInfFields, kMinusInfFields},
        {"indefinite, indefinite", indef, indef, kIndefiniteFields, kIndefiniteFields},
        {"invalid, 5", bad, five, kInvalidFields, kInvalidFields},
        {"5, invalid", five, bad, kInvalidFields, kInvalidFields},
        {"invalid, +inf", bad, inf, kInvalidFields, kInvalidFields},
        {"indefinite, invalid", indef, bad, kInvalidFields, kInvalidFields},
        // Epochs: a duration (epoch 0) moves a time within its epoch; two
        // different epochs cannot be combined; one epoch less itself is a duration.
        {"epoch 1, epoch 0", t(3, 1, 1), t(1, 1), {4, 1, kValid, 1}, {2, 1, kValid, 1}},
        {"epoch 0, epoch 1", t(3, 1), t(1, 1, 1), {4, 1, kValid, 1}, {2, 1, kValid, 1}},
        {"epoch 1, epoch 2", t(3, 1, 1), t(1, 1, 2), kInvalidFields, kInvalidFields},
        {"epoch 2, epoch 2", t(3, 1, 2), t(1, 1, 2), {4, 1, kValid}, {2, 1, kValid}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(hasFields(c.a.add(c.b), c.sum));
        EXPECT_TRUE(hasFields(c.a.subtract(c.b), c.difference));
    }
}

TEST(MediaTime, MultiplyByInteger)
{
    struct Case
    {
        MediaTime time;
        std::int32_t multiplier;
        Fields expected;
    };
    const std::vector<Case> cases = {
        {t(1001, 30000), 3, {3003, 30000, kValid}},
        {t(1001, 30000), -2, {-2002, 30000, kValid}},
        {t(7, 600), 0, {0, 600, kValid}},
        {t(2, 3, 4), 5, {10, 3, kValid, 4}},
        {rounded(1, 3), 2, {2, 3, kRounded}},
        // Overflow: the timescale is halved until the product fits.
        {t(kInt64Max, 1000), 2, {kInt64Max, 500, kValid}},
        {t((std::int64_t(1) << 62) + 1, 3), 2, {3074457345618258603, 1, kRounded}},
        {t(kInt64Max, 1), 2, kPlusInfFields},
        {t(kInt64Max, 1), -2, kMinusInfFields},
        {t(kInt64Min, 1), -1, kPlusInfFields},
        // Special operands.
        {MediaTime::positiveInfinity(), -1, kMinusInfFields},
        {MediaTime::negativeInfinity(), -3, kPlusInfFields},
        {MediaTime::positiveInfinity(), 0, kPlusInfFields},
        {MediaTime::indefinite(), 2, kIndefiniteFields},
        {MediaTime::invalid(), 2, kInvalidFields},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.time.description().toStdString() << " x " << c.multiplier);
        EXPECT_TRUE(hasFields(c.time.multiply(c.multiplier), c.expected));
    }
}

TEST(MediaTime, MultiplyByFloat64)
{
    struct Case
    {
        MediaTime time;
        double multiplier;
        Fields expected;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<Case> cases = {
        {t(600, 600), 0.5, {300, 600, kValid}}, // half a duration
        {t(1001, 30000), 0.5, {501, 30000, kRounded}}, // 500.5 rounds away from zero
        {t(-1001, 30000), 0.5, {-501, 30000, kRounded}},
        {t(3, 100000), 0.1, {0, 100000, kRounded}},
        {t(5, 1), 0.3, {2, 1, kRounded}}, // 5 x 0.3 is 1.5 in double precision
        {t(10, 1000, 3), 2.0, {20, 1000, kValid, 3}},
        {rounded(4, 1000), 0.5, {2, 1000, kRounded}},
        {t(7, 1000), 0.0, {0, 1000, kValid}},
        {t(7, 1000), -1.0, {-7, 1000, kValid}},
        // Overflow: halved until the product fits (2^65 thousandths = 2^62/125).
        {t(kInt64Max, 1000), 4.0, {std::int64_t(1) << 62, 125, kRounded}},
        {t(kInt64Max, 1), 1e10, kPlusInfFields},
        {t(kInt64Max, 1), -1e10, kMinusInfFields},
        {t(5, 1), inf, kPlusInfFields},
        {t(5, 1), -inf, kMinusInfFields},
        {t(0, 1), inf, kInvalidFields},
        {t(5, 1), std::nan(""), kInvalidFields},
        {MediaTime::positiveInfinity(), -0.5, kMinusInfFields},
        {MediaTime::negativeInfinity(), 2.0, kMinusInfFields},
        {MediaTime::indefinite(), 0.5, kIndefiniteFields},
        {MediaTime::invalid(), 0.5, kInvalidFields},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.time.description().toStdString() << " x " << c.multiplier);
        EXPECT_TRUE(hasFields(c.time.multiplyByFloat64(c.multiplier), c.expected));
    }
}

TEST(MediaTime, MultiplyByRatioKeepsTheExactValue)
{
    struct Case
    {
        MediaTime time;
        std::int32_t multiplier;
        std::int32_t divisor;
        Fields expected;
    };
    const std::vector<Case> cases = {
        {t(10, 30), 1, 2, {5, 30, kValid}}, // exact at the own timescale
        {t(1, 1), 1, 3, {1, 3, kValid}}, // exact at a multiple of it
        {t(1, 600), 1, 7, {1, 4200, kValid}},
        {t(7, 600), 1, -7, {-1, 600, kValid}},
        {t(-7, 600), -1, 7, {1, 600, kValid}},
        {t(1, 30000), 1001, 1, {1001, 30000, kValid}},
        {t(0, 600), 5, 3, {0, 600, kValid}},
        // No exact timescale up to the largest one: rounded there.
        {t(1, 1), 1, 999999937, {1, 999999937, kValid}},
        {t(1000, 3), 1, 999999937, {333, 1000000000, kRounded}},
        {t(2, 3), 1, 1000000007, {1, 1000000000, kRounded}},
        // Overflow: halved.
        {t(kInt64Max, 1), 2, 1, kPlusInfFields},
        {t(kInt64Max, 2), 2, 1, {kInt64Max, 1, kValid}},
        // Special operands.
        {t(5, 1), 1, 0, kInvalidFields},
        {MediaTime::positiveInfinity(), -1, 2, kMinusInfFields},
        {MediaTime::positiveInfinity(), -1, -2, kPlusInfFields},
        {MediaTime::negativeInfinity(), 1, -2, kPlusInfFields},
        {MediaTime::indefinite(), 1, 2, kIndefiniteFields},
        {MediaTime::invalid(), 1, 2, kInvalidFields},
        {MediaTime::positiveInfinity(), 1, 0, kInvalidFields},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.time.description().toStdString() << " x " << c.multiplier << " / "
                                        << c.divisor);
        EXPECT_TRUE(hasFields(c.time.multiplyByRatio(c.multiplier, c.divisor), c.expected));
    }
}

TEST(MediaTime, CompareIsATotalOrderAcrossKindsTimescalesAndEpochs)
{
    // Strictly ascending.
    const std::vector<MediaTime> ascending = {
        MediaTime::negativeInfinity(),
        t(kInt64Min, 1),
        t(-1, 1),
        t(0, 1),
        t(1, 1000000000),
        t(kInt64Max, 1000000000),
        t(kInt64Max, 999999999),
        t(9007199254740992, 1), // 2^53 and 2^53 + 1 are one double
        t(9007199254740993, 1),
        t(std::int64_t(1) << 62, 3), // a third apart: exact, not by double
        t((std::int64_t(1) << 62) + 1, 3),
        t(-5, 1, 1), // a later epoch comes after every epoch 0
        t(3, 1, 2),
        MediaTime::indefinite(),
        MediaTime::positiveInfinity(),
        MediaTime::invalid(),
    };
    for (std::size_t i = 0; i < ascending.size(); ++i) {
        for (std::size_t j = 0; j < ascending.size(); ++j) {
            SCOPED_TRACE(testing::Message() << i << " vs " << j);
            const int expected = i < j ? -1 : (i > j ? 1 : 0);
            EXPECT_EQ(ascending[i].compare(ascending[j]), expected);
            EXPECT_EQ(ascending[i] < ascending[j], i < j);
            EXPECT_EQ(ascending[i] == ascending[j], i == j);
        }
    }
    std::vector<MediaTime> shuffled(ascending.rbegin(), ascending.rend());
    std::sort(shuffled.begin(), shuffled.end());
    for (std::size_t i = 0; i < shuffled.size(); ++i)
        EXPECT_EQ(shuffled[i].compare(ascending[i]), 0) << i;
}

// Times of one timescale, as a timeline's ranges mostly are, compare by value
// alone only when both are finite and of one epoch; the values' whole range
// compares without overflow, and a rounded time orders by its value.
TEST(MediaTime, TimesOfOneTimescaleCompareByValueOnlyWhenFiniteAndOfOneEpoch)
{
    struct Case
    {
        MediaTime a;
        MediaTime b;
        int expected;
    };
    const std::vector<Case> cases = {
        {t(3, 600), t(4, 600), -1},
        {t(4, 600), t(4, 600), 0},
        {rounded(4, 600), t(4, 600), 0},
        {rounded(5, 600), t(4, 600), 1},
        {t(kInt64Min, 600), t(kInt64Max, 600), -1},
        {t(kInt64Max, 600), t(kInt64Min, 600), 1},
        {t(kInt64Max, 600), t(kInt64Max - 1, 600), 1},
        {t(-1, 600), t(0, 600), -1},
        {t(9, 600, 1), t(2, 600, 2), -1}, // the epoch first
        {t(2, 600, 2), t(9, 600, 1), 1},
        {t(kInt64Max, 600), MediaTime::positiveInfinity(), -1},
        {t(kInt64Min, 600), MediaTime::negativeInfinity(), 1},
        {t(0, 600), MediaTime::indefinite(), -1},
        {t(0, 600), MediaTime::invalid(), -1},
        {MediaTime::positiveInfinity(), MediaTime::negativeInfinity(), 1},
        {MediaTime::negativeInfinity(), MediaTime::indefinite(), -1},
        {MediaTime::fromFields(7, 600, MediaTime::HasBeenRounded, 0).value(), t(7, 600), 1}, // not valid
        {MediaTime::fromFields(7, 600, MediaTime::HasBeenRounded, 0).value(), MediaTime::invalid(), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.a.description().toStdString() << " vs "
                                        << c.b.description().toStdString());
        EXPECT_EQ(c.a.compare(c.b), c.expected);
        EXPECT_EQ(c.b.compare(c.a), -c.expected);
    }
}

TEST(MediaTime, EqualValuesAtDifferentTimescalesCompareEqualAndHashAlike)
{
    const std::vector<MediaTime> half = {t(1, 2), t(2, 4), t(500, 1000), t(50000, 100000), rounded(1, 2)};
    for (const MediaTime &a : half) {
        for (const MediaTime &b : half) {
            EXPECT_EQ(a.compare(b), 0);
            EXPECT_EQ(a, b);
            EXPECT_EQ(std::hash<MediaTime>()(a), std::hash<MediaTime>()(b));
        }
    }
    EXPECT_NE(t(1, 2, 1), t(1, 2)); // different epochs are different times
    const MediaTime otherInvalid = MediaTime::fromFields(5, 7, MediaTime::HasBeenRounded, 3).value();
    EXPECT_EQ(otherInvalid.compare(MediaTime::invalid()), 0);

    std::unordered_set<MediaTime> set(half.begin(), half.end());
    set.insert(MediaTime::invalid());
    set.insert(MediaTime::indefinite());
    set.insert(MediaTime::positiveInfinity());
    set.insert(MediaTime::positiveInfinity());
    set.insert(t(1, 3));
    EXPECT_EQ(set.size(), 5u);
}

TEST(MediaTime, MinimumMaximumAndAbsoluteValue)
{
    EXPECT_TRUE(hasFields(MediaTime::minimum(t(1, 2), t(1, 3)), {1, 3, kValid}));
    EXPECT_TRUE(hasFields(MediaTime::maximum(t(1, 2), t(1, 3)), {1, 2, kValid}));
    // Ties answer the first argument.
    EXPECT_TRUE(hasFields(MediaTime::minimum(t(1, 2), t(2, 4)), {1, 2, kValid}));
    EXPECT_TRUE(hasFields(MediaTime::maximum(t(2, 4), t(1, 2)), {2, 4, kValid}));
    // The order places invalid last and -infinity first.
    EXPECT_TRUE(hasFields(MediaTime::minimum(MediaTime::invalid(), t(5, 1)), {5, 1, kValid}));
    EXPECT_TRUE(hasFields(MediaTime::maximum(MediaTime::invalid(), t(5, 1)), kInvalidFields));
    EXPECT_TRUE(hasFields(MediaTime::maximum(MediaTime::indefinite(), t(5, 1)), kIndefiniteFields));
    EXPECT_TRUE(hasFields(MediaTime::minimum(MediaTime::negativeInfinity(), t(5, 1)), kMinusInfFields));

    EXPECT_TRUE(hasFields(t(-3, 2, 4).absoluteValue(), {3, 2, kValid, 4}));
    EXPECT_TRUE(hasFields(t(3, 2).absoluteValue(), {3, 2, kValid}));
    EXPECT_TRUE(hasFields(t(kInt64Min, 2).absoluteValue(), {std::int64_t(1) << 62, 1, kValid}));
    EXPECT_TRUE(hasFields(t(kInt64Min, 1).absoluteValue(), kPlusInfFields));
    EXPECT_TRUE(hasFields(MediaTime::negativeInfinity().absoluteValue(), kPlusInfFields));
    EXPECT_TRUE(hasFields(MediaTime::indefinite().absoluteValue(), kIndefiniteFields));
    EXPECT_TRUE(hasFields(MediaTime::invalid().absoluteValue(), kInvalidFields));
}

TEST(MediaTime, DescriptionTexts)
{
    EXPECT_EQ(t(1001, 30000).description(), QStringLiteral("{1001/30000 = 0.033}"));
    EXPECT_EQ(MediaTime::zero().description(), QStringLiteral("{0/1 = 0.000}"));
    EXPECT_EQ(t(-1, 2).description(), QStringLiteral("{-1/2 = -0.500}"));
    EXPECT_EQ(MediaTime::makeWithSeconds(1.0 / 3.0, 1000).description(), QStringLiteral("{333/1000 = 0.333, rounded}"));
    EXPECT_EQ(t(1, 1, 2).description(), QStringLiteral("{1/1 = 1.000, epoch 2}"));
    EXPECT_EQ(MediaTime::invalid().description(), QStringLiteral("{INVALID}"));
    EXPECT_EQ(MediaTime::positiveInfinity().description(), QStringLiteral("{+INFINITY}"));
    EXPECT_EQ(MediaTime::negativeInfinity().description(), QStringLiteral("{-INFINITY}"));
    EXPECT_EQ(MediaTime::indefinite().description(), QStringLiteral("{INDEFINITE}"));

    QString logged;
    QDebug(&logged) << t(1, 2);
    EXPECT_EQ(logged.trimmed(), QStringLiteral("{1/2 = 0.500}"));
}

TEST(MediaTime, DictionaryRoundTripKeepsEveryField)
{
    const std::vector<MediaTime> times = {
        t(1001, 30000),          t(kInt64Min, 1),      t(kInt64Max, 2147483647, -9),  rounded(-5, 3),
        MediaTime::zero(),       MediaTime::invalid(), MediaTime::positiveInfinity(), MediaTime::negativeInfinity(),
        MediaTime::indefinite(),
    };
    for (const MediaTime &time : times) {
        SCOPED_TRACE(time.description().toStdString());
        const QVariantMap dictionary = time.toDictionary();
        EXPECT_EQ(dictionary.value(QStringLiteral("value")).toLongLong(), time.value());
        EXPECT_EQ(dictionary.value(QStringLiteral("timescale")).toInt(), time.timescale());
        EXPECT_EQ(dictionary.value(QStringLiteral("flags")).toUInt(), time.flags());
        EXPECT_EQ(dictionary.value(QStringLiteral("epoch")).toLongLong(), time.epoch());
        const std::optional<MediaTime> back = MediaTime::fromDictionary(dictionary);
        ASSERT_TRUE(back.has_value());
        EXPECT_TRUE(hasFields(*back, {time.value(), time.timescale(), time.flags(), time.epoch()}));
    }
}

TEST(MediaTime, DictionaryReadingAcceptsWholeNumbersOfAnyType)
{
    // Numbers read from text formats arrive as doubles; archives give 64-bit integers.
    const QVariantMap fromText = {{"value", 1001.0}, {"timescale", 30000.0}, {"flags", 1.0}, {"epoch", 0.0}};
    const std::optional<MediaTime> time = MediaTime::fromDictionary(fromText);
    ASSERT_TRUE(time.has_value());
    EXPECT_TRUE(hasFields(*time, {1001, 30000, kValid}));

    const QVariantMap fromArchive = {{"value", QVariant::fromValue<qulonglong>(7)},
                                     {"timescale", QVariant::fromValue<qlonglong>(600)},
                                     {"flags", QVariant::fromValue<qlonglong>(3)},
                                     {"epoch", QVariant::fromValue<short>(2)}};
    ASSERT_TRUE(MediaTime::fromDictionary(fromArchive).has_value());
    EXPECT_TRUE(hasFields(*MediaTime::fromDictionary(fromArchive), {7, 600, kRounded, 2}));

    // Without the valid flag the time is simply invalid, not damaged.
    const QVariantMap notValid = {{"value", 5}, {"timescale", 0}, {"flags", 0}, {"epoch", 0}};
    ASSERT_TRUE(MediaTime::fromDictionary(notValid).has_value());
    EXPECT_FALSE(MediaTime::fromDictionary(notValid)->isValid());
}

TEST(MediaTime, DamagedDictionariesAreRefusedWithAnError)
{
    const QVariantMap good = t(1, 2).toDictionary();
    auto with = [&](const QString &key, const QVariant &value) {
        QVariantMap damaged = good;
        damaged.insert(key, value);
        return damaged;
    };
    auto without = [&](const QString &key) {
        QVariantMap damaged = good;
        damaged.remove(key);
        return damaged;
    };
    struct Case
    {
        const char *name;
        QVariantMap dictionary;
    };
    const std::vector<Case> cases = {
        {"empty", {}},
        {"no value", without("value")},
        {"no timescale", without("timescale")},
        {"no flags", without("flags")},
        {"no epoch", without("epoch")},
        {"value is text", with("value", QStringLiteral("12"))},
        {"value has a fraction", with("value", 1.5)},
        {"value is not a number", with("value", std::nan(""))},
        {"value beyond 64 bits", with("value", QVariant::fromValue<qulonglong>(1ull << 63))},
        {"value is a bool", with("value", true)},
        {"timescale zero", with("timescale", 0)},
        {"timescale negative", with("timescale", -600)},
        {"timescale beyond 32 bits", with("timescale", QVariant::fromValue<qlonglong>(3000000000))},
        {"flags negative", with("flags", -1)},
        {"flags with unknown bits", with("flags", 0x21)},
        {"flags beyond 32 bits", with("flags", QVariant::fromValue<qlonglong>(1ll << 33))},
        {"both infinities",
         with("flags", int(MediaTime::Valid | MediaTime::PositiveInfinity | MediaTime::NegativeInfinity))},
        {"infinity and indefinite",
         with("flags", int(MediaTime::Valid | MediaTime::Indefinite | MediaTime::NegativeInfinity))},
        {"epoch is a list", with("epoch", QVariantList {1})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        plat::ErrorPtr error;
        EXPECT_FALSE(MediaTime::fromDictionary(c.dictionary, &error).has_value());
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), plat::kPlatformErrorDomain);
        EXPECT_EQ(error->code(), MediaTime::kBadMediaTimeError);
        EXPECT_FALSE(error->localizedDescription().isEmpty());
        // Works without an error out-parameter too.
        EXPECT_FALSE(MediaTime::fromDictionary(c.dictionary).has_value());
    }
}

TEST(MediaTime, FromFieldsKeepsOnlyTheFlagsOfSpecialTimes)
{
    const std::optional<MediaTime> inf = MediaTime::fromFields(
        42, 600, MediaTime::Valid | MediaTime::PositiveInfinity | MediaTime::HasBeenRounded, 3);
    ASSERT_TRUE(inf.has_value());
    EXPECT_TRUE(hasFields(*inf, {0, 0, kRounded | MediaTime::PositiveInfinity}));
    EXPECT_TRUE(inf->isPositiveInfinity());
    EXPECT_TRUE(hasFields(MediaTime::fromFields(9, 9, MediaTime::HasBeenRounded, 9).value(), kInvalidFields));
}

// Independent cross-check of the exact arithmetic on many ordinary times:
// (a + b) - b gives a back, the sign of a - b agrees with compare(), and a time
// converted to a multiple of its timescale converts back unchanged.
TEST(MediaTime, ArithmeticIdentitiesHoldOnOrdinaryTimes)
{
    const std::vector<std::int32_t> timescales = {1,     2,     3,     24,    25,    600,   1000,
                                                  24000, 30000, 44100, 48000, 90000, 100000};
    std::mt19937_64 random(20240611);
    std::uniform_int_distribution<std::int64_t> values(-4000000000, 4000000000);
    std::uniform_int_distribution<std::size_t> pick(0, timescales.size() - 1);
    for (int i = 0; i < 5000; ++i) {
        const MediaTime a = t(values(random), timescales[pick(random)]);
        const MediaTime b = t(values(random), timescales[pick(random)]);
        SCOPED_TRACE(testing::Message() << a.description().toStdString() << " " << b.description().toStdString());
        const MediaTime sum = a.add(b);
        ASSERT_FALSE(sum.hasBeenRounded());
        EXPECT_EQ(sum.subtract(b).compare(a), 0);
        const MediaTime difference = a.subtract(b);
        const int sign = difference.value() < 0 ? -1 : (difference.value() > 0 ? 1 : 0);
        EXPECT_EQ(a.compare(b), sign);
        const MediaTime finer = a.convertScale(a.timescale() * 10);
        EXPECT_FALSE(finer.hasBeenRounded());
        EXPECT_TRUE(
            hasFields(finer.convertScale(a.timescale(), Method::RoundTowardZero), {a.value(), a.timescale(), kValid}));
    }
}
