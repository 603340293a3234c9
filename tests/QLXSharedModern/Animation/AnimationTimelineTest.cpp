#include "QLXSharedModern/Animation/AnimationProperty.h"
#include "QLXSharedModern/Animation/AnimationTarget.h"
#include "QLXSharedModern/Animation/AnimationTimeline.h"
#include "QLXSharedModern/Keyframing/KeyframeValues.h"
#include "QLXSharedModern/Vector/QLXVector3.h"

#include "tests/QLXSharedModern/PropertyAnimation/AnimatedModel.h"

#include "Platform/Foundation/Exception.h"

#include <gtest/gtest.h>

namespace {

using animationtest::AnimatedModel;

QString thrownName(const std::function<void()> &action)
{
    try {
        action();
    } catch (const plat::Exception &exception) {
        return exception.name();
    }
    return QStringLiteral("nothing thrown");
}

} // namespace

TEST(AnimationTimelineTest, TargetsAreMadeOncePerObject)
{
    AnimationTimeline timeline;
    auto model = std::make_shared<AnimatedModel>();
    const auto target = timeline.getOrCreateTarget(model);
    EXPECT_EQ(timeline.getOrCreateTarget(model), target);
    EXPECT_EQ(target->targetObject(), model);
    timeline.removeAnimationTargetFor(model);
    timeline.removeAnimationTargetFor(nullptr);
    EXPECT_NE(timeline.getOrCreateTarget(model), target);
    EXPECT_EQ(thrownName([&] { timeline.getOrCreateTarget(nullptr); }), "InvalidArg");
}

TEST(AnimationTimelineTest, PropertiesAreMadeOncePerName)
{
    auto model = std::make_shared<AnimatedModel>();
    auto target = AnimationTarget::animationTargetFor(model);
    const auto linear = target->animationForPropertyNamed("opacity");
    EXPECT_EQ(target->animationForPropertyNamed("opacity", 2), linear);
    EXPECT_EQ(linear->motionType(), 1);
    EXPECT_EQ(linear->property(), "opacity");

    // Creating a property sets the key's value again, so observers hear of it.
    EXPECT_EQ(model->opacityWrites, 1);
    EXPECT_EQ(model->opacity(), 1.0);
    EXPECT_EQ(thrownName([&] { target->animationForPropertyNamed("volume"); }), "UndefinedKey");
    EXPECT_EQ(target->properties().size(), 1u);
}

TEST(AnimationTimelineTest, UpdatesSetEveryPropertyOnEveryPass)
{
    AnimationTimeline timeline;
    auto model = std::make_shared<AnimatedModel>();
    auto still = std::make_shared<AnimatedModel>();
    auto target = timeline.getOrCreateTarget(model);
    const auto opacity = target->animationForPropertyNamed("opacity");
    opacity->addDoubleKeyframe(0, 0);
    opacity->addDoubleKeyframe(1, 1);
    const auto count = target->animationForPropertyNamed("count");
    count->addDoubleKeyframe(0, 0);
    count->addDoubleKeyframe(1, 10);
    timeline.getOrCreateTarget(still)->animationForPropertyNamed("opacity"); // no keyframes

    struct Case
    {
        double seconds;
        double opacity;
        int count;
    };
    for (const Case &c : {Case {0.5, 0.5, 5}, Case {3, 1, 10}, Case {0.3, 0.3, 3}, Case {-1, 0, 0}}) {
        timeline.updateWithTime(c.seconds);
        EXPECT_NEAR(model->opacity(), c.opacity, 1e-6) << c.seconds;
        EXPECT_EQ(model->count(), c.count) << c.seconds;
        EXPECT_EQ(still->opacity(), 0.0) << "an empty property sets 0";
    }
    const int writes = model->opacityWrites;
    timeline.updateWithTime(3);
    timeline.updateWithTime(3);
    EXPECT_EQ(model->opacityWrites, writes + 2) << "written also when unchanged";
    EXPECT_EQ(opacity->updateWithTime(0.5).toDouble(), 0.5);
}

TEST(AnimationTimelineTest, FreedObjectsLeaveTheTimeline)
{
    AnimationTimeline timeline;
    auto model = std::make_shared<AnimatedModel>();
    const auto property = timeline.getOrCreateTarget(model)->animationForPropertyNamed("opacity");
    property->addDoubleKeyframe(0, 0.5);
    EXPECT_EQ(timeline.targets().size(), 1u);
    model.reset();
    EXPECT_TRUE(timeline.targets().empty());
    EXPECT_EQ(property->getValueForTime(0).toDouble(), 0.0);
    EXPECT_EQ(property->updateWithTime(0).toDouble(), 0.0);
    timeline.updateWithTime(0);
}

TEST(AnimationTimelineTest, OnlyNumbersAreSet)
{
    auto model = std::make_shared<AnimatedModel>();
    const auto property = AnimationProperty::propertyOn(model, "opacity");
    property->addKeyframe(Keyframe::objectKeyframe(KeyframeValues::fromVector(QLXVector3::identity()), 0));
    property->addKeyframe(Keyframe::objectKeyframe(KeyframeValues::fromVector(QLXVector3::identity()), 1));
    EXPECT_EQ(property->updateWithTime(0.5).toDouble(), 0.0);
    EXPECT_EQ(model->opacity(), 0.0);
    EXPECT_EQ(property->description(),
              "<AnimationProperty: self.property=opacity, self.keyframes=<t:0.000000s,v={ x:1.00 y:1.00 z:1.00 "
              "locked:No }>, <t:1.000000s,v={ x:1.00 y:1.00 z:1.00 locked:No }>>");
    EXPECT_TRUE(std::dynamic_pointer_cast<AnimationProperty>(property->copy())) << "copies keep the class";
}

TEST(AnimationTimelineTest, SettingAValueMayChangeTheTimeline)
{
    AnimationTimeline timeline;
    auto first = std::make_shared<AnimatedModel>();
    auto second = std::make_shared<AnimatedModel>();
    timeline.getOrCreateTarget(first)->animationForPropertyNamed("opacity")->addDoubleKeyframe(0, 0.25);
    timeline.getOrCreateTarget(second)->animationForPropertyNamed("opacity")->addDoubleKeyframe(0, 0.75);
    auto token = first->observe("opacity", plat::ObservingOption::New, [&](const plat::KeyValueChange &) {
        timeline.removeAnimationTargetFor(second);
        timeline.removeAnimationTargetFor(first);
    });
    timeline.updateWithTime(0);
    EXPECT_EQ(first->opacity(), 0.25);
    EXPECT_TRUE(timeline.targets().empty());
}
