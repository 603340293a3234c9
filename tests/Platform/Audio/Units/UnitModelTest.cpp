// The processing-unit model and graphs: life cycle, formats, connections,
// render notifications, bypass and the graph's rules.
#include "Platform/Audio/Units/ProcessingUnit.h"
#include "Platform/Audio/Units/UnitComponent.h"
#include "Platform/Audio/Units/UnitGraph.h"
#include "Platform/Audio/Units/UnitHandle.h"
#include "tests/Platform/Audio/Units/UnitTestSignals.h"

#include <gtest/gtest.h>

using namespace plat;
using unittest::SineSource;

namespace {

std::shared_ptr<ProcessingUnit> make(quint32 type, quint32 subType)
{
    const auto component = UnitComponent::find(UnitDescription {type, subType, kUnitManufacturerBuiltIn, 0, 0});
    return component ? component->instantiate() : nullptr;
}

struct NotifyLog
{
    std::vector<UnitRenderFlags> flags;
    static UnitStatus record(void *refCon, UnitRenderFlags *flags, const UnitRenderTime *, quint32, quint32,
                             AudioPlaneList *)
    {
        static_cast<NotifyLog *>(refCon)->flags.push_back(*flags);
        return kUnitNoError;
    }
};

TEST(UnitRegistry, FindsBuiltInUnitsAndTreatsZeroCodesAsWildcards)
{
    const auto mixer = UnitComponent::find(UnitDescription {kUnitTypeMixer, 0, 0, 0, 0});
    ASSERT_TRUE(mixer);
    EXPECT_EQ(mixer->description().subType, kUnitSubTypeMatrixMixer);
    EXPECT_EQ(mixer->name(), QStringLiteral("Vortiq: Matrix Mixer"));
    EXPECT_FALSE(UnitComponent::find(UnitDescription {kUnitTypeEffect, fourCharCode("none"), 0, 0, 0}));
    UnitHandle handle;
    EXPECT_EQ(handle.open(nullptr), kUnitErrorComponentNotFound);
    EXPECT_FALSE(handle.isValid());
    float value = 0;
    EXPECT_EQ(handle.getParameter(0, UnitScope::Global, 0, value), kUnitErrorBadParameter);
}

TEST(ProcessingUnit, RendersOnlyWhenInitialisedWithinItsSliceAndIntoFittingPlanes)
{
    auto unit = make(kUnitTypeOutput, kUnitSubTypeGenericOutput);
    SineSource source;
    source.format = AudioStreamFormat::canonical(44100, 2);
    unit->setPropertyValue(kUnitPropertySetRenderCallback, UnitScope::Input, 0,
                           UnitRenderCallbackRecord {&SineSource::render, &source});
    AudioPlaneStorage storage;
    ASSERT_TRUE(storage.allocate(source.format, 8192));

    EXPECT_EQ(unit->render(nullptr, {}, 0, 512, storage.prepare(512)), kUnitErrorUninitialized);
    ASSERT_EQ(unit->initialize(), kUnitNoError);
    EXPECT_EQ(unit->render(nullptr, {}, 0, 4097, storage.prepare(4097)), kUnitErrorTooManyFramesToProcess);
    EXPECT_EQ(unit->render(nullptr, {}, 1, 512, storage.prepare(512)), kUnitErrorInvalidElement);
    EXPECT_EQ(unit->render(nullptr, {}, 0, 512, storage.prepare(256)), kUnitErrorBadParameter);
    AudioPlaneList &data = storage.prepare(512);
    ASSERT_EQ(unit->render(nullptr, {}, 0, 512, data), kUnitNoError);
    EXPECT_EQ(data[0].byteSize, 512u * 4);
    EXPECT_EQ(source.framesPulled, 512u);

    ASSERT_EQ(unit->setPropertyValue(kUnitPropertyMaximumFramesPerSlice, UnitScope::Global, 0, quint32(8192)),
              kUnitNoError);
    EXPECT_EQ(unit->render(nullptr, {}, 0, 8192, storage.prepare(8192)), kUnitNoError);
}

TEST(ProcessingUnit, ConnectionCopiesTheSourceFormatAndDiesWithTheSource)
{
    auto converter = make(kUnitTypeFormatConverter, kUnitSubTypeConverter);
    auto output = make(kUnitTypeOutput, kUnitSubTypeGenericOutput);
    const AudioStreamFormat format = AudioStreamFormat::linearPCM(32000, 1, 16, false, true);
    ASSERT_EQ(converter->setStreamFormat(UnitScope::Output, 0, format), kUnitNoError);
    ASSERT_EQ(output->setPropertyValue(kUnitPropertyMakeConnection, UnitScope::Input, 0,
                                       UnitConnection {converter.get(), 0, 0}),
              kUnitNoError);
    EXPECT_EQ(output->streamFormat(UnitScope::Input, 0), format);
    EXPECT_EQ(
        output->setPropertyValue(kUnitPropertyMakeConnection, UnitScope::Input, 0, UnitConnection {output.get(), 0, 0}),
        kGraphErrorInvalidConnection);
    EXPECT_EQ(output->setPropertyValue(kUnitPropertyMakeConnection, UnitScope::Input, 0,
                                       UnitConnection {converter.get(), 3, 0}),
              kUnitErrorInvalidElement);

    ASSERT_EQ(output->setStreamFormat(UnitScope::Output, 0, format), kUnitNoError);
    ASSERT_EQ(output->initialize(), kUnitNoError);
    converter.reset();
    AudioPlaneStorage storage;
    ASSERT_TRUE(storage.allocate(format, 64));
    EXPECT_EQ(output->render(nullptr, {}, 0, 64, storage.prepare(64)), kUnitErrorNoConnection);
}

TEST(ProcessingUnit, RenderNotificationsRunBeforeAndAfterEachRender)
{
    auto unit = make(kUnitTypeOutput, kUnitSubTypeGenericOutput);
    SineSource source;
    source.format = AudioStreamFormat::canonical(44100, 2);
    unit->setPropertyValue(kUnitPropertySetRenderCallback, UnitScope::Input, 0,
                           UnitRenderCallbackRecord {&SineSource::render, &source});
    ASSERT_EQ(unit->initialize(), kUnitNoError);
    NotifyLog log;
    ASSERT_EQ(unit->addRenderNotify(&NotifyLog::record, &log), kUnitNoError);
    ASSERT_EQ(unit->addRenderNotify(&NotifyLog::record, &log), kUnitNoError); // once only
    AudioPlaneStorage storage;
    ASSERT_TRUE(storage.allocate(source.format, 128));
    ASSERT_EQ(unit->render(nullptr, {}, 0, 128, storage.prepare(128)), kUnitNoError);
    ASSERT_EQ(log.flags.size(), 2u);
    EXPECT_NE(log.flags[0] & kUnitRenderPreRender, 0u);
    EXPECT_NE(log.flags[1] & kUnitRenderPostRender, 0u);
    EXPECT_EQ(log.flags[1] & kUnitRenderPostRenderError, 0u);

    ASSERT_EQ(unit->removeRenderNotify(&NotifyLog::record, &log), kUnitNoError);
    ASSERT_EQ(unit->render(nullptr, {}, 0, 128, storage.prepare(128)), kUnitNoError);
    EXPECT_EQ(log.flags.size(), 2u);
}

TEST(ProcessingUnit, FormatsOutsideAUnitsRangeAreRefused)
{
    auto mixer = make(kUnitTypeMixer, kUnitSubTypeMatrixMixer);
    EXPECT_EQ(mixer->setStreamFormat(UnitScope::Input, 0, AudioStreamFormat::linearPCM(48000, 2, 16, false, true)),
              kUnitErrorFormatNotSupported);
    EXPECT_EQ(mixer->setStreamFormat(UnitScope::Global, 0, AudioStreamFormat::canonical(48000, 2)),
              kUnitErrorInvalidScope);
    EXPECT_EQ(mixer->setStreamFormat(UnitScope::Input, 5, AudioStreamFormat::canonical(48000, 2)),
              kUnitErrorInvalidElement);
    EXPECT_EQ(mixer->setStreamFormat(UnitScope::Input, 0, AudioStreamFormat::canonical(48000, 65)),
              kUnitErrorFormatNotSupported);
    EXPECT_EQ(mixer->setProperty(kUnitPropertyStreamFormat, UnitScope::Input, 0, "short", 5), kUnitErrorBadParameter);
    EXPECT_EQ(mixer->setPropertyValue(fourCharCode("none"), UnitScope::Global, 0, quint32(0)),
              kUnitErrorInvalidProperty);
}

// --- graphs -------------------------------------------------------------------

struct GraphFixture : testing::Test
{
    UnitGraph graph;
    UnitGraph::Node converter = 0;
    UnitGraph::Node varispeed = 0;
    UnitGraph::Node output = 0;
    SineSource source;

    void SetUp() override
    {
        source.format = AudioStreamFormat::canonical(44100, 2);
        ASSERT_EQ(graph.addNode({kUnitTypeFormatConverter, kUnitSubTypeConverter, kUnitManufacturerBuiltIn, 0, 0},
                                &converter),
                  kUnitNoError);
        ASSERT_EQ(graph.addNode({kUnitTypeFormatConverter, kUnitSubTypeVarispeed, kUnitManufacturerBuiltIn, 0, 0},
                                &varispeed),
                  kUnitNoError);
        ASSERT_EQ(graph.addNode({kUnitTypeOutput, kUnitSubTypeGenericOutput, kUnitManufacturerBuiltIn, 0, 0}, &output),
                  kUnitNoError);
    }

    std::shared_ptr<ProcessingUnit> unit(UnitGraph::Node node)
    {
        std::shared_ptr<ProcessingUnit> result;
        graph.nodeInfo(node, nullptr, &result);
        return result;
    }

    UnitStatus renderOnce()
    {
        AudioPlaneStorage storage;
        EXPECT_TRUE(storage.allocate(source.format, 256));
        return unit(output)->render(nullptr, {}, 0, 256, storage.prepare(256));
    }
};

TEST_F(GraphFixture, NodesHaveUnitsOnlyWhileOpen)
{
    EXPECT_FALSE(unit(converter));
    UnitGraph::Node unknown = 0;
    EXPECT_EQ(graph.addNode({kUnitTypeEffect, fourCharCode("none"), 0, 0, 0}, &unknown), kUnitErrorComponentNotFound);
    EXPECT_EQ(graph.nodeInfo(99, nullptr, nullptr), kGraphErrorNodeNotFound);
    ASSERT_EQ(graph.open(), kUnitNoError);
    EXPECT_TRUE(graph.isOpen());
    EXPECT_TRUE(unit(converter));
    ASSERT_EQ(graph.close(), kUnitNoError);
    EXPECT_FALSE(graph.isOpen());
    EXPECT_FALSE(unit(converter));
}

TEST_F(GraphFixture, LoopsAreRefused)
{
    ASSERT_EQ(graph.connectNodeInput(converter, 0, varispeed, 0), kUnitNoError);
    ASSERT_EQ(graph.connectNodeInput(varispeed, 0, output, 0), kUnitNoError);
    EXPECT_EQ(graph.connectNodeInput(output, 0, converter, 0), kGraphErrorInvalidConnection);
    EXPECT_EQ(graph.connectNodeInput(varispeed, 0, varispeed, 0), kGraphErrorInvalidConnection);
    EXPECT_EQ(graph.connectNodeInput(converter, 0, 42, 0), kGraphErrorNodeNotFound);
}

TEST_F(GraphFixture, RunsOnlyInitialisedAndMarksItsUnitsRunning)
{
    ASSERT_EQ(graph.open(), kUnitNoError);
    EXPECT_EQ(graph.start(), kUnitErrorUninitialized);
    ASSERT_EQ(graph.setNodeInputCallback(converter, 0, {&SineSource::render, &source}), kUnitNoError);
    ASSERT_EQ(graph.connectNodeInput(converter, 0, varispeed, 0), kUnitNoError);
    ASSERT_EQ(graph.connectNodeInput(varispeed, 0, output, 0), kUnitNoError);
    ASSERT_EQ(graph.initialize(), kUnitNoError);
    EXPECT_FALSE(graph.isRunning());
    ASSERT_EQ(graph.start(), kUnitNoError);
    EXPECT_TRUE(graph.isRunning());
    quint32 running = 0;
    ASSERT_EQ(unit(varispeed)->getPropertyValue(kUnitPropertyIsRunning, UnitScope::Global, 0, running), kUnitNoError);
    EXPECT_EQ(running, 1u);
    EXPECT_EQ(renderOnce(), kUnitNoError);
    ASSERT_EQ(graph.stop(), kUnitNoError);
    EXPECT_FALSE(graph.isRunning());
    EXPECT_FALSE(unit(varispeed)->isRunning());
    EXPECT_FALSE(unit(output)->isRunning());
}

TEST_F(GraphFixture, WithoutAnOutputNodeThereIsNothingToStart)
{
    UnitGraph lonely;
    UnitGraph::Node node = 0;
    ASSERT_EQ(lonely.addNode({kUnitTypeMixer, kUnitSubTypeMatrixMixer, kUnitManufacturerBuiltIn, 0, 0}, &node),
              kUnitNoError);
    ASSERT_EQ(lonely.open(), kUnitNoError);
    ASSERT_EQ(lonely.initialize(), kUnitNoError);
    EXPECT_EQ(lonely.start(), kGraphErrorOutputNodeError);
    EXPECT_FALSE(lonely.isRunning());
}

TEST_F(GraphFixture, ChangesToAnInitialisedGraphWaitForUpdate)
{
    ASSERT_EQ(graph.open(), kUnitNoError);
    ASSERT_EQ(graph.setNodeInputCallback(converter, 0, {&SineSource::render, &source}), kUnitNoError);
    ASSERT_EQ(graph.connectNodeInput(converter, 0, output, 0), kUnitNoError);
    ASSERT_EQ(graph.initialize(), kUnitNoError);
    ASSERT_EQ(renderOnce(), kUnitNoError);

    ASSERT_EQ(graph.disconnectNodeInput(output, 0), kUnitNoError);
    EXPECT_EQ(renderOnce(), kUnitNoError) << "still connected until update";
    ASSERT_EQ(graph.update(), kUnitNoError);
    EXPECT_EQ(renderOnce(), kUnitErrorNoConnection);

    ASSERT_EQ(graph.connectNodeInput(converter, 0, output, 0), kUnitNoError);
    ASSERT_EQ(graph.update(), kUnitNoError);
    EXPECT_EQ(renderOnce(), kUnitNoError);
    ASSERT_EQ(graph.removeNode(converter), kUnitNoError);
    EXPECT_EQ(renderOnce(), kUnitErrorNoConnection);
}

} // namespace
