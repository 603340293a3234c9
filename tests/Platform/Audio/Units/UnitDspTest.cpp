// Converter, varispeed, time-pitch, matrix mixer and splitter units rendered
// offline through a graph ending in a generic output unit: output lengths,
// input consumed, frequencies and gains.
#include "Platform/Audio/Units/MatrixMixerUnit.h"
#include "Platform/Audio/Units/ProcessingUnit.h"
#include "Platform/Audio/Units/TimePitchUnit.h"
#include "Platform/Audio/Units/UnitComponent.h"
#include "Platform/Audio/Units/UnitGraph.h"
#include "Platform/Audio/Units/VarispeedUnit.h"
#include "tests/Platform/Audio/Units/UnitTestSignals.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace plat;
using unittest::SineSource;

namespace {

constexpr quint32 kSlice = 512;

UnitDescription builtIn(quint32 type, quint32 subType)
{
    return UnitDescription {type, subType, kUnitManufacturerBuiltIn, 0, 0};
}

// A graph: sine callback → the given units in a chain → generic output.
class Chain
{
public:
    Chain(const std::vector<UnitDescription> &units, const AudioStreamFormat &inputFormat)
    {
        source.format = inputFormat;
        for (const UnitDescription &description : units) {
            UnitGraph::Node node = 0;
            EXPECT_EQ(graph.addNode(description, &node), kUnitNoError);
            nodes.push_back(node);
        }
        EXPECT_EQ(graph.addNode(builtIn(kUnitTypeOutput, kUnitSubTypeGenericOutput), &outputNode), kUnitNoError);
        EXPECT_EQ(graph.open(), kUnitNoError);
    }

    std::shared_ptr<ProcessingUnit> unit(size_t index) const
    {
        std::shared_ptr<ProcessingUnit> result;
        graph.nodeInfo(index < nodes.size() ? nodes[index] : outputNode, nullptr, &result);
        return result;
    }

    // Sets the first unit's input to the source format, each unit's output
    // to `formats[i]`, and connects everything.
    void configure(const std::vector<AudioStreamFormat> &outputFormats)
    {
        ASSERT_EQ(outputFormats.size(), nodes.size());
        ASSERT_EQ(unit(0)->setStreamFormat(UnitScope::Input, 0, source.format), kUnitNoError);
        for (size_t i = 0; i < nodes.size(); ++i) {
            ASSERT_EQ(unit(i)->setStreamFormat(UnitScope::Output, 0, outputFormats[i]), kUnitNoError) << i;
            if (i + 1 < nodes.size()) {
                ASSERT_EQ(unit(i + 1)->setStreamFormat(UnitScope::Input, 0, outputFormats[i]), kUnitNoError) << i;
            }
        }
        output = unit(nodes.size());
        ASSERT_EQ(output->setStreamFormat(UnitScope::Input, 0, outputFormats.back()), kUnitNoError);
        ASSERT_EQ(output->setStreamFormat(UnitScope::Output, 0, outputFormats.back()), kUnitNoError);
        ASSERT_EQ(graph.setNodeInputCallback(nodes[0], 0, {&SineSource::render, &source}), kUnitNoError);
        for (size_t i = 0; i + 1 < nodes.size(); ++i)
            ASSERT_EQ(graph.connectNodeInput(nodes[i], 0, nodes[i + 1], 0), kUnitNoError);
        ASSERT_EQ(graph.connectNodeInput(nodes.back(), 0, outputNode, 0), kUnitNoError);
        ASSERT_EQ(graph.initialize(), kUnitNoError);
        outputFormat = outputFormats.back();
    }

    // Renders `frames` frames; channel `channel` of them.
    std::vector<float> render(quint32 frames, quint32 channel = 0)
    {
        AudioPlaneStorage storage;
        EXPECT_TRUE(storage.allocate(outputFormat, kSlice));
        std::vector<float> samples;
        for (quint32 done = 0; done < frames; done += kSlice) {
            AudioPlaneList &data = storage.prepare(kSlice);
            UnitRenderFlags flags = 0;
            const UnitStatus status = output->render(&flags, UnitRenderTime {double(done), 0}, 0, kSlice, data);
            EXPECT_EQ(status, kUnitNoError) << "at frame " << done;
            if (status != kUnitNoError)
                break;
            const auto block = unittest::channelSamples(outputFormat, data, channel, kSlice);
            samples.insert(samples.end(), block.begin(), block.end());
        }
        return samples;
    }

    UnitGraph graph;
    SineSource source;
    std::vector<UnitGraph::Node> nodes;
    UnitGraph::Node outputNode = 0;
    std::shared_ptr<ProcessingUnit> output;
    AudioStreamFormat outputFormat;
};

std::vector<float> tail(const std::vector<float> &samples, size_t skip)
{
    return std::vector<float>(samples.begin() + qsizetype(std::min(skip, samples.size())), samples.end());
}

// --- converter ----------------------------------------------------------------

struct ConverterCase
{
    const char *name;
    AudioStreamFormat in;
    AudioStreamFormat out;
};

class ConverterTest : public testing::TestWithParam<ConverterCase>
{};

TEST_P(ConverterTest, KeepsTheToneAndConsumesInputAtTheRateRatio)
{
    const ConverterCase &c = GetParam();
    Chain chain({builtIn(kUnitTypeFormatConverter, kUnitSubTypeConverter)}, c.in);
    chain.configure({c.out});
    constexpr quint32 kFrames = 48 * kSlice;
    const std::vector<float> samples = chain.render(kFrames);
    ASSERT_EQ(samples.size(), kFrames);

    EXPECT_NEAR(unittest::estimateFrequency(tail(samples, 2048), c.out.sampleRate), 1000.0, 2.0);
    EXPECT_GT(unittest::rms(tail(samples, 2048)), 0.1);
    const double expectedInput = double(kFrames) * c.in.sampleRate / c.out.sampleRate;
    EXPECT_NEAR(double(chain.source.framesPulled), expectedInput, 64.0);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ConverterTest,
    testing::Values(
        ConverterCase {"FloatRateDown", AudioStreamFormat::canonical(48000, 2), AudioStreamFormat::canonical(44100, 2)},
        ConverterCase {"Int16InterleavedToFloatRateUp", AudioStreamFormat::linearPCM(44100, 2, 16, false, true),
                       AudioStreamFormat::canonical(48000, 2)},
        ConverterCase {"MonoToInterleavedStereo", AudioStreamFormat::canonical(48000, 1),
                       AudioStreamFormat::canonical(48000, 2, true)},
        ConverterCase {"LargeRatio", AudioStreamFormat::canonical(96000, 2), AudioStreamFormat::canonical(22050, 2)}),
    [](const testing::TestParamInfo<ConverterCase> &info) { return std::string(info.param.name); });

TEST(ConverterUnit, RefusesFormatsItCannotConvert)
{
    Chain chain({builtIn(kUnitTypeFormatConverter, kUnitSubTypeConverter)}, AudioStreamFormat::canonical(48000, 2));
    AudioStreamFormat bigEndian = AudioStreamFormat::linearPCM(48000, 2, 16, false, true);
    bigEndian.formatFlags |= kAudioFormatFlagIsBigEndian;
    AudioStreamFormat compressed;
    compressed.formatID = kAudioFormatAppleLossless;
    compressed.sampleRate = 44100;
    compressed.channelsPerFrame = 2;
    for (const AudioStreamFormat &format :
         {bigEndian, compressed, AudioStreamFormat::canonical(0, 2), AudioStreamFormat::canonical(48000, 0)})
        EXPECT_EQ(chain.unit(0)->setStreamFormat(UnitScope::Output, 0, format), kUnitErrorFormatNotSupported);
}

// --- varispeed ----------------------------------------------------------------

struct RateCase
{
    float rate;
    double inputRate;
    double outputRate;
};

class VarispeedTest : public testing::TestWithParam<RateCase>
{};

TEST_P(VarispeedTest, SpeedAndPitchFollowTheRate)
{
    const RateCase &c = GetParam();
    Chain chain({builtIn(kUnitTypeFormatConverter, kUnitSubTypeVarispeed)},
                AudioStreamFormat::canonical(c.inputRate, 2));
    chain.configure({AudioStreamFormat::canonical(c.outputRate, 2)});
    ASSERT_EQ(chain.unit(0)->setParameter(VarispeedUnit::kParamPlaybackRate, UnitScope::Global, 0, c.rate),
              kUnitNoError);
    constexpr quint32 kFrames = 64 * kSlice;
    const std::vector<float> samples = chain.render(kFrames);

    EXPECT_NEAR(unittest::estimateFrequency(tail(samples, 4096), c.outputRate), 1000.0 * c.rate, 3.0 * c.rate);
    const double expectedInput = double(kFrames) * c.rate * c.inputRate / c.outputRate;
    EXPECT_NEAR(double(chain.source.framesPulled), expectedInput, ProcessingUnit::kDefaultMaximumFramesPerSlice);
}

INSTANTIATE_TEST_SUITE_P(Rates, VarispeedTest,
                         testing::Values(RateCase {1.0f, 48000, 48000}, RateCase {2.0f, 48000, 48000},
                                         RateCase {0.5f, 48000, 48000}, RateCase {1.5f, 44100, 48000}));

TEST(VarispeedUnit, RefusesRatesOutsideItsRange)
{
    Chain chain({builtIn(kUnitTypeFormatConverter, kUnitSubTypeVarispeed)}, AudioStreamFormat::canonical(48000, 2));
    for (float rate : {0.1f, 4.5f, std::nanf("")})
        EXPECT_EQ(chain.unit(0)->setParameter(VarispeedUnit::kParamPlaybackRate, UnitScope::Global, 0, rate),
                  kUnitErrorInvalidPropertyValue);
    float rate = 0;
    EXPECT_EQ(chain.unit(0)->getParameter(VarispeedUnit::kParamPlaybackRate, UnitScope::Global, 0, &rate),
              kUnitNoError);
    EXPECT_EQ(rate, 1.0f);
}

TEST(VarispeedUnit, BypassedPassesItsInputThrough)
{
    Chain chain({builtIn(kUnitTypeFormatConverter, kUnitSubTypeVarispeed)}, AudioStreamFormat::canonical(48000, 2));
    chain.configure({AudioStreamFormat::canonical(48000, 2)});
    ASSERT_EQ(chain.unit(0)->setParameter(VarispeedUnit::kParamPlaybackRate, UnitScope::Global, 0, 2.0f), kUnitNoError);
    ASSERT_EQ(chain.unit(0)->setPropertyValue(kUnitPropertyBypassEffect, UnitScope::Global, 0, quint32(1)),
              kUnitNoError);
    const std::vector<float> samples = chain.render(16 * kSlice);
    EXPECT_EQ(chain.source.framesPulled, 16u * kSlice);
    EXPECT_NEAR(unittest::estimateFrequency(samples, 48000), 1000.0, 1.0);
}

// --- time-pitch ---------------------------------------------------------------

struct TimePitchCase
{
    float rate;
    float cents;
    double expectedFrequency;
};

class TimePitchTest : public testing::TestWithParam<TimePitchCase>
{};

TEST_P(TimePitchTest, RateChangesSpeedAndCentsChangePitch)
{
    const TimePitchCase &c = GetParam();
    Chain chain({builtIn(kUnitTypeFormatConverter, kUnitSubTypeTimePitch)}, AudioStreamFormat::canonical(48000, 1));
    chain.configure({AudioStreamFormat::canonical(48000, 1)});
    ASSERT_EQ(chain.unit(0)->setParameter(TimePitchUnit::kParamRate, UnitScope::Global, 0, c.rate), kUnitNoError);
    ASSERT_EQ(chain.unit(0)->setParameter(TimePitchUnit::kParamPitch, UnitScope::Global, 0, c.cents), kUnitNoError);
    constexpr quint32 kFrames = 96 * kSlice;
    const std::vector<float> samples = chain.render(kFrames);

    const std::vector<float> steady = tail(samples, kFrames / 2);
    EXPECT_NEAR(unittest::estimateFrequency(steady, 48000), c.expectedFrequency, c.expectedFrequency * 0.02);
    EXPECT_GT(unittest::rms(steady), 0.1);
    EXPECT_NEAR(double(chain.source.framesPulled) / kFrames, c.rate, 0.1 * c.rate);
}

INSTANTIATE_TEST_SUITE_P(Settings, TimePitchTest,
                         testing::Values(TimePitchCase {2.0f, 0.0f, 1000.0}, TimePitchCase {1.0f, 1200.0f, 2000.0},
                                         TimePitchCase {0.5f, -1200.0f, 500.0}));

TEST(TimePitchUnit, NeedsTheSameRateAndChannelsOnBothSides)
{
    Chain chain({builtIn(kUnitTypeFormatConverter, kUnitSubTypeTimePitch)}, AudioStreamFormat::canonical(48000, 2));
    auto unit = chain.unit(0);
    ASSERT_EQ(unit->setStreamFormat(UnitScope::Input, 0, AudioStreamFormat::canonical(48000, 2)), kUnitNoError);
    ASSERT_EQ(unit->setStreamFormat(UnitScope::Output, 0, AudioStreamFormat::canonical(44100, 2)), kUnitNoError);
    EXPECT_EQ(unit->initialize(), kUnitErrorFormatNotSupported);
    EXPECT_FALSE(unit->isInitialized());
}

// The sine source, noting the smallest pull.
struct TimePitchPullProbe
{
    SineSource *source = nullptr;
    quint32 smallest = ~0u;
    static UnitStatus render(void *refCon, UnitRenderFlags *flags, const UnitRenderTime *time, quint32 bus,
                             quint32 frames, AudioPlaneList *data)
    {
        auto *self = static_cast<TimePitchPullProbe *>(refCon);
        self->smallest = std::min(self->smallest, frames);
        return SineSource::render(self->source, flags, time, bus, frames, data);
    }
};

// Rate and pitch jump on every slice between their extremes: every slice
// renders, and the input is pulled in runs, never frame by frame.
TEST(TimePitchUnit, ChangesOnEverySliceRenderWithRunsOfInput)
{
    Chain chain({builtIn(kUnitTypeFormatConverter, kUnitSubTypeTimePitch)}, AudioStreamFormat::canonical(48000, 1));
    chain.configure({AudioStreamFormat::canonical(48000, 1)});
    TimePitchPullProbe probe {&chain.source};
    ASSERT_EQ(chain.unit(0)->setPropertyValue(kUnitPropertySetRenderCallback, UnitScope::Input, 0,
                                              UnitRenderCallbackRecord {&TimePitchPullProbe::render, &probe}),
              kUnitNoError);
    const float rates[] = {TimePitchUnit::kMinimumRate, TimePitchUnit::kMaximumRate, 0.5f, 1.0f, 2.0f, 1.01f};
    const float cents[] = {TimePitchUnit::kMinimumPitchCents, TimePitchUnit::kMaximumPitchCents, 0.0f, 7.0f};
    AudioPlaneStorage storage;
    ASSERT_TRUE(storage.allocate(AudioStreamFormat::canonical(48000, 1), kSlice));
    for (quint32 slice = 0; slice < 240; ++slice) {
        ASSERT_EQ(chain.unit(0)->setParameter(TimePitchUnit::kParamRate, UnitScope::Global, 0, rates[slice % 6]),
                  kUnitNoError);
        ASSERT_EQ(chain.unit(0)->setParameter(TimePitchUnit::kParamPitch, UnitScope::Global, 0, cents[slice % 4]),
                  kUnitNoError);
        const int callsBefore = chain.source.calls;
        UnitRenderFlags flags = 0;
        ASSERT_EQ(chain.output->render(&flags, UnitRenderTime {double(slice * kSlice), 0}, 0, kSlice,
                                       storage.prepare(kSlice)),
                  kUnitNoError)
            << "slice " << slice;
        EXPECT_LE(chain.source.calls - callsBefore, 8 + int(kSlice * TimePitchUnit::kMaximumRate / 64))
            << "slice " << slice;
    }
    ASSERT_GT(chain.source.calls, 0);
    EXPECT_GE(probe.smallest, 64u) << "input is pulled in runs";
}

// --- matrix mixer -------------------------------------------------------------

// Constant values per channel, one per input bus channel.
struct ConstantSource
{
    std::vector<float> values;
    static UnitStatus render(void *refCon, UnitRenderFlags *, const UnitRenderTime *, quint32, quint32 frames,
                             AudioPlaneList *data)
    {
        auto *source = static_cast<ConstantSource *>(refCon);
        for (quint32 c = 0; c < data->count(); ++c) {
            auto *samples = static_cast<float *>((*data)[c].data);
            for (quint32 i = 0; i < frames; ++i)
                samples[i] = source->values[c];
        }
        return kUnitNoError;
    }
};

struct MixCase
{
    float cross[2][2];
    float inputVolume[2];
    float outputVolume[2];
    float master;
    float expected[2];
};

class MatrixMixerGainsTest : public testing::TestWithParam<MixCase>
{};

TEST_P(MatrixMixerGainsTest, OutputIsMasterTimesOutputVolumeTimesWeightedInputs)
{
    const MixCase &c = GetParam();
    const auto component = UnitComponent::find(builtIn(kUnitTypeMixer, kUnitSubTypeMatrixMixer));
    ASSERT_TRUE(component);
    std::shared_ptr<ProcessingUnit> mixer = component->instantiate();
    ConstantSource source {{0.5f, 0.25f}};
    ASSERT_EQ(mixer->setPropertyValue(kUnitPropertySetRenderCallback, UnitScope::Input, 0,
                                      UnitRenderCallbackRecord {&ConstantSource::render, &source}),
              kUnitNoError);
    ASSERT_EQ(mixer->initialize(), kUnitNoError);
    for (quint32 i = 0; i < 2; ++i) {
        for (quint32 o = 0; o < 2; ++o)
            ASSERT_EQ(
                mixer->setParameter(MatrixMixerUnit::kParamVolume, UnitScope::Global, (i << 16) | o, c.cross[i][o]),
                kUnitNoError);
        ASSERT_EQ(mixer->setParameter(MatrixMixerUnit::kParamVolume, UnitScope::Input, i, c.inputVolume[i]),
                  kUnitNoError);
        ASSERT_EQ(mixer->setParameter(MatrixMixerUnit::kParamVolume, UnitScope::Output, i, c.outputVolume[i]),
                  kUnitNoError);
    }
    ASSERT_EQ(mixer->setParameter(MatrixMixerUnit::kParamVolume, UnitScope::Global,
                                  MatrixMixerUnit::kMasterVolumeElement, c.master),
              kUnitNoError);

    AudioPlaneStorage storage;
    ASSERT_TRUE(storage.allocate(AudioStreamFormat::canonical(44100, 2), 64));
    UnitRenderFlags flags = 0;
    ASSERT_EQ(mixer->render(&flags, UnitRenderTime {}, 0, 64, storage.prepare(64)), kUnitNoError);
    for (quint32 o = 0; o < 2; ++o) {
        const float *samples = static_cast<const float *>(storage.list()[o].data);
        EXPECT_FLOAT_EQ(samples[0], c.expected[o]) << "output " << o;
        EXPECT_FLOAT_EQ(samples[63], c.expected[o]) << "output " << o;
    }
}

// Inputs are 0.5 (channel 0) and 0.25 (channel 1).
INSTANTIATE_TEST_SUITE_P(Gains, MatrixMixerGainsTest,
                         testing::Values(MixCase {{{1, 0}, {0, 1}}, {1, 1}, {1, 1}, 1, {0.5f, 0.25f}}, // unity diagonal
                                         MixCase {{{0, 1}, {1, 0}}, {1, 1}, {1, 1}, 1, {0.25f, 0.5f}}, // swapped
                                         MixCase {{{1, 1}, {1, 1}}, {1, 1}, {1, 1}, 1, {0.75f, 0.75f}}, // both to both
                                         MixCase {
                                             {{1, 0}, {0, 1}}, {0.5f, 2}, {1, 1}, 1, {0.25f, 0.5f}}, // input volumes
                                         MixCase {{{1, 0}, {0, 1}}, {1, 1}, {0.5f, 0}, 1, {0.25f, 0}}, // output volumes
                                         MixCase {{{0.5f, 0}, {0.5f, 0}}, {1, 1}, {1, 1}, 0.5f, {0.1875f, 0}}, // master
                                         MixCase {{{1, 0}, {0, 1}}, {1, 1}, {1, 1}, 0, {0, 0}})); // silent master

TEST(MatrixMixerUnit, ChannelsAreNumberedAcrossBusesAndLevelsReadAsAMatrix)
{
    const auto component = UnitComponent::find(builtIn(kUnitTypeMixer, kUnitSubTypeMatrixMixer));
    std::shared_ptr<ProcessingUnit> mixer = component->instantiate();
    ASSERT_EQ(mixer->setPropertyValue(kUnitPropertyElementCount, UnitScope::Input, 0, quint32(2)), kUnitNoError);
    ASSERT_EQ(mixer->setStreamFormat(UnitScope::Input, 0, AudioStreamFormat::canonical(44100, 1)), kUnitNoError);
    quint32 dimensions[2] = {0, 0};
    quint32 size = sizeof(dimensions);
    ASSERT_EQ(mixer->getProperty(kUnitPropertyMatrixDimensions, UnitScope::Global, 0, dimensions, &size), kUnitNoError);
    EXPECT_EQ(dimensions[0], 3u);
    EXPECT_EQ(dimensions[1], 2u);

    ASSERT_EQ(mixer->setParameter(MatrixMixerUnit::kParamVolume, UnitScope::Global, (2u << 16) | 1u, 0.75f),
              kUnitNoError);
    ASSERT_EQ(mixer->setParameter(MatrixMixerUnit::kParamVolume, UnitScope::Input, 1, 0.5f), kUnitNoError);
    ASSERT_EQ(mixer->setParameter(MatrixMixerUnit::kParamVolume, UnitScope::Global, 0xFFFF0001u, 0.25f), kUnitNoError);
    ASSERT_EQ(mixer->setParameter(MatrixMixerUnit::kParamVolume, UnitScope::Global, 0xFFFFFFFFu, 0.125f), kUnitNoError);
    std::vector<float> levels(4 * 3, -1.0f);
    size = quint32(levels.size() * sizeof(float));
    ASSERT_EQ(mixer->getProperty(kUnitPropertyMatrixLevels, UnitScope::Global, 0, levels.data(), &size), kUnitNoError);
    EXPECT_EQ(size, 12 * sizeof(float));
    EXPECT_FLOAT_EQ(levels[2 * 3 + 1], 0.75f); // crosspoint (2, 1)
    EXPECT_FLOAT_EQ(levels[1 * 3 + 2], 0.5f); // input 1 volume
    EXPECT_FLOAT_EQ(levels[3 * 3 + 1], 0.25f); // output 1 volume
    EXPECT_FLOAT_EQ(levels[3 * 3 + 2], 0.125f); // master

    EXPECT_EQ(mixer->setParameter(MatrixMixerUnit::kParamVolume, UnitScope::Input, 3, 1.0f), kUnitErrorInvalidElement);
    EXPECT_EQ(mixer->setParameter(MatrixMixerUnit::kParamVolume, UnitScope::Global, (3u << 16) | 0u, 1.0f),
              kUnitErrorInvalidElement);
    ASSERT_EQ(mixer->initialize(), kUnitNoError);
    EXPECT_EQ(mixer->setPropertyValue(kUnitPropertyElementCount, UnitScope::Input, 0, quint32(1)),
              kUnitErrorInitialized);
}

TEST(MatrixMixerUnit, DisabledBusesAreSilentAndMeteringMeasuresLevels)
{
    const auto component = UnitComponent::find(builtIn(kUnitTypeMixer, kUnitSubTypeMatrixMixer));
    std::shared_ptr<ProcessingUnit> mixer = component->instantiate();
    ConstantSource source {{0.5f, 0.5f}};
    mixer->setPropertyValue(kUnitPropertySetRenderCallback, UnitScope::Input, 0,
                            UnitRenderCallbackRecord {&ConstantSource::render, &source});
    ASSERT_EQ(mixer->setPropertyValue(kUnitPropertyMeteringMode, UnitScope::Global, 0, quint32(1)), kUnitNoError);
    ASSERT_EQ(mixer->initialize(), kUnitNoError);
    for (quint32 element : {0u, (1u << 16) | 1u, 0xFFFF0000u, 0xFFFF0001u, 0xFFFFFFFFu})
        mixer->setParameter(MatrixMixerUnit::kParamVolume, UnitScope::Global, element, 1.0f);
    mixer->setParameter(MatrixMixerUnit::kParamVolume, UnitScope::Input, 0, 1.0f);
    mixer->setParameter(MatrixMixerUnit::kParamVolume, UnitScope::Input, 1, 1.0f);

    AudioPlaneStorage storage;
    ASSERT_TRUE(storage.allocate(AudioStreamFormat::canonical(44100, 2), 32));
    ASSERT_EQ(mixer->render(nullptr, UnitRenderTime {0, 0}, 0, 32, storage.prepare(32)), kUnitNoError);
    EXPECT_FLOAT_EQ(static_cast<float *>(storage.list()[0].data)[0], 0.5f);
    float power = 0;
    ASSERT_EQ(mixer->getParameter(MatrixMixerUnit::kParamPostAveragePower, UnitScope::Output, 0, &power), kUnitNoError);
    EXPECT_NEAR(power, 20 * std::log10(0.5), 0.01);

    mixer->setParameter(MatrixMixerUnit::kParamEnable, UnitScope::Input, 0, 0.0f);
    ASSERT_EQ(mixer->render(nullptr, UnitRenderTime {32, 0}, 0, 32, storage.prepare(32)), kUnitNoError);
    EXPECT_FLOAT_EQ(static_cast<float *>(storage.list()[0].data)[0], 0.0f);

    mixer->setParameter(MatrixMixerUnit::kParamEnable, UnitScope::Input, 0, 1.0f);
    mixer->setParameter(MatrixMixerUnit::kParamEnable, UnitScope::Output, 0, 0.0f);
    UnitRenderFlags flags = 0;
    ASSERT_EQ(mixer->render(&flags, UnitRenderTime {64, 0}, 0, 32, storage.prepare(32)), kUnitNoError);
    EXPECT_FLOAT_EQ(static_cast<float *>(storage.list()[1].data)[5], 0.0f);
    EXPECT_NE(flags & kUnitRenderOutputIsSilence, 0u);
    EXPECT_EQ(mixer->setParameter(MatrixMixerUnit::kParamVolume, UnitScope::Input, 0, std::nanf("")),
              kUnitErrorBadParameter);
}

// --- splitter -----------------------------------------------------------------

TEST(SplitterUnit, BothOutputsCarryTheInputPulledOncePerCycle)
{
    const auto component = UnitComponent::find(builtIn(kUnitTypeFormatConverter, kUnitSubTypeSplitter));
    std::shared_ptr<ProcessingUnit> splitter = component->instantiate();
    SineSource source;
    source.format = AudioStreamFormat::canonical(44100, 2);
    splitter->setPropertyValue(kUnitPropertySetRenderCallback, UnitScope::Input, 0,
                               UnitRenderCallbackRecord {&SineSource::render, &source});
    ASSERT_EQ(splitter->initialize(), kUnitNoError);
    EXPECT_EQ(splitter->elementCount(UnitScope::Output), 2u);

    AudioPlaneStorage first;
    AudioPlaneStorage second;
    ASSERT_TRUE(first.allocate(source.format, 256));
    ASSERT_TRUE(second.allocate(source.format, 256));
    for (int cycle = 0; cycle < 3; ++cycle) {
        const UnitRenderTime time {double(cycle * 256), 0};
        ASSERT_EQ(splitter->render(nullptr, time, 0, 256, first.prepare(256)), kUnitNoError);
        ASSERT_EQ(splitter->render(nullptr, time, 1, 256, second.prepare(256)), kUnitNoError);
        EXPECT_EQ(source.calls, cycle + 1);
        for (quint32 c = 0; c < 2; ++c)
            EXPECT_EQ(std::memcmp(first.list()[c].data, second.list()[c].data, 256 * sizeof(float)), 0);
    }
    EXPECT_NEAR(unittest::estimateFrequency(unittest::channelSamples(source.format, first.list(), 0, 256), 44100),
                1000.0, 20.0);
}

} // namespace
