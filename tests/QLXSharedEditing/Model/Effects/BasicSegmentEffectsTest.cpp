#include "QLXSharedEditing/Source/Dragging/SegmentDragState.h"
#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/Model/Effects/BasicEffect.h"
#include "QLXSharedEditing/Source/Model/Effects/SimpleEffectRamp.h"

#include "QLXSharedModern/Keyframing/KeyframeContainerImpl.h"

#include "Platform/Foundation/Exception.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using plat::MediaTime;
using plat::MediaTimeRange;

namespace {

MediaTime segmentEffectsSec(double s) { return MediaTime::makeWithSeconds(s, 100000); }
MediaTimeRange segmentEffectsRange(double start, double duration)
{
    return MediaTimeRange(segmentEffectsSec(start), segmentEffectsSec(duration));
}

std::vector<double> times(const std::shared_ptr<BasicEffect> &effect)
{
    std::vector<double> result;
    for (const auto &k : effect->sortedKeyframes())
        result.push_back(k->timeInSeconds());
    return result;
}

} // namespace

TEST(BasicSegmentEffects, OpacityKeyframesFollowTheSnappedRange)
{
    const auto segment = BasicSegment::segmentWithTimeRange(segmentEffectsRange(0, 10));
    const auto opacity = segment->opacityEffect();
    ASSERT_TRUE(opacity);
    EXPECT_EQ(opacity->owner(), segment);
    // The new segment's ramp is flat at 1; give it a fade to see the corners.
    opacity->ramp()->setRamp(1, 0.0, 1.0, 1, 1.0, 0.0);
    EXPECT_EQ(times(segment->opacityEffect()), (std::vector<double> {0, 1, 9, 10}));
    segment->dragState()->setSnappedDraggingDuration(segmentEffectsSec(4));
    EXPECT_EQ(times(segment->opacityEffect()), (std::vector<double> {0, 1, 3, 4}));
    EXPECT_EQ(segment->computeFourPointRampInTargetTime(1, 1), (std::vector<double> {0, 1, 3, 4}));
    segment->setSegmentIsBeingDragged(true);
    EXPECT_EQ(times(segment->opacityEffect()), (std::vector<double> {0, 1, 9, 10})) << "a new drag resets the state";
}

// Keyframes made from the ramp are kept while nothing changed, and made
// again once anyone replaced them, even by a list with the same ends.
TEST(BasicSegmentEffects, ReplacedKeyframesAreMadeAgainOnTheNextRead)
{
    const auto segment = BasicSegment::segmentWithTimeRange(segmentEffectsRange(0, 10));
    const auto opacity = segment->opacityEffect();
    opacity->ramp()->setRamp(1, 0.0, 1.0, 1, 1.0, 0.0);
    const auto made = segment->opacityEffect()->sortedKeyframes();
    ASSERT_EQ(made.size(), 4u);
    EXPECT_EQ(segment->opacityEffect()->sortedKeyframes(), made) << "an unchanged ramp keeps the same keyframes";

    opacity->setKeyframes({made[0], Keyframe::doubleKeyframe(0.25, 4), Keyframe::doubleKeyframe(0.25, 6), made[3]});
    EXPECT_EQ(times(segment->opacityEffect()), (std::vector<double> {0, 1, 9, 10}));
    EXPECT_DOUBLE_EQ(segment->opacityEffect()->getValueForTime(5).toDouble(), 1.0);
}

TEST(BasicSegmentEffects, AddingReplacingAndRemoving)
{
    const auto segment = BasicSegment::segmentWithTimeRange(segmentEffectsRange(0, 10));
    EXPECT_EQ(segment->effectHavingName(QStringLiteral("nope")), nullptr);
    plat::ErrorPtr error;
    EXPECT_EQ(segment->addNewEffectWithName(kEffectNameOpacity, kEffectTypeOpacity, &error), nullptr);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), 13);

    const auto kept = segment->opacityEffect();
    const auto replacement = BasicEffect::effectWithName(kEffectNameOpacity, kEffectTypeOpacity, {},
                                                         Keyframe::doubleKeyframe(0.5, 0));
    replacement->ramp()->setInDuration(2.5);
    int announced = 0;
    auto token = segment->observe(kEffectsKey, plat::ObservingOptions {},
                                  [&](const plat::KeyValueChange &) { ++announced; });
    EXPECT_TRUE(segment->replaceEffect(kEffectNameOpacity, replacement));
    EXPECT_EQ(segment->opacityEffect(), kept) << "observers keep the same effect object";
    EXPECT_EQ(kept->ramp()->inDuration(), 2.5);
    EXPECT_EQ(announced, 1);
    EXPECT_FALSE(segment->replaceEffect(QString(), replacement));
    EXPECT_FALSE(segment->replaceEffect(QStringLiteral("x"), nullptr));
    EXPECT_EQ(announced, 1);

    const auto fresh = BasicEffect::effectWithName(QStringLiteral("fresh"), kEffectTypeVolume, {}, nullptr);
    EXPECT_TRUE(segment->replaceEffect(QStringLiteral("fresh"), fresh));
    EXPECT_EQ(segment->effectHavingName(QStringLiteral("fresh")), fresh);
    EXPECT_EQ(fresh->owner(), segment);

    const auto volume = segment->getOrCreateEffectNamed(kEffectNameVolume, kEffectTypeVolume,
                                                        Keyframe::doubleKeyframe(1, 0));
    EXPECT_EQ(segment->getOrCreateEffectNamed(kEffectNameVolume, kEffectTypeVolume, nullptr), volume);
    const auto pan = segment->getOrCreateEffectNamed<PanZoomEffect>(kEffectNameVolume, kEffectTypePanZoom, nullptr);
    EXPECT_EQ(pan, volume) << "an effect of another kind is still returned";
    EXPECT_EQ(segment->effects().size(), 3u);

    EXPECT_TRUE(segment->removeEffectWithName(QStringLiteral("fresh")));
    EXPECT_FALSE(segment->removeEffectWithName(QStringLiteral("fresh")));
}

// The opacity effect is read for every segment each frame without a search
// of the effects: whatever replaced the effects, the read answers the effect
// now stored under the opacity name, owned by the segment read.
TEST(BasicSegmentEffects, OpacityEffectFollowsEveryChangeOfTheEffects)
{
    const auto segment = BasicSegment::segmentWithTimeRange(segmentEffectsRange(0, 10));
    const auto original = segment->opacityEffect();
    ASSERT_TRUE(original);

    const auto other = BasicSegment::segmentWithTimeRange(segmentEffectsRange(0, 5));
    EXPECT_TRUE(other->replaceEffect(QStringLiteral("borrowed"), original));
    EXPECT_EQ(original->owner(), other);
    EXPECT_EQ(segment->opacityEffect(), original);
    EXPECT_EQ(original->owner(), segment) << "reading the effect makes the segment its owner again";

    EXPECT_TRUE(segment->removeEffectWithName(kEffectNameOpacity));
    EXPECT_EQ(segment->opacityEffect(), nullptr);
    EXPECT_EQ(segment->effectHavingName(kEffectNameOpacity), nullptr);

    const auto added = segment->addNewEffectWithName(kEffectNameOpacity, kEffectTypeOpacity);
    ASSERT_TRUE(added);
    EXPECT_EQ(segment->opacityEffect(), added);

    const auto copy = segment->copySegment();
    ASSERT_TRUE(copy);
    std::weak_ptr<BasicEffect> copied = copy->opacityEffect();
    ASSERT_TRUE(copied.lock());
    EXPECT_NE(copied.lock(), added);
    EXPECT_EQ(copied.lock()->owner(), copy);
    EXPECT_EQ(segment->opacityEffect(), added);

    EXPECT_TRUE(copy->removeEffectWithName(kEffectNameOpacity));
    EXPECT_TRUE(copied.expired()) << "a removed effect is not kept for the next read";
    const auto replacement = BasicEffect::effectWithName(kEffectNameOpacity, kEffectTypeOpacity, {},
                                                         Keyframe::doubleKeyframe(0.5, 0));
    EXPECT_TRUE(copy->replaceEffect(kEffectNameOpacity, replacement));
    EXPECT_EQ(copy->opacityEffect(), replacement);
}

TEST(BasicSegmentEffects, FadeDurationsShareTheSegment)
{
    const auto segment = BasicSegment::segmentWithTimeRange(segmentEffectsRange(0, 3));
    segment->setOpacityEffectOutDuration(1);
    segment->setOpacityEffectInDuration(2.5);
    EXPECT_DOUBLE_EQ(segment->opacityEffectInDuration(), 2.5);
    EXPECT_DOUBLE_EQ(segment->opacityEffectOutDuration(), 0.5);
    segment->setOpacityEffectInDuration(5);
    EXPECT_DOUBLE_EQ(segment->opacityEffectInDuration(), 3);
    EXPECT_DOUBLE_EQ(segment->opacityEffectOutDuration(), 0);
    segment->setOpacityEffectInDuration(2.5);
    segment->setOpacityEffectOutDuration(0.5);
    EXPECT_DOUBLE_EQ(segment->opacityEffectInDuration(), 2.5);
    EXPECT_DOUBLE_EQ(segment->opacityEffectOutDuration(), 0.5);
}

TEST(BasicSegmentEffects, OpacityAnimationNeedsAGroup)
{
    const auto segment = BasicSegment::segmentWithTimeRange(segmentEffectsRange(0, 3));
    KeyframeContainerImpl property;
    property.addDoubleKeyframe(1, 1);
    segment->setupOpacityAnimation(property);
    EXPECT_EQ(property.numberOfControlPoints(), 0u);
}
