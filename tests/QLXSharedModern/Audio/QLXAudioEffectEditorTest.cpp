// The effects' editors: one slider per parameter of the unit, each writing
// the parameter through the clamped setter.
#include "QLXSharedModern/Audio/Engine/QLXAudioEngine.h"

#include "Platform/Audio/Units/EffectUnits.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QSlider>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <memory>

TEST(QLXAudioEffectEditor, OneSliderPerParameterWritingTheUnit)
{
    auto engine = QLXAudioEngine::create();
    plat::ErrorPtr error;
    auto dynamics = engine->addEffectNode<QLXAudioEffectDynamics>(&error);
    ASSERT_TRUE(dynamics) << (error ? error->localizedDescription().toStdString() : "");
    std::unique_ptr<QWidget> editor(dynamics->effectView(&error));
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->findChildren<QSlider *>().size(), 7);
    auto *threshold = editor->findChild<QSlider *>("parameter0");
    ASSERT_TRUE(threshold);
    threshold->setValue(threshold->maximum());
    EXPECT_EQ(dynamics->getParameterFromAU(plat::DynamicsProcessorUnit::kThreshold), 20.0f);
    threshold->setValue(threshold->minimum());
    EXPECT_EQ(dynamics->getParameterFromAU(plat::DynamicsProcessorUnit::kThreshold), -40.0f);

    // The varispeed publishes no parameter list: no editor, an error.
    error.reset();
    EXPECT_EQ(engine->inputNode()->effectView(&error), nullptr);
    EXPECT_TRUE(error);
}
