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
#include <functional>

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

// A split segment's right half and the undo snapshot each hold a copy of
// the effect, sharing its keyframe list; the split and any later change of
// either half give that effect a list of its own and leave every other one.
TEST(BasicEffectSplit, TheHalvesAndAnUndoCopyChangeTheirKeyframesIndependently)
{
    const auto segment = BasicSegment::segmentWithTimeRange(basicEffectRange(0, 10));
    const auto effect = effectOn(segment);
    effect->setKeyframes(
        {Keyframe::doubleKeyframe(0, 0), Keyframe::doubleKeyframe(0.5, 5), Keyframe::doubleKeyframe(1, 10)});
    const auto snapshot = effect->copyEffect();
    const auto right = effect->copyEffect();
    ASSERT_EQ(snapshot->list(), effect->list());
    ASSERT_EQ(right->list(), effect->list());
    const auto snapshotPoints = effectPoints(snapshot->sortedKeyframes());
    const auto snapshotValues = [&] {
        std::vector<double> values;
        for (const double t : {0.0, 2.0, 4.0, 5.0, 7.5, 10.0})
            values.push_back(snapshot->getValueForTime(t).toDouble());
        return values;
    };
    const auto valuesBefore = snapshotValues();

    const double atSplit = effect->splitAtTime(basicEffectSec(4), *right).toDouble();
    EXPECT_EQ(effectPoints(snapshot->sortedKeyframes()), snapshotPoints) << "the split leaves the snapshot";
    EXPECT_EQ(snapshotValues(), valuesBefore);
    const auto leftPoints = effectPoints(effect->sortedKeyframes());
    const auto rightPoints = effectPoints(right->sortedKeyframes());
    EXPECT_EQ(rightPoints, (std::vector<std::pair<double, double>> {{0, atSplit}, {1, 0.5}, {6, 1}, {10, 1}}));
    EXPECT_EQ(leftPoints,
              (std::vector<std::pair<double, double>> {{0, 0}, {4, atSplit}, {10, atSplit}, {10, atSplit}}));

    // The left half gains a keyframe; the right half moves one and drops one.
    effect->addDoubleKeyframe(2, 0.25);
    const KeyframePtr middle = right->sortedKeyframes()[1];
    const MutableKeyframePtr movedMiddle = middle->copy();
    movedMiddle->setCmTime(basicEffectSec(3));
    ASSERT_TRUE(right->replaceKeyframe(middle, movedMiddle));
    right->removeKeyframe(right->lastKeyframe());

    EXPECT_EQ(effectPoints(effect->sortedKeyframes()),
              (std::vector<std::pair<double, double>> {{0, 0}, {2, 0.25}, {4, atSplit}, {10, atSplit}, {10, atSplit}}));
    EXPECT_EQ(effectPoints(right->sortedKeyframes()),
              (std::vector<std::pair<double, double>> {{0, atSplit}, {3, 0.5}, {6, 1}}));
    EXPECT_DOUBLE_EQ(middle->timeInSeconds(), 1) << "the moved keyframe is a copy";
    EXPECT_EQ(effectPoints(snapshot->sortedKeyframes()), snapshotPoints) << "the undo copy never changes";
    EXPECT_EQ(snapshotValues(), valuesBefore);
}

// Each edit of an effect's keyframes is one change of "keyframes", heard
// with the keyframes before and after; keyframes made again from the ramp
// are not announced (the ramp and the range are).
TEST(BasicEffectKeyframes, EachEditIsAnnouncedOnceWithTheListsBeforeAndAfter)
{
    const auto segment = BasicSegment::segmentWithTimeRange(basicEffectRange(0, 10));
    const auto effect = effectOn(segment);
    effect->setKeyframes({Keyframe::doubleKeyframe(0, 0), Keyframe::doubleKeyframe(1, 10)});
    std::vector<std::pair<int, int>> heard; // keyframe counts before and after
    auto token = effect->observe(
        QStringLiteral("keyframes"), plat::ObservingOptions {plat::ObservingOption::Old} | plat::ObservingOption::New,
        [&](const plat::KeyValueChange &change) {
            heard.emplace_back(int(change.oldValue.toList().size()), int(change.newValue.toList().size()));
        });
    const std::pair<const char *, std::function<void()>> edits[] = {
        {"add", [&] { effect->addDoubleKeyframe(5, 0.5); }},
        {"move",
         [&] {
             const KeyframePtr last = effect->lastKeyframe();
             const MutableKeyframePtr moved = last->copy();
             moved->setCmTime(basicEffectSec(8));
             effect->replaceKeyframe(last, moved);
         }},
        {"remove", [&] { effect->removeKeyframe(effect->firstKeyframe()); }},
        {"pad", [&] { effect->padEffectToFourKeyframes(); }},
    };
    const std::vector<std::pair<int, int>> expected {{2, 3}, {3, 3}, {3, 2}, {2, 4}};
    for (std::size_t i = 0; i < std::size(edits); ++i) {
        SCOPED_TRACE(edits[i].first);
        heard.clear();
        edits[i].second();
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard[0], expected[i]);
    }

    heard.clear();
    const auto opacity = segment->opacityEffect();
    auto opacityToken = opacity->observe(QStringLiteral("keyframes"), plat::ObservingOptions {},
                                         [&](const plat::KeyValueChange &) { heard.emplace_back(0, 0); });
    const KeyframeContainerImpl::ListPtr made = opacity->list();
    segment->setTargetDuration(basicEffectSec(6));
    EXPECT_NE(segment->opacityEffect()->list(), made) << "made again for the new duration";
    EXPECT_TRUE(heard.empty());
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
