// The hardware I/O unit against the test services' PulseAudio server: a tone
// played into "microphone_feed" is recorded from "microphone"; a tone the
// unit plays to "speakers" is heard on its monitor.
#include "Platform/Audio/HAL/AudioDeviceNames.h"
#include "Platform/Audio/HAL/AudioHardware.h"
#include "Platform/Audio/Units/HardwareIOUnit.h"
#include "Platform/Audio/Units/UnitComponent.h"
#include "tests/Platform/Audio/HAL/PulseTestModules.h"
#include "tests/Platform/Audio/Units/UnitTestSignals.h"
#include "tests/support/VkTest.h"

#include <gtest/gtest.h>
#include <pulse/error.h>
#include <pulse/simple.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

using namespace plat;

namespace {

constexpr double kRate = 48000;

std::shared_ptr<ProcessingUnit> makeHardwareUnit()
{
    return UnitComponent::find({kUnitTypeOutput, kUnitSubTypeHardwareIO, kUnitManufacturerBuiltIn, 0, 0})
        ->instantiate();
}

// Plays a 1 kHz tone into a sink until destroyed.
class TonePlayer
{
public:
    explicit TonePlayer(const char *sink)
        : m_thread([this, sink] { play(sink); })
    {}
    ~TonePlayer()
    {
        m_stop = true;
        m_thread.join();
    }

private:
    void play(const char *sink)
    {
        const pa_sample_spec spec {PA_SAMPLE_FLOAT32LE, quint32(kRate), 1};
        int error = 0;
        pa_simple *out = pa_simple_new(nullptr, "vk-tests", PA_STREAM_PLAYBACK, sink, "tone", &spec, nullptr, nullptr,
                                       &error);
        if (!out)
            return;
        std::vector<float> block(4800);
        long long n = 0;
        while (!m_stop) {
            for (float &x : block)
                x = 0.5f * float(std::sin(2.0 * std::numbers::pi * 1000.0 * double(n++) / kRate));
            if (pa_simple_write(out, block.data(), block.size() * sizeof(float), &error) < 0)
                break;
        }
        pa_simple_free(out);
    }

    std::atomic<bool> m_stop {false};
    std::thread m_thread;
};

// Collects what the unit recorded, from its input callback.
struct Recorder
{
    ProcessingUnit *unit = nullptr;
    AudioPlaneStorage planes;
    std::vector<float> samples = std::vector<float>(size_t(kRate) * 4);
    std::atomic<size_t> count {0};
    std::atomic<int> failures {0};

    static UnitStatus arrived(void *refCon, UnitRenderFlags *, const UnitRenderTime *time, quint32 bus, quint32 frames,
                              AudioPlaneList *)
    {
        auto *self = static_cast<Recorder *>(refCon);
        AudioPlaneList &data = self->planes.prepare(frames);
        UnitRenderFlags flags = 0;
        if (self->unit->render(&flags, *time, bus, frames, data) != kUnitNoError) {
            ++self->failures;
            return kUnitNoError;
        }
        const size_t at = self->count.load();
        const size_t take = std::min<size_t>(frames, self->samples.size() - at);
        std::memcpy(self->samples.data() + at, data[0].data, take * sizeof(float));
        self->count.store(at + take);
        return kUnitNoError;
    }
};

TEST(HardwareIOUnit, RecordsTheMicrophone)
{
    VK_REQUIRE_PULSE();
    const quint32 microphone = audio::deviceForPulseName(QStringLiteral("microphone"));
    ASSERT_NE(microphone, 0u);
    auto unit = makeHardwareUnit();
    ASSERT_EQ(unit->setPropertyValue(kUnitPropertyEnableIO, UnitScope::Input, 1, quint32(1)), kUnitNoError);
    ASSERT_EQ(unit->setPropertyValue(kUnitPropertyEnableIO, UnitScope::Output, 0, quint32(0)), kUnitNoError);
    ASSERT_EQ(unit->setPropertyValue(kUnitPropertyCurrentDevice, UnitScope::Global, 0, microphone), kUnitNoError);
    EXPECT_EQ(unit->streamFormat(UnitScope::Input, 1).sampleRate, kRate) << "the device's own format";
    ASSERT_EQ(unit->setStreamFormat(UnitScope::Output, 1, AudioStreamFormat::canonical(kRate, 1)), kUnitNoError);
    Recorder recorder;
    recorder.unit = unit.get();
    ASSERT_TRUE(recorder.planes.allocate(AudioStreamFormat::canonical(kRate, 1), 4096));
    ASSERT_EQ(unit->setPropertyValue(kUnitPropertySetInputCallback, UnitScope::Global, 0,
                                     UnitRenderCallbackRecord {&Recorder::arrived, &recorder}),
              kUnitNoError);
    ASSERT_EQ(unit->initialize(), kUnitNoError);
    EXPECT_EQ(unit->setPropertyValue(kUnitPropertyEnableIO, UnitScope::Input, 1, quint32(0)), kUnitErrorInitialized);

    TonePlayer player("microphone_feed");
    ASSERT_EQ(unit->start(), kUnitNoError);
    ASSERT_TRUE(vktest::waitUntil([&] { return recorder.count.load() >= size_t(kRate * 2); }, 15000));
    unit->stop();
    EXPECT_EQ(recorder.failures.load(), 0);
    const std::vector<float> last(recorder.samples.begin() + qsizetype(kRate),
                                  recorder.samples.begin() + qsizetype(kRate * 2));
    EXPECT_GT(unittest::tonePower(last, 1000, kRate), 0.01);
    EXPECT_NEAR(unittest::estimateFrequency(last, kRate), 1000.0, 5.0);
}

TEST(HardwareIOUnit, PlaysToTheSpeakers)
{
    VK_REQUIRE_PULSE();
    // The speakers as the test services made them: a test before this one
    // that left them quieter or muted keeps the tone from the monitor.
    ASSERT_EQ(pulsetest::sinkVolumes(QStringLiteral("speakers")),
              QStringList({QStringLiteral("65536"), QStringLiteral("65536")}))
        << "an earlier test left the speakers' volume changed";
    ASSERT_EQ(pulsetest::sinkMute(QStringLiteral("speakers")), QStringLiteral("no"))
        << "an earlier test left the speakers muted";
    const quint32 speakers = audio::deviceForPulseName(QStringLiteral("speakers"));
    ASSERT_NE(speakers, 0u);
    auto unit = makeHardwareUnit();
    ASSERT_EQ(unit->setPropertyValue(kUnitPropertyCurrentDevice, UnitScope::Global, 0, speakers), kUnitNoError);
    unittest::SineSource source;
    source.format = AudioStreamFormat::canonical(44100, 2);
    ASSERT_EQ(unit->setStreamFormat(UnitScope::Input, 0, source.format), kUnitNoError);
    ASSERT_EQ(unit->setPropertyValue(kUnitPropertySetRenderCallback, UnitScope::Input, 0,
                                     UnitRenderCallbackRecord {&unittest::SineSource::render, &source}),
              kUnitNoError);
    ASSERT_EQ(unit->initialize(), kUnitNoError);

    const pa_sample_spec spec {PA_SAMPLE_FLOAT32LE, quint32(kRate), 1};
    int error = 0;
    pa_simple *monitor = pa_simple_new(nullptr, "vk-tests", PA_STREAM_RECORD, "speakers.monitor", "monitor", &spec,
                                       nullptr, nullptr, &error);
    ASSERT_NE(monitor, nullptr) << pa_strerror(error);
    ASSERT_EQ(unit->start(), kUnitNoError);
    // Wait for the tone, then keep a second of what the monitor hears. A
    // loaded server can take seconds to start a new stream: the monitor
    // listens for up to 30 s of sound.
    std::vector<float> block(size_t(kRate / 100));
    std::vector<float> heard;
    for (int i = 0; i < 3000 && heard.size() < size_t(kRate); ++i) {
        ASSERT_EQ(pa_simple_read(monitor, block.data(), block.size() * sizeof(float), &error), 0) << pa_strerror(error);
        if (!heard.empty() || unittest::tonePower(block, 1000, kRate) > 0.01)
            heard.insert(heard.end(), block.begin(), block.end());
    }
    unit->stop();
    pa_simple_free(monitor);
    ASSERT_EQ(heard.size(), size_t(kRate)) << "the tone never reached the speakers";
    // A loaded machine may starve the playback stream now and then: the
    // server plays silence until the next block arrives, which is the
    // underrun every real-time player risks, not a wrong tone. Measure the
    // tone where it plays on without a dropout, for at least a tenth of a
    // second: in pieces of half a period, whatever their phase, the tone of
    // amplitude 0.5 has an RMS of 0.35, and one half silent stays below 0.25.
    const std::vector<float> steady = unittest::longestSoundingStretch(heard, size_t(kRate / 2000), 0.25);
    std::printf("longest stretch without a dropout: %zu of %zu frames (%.1f Hz; with the dropouts %.1f Hz)\n",
                steady.size(), heard.size(), unittest::estimateFrequency(steady, kRate),
                unittest::estimateFrequency(heard, kRate));
    ASSERT_GE(steady.size(), size_t(kRate / 10));
    EXPECT_GT(unittest::tonePower(steady, 1000, kRate), 0.03);
    EXPECT_NEAR(unittest::estimateFrequency(steady, kRate), 1000.0, 10.0);
    EXPECT_GT(source.framesPulled, 0u);
}

TEST(HardwareIOUnit, RefusesDevicesWithoutTheEnabledSide)
{
    VK_REQUIRE_PULSE();
    auto unit = makeHardwareUnit();
    const quint32 microphone = audio::deviceForPulseName(QStringLiteral("microphone"));
    ASSERT_NE(microphone, 0u);
    // Playing is on: a device with no output side is refused, as are unknown ids.
    EXPECT_EQ(unit->setPropertyValue(kUnitPropertyCurrentDevice, UnitScope::Global, 0, microphone),
              kUnitErrorInvalidPropertyValue);
    EXPECT_EQ(unit->setPropertyValue(kUnitPropertyCurrentDevice, UnitScope::Global, 0, quint32(0)),
              kUnitErrorInvalidPropertyValue);
    EXPECT_EQ(unit->setPropertyValue(kUnitPropertyCurrentDevice, UnitScope::Global, 0, quint32(0x7777)),
              kUnitErrorInvalidPropertyValue);
    quint32 current = 1;
    ASSERT_EQ(unit->getPropertyValue(kUnitPropertyCurrentDevice, UnitScope::Global, 0, current), kUnitNoError);
    EXPECT_EQ(current, 0u);
    EXPECT_EQ(unit->setStreamFormat(UnitScope::Output, 0, AudioStreamFormat::canonical(kRate, 2)),
              kUnitErrorPropertyNotWritable);
    EXPECT_EQ(unit->setStreamFormat(UnitScope::Input, 0, AudioStreamFormat::linearPCM(kRate, 2, 16, false, true)),
              kUnitErrorFormatNotSupported);
}

// Counts the input callback's blocks without reading them.
struct HardwareIOBlockCounter
{
    std::atomic<quint64> frames {0};
    std::atomic<quint32> largest {0};
    static UnitStatus arrived(void *refCon, UnitRenderFlags *, const UnitRenderTime *, quint32, quint32 frames,
                              AudioPlaneList *)
    {
        auto *self = static_cast<HardwareIOBlockCounter *>(refCon);
        self->frames += frames;
        if (frames > self->largest.load())
            self->largest.store(frames);
        return kUnitNoError;
    }
};

// While another thread keeps rendering bus 1 (zero frames: it holds the
// render gate without consuming anything), every recorded block must still
// reach the ring: read back afterwards, the tone has no silent gaps.
TEST(HardwareIOUnit, RecordingKeepsEveryBlockWhileBus1Renders)
{
    VK_REQUIRE_PULSE();
    const quint32 microphone = audio::deviceForPulseName(QStringLiteral("microphone"));
    ASSERT_NE(microphone, 0u);
    auto unit = makeHardwareUnit();
    ASSERT_EQ(unit->setPropertyValue(kUnitPropertyEnableIO, UnitScope::Input, 1, quint32(1)), kUnitNoError);
    ASSERT_EQ(unit->setPropertyValue(kUnitPropertyEnableIO, UnitScope::Output, 0, quint32(0)), kUnitNoError);
    ASSERT_EQ(unit->setPropertyValue(kUnitPropertyCurrentDevice, UnitScope::Global, 0, microphone), kUnitNoError);
    const AudioStreamFormat mono = AudioStreamFormat::canonical(kRate, 1);
    ASSERT_EQ(unit->setStreamFormat(UnitScope::Output, 1, mono), kUnitNoError);
    HardwareIOBlockCounter counter;
    ASSERT_EQ(unit->setPropertyValue(kUnitPropertySetInputCallback, UnitScope::Global, 0,
                                     UnitRenderCallbackRecord {&HardwareIOBlockCounter::arrived, &counter}),
              kUnitNoError);
    ASSERT_EQ(unit->initialize(), kUnitNoError);

    TonePlayer player("microphone_feed");
    ASSERT_EQ(unit->start(), kUnitNoError);
    ASSERT_TRUE(vktest::waitUntil([&] { return counter.frames.load() >= quint64(kRate / 2); }, 15000));

    std::atomic<bool> stop {false};
    std::atomic<quint64> renders {0};
    std::thread reader([&] {
        AudioPlaneStorage empty;
        empty.allocate(mono, 16);
        AudioPlaneList &none = empty.prepare(0);
        while (!stop.load()) {
            UnitRenderFlags flags = 0;
            unit->render(&flags, UnitRenderTime {0, 0}, 1, 0, none);
            ++renders;
        }
    });
    const quint64 before = counter.frames.load();
    const bool recorded = vktest::waitUntil([&] { return counter.frames.load() >= before + quint64(kRate); }, 15000);
    stop = true;
    reader.join();
    unit->stop();
    ASSERT_TRUE(recorded);
    ASSERT_GT(renders.load(), 1000u);

    // The reader pinned the read position long ago: reading now starts at the
    // oldest frame the ring still holds and runs to the newest.
    AudioPlaneStorage storage;
    ASSERT_TRUE(storage.allocate(mono, 480));
    quint64 toneFrames = 0;
    bool gap = false;
    for (int chunk = 0; chunk < 200 && !gap; ++chunk) {
        AudioPlaneList &data = storage.prepare(480);
        UnitRenderFlags flags = 0;
        ASSERT_EQ(unit->render(&flags, UnitRenderTime {0, 0}, 1, 480, data), kUnitNoError);
        const auto *samples = static_cast<const float *>(data[0].data);
        for (quint32 i = 0, zeros = 0; i < 480 && !gap; ++i) {
            zeros = samples[i] == 0.0f ? zeros + 1 : 0;
            gap = zeros == 8;
            toneFrames += gap ? 0 : 1;
        }
    }
    EXPECT_GE(toneFrames, 30000u) << "a silent gap after " << toneFrames << " frames: a recorded block was dropped";
}

// The unit, the hardware layer's device and the stream's callbacks agree on
// one buffer size: the device's (10 ms) at first, and what the unit is told.
TEST(HardwareIOUnit, BufferFrameSizeIsTheDevicesAndBoundsEveryCallback)
{
    VK_REQUIRE_PULSE();
    const quint32 speakers = audio::deviceForPulseName(QStringLiteral("speakers"));
    ASSERT_NE(speakers, 0u);
    const audio::PropertyAddress frameSize {audio::selector::kBufferFrameSize, audio::kScopeGlobal,
                                            audio::kElementMaster};
    const auto deviceFrames = [&] {
        quint32 frames = 0;
        quint32 size = sizeof(frames);
        audio::AudioHardware::getPropertyData(speakers, frameSize, 0, nullptr, &size, &frames);
        return frames;
    };
    const quint32 original = deviceFrames();
    EXPECT_EQ(original, 480u) << "10 ms at 48 kHz";

    auto unit = makeHardwareUnit();
    ASSERT_EQ(unit->setPropertyValue(kUnitPropertyCurrentDevice, UnitScope::Global, 0, speakers), kUnitNoError);
    quint32 frames = 0;
    ASSERT_EQ(unit->getPropertyValue(kUnitPropertyBufferFrameSize, UnitScope::Global, 0, frames), kUnitNoError);
    EXPECT_EQ(frames, original);
    ASSERT_EQ(unit->setPropertyValue(kUnitPropertyBufferFrameSize, UnitScope::Global, 0, quint32(256)), kUnitNoError);
    EXPECT_EQ(deviceFrames(), 256u) << "the device takes the unit's size";

    struct LargestPull
    {
        std::atomic<quint32> largest {0};
        std::atomic<quint32> pulls {0};
        static UnitStatus render(void *refCon, UnitRenderFlags *, const UnitRenderTime *, quint32, quint32 frames,
                                 AudioPlaneList *data)
        {
            auto *self = static_cast<LargestPull *>(refCon);
            data->zeroData();
            if (frames > self->largest.load())
                self->largest.store(frames);
            ++self->pulls;
            return kUnitNoError;
        }
    } pull;
    ASSERT_EQ(unit->setStreamFormat(UnitScope::Input, 0, AudioStreamFormat::canonical(kRate, 2)), kUnitNoError);
    ASSERT_EQ(unit->setPropertyValue(kUnitPropertySetRenderCallback, UnitScope::Input, 0,
                                     UnitRenderCallbackRecord {&LargestPull::render, &pull}),
              kUnitNoError);
    ASSERT_EQ(unit->initialize(), kUnitNoError);
    ASSERT_EQ(unit->start(), kUnitNoError);
    const bool pulled = vktest::waitUntil([&] { return pull.pulls.load() >= 20; }, 10000);
    unit->stop();
    unit->uninitialize();
    audio::AudioHardware::setPropertyData(speakers, frameSize, 0, nullptr, sizeof(original), &original);
    ASSERT_TRUE(pulled);
    EXPECT_LE(pull.largest.load(), 256u);
    EXPECT_GT(pull.largest.load(), 0u);
}

} // namespace
