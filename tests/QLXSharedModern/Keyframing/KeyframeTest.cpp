#include "QLXSharedModern/Keyframing/Keyframe.h"
#include "QLXSharedModern/Keyframing/KeyframeValues.h"
#include "QLXSharedModern/Vector/QLXVector3.h"
#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"

#include "tests/QLXSharedModern/ZephroGeometry/KeyBagArchive.h"

#include "Platform/Foundation/Format.h"
#include "Platform/Media/MediaTimeRange.h"

#include <QtCore/QDateTime>

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <gtest/gtest.h>

namespace {

QJsonObject jsonOf(const char *text) { return QJsonDocument::fromJson(text).object(); }

} // namespace

TEST(KeyframeTest, TimesAreKeptAtTimescale100000)
{
    struct Case
    {
        double seconds;
        std::int64_t value;
        double inSeconds;
    };
    const Case cases[] = {{2.000004, 200000, 2.0}, {1.5, 150000, 1.5}, {0.000005, 1, 0.00001}, {-0.25, -25000, -0.25}};
    for (const Case &c : cases) {
        const auto keyframe = Keyframe::doubleKeyframe(0.25, c.seconds);
        EXPECT_EQ(keyframe->cmTime().value(), c.value) << c.seconds;
        EXPECT_EQ(keyframe->cmTime().timescale(), 100000) << c.seconds;
        EXPECT_DOUBLE_EQ(keyframe->timeInSeconds(), c.inSeconds) << c.seconds;
    }
}

TEST(KeyframeTest, NumberAndObjectValues)
{
    const auto vector = Keyframe::objectKeyframe(KeyframeValues::fromVector(QLXVector3::identity()), 1);
    EXPECT_EQ(vector->doubleValue(), 0.0);
    EXPECT_FALSE(vector->numberValue().isValid());
    vector->setDoubleValue(0.75);
    EXPECT_EQ(vector->numberValue().toDouble(), 0.75);

    const auto number = Keyframe::doubleKeyframe(0.5, 1.5);
    EXPECT_EQ(number->description(), "<t:1.500000s,v=0.5>");
    number->setNumberValue(QVariant(3));
    EXPECT_EQ(number->doubleValue(), 3.0);
}

TEST(KeyframeTest, EqualityHashAndCopies)
{
    const auto a = Keyframe::doubleKeyframe(1, 2);
    const auto b = Keyframe::objectKeyframe(QVariant(1), 2); // an integer 1
    EXPECT_TRUE(a->isEqual(b.get()));
    EXPECT_EQ(a->hash(), b->hash());

    auto other = Keyframe::doubleKeyframe(1, 2);
    other->setCmTime(plat::MediaTime::make(2000, 1000));
    EXPECT_FALSE(a->isEqual(other.get())) << "the same second at another timescale";
    EXPECT_FALSE(a->isEqual(nullptr));
    EXPECT_FALSE(a->isEqual(Keyframe::doubleKeyframe(1.5, 2).get()));

    const auto vectorFrame = Keyframe::objectKeyframe(KeyframeValues::fromVector(QLXVector3::vectorWithX(1, 2, 3)), 1);
    const auto copy = vectorFrame->copy();
    EXPECT_TRUE(copy->isEqual(vectorFrame.get()));
    EXPECT_EQ(copy->hash(), vectorFrame->hash());
    EXPECT_NE(KeyframeValues::vectorValue(copy->value()), KeyframeValues::vectorValue(vectorFrame->value()))
        << "the copy holds a copy of the value";

    auto shared = Keyframe::doubleKeyframe(0, 0);
    shared->copyValuesFrom(*vectorFrame);
    EXPECT_EQ(KeyframeValues::vectorValue(shared->value()), KeyframeValues::vectorValue(vectorFrame->value()))
        << "copyValuesFrom shares the value";
    EXPECT_EQ(shared->cmTime(), vectorFrame->cmTime());
}

TEST(KeyframeTest, JsonTimesAreCutToFiveDecimalsAtAnyLength)
{
    struct Case
    {
        double seconds;
        double written;
    };
    const Case cases[] = {
        {0.5, 0.5},
        {1.2345678, 1.23456},
        {-1.2345678, -1.23456},
        {21474.83, 21474.83},
        {25200.5, 25200.5}, // 7 hours: beyond 32-bit steps
        {86400.1234567, 86400.12345}, // a day
    };
    for (const Case &c : cases) {
        auto keyframe = Keyframe::doubleKeyframe(1, 0);
        keyframe->setCmTime(plat::MediaTime::makeWithSeconds(c.seconds, 10000000));
        const QJsonObject json = keyframe->qlxJSONRepresentation().toObject();
        EXPECT_DOUBLE_EQ(json.value("t").toDouble(), c.written) << c.seconds;
        EXPECT_EQ(json.value("v").toString(), "1") << c.seconds;
    }
    auto invalid = Keyframe::doubleKeyframe(1, 0);
    invalid->setCmTime(plat::MediaTime::invalid());
    EXPECT_TRUE(invalid->qlxJSONRepresentation().toObject().value("t").isNull());
}

TEST(KeyframeTest, JsonRoundTrips)
{
    const auto keyframe = Keyframe::doubleKeyframe(1, 0.5);
    const QByteArray text = QJsonDocument(keyframe->qlxJSONRepresentation().toObject()).toJson();
    EXPECT_EQ(jsonOf(text), jsonOf(R"({"t": 0.5, "v": "1"})"));
    const auto read = Keyframe::objectFromQLXJSONRepresentation(QJsonDocument::fromJson(text).object());
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->isEqual(keyframe.get()));

    const auto vector = Keyframe::objectKeyframe(KeyframeValues::fromVector(QLXVector3::identity()), 2);
    const auto readVector = Keyframe::objectFromQLXJSONRepresentation(vector->qlxJSONRepresentation());
    ASSERT_TRUE(readVector);
    EXPECT_EQ(readVector->numberValue().toDouble(), 0.0) << "only numbers come back";
    EXPECT_DOUBLE_EQ(readVector->timeInSeconds(), 2.0);

    const auto late = Keyframe::doubleKeyframe(0.125, 30000.25);
    const auto readLate = Keyframe::objectFromQLXJSONRepresentation(late->qlxJSONRepresentation());
    ASSERT_TRUE(readLate);
    EXPECT_TRUE(readLate->isEqual(late.get()));
}

TEST(KeyframeTest, ReadingDamagedJson)
{
    struct Case
    {
        const char *json;
        bool read;
        double seconds;
        double value;
    };
    const Case cases[] = {
        {R"({"t": 1.5, "v": "0.25"})", true, 1.5, 0.25},
        {R"({"v": "2"})", true, 0, 2},
        {R"({"t": 3})", true, 3, 0},
        {R"({"t": "2.5s", "v": 4})", true, 2.5, 4},
        {R"({"t": 1, "v": "abc"})", true, 1, 0},
        {R"({"t": null, "v": true})", true, 0, 1},
        {R"({"t": [1], "v": "1"})", false, 0, 0},
        {R"({"t": 1, "v": {"x": 1}})", false, 0, 0},
        {R"({"t": "1e999", "v": "1"})", false, 0, 0},
    };
    for (const Case &c : cases) {
        const auto keyframe = Keyframe::objectFromQLXJSONRepresentation(jsonOf(c.json));
        ASSERT_EQ(keyframe != nullptr, c.read) << c.json;
        if (!keyframe)
            continue;
        EXPECT_DOUBLE_EQ(keyframe->timeInSeconds(), c.seconds) << c.json;
        EXPECT_DOUBLE_EQ(keyframe->doubleValue(), c.value) << c.json;
    }
    EXPECT_FALSE(Keyframe::objectFromQLXJSONRepresentation(QJsonValue(1.5)));
    EXPECT_FALSE(Keyframe::objectFromQLXJSONRepresentation(QJsonValue("t")));
}

TEST(KeyframeTest, ArchiveRoundTripsOfEveryValueKind)
{
    const QVariant values[] = {
        QVariant(0.5),
        QVariant(7),
        KeyframeValues::fromVector(QLXVector3::vectorWithX(1, 2, 3)),
        QVariant::fromValue(plat::MediaTime::make(3, 2)),
        QVariant::fromValue(plat::MediaTimeRange(plat::MediaTime::make(1, 1), plat::MediaTime::make(5, 10))),
    };
    for (const QVariant &value : values) {
        const auto keyframe = Keyframe::objectKeyframe(value, 1.25);
        plat::ErrorPtr error;
        const auto decoded = keybag::roundTrip(keyframe, &error);
        ASSERT_TRUE(decoded) << KeyframeValues::description(value).toStdString();
        EXPECT_TRUE(decoded->isEqual(keyframe.get())) << KeyframeValues::description(value).toStdString();
    }
}

TEST(KeyframeTest, ArchivesWithAbsentKeysAndDamagedValues)
{
    using Bag = keybag::KeyBag<20>;
    const QList<std::pair<QString, QString>> asKeyframe {{Bag::className(), Keyframe::kClassName}};
    plat::ErrorPtr error;

    const auto noTime = keybag::decodeAs<Keyframe>(keybag::archiveOf(Bag::with({{"self.value", 2.0}})), asKeyframe,
                                                   &error);
    ASSERT_TRUE(noTime);
    EXPECT_FALSE(noTime->cmTime().isValid());
    EXPECT_EQ(noTime->doubleValue(), 2.0);

    // Values no interpolator takes (or no value at all) would only fail when
    // drawn: they reject the archive instead.
    const QVariantMap damaged[] = {
        {},
        {{"self.cmTime", "1 second"}},
        {{"self.value", plat::variantFromObject(ZephroSize::zeroSize())}}, // not a keyframe value class
        {{"self.value", "0.5"}},
        {{"self.value", QByteArray("\x01\x02")}},
        {{"self.value", QVariantList {1.0, 2.0}}},
        {{"self.value", QVariantList {}}},
        {{"self.value", QVariantMap {{"x", 1.0}}}},
        {{"self.value", QDateTime::fromSecsSinceEpoch(0, Qt::UTC)}},
    };
    for (const QVariantMap &values : damaged) {
        error.reset();
        EXPECT_FALSE(keybag::decodeAs<Keyframe>(keybag::archiveOf(Bag::with(values)), asKeyframe, &error))
            << plat::describe(QVariant(values)).toStdString();
        EXPECT_TRUE(error) << plat::describe(QVariant(values)).toStdString();
    }
}
