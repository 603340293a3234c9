// Duration texts of media times and descriptions of the screens of the test
// X server.
#include "QLXShared/Source/Utils/CMTimeAsDuration.h"
#include "QLXShared/Source/Utils/ScreenNiceDisplay.h"
#include "QLXShared/Source/Utils/ValueCMTimeAsDuration.h"

#include "tests/support/VkTest.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>

#include <gtest/gtest.h>

using plat::MediaTime;

namespace {

struct DurationCase
{
    MediaTime time;
    const char *longForm;
    const char *shortForm;
};

} // namespace

TEST(CMTimeAsDuration, FormatsLongAndShortForms)
{
    const DurationCase cases[] = {
        {MediaTime::make(3725, 1), "01:02:05", " 1hr  2m  5s"},
        {MediaTime::make(7200, 1), "02:00:00", " 2hrs  0m  0s"},
        {MediaTime::makeWithSeconds(59.9, 600), "00:00:59", "59s"},
        {MediaTime::make(0, 1), "00:00:00", " 0s"},
        {MediaTime::make(61 * 3600, 1), "61:00:00", "61hrs  0m  0s"},
        {MediaTime::make(1800, 600), "00:00:03", " 3s"},
        {MediaTime::make(307, 1), "00:05:07", " 5m  7s"},
    };
    for (const DurationCase &c : cases) {
        SCOPED_TRACE(c.longForm);
        EXPECT_EQ(CMTimeAsDuration::formatCMTimeAsHMS(c.time), QString::fromLatin1(c.longForm));
        EXPECT_EQ(CMTimeAsDuration::formatCMTimeAsHMS(c.time, false), QString::fromLatin1(c.shortForm));
    }
}

TEST(CMTimeAsDuration, TimesWithoutSecondsHaveNoText)
{
    for (const MediaTime &time : {MediaTime::invalid(), MediaTime::indefinite(), MediaTime::positiveInfinity(),
                                  MediaTime::negativeInfinity()}) {
        EXPECT_FALSE(CMTimeAsDuration::formatCMTimeAsHMS(time).has_value());
        EXPECT_EQ(CMTimeAsDuration().transformedValue(QVariant::fromValue(time)), QString());
    }
    // The largest value the type holds is formatted, not overflowed.
    EXPECT_EQ(CMTimeAsDuration::formatCMTimeAsHMS(MediaTime::make(INT64_MAX, 1)), QString("2562047788015215:30:07"));
}

TEST(CMTimeAsDuration, TransformsValuesForBindings)
{
    const CMTimeAsDuration transformer;
    EXPECT_EQ(transformer.transformedValue(QVariant()), QString(""));
    EXPECT_FALSE(transformer.transformedValue(QVariant()).isNull());
    EXPECT_EQ(transformer.transformedValue(QVariant::fromValue(MediaTime::make(65, 1))), QString("00:01:05"));
    EXPECT_EQ(transformer.transformedValue(QVariant(12)), QString(""));
    EXPECT_EQ(CMTimeAsDuration::transformedValueClass(), QMetaType::fromType<MediaTime>());
    EXPECT_FALSE(CMTimeAsDuration::allowsReverseTransformation());
}

TEST(ValueCMTimeAsDuration, ComparesAsAnOrdering)
{
    const QVariant one = QVariant::fromValue(MediaTime::make(1, 1));
    const QVariant two = QVariant::fromValue(MediaTime::make(2, 1));
    const QVariant alsoOne = QVariant::fromValue(MediaTime::make(600, 600));
    EXPECT_EQ(ValueCMTimeAsDuration::compareCMTime(one, two), -1);
    EXPECT_EQ(ValueCMTimeAsDuration::compareCMTime(two, one), 1);
    EXPECT_EQ(ValueCMTimeAsDuration::compareCMTime(one, alsoOne), 0);
}

TEST(ScreenNiceDisplay, DescribesTheScreensOfTheServer)
{
    VK_REQUIRE_DISPLAY();
    QScreen *primary = QGuiApplication::primaryScreen();
    ASSERT_NE(primary, nullptr);
    const QSize size = primary->geometry().size();
    const QString frame = QStringLiteral("{{0, 0}, {%1, %2}}").arg(size.width()).arg(size.height());
    EXPECT_EQ(ScreenNiceDisplay::humanReadableFrameOnly(primary), frame);
    const QString name = ScreenNiceDisplay::humanReadableName(primary);
    EXPECT_FALSE(name.isEmpty());
    EXPECT_EQ(ScreenNiceDisplay::humanReadableDescription(primary),
              QStringLiteral("screen 0, %1, %2").arg(name, frame));
    EXPECT_EQ(ScreenNiceDisplay::screenWithOriginZeroZero(), primary);
    EXPECT_EQ(ScreenNiceDisplay::humanReadableDescription(nullptr).left(10), QStringLiteral("screen -1,"));
}

TEST(ScreenNiceDisplay, RectTextsUseTheShortestNumbers)
{
    EXPECT_EQ(ScreenNiceDisplay::rectText(QRectF(-1920, 0.5, 1920, 1080)),
              QStringLiteral("{{-1920, 0.5}, {1920, 1080}}"));
}
