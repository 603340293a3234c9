// The unit wrappers and the graph wrapper: names, life cycle, errors,
// connections, the rate and pitch wrappers and an offline render of a tone
// through converter, varispeed and matrix mixer nodes.
#include "Platform/Audio/Units/ProcessingUnit.h"
#include "Platform/Foundation/Exception.h"
#include "QLXShared/Source/QLXAudio/QLXAUGraph.h"
#include "QLXShared/Source/QLXAudio/QLXAUTimePitch.h"
#include "QLXShared/Source/QLXAudio/QLXAUVarispeed.h"
#include "QLXShared/Source/QLXAudio/QLXAudioConverter.h"
#include "QLXShared/Source/QLXAudio/QLXGenericOutput.h"
#include "QLXShared/Source/QLXAudio/QLXMatrixMixer.h"
#include "QLXShared/Source/QLXAudio/QLXSplitter.h"
#include "tests/Platform/Audio/Units/UnitTestSignals.h"
#include "tests/QLXShared/QLXAudio/AudioLogCapture.h"

#include <gtest/gtest.h>

using plat::AudioStreamFormat;

namespace {

template <typename Call> plat::Exception raised(Call call)
{
    try {
        call();
    } catch (const plat::Exception &exception) {
        return exception;
    }
    ADD_FAILURE() << "nothing was raised";
    return plat::Exception(QString(), QString());
}

TEST(QLXAUClass, StandaloneUnitNamesItselfAndLetsGoOnce)
{
    auto converter = QLXAudioConverter::initAsAudioUnit();
    EXPECT_EQ(converter->name(), QStringLiteral("[:Vortiq: Converter]"));
    EXPECT_EQ(converter->description(), converter->name());
    EXPECT_TRUE(converter->requiresUninit());
    EXPECT_EQ(converter->node(), 0);
    converter->setName(QStringLiteral("input"));
    EXPECT_EQ(converter->name(), QStringLiteral("[input:Vortiq: Converter]"));
    {
        AudioLogCapture log;
        converter->instantiateAudioUnit();
        EXPECT_EQ(log.count(QStringLiteral("No instantiation performed on [input:Vortiq: Converter] - no graph has "
                                           "been supplied")),
                  1);
        converter->uninitialize();
        EXPECT_EQ(log.count(QStringLiteral("Uninitialize input")), 1);
        converter->uninitialize();
        EXPECT_EQ(log.count(QStringLiteral("Uninitialize input")), 1);
    }
    EXPECT_FALSE(converter->requiresUninit());
    EXPECT_EQ(converter->name(), QStringLiteral("[input]"));
    EXPECT_FALSE(converter->isAudioUnitRunning());
    const plat::Exception error = raised([&] { converter->inputAudioFormat(); });
    EXPECT_EQ(error.name(), QStringLiteral("QLXAudio"));
    EXPECT_EQ(error.reason(), QStringLiteral("The audio unit for input hasn't been initialized"));
    EXPECT_EQ(raised([&] { converter->bypassed(); }).reason(), QStringLiteral("Cannot get the bypassed property, -50"));
}

TEST(QLXAUClass, NodeUnitsNeedAGraphThatIsOpen)
{
    EXPECT_EQ(raised([] { QLXAudioConverter::initWithAUGraph(nullptr); }).reason(),
              QStringLiteral("Cannot setup an AU against null graph"));
    auto graph = std::make_shared<QLXAUGraph>();
    auto converter = QLXAudioConverter::initWithAUGraph(graph);
    EXPECT_NE(converter->node(), 0);
    EXPECT_EQ(converter->name(), QStringLiteral("[]"));
    EXPECT_FALSE(converter->isAudioUnitRunning());
    EXPECT_EQ(raised([&] { converter->instantiateAudioUnit(); }).reason(),
              QStringLiteral("The AUGraph is not open - can't use the QLXAU yet"));
    graph->open();
    converter->instantiateAudioUnit();
    EXPECT_EQ(converter->name(), QStringLiteral("[:Vortiq: Converter]"));
    EXPECT_NE(converter->audioUnit(), nullptr);
    EXPECT_EQ(converter->caAudioUnit()->unit(), converter->audioUnit());

    EXPECT_TRUE(converter->requiresUninit());
    graph->removeNode(converter);
    EXPECT_FALSE(converter->requiresUninit());
    EXPECT_EQ(converter->graph(), nullptr);
    EXPECT_EQ(converter->node(), 0);
    const plat::Exception missing = raised([&] { graph->removeNode(nullptr); });
    EXPECT_EQ(missing.name(), QStringLiteral("QLXAUGraph"));
    EXPECT_EQ(missing.reason(), QStringLiteral("Node isn't optional"));
}

TEST(QLXAUClass, FormatsAreSetAndRefusedWithTheirTexts)
{
    auto converter = QLXAudioConverter::initAsAudioUnit();
    converter->setName(QStringLiteral("conv"));
    const AudioStreamFormat int16 = AudioStreamFormat::linearPCM(32000, 1, 16, false, true);
    AudioLogCapture log;
    converter->setInputAudioFormat(int16);
    EXPECT_EQ(converter->inputAudioFormat(), int16);
    EXPECT_EQ(*converter->inputFormat(0), int16);
    EXPECT_EQ(log.count(QStringLiteral("Set input format of [conv:Vortiq: Converter] (bus 0)  1 ch,  32000 Hz")), 1);
    AudioStreamFormat compressed = int16;
    compressed.formatID = plat::kAudioFormatAppleLossless;
    EXPECT_EQ(raised([&] { converter->setOutputAudioFormat(compressed); }).reason(),
              QStringLiteral("Unable to set output format, -10868"));
    EXPECT_EQ(raised([&] { converter->setInputAudioFormat(int16, 4); }).reason(),
              QStringLiteral("Unable to set input format on element 4, -10877"));
    EXPECT_EQ(raised([&] { converter->outputFormat(2); }).reason(),
              QStringLiteral("Unable to get output format, -10877"));
    converter->setBypassed(true);
    EXPECT_TRUE(converter->bypassed());
    converter->setBypassed(false);
    EXPECT_FALSE(converter->bypassed());
}

TEST(QLXAUClass, StandaloneConnectionsUseTheMakeConnectionProperty)
{
    auto converter = QLXAudioConverter::initAsAudioUnit();
    auto mixer = QLXMatrixMixer::initAsAudioUnit();
    AudioLogCapture log;
    converter->connectTo(mixer);
    EXPECT_EQ(log.count(QStringLiteral("Connected: [:Vortiq: Converter]:0 -> [:Vortiq: Matrix Mixer]:0")), 1);
    plat::UnitConnection connection;
    quint32 size = sizeof(connection);
    ASSERT_EQ(mixer->caAudioUnit()->getProperty(plat::kUnitPropertyMakeConnection, plat::UnitScope::Input, 0,
                                                &connection, &size),
              plat::kUnitNoError);
    EXPECT_EQ(connection.sourceUnit, converter->audioUnit());
    EXPECT_EQ(raised([&] { converter->connectTo(mixer, 5); }).reason(),
              QStringLiteral("Unable to connect [:Vortiq: Converter] to [:Vortiq: Matrix Mixer], element 5, error "
                             "-10877"));
}

TEST(QLXAUGraph, ConnectionsNeedNodesOnBothSides)
{
    auto graph = std::make_shared<QLXAUGraph>();
    auto node = QLXAudioConverter::initWithAUGraph(graph);
    auto standalone = QLXAudioConverter::initAsAudioUnit();
    EXPECT_EQ(raised([&] { graph->connect(standalone, node, 0); }).reason(),
              QStringLiteral("From unit ([:Vortiq: Converter]) has no audio node"));
    EXPECT_EQ(raised([&] { graph->connect(node, standalone, 0); }).reason(),
              QStringLiteral("To unit ([:Vortiq: Converter]) has no audio node"));
    EXPECT_EQ(raised([&] { graph->connect(node, nullptr, 0); }).reason(),
              QStringLiteral("To unit ((null)) has no audio node"));
    EXPECT_EQ(raised([&] { graph->connect(node, node, 0); }).reason(),
              QStringLiteral("Unable to connect [] to [], -10861"));
}

TEST(QLXAUGraph, StopsOnlyWhatRunsAndComparesByItsGraph)
{
    auto graph = std::make_shared<QLXAUGraph>();
    auto other = std::make_shared<QLXAUGraph>();
    EXPECT_TRUE(graph->isEqual(graph));
    EXPECT_FALSE(graph->isEqual(other));
    EXPECT_FALSE(graph->isEqual(nullptr));
    EXPECT_NE(graph->hash(), other->hash());
    {
        AudioLogCapture log;
        graph->stop();
        EXPECT_EQ(log.count(QStringLiteral("Stopping graph")), 1);
    }
    auto output = QLXGenericOutput::initWithAUGraph(graph);
    graph->open();
    output->instantiateAudioUnit();
    EXPECT_EQ(raised([&] { graph->start(); }).reason(), QStringLiteral("Cannot start the playback graph, -10867"));
    graph->initialize();
    EXPECT_FALSE(graph->isRunning());
    graph->start();
    EXPECT_TRUE(graph->isRunning());
    EXPECT_TRUE(output->isAudioUnitRunning());
    EXPECT_TRUE(graph->updateGraph());
    graph->stop();
    EXPECT_FALSE(graph->isRunning());
    graph->uninitialize();
    graph->close();
    EXPECT_FALSE(graph->isOpen());
}

TEST(QLXAUClass, EqualityFollowsComponentGraphAndNode)
{
    auto graph = std::make_shared<QLXAUGraph>();
    auto first = QLXAudioConverter::initWithAUGraph(graph);
    auto second = QLXAudioConverter::initWithAUGraph(graph);
    EXPECT_TRUE(first->isEqual(first));
    EXPECT_FALSE(first->isEqual(second));
    EXPECT_FALSE(first->isEqual(nullptr));
    EXPECT_EQ(first->hash(), graph->hash() * 31 + quint64(first->node()));
}

// --- rate and pitch ---------------------------------------------------------------

TEST(QLXAUVarispeed, RateChangesNeedAnInstanceAndAreLoggedWhenRefused)
{
    auto graph = std::make_shared<QLXAUGraph>();
    auto varispeed = QLXAUVarispeed::initWithAUGraph(graph);
    EXPECT_EQ(varispeed->rate(), 1.0);
    varispeed->setRate(2.0);
    EXPECT_EQ(varispeed->rate(), 1.0);
    graph->open();
    varispeed->instantiateAudioUnit();
    varispeed->setRate(1.0001);
    EXPECT_EQ(varispeed->rate(), double(1.0001f));
    AudioLogCapture log;
    varispeed->setRate(10.0);
    EXPECT_EQ(log.count(QStringLiteral("Unable to change the playback rate to 10.00, err: -10851")), 1);
    EXPECT_EQ(varispeed->rate(), double(1.0001f));

    auto standalone = QLXAUVarispeed::init();
    EXPECT_EQ(standalone->rate(), 1.0);
}

TEST(QLXAUVarispeed, FormatsAreLeftAloneWhileTheUnitRuns)
{
    auto graph = std::make_shared<QLXAUGraph>();
    auto varispeed = QLXAUVarispeed::initWithAUGraph(graph);
    auto output = QLXGenericOutput::initWithAUGraph(graph);
    graph->open();
    varispeed->instantiateAudioUnit();
    output->instantiateAudioUnit();
    varispeed->connectTo(output);
    graph->initialize();
    graph->start();
    const AudioStreamFormat before = varispeed->outputAudioFormat();
    const AudioStreamFormat changed = AudioStreamFormat::canonical(22050, 2);
    AudioLogCapture log;
    varispeed->setOutputAudioFormat(changed);
    varispeed->setInputAudioFormat(changed);
    EXPECT_EQ(log.count(QStringLiteral("Skipping set of output format on the AU - it's running")), 1);
    EXPECT_EQ(log.count(QStringLiteral("Skipping set of input format on the AU - it's running")), 1);
    EXPECT_EQ(varispeed->outputAudioFormat(), before);
    graph->stop();
    varispeed->setOutputAudioFormat(changed);
    EXPECT_EQ(varispeed->outputAudioFormat(), changed);
}

TEST(QLXAUTimePitch, PitchBeforeInstantiationIsDroppedSilently)
{
    auto graph = std::make_shared<QLXAUGraph>();
    auto timePitch = QLXAUTimePitch::initWithAUGraph(graph);
    {
        AudioLogCapture log;
        timePitch->setPitch(1200);
        EXPECT_EQ(log.count(QStringLiteral("pitch")), 0);
    }
    EXPECT_EQ(timePitch->pitch(), 1.0);
    graph->open();
    timePitch->instantiateAudioUnit();
    timePitch->setPitch(1200);
    timePitch->setRate(0.5);
    EXPECT_EQ(timePitch->pitch(), 1200.0);
    EXPECT_EQ(timePitch->rate(), 0.5);
    AudioLogCapture log;
    timePitch->setPitch(5000);
    EXPECT_EQ(log.count(QStringLiteral("Unable to change the pitch to 5000.00, err: -10851")), 1);
}

TEST(QLXSplitter, StandaloneSplitterIsValid)
{
    auto splitter = QLXSplitter::initAsAudioUnit();
    EXPECT_EQ(splitter->name(), QStringLiteral("[:Vortiq: Splitter]"));
    EXPECT_EQ(splitter->outputFormat(1)->channelsPerFrame, 2u);
}

// --- a tone through a graph of wrappers -----------------------------------------------

TEST(QLXAUGraph, RendersAToneThroughConverterVarispeedAndMixer)
{
    auto graph = std::make_shared<QLXAUGraph>();
    auto converter = QLXAudioConverter::initWithAUGraph(graph);
    auto varispeed = QLXAUVarispeed::initWithAUGraph(graph);
    auto mixer = QLXMatrixMixer::initWithAUGraph(graph);
    auto output = QLXGenericOutput::initWithAUGraph(graph);
    graph->open();
    for (const std::shared_ptr<QLXAUClass> &unit :
         std::vector<std::shared_ptr<QLXAUClass>> {converter, varispeed, mixer, output})
        unit->instantiateAudioUnit();
    unittest::SineSource source;
    source.format = AudioStreamFormat::linearPCM(48000, 2, 16, false, true);
    const AudioStreamFormat canonical = AudioStreamFormat::canonical(44100, 2);
    converter->setInputAudioFormat(source.format);
    converter->setRenderCallback(&unittest::SineSource::render, &source);
    for (const std::shared_ptr<QLXAUClass> &unit :
         std::vector<std::shared_ptr<QLXAUClass>> {converter, varispeed, mixer})
        unit->setOutputAudioFormat(canonical);
    output->setInputAudioFormat(canonical);
    output->setOutputAudioFormat(canonical);
    mixer->setInputBusCount(1);
    mixer->setOutputBusCount(1);
    converter->connectTo(varispeed);
    varispeed->connectTo(mixer);
    mixer->connectTo(output);
    graph->initialize();
    mixer->defaultInitialization();
    mixer->setupCrosspoint(0, 1, 1.0f); // left also to the right
    mixer->setupCrosspoint(1, 1, 0.0f);
    varispeed->setRate(2.0);

    plat::AudioPlaneStorage storage;
    ASSERT_TRUE(storage.allocate(canonical, 512));
    std::vector<float> left;
    std::vector<float> right;
    for (int block = 0; block < 80; ++block) {
        plat::AudioPlaneList &data = storage.prepare(512);
        ASSERT_EQ(output->audioUnit()->render(nullptr, plat::UnitRenderTime {double(block * 512), 0}, 0, 512, data),
                  plat::kUnitNoError);
        const auto l = unittest::channelSamples(canonical, data, 0, 512);
        const auto r = unittest::channelSamples(canonical, data, 1, 512);
        left.insert(left.end(), l.begin(), l.end());
        right.insert(right.end(), r.begin(), r.end());
    }
    const std::vector<float> steadyLeft(left.begin() + 8192, left.end());
    EXPECT_NEAR(unittest::estimateFrequency(steadyLeft, 44100), 2000.0, 10.0);
    EXPECT_NEAR(unittest::rms(steadyLeft), 0.5 / std::sqrt(2.0), 0.02);
    EXPECT_EQ(left, right);
    EXPECT_NEAR(double(source.framesPulled), 80 * 512 * 2 * 48000.0 / 44100.0, 5000);
}

} // namespace
