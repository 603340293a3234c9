#include "QLXSharedModern/ZephroGeometry/PointUtils.h"
#include "QLXSharedModern/ZephroGeometry/ZephroGeometry.h"
#include "QLXSharedModern/ZephroGeometry/ZephroPoint.h"
#include "QLXSharedModern/ZephroGeometry/ZephroRect.h"
#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"

#include "tests/QLXSharedModern/ZephroGeometry/KeyBagArchive.h"

#include "Platform/Foundation/Exception.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::string exceptionName(const std::function<void()> &action)
{
    try {
        action();
    } catch (const plat::Exception &exception) {
        return exception.name().toStdString() + ": " + exception.reason().toStdString();
    }
    return "nothing thrown";
}

} // namespace

// --- Scales ---------------------------------------------------------------------

TEST(ZephroGeometryTest, ZeroScalesAreRefusedByEveryFactoryRecordingScaleFirst)
{
    const std::string badRecording = "BadRecordingScale: Can't have a recording scale of 0";
    const std::string badBacking = "BadBackingScale: Can't have a backing scale of 0";
    struct Case
    {
        const char *what;
        std::function<void()> make;
        std::string expected;
    };
    const Case cases[] = {
        {"geometry rec 0 back 0", [] { ZephroGeometry::geometryWithRecordingScale(0, 0); }, badRecording},
        {"geometry back 0", [] { ZephroGeometry::geometryWithRecordingScale(1, 0); }, badBacking},
        {"point rec 0",
         [] {
             ZephroPoint::pointUsingPoints({1, 1}, 2, 0);
         },
         badRecording},
        {"point back 0",
         [] {
             ZephroPoint::pointUsingPixels({1, 1}, 0, 1);
         },
         badBacking},
        {"size rec 0",
         [] {
             ZephroSize::sizeWithPoints({10, 10}, 1, 0);
         },
         badRecording},
        {"size back 0",
         [] {
             ZephroSize::sizeWithPixels({10, 10}, 0);
         },
         badBacking},
        {"labelled size back 0",
         [] {
             ZephroSize::sizeWithLabel("a", {10, 10}, 0);
         },
         badBacking},
        {"rect rec 0",
         [] {
             ZephroRect::rectWithPoints({0, 0, 10, 10}, 1, 0);
         },
         badRecording},
        {"rect back 0",
         [] {
             ZephroRect::rectWithPixels({0, 0, 10, 10}, 0, 1);
         },
         badBacking},
    };
    for (const Case &c : cases)
        EXPECT_EQ(exceptionName(c.make), c.expected) << c.what;

    // Only exact zero is refused.
    EXPECT_EQ(exceptionName([] { ZephroSize::sizeWithPoints({10, 10}, -1, kNaN); }), "nothing thrown");
}

TEST(ZephroGeometryTest, ScaleSettersKeepThePreviousValidScale)
{
    auto size = ZephroSize::sizeWithPoints(QSizeF(100, 50), 2, 3);
    size->setBackingScale(0);
    size->setRecordingScale(std::numeric_limits<double>::infinity());
    EXPECT_EQ(size->backingScale(), 2);
    EXPECT_EQ(size->recordingScale(), 3);
    size->setRecordingScale(1.5);
    EXPECT_EQ(size->recordingScale(), 1.5);
    EXPECT_EQ(size->sizeInPixels(), QSizeF(600, 300)) << "setting a scale recomputes nothing";
}

// --- Conversions -------------------------------------------------------------------

TEST(ZephroGeometryTest, SizeConversionsTruncateOnlyTheGivenUnit)
{
    struct Case
    {
        const char *what;
        std::shared_ptr<ZephroSize> size;
        QSizeF points;
        QSizeF pixels;
        QString label;
        double backing;
        double recording;
    };
    const Case cases[] = {
        {"pixels at backing 2",
         ZephroSize::sizeWithPixels({1281.7, 721.2}, 2),
         {640.5, 360.5},
         {1281, 721},
         "640 x 360",
         2,
         1},
        {"points at 2 x 1",
         ZephroSize::sizeWithPoints({1280, 720}, 2, 1),
         {1280, 720},
         {2560, 1440},
         "1280 x 720",
         2,
         1},
        {"points truncated", ZephroSize::sizeWithPoints({99.99, -3.7}, 1), {99, -3}, {99, -3}, "", 1, 1},
        {"labelled",
         ZephroSize::sizeWithLabel("Custom: ", {1280, 720}, 1),
         {1280, 720},
         {1280, 720},
         "Custom: 1280 x 720",
         1,
         1},
        {"labelled, negative",
         ZephroSize::sizeWithLabel("Custom: ", {-5, 720}, 1),
         {-5, 720},
         {-5, 720},
         "Custom: ",
         1,
         1},
        {"pixels at 2 x 3", ZephroSize::sizeWithPixels({1200, 600}, 2, 3), {200, 100}, {1200, 600}, "200 x 100", 2, 3},
        {"points with pixels",
         ZephroSize::sizeWithPoints(QSizeF(100.5, 50), QSizeF(300.5, 151)),
         {100, 50},
         {300.5, 151},
         "100 x 50",
         1,
         3.005},
        {"zero size", ZephroSize::zeroSize(), {0, 0}, {0, 0}, "0 x 0", 1, 1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.size->sizeInPoints(), c.points) << c.what;
        EXPECT_EQ(c.size->sizeInPixels(), c.pixels) << c.what;
        EXPECT_EQ(c.size->label(), c.label) << c.what;
        EXPECT_EQ(c.size->labelPostfix(), QString()) << c.what;
        EXPECT_DOUBLE_EQ(c.size->backingScale(), c.backing) << c.what;
        EXPECT_DOUBLE_EQ(c.size->recordingScale(), c.recording) << c.what;
    }
}

TEST(ZephroGeometryTest, SizeFromAZeroPointWidthKeepsRecordingScaleOne)
{
    for (const QSizeF points : {QSizeF(0, 50), QSizeF(0.4, 50)}) {
        const auto size = ZephroSize::sizeWithPoints(points, QSizeF(300, 150));
        EXPECT_EQ(size->recordingScale(), 1.0);
        EXPECT_EQ(size->sizeInPixels(), QSizeF(300, 150));
        EXPECT_TRUE(std::isfinite(size->pixelsToPoints(QSizeF(10, 10)).width()));
    }
    // Zero pixels over some points would give a zero scale: refused too.
    EXPECT_EQ(ZephroSize::sizeWithPoints(QSizeF(100, 50), QSizeF(0, 0))->recordingScale(), 1.0);
}

TEST(ZephroGeometryTest, PointsConvertBothWaysUnrounded)
{
    const auto fromPoints = ZephroPoint::pointUsingPoints({10.25, -3}, 2, 1.5);
    EXPECT_EQ(fromPoints->pointInPixels(), QPointF(30.75, -9));
    const auto fromPixels = ZephroPoint::pointUsingPixels({3, 1}, 2, 1);
    EXPECT_EQ(fromPixels->pointInPoints(), QPointF(1.5, 0.5));
    EXPECT_EQ(fromPixels->pointsToPixelsScale(), 2);
}

TEST(ZephroGeometryTest, RoundingAndIntegralizing)
{
    // Points: x in pixels up to a multiple of 32 (whole part first), y stays.
    const auto point = ZephroPoint::pointUsingPixels({33.5, 7.5}, 2, 1)->roundWidthToMultipleOf32();
    EXPECT_EQ(point->pointInPixels(), QPointF(64, 7.5));
    EXPECT_EQ(point->pointInPoints(), QPointF(32, 3.75));

    const auto integral = ZephroPoint::pointUsingPoints({1.7, -2.5}, 2, 1)->integralize();
    EXPECT_EQ(integral->pointInPoints(), QPointF(1, -2));
    EXPECT_EQ(integral->pointInPixels(), QPointF(2, -4));

    // Sizes: the width rounds up, the height follows the aspect ratio.
    const auto rounded = ZephroSize::sizeWithPixels({1000, 500}, 2)->roundWidthToMultipleOf32();
    EXPECT_EQ(rounded->sizeInPixels(), QSizeF(1024, 512));
    EXPECT_EQ(rounded->sizeInPoints(), QSizeF(512, 256));

    const auto integralSize = ZephroSize::sizeWithPixels({1281, 721}, 2)->integralize();
    EXPECT_EQ(integralSize->sizeInPoints(), QSizeF(640, 360));
    EXPECT_EQ(integralSize->sizeInPixels(), QSizeF(1280, 720));

    // A rectangle of (0.5, 0.5, 10.5, 10.5) points, all edges outward: edges 0
    // and 11, so 11 x 11 points; the origin stays.
    const auto rect = ZephroRect::rectWithPixels({1, 1, 21, 21}, 2, 1);
    EXPECT_EQ(rect->rectInPoints(), QRectF(0.5, 0.5, 10.5, 10.5));
    const auto aligned = rect->integralize(AlignmentOption::AllEdgesOutward);
    EXPECT_EQ(aligned->sizeInPoints(), QSizeF(11, 11));
    EXPECT_EQ(aligned->sizeInPixels(), QSizeF(22, 22));
    EXPECT_EQ(aligned->originInPoints(), QPointF(0.5, 0.5));
    EXPECT_EQ(rect->sizeInPoints(), QSizeF(10.5, 10.5)) << "the receiver is unchanged";

    const auto roundedRect = ZephroRect::rectWithPixels({5, 6, 1000, 500}, 1, 1)->roundWidthToMultipleOf32();
    EXPECT_EQ(roundedRect->rectInPixels(), QRectF(5, 6, 1024, 512));
}

TEST(ZephroGeometryTest, IntegralRectOptions)
{
    const QRectF rect(0.4, 1.6, 10.2, 3.3); // x 0.4...10.6, y 1.6...4.9
    struct Case
    {
        AlignmentOptions options;
        QRectF expected;
    };
    const Case cases[] = {
        {AlignmentOption::AllEdgesOutward, QRectF(0, 1, 11, 4)},
        {AlignmentOption::AllEdgesInward, QRectF(1, 2, 9, 2)},
        {AlignmentOption::AllEdgesNearest, QRectF(0, 2, 11, 3)},
        {AlignmentOption::MinXOutward | AlignmentOption::WidthInward | AlignmentOption::MaxYNearest
             | AlignmentOption::HeightOutward,
         QRectF(0, 1, 10, 4)},
        {{}, rect},
    };
    for (const Case &c : cases)
        EXPECT_EQ(integralRectWithOptions(rect, c.options), c.expected) << int(c.options);
}

TEST(ZephroGeometryTest, MultiplyAndTakeValues)
{
    auto size = ZephroSize::sizeWithPixels({1000, 500}, 2);
    size->multiplyBy(0.25, 1.01);
    EXPECT_EQ(size->sizeInPixels(), QSizeF(250, 505));
    EXPECT_EQ(size->sizeInPoints(), QSizeF(125, 252.5));

    auto target = ZephroSize::sizeWithLabel("A ", {10, 10}, 1);
    target->setLabelPostfix("(original)");
    const auto source = ZephroSize::sizeWithLabel("B ", {20, 30}, 2, 3);
    source->setLabelPostfix("(other)");
    target->takeValuesFrom(*source);
    EXPECT_TRUE(target->isEqual(source.get()));
    EXPECT_EQ(target->label(), "B 20 x 30");
    EXPECT_EQ(target->labelIncludingPostfix(), "B 20 x 30 (original)");
}

// --- Equality, comparison and text -----------------------------------------------------------

TEST(ZephroGeometryTest, SizeEqualityIgnoresLabelsAndAgreesWithHash)
{
    const auto a = ZephroSize::sizeWithLabel("One ", {100, 50}, 2);
    const auto b = ZephroSize::sizeWithLabel("Two ", {100, 50}, 2);
    EXPECT_TRUE(a->isEqual(b.get()));
    EXPECT_EQ(a->hash(), b->hash());
    EXPECT_FALSE(a->isEqual(ZephroSize::sizeWithPoints({100, 50}, 1).get()));
    EXPECT_FALSE(a->isEqual(nullptr));
    // Same scales but another class.
    EXPECT_FALSE(ZephroGeometry::geometryWithRecordingScale(1, 2)->isEqual(a.get()));

    const auto size = ZephroSize::sizeWithPoints({101, 50}, 1);
    EXPECT_TRUE(size->isEqualInPoints({100.9, 50}));
    EXPECT_FALSE(size->isEqualInPoints({98, 50}));
    EXPECT_TRUE(size->isEqualInPixels({102, 49}));
    EXPECT_TRUE(size->isEqualForGeometry({100, 51}));

    EXPECT_EQ(size->compare(ZephroPoint::pointUsingPoints({1, 1}, 1, 1).get()), -1);
    EXPECT_EQ(size->compare(nullptr), -1);
    EXPECT_EQ(size->compare(ZephroSize::sizeWithPoints({50, 101}, 2).get()), 0);
    EXPECT_EQ(size->compare(ZephroSize::sizeWithPoints({10, 10}, 1).get()), 1);
    EXPECT_EQ(size->compare(ZephroSize::sizeWithPoints({200, 200}, 1).get()), -1);
}

TEST(ZephroGeometryTest, PointAndRectEquality)
{
    const auto p = ZephroPoint::pointUsingPoints({1, 2}, 2, 1);
    const auto q = ZephroPoint::pointUsingPixels({2, 4}, 2, 1);
    EXPECT_TRUE(p->isEqual(q.get()));
    EXPECT_EQ(p->hash(), q->hash());
    q->setPointInPixels({2, 5});
    EXPECT_FALSE(p->isEqual(q.get()));

    const auto r = ZephroRect::rectWithPoints({1, 2, 30, 40}, 2, 1);
    const auto copy = r->copy();
    EXPECT_TRUE(r->isEqual(copy.get()));
    EXPECT_EQ(r->hash(), copy->hash());
    EXPECT_NE(r->origin(), copy->origin()) << "copies do not share their parts";
    copy->origin()->setPointInPoints({9, 9});
    EXPECT_FALSE(r->isEqual(copy.get()));
    EXPECT_EQ(r->originInPoints(), QPointF(1, 2));
}

TEST(ZephroGeometryTest, Descriptions)
{
    EXPECT_EQ(ZephroGeometry::geometryWithRecordingScale(1, 2)->description(),
              "<ZephroGeometry: recScale=1.00, backScale=2.00, pToPScale=2.00>");
    EXPECT_EQ(ZephroPoint::pointUsingPoints({1.5, 2}, 2, 1)->description(),
              "<ZephroPoint: recScale=1.00, backScale=2.00, pToPScale=2.00, pointInPoints.x=1.500000, "
              "pointInPoints.y=2.000000, pointInPixels.x=3.000000, pointInPixels.y=4.000000>");
    EXPECT_EQ(ZephroSize::sizeWithLabel("Custom: ", {1280, 720}, 2)->description(),
              "<ZephroSize: recScale=1.00, backScale=2.00, pToPScale=2.00, label=Custom: 1280 x 720, "
              "sizeInPoints=1280x720, sizeInPixels=2560x1440>");
    EXPECT_EQ(ZephroRect::rectWithPoints({1, 2, 30, 40}, 2, 1)->description(),
              "<ZephroRect:  points: {1,2 30,40}, pixels: {2,4 60,80}, back.scale=2.00, rec.scale=1.00>");
}

// --- Rectangles -----------------------------------------------------------------------------

TEST(ZephroGeometryTest, ReduceBy)
{
    const auto rect = ZephroRect::rectWithPixels({100, 100, 400, 200}, 2, 1);
    struct Case
    {
        double f;
        QRectF expected;
    };
    const Case cases[] = {
        {0.25, {75, 75, 300, 150}}, {2, {0, 0, 0, 0}}, {-1, {100, 100, 400, 200}}, {kNaN, {0, 0, 0, 0}}};
    for (const Case &c : cases) {
        const auto reduced = rect->reduceBy(c.f);
        EXPECT_EQ(reduced->rectInPixels(), c.expected) << c.f;
        EXPECT_EQ(reduced->backingScale(), 2) << c.f;
    }
}

TEST(ZephroGeometryTest, EdgesAndCropFitting)
{
    EXPECT_EQ(ZephroRect::convertRectToEdges({50, 40, 20, 10}), QRectF(40, 35, 60, 45));
    EXPECT_EQ(ZephroRect::convertEdgesToRect({40, 35, 60, 45}), QRectF(50, 40, 20, 10));

    const auto canvas = ZephroSize::sizeWithPoints({200, 100}, 1)->asRectWithZeroOrigin(); // edges -100...100
    const auto inside = ZephroRect::rectWithPoints({10, 5, 50, 20}, 2, 1);
    const auto fitted = canvas->fitCroppingRectInsideReceiverRect(*inside);
    EXPECT_EQ(fitted->rectInPoints(), inside->rectInPoints());
    EXPECT_EQ(fitted->backingScale(), 2) << "the crop's scales";

    const auto overhanging = ZephroRect::rectWithPoints({90, 0, 40, 20}, 1, 1); // 70...110
    EXPECT_EQ(canvas->fitCroppingRectInsideReceiverRect(*overhanging)->rectInPoints(), QRectF(85, 0, 30, 20));

    const auto apart = ZephroRect::rectWithPoints({500, 0, 20, 20}, 1, 1);
    EXPECT_LT(canvas->fitCroppingRectInsideReceiverRect(*apart)->sizeInPoints().width(), 0);
}

TEST(ZephroGeometryTest, SettingTheBackingScaleLeavesStoredPixels)
{
    const auto rect = ZephroRect::rectWithPoints({1, 2, 30, 40}, 1, 1);
    rect->setBackingScale(2);
    EXPECT_EQ(rect->backingScale(), 2);
    EXPECT_EQ(rect->size()->backingScale(), 2);
    EXPECT_EQ(rect->origin()->backingScale(), 2);
    EXPECT_EQ(rect->rectInPixels(), QRectF(1, 2, 30, 40));

    rect->setSizeInPoints({10.9, 5});
    EXPECT_EQ(rect->sizeInPixels(), QSizeF(20, 10));
    rect->setRectInPixels({4, 4, 8, 8});
    EXPECT_EQ(rect->rectInPoints(), QRectF(2, 2, 4, 4));
    rect->setOriginInPixels({10, 10});
    EXPECT_EQ(rect->originInPoints(), QPointF(5, 5));
    EXPECT_DOUBLE_EQ(rect->aspectRatio(), 1.0);
}

TEST(ZephroGeometryTest, DependentKeysNotifyObservers)
{
    const auto rect = ZephroRect::rectWithPoints({0, 0, 10, 10}, 1, 1);
    QList<QVariant> seen;
    auto token = rect->observe(QStringLiteral("sizeInPixels"), plat::ObservingOption::New,
                               [&](const plat::KeyValueChange &change) { seen << change.newValue; });
    rect->setSizeInPoints({20, 20});
    rect->setBackingScale(3); // the stored pixels stay; observers are still told
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[0].toSizeF(), QSizeF(20, 20));
    EXPECT_EQ(seen[1].toSizeF(), QSizeF(20, 20));

    // Key-value access reaches the parts' values.
    EXPECT_TRUE(rect->setValueForKey(QRectF(1, 1, 4, 4), QStringLiteral("rectInPoints")));
    EXPECT_EQ(rect->valueForKey(QStringLiteral("rectInPixels")).toRectF(), QRectF(3, 3, 12, 12));
}

TEST(ZephroGeometryTest, ConvertPointBetweenFrames)
{
    EXPECT_EQ(PointUtils::convertPoint({15, 30}, {10, 20, 100, 50}, {0, 0, 200, 25}), QPointF(10, 5));
    EXPECT_EQ(PointUtils::convertPoint({10, 20}, {10, 20, 100, 50}, {-5, 7, 1, 1}), QPointF(-5, 7));
}

// --- Archives -------------------------------------------------------------------------------

TEST(ZephroGeometryTest, ArchiveRoundTrips)
{
    const auto rect = ZephroRect::rectWithPixels({1, 3, 1281, 721}, 2, 1.5);
    plat::ErrorPtr error;
    const auto decoded = keybag::roundTrip(rect, &error);
    ASSERT_TRUE(decoded) << error->description().toStdString();
    EXPECT_TRUE(decoded->isEqual(rect.get()));
    EXPECT_EQ(decoded->size()->label(), rect->size()->label());

    auto size = ZephroSize::sizeWithLabel("Custom: ", {640, 360}, 2);
    size->setLabelPostfix("(original)");
    const auto decodedSize = keybag::roundTrip(size);
    ASSERT_TRUE(decodedSize);
    EXPECT_TRUE(decodedSize->isEqual(size.get()));
    EXPECT_EQ(decodedSize->label(), "Custom: 640 x 360");
    EXPECT_EQ(decodedSize->labelPostfix(), "") << "the postfix is not archived";
}

TEST(ZephroGeometryTest, ArchivesWithAbsentKeysAndZeroScales)
{
    using Bag = keybag::KeyBag<1>;
    const QList<std::pair<QString, QString>> asSize {{Bag::className(), ZephroSize::kClassName}};

    // Stored values are taken as they are, the label too.
    plat::ErrorPtr error;
    auto size = keybag::decodeAs<ZephroSize>(keybag::archiveOf(Bag::with({{"_backingScale", 2.0},
                                                                          {"_recordingScale", 1.0},
                                                                          {"_label", "odd"},
                                                                          {"_sizeInPoints", QSizeF(3, 4)},
                                                                          {"_sizeInPixels", QSizeF(7, 9)}})),
                                             asSize, &error);
    ASSERT_TRUE(size) << error->description().toStdString();
    EXPECT_EQ(size->sizeInPixels(), QSizeF(7, 9));
    EXPECT_EQ(size->label(), "odd");

    // Zero or missing scales decode as 1 instead of dividing by zero later.
    size = keybag::decodeAs<ZephroSize>(
        keybag::archiveOf(Bag::with({{"_backingScale", 0.0}, {"_sizeInPixels", QSizeF(7, 9)}})), asSize, &error);
    ASSERT_TRUE(size);
    EXPECT_EQ(size->backingScale(), 1);
    EXPECT_EQ(size->recordingScale(), 1);
    EXPECT_EQ(size->label(), "");
    EXPECT_EQ(size->sizeInPoints(), QSizeF(0, 0));
    EXPECT_EQ(size->sizeInPixels(), QSizeF(7, 9));

    // A rectangle without its parts gets zero parts at its scales.
    const auto rect = keybag::decodeAs<ZephroRect>(
        keybag::archiveOf(Bag::with({{"_backingScale", 2.0}, {"_recordingScale", 3.0}})),
        {{Bag::className(), ZephroRect::kClassName}}, &error);
    ASSERT_TRUE(rect);
    EXPECT_EQ(rect->rectInPixels(), QRectF(0, 0, 0, 0));
    EXPECT_EQ(rect->backingScale(), 2);
    EXPECT_EQ(rect->recordingScale(), 3);
    EXPECT_EQ(rect->origin()->pointsToPixelsScale(), 6);
}

TEST(ZephroGeometryTest, DamagedArchivesAreErrors)
{
    using Bag = keybag::KeyBag<2>;
    using Inner = keybag::KeyBag<3>;
    struct Case
    {
        const char *what;
        QByteArray data;
        QList<std::pair<QString, QString>> substitutions;
    };
    const Case cases[] = {
        {"scale as text",
         keybag::archiveOf(Bag::with({{"_backingScale", "two"}})),
         {{Bag::className(), ZephroPoint::kClassName}}},
        {"point as a number",
         keybag::archiveOf(Bag::with({{"_pointInPoints", 5}})),
         {{Bag::className(), ZephroPoint::kClassName}}},
        {"size as text",
         keybag::archiveOf(Bag::with({{"_sizeInPixels", "{wide, tall}"}})),
         {{Bag::className(), ZephroSize::kClassName}}},
        {"origin of another class",
         keybag::archiveOf(Bag::with({{"_origin", plat::variantFromObject(ZephroSize::zeroSize())}})),
         {{Bag::className(), ZephroRect::kClassName}}},
        {"size that is a point",
         keybag::archiveOf(
             Bag::with({{"_size", plat::variantFromObject(Inner::with({{"_pointInPoints", QPointF()}}))}})),
         {{Bag::className(), ZephroRect::kClassName}, {Inner::className(), ZephroPoint::kClassName}}},
    };
    for (const Case &c : cases) {
        plat::ErrorPtr error;
        const auto decoded = keybag::decodeAs<ZephroGeometry>(c.data, c.substitutions, &error);
        EXPECT_FALSE(decoded) << c.what;
        EXPECT_TRUE(error) << c.what;
    }
}
