// The moving average over a ring, the rate over time buckets and the spring.
#include "QLXShared/Source/Utils/HostTime.h"
#include "QLXShared/Source/Utils/MovingAverage.h"
#include "QLXShared/Source/Utils/MovingAverageOverTime.h"
#include "QLXShared/Source/Utils/Spring.h"

#include "Platform/Foundation/Exception.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace {

constexpr double kFilterNaN = std::numeric_limits<double>::quiet_NaN();
constexpr std::uint64_t kSecond = 1'000'000'000ull;

// --- MovingAverage -----------------------------------------------------------

struct RingCase
{
    int windowSize;
    std::vector<double> values;
    double average;
    bool windowFull;
    int dataCount;
};

TEST(MovingAverage, AveragesTheLastWindowOfValues)
{
    const RingCase cases[] = {
        {3, {}, 0, false, 0},
        {3, {1, 2, 3}, 2, false, 3}, // full, not wrapped yet
        {3, {1, 2, 3, 4}, 3, true, 1}, // 2, 3, 4
        {3, {1, 2, 3, 4, 5}, 4, true, 2}, // 3, 4, 5
        {3, {1, 2, 3, 4, 5, 6, 7}, 6, true, 1}, // wrapped twice: 5, 6, 7
        {4, {10}, 10, false, 1}, // only the slots written count
        {4, {-2, 2}, 0, false, 2},
        {20, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21}, 11.5, true, 1},
    };
    for (const RingCase &c : cases) {
        MovingAverage filter;
        filter.setWindowSize(c.windowSize);
        for (double v : c.values)
            filter.add(v);
        EXPECT_DOUBLE_EQ(filter.average(), c.average)
            << "window " << c.windowSize << ", " << c.values.size() << " values";
        EXPECT_EQ(filter.windowFull(), c.windowFull);
        EXPECT_EQ(filter.dataCount(), c.dataCount);
    }
}

TEST(MovingAverage, DefaultsToTwentySlots)
{
    MovingAverage filter;
    EXPECT_EQ(filter.windowSize(), 20);
    EXPECT_EQ(filter.average(), 0.0);
    for (int i = 0; i < 20; ++i)
        filter.add(1);
    EXPECT_FALSE(filter.windowFull());
    filter.add(21); // overwrites the oldest 1
    EXPECT_TRUE(filter.windowFull());
    EXPECT_DOUBLE_EQ(filter.average(), 2.0);
}

TEST(MovingAverage, WindowBelowThreeIsRefusedAndTheOldWindowStays)
{
    MovingAverage filter;
    filter.setWindowSize(3);
    filter.add(3);
    filter.add(6);
    for (int bad : {2, 0, -5}) {
        try {
            filter.setWindowSize(bad);
            FAIL() << "size " << bad << " accepted";
        } catch (const plat::Exception &e) {
            EXPECT_EQ(e.name(), QStringLiteral("MovingAvg"));
            EXPECT_EQ(e.reason(), QStringLiteral("Invalid window size, must be > 2"));
        }
    }
    EXPECT_EQ(filter.windowSize(), 3);
    EXPECT_DOUBLE_EQ(filter.average(), 4.5);
    filter.add(9);
    filter.add(12); // wraps: 12, 6, 9
    EXPECT_DOUBLE_EQ(filter.average(), 9.0);
}

TEST(MovingAverage, ChangingTheWindowEmptiesIt)
{
    MovingAverage filter;
    filter.add(5);
    filter.setWindowSize(5);
    EXPECT_EQ(filter.average(), 0.0);
    EXPECT_EQ(filter.dataCount(), 0);
    EXPECT_FALSE(filter.windowFull());
}

TEST(MovingAverage, OutOfRangeStateNeverWritesOutsideTheRing)
{
    MovingAverage filter;
    filter.setWindowSize(3);
    filter.setDataCount(99);
    filter.add(7); // wraps to slot 0
    EXPECT_EQ(filter.dataCount(), 1);
    EXPECT_TRUE(filter.windowFull());
    EXPECT_DOUBLE_EQ(filter.average(), 7.0 / 3);

    filter.setDataCount(-4);
    filter.add(1);
    EXPECT_EQ(filter.dataCount(), 1);

    filter.freeData(); // no ring until the next setWindowSize
    filter.add(1);
    EXPECT_EQ(filter.average(), 0.0);
    filter.setWindowFull(true);
    EXPECT_EQ(filter.average(), 0.0);
}

TEST(MovingAverage, ProducerAndReaderOnDifferentThreads)
{
    MovingAverage filter;
    filter.setWindowSize(8);
    std::atomic<bool> done {false};
    std::thread producer([&] {
        for (int i = 0; i < 200000; ++i)
            filter.add(4.0);
        done = true;
    });
    while (!done) {
        const double average = filter.average();
        ASSERT_TRUE(average == 0.0 || average == 4.0) << average;
    }
    producer.join();
    EXPECT_DOUBLE_EQ(filter.average(), 4.0);
}

// --- MovingAverageOverTime -------------------------------------------------

// The filter on a clock the test moves by hand.
class ManualClockAverage : public MovingAverageOverTime
{
public:
    std::uint64_t now = 1000 * kSecond;

protected:
    std::uint64_t currentHostTime() const override { return now; }
};

// Adds `perSecond` values of 1 evenly over `seconds`, the first at the
// current time; the clock ends `seconds` later.
void feed(ManualClockAverage &filter, int perSecond, double seconds)
{
    const std::uint64_t start = filter.now;
    const int count = int(std::lround(perSecond * seconds));
    for (int i = 0; i < count; ++i) {
        filter.now = start + std::uint64_t(i) * kSecond / std::uint64_t(perSecond);
        filter.addValue(1);
    }
    filter.now = start + std::uint64_t(std::llround(seconds * double(kSecond)));
}

TEST(MovingAverageOverTime, DefaultsToFiveOneSecondBuckets)
{
    ManualClockAverage filter;
    EXPECT_EQ(filter.averagesToKeep(), 5);
    EXPECT_EQ(filter.timeWidth(), QLX_USECONDS_TIMESCALE);
    EXPECT_EQ(filter.average(), 0.0);
}

TEST(MovingAverageOverTime, ThirtyPerSecondGivesThirty)
{
    ManualClockAverage filter;
    feed(filter, 30, 0.5);
    EXPECT_EQ(filter.average(), 0.0) << "no finished bucket during the first second";
    feed(filter, 30, 0.5);
    filter.addValue(1); // one second in: the first bucket is finished
    EXPECT_DOUBLE_EQ(filter.average(), 30.0);
    feed(filter, 30, 9);
    EXPECT_NEAR(filter.average(), 30.0, 0.5);
}

TEST(MovingAverageOverTime, AverageHoldsOverAPauseUntilTheNextValue)
{
    ManualClockAverage filter;
    feed(filter, 30, 10);
    const double before = filter.average();
    EXPECT_NEAR(before, 30.0, 0.5);
    filter.now += 10 * kSecond; // nothing added for 10 s
    EXPECT_DOUBLE_EQ(filter.average(), before);
    filter.addValue(1); // every bucket moved out of the window
    EXPECT_EQ(filter.average(), 0.0);
}

TEST(MovingAverageOverTime, IdleBucketsCountAsZeroOnceFinished)
{
    ManualClockAverage filter;
    feed(filter, 20, 2); // buckets of 20, 20
    filter.now += 2 * kSecond; // two idle seconds
    filter.addValue(1); // finished: 0, 0, 20, 20
    EXPECT_DOUBLE_EQ(filter.average(), 10.0);
}

struct WidthCase
{
    double seconds;
    int buckets;
};

TEST(MovingAverageOverTime, TimeWidthSetsTheNumberOfBuckets)
{
    const WidthCase cases[] = {{1.0, 5}, {0.25, 20}, {2.0, 3}, {10.0, 3}, {0.5, 10}};
    for (const WidthCase &c : cases) {
        ManualClockAverage filter;
        filter.setTimeWidth(c.seconds);
        EXPECT_EQ(filter.averagesToKeep(), c.buckets) << c.seconds << " s";
        EXPECT_DOUBLE_EQ(filter.timeWidth(), c.seconds * QLX_USECONDS_TIMESCALE);
    }
    // The division starts from the current number of buckets.
    ManualClockAverage twice;
    twice.setTimeWidth(0.5);
    twice.setTimeWidth(0.5);
    EXPECT_EQ(twice.averagesToKeep(), 20);
}

TEST(MovingAverageOverTime, QuarterSecondBucketsMeasureTheRate)
{
    ManualClockAverage filter;
    filter.setTimeWidth(0.25);
    feed(filter, 60, 3);
    filter.addValue(1);
    EXPECT_NEAR(filter.average(), 60.0, 0.5);
}

TEST(MovingAverageOverTime, BadWidthsChangeNothing)
{
    ManualClockAverage filter;
    feed(filter, 10, 3);
    filter.addValue(1);
    const double before = filter.average();
    for (double bad : {0.0, -1.0, kFilterNaN, std::numeric_limits<double>::infinity()}) {
        filter.setTimeWidth(bad);
        EXPECT_EQ(filter.averagesToKeep(), 5);
        EXPECT_DOUBLE_EQ(filter.average(), before);
    }
    // A tiny width is bounded rather than asking for unbounded memory.
    filter.setTimeWidth(1e-12);
    EXPECT_EQ(filter.averagesToKeep(), MovingAverageOverTime::kMaximumAveragesToKeep);
}

TEST(MovingAverageOverTime, ResetAndClearEmptyTheFilter)
{
    ManualClockAverage filter;
    feed(filter, 30, 3);
    filter.addValue(1);
    ASSERT_GT(filter.average(), 0.0);

    filter.resetAverages();
    EXPECT_EQ(filter.average(), 0.0);
    filter.now += 100 * kSecond; // the next value starts the clock afresh
    feed(filter, 15, 1);
    filter.addValue(1);
    EXPECT_DOUBLE_EQ(filter.average(), 15.0);

    filter.clearAverages();
    filter.addValue(5); // dropped: no buckets until they are made again
    EXPECT_EQ(filter.average(), 0.0);
    filter.zeroAverages();
    feed(filter, 5, 1);
    filter.addValue(1);
    EXPECT_DOUBLE_EQ(filter.average(), 5.0);
}

TEST(MovingAverageOverTime, RealClockAnswersZeroDuringTheFirstBucket)
{
    MovingAverageOverTime filter;
    for (int i = 0; i < 10; ++i)
        filter.addValue(1);
    EXPECT_EQ(filter.average(), 0.0);
}

TEST(MovingAverageOverTime, ConcurrentProducersAndReader)
{
    MovingAverageOverTime filter;
    filter.setTimeWidth(0.001); // 5000 buckets of 1 ms: the window moves during the run
    std::atomic<int> running {4};
    std::vector<std::thread> producers;
    for (int p = 0; p < 4; ++p) {
        producers.emplace_back([&] {
            for (int i = 0; i < 20000; ++i)
                filter.addValue(1);
            --running;
        });
    }
    while (running > 0) {
        const double average = filter.average();
        ASSERT_GE(average, 0.0);
        ASSERT_FALSE(std::isnan(average));
    }
    for (std::thread &t : producers)
        t.join();
}

// --- Spring ------------------------------------------------------------------

TEST(Spring, FirstStepJumpsThenFollows)
{
    Spring spring;
    EXPECT_TRUE(std::isnan(spring.value()));
    EXPECT_FALSE(spring.hasValue());
    EXPECT_EQ(spring.spring(), 50.0);
    EXPECT_EQ(spring.viscocity(), 17.0);
    EXPECT_EQ(spring.velocity(), 0.0);

    EXPECT_DOUBLE_EQ(spring.calculateWithNewValue(10, 0.1), 10.0);
    EXPECT_TRUE(spring.hasValue());
    EXPECT_DOUBLE_EQ(spring.calculateWithNewValue(20, 0.1), 15.0);
    EXPECT_DOUBLE_EQ(spring.velocity(), 50.0);
    // v = 50 + ((20 - 15) * 50 - 50 * 17) * 0.1 = -10; x = 15 - 1 = 14.
    EXPECT_DOUBLE_EQ(spring.calculateWithNewValue(20, 0.1), 14.0);
    EXPECT_DOUBLE_EQ(spring.velocity(), -10.0);
}

TEST(Spring, SettlesOnTheTarget)
{
    Spring spring;
    spring.setValue(0);
    double position = 0;
    for (int i = 0; i < 600; ++i)
        position = spring.calculateWithNewValue(100, 1.0 / 60);
    EXPECT_NEAR(position, 100.0, 1e-6);
}

TEST(Spring, NaNPositionOrVelocityRecovers)
{
    Spring spring;
    spring.setValue(kFilterNaN);
    EXPECT_FALSE(spring.hasValue());
    EXPECT_DOUBLE_EQ(spring.calculateWithNewValue(7, 0.1), 7.0);

    spring.setVelocity(kFilterNaN);
    EXPECT_DOUBLE_EQ(spring.calculateWithNewValue(7, 0.1), 7.0);
    EXPECT_EQ(spring.velocity(), 0.0);

    spring.setValue(3);
    EXPECT_TRUE(spring.hasValue());
    spring.setSpring(10);
    spring.setViscocity(0);
    // v = 0 + (7 - 3) * 10 * 0.5 = 20; x = 3 + 20 * 0.5 = 13.
    EXPECT_DOUBLE_EQ(spring.calculateWithNewValue(7, 0.5), 13.0);
}

class ManualClockSpring : public Spring
{
public:
    std::uint64_t now = 500 * kSecond;

protected:
    std::uint64_t currentHostTime() const override { return now; }
};

TEST(Spring, TimedStepsUseTheHostTimeSinceThePreviousStep)
{
    ManualClockSpring spring;
    EXPECT_DOUBLE_EQ(spring.calculateWithNewValue(10), 10.0); // first: no elapsed time
    spring.now += kSecond / 10;
    EXPECT_DOUBLE_EQ(spring.calculateWithNewValue(20), 15.0); // as the 0.1 s step
    spring.resetTimer();
    spring.now += 5 * kSecond;
    const double velocity = spring.velocity();
    EXPECT_DOUBLE_EQ(spring.calculateWithNewValue(20), 15.0); // no elapsed time after the reset
    EXPECT_EQ(spring.velocity(), velocity);
}

} // namespace
