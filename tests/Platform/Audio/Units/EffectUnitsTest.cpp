// The built-in effects rendered offline: a tone through one effect into a
// generic output unit, measured for level and frequency; parameter ranges
// and the saved state.
#include "Platform/Audio/Units/EffectUnits.h"
#include "Platform/Audio/Units/ProcessingUnit.h"
#include "Platform/Audio/Units/UnitGraph.h"
#include "tests/Platform/Audio/Units/UnitTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

using namespace plat;
using unittest::SineSource;

namespace {

constexpr quint32 kEffectSlice = 512;
constexpr double kEffectRate = 48000;

// sine callback → effect → generic output, one channel at 48 kHz.
class EffectChain
{
public:
    explicit EffectChain(quint32 subType, double frequency = 1000, float amplitude = 0.1f)
    {
        source.format = AudioStreamFormat::canonical(kEffectRate, 1);
        source.frequency = frequency;
        source.amplitude = amplitude;
        EXPECT_EQ(graph.addNode({kUnitTypeEffect, subType, kUnitManufacturerBuiltIn, 0, 0}, &effectNode), kUnitNoError);
        EXPECT_EQ(
            graph.addNode({kUnitTypeOutput, kUnitSubTypeGenericOutput, kUnitManufacturerBuiltIn, 0, 0}, &outputNode),
            kUnitNoError);
        EXPECT_EQ(graph.open(), kUnitNoError);
        graph.nodeInfo(effectNode, nullptr, &effect);
        graph.nodeInfo(outputNode, nullptr, &output);
        for (auto *unit : {effect.get(), output.get()}) {
            EXPECT_EQ(unit->setStreamFormat(UnitScope::Input, 0, source.format), kUnitNoError);
            EXPECT_EQ(unit->setStreamFormat(UnitScope::Output, 0, source.format), kUnitNoError);
        }
        EXPECT_EQ(graph.setNodeInputCallback(effectNode, 0, {&SineSource::render, &source}), kUnitNoError);
        EXPECT_EQ(graph.connectNodeInput(effectNode, 0, outputNode, 0), kUnitNoError);
    }

    void set(UnitParameterId id, float value)
    {
        ASSERT_EQ(effect->setParameter(id, UnitScope::Global, 0, value), kUnitNoError) << id;
    }

    std::vector<float> render(quint32 frames)
    {
        if (!graph.isInitialized()) {
            EXPECT_EQ(graph.initialize(), kUnitNoError);
        }
        AudioPlaneStorage storage;
        EXPECT_TRUE(storage.allocate(source.format, kEffectSlice));
        std::vector<float> samples;
        for (quint32 done = 0; done < frames; done += kEffectSlice) {
            AudioPlaneList &data = storage.prepare(kEffectSlice);
            EXPECT_EQ(output->render(nullptr, UnitRenderTime {double(done), 0}, 0, kEffectSlice, data), kUnitNoError);
            const auto block = unittest::channelSamples(source.format, data, 0, kEffectSlice);
            samples.insert(samples.end(), block.begin(), block.end());
        }
        return samples;
    }

    UnitGraph graph;
    SineSource source;
    UnitGraph::Node effectNode = 0, outputNode = 0;
    std::shared_ptr<ProcessingUnit> effect, output;
};

// Level of the steady part (after half a second) in dB relative to `reference`.
double steadyGainDb(const std::vector<float> &samples, double reference)
{
    const std::vector<float> steady(samples.begin() + qsizetype(samples.size() / 2), samples.end());
    return 20 * std::log10(unittest::rms(steady) / reference);
}

const double kToneRms = 0.1 / std::sqrt(2.0);

struct GainCase
{
    const char *name;
    quint32 subType;
    std::function<void(EffectChain &)> configure;
    double expectedDb;
    double toleranceDb;
};

class EffectUnitGain : public testing::TestWithParam<GainCase>
{};

TEST_P(EffectUnitGain, ToneComesOutAtTheExpectedLevelAndFrequency)
{
    const GainCase &c = GetParam();
    EffectChain chain(c.subType);
    c.configure(chain);
    const auto samples = chain.render(48 * kEffectSlice * 2);
    EXPECT_NEAR(steadyGainDb(samples, kToneRms), c.expectedDb, c.toleranceDb);
    EXPECT_NEAR(unittest::estimateFrequency(samples, kEffectRate), 1000.0, 2.0);
}

// A -20 dBFS peak tone: the dynamics processor with threshold -30 dB and
// headroom 5 dB brings the level to -30 + 5 × 10 / 15 dB (a 6.67 dB cut).
INSTANTIATE_TEST_SUITE_P(
    Effects, EffectUnitGain,
    testing::Values(
        GainCase {"EqualiserFlat", kUnitSubTypeGraphicEQ, [](EffectChain &) {}, 0.0, 0.05},
        GainCase {"EqualiserBandAtTheTone", kUnitSubTypeGraphicEQ, [](EffectChain &c) { c.set(5, 6); }, 6.0, 0.3},
        GainCase {"EqualiserBandFarAway", kUnitSubTypeGraphicEQ, [](EffectChain &c) { c.set(9, 12); }, 0.0, 0.5},
        GainCase {"DynamicsBelowThreshold", kUnitSubTypeDynamicsProcessor, [](EffectChain &) {}, 0.0, 0.1},
        GainCase {"DynamicsCompresses", kUnitSubTypeDynamicsProcessor,
                  [](EffectChain &c) {
                      c.set(DynamicsProcessorUnit::kThreshold, -30);
                      c.set(DynamicsProcessorUnit::kHeadroom, 5);
                  },
                  -20.0 / 3.0, 0.5},
        GainCase {"DynamicsMasterGain", kUnitSubTypeDynamicsProcessor,
                  [](EffectChain &c) { c.set(DynamicsProcessorUnit::kMasterGain, 6); }, 6.0, 0.1},
        GainCase {"DynamicsExpandsQuietSound", kUnitSubTypeDynamicsProcessor,
                  [](EffectChain &c) {
                      c.set(DynamicsProcessorUnit::kExpansionThreshold, -10);
                      c.set(DynamicsProcessorUnit::kExpansionRatio, 2);
                  },
                  -10.0, 1.0},
        GainCase {"CompressorUntouchedBandsAddUp", kUnitSubTypeMultibandCompressor,
                  [](EffectChain &c) {
                      for (UnitParameterId b = 0; b < 4; ++b)
                          c.set(MultibandCompressorUnit::kThreshold1 + b, 0);
                  },
                  0.0, 0.05},
        GainCase {"CompressorPostGain", kUnitSubTypeMultibandCompressor,
                  [](EffectChain &c) {
                      for (UnitParameterId b = 0; b < 4; ++b)
                          c.set(MultibandCompressorUnit::kThreshold1 + b, 0);
                      c.set(MultibandCompressorUnit::kPostGain, -6);
                  },
                  -6.0, 0.05},
        // The tone well inside the third band (200 Hz to 10 kHz): threshold
        // -40 dB, headroom 5 dB take its -20 dB peak to -40 + 5 × 20 / 25
        // (-16 dB); the part of the tone the subtractive split leaves in the
        // fourth band is hardly compressed and adds back up to 3 dB.
        GainCase {"CompressorSquashesALoudBand", kUnitSubTypeMultibandCompressor,
                  [](EffectChain &c) {
                      c.set(MultibandCompressorUnit::kCrossover1, 100);
                      c.set(MultibandCompressorUnit::kCrossover1 + 1, 200);
                      c.set(MultibandCompressorUnit::kCrossover1 + 2, 10000);
                      for (UnitParameterId b = 0; b < 4; ++b) {
                          c.set(MultibandCompressorUnit::kThreshold1 + b, -40);
                          c.set(MultibandCompressorUnit::kHeadroom1 + b, 5);
                      }
                  },
                  -14.5, 2.0}),
    [](const testing::TestParamInfo<GainCase> &info) { return std::string(info.param.name); });

TEST(EffectUnitDelay, EchoArrivesAfterTheDelayTime)
{
    // A tone that starts at frame 0, wet only: nothing comes out for the
    // first 480 frames (10 ms), then the tone at its own level.
    EffectChain burst(kUnitSubTypeDelay, 1000, 0.5f);
    burst.set(DelayUnit::kWetDryMix, 100);
    burst.set(DelayUnit::kDelayTime, 0.01f);
    burst.set(DelayUnit::kFeedback, 50);
    burst.set(DelayUnit::kLowPassCutoff, 22050);
    const auto samples = burst.render(4 * kEffectSlice);
    const std::vector<float> before(samples.begin(), samples.begin() + 470);
    const std::vector<float> firstEcho(samples.begin() + 490, samples.begin() + 960);
    EXPECT_LT(unittest::rms(before), 1e-4);
    EXPECT_NEAR(unittest::rms(firstEcho), 0.5 / std::sqrt(2.0), 0.05);
    // With 50 % feedback the echo of the echo adds up after 960 frames.
    const std::vector<float> laterEchoes(samples.begin() + 1000, samples.end());
    EXPECT_GT(unittest::rms(laterEchoes), unittest::rms(firstEcho) * 1.2);
}

TEST(EffectUnitParameters, RangesClampAndStateComesBack)
{
    EffectChain chain(kUnitSubTypeDelay);
    ProcessingUnit &unit = *chain.effect;
    EXPECT_EQ(unit.parameterList(UnitScope::Global), (std::vector<UnitParameterId> {0, 1, 2, 3}));
    UnitParameterInfo info;
    ASSERT_EQ(unit.parameterInfo(DelayUnit::kDelayTime, UnitScope::Global, &info), kUnitNoError);
    EXPECT_EQ(info.minValue, 0.0f);
    EXPECT_EQ(info.maxValue, 2.0f);
    EXPECT_EQ(info.defaultValue, 1.0f);
    EXPECT_EQ(unit.parameterInfo(42, UnitScope::Global, &info), kUnitErrorInvalidParameter);

    chain.set(DelayUnit::kDelayTime, 5);
    float value = 0;
    ASSERT_EQ(unit.getParameter(DelayUnit::kDelayTime, UnitScope::Global, 0, &value), kUnitNoError);
    EXPECT_EQ(value, 2.0f);

    chain.set(DelayUnit::kFeedback, -20);
    QVariantMap state;
    ASSERT_EQ(unit.classInfo(&state), kUnitNoError);
    chain.set(DelayUnit::kFeedback, 70);
    ASSERT_EQ(unit.setClassInfo(state), kUnitNoError);
    ASSERT_EQ(unit.getParameter(DelayUnit::kFeedback, UnitScope::Global, 0, &value), kUnitNoError);
    EXPECT_EQ(value, -20.0f);

    // Another effect's state is refused and changes nothing.
    EffectChain other(kUnitSubTypeGraphicEQ);
    QVariantMap eqState;
    ASSERT_EQ(other.effect->classInfo(&eqState), kUnitNoError);
    EXPECT_EQ(unit.setClassInfo(eqState), kUnitErrorInvalidPropertyValue);
    ASSERT_EQ(unit.getParameter(DelayUnit::kFeedback, UnitScope::Global, 0, &value), kUnitNoError);
    EXPECT_EQ(value, -20.0f);
}

} // namespace
