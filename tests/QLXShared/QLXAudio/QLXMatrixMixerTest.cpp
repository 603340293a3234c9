// The matrix mixer wrapper: crosspoint addressing and clamping, the default
// set-up, input volumes with their fallback, layout mapping and the dumps.
#include "Platform/Audio/Format/AudioChannelLayout.h"
#include "Platform/Audio/Units/ProcessingUnit.h"
#include "Platform/Foundation/Exception.h"
#include "QLXShared/Source/QLXAudio/QLXAUGraph.h"
#include "QLXShared/Source/QLXAudio/QLXMatrixMixer.h"
#include "tests/QLXShared/QLXAudio/AudioLogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>

using plat::AudioStreamFormat;
namespace pa = plat::audio;

namespace {

// A mixer node, instantiated, with the given channels on one input and one
// output bus, initialised.
struct MixerFixture
{
    std::shared_ptr<QLXAUGraph> graph = std::make_shared<QLXAUGraph>();
    std::shared_ptr<QLXMatrixMixer> mixer;

    MixerFixture(quint32 inputs, quint32 outputs)
    {
        mixer = QLXMatrixMixer::initWithAUGraph(graph);
        mixer->setName(QStringLiteral("MatrixMixer"));
        graph->open();
        mixer->instantiateAudioUnit();
        mixer->setInputBusCount(1);
        mixer->setOutputBusCount(1);
        mixer->setInputAudioFormat(AudioStreamFormat::canonical(48000, inputs));
        mixer->setOutputAudioFormat(AudioStreamFormat::canonical(48000, outputs));
        graph->initialize();
    }

    float parameter(plat::UnitScope scope, quint32 element) const
    {
        float value = -1;
        EXPECT_EQ(mixer->caAudioUnit()->getParameter(0, scope, element, value), plat::kUnitNoError);
        return value;
    }
};

TEST(QLXMatrixMixer, CrosspointsAddressInputHighOutputLowAndClamp)
{
    MixerFixture f(4, 6);
    EXPECT_EQ(f.mixer->numberOfInputChannels(), 4);
    EXPECT_EQ(f.mixer->numberOfOutputChannels(), 6);
    f.mixer->setupCrosspoint(2, 5, 0.5f);
    EXPECT_FLOAT_EQ(f.parameter(plat::UnitScope::Global, (2u << 16) | 5u), 0.5f);
    EXPECT_FLOAT_EQ(f.mixer->getCrosspoint(2, 5), 0.5f);
    f.mixer->setupCrosspoint(0, 0, 0.25f);
    EXPECT_FLOAT_EQ(f.parameter(plat::UnitScope::Global, 0), 0.25f);

    const struct
    {
        float given, stored;
    } clamps[] = {{1.7f, 1.0f}, {-0.2f, 0.0f}, {std::nanf(""), 0.0f}, {0.3f, 0.3f}};
    for (const auto &c : clamps) {
        f.mixer->setupCrosspoint(1, 1, c.given);
        EXPECT_FLOAT_EQ(f.mixer->getCrosspoint(1, 1), c.stored) << c.given;
    }
    f.mixer->setupCrosspoint(4, 0, 1.0f); // input index equal to the channel count
    f.mixer->setupCrosspoint(0, 6, 1.0f);
    EXPECT_EQ(f.mixer->getCrosspoint(4, 0), 0.0f);
    EXPECT_EQ(f.mixer->getCrosspoint(0, 6), 0.0f);
}

TEST(QLXMatrixMixer, DefaultInitialisationIsAUnityDiagonal)
{
    const struct
    {
        quint32 inputs, outputs;
    } shapes[] = {{2, 2}, {1, 2}, {3, 2}};
    for (const auto &shape : shapes) {
        MixerFixture f(shape.inputs, shape.outputs);
        f.mixer->setupCrosspoint(0, 1, 0.5f); // off the diagonal: kept
        f.mixer->defaultInitialization();
        for (quint32 i = 0; i < shape.inputs; ++i) {
            for (quint32 o = 0; o < shape.outputs; ++o) {
                const float expected = i == o ? 1.0f : (i == 0 && o == 1 ? 0.5f : 0.0f);
                EXPECT_FLOAT_EQ(f.mixer->getCrosspoint(i, o), expected) << shape.inputs << "x" << shape.outputs;
            }
            EXPECT_FLOAT_EQ(f.parameter(plat::UnitScope::Input, i), 1.0f);
        }
        for (quint32 o = 0; o < shape.outputs; ++o)
            EXPECT_FLOAT_EQ(f.parameter(plat::UnitScope::Output, o), 1.0f);
        EXPECT_FLOAT_EQ(f.mixer->masterVolume(), 1.0f);
    }
}

TEST(QLXMatrixMixer, InputVolumesReturnTheirStatus)
{
    MixerFixture f(2, 2);
    EXPECT_EQ(f.mixer->setInputVolume(1, 1.5f), 0);
    EXPECT_FLOAT_EQ(f.parameter(plat::UnitScope::Input, 1), 1.5f); // not clamped
    AudioLogCapture log;
    // Channel 7 is refused on the input scope and then on the global scope;
    // no crosspoint changes on the way.
    EXPECT_EQ(f.mixer->setInputVolume(7, 0.5f), plat::kUnitErrorInvalidElement);
    EXPECT_EQ(log.count(QStringLiteral("MatrixMixer - Failed to set volume for channel 7, to 0.50 - err: -10877")), 1);
    EXPECT_FLOAT_EQ(f.mixer->getCrosspoint(0, 1), 0.0f);
}

TEST(QLXMatrixMixer, BusCountsMeteringAndMasterVolumeRoundTrip)
{
    MixerFixture f(2, 2);
    EXPECT_EQ(f.mixer->inputBusCount(), 1);
    EXPECT_EQ(f.mixer->outputBusCount(), 1);
    const plat::Exception refused = [&] {
        try {
            f.mixer->setInputBusCount(3);
        } catch (const plat::Exception &exception) {
            return exception;
        }
        return plat::Exception(QString(), QString());
    }();
    EXPECT_EQ(refused.reason(), QStringLiteral("Unable to set the input bus count, -10849"));
    f.mixer->setMeteringEnabled(true);
    EXPECT_TRUE(f.mixer->meteringEnabled());
    f.mixer->setMasterVolume(0.75f);
    EXPECT_FLOAT_EQ(f.mixer->masterVolume(), 0.75f);
}

pa::ChannelLayout *layoutOf(std::initializer_list<quint32> labels)
{
    pa::ChannelLayout *layout = pa::allocateChannelLayout(labels.size());
    layout->channelLayoutTag = pa::kChannelLayoutTagUseChannelDescriptions;
    quint32 i = 0;
    for (quint32 label : labels)
        layout->channelDescriptions[i++].channelLabel = label;
    return layout;
}

TEST(QLXMatrixMixer, LayoutsTheServiceCannotMapGetTheIdentity)
{
    MixerFixture f(2, 2);
    f.mixer->setupCrosspoint(0, 1, 0.7f);
    std::unique_ptr<pa::ChannelLayout, decltype(&std::free)> in(
        layoutOf({pa::kChannelLabelUnused, pa::kChannelLabelUnused}), &std::free);
    std::unique_ptr<pa::ChannelLayout, decltype(&std::free)> out(
        layoutOf({pa::kChannelLabelLeft, pa::kChannelLabelRight}), &std::free);
    AudioLogCapture log;
    f.mixer->setAudioLayout(nullptr, in.get(), out.get(), false);
    EXPECT_EQ(log.count(QStringLiteral("Couldn't get the matrix mix map - err")), 1);
    EXPECT_FLOAT_EQ(f.mixer->getCrosspoint(0, 0), 1.0f);
    EXPECT_FLOAT_EQ(f.mixer->getCrosspoint(1, 1), 1.0f);
    EXPECT_FLOAT_EQ(f.mixer->getCrosspoint(0, 1), 0.0f);
    EXPECT_FLOAT_EQ(f.mixer->getCrosspoint(1, 0), 0.0f);
}

TEST(QLXMatrixMixer, StandardLayoutsMapThroughTheServicesMixMap)
{
    MixerFixture f(1, 2);
    std::unique_ptr<pa::ChannelLayout, decltype(&std::free)> mono(pa::allocateChannelLayout(0), &std::free);
    mono->channelLayoutTag = pa::kChannelLayoutTagMono;
    std::unique_ptr<pa::ChannelLayout, decltype(&std::free)> stereo(pa::allocateChannelLayout(0), &std::free);
    stereo->channelLayoutTag = pa::kChannelLayoutTagStereo;
    f.mixer->setAudioLayout(nullptr, mono.get(), stereo.get(), true);
    EXPECT_GT(f.mixer->getCrosspoint(0, 0), 0.5f);
    EXPECT_FLOAT_EQ(f.mixer->getCrosspoint(0, 0), f.mixer->getCrosspoint(0, 1));
}

TEST(QLXMatrixMixer, DumpsDescribeLevelsAndBuses)
{
    MixerFixture f(2, 2);
    f.mixer->defaultInitialization();
    EXPECT_EQ(f.mixer->describeMixerVolumes(true),
              QStringLiteral("In:2, Out:2\nGlobal Volume: 1.000\n\t1.000   (1.000) (0.000) \n"
                             "\t1.000   (0.000) (1.000) \n\t         1.000   1.000  \n"));
    EXPECT_EQ(f.mixer->describeBuses(1),
              QStringLiteral("\t[MatrixMixer:Vortiq: Matrix Mixer] Elements:\n\t\t0:[2, T]  "));
    f.mixer->caAudioUnit()->setParameter(1, plat::UnitScope::Output, 0, 0.0f);
    EXPECT_EQ(f.mixer->describeBuses(2),
              QStringLiteral("\t[MatrixMixer:Vortiq: Matrix Mixer] Elements:\n\t\t0:{2, F}  "));
    EXPECT_TRUE(f.mixer->describeMixerVolumes().startsWith(
        QStringLiteral("\tInput Channels = 2, Output Channels = 2\nInput: \t[MatrixMixer")));
    AudioLogCapture log;
    f.mixer->dumpConfiguration();
    EXPECT_EQ(log.count(QStringLiteral("Global Volume: 1.000")), 1);

    auto unbound = QLXMatrixMixer::initWithAUGraph(f.graph);
    EXPECT_NO_THROW(unbound->dumpConfiguration());
    EXPECT_EQ(log.count(QStringLiteral("Cannot dump configuration, the audio unit is not valid")), 1);
    EXPECT_EQ(unbound->describeMixerVolumes(),
              QStringLiteral("Error -50 getting audio unit property kAudioUnitProperty_MatrixDimensions"));
}

} // namespace
