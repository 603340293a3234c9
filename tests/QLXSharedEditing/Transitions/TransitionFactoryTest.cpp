// The kinds table, the property defaults, the renderer fallback, the timing
// curves against osgAnimation's own functions and the flat menu list.
#include "QLXSharedEditing/Source/OSG/Transitions/Transitions/CoreImageFilterTransition.h"
#include "QLXSharedEditing/Source/OSG/Transitions/Transitions/OSGPushTransition.h"
#include "QLXSharedEditing/Source/OSG/Transitions/Transitions/QLXOSGMotionAnimation.h"
#include "QLXSharedEditing/Source/OSG/Transitions/Transitions/TransitionAnimationCurve.h"
#include "QLXSharedEditing/Source/OSG/Transitions/Transitions/TransitionFactory.h"
#include "QLXSharedEditing/Source/Transitions/TransitionSegment.h"

#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/UserDefaults.h"

#include <osg/TextureRectangle>
#include <osgAnimation/EaseMotion>

#include <gtest/gtest.h>

namespace {

TEST(TransitionFactoryTable, KindsPropertiesAndDefaults)
{
    const QVariantList &types = TransitionFactory::transitionTypes();
    EXPECT_EQ(&types, &TransitionFactory::transitionTypes());
    ASSERT_EQ(types.size(), 12);
    const QStringList expected {"crossfade",     "crossfade_blur", "flash",      "fade_to_black", "fade_to_white",
                                "fade_to_color", "push",           "bars_swipe", "copy_machine",  "mod",
                                "page_curl",     "ripple"};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(types[i].toMap().value(QStringLiteral("typeName")).toString(), expected[i]);
    EXPECT_EQ(types[9].toMap().value(QStringLiteral("readableName")).toString(), QStringLiteral("Shaped Holes"));
    EXPECT_EQ(types[0].toMap().value(QStringLiteral("class")).value<TransitionRendererClass>().className,
              QStringLiteral("OSGTransition"));

    plat::ErrorPtr error;
    const auto none = TransitionFactory::propertyDefinitionFor(QStringLiteral("crossfade"), &error);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->isEmpty());
    EXPECT_FALSE(TransitionFactory::propertyDefinitionFor(QStringLiteral("wobble"), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->localizedDescription(), QStringLiteral("No transition with type 'wobble' can be found"));

    // Integers stay integers, reals reals; slider bounds and position bounds as the table gives them.
    QVariantMap mod;
    ASSERT_TRUE(TransitionFactory::applyDefaults(QStringLiteral("mod"), mod));
    EXPECT_EQ(mod.value(QStringLiteral("modAngle")), QVariant(2));
    EXPECT_EQ(mod.value(QStringLiteral("modRadius")), QVariant(150));
    EXPECT_EQ(mod.value(QStringLiteral("modCompression")), QVariant(300));
    EXPECT_EQ(mod.value(QStringLiteral("modCenter")).toSizeF(), QSizeF(0, 0));
    QVariantMap kept {{QStringLiteral("modRadius"), 12}};
    ASSERT_TRUE(TransitionFactory::applyDefaults(QStringLiteral("mod"), kept));
    EXPECT_EQ(kept.value(QStringLiteral("modRadius")).toInt(), 12);
    QVariantMap curl;
    ASSERT_TRUE(TransitionFactory::applyDefaults(QStringLiteral("page_curl"), curl));
    EXPECT_DOUBLE_EQ(curl.value(QStringLiteral("pageCurlAngle")).toDouble(), -0.8263157894736843);
    QVariantMap flash;
    ASSERT_TRUE(TransitionFactory::applyDefaults(QStringLiteral("flash"), flash));
    EXPECT_EQ(flash.value(QStringLiteral("color")).value<QColor>(), QColor::fromRgbF(1, 0.5, 0));
    const QVariantMap bars = TransitionFactory::propertyDefinitionFor(QStringLiteral("bars_swipe"))->first().toMap();
    EXPECT_EQ(bars.value(QStringLiteral("type")).toString(), QStringLiteral("slider"));
    EXPECT_EQ(bars.value(QStringLiteral("min")), QVariant(1));
    EXPECT_EQ(bars.value(QStringLiteral("max")), QVariant(800));
    const QVariantMap centre = TransitionFactory::propertyDefinitionFor(QStringLiteral("ripple"))->last().toMap();
    EXPECT_EQ(centre.value(QStringLiteral("min")).toSizeF(), QSizeF(-1, -1));
    EXPECT_EQ(centre.value(QStringLiteral("max")).toSizeF(), QSizeF(1, 1));
    QVariantMap unknown;
    EXPECT_FALSE(TransitionFactory::applyDefaults(QStringLiteral("wobble"), unknown));
    // The shaders and the shading picture are in the build's resources.
    EXPECT_EQ(TransitionFactory::missingResources(), QStringList());
}

TEST(TransitionFactoryTable, RenderersFallBackToTheDefaultKind)
{
    osg::ref_ptr<osg::TextureRectangle> one = new osg::TextureRectangle;
    const auto size = ZephroSize::sizeWithPoints(QSizeF(1280, 720), QSizeF(1280, 720));
    plat::ErrorPtr error;
    struct Case
    {
        const char *type;
        const char *filterName;
    };
    const Case cases[] = {
        {"crossfade", "Transition_Crossfade"},
        {"push", "Transition_Push"},
        {"flash", "CIFlashTransition"},
        {"page_curl", "CIPageCurlWithShadowTransition"},
        {"crossfade_blur", "CIDissolveTransition"},
        {"wobble", "Transition_Crossfade"},
    };
    for (const Case &c : cases) {
        const auto renderer = TransitionFactory::transitionForType(QString::fromLatin1(c.type), one.get(), nullptr,
                                                                   nullptr, nullptr, size, &error);
        ASSERT_TRUE(renderer) << c.type;
        EXPECT_EQ(renderer->filterName(), QString::fromLatin1(c.filterName)) << c.type;
        EXPECT_TRUE(renderer->isFromTransition());
        EXPECT_FALSE(renderer->isToTransition());
        EXPECT_EQ(renderer->numberOfValidTextures(), 1);
    }
    auto &defaults = plat::UserDefaults::standardUserDefaults();
    defaults.setObject(QStringLiteral("wobbleToo"), TransitionSegment::kDefaultTransitionType);
    EXPECT_FALSE(TransitionFactory::transitionForType(QStringLiteral("wobble"), one.get(), nullptr, nullptr, nullptr,
                                                      size, &error));
    defaults.removeObjectForKey(TransitionSegment::kDefaultTransitionType);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->localizedDescription(),
              QStringLiteral("No transition exists with typename wobble (and couldn't instantiate wobbleToo either)."));
    EXPECT_THROW(Transition::transitionWithImageOne(nullptr, nullptr, nullptr, nullptr, size), plat::Exception);
}

// osgAnimation's function of a curve number, read directly.
float easingReference(unsigned curve, float t)
{
    float value = 0;
    using namespace osgAnimation;
    switch (curve) {
    case 4: OutBounceFunction::getValueAt(t, value); break;
    case 5: InBounceFunction::getValueAt(t, value); break;
    case 6: InOutBounceFunction::getValueAt(t, value); break;
    case 7: InBackFunction::getValueAt(t, value); break;
    case 8: OutBackFunction::getValueAt(t, value); break;
    case 9: InOutBackFunction::getValueAt(t, value); break;
    case 10: InElasticFunction::getValueAt(t, value); break;
    case 11: OutElasticFunction::getValueAt(t, value); break;
    case 12: InOutElasticFunction::getValueAt(t, value); break;
    default: break;
    }
    return value;
}

TEST(TransitionFactoryCurves, CurvesFollowTheirFunctionsAndClamp)
{
    const QVariantList curves = TransitionFactory::qlxAnimationCurveTypes();
    ASSERT_EQ(curves.size(), 13);
    EXPECT_EQ(curves[0].toMap().value(QStringLiteral("value")).toString(), QStringLiteral("Linear"));
    EXPECT_EQ(curves[0].toMap().value(QStringLiteral("object")).toUInt(), 3u);
    EXPECT_EQ(curves[4].toMap().value(QStringLiteral("value")).toString(), QStringLiteral("Bounce In"));
    EXPECT_EQ(curves[4].toMap().value(QStringLiteral("object")).toUInt(), 5u);
    EXPECT_EQ(curves[5].toMap().value(QStringLiteral("object")).toUInt(), 4u);
    EXPECT_EQ(TransitionFactory::defaultTransitionCurve(), 0u);

    const float progresses[] = {-0.5f, 0.0f, 0.1f, 0.33f, 0.5f, 0.77f, 1.0f, 1.5f};
    for (unsigned curve = 4; curve <= 12; ++curve) {
        const auto object = TransitionFactory::animationCurveFor(curve);
        const auto *motion = dynamic_cast<QLXOSGMotionAnimation *>(object.get());
        ASSERT_TRUE(motion) << curve;
        EXPECT_EQ(motion->motionType(), curve);
        EXPECT_DOUBLE_EQ(object->durationSeconds(), 1.0);
        for (float p : progresses) {
            object->setCurrentProgress(p);
            EXPECT_NEAR(object->currentValue(), easingReference(curve, std::clamp(p, 0.0f, 1.0f)), 1e-6)
                << curve << " at " << p;
        }
    }
    // Linear, and the cubic ease curves of 0-2.
    const auto linear = TransitionFactory::animationCurveFor(3);
    ASSERT_TRUE(dynamic_cast<PlatformAnimationCurve *>(linear.get()));
    for (float p : progresses)
        EXPECT_FLOAT_EQ(linear->value(p), std::clamp(p, 0.0f, 1.0f));
    EXPECT_NEAR(TransitionFactory::animationCurveFor(1)->value(0.5f), 0.125f, 1e-6);
    EXPECT_NEAR(TransitionFactory::animationCurveFor(2)->value(0.5f), 0.875f, 1e-6);
    EXPECT_NEAR(TransitionFactory::animationCurveFor(0)->value(0.25f), 0.0625f, 1e-6);
    // Overshoot leaves 0..1.
    EXPECT_GT(TransitionFactory::animationCurveFor(8)->value(0.6f), 1.0f);

    // Numbers the motion class does not know: no motion, value 0; an earlier motion stays.
    for (unsigned unsupported : {3u, 13u}) {
        const auto motion = QLXOSGMotionAnimation::animationWithDuration(1.0, unsupported);
        EXPECT_EQ(motion->motionType(), unsupported);
        EXPECT_FALSE(motion->hasMotion());
        EXPECT_EQ(motion->value(0.5f), 0.0f);
        EXPECT_EQ(motion->value(1.0f), 0.0f);
    }
    const auto kept = QLXOSGMotionAnimation::animationWithDuration(1.0, 5);
    kept->setMotionType(13);
    EXPECT_NEAR(kept->value(0.5f), easingReference(5, 0.5f), 1e-6);
}

TEST(TransitionFactoryTable, TheFlatListSplitsChoices)
{
    const QVariantList list = TransitionFactory::discreteTransitions();
    QStringList names;
    QVariantMap pushes;
    for (const QVariant &item : list) {
        const QVariantMap record = item.toMap();
        names << record.value(QStringLiteral("name")).toString();
        if (record.value(QStringLiteral("type")).toString() == QStringLiteral("push"))
            pushes.insert(record.value(QStringLiteral("uniqueType")).toString(),
                          record.value(QStringLiteral("properties")).toMap().value(QStringLiteral("direction")));
    }
    QStringList sorted = names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(names, sorted);
    EXPECT_EQ(list.size(), 11 + 4);
    EXPECT_FALSE(names.contains(QStringLiteral("Push")));
    for (const char *name : {"Push Down", "Push Left", "Push Right", "Push Up"})
        EXPECT_TRUE(names.contains(QString::fromLatin1(name))) << name;
    EXPECT_EQ(pushes, (QVariantMap {{QStringLiteral("push_down"), 3u},
                                    {QStringLiteral("push_left"), 1u},
                                    {QStringLiteral("push_right"), 0u},
                                    {QStringLiteral("push_up"), 2u}}));
}

} // namespace
