// Animations of layers: timing curves, explicit animations sampled over
// media time through presentation copies, implicit animations from
// transactions, disabled actions, delegate and completion callbacks on the
// real main event loop.
#include "Platform/Layers/AnimationDelegate.h"
#include "Platform/Layers/AnimationGroup.h"
#include "Platform/Layers/BasicAnimation.h"
#include "Platform/Layers/KeyframeAnimation.h"
#include "Platform/Layers/Layer.h"
#include "Platform/Layers/LayerDelegate.h"
#include "Platform/Layers/ShapeLayer.h"
#include "Platform/Layers/TimingFunction.h"
#include "Platform/Layers/Transaction.h"

#include "tests/support/VkTest.h"

#include <gtest/gtest.h>

using plat::BasicAnimation;
using plat::KeyframeAnimation;
using plat::Layer;
using plat::LayerPtr;
using plat::TimingFunction;
using plat::Transaction;

namespace {

// Records the callbacks an animation gives.
class Recorder : public plat::AnimationDelegate
{
public:
    void animationDidStart(const plat::Animation &) override { ++starts; }
    void animationDidStop(const plat::Animation &, bool finished) override
    {
        ++stops;
        lastFinished = finished;
    }
    int starts = 0;
    int stops = 0;
    bool lastFinished = false;
};

double opacityAt(const Layer &layer, double time) { return layer.presentationLayer(time)->opacity(); }

TEST(TimingFunctionTest, NamedCurvesByTable)
{
    struct Case
    {
        const char *name;
        double t;
        double expected;
    };
    const Case cases[] = {
        {"linear", 0.25, 0.25},   {"easeInEaseOut", 0.5, 0.5}, {"easeIn", 0.5, 0.3153},
        {"easeOut", 0.5, 0.6847}, {"default", 0.5, 0.8024},    {"easeIn", 0.0, 0.0},
        {"easeOut", 1.0, 1.0},    {"easeIn", -3.0, 0.0},       {"easeIn", 7.0, 1.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bool known = false;
        EXPECT_NEAR(TimingFunction::named(QString::fromLatin1(c.name), &known).valueAt(c.t), c.expected, 1e-3);
        EXPECT_TRUE(known);
    }
    bool known = true;
    TimingFunction::named(QStringLiteral("bouncy"), &known);
    EXPECT_FALSE(known);
}

TEST(LayerAnimationTest, BasicAnimationSampledOverTime)
{
    LayerPtr layer = Layer::layer();
    auto fade = BasicAnimation::animationWithKeyPath(QStringLiteral("opacity"));
    fade->setFromValue(1.0);
    fade->setToValue(0.0);
    fade->setDuration(2.0);
    fade->setBeginTime(100.0);
    layer->addAnimation(fade, QStringLiteral("fade"));
    // Changing the original after adding changes nothing.
    fade->setToValue(0.5);
    struct Sample
    {
        double time;
        double opacity;
    };
    const Sample samples[] = {{99.0, 1.0}, {100.0, 1.0}, {100.5, 0.75}, {101.0, 0.5}, {101.5, 0.25}, {102.0, 1.0}};
    for (const Sample &s : samples) {
        SCOPED_TRACE(s.time);
        EXPECT_NEAR(opacityAt(*layer, s.time), s.opacity, 1e-6);
    }
    // The model value never changed.
    EXPECT_EQ(layer->opacity(), 1.0f);
    EXPECT_EQ(layer->animationKeys(), QStringList {QStringLiteral("fade")});
}

TEST(LayerAnimationTest, FromToByCombinations)
{
    LayerPtr layer = Layer::layer();
    layer->setValueForKey(QStringLiteral("position"), QPointF(10, 10));
    struct Case
    {
        const char *what;
        QVariant from, to, by;
        QPointF atHalf;
    };
    const Case cases[] = {
        {"from and to", QPointF(0, 0), QPointF(100, 0), {}, {50, 0}},
        {"only to", {}, QPointF(30, 10), {}, {20, 10}},
        {"only from", QPointF(30, 30), {}, {}, {20, 20}},
        {"only by", {}, {}, QPointF(10, 0), {15, 10}},
        {"from and by", QPointF(0, 0), {}, QPointF(0, 40), {0, 20}},
        {"by and to", {}, QPointF(50, 50), QPointF(10, 10), {45, 45}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto move = BasicAnimation::animationWithKeyPath(QStringLiteral("position"));
        move->setFromValue(c.from);
        move->setToValue(c.to);
        move->setByValue(c.by);
        move->setDuration(1.0);
        move->setBeginTime(50.0);
        layer->addAnimation(move, QStringLiteral("move"));
        const QPointF p = layer->presentationLayer(50.5)->position();
        EXPECT_NEAR(p.x(), c.atHalf.x(), 1e-6);
        EXPECT_NEAR(p.y(), c.atHalf.y(), 1e-6);
    }
}

TEST(LayerAnimationTest, KeyframesWithKeyTimesAndFillModes)
{
    LayerPtr layer = Layer::layer();
    layer->setValueForKey(QStringLiteral("opacity"), 0.0);
    // The countdown number's fade: 0, 1, 1, 1, 0 at 0, 0.1, 0.7, 0.8, 1.0.
    auto blink = KeyframeAnimation::animationWithKeyPath(QStringLiteral("opacity"));
    blink->setValues({0.0, 1.0, 1.0, 1.0, 0.0});
    blink->setKeyTimes({0.0, 0.1, 0.7, 0.8, 1.0});
    blink->setDuration(1.2);
    blink->setBeginTime(10.0);
    layer->addAnimation(blink);
    struct Sample
    {
        double time;
        double opacity;
    };
    const Sample samples[] = {{9.9, 0.0},  {10.0, 0.0},  {10.06, 0.5}, {10.12, 1.0},
                              {10.9, 1.0}, {11.08, 0.5}, {11.3, 0.0}};
    for (const Sample &s : samples) {
        SCOPED_TRACE(s.time);
        EXPECT_NEAR(opacityAt(*layer, s.time), s.opacity, 1e-6);
    }
    // Held after the end with a forwards fill.
    auto hold = KeyframeAnimation::animationWithKeyPath(QStringLiteral("opacity"));
    hold->setValues({0.2, 0.6});
    hold->setDuration(1.0);
    hold->setBeginTime(20.0);
    hold->setFillMode(plat::Animation::FillMode::Both);
    layer->addAnimation(hold, QStringLiteral("hold"));
    EXPECT_NEAR(opacityAt(*layer, 19.0), 0.2, 1e-6);
    EXPECT_NEAR(opacityAt(*layer, 25.0), 0.6, 1e-6);
    // Discrete values hold until the next key time.
    auto steps = KeyframeAnimation::animationWithKeyPath(QStringLiteral("opacity"));
    steps->setValues({0.1, 0.5, 0.9});
    steps->setCalculationMode(KeyframeAnimation::CalculationMode::Discrete);
    steps->setDuration(3.0);
    steps->setBeginTime(30.0);
    layer->addAnimation(steps, QStringLiteral("hold"));
    EXPECT_NEAR(opacityAt(*layer, 31.5), 0.5, 1e-6);
    EXPECT_NEAR(opacityAt(*layer, 32.9), 0.9, 1e-6);
}

TEST(LayerAnimationTest, TransformKeyPathsAndGroupsCompose)
{
    LayerPtr layer = Layer::layer();
    layer->setBounds(QRectF(0, 0, 10, 10));
    layer->setValueForKey(QStringLiteral("transform"),
                          QVariant::fromValue(plat::Transform3D::makeTranslation(0, 25, 0)));
    auto scale = KeyframeAnimation::animationWithKeyPath(QStringLiteral("transform.scale"));
    scale->setValues({1.1, 1.0, 0.9});
    scale->setKeyTimes({0.0, 0.1, 1.0});
    scale->setTimingFunctions({TimingFunction::easeIn(), TimingFunction::easeOut()});
    auto drop = KeyframeAnimation::animationWithKeyPath(QStringLiteral("transform.translation.y"));
    drop->setValues({0.0, -100.0});
    auto group = plat::AnimationGroup::animation();
    group->setAnimations({scale, drop});
    group->setDuration(1.0);
    group->setBeginTime(5.0);
    for (const auto &member : group->animations())
        member->setDuration(1.0);
    layer->addAnimation(group, QStringLiteral("leaf"));
    const plat::Transform3D atStart = layer->presentationLayer(5.0)->transform();
    EXPECT_NEAR(atStart.m(1, 1), 1.1, 1e-9);
    EXPECT_NEAR(atStart.m(4, 2), 0.0, 1e-9);
    const plat::Transform3D atHalf = layer->presentationLayer(5.55)->transform();
    // Halfway through the second segment, paced by its ease-out curve.
    EXPECT_NEAR(atHalf.m(1, 1), 1.0 - 0.1 * TimingFunction::easeOut().valueAt(0.5), 1e-9);
    EXPECT_NEAR(atHalf.m(4, 2), -55.0, 1e-6);
    // Outside the group the model transform shows.
    EXPECT_NEAR(layer->presentationLayer(7.0)->transform().m(4, 2), 25.0, 1e-9);
}

TEST(LayerAnimationTest, ImplicitAnimationsAndDisabledActions)
{
    LayerPtr layer = Layer::layer();
    Transaction::begin();
    Transaction::setDisableActions(true);
    layer->setOpacity(1.0f);
    layer->setPosition(QPointF(0, 0));
    Transaction::commit();
    EXPECT_FALSE(layer->hasAnimations());

    Transaction::begin();
    Transaction::setAnimationDuration(2.0);
    Transaction::setAnimationTimingFunction(TimingFunction::linear());
    const double before = Layer::currentMediaTime();
    layer->setOpacity(0.0f);
    Transaction::commit();
    const double after = Layer::currentMediaTime();
    ASSERT_TRUE(layer->animationForKey(QStringLiteral("opacity")));
    EXPECT_EQ(layer->opacity(), 0.0f);
    // Halfway through the two seconds the old value is half gone. The
    // animation began between the two clock readings, so a second after the
    // later one it has run between 1 s and 1 s plus that gap.
    const double halfway = opacityAt(*layer, after + 1.0);
    EXPECT_LE(halfway, 0.5 + 1e-6);
    EXPECT_GE(halfway, 0.5 - (after - before) / 2 - 1e-6);
    EXPECT_NEAR(layer->animationForKey(QStringLiteral("opacity"))->duration(), 2.0, 1e-9);

    // A null action in the table, and a delegate's null answer, stop it.
    layer->setActions({{QStringLiteral("position"), nullptr}});
    layer->setPosition(QPointF(50, 50));
    EXPECT_FALSE(layer->animationForKey(QStringLiteral("position")));
    struct NoAnimations : plat::LayerDelegate
    {
        std::optional<plat::AnimationPtr> actionForLayer(Layer &, const QString &) override
        {
            return plat::AnimationPtr();
        }
    };
    auto delegate = std::make_shared<NoAnimations>();
    layer->setDelegate(delegate);
    layer->setBackgroundColor(Qt::red);
    EXPECT_FALSE(layer->animationForKey(QStringLiteral("backgroundColor")));
    // Properties that do not animate never have actions.
    layer->setDelegate({});
    layer->setName(QStringLiteral("x"));
    layer->setHidden(true);
    EXPECT_FALSE(layer->animationForKey(QStringLiteral("hidden")));
    Transaction::flush();
}

TEST(LayerAnimationTest, ZeroDurationMeansAtOnce)
{
    LayerPtr layer = Layer::layer();
    Transaction::begin();
    Transaction::setDisableActions(true);
    layer->setOpacity(1.0f);
    Transaction::commit();

    // A long fade under way, then the same key changed in a zero-length
    // transaction: the new value shows now and the fade is gone.
    auto recorder = std::make_shared<Recorder>();
    Transaction::begin();
    Transaction::setAnimationDuration(10.0);
    layer->setOpacity(0.0f);
    Transaction::commit();
    ASSERT_TRUE(layer->animationForKey(QStringLiteral("opacity")));
    layer->animationForKey(QStringLiteral("opacity"))->setDelegate(recorder);

    Transaction::begin();
    Transaction::setAnimationDuration(0);
    layer->setOpacity(0.6f);
    // An action of the table without a duration of its own follows the
    // transaction; one with its own duration keeps it.
    auto ownDuration = std::make_shared<BasicAnimation>();
    ownDuration->setDuration(1.0);
    layer->setActions({{QStringLiteral("position"), std::make_shared<BasicAnimation>()},
                       {QStringLiteral("cornerRadius"), ownDuration}});
    layer->setPosition(QPointF(40, 40));
    layer->setCornerRadius(4);
    Transaction::commit();
    EXPECT_FALSE(layer->animationForKey(QStringLiteral("opacity")));
    EXPECT_FALSE(layer->animationForKey(QStringLiteral("position")));
    ASSERT_TRUE(layer->animationForKey(QStringLiteral("cornerRadius")));
    EXPECT_NEAR(layer->animationForKey(QStringLiteral("cornerRadius"))->duration(), 1.0, 1e-9);
    EXPECT_NEAR(opacityAt(*layer, Layer::currentMediaTime()), 0.6, 1e-6);
    EXPECT_EQ(recorder->stops, 1);
    EXPECT_FALSE(recorder->lastFinished);
    layer->removeAllAnimations();

    // Explicit animations: no duration set runs the default 0.25 s, an
    // explicit 0 is over as soon as it begins.
    auto unset = BasicAnimation::animationWithKeyPath(QStringLiteral("opacity"));
    EXPECT_FALSE(unset->isDurationSet());
    EXPECT_EQ(unset->effectiveDuration(), plat::Animation::kDefaultDurationSeconds);
    auto instant = BasicAnimation::animationWithKeyPath(QStringLiteral("opacity"));
    instant->setFromValue(0.0);
    instant->setToValue(0.2);
    instant->setDuration(0);
    EXPECT_TRUE(instant->isDurationSet());
    EXPECT_EQ(instant->effectiveDuration(), 0.0);
    const double now = Layer::currentMediaTime();
    instant->setBeginTime(now);
    layer->addAnimation(instant, QStringLiteral("instant"));
    EXPECT_NEAR(opacityAt(*layer, now), 0.6, 1e-6);
    EXPECT_NEAR(opacityAt(*layer, now + 0.1), 0.6, 1e-6);
    Transaction::flush();
}

TEST(LayerAnimationTest, DelegatesAndCompletionBlocksOnTheEventLoop)
{
    LayerPtr layer = plat::ShapeLayer::layer();
    auto recorder = std::make_shared<Recorder>();
    bool completed = false;
    Transaction::begin();
    Transaction::setCompletionBlock([&completed] { completed = true; });
    auto stroke = BasicAnimation::animationWithKeyPath(QStringLiteral("strokeEnd"));
    stroke->setFromValue(0.0);
    stroke->setToValue(1.0);
    stroke->setDuration(0.1);
    stroke->setDelegate(recorder);
    layer->addAnimation(stroke, QStringLiteral("stroke"));
    Transaction::commit();
    EXPECT_FALSE(completed);
    ASSERT_TRUE(vktest::waitUntil([&] { return recorder->stops == 1; }, 5000));
    EXPECT_EQ(recorder->starts, 1);
    EXPECT_TRUE(recorder->lastFinished);
    EXPECT_FALSE(layer->animationForKey(QStringLiteral("stroke")));
    ASSERT_TRUE(vktest::waitUntil([&] { return completed; }, 5000));

    // Replaced before its end: stopped, not finished, and only once.
    auto second = std::make_shared<Recorder>();
    auto slow = BasicAnimation::animationWithKeyPath(QStringLiteral("opacity"));
    slow->setDuration(30);
    slow->setDelegate(second);
    layer->addAnimation(slow, QStringLiteral("x"));
    layer->addAnimation(slow, QStringLiteral("x"));
    EXPECT_EQ(second->stops, 1);
    EXPECT_FALSE(second->lastFinished);
    layer->removeAllAnimations();
    EXPECT_EQ(second->stops, 2);
    EXPECT_FALSE(layer->hasAnimations());
}

TEST(LayerAnimationTest, CompletionWithoutAnimationsRunsAfterCommit)
{
    bool completed = false;
    Transaction::begin();
    Transaction::setCompletionBlock([&completed] { completed = true; });
    Transaction::commit();
    EXPECT_FALSE(completed); // on the event loop, not inside commit
    EXPECT_TRUE(vktest::waitUntil([&] { return completed; }, 2000));
    // An unbalanced commit is ignored.
    Transaction::commit();
    EXPECT_EQ(Transaction::explicitDepth(), 0);
}

} // namespace
