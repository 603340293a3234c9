#include "QLXSharedModern/Categories/TimeRangeData.h"
#include "QLXSharedModern/Categories/StringCMTimeAdditions.h"
#include "QLXSharedModern/Classes/QLXCMTimeUtils.h"

#include "Platform/Foundation/HostClock.h"
#include "Platform/Foundation/KeyedArchiver.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using plat::MediaTime;
using plat::MediaTimeRange;
using namespace StringCMTimeAdditions;

MediaTime seconds(double value) { return MediaTime::makeWithSeconds(value, 1000); }

TEST(StringCMTimeAdditionsTest, NiceTexts)
{
    const struct
    {
        MediaTime time;
        int decimals;
        const char *text;
    } cases[] = {
        {MediaTime::make(3, 1), 2, "3.00s"},
        {MediaTime::make(1800, 600), 2, "3.00s"},
        {MediaTime::make(3, 1), 4, "3.0000s"},
        {seconds(1.5), 2, "1.50s"},
        {seconds(0.25), 2, "0.25s"},
        {seconds(0.25), 0, " 0s"},
        {seconds(-2.5), 1, "-2.5s"},
        {MediaTime::invalid(), 2, "nans (attrs: Invalid)"},
        {MediaTime::positiveInfinity(), 2, "infs (attrs: +ve Infinity)"},
        {MediaTime::negativeInfinity(), 2, "-infs (attrs: -ve Infinity)"},
        {MediaTime::indefinite(), 2, "nans (attrs: Indefinite)"},
        {MediaTime::make(1, 1), -3, " 1s"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(niceStringForCMTime(c.time, c.decimals), QString::fromUtf8(c.text)) << c.text;
    EXPECT_EQ(niceStringForCMTime(seconds(1.5)), QStringLiteral("1.50s"));
}

TEST(StringCMTimeAdditionsTest, RangeTexts)
{
    const MediaTimeRange range(MediaTime::make(1, 1), MediaTime::make(2, 1));
    EXPECT_EQ(niceStringForCMTimeRange(range), QStringLiteral("s:1.00s,d:2.00s"));
    EXPECT_EQ(niceStringTimeToTimeWithRange(range), QStringLiteral("s:1.00s,e:3.00s"));
    EXPECT_EQ(niceStringTimeToTimeWithRange(range, 5), QStringLiteral("s:1.00000s,e:3.00000s"));
    EXPECT_EQ(niceStringForCMTimeRange(range, 1), QStringLiteral("s:1.0s,d:2.0s"));
    EXPECT_EQ(stringForCMTime(MediaTime::make(1, 2)), MediaTime::make(1, 2).description());
    EXPECT_EQ(stringForCMTimeRange(range), range.description());
}

TEST(StringCMTimeAdditionsTest, Breakdown)
{
    const struct
    {
        double seconds;
        int days, hours, minutes;
        double wholeSeconds, fraction;
    } cases[] = {
        {3725.5, 0, 1, 2, 5, 0.5},     {5.25, 0, 0, 0, 5.25, 0.25}, {90000, 1, 1, 0, 0, 0},
        {59.75, 0, 0, 0, 59.75, 0.75}, {60, 0, 0, 1, 0, 0},         {-2.5, 0, 0, 0, -2.5, -0.5},
    };
    for (const auto &c : cases) {
        const CMTimeBreakdown b = breakdownCMTime(MediaTime::makeWithSeconds(c.seconds, 1000));
        EXPECT_EQ(b.days, c.days) << c.seconds;
        EXPECT_EQ(b.hours, c.hours) << c.seconds;
        EXPECT_EQ(b.minutes, c.minutes) << c.seconds;
        EXPECT_DOUBLE_EQ(b.seconds, c.wholeSeconds) << c.seconds;
        EXPECT_DOUBLE_EQ(b.fraction, c.fraction) << c.seconds;
    }
    for (const MediaTime &odd : {MediaTime::invalid(), MediaTime::indefinite(), MediaTime::positiveInfinity()}) {
        const CMTimeBreakdown b = breakdownCMTime(odd);
        EXPECT_EQ(b.days + b.hours + b.minutes, 0);
        EXPECT_EQ(b.seconds, 0.0);
        EXPECT_EQ(b.fraction, 0.0);
    }
}

TEST(StringCMTimeAdditionsTest, HoursMinutesSeconds)
{
    EXPECT_EQ(formattedHHMMSSForCMTime(seconds(3725.5)), QStringLiteral("01:02:05s"));
    EXPECT_EQ(formattedHHMMSSForCMTime(seconds(3725.5), false), QStringLiteral("01:02:05"));
    EXPECT_EQ(formattedHHMMSSForCMTime(seconds(25 * 3600)), QStringLiteral("01:00:00s"));
    EXPECT_EQ(formattedHHMMSSForCMTime(seconds(42.9), false), QStringLiteral("00:00:42"));
}

TEST(StringCMTimeAdditionsTest, CompactDurations)
{
    const struct
    {
        MediaTime time;
        bool showHMS;
        const char *text;
    } cases[] = {
        {seconds(90), false, "1m30s"},
        {seconds(120), false, "2m"},
        {seconds(7200), false, "2h"},
        {seconds(7260), false, "2h1m"},
        {seconds(90000), false, "1d1h"},
        {seconds(86400), false, "1d"},
        {seconds(45), false, "45s"},
        {seconds(0.005), false, "0s"},
        {seconds(0.25), false, "200ms"},
        {seconds(0.99), false, "900ms"},
        {MediaTime::invalid(), false, "0s"},
        {seconds(0.5), true, "500ms"},
        {seconds(45), true, "00:00:45s"},
        {seconds(3725), true, "01:02:05s"},
        {MediaTime::positiveInfinity(), true, "+∞"},
        {MediaTime::negativeInfinity(), false, "-∞"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(formattedStringForCMTime(c.time, c.showHMS), QString::fromUtf8(c.text)) << c.text;
    EXPECT_EQ(formattedStringForCMTime(seconds(45)), QStringLiteral("00:00:45s"));
}

TEST(StringCMTimeAdditionsTest, KeysInTimeOrder)
{
    const QList<MediaTime> keys {MediaTime::make(3, 1), MediaTime::make(1, 2), MediaTime::make(2, 1),
                                 MediaTime::make(100, 600)};
    const QList<MediaTime> ascending = QLXCMTimeUtils::CMTimeKeysInTimeOrder(keys);
    ASSERT_EQ(ascending.size(), 4);
    EXPECT_EQ(ascending.first(), MediaTime::make(100, 600));
    EXPECT_EQ(ascending.last(), MediaTime::make(3, 1));
    const QList<MediaTime> descending = QLXCMTimeUtils::CMTimeKeysInTimeOrder(keys, false);
    EXPECT_EQ(descending.first(), MediaTime::make(3, 1));
    EXPECT_EQ(descending.last(), MediaTime::make(100, 600));
}

TEST(StringCMTimeAdditionsTest, HostTimeAtMillisecondScale)
{
    const double before = plat::HostClock::toSeconds(plat::HostClock::now());
    const MediaTime host = QLXCMTimeUtils::hostTimeAsCMTime();
    const double after = plat::HostClock::toSeconds(plat::HostClock::now());
    EXPECT_EQ(host.timescale(), 1000);
    EXPECT_GE(host.seconds(), std::floor(before * 1000) / 1000);
    EXPECT_LE(host.seconds(), after + 0.001);
}

TEST(StringCMTimeAdditionsTest, TimeRangeDataRoundTrip)
{
    const MediaTimeRange ranges[] = {
        MediaTimeRange(MediaTime::make(1001, 30000, 7), MediaTime::make(5, 1)),
        MediaTimeRange(MediaTime::zero(), MediaTime::positiveInfinity()),
        MediaTimeRange::invalid(),
    };
    for (const MediaTimeRange &range : ranges) {
        const MediaTimeRange back = TimeRangeData::cmTimeRangeFromData(TimeRangeData::dataFromCMTimeRange(range));
        EXPECT_EQ(back, range);
        EXPECT_EQ(back.start().flags(), range.start().flags());
        EXPECT_EQ(back.start().epoch(), range.start().epoch());
        EXPECT_EQ(back.duration().timescale(), range.duration().timescale());
    }
}

TEST(StringCMTimeAdditionsTest, DataWithoutATimeRangeGivesTheInvalidRange)
{
    plat::ErrorPtr error;
    EXPECT_FALSE(TimeRangeData::cmTimeRangeFromData(QByteArray("not an archive"), &error).isValid());
    EXPECT_TRUE(error);
    error.reset();
    const QByteArray otherDictionary = plat::KeyedArchiver::archivedDataWithRootValue(
        QVariantMap {{QStringLiteral("start"), 1}});
    EXPECT_FALSE(TimeRangeData::cmTimeRangeFromData(otherDictionary, &error).isValid());
    EXPECT_TRUE(error);
    error.reset();
    const QByteArray notADictionary = plat::KeyedArchiver::archivedDataWithRootValue(QStringLiteral("text"));
    EXPECT_FALSE(TimeRangeData::cmTimeRangeFromData(notADictionary, &error).isValid());
    EXPECT_TRUE(error);
}

} // namespace
