// Animators on the real main event loop: values sent over time, completion,
// stopping, targets without the method, the curve integrator and the
// quadratic curve.
#include "AnimatorTarget.h"

#include "QLXShared/Source/Animators/CurvedAnimation.h"
#include "QLXShared/Source/Animators/NSAnimationIntegrator.h"
#include "QLXShared/Source/Animators/PropertyAnimator.h"
#include "QLXShared/Source/Animators/QuadraticBezierCurve.h"

#include "Platform/Foundation/NotificationCenter.h"

#include "tests/support/VkTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(PropertyAnimatorTest, SendsValuesFromStartToEndThenCompletes)
{
    auto target = std::make_shared<AnimatorTarget>();
    int fired = 0;
    plat::ObservationToken token = plat::NotificationCenter::defaultCenter().addObserver(
        kPropertyAnimatorAnimationFired, target, [&fired](const plat::Notification &) { ++fired; });
    {
        auto animator = PropertyAnimator::animateTarget(target, "setLevel");
        animator->setCompletionSelector("levelDone", target);
        animator->startAnimationFrom(0, 10, 0.2f);
        // The start value goes out at once, before the loop runs.
        ASSERT_EQ(target->values.size(), 1u);
        EXPECT_EQ(target->values.front(), 0.0f);
    } // dropped by the caller: keeps running on its own
    ASSERT_TRUE(vktest::waitUntil([&] { return target->completions == 1; }, 5000));
    EXPECT_EQ(target->values.back(), 10.0f);
    EXPECT_GT(target->values.size(), 3u);
    EXPECT_TRUE(std::is_sorted(target->values.begin(), target->values.end()));
    EXPECT_EQ(fired, int(target->values.size()));
}

TEST(PropertyAnimatorTest, StopHalfwaySendsNothingMore)
{
    auto target = std::make_shared<AnimatorTarget>();
    auto animator = PropertyAnimator::animateTarget(target, "setLevel");
    animator->setCompletionSelector("levelDone", target);
    animator->startAnimationFrom(0, 1, 5.0f);
    ASSERT_TRUE(vktest::waitUntil([&] { return target->values.size() >= 3; }, 5000));
    animator->stopAnimation();
    const size_t sent = target->values.size();
    EXPECT_EQ(animator->target(), nullptr);
    EXPECT_EQ(animator->completionTarget(), nullptr);
    vktest::spinEventLoop(100);
    EXPECT_EQ(target->values.size(), sent);
    EXPECT_EQ(target->completions, 0);
}

TEST(PropertyAnimatorTest, TargetsAreHeldOnceAndCheckedForTheMethod)
{
    auto target = std::make_shared<AnimatorTarget>();
    auto animator = std::make_shared<PropertyAnimator>();
    animator->setSelector("setLevel", target);
    const long held = target.use_count();
    animator->setSelector("setLevel", target);
    EXPECT_EQ(target.use_count(), held);
    auto other = std::make_shared<AnimatorTarget>();
    animator->setSelector("setLevel", other);
    EXPECT_EQ(target.use_count(), held - 1);
    EXPECT_TRUE(PropertyAnimator::respondsTo(other.get(), "setLevel", true));
    EXPECT_FALSE(PropertyAnimator::respondsTo(other.get(), "setLevel", false));
    EXPECT_FALSE(PropertyAnimator::respondsTo(nullptr, "setLevel", true));
    // A method the target lacks: each step is refused, nothing is called.
    animator->setSelector("noSuchMethod", other);
    animator->setStartValue(0, 1);
    animator->setCurrentProgress(0.5f);
    EXPECT_TRUE(other->values.empty());
}

TEST(NSAnimationIntegratorTest, MidpointIntegralOfALinearCurve)
{
    auto animation = std::make_shared<CurvedAnimation>();
    animation->setAnimationCurve(QEasingCurve(QEasingCurve::Linear));
    NSAnimationIntegrator integrator(animation);
    integrator.setSlices(4);
    EXPECT_NEAR(integrator.integralForProgress(1.0), 0.484375, 1e-6);
    EXPECT_EQ(integrator.integralForProgress(-1.0), 0.0);
    EXPECT_EQ(integrator.integralForProgress(std::numeric_limits<double>::quiet_NaN()), 0.0);
    EXPECT_NEAR(integrator.rateOfChangeForProgress(0.1), 1.0, 1e-6);
    integrator.setInverted(true);
    EXPECT_NEAR(integrator.currentValueForProgress(0.25f), 0.75, 1e-6);
    integrator.setScale(true);
    integrator.setMinimum(10);
    integrator.setMaximum(20);
    EXPECT_NEAR(integrator.currentValueForProgress(0.25f), 17.5, 1e-5);
    EXPECT_EQ(NSAnimationIntegrator::integratorFor(animation)->slices(), 500);
}

TEST(QuadraticBezierCurveTest, SlideDownShapesTheAnimation)
{
    const auto curve = QuadraticBezierCurve::slideDown();
    struct Case
    {
        float t, value;
    };
    for (const Case &c : {Case {0.0f, 1.0f}, Case {0.5f, 0.375f}, Case {1.0f, 0.0f}})
        EXPECT_FLOAT_EQ(curve->valueForProgress(c.t), c.value);
    EXPECT_FLOAT_EQ(QuadraticBezierCurve::calcQuadratic(0, 1, 0, 0.5f), 0.5f);
    // As an animation's delegate it replaces the easing curve.
    CurvedAnimation animation;
    animation.setDelegate(curve);
    animation.setCurrentProgress(0.5f);
    EXPECT_FLOAT_EQ(animation.currentAnimationValue(), 0.375f);
    EXPECT_TRUE(curve->animationShouldStart(animation));
    // The default curve eases in and out.
    CurvedAnimation plain;
    EXPECT_NEAR(plain.valueForProgress(0.5f), 0.5, 1e-3);
    EXPECT_LT(plain.valueForProgress(0.1f), 0.1f);
}

} // namespace
