#include "QLXSharedEditing/Source/PropertyAnimation/PresentationProxy.h"
#include "QLXSharedEditing/Source/PropertyAnimation/PropertyAnimationContext.h"
#include "QLXSharedEditing/Source/PropertyAnimation/PropertyAnimationTransaction.h"

#include "Platform/Foundation/NotificationCenter.h"

#include "tests/QLXSharedEditing/PropertyAnimation/AnimatedSegmentModel.h"
#include "tests/support/VkTest.h"

#include <gtest/gtest.h>

namespace {

class PresentationProxyTest : public ::testing::Test
{
protected:
    PresentationProxyTest()
    {
        segment->setOpacity(0.0);
        segment->writes = 0;
        proxy = PresentationProxy::presentationProxyFor(segment, {QStringLiteral("opacity")});
        valueTokens = center().addObserver(kPresentationProxyAnimationValueChanged, segment,
                                           [this](const plat::Notification &) { ++valueNotices; });
        completedTokens = center().addObserver(kPresentationProxyAnimationCompleted, segment,
                                               [this](const plat::Notification &) { ++completedNotices; });
    }

    static plat::NotificationCenter &center() { return plat::NotificationCenter::defaultCenter(); }
    double shown() const { return proxy->valueForKey(QStringLiteral("opacity")).toDouble(); }

    const std::shared_ptr<PropertyAnimationContext> context = PropertyAnimationContext::current();
    const std::shared_ptr<propanimtest::AnimatedSegmentModel> segment =
        std::make_shared<propanimtest::AnimatedSegmentModel>();
    std::shared_ptr<PresentationProxy> proxy;
    int valueNotices = 0;
    int completedNotices = 0;
    plat::ObservationToken valueTokens;
    plat::ObservationToken completedTokens;
};

} // namespace

TEST_F(PresentationProxyTest, WithoutATransactionChangesShowAtOnce)
{
    segment->setOpacity(0.8);
    EXPECT_DOUBLE_EQ(shown(), 0.8);
    EXPECT_EQ(proxy->animatorFor(proxy->keyPathForTarget(QStringLiteral("opacity"))), nullptr);
}

// The model holds the new value at once and is never written by the
// animation; the proxy shows the way there until the transaction ends.
TEST_F(PresentationProxyTest, ShowsAnimatedValuesWithoutWritingTheModel)
{
    const auto transaction = context->beginTransactionWithDuration(0.4);
    segment->setOpacity(0.3); // changed twice before the start:
    segment->setOpacity(1.0); // animated once, from 0.3 to 1.0
    segment->setScale(4.0); // not an observed property
    const auto animator = transaction->animatorForTargettedKeyPath(proxy->keyPathForTarget(QStringLiteral("opacity")));
    ASSERT_TRUE(animator);
    EXPECT_EQ(transaction->animations().size(), 1u);
    EXPECT_DOUBLE_EQ(shown(), 0.3);
    EXPECT_DOUBLE_EQ(proxy->valueForKey(QStringLiteral("scale")).toDouble(), 4.0);

    context->commitExistingTranscation();
    std::vector<double> seen;
    ASSERT_TRUE(vktest::waitUntil([&] {
        seen.push_back(shown());
        return transaction->completed();
    }));
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](double v) { return v > 0.3 && v < 1.0; }));
    EXPECT_EQ(segment->writes, 3);
    EXPECT_DOUBLE_EQ(segment->opacity(), 1.0);
    EXPECT_DOUBLE_EQ(shown(), 1.0);
    EXPECT_EQ(proxy->animatorFor(proxy->keyPathForTarget(QStringLiteral("opacity"))), nullptr);
    EXPECT_GT(valueNotices, 2);
    EXPECT_EQ(completedNotices, 1);
    vktest::spinEventLoop(50);
    EXPECT_EQ(completedNotices, 1);
}

// A change while an earlier transaction animates the property continues
// from where it has got to; the earlier transaction lets it go.
TEST_F(PresentationProxyTest, ALaterTransactionTakesOverFromTheAnimatedValue)
{
    const auto earlier = context->beginTransactionWithDuration(2.0);
    segment->setOpacity(1.0);
    context->commitExistingTranscation();
    vktest::spinEventLoop(300);
    const double reached = shown();
    ASSERT_GT(reached, 0.0);
    ASSERT_LT(reached, 1.0);

    const auto later = context->beginTransactionWithDuration(0.2);
    segment->setOpacity(0.0);
    const QString key = proxy->keyPathForTarget(QStringLiteral("opacity"));
    EXPECT_EQ(earlier->animatorForTargettedKeyPath(key), nullptr);
    const auto animator = later->animatorForTargettedKeyPath(key);
    ASSERT_TRUE(animator);
    EXPECT_NEAR(animator->startValue().toDouble(), reached, 0.05);
    EXPECT_DOUBLE_EQ(animator->endValue().toDouble(), 0.0);
    context->commitExistingTranscation();
    ASSERT_TRUE(vktest::waitUntil([&] { return later->completed(); }));
    EXPECT_DOUBLE_EQ(shown(), 0.0);
    earlier->cancel();
}

// Two proxies never share an animation, whatever the objects' addresses.
TEST_F(PresentationProxyTest, EachProxyHasItsOwnKeys)
{
    auto other = PresentationProxy::presentationProxyFor(segment, {QStringLiteral("opacity")});
    EXPECT_NE(other->keyPathForTarget(QStringLiteral("opacity")), proxy->keyPathForTarget(QStringLiteral("opacity")));
    EXPECT_TRUE(proxy->keyPathForTarget(QStringLiteral("opacity")).endsWith(QStringLiteral("l-opacity")));
}

TEST(PresentationProxyGetters, GetterTest)
{
    struct Case
    {
        const char *property;
        const char *selector;
        bool getter;
    };
    const Case cases[] = {
        {"opacity", "opacity", true},      {"opacity", "isOpacity", true},  {"opacity", "getOpacity", true},
        {"opacity", "setOpacity:", false}, {"opacity", "isopacity", false}, {"opacity", "opacityValue", false},
        {"hidden", "isHidden", true},      {"hidden", "hidden", true},      {"hidden", "gethidden", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PresentationProxy::isGetAccessor(c.property, c.selector), c.getter)
            << c.property << " " << c.selector;
    EXPECT_EQ(PresentationProxy::capitalizeFirstChar(QStringLiteral("scene alpha")), QStringLiteral("Scene Alpha"));
}
