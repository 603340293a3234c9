#include "QLXSharedEditing/Source/Geometry/TimeTolerance.h"
#include "QLXSharedEditing/Source/Geometry/ZephroGeometryUtils.h"

#include <QtCore/QLocale>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <cmath>

using plat::MediaTime;
using plat::MediaTimeRange;

namespace {
MediaTime ms(std::int64_t v) { return MediaTime::make(v, 1000); }
MediaTime sec(double s) { return MediaTime::makeWithSeconds(s, 10000); }
MediaTimeRange range(double start, double duration) { return MediaTimeRange(sec(start), sec(duration)); }
} // namespace

TEST(ZephroGeometryUtilsTime, ToleranceOfOneMillisecond)
{
    EXPECT_TRUE(CMTimeEqualWithTolerance(sec(1.0), sec(1.0009)));
    EXPECT_FALSE(CMTimeEqualWithTolerance(ms(1000), ms(1001))) << "exactly 1 ms is not below the tolerance";
    EXPECT_TRUE(CMTimeNotEqualWithTolerance(ms(1000), ms(1001)));
    const MediaTime t = MediaTime::make(7, 3);
    EXPECT_TRUE(CMTimeLessThanWithTolerance(t, t));
    EXPECT_TRUE(CMTimeGreaterThanWithTolerance(t, t));
    EXPECT_FALSE(CMTimeLessThanWithTolerance(t + ms(1), t));
    EXPECT_TRUE(CMTimeLessThanOrEqualToWithTolerance(t + ms(1), t));
    EXPECT_TRUE(CMTimeGreaterThanOrEqualToWithTolerance(t, t + ms(1)));
    EXPECT_FALSE(CMTimeGreaterThanWithTolerance(t, t + ms(1)));
}

TEST(ZephroGeometryUtilsTime, ClampingTimesAndRanges)
{
    const MediaTimeRange empty(sec(5), MediaTime::zero());
    EXPECT_EQ(CMTimeClampToRangeWithoutProducingInvalid(MediaTime::invalid(), empty), sec(5));
    EXPECT_EQ(CMTimeClampToRangeWithoutProducingInvalid(sec(9), empty), sec(5));
    EXPECT_EQ(CMTimeClampToRangeWithoutProducingInvalid(sec(12), range(0, 10)), sec(10));
    EXPECT_EQ(CMTimeRangeClampToRange(range(2, 10), range(0, 10)), range(2, 8));
    const MediaTimeRange after = CMTimeRangeClampToRange(range(20, 3), range(0, 10));
    EXPECT_EQ(after.start(), sec(10));
    EXPECT_EQ(after.duration().compare(MediaTime::zero()), 0);
}

TEST(ZephroGeometryUtilsTime, SnappingRoundingAndUsability)
{
    const MediaTime t = MediaTime::make(27, 10);
    EXPECT_EQ(ZephroGeometryUtils::timeRationalQuotient(t, MediaTime::make(1, 1), true), MediaTime::make(2, 1));
    EXPECT_EQ(ZephroGeometryUtils::timeRationalQuotient(t, MediaTime::make(1, 1), false), MediaTime::make(3, 1));
    EXPECT_EQ(ZephroGeometryUtils::CMTimeModuloFor(t, MediaTime::make(1, 1), true).timescale(), 10);
    EXPECT_FALSE(ZephroGeometryUtils::timeRationalQuotient(t, MediaTime::zero(), true).isValid());
    EXPECT_FALSE(ZephroGeometryUtils::timeRangeIsUsable(MediaTimeRange(MediaTime::invalid(), sec(1))));
    EXPECT_FALSE(ZephroGeometryUtils::timeRangeIsUsable(MediaTimeRange(sec(0), MediaTime::indefinite())));
    EXPECT_TRUE(ZephroGeometryUtils::timeRangeIsUsable(MediaTimeRange(sec(0), MediaTime::positiveInfinity())));
}

// The trim keeps the speed: the target shrinks by what was cut from the
// source, scaled by the speed, and never by the start cut twice.
TEST(ZephroGeometryUtilsTime, TrimmingAMappingKeepsItsSpeed)
{
    struct Case
    {
        const char *what;
        TimeMapping mapping;
        MediaTimeRange valid;
        TimeMapping expected;
    };
    const std::vector<Case> cases = {
        {"inside", {range(0, 10), range(5, 10)}, range(0, 20), {range(0, 10), range(5, 10)}},
        {"end cut", {range(0, 10), range(5, 10)}, range(0, 8), {range(0, 8), range(5, 8)}},
        {"start cut", {range(0, 10), range(5, 10)}, range(2, 8), {range(2, 8), range(5, 8)}},
        {"double speed", {range(0, 10), range(5, 5)}, range(2, 8), {range(2, 8), range(5, 4)}},
    };
    for (const Case &c : cases) {
        const TimeMapping got = ZephroGeometryUtils::trimMapping(c.mapping, c.valid);
        EXPECT_EQ(got.source, c.expected.source) << c.what;
        EXPECT_EQ(got.target, c.expected.target) << c.what;
    }
}

TEST(ZephroGeometryUtilsSizes, AspectFit)
{
    EXPECT_EQ(ZephroGeometryUtils::centerThingOfSize(QSizeF(1920, 1080), QSizeF(1000, 1000)), QSizeF(1000, 562.5));
    EXPECT_EQ(ZephroGeometryUtils::centerThingOfSize(QSizeF(1080, 1920), QSizeF(1000, 1000)), QSizeF(562.5, 1000));
}

TEST(ZephroGeometryUtilsWait, TimeoutsAndConditions)
{
    EXPECT_FALSE(ZephroGeometryUtils::waitForCondition({}, 1));
    EXPECT_FALSE(ZephroGeometryUtils::waitForCondition([] { return true; }, 0));
    EXPECT_TRUE(ZephroGeometryUtils::waitForCondition([] { return true; }, 1));
    int calls = 0;
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_FALSE(ZephroGeometryUtils::waitForCondition([&] { return ++calls < 0; }, 0.2f));
    EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(200));
    EXPECT_GE(calls, 3);
    int tries = 0;
    EXPECT_TRUE(ZephroGeometryUtils::waitForCondition([&] { return ++tries == 3; }, 5));
}

TEST(QLXNumberFormatterWrap, AnglesWrapWithoutLooping)
{
    const QLXNumberFormatter angles(0, 360, 360);
    struct Case
    {
        double in, out;
    };
    for (const Case &c : {Case {360, 360}, Case {-360, 0}, Case {720, 360}, Case {400, 40}, Case {-90, 270}}) {
        ASSERT_TRUE(angles.moduloTheNumber(c.in)) << c.in;
        EXPECT_DOUBLE_EQ(*angles.moduloTheNumber(c.in), c.out) << c.in;
    }
    // Huge values wrap at once instead of adding 360 until the sum moves.
    const auto huge = angles.moduloTheNumber(1e20);
    ASSERT_TRUE(huge);
    EXPECT_GE(*huge, 0);
    EXPECT_LE(*huge, 360);
    EXPECT_FALSE(angles.moduloTheNumber(INFINITY));
    EXPECT_FALSE(angles.moduloTheNumber(NAN));
    EXPECT_EQ(angles.getObjectValue(QStringLiteral("400")), 40);
    EXPECT_EQ(angles.getObjectValue(QStringLiteral("-90")), 270);
    EXPECT_EQ(angles.getObjectValue(QStringLiteral("360")), 360);
    plat::ErrorPtr error;
    EXPECT_FALSE(angles.getObjectValue(QStringLiteral("inf"), &error));
    EXPECT_TRUE(error);
    EXPECT_EQ(QLXNumberFormatter(0, 100, 0).moduloTheNumber(-5), -5);
}

TEST(ZephroGeometryUtilsFormatters, InspectorFormattersShowAndRead)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    using Make = std::function<std::shared_ptr<NumberFormatter>()>;
    struct Shown
    {
        const char *what;
        Make make;
        double value;
        const char *text;
    };
    const Make seconds = [] { return ZephroGeometryUtils::getSecondsFormatter(); };
    const Make time = [] { return ZephroGeometryUtils::getTimeInSecondsFormatter(); };
    const Make paddedTime = [] {
        return ZephroGeometryUtils::getTimeInSecondsFormatter(2, 8, QStringLiteral("_"), 0.25);
    };
    const Shown shown[] = {
        {"zero-to-one", [] { return ZephroGeometryUtils::getZeroToOneAsPercentageFormatter(); }, 0.5, "50%"},
        {"zero-to-one grouping", [] { return ZephroGeometryUtils::getZeroToOneAsPercentageFormatter(); }, 12.345,
         "1,234%"},
        {"pixels", [] { return ZephroGeometryUtils::getPixelsFormatter(); }, 12.6, "13px"},
        {"radians", [] { return ZephroGeometryUtils::getRadiansToDegreesFormatter(); }, 1.5707963, "90"},
        {"points", [] { return ZephroGeometryUtils::getPointsFormatter(); }, 1234, "1234"},
        {"font points", [] { return ZephroGeometryUtils::getFontPointsFormatter(); }, 12, "12 pts"},
        {"seconds", seconds, 1.5, "1.5"},
        {"seconds whole", seconds, 2, "2"},
        {"seconds rounded", seconds, 1.234, "1.23"},
        {"time", time, 2, "2.0s"},
        {"time ties to even", time, 1.25, "1.2s"},
        {"padded time rounds up to the increment", paddedTime, 1.3, "1.50s___"},
        {"padded time negative", paddedTime, -1.3, "-1.50s__"},
        {"percentage", [] { return ZephroGeometryUtils::getPercentageFormatter(); }, 50, "50%"},
        {"percentage x 10", [] { return ZephroGeometryUtils::getPercentageFormatterWithMultiplier(10); }, 5, "50%"},
        {"no number", seconds, NAN, "NaN"},
        {"too large to multiply", [] { return ZephroGeometryUtils::getZeroToOneAsPercentageFormatter(); }, 1e308, "+∞"},
    };
    for (const Shown &c : shown)
        EXPECT_EQ(c.make()->stringForObjectValue(c.value), QString::fromUtf8(c.text)) << c.what;

    struct Read
    {
        const char *what;
        Make make;
        const char *text;
        std::optional<double> value;
    };
    const Read read[] = {
        {"percent back to a fraction", [] { return ZephroGeometryUtils::getZeroToOneAsPercentageFormatter(); }, "50%",
         0.5},
        {"percent without its sign is refused", [] { return ZephroGeometryUtils::getZeroToOneAsPercentageFormatter(); },
         "50", std::nullopt},
        {"lenient percent without its sign",
         [] { return ZephroGeometryUtils::getPercentageFormatterWithMultiplier(100); }, "50", 0.5},
        {"pixels", [] { return ZephroGeometryUtils::getPixelsFormatter(); }, "640px", 640},
        {"points refuse fractions", [] { return ZephroGeometryUtils::getPointsFormatter(); }, "12.5", std::nullopt},
        {"font points", [] { return ZephroGeometryUtils::getFontPointsFormatter(); }, "24 pts", 24},
        {"seconds with grouping text", seconds, "1,000.5", 1000.5},
        {"time", time, "2.5s", 2.5},
        {"no number", seconds, "soon", std::nullopt},
    };
    for (const Read &c : read) {
        plat::ErrorPtr error;
        const auto value = c.make()->getObjectValue(QString::fromUtf8(c.text), &error);
        ASSERT_EQ(value.has_value(), c.value.has_value()) << c.what;
        if (c.value) {
            EXPECT_NEAR(*value, *c.value, 1e-9) << c.what;
        } else {
            ASSERT_TRUE(error) << c.what;
            EXPECT_EQ(error->code(), NumberFormatter::kFormattingError) << c.what;
        }
    }

    // The rotation fields: 0..360 wrapped by 360; each call makes a new formatter.
    const auto angles = ZephroGeometryUtils::getVector3Formatter(0, 360, 360);
    EXPECT_NE(angles, ZephroGeometryUtils::getVector3Formatter(0, 360, 360));
    EXPECT_EQ(angles->modulo(), 360);
    EXPECT_EQ(angles->getObjectValue(QStringLiteral("400")), 40);
    EXPECT_EQ(angles->stringForObjectValue(450), QStringLiteral("90"));
    plat::ErrorPtr error;
    EXPECT_FALSE(ZephroGeometryUtils::getVector3Formatter(0, 100, 0)->getObjectValue(QStringLiteral("150"), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), NumberFormatter::kFormattingError);
    QLocale::setDefault(QLocale::c());
}
