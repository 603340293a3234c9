#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/Model/Effects/SimpleEffectRamp.h"

#include "QLXSharedModern/Keyframing/KeyframeContainerImpl.h"
#include "QLXSharedModern/Keyframing/KeyframeValues.h"
#include "QLXSharedModern/Vector/PositionAndScale.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"

#include "tests/support/VkTest.h"

#include <gtest/gtest.h>

#include <cmath>

using plat::MediaTime;
using plat::MediaTimeRange;

namespace {

MediaTime rampSec(double s) { return MediaTime::makeWithSeconds(s, 100000); }
MediaTimeRange rampRange(double start, double duration) { return MediaTimeRange(rampSec(start), rampSec(duration)); }

std::shared_ptr<SimpleEffectRamp> fade(double in = 1, double out = 1)
{
    auto ramp = SimpleEffectRamp::identityWithDefaultStartValue(0.0, 1.0, {});
    ramp->setInDuration(in);
    ramp->setOutDuration(out);
    return ramp;
}

std::vector<std::pair<double, double>> points(const std::vector<KeyframePtr> &keyframes)
{
    std::vector<std::pair<double, double>> result;
    for (const auto &k : keyframes)
        result.emplace_back(k->timeInSeconds(), k->value().toDouble());
    return result;
}

// Counts the change reports the owning segment receives, by watching the
// opacity effect whose ramp this is.
struct RampOwner
{
    std::shared_ptr<BasicSegment> segment = BasicSegment::segmentWithTimeRange(rampRange(0, 10));
    std::shared_ptr<SimpleEffectRamp> ramp = segment->opacityEffect()->ramp();
};

} // namespace

TEST(SimpleEffectRampShape, IdentityRisesAndFallsOverOneSecond)
{
    const QVariant start(0.0);
    const auto ramp = SimpleEffectRamp::identityWithDefaultStartValue(start, 1.0, {});
    EXPECT_DOUBLE_EQ(ramp->inDuration(), 1.0);
    EXPECT_DOUBLE_EQ(ramp->outDuration(), 1.0);
    EXPECT_EQ(ramp->inStartDoubleValue(), 0.0);
    EXPECT_EQ(ramp->inEndDoubleValue(), 1.0);
    EXPECT_EQ(ramp->outStartDoubleValue(), 1.0);
    EXPECT_EQ(ramp->outEndDoubleValue(), 0.0);
    EXPECT_TRUE(ramp->symmetric());
    EXPECT_TRUE(ramp->enabled());
    const auto ps = SimpleEffectRamp::identityWithDefaultStartValue<PositionScaleRamp>(
        KeyframeValues::fromPositionAndScale(PositionAndScale::identity()),
        KeyframeValues::fromPositionAndScale(PositionAndScale::positionWithScale(QPointF(1, 1), 2)), {});
    ASSERT_TRUE(ps->inStartPS());
    EXPECT_NE(ps->inStartPS(), ps->outEndPS()) << "the values are copies";
}

TEST(SimpleEffectRampShape, ClampingTheFadesIntoADuration)
{
    struct Case
    {
        double in, out, total, expectIn, expectOut;
    };
    for (const Case &c : {Case {1, 1, 1.5, 0.74995, 0.75005}, Case {0, 0, 1, 0.0001, 0.0001}, Case {1, 1, 0.0001, 0, 0},
                          Case {0.5, 0.25, 10, 0.5, 0.25}, Case {NAN, 1, 10, 0.0001, 1}}) {
        double in = -1;
        double out = -1;
        SimpleEffectRamp::clampWantedIn(c.in, c.out, rampSec(c.total), &in, &out);
        EXPECT_NEAR(in, c.expectIn, 1e-9) << c.in << "+" << c.out << " into " << c.total;
        EXPECT_NEAR(out, c.expectOut, 1e-9) << c.in << "+" << c.out << " into " << c.total;
    }
    double in = 0;
    EXPECT_THROW(SimpleEffectRamp::clampWantedIn(1, 1, rampSec(3), &in, nullptr), plat::Exception);
}

TEST(SimpleEffectRampShape, NumberRampKeyframes)
{
    const auto ramp = fade();
    EXPECT_EQ(points(ramp->keyframesOverTimeRange(rampRange(5, 10), 1.0)),
              (std::vector<std::pair<double, double>> {{0, 0}, {1, 1}, {9, 1}, {10, 0}}));
    EXPECT_EQ(points(ramp->keyframesOverTimeRange(rampRange(5, 10), 0.5)),
              (std::vector<std::pair<double, double>> {{0, 0}, {1, 0.5}, {9, 0.5}, {10, 0}}));
    const auto shortRange = points(ramp->keyframesOverTimeRange(rampRange(0, 1.5), 1.0));
    ASSERT_EQ(shortRange.size(), 4u);
    EXPECT_NEAR(shortRange[1].first, 0.74995, 1e-5);
    EXPECT_NEAR(shortRange[2].first, 0.74995, 1e-5);
    EXPECT_TRUE(ramp->keyframesOverTimeRange(rampRange(0, 0), 1.0).empty());
    EXPECT_THROW(ramp->keyframesOverTimeRange(rampRange(0, 1), QStringLiteral("max")), plat::Exception);

    KeyframeContainerImpl container;
    container.addDoubleKeyframe(3, 7);
    ramp->createKeyframesOnRamp(container, rampRange(0, 10), 1.0);
    EXPECT_EQ(container.numberOfControlPoints(), 4u) << "the old keyframes are replaced";
}

TEST(SimpleEffectRampShape, PositionRampSkipsZeroLengthParts)
{
    auto ramp = SimpleEffectRamp::identityWithDefaultStartValue<PositionScaleRamp>(
        KeyframeValues::fromPositionAndScale(PositionAndScale::identity()),
        KeyframeValues::fromPositionAndScale(PositionAndScale::positionWithScale(QPointF(1, 1), 2)), {});
    EXPECT_EQ(ramp->keyframesOverTimeRange(rampRange(0, 10), {}).size(), 4u);
    ramp->setInDuration(0);
    ramp->setOutDuration(0);
    const auto keyframes = ramp->keyframesOverTimeRange(rampRange(0, 10), {});
    ASSERT_EQ(keyframes.size(), 2u);
    EXPECT_DOUBLE_EQ(keyframes[0]->timeInSeconds(), 0);
    EXPECT_DOUBLE_EQ(keyframes[1]->timeInSeconds(), 10);
}

TEST(SimpleEffectRampSplit, DividesTheShapeAtTheSplitValue)
{
    struct Case
    {
        double at, value;
        double leftIn, leftInEnd, leftOut, leftOutStart, leftOutEnd;
        double rightIn, rightInStart, rightInEnd, rightOut;
    };
    // A 10 s segment, 2 s in from 0 to 1, 1 s out from 1 to 0.
    const std::vector<Case> cases = {
        {0.5, 0.25, 0.5, 0.25, 0, 0.25, 0.25, 1.5, 0.25, 1, 1},
        {5, 1, 2, 1, 0, 1, 1, 0, 1, 1, 1},
        {9.5, 0.5, 2, 1, 0.5, 1, 0.5, 0, 0.5, 0.5, 0.5},
    };
    for (const Case &c : cases) {
        const auto original = fade(2, 1);
        const auto left = original->copy();
        const auto right = original->copy();
        original->adjustRampsWithSplitTime(rampSec(c.at), c.value, *left, *right, rampSec(10));
        SCOPED_TRACE(c.at);
        EXPECT_NEAR(left->inDuration(), c.leftIn, 1e-9);
        EXPECT_EQ(left->inEndDoubleValue(), c.leftInEnd);
        EXPECT_NEAR(left->outDuration(), c.leftOut, 1e-9);
        EXPECT_EQ(left->outStartDoubleValue(), c.leftOutStart);
        EXPECT_EQ(left->outEndDoubleValue(), c.leftOutEnd);
        EXPECT_NEAR(right->inDuration(), c.rightIn, 1e-9);
        EXPECT_EQ(right->inStartDoubleValue(), c.rightInStart);
        EXPECT_EQ(right->inEndDoubleValue(), c.rightInEnd);
        EXPECT_NEAR(right->outDuration(), c.rightOut, 1e-9);
    }
}

TEST(SimpleEffectRampReports, BulkChangesReportOnceAndEqualValuesNotAtAll)
{
    RampOwner owner;
    int reports = 0;
    auto token = owner.segment->observe(kSegmentOpacityEffect, plat::ObservingOptions {},
                                        [&](const plat::KeyValueChange &) { ++reports; });
    auto drain = [] { vktest::spinEventLoop(50); };
    owner.ramp->setInDuration(owner.ramp->inDuration());
    owner.ramp->setInStartValue(owner.ramp->inStartValue());
    drain();
    EXPECT_EQ(reports, 0);
    owner.ramp->setInDuration(NAN);
    drain();
    EXPECT_EQ(reports, 1) << "a NaN duration always counts as a change";
    const auto other = fade(3, 4);
    other->setOwner(owner.segment); // the owner is taken too
    const bool symmetric = owner.ramp->symmetric();
    owner.ramp->setEnabled(false);
    drain();
    reports = 0;
    owner.ramp->takeValuesFrom(*other);
    drain();
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(owner.ramp->inDuration(), 3);
    EXPECT_FALSE(owner.ramp->enabled()) << "enabled is not taken";
    EXPECT_EQ(owner.ramp->symmetric(), symmetric);
}

TEST(SimpleEffectRampArchive, RoundTripAndMissingEnabled)
{
    const auto ramp = fade(0.3, 1.0 / 3.0);
    ramp->setEnabled(false);
    const QByteArray data = plat::KeyedArchiver::archivedDataWithRootObject(ramp);
    ASSERT_FALSE(data.isEmpty());
    const auto back = plat::KeyedUnarchiver::unarchivedObjectOfClass<SimpleEffectRamp>(data);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->isEqual(ramp.get()));
    EXPECT_EQ(back->outDuration(), 1.0 / 3.0);
    EXPECT_EQ(back->hash(), ramp->hash());

    // An archive written without the enabled flag reads as enabled.
    class OldRamp : public SimpleEffectRamp
    {
    public:
        void encodeWithCoder(plat::KeyedArchiver &coder) const override
        {
            coder.encodeDouble(inDuration(), QStringLiteral("self.inDuration"));
            coder.encodeDouble(outDuration(), QStringLiteral("self.outDuration"));
        }
    };
    plat::KeyedArchiver archiver;
    OldRamp old;
    old.encodeWithCoder(archiver);
    plat::KeyedUnarchiver unarchiver(archiver.finishEncoding());
    SimpleEffectRamp decoded;
    ASSERT_TRUE(decoded.initWithCoder(unarchiver));
    EXPECT_TRUE(decoded.enabled());
}
