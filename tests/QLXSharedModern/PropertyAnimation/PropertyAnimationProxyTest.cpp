#include "QLXSharedModern/Keyframing/KeyframeContainerImpl.h"
#include "QLXSharedModern/Keyframing/KeyframeValues.h"
#include "QLXSharedModern/PropertyAnimation/PropertyAnimationProxy.h"
#include "QLXSharedModern/PropertyAnimation/StandalonePropertyAnimationTime.h"
#include "QLXSharedModern/Vector/QLXVector3.h"

#include "tests/QLXSharedModern/PropertyAnimation/AnimatedModel.h"

#include <gtest/gtest.h>

namespace {

using animationtest::AnimatedModel;

struct ProxyFixture : ::testing::Test
{
    std::shared_ptr<AnimatedModel> model = std::make_shared<AnimatedModel>();
    std::shared_ptr<StandalonePropertyAnimationTime> clock = std::make_shared<StandalonePropertyAnimationTime>();
    std::shared_ptr<PropertyAnimationProxy> proxy = PropertyAnimationProxy::proxyFor(model, clock);

    static KeyframeContainerPtr fadeIn()
    {
        auto container = std::make_shared<KeyframeContainerImpl>(1);
        container->addDoubleKeyframe(0, 0);
        container->addDoubleKeyframe(2, 1);
        return container;
    }
};

} // namespace

TEST_F(ProxyFixture, WithoutKeyframesTheProxyActsAsItsObject)
{
    EXPECT_EQ(proxy->valueForKey("opacity").toDouble(), 1.0);
    EXPECT_EQ(proxy->valueForKey("name").toString(), "layer");
    EXPECT_TRUE(proxy->setValueForKey(0.25, "opacity"));
    EXPECT_EQ(model->opacity(), 0.25);

    PropertyInvocation setter = PropertyInvocation::setter("count", 4);
    EXPECT_EQ(setter.selectorName(), "setCount:");
    EXPECT_TRUE(proxy->forwardInvocation(setter));
    EXPECT_EQ(model->count(), 4);

    plat::ErrorPtr error;
    EXPECT_FALSE(proxy->valueForKey("volume", &error).isValid());
    ASSERT_TRUE(error) << "an unknown message is reported";
    EXPECT_EQ(error->code(), plat::kKeyValueUndefinedKeyError);
}

TEST_F(ProxyFixture, KeyframedGettersAnswerTheValueAtTheAnimationTime)
{
    EXPECT_TRUE(proxy->setKeyframes(fadeIn(), "opacity", KeyframeValueClass::number()));
    EXPECT_TRUE(proxy->hasKeyframesForPropertyNamed("opacity"));
    clock->setCurrentAnimationTime(1.0);
    const int readsBefore = model->opacityReads;
    EXPECT_EQ(proxy->valueForKey("opacity").toDouble(), 0.5);
    clock->setCurrentAnimationTime(3.0);
    PropertyInvocation getter = PropertyInvocation::getter("opacity", "d");
    EXPECT_TRUE(proxy->forwardInvocation(getter));
    EXPECT_EQ(getter.returnValue().toDouble(), 1.0);
    EXPECT_EQ(model->opacityReads, readsBefore) << "the object's getter is not called";
    EXPECT_EQ(proxy->expectedTypesFor(getter).name(), "number");
    EXPECT_TRUE(proxy->keyframeContainerFor(getter));

    EXPECT_TRUE(proxy->removeKeyframesForPropertyNamed("opacity"));
    EXPECT_FALSE(proxy->removeKeyframesForPropertyNamed("opacity"));
    EXPECT_EQ(proxy->valueForKey("opacity").toDouble(), 1.0);
    EXPECT_EQ(model->opacityReads, readsBefore + 1);
}

TEST_F(ProxyFixture, RegistrationsThatDoNotApply)
{
    EXPECT_FALSE(proxy->setKeyframes(fadeIn(), "volume", KeyframeValueClass::number()));
    EXPECT_FALSE(proxy->setKeyframes(nullptr, "opacity", KeyframeValueClass::number()));
    EXPECT_FALSE(proxy->setKeyframes(fadeIn(), "", KeyframeValueClass::number()));
    EXPECT_FALSE(proxy->setKeyframes(fadeIn(), "opacity", KeyframeValueClass()));
    EXPECT_TRUE(proxy->propertiesKeyframeMapping().isEmpty());

    // A registered container without keyframes lets the object answer.
    EXPECT_TRUE(
        proxy->setKeyframes(std::make_shared<KeyframeContainerImpl>(), "opacity", KeyframeValueClass::number()));
    EXPECT_FALSE(proxy->hasKeyframesForPropertyNamed("opacity"));
    EXPECT_EQ(proxy->valueForKey("opacity").toDouble(), 1.0);

    // A keyframed value of another class than expected answers nil.
    auto vectors = std::make_shared<KeyframeContainerImpl>();
    vectors->addKeyframe(Keyframe::objectKeyframe(KeyframeValues::fromVector(QLXVector3::zero()), 0));
    EXPECT_TRUE(proxy->setKeyframes(vectors, "name", KeyframeValueClass::number()));
    EXPECT_FALSE(proxy->valueForKey("name").isValid());
    EXPECT_TRUE(proxy->setKeyframes(vectors, "name", KeyframeValueClass::objectOf<QLXVector3>()));
    EXPECT_TRUE(KeyframeValues::vectorValue(proxy->valueForKey("name")));
}

TEST_F(ProxyFixture, MessagesToAGoneObjectAreDropped)
{
    EXPECT_TRUE(proxy->setKeyframes(fadeIn(), "opacity", KeyframeValueClass::number()));
    model.reset();
    EXPECT_FALSE(proxy->targetObject());
    EXPECT_FALSE(proxy->valueForKey("opacity").isValid());
    PropertyInvocation getter = PropertyInvocation::getter("opacity");
    EXPECT_TRUE(proxy->forwardInvocation(getter));
    EXPECT_FALSE(getter.returnValue().isValid());
    EXPECT_FALSE(proxy->setValueForKey(1, "opacity"));
    EXPECT_FALSE(proxy->setKeyframes(fadeIn(), "opacity", KeyframeValueClass::number()));

    auto other = std::make_shared<AnimatedModel>();
    proxy->setTargetObject(other);
    EXPECT_EQ(proxy->valueForKey("name").toString(), "layer");
}
