// Microphones of the test PulseAudio server: a 440 Hz tone played into
// "microphone_feed" arrives through a session as float buffers of the right
// frequency and level, stamped on the host clock.
#include "Platform/Capture/CaptureDevice.h"
#include "Platform/Capture/CaptureDeviceInput.h"
#include "Platform/Capture/CaptureSession.h"
#include "Platform/Foundation/HostClock.h"
#include "tests/Platform/Audio/HAL/PulseTestModules.h"
#include "tests/Platform/Capture/CaptureTestSupport.h"
#include "tests/support/VkTest.h"

#include <gtest/gtest.h>
#include <pulse/simple.h>

#include <atomic>
#include <cmath>
#include <numbers>
#include <thread>

using namespace plat;
using capturetest::RecordingDelegate;

namespace {

// Plays a tone into a sink until destroyed.
class CaptureTonePlayer
{
public:
    CaptureTonePlayer(const char *sink, double frequency, double amplitude)
        : m_thread([=, this] { play(sink, frequency, amplitude); })
    {}
    ~CaptureTonePlayer()
    {
        m_stop = true;
        m_thread.join();
    }

private:
    void play(const char *sink, double frequency, double amplitude)
    {
        const pa_sample_spec spec {PA_SAMPLE_FLOAT32LE, 48000, 1};
        int error = 0;
        pa_simple *out = pa_simple_new(nullptr, "vk-capture-tests", PA_STREAM_PLAYBACK, sink, "tone", &spec, nullptr,
                                       nullptr, &error);
        if (!out)
            return;
        std::vector<float> block(2400);
        long long n = 0;
        while (!m_stop) {
            for (float &x : block)
                x = float(amplitude * std::sin(2.0 * std::numbers::pi * frequency * double(n++) / 48000.0));
            if (pa_simple_write(out, block.data(), block.size() * sizeof(float), &error) < 0)
                break;
        }
        pa_simple_free(out);
    }

    std::atomic<bool> m_stop {false};
    std::thread m_thread;
};

// Zero crossings upwards per second of the first channel.
double captureEstimateFrequency(const std::vector<float> &mono, double rate)
{
    int crossings = 0;
    std::size_t first = 0;
    std::size_t last = 0;
    for (std::size_t i = 1; i < mono.size(); ++i) {
        if (mono[i - 1] < 0 && mono[i] >= 0) {
            if (crossings == 0)
                first = i;
            last = i;
            ++crossings;
        }
    }
    return crossings > 1 ? double(crossings - 1) * rate / double(last - first) : 0;
}

} // namespace

TEST(CaptureMicrophonePulse, ToneArrivesWithItsFrequencyAndLevel)
{
    VK_REQUIRE_PULSE();
    CaptureDevicePtr microphone;
    for (const CaptureDevicePtr &device : CaptureDevice::devicesWithMediaType(CaptureMediaType::Audio)) {
        if (device->localizedName() == QStringLiteral("Microphone"))
            microphone = device;
    }
    ASSERT_TRUE(microphone);
    EXPECT_EQ(CaptureDevice::defaultDeviceWithMediaType(CaptureMediaType::Audio), microphone);
    EXPECT_EQ(CaptureDevice::deviceWithUniqueID(microphone->uniqueID()), microphone) << "one object per device";

    auto session = CaptureSession::create();
    auto output = std::make_shared<CaptureAudioDataOutput>();
    auto delegate = std::make_shared<RecordingDelegate>();
    output->setSampleBufferDelegate(delegate, DispatchQueue::createSerial(QStringLiteral("capture.test.mic")));
    session->addOutput(output);
    session->addInput(CaptureDeviceInput::deviceInputWithDevice(microphone));

    CaptureTonePlayer player("microphone_feed", 440.0, 0.5);
    const HostClock::Ticks started = HostClock::now();
    ASSERT_TRUE(session->startRunning());
    std::vector<float> mono;
    double rate = 0;
    SampleBufferPtr previous;
    ASSERT_TRUE(vktest::waitUntil(
        [&] {
            std::int64_t frames = 0;
            for (const SampleBufferPtr &sample : delegate->takeSamples())
                frames += sample->numSamples();
            return frames >= 48000 * 3;
        },
        15000));
    session->stopRunning();
    const auto samples = delegate->takeSamples();
    for (const SampleBufferPtr &sample : samples) {
        const FormatDescriptionPtr &format = sample->formatDescription();
        ASSERT_EQ(format->sampleFormat(), FormatDescription::AudioSampleFormat::Float32);
        rate = format->sampleRate();
        const int channels = format->channelCount();
        const auto *data = reinterpret_cast<const float *>(sample->audioData().constData());
        for (std::int64_t i = 0; i < sample->numSamples(); ++i)
            mono.push_back(data[i * channels]);
        if (previous) {
            EXPECT_GE(sample->presentationTimeStamp(), previous->presentationTimeStamp()) << "times never go back";
        }
        previous = sample;
    }
    EXPECT_EQ(rate, 48000);
    EXPECT_GE(samples.front()->presentationTimeStamp().convertScale(1000000000).value(),
              std::int64_t(started) - 1000000000);
    // The last two seconds, after the tone settled.
    const std::vector<float> tail(mono.end() - 96000, mono.end());
    EXPECT_NEAR(captureEstimateFrequency(tail, 48000), 440.0, 2.0);
    double sumOfSquares = 0;
    for (float x : tail)
        sumOfSquares += double(x) * x;
    EXPECT_NEAR(std::sqrt(sumOfSquares / double(tail.size())), 0.5 / std::sqrt(2.0), 0.03);
    const auto levels = output->connectionWithMediaType(CaptureMediaType::Audio)->audioChannels();
    ASSERT_FALSE(levels.empty());
    EXPECT_NEAR(levels[0].averagePowerLevel, -9.03, 1.0);
}

// A microphone unplugged while recording: the server would move the stream
// to its default source, but nothing of that other source is delivered as
// this microphone's sound, and stopping does not wait for the gone device.
TEST(CaptureMicrophonePulse, AnUnpluggedMicrophoneDeliversNothingMore)
{
    VK_REQUIRE_PULSE();
    const QString feed = pulsetest::uniqueName(QStringLiteral("capture_unplug_feed"));
    const QString name = pulsetest::uniqueName(QStringLiteral("capture_unplug_mic"));
    pulsetest::ScopedModule feedModule(pulsetest::nullSinkArguments(feed));
    pulsetest::ScopedModule micModule({QStringLiteral("module-remap-source"), QStringLiteral("source_name=") + name,
                                       QStringLiteral("master=") + feed + QStringLiteral(".monitor")});
    ASSERT_TRUE(feedModule.isLoaded() && micModule.isLoaded());
    CaptureDevicePtr microphone;
    ASSERT_TRUE(vktest::waitUntil([&] { return bool(microphone = CaptureDevice::deviceWithUniqueID(name)); }, 10000));

    auto session = CaptureSession::create();
    auto output = std::make_shared<CaptureAudioDataOutput>();
    auto delegate = std::make_shared<RecordingDelegate>();
    output->setSampleBufferDelegate(delegate, DispatchQueue::createSerial(QStringLiteral("capture.test.unplug")));
    session->addOutput(output);
    session->addInput(CaptureDeviceInput::deviceInputWithDevice(microphone));
    // The default source carries a tone: a moved stream would record it.
    CaptureTonePlayer player("microphone_feed", 440.0, 0.5);
    ASSERT_TRUE(session->startRunning());
    ASSERT_TRUE(vktest::waitUntil([&] { return delegate->takeSamples().size() >= 10; }, 10000));

    micModule.unload();
    ASSERT_TRUE(vktest::waitUntil([&] { return !microphone->isConnected(); }, 5000));
    vktest::spinEventLoop(500);
    const std::size_t afterUnplug = delegate->takeSamples().size();
    vktest::spinEventLoop(1000);
    EXPECT_EQ(delegate->takeSamples().size(), afterUnplug) << "no buffer arrives once the microphone is gone";
    session->stopRunning();
}
