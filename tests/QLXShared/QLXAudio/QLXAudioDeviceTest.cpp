// The hardware I/O wrapper and a recorded tone rendered through a graph of
// converter, varispeed and matrix mixer, against the test services'
// PulseAudio server: a 1 kHz tone played into "microphone_feed" is recorded
// from "microphone" into the engine's ring buffer and pulled through the
// graph.
#include "Platform/Audio/HAL/AudioDeviceNames.h"
#include "Platform/Audio/Units/HardwareIOUnit.h"
#include "Platform/Foundation/Exception.h"
#include "QLXShared/Source/Audio/AudioDevice.h"
#include "QLXShared/Source/Audio/QLXRingBuffer.h"
#include "QLXShared/Source/QLXAudio/QLXAUGraph.h"
#include "QLXShared/Source/QLXAudio/QLXAUHal.h"
#include "QLXShared/Source/QLXAudio/QLXAUVarispeed.h"
#include "QLXShared/Source/QLXAudio/QLXAudioConverter.h"
#include "QLXShared/Source/QLXAudio/QLXGenericOutput.h"
#include "QLXShared/Source/QLXAudio/QLXMatrixMixer.h"
#include "tests/Platform/Audio/Units/UnitTestSignals.h"
#include "tests/QLXShared/QLXAudio/AudioLogCapture.h"
#include "tests/support/VkTest.h"

#include <gtest/gtest.h>
#include <pulse/simple.h>

#include <atomic>
#include <mutex>
#include <thread>

using plat::AudioStreamFormat;

namespace {

constexpr double kRate = 48000;

std::shared_ptr<AudioDevice> deviceNamed(const char *pulseName)
{
    return AudioDevice::deviceForCoreAudioID(plat::audio::deviceForPulseName(QString::fromUtf8(pulseName)));
}

quint32 enableIO(QLXAUHal &hal, plat::UnitScope scope, quint32 element)
{
    quint32 value = 99;
    quint32 size = sizeof(value);
    EXPECT_EQ(hal.caAudioUnit()->getProperty(plat::kUnitPropertyEnableIO, scope, element, &value, &size), 0);
    return value;
}

TEST(QLXAUHal, EnablesOneSideAndBindsItsDevice)
{
    VK_REQUIRE_PULSE();
    const auto speakers = deviceNamed("speakers");
    const auto microphone = deviceNamed("microphone");
    ASSERT_TRUE(speakers);
    ASSERT_TRUE(microphone);

    auto playback = QLXAUHal::initWithDevice(speakers, false);
    EXPECT_EQ(playback->deviceIDToSet(), speakers->deviceID());
    playback->instantiateAudioUnit();
    EXPECT_EQ(enableIO(*playback, plat::UnitScope::Input, 1), 0u);
    EXPECT_EQ(enableIO(*playback, plat::UnitScope::Output, 0), 1u);
    ASSERT_TRUE(playback->device());
    EXPECT_EQ(playback->device()->deviceID(), speakers->deviceID());
    // One buffer size: the wrapper's, the unit's and the device model's.
    EXPECT_EQ(playback->bufferFrameSize(), speakers->bufferSizeInFrames());
    EXPECT_EQ(playback->bufferFrameSize(), 480u) << "10 ms at 48 kHz";

    auto recording = QLXAUHal::initWithDevice(microphone, true);
    recording->instantiateAudioUnit();
    EXPECT_EQ(enableIO(*recording, plat::UnitScope::Input, 1), 1u);
    EXPECT_EQ(enableIO(*recording, plat::UnitScope::Output, 0), 0u);
    EXPECT_EQ(recording->sourceOutputNumber(), 1u);

    // A playback unit cannot take a device without an output side.
    try {
        playback->setCurrentDevice(microphone);
        ADD_FAILURE() << "the microphone was accepted for playback";
    } catch (const plat::Exception &exception) {
        EXPECT_EQ(exception.reason(), QStringLiteral("Unable to setup the input/output device on the HAL, -10851"));
    }
    EXPECT_EQ(playback->deviceIDToSet(), speakers->deviceID());
    playback->enableIO(false);
    EXPECT_EQ(enableIO(*playback, plat::UnitScope::Input, 1), 0u);
    EXPECT_EQ(enableIO(*playback, plat::UnitScope::Output, 0), 0u);
}

TEST(QLXAUHal, ReadsTheFirstStreamFormatOfItsSide)
{
    VK_REQUIRE_PULSE();
    const auto speakers = deviceNamed("speakers");
    ASSERT_TRUE(speakers);
    auto graph = std::make_shared<QLXAUGraph>();
    auto playback = QLXAUHal::initWithAUGraphAndDevice(graph, speakers, false);
    const AudioStreamFormat format = playback->deviceAudioFormat(); // before the unit exists
    EXPECT_EQ(format.channelsPerFrame, 2u);
    EXPECT_EQ(format.sampleRate, kRate);
    EXPECT_EQ(format.formatID, plat::kAudioFormatLinearPCM);

    // The microphone has no output side: zeros, and the log says why.
    auto wrongSide = QLXAUHal::initWithDevice(deviceNamed("microphone"), false);
    AudioLogCapture log;
    const auto none = wrongSide->getFirstDeviceStreamDescription();
    EXPECT_EQ(*none, AudioStreamFormat());
    EXPECT_EQ(log.count(QStringLiteral("Won't describe streams for section 0")), 1);
    wrongSide->outputFormat(AudioStreamFormat::canonical(kRate, 2), 0);
    EXPECT_EQ(log.count(QStringLiteral("Set output format")), 0);
}

// What the engine's input queue does: the recording unit's input callback
// renders what arrived and stores it in the ring under the queue's lock;
// the graph's converter fetches from the ring.
struct InputQueue
{
    QLXAUHal *hal = nullptr;
    plat::AudioPlaneStorage planes;
    std::mutex lock;
    QLXRingBuffer ring;
    qint64 readTime = -1;
    std::atomic<quint64> stored {0};

    static plat::UnitStatus arrived(void *refCon, plat::UnitRenderFlags *, const plat::UnitRenderTime *time,
                                    quint32 bus, quint32 frames, plat::AudioPlaneList *)
    {
        auto *queue = static_cast<InputQueue *>(refCon);
        plat::AudioPlaneList &data = queue->planes.prepare(frames);
        plat::UnitRenderFlags flags = 0;
        if (queue->hal->audioUnit()->render(&flags, *time, bus, frames, data) != plat::kUnitNoError)
            return plat::kUnitNoError;
        std::lock_guard<std::mutex> hold(queue->lock);
        if (queue->ring.Store(&data, frames, qint64(time->sampleTime)) == 0)
            queue->stored += frames;
        return plat::kUnitNoError;
    }

    static plat::UnitStatus fetch(void *refCon, plat::UnitRenderFlags *, const plat::UnitRenderTime *, quint32,
                                  quint32 frames, plat::AudioPlaneList *data)
    {
        auto *queue = static_cast<InputQueue *>(refCon);
        std::lock_guard<std::mutex> hold(queue->lock);
        qint64 start = 0, end = 0;
        queue->ring.GetTimeBounds(start, end);
        if (queue->readTime < 0)
            queue->readTime = start;
        const qint32 result = queue->ring.Fetch(data, frames, queue->readTime);
        queue->readTime += frames;
        return result == 0 ? plat::kUnitNoError : plat::kUnitErrorCannotDoInCurrentContext;
    }
};

TEST(QLXAudioGraph, RecordedToneComesThroughConverterVarispeedAndMixer)
{
    VK_REQUIRE_PULSE();
    const auto microphone = deviceNamed("microphone");
    ASSERT_TRUE(microphone);
    const AudioStreamFormat recorded = AudioStreamFormat::canonical(kRate, 1);
    const AudioStreamFormat processed = AudioStreamFormat::canonical(44100, 2);

    auto hal = QLXAUHal::initWithDevice(microphone, true);
    hal->instantiateAudioUnit();
    hal->setOutputFormat(recorded, 1);
    InputQueue queue;
    queue.hal = hal.get();
    ASSERT_TRUE(queue.planes.allocate(recorded, 4096));
    queue.ring.Allocate(1, sizeof(float), 1 << 18);
    hal->setInputCallback(&InputQueue::arrived, &queue);
    hal->audioUnitInitialize();

    auto graph = std::make_shared<QLXAUGraph>();
    auto converter = QLXAudioConverter::initWithAUGraph(graph);
    auto varispeed = QLXAUVarispeed::initWithAUGraph(graph);
    auto mixer = QLXMatrixMixer::initWithAUGraph(graph);
    auto output = QLXGenericOutput::initWithAUGraph(graph);
    graph->open();
    for (const auto &unit : std::vector<std::shared_ptr<QLXAUClass>> {converter, varispeed, mixer, output})
        unit->instantiateAudioUnit();
    converter->setInputAudioFormat(recorded);
    converter->setOutputAudioFormat(AudioStreamFormat::canonical(44100, 1));
    varispeed->setOutputAudioFormat(AudioStreamFormat::canonical(44100, 1));
    mixer->setOutputAudioFormat(processed);
    output->setInputAudioFormat(processed);
    output->setOutputAudioFormat(processed);
    converter->setRenderCallback(&InputQueue::fetch, &queue);
    converter->connectTo(varispeed);
    varispeed->connectTo(mixer);
    mixer->connectTo(output);
    graph->initialize();
    mixer->defaultInitialization();
    mixer->setupCrosspoint(0, 1, 1.0f); // mono to both sides
    varispeed->setRate(1.5);

    {
        std::atomic<bool> stop {false};
        std::thread player([&] {
            const pa_sample_spec spec {PA_SAMPLE_FLOAT32LE, quint32(kRate), 1};
            int error = 0;
            pa_simple *out = pa_simple_new(nullptr, "vk-tests", PA_STREAM_PLAYBACK, "microphone_feed", "tone", &spec,
                                           nullptr, nullptr, &error);
            if (!out)
                return;
            std::vector<float> block(4800);
            long long n = 0;
            while (!stop) {
                for (float &x : block)
                    x = 0.5f * float(std::sin(2.0 * std::numbers::pi * 1000.0 * double(n++) / kRate));
                pa_simple_write(out, block.data(), block.size() * sizeof(float), &error);
            }
            pa_simple_free(out);
        });
        hal->audioUnitStart();
        EXPECT_TRUE(vktest::waitUntil([&] { return queue.stored.load() >= quint64(kRate * 3); }, 15000));
        hal->audioUnitStop();
        stop = true;
        player.join();
    }

    // Skip the first second (the tone reaching the microphone), then render
    // what the graph makes of the next 1.5 s of recording.
    queue.readTime = -1;
    {
        std::lock_guard<std::mutex> hold(queue.lock);
        qint64 start = 0, end = 0;
        queue.ring.GetTimeBounds(start, end);
        queue.readTime = end - qint64(kRate * 1.5);
    }
    plat::AudioPlaneStorage storage;
    ASSERT_TRUE(storage.allocate(processed, 512));
    std::vector<float> left;
    std::vector<float> right;
    for (int block = 0; block < 80; ++block) {
        plat::AudioPlaneList &data = storage.prepare(512);
        ASSERT_EQ(output->audioUnit()->render(nullptr, plat::UnitRenderTime {double(block) * 512, 0}, 0, 512, data),
                  plat::kUnitNoError);
        const auto l = unittest::channelSamples(processed, data, 0, 512);
        const auto r = unittest::channelSamples(processed, data, 1, 512);
        left.insert(left.end(), l.begin(), l.end());
        right.insert(right.end(), r.begin(), r.end());
    }
    const std::vector<float> steady(left.begin() + 4096, left.end());
    EXPECT_GT(unittest::tonePower(steady, 1500, 44100), 0.01);
    EXPECT_NEAR(unittest::estimateFrequency(steady, 44100), 1500.0, 10.0);
    EXPECT_EQ(left, right);
}

} // namespace
