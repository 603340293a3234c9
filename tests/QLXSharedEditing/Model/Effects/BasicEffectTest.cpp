#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/Model/Effects/BasicEffect.h"
#include "QLXSharedEditing/Source/Model/Effects/SimpleEffectRamp.h"
#include "QLXSharedEditing/Source/Model/GroupSegment.h"

#include "QLXSharedModern/Keyframing/KeyframeContainerImpl.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"

#include <gtest/gtest.h>

#include <algorithm>

using plat::MediaTime;
using plat::MediaTimeRange;

namespace {

MediaTime basicEffectSec(double s) { return MediaTime::makeWithSeconds(s, 100000); }
MediaTimeRange basicEffectRange(double start, double duration)
{
    return MediaTimeRange(basicEffectSec(start), basicEffectSec(duration));
}

std::vector<std::pair<double, double>> effectPoints(const std::vector<KeyframePtr> &keyframes)
{
    std::vector<std::pair<double, double>> result;
    for (const auto &k : keyframes)
        result.emplace_back(k->timeInSeconds(), k->value().toDouble());
    return result;
}

std::shared_ptr<BasicEffect> effectOn(const std::shared_ptr<BasicSegment> &segment, double defaultValue = 1.0)
{
    return BasicEffect::effectWithName(QStringLiteral("test"), kEffectTypeVolume, segment,
                                       Keyframe::doubleKeyframe(defaultValue, 0));
}

} // namespace

TEST(BasicEffectCreation, DefaultValueIsTheFirstKeyframe)
{
    const auto effect = effectOn(nullptr);
    EXPECT_EQ(effectPoints(effect->sortedKeyframes()), (std::vector<std::pair<double, double>> {{0, 1}}));
    ASSERT_TRUE(effect->ramp());
    EXPECT_EQ(effect->ramp()->inStartDoubleValue(), 1.0);
    EXPECT_EQ(effect->ramp()->outEndDoubleValue(), 1.0);
    EXPECT_EQ(effect->motionType(), 2);
}

TEST(BasicEffectAnimation, KeyframesInRealTimeOrOneWhenDisabled)
{
    const auto group = GroupSegment::groupWithTimeRange(basicEffectRange(0, 60));
    const auto segment = BasicSegment::segmentWithTimeRange(basicEffectRange(10, 5));
    ASSERT_TRUE(group->addSegment(segment));
    const auto effect = effectOn(segment);
    effect->setKeyframes({Keyframe::doubleKeyframe(0.0, 0), Keyframe::doubleKeyframe(1.0, 1)});
    KeyframeContainerImpl property;
    effect->replaceKeyframesOnAnimationProperty(property);
    EXPECT_EQ(effectPoints(property.sortedKeyframes()), (std::vector<std::pair<double, double>> {{10, 0}, {11, 1}}));
    effect->ramp()->setEnabled(false);
    effect->replaceKeyframesOnAnimationProperty(property);
    EXPECT_EQ(effectPoints(property.sortedKeyframes()), (std::vector<std::pair<double, double>> {{0, 1}}));
    const auto orphan = effectOn(nullptr);
    EXPECT_THROW(orphan->replaceKeyframesOnAnimationProperty(property), plat::Exception);
    EXPECT_EQ(property.numberOfControlPoints(), 0u) << "the property was emptied";
}

TEST(BasicEffectControlPoints, WalksPairsAndNeighbours)
{
    const auto segment = BasicSegment::segmentWithTimeRange(basicEffectRange(0, 8));
    const auto empty = effectOn(segment, 0.5);
    empty->removeAllKeyframes();
    std::vector<std::pair<double, double>> calls;
    empty->iterateControlPoints([&](const KeyframePtr &l, const KeyframePtr &r) {
        calls.emplace_back(l->timeInSeconds(), r->timeInSeconds());
        return true;
    });
    EXPECT_EQ(calls, (std::vector<std::pair<double, double>> {{0, 8}}));

    const auto effect = effectOn(segment);
    effect->setKeyframes(
        {Keyframe::doubleKeyframe(0, 1), Keyframe::doubleKeyframe(1, 3), Keyframe::doubleKeyframe(0, 5)});
    EXPECT_DOUBLE_EQ(effect->keyframeImmediatelyLeftOf(basicEffectSec(3))->timeInSeconds(), 3)
        << "a keyframe at the time is left";
    EXPECT_DOUBLE_EQ(effect->keyframeImmediatelyRightOf(basicEffectSec(3))->timeInSeconds(), 5);
    EXPECT_DOUBLE_EQ(effect->keyframeImmediatelyLeftOf(basicEffectSec(9))->timeInSeconds(), 5);
    EXPECT_EQ(effect->keyframeImmediatelyRightOf(basicEffectSec(9)), nullptr);
    EXPECT_EQ(effect->keyframeImmediatelyLeftOf(basicEffectSec(0.5)), nullptr);
    EXPECT_EQ(effectPoints(effect->controlPointsInRange(basicEffectRange(0.5, 4))),
              (std::vector<std::pair<double, double>> {{1, 0}, {3, 1}}));
}

TEST(BasicEffectSplit, MovesLaterKeyframesAndPads)
{
    const auto segment = BasicSegment::segmentWithTimeRange(basicEffectRange(0, 10));
    const auto effect = effectOn(segment);
    effect->setKeyframes({Keyframe::doubleKeyframe(0, 0), Keyframe::doubleKeyframe(1, 10)});
    const auto right = effectOn(segment);
    const QVariant value = effect->splitAtTime(basicEffectSec(4), *right);
    EXPECT_NEAR(value.toDouble(), 0.4, 0.2);
    const auto left = effect->sortedKeyframes();
    ASSERT_EQ(left.size(), 4u);
    EXPECT_DOUBLE_EQ(left[1]->timeInSeconds(), 4);
    const auto moved = right->sortedKeyframes();
    ASSERT_EQ(moved.size(), 4u);
    EXPECT_DOUBLE_EQ(moved[0]->timeInSeconds(), 0);
    EXPECT_DOUBLE_EQ(moved[1]->timeInSeconds(), 6) << "re-timed from the split";

    // Keyframes shared with another holder (a copy, an undo snapshot) keep
    // their times: the right part takes re-timed copies.
    const auto sharedLate = Keyframe::doubleKeyframe(1, 10);
    const auto holder = effectOn(segment);
    holder->setKeyframes({Keyframe::doubleKeyframe(0, 0), sharedLate});
    const auto splitting = effectOn(segment);
    splitting->setKeyframes({Keyframe::doubleKeyframe(0, 0), sharedLate});
    const auto splitRight = effectOn(segment);
    splitting->splitAtTime(basicEffectSec(4), *splitRight);
    EXPECT_DOUBLE_EQ(sharedLate->timeInSeconds(), 10);
    EXPECT_DOUBLE_EQ(holder->sortedKeyframes().back()->timeInSeconds(), 10);
    const auto rightPoints = effectPoints(splitRight->sortedKeyframes());
    EXPECT_TRUE(std::find(rightPoints.begin(), rightPoints.end(), std::pair<double, double>(6, 1))
                != rightPoints.end());

    const auto single = effectOn(segment, 0.7);
    single->padEffectToFourKeyframes();
    EXPECT_EQ(effectPoints(single->sortedKeyframes()),
              (std::vector<std::pair<double, double>> {{0, 0.7}, {10, 0.7}, {10, 0.7}, {10, 0.7}}));
}

TEST(BasicEffectValues, TakeValuesCopyAndEquality)
{
    const auto segment = BasicSegment::segmentWithTimeRange(basicEffectRange(0, 10));
    const auto a = effectOn(segment);
    const auto b = BasicEffect::effectWithName(QStringLiteral("other"), kEffectTypeOpacity, segment,
                                               Keyframe::doubleKeyframe(0.25, 0));
    b->ramp()->setInDuration(3);
    int announced = 0;
    auto token = a->observe(QStringLiteral("ramp"), plat::ObservingOptions {},
                            [&](const plat::KeyValueChange &) { ++announced; });
    a->takeValuesFrom(*b);
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(a->name(), QStringLiteral("other"));
    EXPECT_EQ(a->type(), kEffectTypeOpacity);
    EXPECT_EQ(a->ramp()->inDuration(), 3);
    EXPECT_TRUE(a->isEqualToEffect(b.get()));

    const auto pan = PanZoomEffect::effectWithName(kEffectNamePanZoom, segment);
    EXPECT_THROW(pan->takeValuesFrom(*a), plat::Exception);
    EXPECT_FALSE(pan->isEqualToEffect(a.get()));

    const auto copy = a->copyEffect();
    EXPECT_TRUE(copy->isEqualToEffect(a.get()));
    EXPECT_NE(copy->ramp(), a->ramp());
    EXPECT_EQ(copy->owner(), segment);
}

TEST(BasicEffectArchive, RoundTripKeepsKindNameRampAndKeyframes)
{
    const auto segment = BasicSegment::segmentWithTimeRange(basicEffectRange(0, 10));
    const auto pan = PanZoomEffect::effectWithName(kEffectNamePanZoom, segment);
    pan->createKeyframesFromRampOverTime(*segment, {});
    const QByteArray data = plat::KeyedArchiver::archivedDataWithRootObject(pan);
    ASSERT_FALSE(data.isEmpty());
    const auto back = plat::KeyedUnarchiver::unarchivedObjectOfClass<BasicEffect>(data);
    ASSERT_TRUE(std::dynamic_pointer_cast<PanZoomEffect>(back));
    EXPECT_EQ(back->name(), kEffectNamePanZoom);
    EXPECT_EQ(back->type(), kEffectTypePanZoom);
    EXPECT_TRUE(back->isEqualToEffect(pan.get()));
    EXPECT_TRUE(back->ramp()->isEqual(pan->ramp().get()));
    EXPECT_EQ(back->owner(), nullptr) << "decoding sets no owner";
}
