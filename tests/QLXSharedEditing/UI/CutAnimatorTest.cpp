#include "QLXSharedEditing/Source/UI/Animators/CutAnimator.h"

#include "QLXSharedEditing/Source/Mapping/TimelineMapper.h"

#include "Platform/Layers/AnimationGroup.h"
#include "Platform/Layers/BasicAnimation.h"
#include "Platform/Layers/KeyframeAnimation.h"
#include "Platform/Layers/LayerHostWidget.h"

#include "tests/support/VkTest.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>

#include <cmath>
#include <numbers>

namespace {

// The pieces a cut of three segments builds: plain layers side by side.
CutAnimator::LayerBuilder cutPieces(int count, std::vector<std::shared_ptr<plat::Layer>> *made)
{
    return [count, made](const std::shared_ptr<plat::Layer> &into, const CutAnimator::LayerHandler &handler) {
        for (int i = 0; i < count; ++i) {
            auto piece = plat::Layer::layer();
            piece->setFrame(QRectF(40.0 * i, 10, 36, 30));
            piece->setBackgroundColor(Qt::red);
            into->addSublayer(piece);
            handler(piece);
            if (made)
                made->push_back(piece);
        }
    };
}

const plat::BasicAnimation &cutAnimationPart(const plat::AnimationGroup &group, std::size_t index)
{
    return dynamic_cast<const plat::BasicAnimation &>(*group.animations().at(index));
}

TEST(CutAnimatorTest, SpinLimitFollowsTheCutsShareOfTheWindow)
{
    struct Case
    {
        int pixels;
        int width;
        double limit;
    };
    for (const Case &c : {Case {0, 800, 90}, Case {800, 800, 0}, Case {1600, 800, 0}, Case {400, 800, 9.375},
                          Case {-50, 800, 150}, Case {30, 0, 0}}) {
        CutAnimator animator;
        animator.setCutRangeInPixels(c.pixels);
        animator.setMainContentWidth(c.width);
        EXPECT_DOUBLE_EQ(animator.spinLimit(), c.limit) << c.pixels << " of " << c.width;
    }
}

// The cut's width comes from its two ends on screen, also when the timeline
// is scrolled away from zero: 800 pixels showing 20 s from 30 s on.
TEST(CutAnimatorTest, CutWidthIsMeasuredBetweenItsEnds)
{
    auto mapper = std::make_shared<TimelineMapper>();
    mapper->setViewWidth(800);
    const auto seconds = [](double s) { return plat::MediaTime::makeWithSeconds(s, 600); };
    const plat::MediaTimeRange visualised(seconds(30), seconds(20));
    struct Case
    {
        double start, duration;
        int pixels;
    };
    for (const Case &c :
         {Case {35, 5, 200}, Case {30, 20, 800}, Case {20, 40, 1600}, Case {49, 0.5, 20}, Case {0, 3, 120}}) {
        EXPECT_EQ(CutAnimator::cutRangeWidthInPixels(*mapper, visualised,
                                                     plat::MediaTimeRange(seconds(c.start), seconds(c.duration))),
                  c.pixels)
            << c.start << " + " << c.duration;
    }
    EXPECT_EQ(CutAnimator::cutRangeWidthInPixels(*mapper, visualised, plat::MediaTimeRange()), 0);
    EXPECT_EQ(CutAnimator::cutRangeWidthInPixels(*mapper, plat::MediaTimeRange(),
                                                 plat::MediaTimeRange(seconds(1), seconds(2))),
              0);
}

TEST(CutAnimatorTest, LeavesHopFallDriftAndTumbleWithinTheirLimits)
{
    CutAnimator animator;
    for (const auto &[pixels, maxDegrees] : {std::pair {0, 91}, std::pair {800, 3}, std::pair {400, 10}}) {
        animator.setCutRangeInPixels(pixels);
        animator.setMainContentWidth(800);
        for (int leaf = 0; leaf < 40; ++leaf) {
            const auto group = animator.leafAnimation();
            ASSERT_EQ(group->animations().size(), 4u);
            EXPECT_DOUBLE_EQ(group->duration(), 1.2);
            const auto &fall = dynamic_cast<const plat::KeyframeAnimation &>(*group->animations().at(0));
            EXPECT_EQ(fall.keyPath(), QStringLiteral("transform.translation.y"));
            const QVariantList path {0.0, 15.0, 20.0, 15.0, 0.0, -25.0, -60.0, -105.0, -160.0, -225.0, -300.0, -385.0};
            EXPECT_EQ(fall.values(), path);

            const auto &spin = cutAnimationPart(*group, 1);
            EXPECT_EQ(spin.keyPath(), QStringLiteral("transform.rotation.z"));
            const double degrees = std::abs(spin.toValue().toDouble()) * 180.0 / std::numbers::pi;
            EXPECT_GE(degrees, 2.0 - 1e-4);
            EXPECT_LE(degrees, maxDegrees + 1e-4) << "cut of " << pixels;
            EXPECT_FALSE(spin.fromValue().isValid()) << "starts from the layer's value";

            const auto &drift = cutAnimationPart(*group, 2);
            EXPECT_EQ(drift.keyPath(), QStringLiteral("transform.translation.x"));
            EXPECT_LE(std::abs(drift.toValue().toDouble()), 89);
            const auto &tumble = cutAnimationPart(*group, 3);
            EXPECT_EQ(tumble.keyPath(), QStringLiteral("transform.rotation.x"));
            const double half = tumble.toValue().toDouble() * 2;
            EXPECT_EQ(half, std::round(half));
            EXPECT_LE(std::abs(tumble.toValue().toDouble()), 2.0);
        }
    }
}

TEST(CutAnimatorTest, PiecesFall385PointsAndTheAnimatorFadesAndLeaves)
{
    VK_REQUIRE_DISPLAY();
    plat::LayerHostWidget host;
    host.resize(400, 200);
    auto root = plat::Layer::layer();
    host.setRootLayer(root);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));

    std::vector<std::shared_ptr<plat::Layer>> pieces;
    const auto animator = CutAnimator::cutAnimationWith(QRectF(0, 0, 400, 200), 120, 400, 1.0, cutPieces(3, &pieces));
    root->addSublayer(animator);
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(animator->opacity(), 0.0f) << "invisible once the fade is over";
    EXPECT_TRUE(animator->animationForKey(CutAnimator::kOpacityAnimationKey));
    EXPECT_FLOAT_EQ(animator->sublayerTransform().m34(), float(-1.0 / 520));
    EXPECT_FALSE(animator->masksToBounds());

    // Where the attached fall puts a piece shortly before the end (far below
    // where it started) and at its hop. The fall is applied at those times
    // since its own begin: a clock read after adding it may already be late.
    const auto fall = pieces[0]->animationForKey(CutAnimator::kLeafAnimationKey);
    ASSERT_TRUE(fall);
    const auto fallenAt = [&](double seconds) {
        const auto presentation = pieces[0]->presentationLayer(plat::Layer::currentMediaTime());
        fall->applyTo(*presentation, seconds);
        return presentation->valueForKeyPath(QStringLiteral("transform.translation.y")).toDouble();
    };
    EXPECT_LT(fallenAt(1.19), -370);
    EXPECT_NEAR(fallenAt(1.2 * 2 / 11), 20, 1) << "the hop";

    // Two pieces tumble differently.
    const auto spinOf = [](const std::shared_ptr<plat::Layer> &piece) {
        const auto group = std::dynamic_pointer_cast<plat::AnimationGroup>(
            piece->animationForKey(CutAnimator::kLeafAnimationKey));
        return std::make_tuple(cutAnimationPart(*group, 1).toValue().toDouble(),
                               cutAnimationPart(*group, 2).toValue().toDouble(),
                               cutAnimationPart(*group, 3).toValue().toDouble());
    };
    EXPECT_NE(spinOf(pieces[0]), spinOf(pieces[1]));

    ASSERT_TRUE(vktest::waitUntil([&] { return !animator->superlayer(); }, 4000)) << "leaves after the fade";
    EXPECT_FALSE(pieces[0]->delegate());
}

} // namespace
