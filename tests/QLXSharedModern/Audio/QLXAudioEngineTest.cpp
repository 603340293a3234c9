// The audio engine against the test services' PulseAudio server: the
// application's chain (input → "Encoding" mixer → dynamics → compressor →
// graphic equaliser → "Preview" mixer → output "speakers"), built, started
// and changed while running; a tone pushed in on a capture thread and pulled
// out either by a test thread standing in for the output device (fixed
// 512-frame cycles, graph stopped) or by the real output (recorded from the
// sink's monitor).
#include "benchmarks/AudioGraphAllocationCounter.h"
#include "benchmarks/AudioEngineSimulation.h"

#include "QLXSharedModern/Audio/Engine/QLXAudioEngine.h"
#include "QLXSharedModern/Audio/Format/QLXAudioChannelLayout.h"
#include "QLXSharedModern/Audio/QLXCMSampleBuffer.h"
#include "QLXSharedModern/Audio/Queueing/QLXAudioBufferListRingBuffer.h"
#include "QLXSharedModern/Audio/Queueing/QLXAudioTapHandoff.h"
#include "QLXSharedModern/DOTGraph/DOTGraph.h"

#include "QLXShared/Source/Audio/AudioDevice.h"
#include "QLXShared/Source/QLXAudio/QLXAUClass.h"
#include "QLXShared/Source/QLXAudio/QLXAUGraph.h"
#include "QLXShared/Source/QLXAudio/QLXAUHal.h"
#include "QLXShared/Source/QLXAudio/QLXMatrixMixer.h"

#include "Platform/Audio/HAL/AudioDeviceNames.h"
#include "Platform/Audio/Units/EffectUnits.h"
#include "Platform/Audio/Units/UnitGraph.h"
#include "Platform/Audio/Util/AudioPlaneStorage.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "tests/Platform/Audio/Units/UnitTestSignals.h"
#include "tests/support/VkTest.h"

#include <gtest/gtest.h>
#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <ostream>
#include <thread>

inline std::ostream &operator<<(std::ostream &stream, const QString &text) { return stream << text.toStdString(); }

namespace {

constexpr double kRate = 48000;
constexpr quint32 kCycle = 512;
constexpr float kToneAmplitude = 0.1f; // -20 dBFS peak

std::shared_ptr<AudioDevice> speakers()
{
    return AudioDevice::deviceForCoreAudioID(plat::audio::deviceForPulseName(QStringLiteral("speakers")));
}

std::shared_ptr<AudioDevice> microphone()
{
    return AudioDevice::deviceForCoreAudioID(plat::audio::deviceForPulseName(QStringLiteral("microphone")));
}

std::shared_ptr<QLXAudioStreamBasicDescription> pcm(quint32 channels, double rate)
{
    return QLXAudioStreamBasicDescription::nonInterleavedPCM(channels, rate);
}

// The application's chain on "speakers".
struct AppChain
{
    std::shared_ptr<QLXAudioEngine> engine = QLXAudioEngine::create();
    std::shared_ptr<QLXAudioMatrixMixerNode> encoding, preview;
    std::shared_ptr<QLXAudioEffectDynamics> dynamics;
    std::shared_ptr<QLXAudioEffectCompressor> compressor;
    std::shared_ptr<QLXAudioEffectGraphicEQ> equaliser;

    explicit AppChain(bool configure = true)
    {
        plat::ErrorPtr error;
        EXPECT_TRUE(engine->setOutputDevice(speakers(), &error)) << error;
        encoding = engine->addMixerNode(&error);
        preview = engine->addMixerNode(&error);
        dynamics = engine->addEffectNode<QLXAudioEffectDynamics>(&error);
        compressor = engine->addEffectNode<QLXAudioEffectCompressor>(&error);
        equaliser = engine->addEffectNode<QLXAudioEffectGraphicEQ>(&error);
        EXPECT_TRUE(encoding && preview && dynamics && compressor && equaliser) << error;
        encoding->setName(QStringLiteral("Encoding"));
        preview->setName(QStringLiteral("Preview"));
        dynamics->setName(QStringLiteral("Dynamics"));
        compressor->setName(QStringLiteral("Compressor"));
        equaliser->setName(QStringLiteral("EQ"));
        EXPECT_TRUE(engine->connect(preview, engine->outputNode(), &error)) << error;
        EXPECT_TRUE(engine->connect(equaliser, preview, &error)) << error;
        EXPECT_TRUE(engine->connect(compressor, equaliser, &error)) << error;
        EXPECT_TRUE(engine->connect(dynamics, compressor, &error)) << error;
        EXPECT_TRUE(engine->connect(encoding, dynamics, &error)) << error;
        EXPECT_TRUE(engine->connect(engine->inputNode(), encoding, &error)) << error;
        if (!configure)
            return;
        EXPECT_TRUE(engine->setEngineSampleRate(kRate, &error)) << error;
        EXPECT_TRUE(engine->setEngineInputFormat(pcm(1, kRate).get(), &error)) << error;
        EXPECT_TRUE(engine->setMixerOutputFormat(encoding, pcm(1, kRate).get(), &error)) << error;
        EXPECT_TRUE(engine->setMixerOutputFormat(preview, pcm(2, kRate).get(), &error)) << error;
    }

    // Started once and stopped, so that a test thread standing in for the
    // output device can pull the graph; the queue's target backlog from both
    // devices' buffer sizes, as the application sets it after a start.
    void prepareForFakeOutput()
    {
        plat::ErrorPtr error;
        ASSERT_TRUE(engine->start(&error)) << error;
        ASSERT_TRUE(engine->stop(&error)) << error;
        engine->computeDequeueLatencyBaseOnInDevice(microphone());
        ASSERT_GT(engine->graphQueue()->dequeueLatencyInFrames(), 512u);
    }

    // Dynamics: threshold -30 dB, headroom 5 dB (a -20 dB peak loses
    // 6.67 dB); compressor: thresholds at 0 dB (no band compressed),
    // post-gain -4 dB; equaliser: the 1 kHz band -6 dB. A -20 dBFS 1 kHz
    // tone comes out 16.67 dB lower, and with any one of the effects left
    // out (bypassed, or not in the chain) 4 dB or more away from that.
    void setEffects()
    {
        ASSERT_TRUE(dynamics->setParameterOnAU(plat::DynamicsProcessorUnit::kThreshold, -30, nullptr));
        ASSERT_TRUE(dynamics->setParameterOnAU(plat::DynamicsProcessorUnit::kHeadroom, 5, nullptr));
        for (plat::UnitParameterId band = 0; band < 4; ++band)
            ASSERT_TRUE(compressor->setParameterOnAU(plat::MultibandCompressorUnit::kThreshold1 + band, 0, nullptr));
        ASSERT_TRUE(compressor->setParameterOnAU(plat::MultibandCompressorUnit::kPostGain, -4, nullptr));
        ASSERT_TRUE(equaliser->setParameterOnAU(5, -6, nullptr));
    }
};

const double kExpectedGainDb = -20.0 / 3.0 - 4.0 - 6.0;

// Pushes a 1 kHz tone into the engine in 480-frame buffers.
struct ToneFeeder
{
    plat::AudioPlaneStorage storage;
    unittest::SineSource source;
    qint64 time = 0;

    ToneFeeder()
    {
        source.format = plat::AudioStreamFormat::canonical(kRate, 1);
        source.amplitude = kToneAmplitude;
        storage.allocate(source.format, 480);
    }
    bool push(QLXAudioEngine &engine, quint32 frames = 480)
    {
        plat::AudioPlaneList &list = storage.prepare(frames);
        source.fill(frames, list);
        const bool ok = engine.enqueueAudioBufferList(&list, time, nullptr);
        time += frames;
        return ok;
    }
    // As the capture session hands microphone sound over: a sample buffer
    // stamped in samples.
    bool pushSampleBuffer(QLXAudioEngine &engine, quint32 frames = 480)
    {
        plat::AudioPlaneList &list = storage.prepare(frames);
        source.fill(frames, list);
        QLXAudioStreamBasicDescription format(source.format);
        const auto buffer = QLXCMSampleBuffer::createSampleBufferFromAudioBufferList(
            &list, format, plat::MediaTime::make(time, qint32(kRate)), nullptr);
        time += frames;
        return buffer && engine.enqueueSampleBuffer(buffer, nullptr);
    }
};

double levelDb(const std::vector<float> &samples, double reference)
{
    return 20 * std::log10(unittest::rms(samples) / reference);
}

class QLXAudioEngineTest : public testing::Test
{
protected:
    void SetUp() override
    {
        VK_REQUIRE_PULSE();
        VK_REQUIRE(speakers(), "the test services' \"speakers\" sink");
    }
};

using QLXAudioEngineGraph = QLXAudioEngineTest;
using QLXAudioEngineRender = QLXAudioEngineTest;
using QLXAudioEngineLiveUpdate = QLXAudioEngineTest;
using QLXAudioEngineNodes = QLXAudioEngineTest;

// --- building the graph ---------------------------------------------------------------------

TEST_F(QLXAudioEngineGraph, RefusesANonEffectClassAndStartsOnlyWithAnOutput)
{
    auto engine = QLXAudioEngine::create();
    const auto nodesBefore = engine->graph()->graphID()->nodes().size();
    plat::ErrorPtr error;
    EXPECT_EQ(engine->addEffectNode<QLXAudioMatrixMixerNode>(&error), nullptr);
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->localizedDescription().startsWith("Cannot add a node of type QLXAudioMatrixMixerNode"))
        << error->localizedDescription();
    EXPECT_EQ(engine->graph()->graphID()->nodes().size(), nodesBefore);

    error.reset();
    EXPECT_FALSE(engine->start(&error));
    EXPECT_FALSE(error);
    EXPECT_EQ(engine->sampleRate(), 44100.0);

    EXPECT_FALSE(engine->setEngineSampleRate(0, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->localizedDescription(), "Rate of  0 is invalid. Rate must be > 0");
    EXPECT_FALSE(engine->setOutputDevice(nullptr, &error));
    EXPECT_EQ(error->localizedDescription(), "outputDevice is required");
}

TEST_F(QLXAudioEngineGraph, ConnectionListFollowsTheChainAndEveryBranchOfASplitter)
{
    AppChain chain(false);
    auto list = chain.engine->connectionList(nullptr);
    ASSERT_TRUE(list);
    std::vector<QString> names;
    for (const auto &record : *list)
        names.push_back(record.fromNode->name() + "->" + record.toNode->name());
    const std::vector<QString> expected {"->Encoding",           "Encoding->Dynamics",
                                         "Dynamics->Compressor", "Compressor->EQ",
                                         "EQ->Preview",          "Preview->" + speakers()->deviceName()};
    EXPECT_EQ(names, expected);

    // A splitter after the equaliser feeds "Preview" and a delay: both
    // branches are listed, the graph can be read and rebuilt.
    plat::ErrorPtr error;
    auto splitter = chain.engine->addSplitterNode(&error);
    auto delay = chain.engine->addEffectNode<QLXAudioEffectDelay>(&error);
    ASSERT_TRUE(splitter && delay) << error;
    splitter->setName("Splitter");
    delay->setName("Delay");
    ASSERT_TRUE(chain.engine->insert(splitter, chain.preview, &error)) << error;
    ASSERT_TRUE(chain.engine->connect(splitter, 1, delay, 0, &error)) << error;
    list = chain.engine->connectionList(&error);
    ASSERT_TRUE(list) << error;
    names.clear();
    for (const auto &record : *list)
        names.push_back(record.fromNode->name() + QString(":%1").arg(record.auConnection.sourceOutputNumber) + "->"
                        + record.toNode->name());
    EXPECT_TRUE(std::find(names.begin(), names.end(), "EQ:0->Splitter") != names.end());
    EXPECT_TRUE(std::find(names.begin(), names.end(), "Splitter:0->Preview") != names.end());
    EXPECT_TRUE(std::find(names.begin(), names.end(), "Splitter:1->Delay") != names.end());

    // Inserting in front of a node fed twice is refused.
    auto mixer = chain.engine->addMixerNode(&error);
    mixer->mixerAUNode()->setInputBusCount(2);
    auto second = chain.engine->addEffectNode<QLXAudioEffectDelay>(&error);
    auto inserted = chain.engine->addEffectNode<QLXAudioEffectDelay>(&error);
    ASSERT_TRUE(chain.engine->connect(delay, 0, mixer, 0, false, &error)) << error;
    ASSERT_TRUE(chain.engine->connect(second, 0, mixer, 1, false, &error)) << error;
    EXPECT_FALSE(chain.engine->insert(inserted, mixer, &error));
    EXPECT_TRUE(error->localizedDescription().contains("The destination node has more than one connection"));
}

TEST_F(QLXAudioEngineGraph, InputFormatReachesTheConverterVarispeedAndFirstMixer)
{
    AppChain chain(false);
    plat::ErrorPtr error;
    ASSERT_TRUE(chain.engine->setEngineInputFormat(pcm(1, 48000).get(), &error)) << error;
    const QLXAudioStreamBasicDescription input = chain.engine->inputFormat();
    EXPECT_EQ(input.channels(), 1u);
    EXPECT_EQ(input.rate(), 48000.0);
    EXPECT_EQ(chain.engine->sampleRate(), 44100.0);
    for (const auto &format :
         {chain.engine->inputNode()->inputFormat(nullptr), chain.engine->inputNode()->outputFormat(nullptr),
          chain.encoding->inputFormat(nullptr)}) {
        ASSERT_TRUE(format);
        EXPECT_EQ(format->channels(), 1u);
        EXPECT_EQ(format->rate(), 44100.0);
    }
    // The encoding mixer's output format goes down to the preview mixer's
    // input and stops there.
    const auto previewOutput = chain.preview->outputFormat(nullptr);
    ASSERT_TRUE(chain.engine->setMixerOutputFormat(chain.encoding, pcm(1, 44100).get(), &error)) << error;
    EXPECT_EQ(chain.equaliser->outputFormat(nullptr)->channels(), 1u);
    EXPECT_EQ(chain.preview->inputFormat(nullptr)->channels(), 1u);
    EXPECT_TRUE(chain.preview->outputFormat(nullptr)->isEqualToDescription(*previewOutput));
}

// The diagram of input → dynamics → output before the first start.
TEST_F(QLXAudioEngineGraph, DiagramOfAShortChain)
{
    auto engine = QLXAudioEngine::create();
    plat::ErrorPtr error;
    ASSERT_TRUE(engine->setOutputDevice(speakers(), &error)) << error;
    auto dynamics = engine->addEffectNode<QLXAudioEffectDynamics>(&error);
    ASSERT_TRUE(dynamics) << error;
    dynamics->setName("Dynamics");
    ASSERT_TRUE(engine->connect(dynamics, engine->outputNode(), &error)) << error;
    ASSERT_TRUE(engine->connect(engine->inputNode(), dynamics, &error)) << error;
    ASSERT_TRUE(engine->setEngineSampleRate(kRate, &error)) << error;
    ASSERT_TRUE(engine->setEngineInputFormat(pcm(1, kRate).get(), &error)) << error;
    engine->inputNode()->setName("Input");
    const auto graph = engine->dotGraph(&error);
    ASSERT_TRUE(graph) << error;
    const QString expected =
        QStringLiteral("digraph \"Graph of Awesome\" {\r\n"
                       "\ta1 -> b1 ;\r\n"
                       "\tc1 -> d1 [label=\"1 ch,  48 kHz\"];\r\n"
                       "\td1 -> e1 [label=\"1 ch,  48 kHz -> 2 ch,  48 kHz\"];\r\n"
                       "\tb1 -> c1 ;\r\n"
                       "\ta1[label=\"Input AudioConverter\n48 in, 48 out\n0 frames\",color=\"black\"];\r\n"
                       "\tb1[label=\"Input Queue\n0/0\n0 pulled\",color=\"black\"];\r\n"
                       "\tc1[label=\"Varispeed\nTarget: 0. Rate: 1.00000\",shape=\"box\",color=\"black\"];\r\n"
                       "\td1[label=\"Dynamics\",shape=\"box\",color=\"black\"];\r\n"
                       "\te1[label=\"%1\",shape=\"box\",color=\"black\"];\r\n"
                       "}\r\n")
            .arg(speakers()->deviceName());
    EXPECT_EQ(graph->dotString(), expected);
}

// --- live updates ------------------------------------------------------------------------------

TEST_F(QLXAudioEngineLiveUpdate, NeverStartedRunsOnlyTheBlockStartedAndStoppedRunsAgain)
{
    AppChain chain;
    int calls = 0;
    ASSERT_TRUE(chain.engine->updateWhileRunning([&](plat::ErrorPtr *) { return ++calls > 0; }, nullptr));
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(chain.engine->isRunning());
    EXPECT_EQ(chain.engine->graphQueue(), nullptr);

    plat::ErrorPtr error;
    ASSERT_TRUE(chain.engine->start(&error)) << error;
    ASSERT_TRUE(chain.engine->stop(&error)) << error;
    const auto queue = chain.engine->graphQueue();
    ASSERT_TRUE(chain.engine->updateWhileRunning([&](plat::ErrorPtr *) { return ++calls > 0; }, &error)) << error;
    EXPECT_TRUE(chain.engine->isRunning());
    EXPECT_NE(chain.engine->graphQueue(), queue);
    chain.engine->stop(nullptr);
}

TEST_F(QLXAudioEngineLiveUpdate, RefusedChangeKeepsTheConnectionsAndTheMixerLevels)
{
    AppChain chain;
    plat::ErrorPtr error;
    ASSERT_TRUE(chain.engine->start(&error)) << error;
    ASSERT_TRUE(chain.preview->setCrosspointVolume(0.5f, 0, 1, &error)) << error;
    ASSERT_TRUE(chain.preview->setGlobalVolume(0.8f, &error)) << error;
    ASSERT_TRUE(chain.preview->setOutputVolume(0.6f, 0, &error)) << error;
    ASSERT_TRUE(chain.preview->setCrosspointVolume(0.9f, 0, 0, &error)) << error;
    const auto before = chain.engine->connectionList(nullptr);
    ASSERT_TRUE(before);

    EXPECT_FALSE(chain.engine->updateWhileRunning(
        [](plat::ErrorPtr *blockError) {
            *blockError = std::make_shared<plat::Error>(QStringLiteral("test"), 7, QVariantMap());
            return false;
        },
        &error));
    const auto after = chain.engine->connectionList(nullptr);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->size(), before->size());
    EXPECT_TRUE(chain.engine->isRunning());
    EXPECT_FLOAT_EQ(chain.preview->getCrosspointVolumeForInput(0, 1, nullptr), 0.5f);
    EXPECT_FLOAT_EQ(chain.preview->getGlobalVolume(nullptr), 0.8f);

    // A change of the preview's channel count keeps the levels of the
    // channels that are still there.
    ASSERT_TRUE(chain.engine->setMixerOutputFormat(chain.preview, pcm(1, kRate).get(), &error)) << error;
    EXPECT_EQ(chain.preview->matrixDimensions(nullptr), QSizeF(1, 1));
    EXPECT_FLOAT_EQ(chain.preview->getGlobalVolume(nullptr), 0.8f);
    EXPECT_FLOAT_EQ(chain.preview->getOutputVolumeForChannelNumber(0, nullptr), 0.6f);
    EXPECT_FLOAT_EQ(chain.preview->getCrosspointVolumeForInput(0, 0, nullptr), 0.9f);
    // Growing back: the new channel starts from the defaults.
    ASSERT_TRUE(chain.engine->setMixerOutputFormat(chain.preview, pcm(2, kRate).get(), &error)) << error;
    EXPECT_FLOAT_EQ(chain.preview->getCrosspointVolumeForInput(0, 0, nullptr), 0.9f);
    EXPECT_FLOAT_EQ(chain.preview->getOutputVolumeForChannelNumber(1, nullptr), 1.0f);
    EXPECT_FLOAT_EQ(chain.preview->getCrosspointVolumeForInput(0, 1, nullptr), 0.0f);
    chain.engine->stop(nullptr);
}

// A change the graph refuses only when it is initialised again (the
// dynamics made to put out two channels from one) fails the update late:
// the connections are put back as they were, and as the graph cannot be
// rebuilt the delegate hears, once, that the engine stopped. A change that
// undoes it starts the engine again; a change refused by its block is put
// back and restarted without a word to the delegate.
TEST_F(QLXAudioEngineLiveUpdate, ALateFailurePutsTheConnectionsBackAndReportsTheStop)
{
    struct StopListener : QLXAudioEngineDelegate
    {
        int stops = 0;
        plat::ErrorPtr error;
        void audioEngineDidStop(QLXAudioEngine &, const plat::ErrorPtr &reason) override
        {
            ++stops;
            error = reason;
        }
    };
    const auto links = [](QLXAudioEngine &engine) {
        std::vector<QString> names;
        const auto list = engine.connectionList(nullptr);
        for (const auto &record : list.value_or(QLXAudioEngine::ConnectionList()))
            names.push_back(QStringLiteral("%1:%2->%3:%4")
                                .arg(record.fromNode->name())
                                .arg(record.auConnection.sourceOutputNumber)
                                .arg(record.toNode->name())
                                .arg(record.auConnection.destInputNumber));
        return names;
    };
    AppChain chain;
    const auto listener = std::make_shared<StopListener>();
    chain.engine->setDelegate(listener);
    plat::ErrorPtr error;
    ASSERT_TRUE(chain.engine->start(&error)) << error;
    const std::vector<QString> before = links(*chain.engine);
    ASSERT_EQ(before.size(), 6u);

    EXPECT_FALSE(chain.engine->updateWhileRunning([](plat::ErrorPtr *) { return false; }, &error));
    EXPECT_TRUE(chain.engine->isRunning());
    EXPECT_EQ(links(*chain.engine), before);
    EXPECT_EQ(listener->stops, 0);

    error.reset();
    EXPECT_FALSE(chain.engine->updateWhileRunning(
        [&](plat::ErrorPtr *blockError) { return chain.dynamics->setOutputFormat(*pcm(2, kRate), blockError); },
        &error));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->localizedDescription().contains("Could not initialize graph")) << error;
    EXPECT_FALSE(chain.engine->isRunning());
    EXPECT_EQ(links(*chain.engine), before);
    EXPECT_EQ(listener->stops, 1);
    EXPECT_EQ(listener->error, error);

    ASSERT_TRUE(chain.engine->updateWhileRunning(
        [&](plat::ErrorPtr *blockError) { return chain.dynamics->setOutputFormat(*pcm(1, kRate), blockError); },
        &error))
        << error;
    EXPECT_TRUE(chain.engine->isRunning());
    EXPECT_EQ(links(*chain.engine), before);
    const quint32 rendered = chain.engine->numberOfGraphFramesProcessed();
    EXPECT_TRUE(vktest::waitUntil([&] { return chain.engine->numberOfGraphFramesProcessed() > rendered + 5; }, 3000));
    EXPECT_EQ(listener->stops, 1);
    chain.engine->stop(nullptr);
}

TEST_F(QLXAudioEngineLiveUpdate, BurstOfOutputDeviceChangesGivesOneReset)
{
    AppChain chain;
    plat::ErrorPtr error;
    ASSERT_TRUE(chain.engine->start(&error)) << error;
    const auto queue = chain.engine->graphQueue();
    const QVariantMap latency {{kPropertyChangePropertyID, plat::fourCharCode("ltnc")}};
    for (int i = 0; i < 10; ++i) {
        chain.engine->propertyChangedOnDevice(speakers(), latency);
        vktest::spinEventLoop(5);
    }
    EXPECT_EQ(chain.engine->graphQueue(), queue);
    ASSERT_TRUE(vktest::waitUntil([&] { return chain.engine->graphQueue() != queue; }, 2000));
    const auto rebuilt = chain.engine->graphQueue();
    vktest::spinEventLoop(300);
    EXPECT_EQ(chain.engine->graphQueue(), rebuilt);
    // Other properties are ignored.
    chain.engine->propertyChangedOnDevice(speakers(), {{kPropertyChangePropertyID, plat::fourCharCode("volm")}});
    vktest::spinEventLoop(300);
    EXPECT_EQ(chain.engine->graphQueue(), rebuilt);
    chain.engine->stop(nullptr);
}

// The output device: the same device changes nothing, another one is a live
// update that moves the output node; a disabled varispeed is bypassed at
// rate 1 and enqueues leave it alone; an empty queue shows red.
TEST_F(QLXAudioEngineLiveUpdate, OutputDeviceChangeAndDisabledVarispeed)
{
    AppChain chain;
    plat::ErrorPtr error;
    ASSERT_TRUE(chain.engine->start(&error)) << error;
    const auto queue = chain.engine->graphQueue();
    ASSERT_TRUE(chain.engine->setOutputDevice(speakers(), &error)) << error;
    EXPECT_EQ(chain.engine->graphQueue(), queue) << "same device: no live update";

    const auto graph = chain.engine->dotGraph(&error);
    ASSERT_TRUE(graph) << error;
    EXPECT_TRUE(graph->dotString().contains("pulled\",color=\"red\"")) << graph->dotString();

    const auto otherSink = AudioDevice::deviceForCoreAudioID(
        plat::audio::deviceForPulseName(QStringLiteral("microphone_feed")));
    ASSERT_TRUE(otherSink);
    ASSERT_TRUE(chain.engine->setOutputDevice(otherSink, &error)) << error;
    EXPECT_NE(chain.engine->graphQueue(), queue);
    EXPECT_EQ(chain.engine->outputDevice()->deviceUID(), otherSink->deviceUID());
    EXPECT_TRUE(chain.engine->isRunning());

    chain.engine->setDisableVarispeed(true);
    EXPECT_TRUE(chain.engine->disableVarispeed());
    EXPECT_EQ(chain.engine->inputNode()->rate(), 1.0);
    ToneFeeder feeder;
    ASSERT_TRUE(feeder.push(*chain.engine));
    EXPECT_EQ(chain.engine->inputNode()->rate(), 1.0);
    EXPECT_TRUE(
        chain.engine->dotGraph(nullptr)->dotString().contains("Varispeed\nDisabled\",shape=\"box\",color=\"orange\""));
    chain.engine->setDisableVarispeed(false);
    ASSERT_TRUE(feeder.push(*chain.engine));
    EXPECT_DOUBLE_EQ(chain.engine->inputNode()->rate(), double(0.999f)) << "priming: held slow";
    chain.engine->stop(nullptr);
}

// The converter is changed only while the graph is stopped: the output keeps
// rendering between changes of the input format and the rate, and no render
// cycle ever meets a half-configured converter.
TEST_F(QLXAudioEngineLiveUpdate, FormatAndRateChangesWhilePlayingNeverFailARender)
{
    AppChain chain;
    chain.setEffects();
    plat::ErrorPtr error;
    ASSERT_TRUE(chain.engine->start(&error)) << error;
    std::atomic<bool> done {false};
    std::thread capture([&] {
        ToneFeeder feeder;
        while (!done.load()) {
            feeder.push(*chain.engine);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    for (int i = 0; i < 4; ++i) {
        const double rate = i % 2 ? kRate : 44100.0;
        ASSERT_TRUE(chain.engine->setEngineSampleRate(rate, &error)) << error;
        ASSERT_TRUE(chain.engine->setEngineInputFormat(pcm(1, kRate).get(), &error)) << error;
        EXPECT_TRUE(chain.engine->isRunning());
        EXPECT_EQ(chain.engine->sampleRate(), rate);
        const quint32 before = chain.engine->numberOfGraphFramesProcessed();
        EXPECT_TRUE(vktest::waitUntil([&] { return chain.engine->numberOfGraphFramesProcessed() > before + 5; }, 3000));
    }
    done = true;
    capture.join();
    chain.engine->stop(nullptr);
    EXPECT_EQ(chain.engine->lastGraphRenderStatus(), 0);
    // The chain is intact after all the rebuilds.
    const auto list = chain.engine->connectionList(nullptr);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->size(), 6u);
}

// --- nodes -----------------------------------------------------------------------------------------

TEST_F(QLXAudioEngineNodes, ParametersClampMixerDefaultsAndStateRoundTrip)
{
    AppChain chain;
    plat::ErrorPtr error;
    ASSERT_TRUE(chain.engine->start(&error)) << error;
    chain.engine->stop(nullptr);

    // Clamped to the parameter's range.
    ASSERT_TRUE(chain.dynamics->setParameterOnAU(plat::DynamicsProcessorUnit::kThreshold, 99, &error));
    EXPECT_EQ(chain.dynamics->getParameterFromAU(plat::DynamicsProcessorUnit::kThreshold), 20.0f);
    // A parameter whose range cannot be read keeps its value (the master
    // volume publishes none).
    ASSERT_TRUE(chain.preview->setGlobalVolume(0.25f, &error)) << error;
    EXPECT_FLOAT_EQ(chain.preview->getGlobalVolume(nullptr), 0.25f);

    // Mixer defaults: input i reaches output i at 1.0.
    EXPECT_FLOAT_EQ(chain.preview->getCrosspointVolumeForInput(0, 0, nullptr), 1.0f);
    EXPECT_EQ(chain.preview->matrixDimensions(nullptr), QSizeF(2, 1));
    EXPECT_TRUE(chain.preview->description().contains("1 in|2 out")) << chain.preview->description().toStdString();
    EXPECT_FALSE(chain.preview->setInputVolumeForChannel(1, 0.5f, &error));
    EXPECT_EQ(error->localizedDescription(), "Can't change volume on input 1, number of inputs is 1.");

    ASSERT_TRUE(chain.preview->setCrosspointVolume(0.3f, 0, 1, &error)) << error;
    ASSERT_TRUE(chain.preview->setOutputVolume(0.7f, 1, &error)) << error;
    ASSERT_TRUE(chain.preview->storeAUState(&error)) << error;
    ASSERT_TRUE(chain.preview->setCrosspointVolume(0.9f, 0, 1, &error)) << error;
    ASSERT_TRUE(chain.preview->setOutputVolume(0.1f, 1, &error)) << error;
    ASSERT_TRUE(chain.preview->restoreAUState(&error)) << error;
    EXPECT_FLOAT_EQ(chain.preview->getCrosspointVolumeForInput(0, 1, nullptr), 0.3f);
    EXPECT_FLOAT_EQ(chain.preview->getOutputVolumeForChannelNumber(1, nullptr), 0.7f);

    // Effect settings come back; the editor has one slider per parameter.
    const auto settings = chain.equaliser->getSettings(&error);
    ASSERT_TRUE(settings) << error;
    ASSERT_TRUE(chain.equaliser->setParameterOnAU(3, -12, nullptr));
    ASSERT_TRUE(chain.equaliser->setSettings(*settings, &error)) << error;
    EXPECT_EQ(chain.equaliser->getParameterFromAU(3), 0.0f);

    // Names, descriptions, equality.
    EXPECT_TRUE(chain.equaliser->description().startsWith("<QLXAudioEffectGraphicEQ (0x"));
    EXPECT_TRUE(chain.equaliser->description().endsWith("name=EQ>"));
    QLXAudioEffectDelay loose;
    loose.setName("lost");
    EXPECT_TRUE(loose.name().isNull());
    EXPECT_TRUE(loose.setParameterOnAU(0, 5, nullptr));
    EXPECT_EQ(loose.getParameterFromAU(0), 0.0f);
    EXPECT_TRUE(chain.equaliser->isEqual(chain.equaliser.get()));
    EXPECT_FALSE(chain.equaliser->isEqual(chain.compressor.get()));
}

// The output node follows its device: gone once, back once (its unit
// pointed at the device again when it had drifted elsewhere).
TEST_F(QLXAudioEngineNodes, OutputNodeFollowsItsDeviceAwayAndBack)
{
    AppChain chain(false);
    const auto output = chain.engine->outputNode();
    ASSERT_TRUE(output);
    EXPECT_EQ(output->outputDeviceUID(), speakers()->deviceUID());
    EXPECT_FLOAT_EQ(output->volume(), 1.0f);
    chain.engine->setOutputDeviceVolume(0.5f);
    EXPECT_FLOAT_EQ(chain.engine->outputDeviceVolume(), 0.5f);

    bool present = false;
    int lookups = 0;
    output->setDeviceLookup([&](const QString &uid) {
        ++lookups;
        return present ? AudioDevice::deviceForCoreAudioUID(uid) : nullptr;
    });
    output->checkForCorrectDevice();
    EXPECT_TRUE(output->outputDeviceGone());
    output->checkForCorrectDevice();
    EXPECT_TRUE(output->outputDeviceGone());
    // Meanwhile the unit was pointed elsewhere; the device's return puts it back.
    const auto otherSink = AudioDevice::deviceForCoreAudioID(
        plat::audio::deviceForPulseName(QStringLiteral("microphone_feed")));
    ASSERT_TRUE(otherSink);
    output->outputHAL()->setCurrentDevice(otherSink);
    ASSERT_EQ(output->outputHAL()->device()->deviceUID(), otherSink->deviceUID());
    present = true;
    output->checkForCorrectDevice();
    EXPECT_FALSE(output->outputDeviceGone());
    ASSERT_TRUE(output->outputHAL()->device());
    EXPECT_EQ(output->outputHAL()->device()->deviceUID(), speakers()->deviceUID());
    EXPECT_EQ(lookups, 3);

    auto orphan = QLXAudioBufferOutputDevice::initWithAudioDevice(nullptr);
    EXPECT_TRUE(orphan->outputDevice()) << "null means the default output";
    EXPECT_FLOAT_EQ(orphan->volume(), 1.0f) << "no unit yet";
}

// The splitter sets both outputs; the tap sees renders and can be swapped
// and removed.
TEST_F(QLXAudioEngineNodes, SplitterOutputsAndTheTap)
{
    plat::ErrorPtr error;
    {
        auto engine = QLXAudioEngine::create();
        auto splitter = engine->addSplitterNode(&error);
        ASSERT_TRUE(splitter) << error;
        ASSERT_TRUE(splitter->setOutputFormat(*pcm(1, 32000), &error)) << error;
        EXPECT_EQ(splitter->outputFormatForBus(0, nullptr)->rate(), 32000.0);
        EXPECT_EQ(splitter->outputFormatForBus(1, nullptr)->rate(), 32000.0);
    }

    AppChain chain(false);

    int first = 0, second = 0;
    ASSERT_TRUE(
        chain.equaliser->setAudioTap([&](QLXAudioEngineNode *, plat::UnitRenderFlags *, const plat::UnitRenderTime &,
                                         quint32, quint32, plat::AudioPlaneList *) { ++first; },
                                     nullptr));
    ASSERT_TRUE(
        chain.equaliser->setAudioTap([&](QLXAudioEngineNode *, plat::UnitRenderFlags *, const plat::UnitRenderTime &,
                                         quint32, quint32, plat::AudioPlaneList *) { ++second; },
                                     nullptr));
    ASSERT_TRUE(chain.engine->setEngineSampleRate(kRate, &error)) << error;
    ASSERT_TRUE(chain.engine->start(&error)) << error;
    ASSERT_TRUE(vktest::waitUntil([&] { return second > 10; }, 3000));
    EXPECT_EQ(first, 0);
    ASSERT_TRUE(chain.equaliser->setAudioTap(nullptr, nullptr));
    ASSERT_TRUE(chain.equaliser->setAudioTap(nullptr, nullptr));
    EXPECT_FALSE(chain.equaliser->hasAudioTap());
    chain.engine->stop(nullptr);
    const int after = second;
    ASSERT_TRUE(chain.engine->start(&error)) << error;
    vktest::spinEventLoop(200);
    chain.engine->stop(nullptr);
    EXPECT_EQ(second, after);
}

TEST_F(QLXAudioEngineNodes, ObservedParameterChangesAreAnnounced)
{
    AppChain chain;
    plat::ErrorPtr error;
    ASSERT_TRUE(chain.engine->startObservingNode(chain.equaliser, &error)) << error;
    ASSERT_TRUE(chain.engine->startObservingNode(chain.equaliser, &error)) << error;
    std::atomic<int> posts {0};
    QString object;
    auto token = plat::NotificationCenter::defaultCenter().addObserver(kAudioEngineNodeParameterChanged, {},
                                                                       [&](const plat::Notification &notification) {
                                                                           ++posts;
                                                                           object = notification.object().string();
                                                                       });
    ASSERT_TRUE(chain.equaliser->setParameterOnAU(2, 3, nullptr));
    EXPECT_TRUE(vktest::waitUntil([&] { return posts.load() == 1; }, 3000));
    EXPECT_EQ(object, "QLXAudioEffectGraphicEQ");
    ASSERT_TRUE(chain.engine->stopObservingNode(chain.equaliser, &error));
    ASSERT_TRUE(chain.equaliser->setParameterOnAU(2, 4, nullptr));
    vktest::spinEventLoop(1500);
    EXPECT_EQ(posts.load(), 1);
    plat::NotificationCenter::removeObserver(token);
}

// --- rendering ---------------------------------------------------------------------------------------

// A test thread stands in for the output device: it pulls 512-frame cycles
// from the preview mixer while a capture thread pushes a tone. The tone
// comes out at its frequency and the expected level, the queue's backlog
// settles at its target, the tap on the equaliser sees every cycle, and the
// render thread allocates nothing.
TEST_F(QLXAudioEngineRender, FakeOutputPullsFixedCyclesWithoutAllocating)
{
    AppChain chain;
    chain.setEffects();
    chain.prepareForFakeOutput();

    std::atomic<int> tapCalls {0};
    chain.equaliser->setAudioTap(
        [&](QLXAudioEngineNode *, plat::UnitRenderFlags *flags, const plat::UnitRenderTime &, quint32, quint32,
            plat::AudioPlaneList *) {
            if (*flags & plat::kUnitRenderPostRender)
                ++tapCalls;
        },
        nullptr);

    constexpr quint32 kCycles = 600; // 6.4 s of sound
    std::atomic<qint64> rendered {0};
    std::atomic<qint64> stored {0};
    std::atomic<bool> done {false};
    std::thread capture([&] {
        ToneFeeder feeder;
        while (!done.load()) {
            // The capture side stays 3072 to 3552 frames ahead of the output,
            // well within the queue's target backlog of 1056 frames either way.
            if (feeder.time < rendered.load() + 3072 + 480) {
                feeder.push(*chain.engine);
                stored.store(feeder.time);
            } else {
                std::this_thread::yield();
            }
        }
    });

    std::vector<float> left;
    std::int64_t renderAllocations = -1;
    std::thread render([&] {
        plat::AudioPlaneStorage storage;
        storage.allocate(plat::AudioStreamFormat::canonical(kRate, 2), kCycle);
        std::vector<float> collected;
        collected.reserve(std::size_t(kCycles) * kCycle);
        plat::ProcessingUnit *unit = chain.preview->unit();
        auto waitForCapture = [&] {
            while (stored.load() < rendered.load() + 3072 && !done.load())
                std::this_thread::yield();
        };
        waitForCapture();
        allocationcounter::Scope scope;
        for (quint32 cycle = 0; cycle < kCycles; ++cycle) {
            plat::AudioPlaneList &planes = storage.prepare(kCycle);
            plat::UnitRenderFlags flags = 0;
            unit->render(&flags, plat::UnitRenderTime {double(cycle) * kCycle, 0}, 0, kCycle, planes);
            const float *samples = static_cast<const float *>(planes[0].data);
            collected.insert(collected.end(), samples, samples + kCycle);
            rendered.fetch_add(kCycle);
            waitForCapture();
        }
        renderAllocations = scope.allocations();
        left = std::move(collected);
    });
    render.join();
    done = true;
    capture.join();

    EXPECT_EQ(renderAllocations, 0);
    EXPECT_GE(tapCalls.load(), int(kCycles));
    ASSERT_EQ(left.size(), std::size_t(kCycles) * kCycle);
    const std::vector<float> steady(left.end() - 48000, left.end());
    EXPECT_NEAR(unittest::estimateFrequency(steady, kRate), 1000.0, 2.0);
    EXPECT_NEAR(levelDb(steady, kToneAmplitude / std::sqrt(2.0)), kExpectedGainDb, 1.0);
    EXPECT_GT(chain.engine->numberOfGraphFramesProcessed(), kCycles / 2);
    EXPECT_FALSE(chain.engine->inputAudioConverterDequeuedLessThanExpected());
}

// The queue runs dry in the middle of a cycle: the frames it did not have
// come out as silence, never as what the input converter was handed the
// cycle before. Constant sound through the converter and a bypassed
// varispeed, pulled in 512-frame cycles by a test thread standing in for
// the output: with a target backlog of 700 frames the first fetch leaves
// 512 + 700 frames to hear, two whole cycles and 188 frames of the third.
TEST_F(QLXAudioEngineRender, AnUnderrunPlaysSilenceNotTheCycleBefore)
{
    auto engine = QLXAudioEngine::create();
    plat::ErrorPtr error;
    ASSERT_TRUE(engine->setOutputDevice(speakers(), &error)) << error;
    ASSERT_TRUE(engine->connect(engine->inputNode(), engine->outputNode(), &error)) << error;
    ASSERT_TRUE(engine->setEngineSampleRate(kRate, &error)) << error;
    ASSERT_TRUE(engine->setEngineInputFormat(pcm(1, kRate).get(), &error)) << error;
    ASSERT_TRUE(engine->start(&error)) << error;
    ASSERT_TRUE(engine->stop(&error)) << error;
    engine->setDisableVarispeed(true);
    constexpr quint32 kLatency = 700;
    engine->graphQueue()->setDequeueLatencyInFrames(kLatency);

    constexpr quint32 kStored = 4096;
    constexpr float kLevel = 0.25f;
    plat::AudioPlaneStorage input;
    ASSERT_TRUE(input.allocate(plat::AudioStreamFormat::canonical(kRate, 1), kStored));
    plat::AudioPlaneList &list = input.prepare(kStored);
    std::fill_n(static_cast<float *>(list[0].data), kStored, kLevel);
    ASSERT_TRUE(engine->enqueueAudioBufferList(&list, 0, &error)) << error;

    constexpr quint32 kCycles = 6;
    std::vector<float> heard;
    std::thread render([&] {
        plat::AudioPlaneStorage output;
        output.allocate(plat::AudioStreamFormat::canonical(kRate, 1), kCycle);
        plat::ProcessingUnit *unit = engine->inputNode()->unit();
        for (quint32 cycle = 0; cycle < kCycles; ++cycle) {
            plat::AudioPlaneList &planes = output.prepare(kCycle);
            plat::UnitRenderFlags flags = 0;
            unit->render(&flags, plat::UnitRenderTime {double(cycle) * kCycle, 0}, 0, kCycle, planes);
            const auto *samples = static_cast<const float *>(planes[0].data);
            heard.insert(heard.end(), samples, samples + kCycle);
        }
    });
    render.join();

    ASSERT_EQ(heard.size(), std::size_t(kCycles) * kCycle);
    const auto sounding = heard.begin() + kCycle + kLatency;
    EXPECT_EQ(std::count(heard.begin(), sounding, kLevel), std::ptrdiff_t(kCycle + kLatency));
    EXPECT_EQ(std::count(sounding, heard.end(), 0.0f), std::ptrdiff_t(kCycles * kCycle - kCycle - kLatency))
        << "the frames the queue did not have are silence";
    EXPECT_TRUE(engine->inputAudioConverterDequeuedLessThanExpected());
}

// The input clock runs 500 ppm fast: on a simulated clock (the fake output
// pulling 512-frame cycles, the controller ticked every 10 ms) the engine
// ends up consuming what is produced to within 100 ppm, the backlog stays
// near its target, the rate settles near 1.0005 and nothing allocates. With
// the varispeed disabled the same input is consumed 500 ppm short, so the
// consumption measured tells a corrected run from an uncorrected one.
TEST_F(QLXAudioEngineRender, FastInputClockIsAbsorbedByTheVarispeed)
{
    constexpr double kInputClock = 1.0005;
    struct Case
    {
        bool varispeedDisabled;
        double seconds;
        double consumedPerProduced;
        double rate;
    };
    const Case cases[] = {{false, 300, 1.0, kInputClock}, {true, 100, 1.0 / kInputClock, 1.0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.varispeedDisabled ? "varispeed disabled" : "varispeed on");
        AppChain chain;
        chain.setEffects();
        chain.prepareForFakeOutput();
        chain.engine->setDisableVarispeed(c.varispeedDisabled);

        enginesimulation::Settings settings;
        settings.seconds = c.seconds;
        settings.measureFrom = c.seconds / 2;
        settings.inputClock = kInputClock;
        const auto results = enginesimulation::run<allocationcounter::Scope>(*chain.engine, *chain.preview->unit(),
                                                                             settings);
        EXPECT_EQ(results.renderAllocations, 0);
        EXPECT_EQ(results.failedRenders, 0);
        EXPECT_NEAR(results.consumedPerProduced(), c.consumedPerProduced, 0.0001)
            << "backlog " << results.backlogStart << " -> " << results.backlogEnd;
        if (!c.varispeedDisabled) {
            EXPECT_NEAR(results.backlogMean / double(results.latency), 1.0, 0.25) << results.backlogMean;
        }
        EXPECT_NEAR(results.rateMean, c.rate, 0.0002);
        EXPECT_NEAR(unittest::estimateFrequency(results.lastSecond, kRate), 1000.0 * c.rate, 2.0);
        EXPECT_NEAR(levelDb(results.lastSecond, kToneAmplitude / std::sqrt(2.0)), kExpectedGainDb, 1.0);
    }
}

// Counts the allocations each playback callback makes on the real output
// thread: from the output unit's pre-render notification to its post-render
// one, which enclose the pull of the whole graph.
struct OutputThreadAllocations
{
    std::atomic<std::int64_t> callbacks {0};
    std::atomic<std::int64_t> allocations {0};
    std::atomic<std::int64_t> worst {0};
    std::atomic<bool> otherThread {false};
    std::int64_t startedAt = 0; // the output thread's own
    std::thread::id thread;

    static plat::UnitStatus notify(void *refCon, plat::UnitRenderFlags *flags, const plat::UnitRenderTime *, quint32,
                                   quint32, plat::AudioPlaneList *)
    {
        auto *self = static_cast<OutputThreadAllocations *>(refCon);
        if (*flags & plat::kUnitRenderPreRender) {
            if (self->thread == std::thread::id())
                self->thread = std::this_thread::get_id();
            else if (self->thread != std::this_thread::get_id())
                self->otherThread = true;
            self->startedAt = allocationcounter::g_allocations.load();
            allocationcounter::t_counting = true;
        } else if (*flags & plat::kUnitRenderPostRender) {
            allocationcounter::t_counting = false;
            const std::int64_t made = allocationcounter::g_allocations.load() - self->startedAt;
            self->allocations += made;
            if (made > self->worst.load())
                self->worst = made;
            ++self->callbacks;
        }
        return plat::kUnitNoError;
    }
};

// The real output: the engine plays to "speakers" and the tone is recorded
// from its monitor. The playback callbacks on PulseAudio's own output
// thread allocate nothing.
TEST_F(QLXAudioEngineRender, PlaysTheProcessedToneToThePulseAudioSink)
{
    AppChain chain;
    chain.setEffects();
    OutputThreadAllocations outputThread;
    plat::ProcessingUnit *output = chain.engine->outputNode()->unit();
    ASSERT_NE(output, nullptr);
    ASSERT_EQ(output->addRenderNotify(&OutputThreadAllocations::notify, &outputThread), plat::kUnitNoError);
    plat::ErrorPtr error;
    ASSERT_TRUE(chain.engine->start(&error)) << error;
    chain.engine->computeDequeueLatencyBaseOnInDevice(microphone());

    std::atomic<bool> done {false};
    std::thread capture([&] {
        ToneFeeder feeder;
        auto next = std::chrono::steady_clock::now();
        while (!done.load()) {
            EXPECT_TRUE(feeder.pushSampleBuffer(*chain.engine));
            next += std::chrono::milliseconds(10);
            std::this_thread::sleep_until(next);
        }
    });

    const pa_sample_spec spec {PA_SAMPLE_FLOAT32LE, quint32(kRate), 2};
    int paError = 0;
    pa_simple *monitor = pa_simple_new(nullptr, "vk-tests", PA_STREAM_RECORD, "speakers.monitor", "monitor", &spec,
                                       nullptr, nullptr, &paError);
    ASSERT_NE(monitor, nullptr) << pa_strerror(paError);
    std::vector<float> frames(std::size_t(kRate) * 2 * 3); // 3 s
    ASSERT_EQ(pa_simple_read(monitor, frames.data(), frames.size() * sizeof(float), &paError), 0)
        << pa_strerror(paError);
    pa_simple_free(monitor);
    done = true;
    capture.join();
    chain.engine->stop(nullptr);
    output->removeRenderNotify(&OutputThreadAllocations::notify, &outputThread);

    // About 3 s of callbacks, every one on the one output thread, none of
    // them allocating.
    EXPECT_GT(outputThread.callbacks.load(), 20);
    EXPECT_NE(outputThread.thread, std::this_thread::get_id());
    EXPECT_FALSE(outputThread.otherThread.load());
    EXPECT_EQ(outputThread.allocations.load(), 0) << "worst callback: " << outputThread.worst.load();

    // A loaded machine can starve the playback stream, and the speakers then
    // play short stretches of silence. Measure the longest stretch of the
    // left channel without one: in pieces of half a period, the tone at the
    // expected level stays above 2 dB below it, and a piece half silent
    // (3 dB down) falls below. Fifty periods are enough for the pitch and
    // the level; a machine held to a CPU quota left no stretch of a tenth of
    // a second (90 ms at best).
    std::vector<float> left;
    for (std::size_t i = 0; i < frames.size(); i += 2)
        left.push_back(frames[i]);
    const double expectedRms = kToneAmplitude / std::sqrt(2.0) * std::pow(10.0, kExpectedGainDb / 20.0);
    const std::vector<float> steady = unittest::longestSoundingStretch(left, std::size_t(kRate / 2000),
                                                                       expectedRms * std::pow(10.0, -2.0 / 20.0));
    ASSERT_GE(steady.size(), std::size_t(kRate / 20)) << "no twentieth of a second at the expected level";
    EXPECT_NEAR(unittest::estimateFrequency(steady, kRate), 1000.0, 3.0);
    EXPECT_NEAR(levelDb(steady, kToneAmplitude / std::sqrt(2.0)), kExpectedGainDb, 1.5);
}

// The tap's hand-off to a writer: a render thread hands blocks over without
// allocating, the writer's queue gets every one of them in order, and a
// ring the writer does not drain drops what does not fit, counted.
TEST(QLXAudioTapHandoffTest, TheWritersQueueGetsEveryBlockAndTheRenderThreadAllocatesNothing)
{
    constexpr quint32 kHandoffFrames = 256;
    constexpr int kHandoffBlocks = 1500;
    const auto writerQueue = plat::DispatchQueue::createSerial(QStringLiteral("vk.test.writer"));
    std::vector<qint64> times; // writer's queue only, read after stop()
    std::vector<float> firstSamples;
    std::thread::id writerThread; // the writer's queue's, read after stop()
    const auto handoff = QLXAudioTapHandoff::create(
        plat::AudioStreamFormat::canonical(kRate, 2), kHandoffFrames, 16, writerQueue,
        [&](const plat::AudioPlaneList &planes, quint32 frames, qint64 time) {
            writerThread = std::this_thread::get_id();
            EXPECT_EQ(frames, kHandoffFrames);
            times.push_back(time);
            firstSamples.push_back(static_cast<const float *>(planes[1].data)[0]);
        },
        std::chrono::milliseconds(2));
    ASSERT_TRUE(handoff);
    handoff->start();

    std::int64_t renderAllocations = -1;
    std::thread render([&] {
        plat::AudioPlaneStorage storage;
        storage.allocate(plat::AudioStreamFormat::canonical(kRate, 2), kHandoffFrames);
        allocationcounter::Scope scope;
        for (int b = 0; b < kHandoffBlocks; ++b) {
            plat::AudioPlaneList &planes = storage.prepare(kHandoffFrames);
            static_cast<float *>(planes[1].data)[0] = float(b);
            // Paced like a render thread (well within the ring's 16 blocks
            // of the writer's 2 ms drains): a block every 0.25 ms.
            while (handoff->ring().pendingBlocks() >= 8)
                std::this_thread::yield();
            handoff->handOff(planes, kHandoffFrames, qint64(b) * kHandoffFrames);
        }
        renderAllocations = scope.allocations();
    });
    const std::thread::id renderThread = render.get_id();
    render.join();
    handoff->stop();

    EXPECT_EQ(renderAllocations, 0);
    EXPECT_NE(writerThread, renderThread);
    EXPECT_EQ(handoff->droppedBlocks(), 0u);
    ASSERT_EQ(times.size(), std::size_t(kHandoffBlocks));
    for (int b = 0; b < kHandoffBlocks; ++b) {
        ASSERT_EQ(times[std::size_t(b)], qint64(b) * kHandoffFrames);
        ASSERT_EQ(firstSamples[std::size_t(b)], float(b));
    }

    // A writer that is not draining: the render thread never waits, the
    // blocks beyond the ring are dropped and counted, the rest come later.
    times.clear();
    plat::AudioPlaneStorage storage;
    storage.allocate(plat::AudioStreamFormat::canonical(kRate, 2), kHandoffFrames);
    for (int b = 0; b < 20; ++b)
        handoff->handOff(storage.prepare(kHandoffFrames), kHandoffFrames, qint64(b));
    EXPECT_EQ(handoff->droppedBlocks(), 4u);
    handoff->start();
    handoff->stop();
    ASSERT_EQ(times.size(), 16u);
    EXPECT_EQ(times.back(), 15);
}

} // namespace
