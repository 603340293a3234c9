#include "QLXSharedModern/Keyframing/KeyframeValues.h"
#include "QLXSharedModern/PropertyAnimation/PositionAndScaleInterpolator.h"
#include "QLXSharedModern/PropertyAnimation/PropertyCMTimeInterpolator.h"
#include "QLXSharedModern/PropertyAnimation/PropertyCMTimeRangeInterpolator.h"
#include "QLXSharedModern/PropertyAnimation/PropertyInterpolatorFactory.h"
#include "QLXSharedModern/PropertyAnimation/PropertyQLXVector3Interpolator.h"
#include "QLXSharedModern/Vector/PositionAndScale.h"
#include "QLXSharedModern/Vector/QLXVector3.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Media/MediaTimeRange.h"

#include <QtCore/QPointF>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <typeinfo>

namespace {

using plat::MediaTime;
using plat::MediaTimeRange;

QVariant timeValue(std::int64_t value, std::int32_t timescale)
{
    return QVariant::fromValue(MediaTime::make(value, timescale));
}

QVariant rangeValue(double startSeconds, double durationSeconds)
{
    return QVariant::fromValue(MediaTimeRange(MediaTime::makeWithSeconds(startSeconds, 600),
                                              MediaTime::makeWithSeconds(durationSeconds, 600)));
}

QString thrown(const std::function<void()> &action)
{
    try {
        action();
    } catch (const plat::Exception &exception) {
        return exception.name() + QStringLiteral(": ") + exception.reason();
    }
    return QStringLiteral("nothing thrown");
}

} // namespace

TEST(PropertyInterpolatorTest, FactoryPicksByKind)
{
    struct Case
    {
        const char *what;
        QVariant value;
        const std::type_info &expected;
    };
    const Case cases[] = {
        {"double", QVariant(2.5), typeid(PropertyInterpolator)},
        {"bool", QVariant(true), typeid(PropertyInterpolator)},
        {"int", QVariant(3), typeid(PropertyInterpolator)},
        {"vector", KeyframeValues::fromVector(QLXVector3::zero()), typeid(PropertyQLXVector3Interpolator)},
        {"position", KeyframeValues::fromPositionAndScale(PositionAndScale::identity()),
         typeid(PositionAndScaleInterpolator)},
        {"time", timeValue(1, 1), typeid(PropertyCMTimeInterpolator)},
        {"range", rangeValue(0, 1), typeid(PropertyCMTimeRangeInterpolator)},
    };
    for (const Case &c : cases) {
        const auto interpolator = PropertyInterpolatorFactory::interpolatorFor(c.value);
        ASSERT_TRUE(interpolator) << c.what;
        EXPECT_EQ(typeid(*interpolator), c.expected) << c.what;
        EXPECT_EQ(typeid(*interpolator->copy()), c.expected) << c.what;
        EXPECT_TRUE(interpolator->canInterpolateValue(c.value)) << c.what;
    }
    for (const QVariant &unknown : {QVariant(QPointF(1, 2)), QVariant(), QVariant("text")})
        EXPECT_TRUE(thrown([&] {
                        PropertyInterpolatorFactory::interpolatorFor(unknown);
                    }).startsWith("DunnoHow: Dont know how to interpolate values of type "));

    EXPECT_TRUE(PropertyInterpolatorFactory::valueObject(QVariant(2.5), "d"));
    EXPECT_FALSE(PropertyInterpolatorFactory::valueObject(QVariant(2.5), "f"));
    EXPECT_TRUE(PropertyInterpolatorFactory::valueObject(timeValue(1, 1), "{?=qiIq}"));
    EXPECT_FALSE(PropertyInterpolatorFactory::valueObject(KeyframeValues::fromVector(QLXVector3::zero()), ""));
}

TEST(PropertyInterpolatorTest, NumberBlendsLimitTheFraction)
{
    const PropertyInterpolator numbers;
    struct Case
    {
        float fraction;
        double expected;
    };
    const Case cases[] = {{0.25f, 12.5}, {1.5f, 20}, {-1.0f, 10}, {std::numeric_limits<float>::quiet_NaN(), 20},
                          {0.0f, 10},    {1.0f, 20}};
    for (const Case &c : cases)
        EXPECT_EQ(numbers.interpolateBetween(10, 20, c.fraction).toDouble(), c.expected) << c.fraction;
    EXPECT_EQ(numbers.interpolateBetween(true, 3, 0.5f).toDouble(), 2.0);

    EXPECT_EQ(thrown([&] { numbers.interpolateBetween(QVariant("a"), 1, 0.5f); }),
              "CantSupport: Don't know how to handle types of QString. Expected objects to be of type number");
}

TEST(PropertyInterpolatorTest, TimeAndRangeBlends)
{
    const PropertyCMTimeInterpolator times;
    EXPECT_EQ(times.interpolateBetween(timeValue(1, 1), timeValue(3, 1), 0.5f).value<MediaTime>(),
              MediaTime::make(2, 1));
    EXPECT_EQ(times.interpolateBetween(timeValue(1, 1), timeValue(3, 1), 7.0f).value<MediaTime>(),
              MediaTime::make(3, 1));
    EXPECT_EQ(times.interpolateBetweenCMTime(MediaTime::make(0, 600), MediaTime::make(600, 600), 0.25f),
              MediaTime::make(150, 600));
    EXPECT_TRUE(times.canInterpolate(MediaTime::zero()));
    EXPECT_FALSE(times.canInterpolate(MediaTime::invalid()));
    EXPECT_FALSE(times.canInterpolateValue(QVariant::fromValue(MediaTime::invalid())));

    EXPECT_EQ(thrown([&] { times.interpolateBetween(QVariant(1.0), timeValue(1, 1), 0.5f); }),
              "BadType: Cant interpolate double (type d). It's not of type CMTime.");
    EXPECT_TRUE(thrown([&] {
                    times.interpolateBetween(KeyframeValues::fromVector(QLXVector3::zero()), timeValue(1, 1), 0.5f);
                }).startsWith("CantSupport: "));

    const PropertyCMTimeRangeInterpolator ranges;
    const auto blended = ranges.interpolateBetween(rangeValue(0, 2), rangeValue(2, 2), 0.5f).value<MediaTimeRange>();
    EXPECT_EQ(blended.start(), MediaTime::make(1, 1));
    EXPECT_EQ(blended.duration(), MediaTime::make(2, 1));
    EXPECT_TRUE(
        thrown([&] { ranges.interpolateBetween(timeValue(1, 1), rangeValue(0, 1), 0.5f); }).startsWith("BadType: "));

    EXPECT_TRUE(ranges.canInterpolateValue(rangeValue(1, 1)));
    EXPECT_FALSE(
        ranges.canInterpolateValue(QVariant::fromValue(MediaTimeRange(MediaTime::make(1, 1), MediaTime::invalid()))));
    EXPECT_FALSE(ranges.canInterpolateValue(QVariant(1.0)));
}

TEST(PropertyInterpolatorTest, VectorAndPositionBlends)
{
    const PropertyQLXVector3Interpolator vectors;
    const QVariant from = KeyframeValues::fromVector(QLXVector3::vectorWithX(0, 10, -4));
    const QVariant to = KeyframeValues::fromVector(QLXVector3::vectorWithX(4, 20, 4));
    const auto half = KeyframeValues::vectorValue(vectors.interpolateBetween(from, to, 0.5f));
    ASSERT_TRUE(half);
    EXPECT_TRUE(half->isEqual(QLXVector3::vectorWithX(2, 15, 0).get()));

    auto lockedFrom = QLXVector3::vectorWithX(1, 1, 1);
    lockedFrom->setLocked(true);
    const auto frozen = KeyframeValues::vectorValue(
        vectors.interpolateBetween(KeyframeValues::fromVector(lockedFrom), to, 0.5f));
    EXPECT_TRUE(frozen->isEqual(lockedFrom.get())) << "a locked first vector yields itself";
    EXPECT_NE(frozen, lockedFrom);
    EXPECT_TRUE(
        thrown([&] { vectors.interpolateBetween(from, QVariant(1.0), 0.5f); })
            .startsWith(
                "CantSupport: Don't know how to handle types of double. Expected objects to be of type QLXVector3"));

    const PositionAndScaleInterpolator positions;
    const auto blended = KeyframeValues::positionAndScaleValue(positions.interpolateBetween(
        KeyframeValues::fromPositionAndScale(PositionAndScale::identity()),
        KeyframeValues::fromPositionAndScale(PositionAndScale::positionWithScale({100, 50}, 3)), 0.5f));
    ASSERT_TRUE(blended);
    EXPECT_EQ(blended->position(), QPointF(50, 25));
    EXPECT_EQ(blended->scale(), 2);
}

TEST(PropertyInterpolatorTest, ReturnValuesByReturnType)
{
    const PropertyInterpolator numbers;
    struct Case
    {
        QByteArray type;
        QVariant value;
        QVariant expected;
    };
    const Case cases[] = {
        {"f", 2.5, QVariant(2.5f)},
        {"d", 2.5, QVariant(2.5)},
        {"i", 2.5, QVariant(2)},
        {"i", -2.7, QVariant(-2)},
        {"i", 1e12, QVariant(std::numeric_limits<int>::max())},
        {"I", 7, QVariant(7u)},
        {"q", 1e15, QVariant::fromValue(1000000000000000LL)},
        {"Q", 3, QVariant::fromValue(3ULL)},
        {"s", 40000, QVariant::fromValue(short(-25536))},
        {"B", 0.5, QVariant(true)},
        {"B", 0, QVariant(false)},
        {"@", 2.5, QVariant(2.5)},
    };
    for (const Case &c : cases) {
        PropertyInvocation invocation("opacity", c.type);
        numbers.setReturnValueOf(invocation, c.value);
        EXPECT_EQ(invocation.returnValue().metaType(), c.expected.metaType()) << c.type.constData();
        EXPECT_EQ(invocation.returnValue(), c.expected) << c.type.constData();
    }

    PropertyInvocation getter("opacity", "d");
    EXPECT_EQ(thrown([&] { numbers.setReturnValueOf(getter, QVariant("half")); }),
              "BadValueType: Trying to get return value of type QString. Only support NSNumber types");
    for (const char *type : {"v", "#", "*", ":", "{?=dd}"}) {
        PropertyInvocation odd("opacity", type);
        EXPECT_EQ(thrown([&] { numbers.setReturnValueOf(odd, 2); }),
                  QStringLiteral("BadType: Can't process object 2 - type %1. Don't know how").arg(QChar(type[0])));
    }
    PropertyInvocation vectorGetter("translation", "@");
    EXPECT_TRUE(thrown([&] {
                    PropertyQLXVector3Interpolator().setReturnValueOf(vectorGetter,
                                                                      KeyframeValues::fromVector(QLXVector3::zero()));
                }).startsWith("BadValueType: "));

    const PropertyCMTimeInterpolator times;
    PropertyInvocation timeGetter("time", PropertyInvocation::kMediaTimeTypeEncoding);
    times.setReturnValueOf(timeGetter, timeValue(3, 2));
    EXPECT_EQ(timeGetter.returnValue().value<MediaTime>(), MediaTime::make(3, 2));
    times.setReturnValueOf(timeGetter, QVariant());
    EXPECT_FALSE(timeGetter.returnValue().value<MediaTime>().isValid());
    EXPECT_EQ(thrown([&] { times.setReturnValueOf(getter, timeValue(3, 2)); }),
              "BadType: Can't process invocation opacity - return type d. Expected a return type of {?=qiIq}.");

    const PropertyCMTimeRangeInterpolator ranges;
    PropertyInvocation rangeGetter("range", PropertyInvocation::kMediaTimeRangeTypeEncoding);
    ranges.setReturnValueOf(rangeGetter, rangeValue(1, 2));
    EXPECT_EQ(rangeGetter.returnValue().value<MediaTimeRange>(), rangeValue(1, 2).value<MediaTimeRange>());
}
