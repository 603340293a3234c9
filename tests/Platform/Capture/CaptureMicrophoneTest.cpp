// Microphones of the test PulseAudio server: a 440 Hz tone played into
// "microphone_feed" arrives through a session as float buffers of the right
// frequency and level, stamped on the host clock.
#include "Platform/Capture/CaptureDevice.h"
#include "Platform/Capture/CaptureDeviceInput.h"
#include "Platform/Capture/CaptureSession.h"
#include "Platform/Foundation/HostClock.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "tests/Platform/Audio/HAL/PulseTestModules.h"
#include "tests/Platform/Capture/CaptureTestSupport.h"
#include "tests/support/VkTest.h"

#include <gtest/gtest.h>
#include <pulse/simple.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <mutex>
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
    // The level of the tone (a stop hands on the ring's last frames, a
    // buffer of any length).
    const auto levels = output->connectionWithMediaType(CaptureMediaType::Audio)->audioChannels();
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
    ASSERT_FALSE(levels.empty());
    EXPECT_NEAR(levels[0].averagePowerLevel, -9.03, 1.0);
    // The microphone is a remapped monitor whose sink pauses while the
    // stream lowers its latency: its times go on without a gap.
    const CaptureConnectionPtr connection = output->connectionWithMediaType(CaptureMediaType::Audio);
    EXPECT_EQ(connection->losses(CaptureLossCause::MicrophoneGap).buffers, 0u)
        << connection->lossSummary().toStdString();
    EXPECT_EQ(connection->losses(CaptureLossCause::MicrophoneStepBack).buffers, 0u)
        << connection->lossSummary().toStdString();
}

// A microphone unplugged while recording: the stream stays with its source
// (the server would otherwise move it to the default source, which carries
// a tone here, before any poll sees the unplug), so nothing of another
// source is delivered as this microphone's sound; the session announces the
// loss on the main queue, and stopping does not wait for the gone device.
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
    QVariantMap lostInfo;
    int lostCount = 0;
    ObservationToken lostToken = NotificationCenter::defaultCenter().addObserver(
        kCaptureSessionDeviceWasLostNotification, session, DispatchQueue::main(), [&](const Notification &notice) {
            EXPECT_TRUE(DispatchQueue::isMainThread());
            lostInfo = notice.userInfo();
            ++lostCount;
        });
    // The default source carries a tone: a moved stream would record it.
    CaptureTonePlayer player("microphone_feed", 440.0, 0.5);
    ASSERT_TRUE(session->startRunning());
    ASSERT_TRUE(vktest::waitUntil([&] { return delegate->takeSamples().size() >= 10; }, 10000));

    micModule.unload();
    ASSERT_TRUE(vktest::waitUntil([&] { return !microphone->isConnected(); }, 5000));
    ASSERT_TRUE(vktest::waitUntil([&] { return lostCount > 0; }, 5000)) << "the session announces the loss";
    EXPECT_EQ(lostInfo.value(kCaptureSessionLostDeviceUniqueIDKey).toString(), name);
    EXPECT_EQ(lostInfo.value(kCaptureSessionLostMediaTypeKey).toString(), QStringLiteral("soun"));
    vktest::spinEventLoop(500);
    const std::size_t afterUnplug = delegate->takeSamples().size();
    vktest::spinEventLoop(1000);
    EXPECT_EQ(delegate->takeSamples().size(), afterUnplug) << "no buffer arrives once the microphone is gone";
    session->stopRunning();
    EXPECT_EQ(lostCount, 1);
    // Nothing was played into the unplugged microphone: every buffer is silent.
    float loudest = 0;
    for (const SampleBufferPtr &sample : delegate->takeSamples()) {
        const auto *data = reinterpret_cast<const float *>(sample->audioData().constData());
        const std::int64_t values = sample->numSamples() * sample->formatDescription()->channelCount();
        for (std::int64_t i = 0; i < values; ++i)
            loudest = std::max(loudest, std::fabs(data[i]));
    }
    EXPECT_LT(loudest, 0.01f) << "sound of another source reached the track";
}

namespace {

// An output that holds up the microphone's delivery thread on its first
// buffer until `release` says so, and keeps every buffer it is handed.
class CaptureStallingAudioOutput final : public CaptureOutput
{
public:
    CaptureMediaType mediaType() const override { return CaptureMediaType::Audio; }
    void deliver(const SampleBufferPtr &sample, const CaptureConnectionPtr &connection) override
    {
        CaptureOutput::deliver(sample, connection);
        {
            std::lock_guard lock(m_mutex);
            m_samples.push_back(sample);
            m_arrivals.push_back(HostClock::now());
        }
        if (!m_stalled.exchange(true)) {
            m_stallStarted.store(true);
            while (!release())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    std::vector<SampleBufferPtr> samples()
    {
        std::lock_guard lock(m_mutex);
        return m_samples;
    }
    std::vector<HostClock::Ticks> arrivals()
    {
        std::lock_guard lock(m_mutex);
        return m_arrivals;
    }
    bool stallStarted() const { return m_stallStarted.load(); }

    std::function<bool()> release;

private:
    std::mutex m_mutex;
    std::vector<SampleBufferPtr> m_samples;
    std::vector<HostClock::Ticks> m_arrivals;
    std::atomic<bool> m_stalled {false};
    std::atomic<bool> m_stallStarted {false};
};

CaptureDevicePtr captureTestMicrophone()
{
    for (const CaptureDevicePtr &device : CaptureDevice::devicesWithMediaType(CaptureMediaType::Audio))
        if (device->localizedName() == QStringLiteral("Microphone"))
            return device;
    return nullptr;
}

double captureSecondsOf(const SampleBufferPtr &sample)
{
    return double(sample->presentationTimeStamp().convertScale(1000000000).value()) / 1e9;
}

} // namespace

// The delivery thread held up longer than the ring lasts (about 2.7 s):
// the frames overwritten are counted as a microphone overrun, and the
// buffer after them is stamped where its sound was captured, the lost time
// later.
TEST(CaptureMicrophonePulse, ARingOverrunIsCountedAndLaterSoundKeepsItsTime)
{
    VK_REQUIRE_PULSE();
    const CaptureDevicePtr microphone = captureTestMicrophone();
    ASSERT_TRUE(microphone);
    auto session = CaptureSession::create();
    auto output = std::make_shared<CaptureStallingAudioOutput>();
    HostClock::Ticks stallStart = 0; // the delivery thread's own
    output->release = [&stallStart] {
        if (stallStart == 0)
            stallStart = HostClock::now();
        return HostClock::now() - stallStart > 4 * HostClock::kTicksPerSecond;
    };
    session->addOutput(output);
    session->addInput(CaptureDeviceInput::deviceInputWithDevice(microphone));
    CaptureTonePlayer player("microphone_feed", 440.0, 0.5);
    ASSERT_TRUE(session->startRunning());
    ASSERT_TRUE(vktest::waitUntil([&] { return output->samples().size() >= 3; }, 15000));
    session->stopRunning();
    const CaptureConnectionPtr connection = output->connectionWithMediaType(CaptureMediaType::Audio);
    const CaptureLossCount lost = connection->losses(CaptureLossCause::MicrophoneOverrun);
    ASSERT_GE(lost.buffers, 1u) << "the overrun is counted";
    EXPECT_GT(lost.frames, 48000u / 2);
    const auto samples = output->samples();
    const auto arrivals = output->arrivals();
    // The first buffer after the stall comes after a gap of at least the
    // lost frames, and ends about when it was handed on (its sound was
    // captured just before), not seconds earlier.
    const SampleBufferPtr &first = samples[0];
    const SampleBufferPtr &next = samples[1];
    const double gap = captureSecondsOf(next) - (captureSecondsOf(first) + first->duration().seconds());
    EXPECT_GT(gap, double(lost.frames) / 48000.0 - 0.05);
    const double end = captureSecondsOf(next) + next->duration().seconds();
    EXPECT_NEAR(end, double(arrivals[1]) / 1e9, 0.3);
}

// A stop while the delivery thread is held up: the sound the ring holds by
// then still reaches the outputs before the stop returns.
TEST(CaptureMicrophonePulse, AStopHandsOnWhatTheRingStillHolds)
{
    VK_REQUIRE_PULSE();
    const CaptureDevicePtr microphone = captureTestMicrophone();
    ASSERT_TRUE(microphone);
    auto session = CaptureSession::create();
    auto output = std::make_shared<CaptureStallingAudioOutput>();
    std::atomic<HostClock::Ticks> stopSeen {0};
    output->release = [&] {
        // Held until the stop began, and a little while longer so that the
        // recording has ended when the thread goes on.
        if (session->isRunning())
            return false;
        HostClock::Ticks expected = 0;
        stopSeen.compare_exchange_strong(expected, HostClock::now());
        return HostClock::now() > stopSeen.load() + 300 * HostClock::kTicksPerMillisecond;
    };
    session->addOutput(output);
    session->addInput(CaptureDeviceInput::deviceInputWithDevice(microphone));
    CaptureTonePlayer player("microphone_feed", 440.0, 0.5);
    ASSERT_TRUE(session->startRunning());
    ASSERT_TRUE(vktest::waitUntil([&] { return output->stallStarted(); }, 15000));
    const HostClock::Ticks heldFrom = HostClock::now();
    // Held for a second and a half: what reaches the output is that, less
    // what the server still held at the stop and the aligner's corrections,
    // and always more than a second unless the ring's sound was lost.
    ASSERT_TRUE(
        vktest::waitUntil([&] { return HostClock::now() - heldFrom > 3 * HostClock::kTicksPerSecond / 2; }, 4000));
    const HostClock::Ticks stopAt = HostClock::now();
    session->stopRunning();
    const auto samples = output->samples();
    ASSERT_GE(samples.size(), 2u) << "the sound held in the ring at the stop was lost";
    const double lastEnd = captureSecondsOf(samples.back()) + samples.back()->duration().seconds();
    // Up to the stop, less what the server still held (its latency).
    EXPECT_GT(lastEnd, double(stopAt) / 1e9 - 0.5) << "the sound up to the stop reaches the output";
    std::int64_t frames = 0;
    for (const SampleBufferPtr &sample : samples)
        frames += sample->numSamples();
    EXPECT_GT(double(frames) / 48000.0, 1.0) << "the sound held up is delivered";
    // Nothing of the held sound was overwritten or dropped.
    const CaptureConnectionPtr connection = output->connectionWithMediaType(CaptureMediaType::Audio);
    EXPECT_EQ(connection->losses(CaptureLossCause::MicrophoneOverrun).buffers, 0u)
        << connection->lossSummary().toStdString();
    EXPECT_EQ(connection->losses(CaptureLossCause::MicrophoneStepBack).buffers, 0u)
        << connection->lossSummary().toStdString();
}
