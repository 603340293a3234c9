// The capture device's input is the monitor of a null sink: what the sink
// plays, recorded. A steady tone played into the sink must come out as one
// unbroken run of sound on the host clock: no gap of silence and no sound
// dropped, whatever the sink's buffering and the streams that join it.
#include "Platform/Audio/HAL/AudioDeviceNames.h"
#include "Platform/Capture/CaptureConnection.h"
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
#include <optional>
#include <thread>

using namespace plat;
using capturetest::RecordingDelegate;

namespace {

// Plays a 440 Hz tone into a sink until destroyed, with the server's
// buffering or with a buffer of `bufferMs` (as an application that wants
// its sound heard soon asks for).
class MonitorTonePlayer
{
public:
    MonitorTonePlayer(QByteArray sink, int bufferMs)
        : m_sink(std::move(sink))
        , m_thread([this, bufferMs] { play(bufferMs); })
    {}
    ~MonitorTonePlayer()
    {
        m_stop = true;
        m_thread.join();
    }
    bool playing() const { return m_written.load() > 0; }
    bool failed() const { return m_failed.load(); }

private:
    void play(int bufferMs)
    {
        const pa_sample_spec spec {PA_SAMPLE_FLOAT32LE, 48000, 1};
        pa_buffer_attr attributes;
        attributes.maxlength = std::uint32_t(-1);
        attributes.tlength = std::uint32_t(pa_usec_to_bytes(pa_usec_t(bufferMs) * 1000, &spec));
        attributes.prebuf = std::uint32_t(-1);
        attributes.minreq = std::uint32_t(pa_usec_to_bytes(10000, &spec));
        attributes.fragsize = std::uint32_t(-1);
        int error = 0;
        pa_simple *out = pa_simple_new(nullptr, "vk-capture-monitor-tests", PA_STREAM_PLAYBACK, m_sink.constData(),
                                       "tone", &spec, nullptr, bufferMs > 0 ? &attributes : nullptr, &error);
        if (!out) {
            m_failed = true;
            return;
        }
        std::vector<float> block(480);
        long long n = 0;
        while (!m_stop) {
            for (float &x : block)
                x = float(0.5 * std::sin(2.0 * std::numbers::pi * 440.0 * double(n++) / 48000.0));
            if (pa_simple_write(out, block.data(), block.size() * sizeof(float), &error) < 0) {
                m_failed = true;
                break;
            }
            m_written.fetch_add(1);
        }
        pa_simple_free(out);
    }

    const QByteArray m_sink;
    std::atomic<bool> m_stop {false};
    std::atomic<bool> m_failed {false};
    std::atomic<long long> m_written {0};
    std::thread m_thread;
};

double monitorSecondsOf(const SampleBufferPtr &sample)
{
    return double(sample->presentationTimeStamp().convertScale(1000000000).value()) / 1e9;
}

struct MonitorCase
{
    const char *name;
    int playerBufferMs; // 0: the server's own buffering
    bool secondPlayer; // another application's stream joins the sink while recording
};

class CaptureMonitorPulse : public ::testing::TestWithParam<MonitorCase>
{};

} // namespace

// Four seconds of a steady tone recorded from the capture device's monitor:
// every buffer follows the one before it exactly, none is a gap of silence
// or has sound dropped, and the recorded sound spans about the time it took.
TEST_P(CaptureMonitorPulse, ASteadyToneRecordsWithoutGapsOrStepsBack)
{
    VK_REQUIRE_PULSE();
    const MonitorCase &c = GetParam();
    const QString sinkName = QString::fromLatin1(audio::kCaptureSinkName);
    std::optional<pulsetest::ScopedModule> sinkModule;
    if (!pulsetest::pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks")})
             .contains(sinkName)) {
        sinkModule.emplace(pulsetest::nullSinkArguments(sinkName, 2, QStringLiteral("Vortiq_Audio_Capture")));
        ASSERT_TRUE(sinkModule->isLoaded());
    }
    CaptureDevicePtr monitor;
    ASSERT_TRUE(vktest::waitUntil(
        [&] {
            monitor = CaptureDevice::deviceWithUniqueID(QString::fromLatin1(audio::kCaptureDeviceUID));
            return monitor && monitor->hasMediaType(CaptureMediaType::Audio);
        },
        10000));

    MonitorTonePlayer player(sinkName.toLatin1(), c.playerBufferMs);
    ASSERT_TRUE(vktest::waitUntil([&] { return player.playing() || player.failed(); }, 10000));
    ASSERT_FALSE(player.failed());

    auto session = CaptureSession::create();
    auto output = std::make_shared<CaptureAudioDataOutput>();
    auto delegate = std::make_shared<RecordingDelegate>();
    output->setSampleBufferDelegate(delegate, DispatchQueue::createSerial(QStringLiteral("capture.test.monitor")));
    session->addOutput(output);
    session->addInput(CaptureDeviceInput::deviceInputWithDevice(monitor));
    const HostClock::Ticks started = HostClock::now();
    ASSERT_TRUE(session->startRunning());
    std::optional<MonitorTonePlayer> joining;
    const auto recordUntil = [&](std::int64_t total) {
        return vktest::waitUntil(
            [&] {
                std::int64_t frames = 0;
                for (const SampleBufferPtr &sample : delegate->takeSamples())
                    frames += sample->numSamples();
                return frames >= total;
            },
            20000);
    };
    ASSERT_TRUE(recordUntil(48000 * 2));
    if (c.secondPlayer)
        joining.emplace(sinkName.toLatin1(), 20);
    ASSERT_TRUE(recordUntil(48000 * 4));
    const HostClock::Ticks stopped = HostClock::now();
    session->stopRunning();
    const std::vector<SampleBufferPtr> samples = delegate->takeSamples();

    const CaptureConnectionPtr connection = output->connectionWithMediaType(CaptureMediaType::Audio);
    ASSERT_TRUE(connection);
    const CaptureLossCount gaps = connection->losses(CaptureLossCause::MicrophoneGap);
    const CaptureLossCount stepsBack = connection->losses(CaptureLossCause::MicrophoneStepBack);
    EXPECT_EQ(gaps.buffers, 0u) << gaps.frames << " frames of gaps; " << connection->lossSummary().toStdString();
    EXPECT_EQ(stepsBack.buffers, 0u) << stepsBack.frames << " frames stepped back; "
                                     << connection->lossSummary().toStdString();
    EXPECT_EQ(connection->losses(CaptureLossCause::MicrophoneOverrun).buffers, 0u);

    // Each buffer starts where the one before it ended.
    ASSERT_GE(samples.size(), 2u);
    int holes = 0;
    double worst = 0;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        const double end = monitorSecondsOf(samples[i - 1]) + samples[i - 1]->duration().seconds();
        const double step = monitorSecondsOf(samples[i]) - end;
        if (std::abs(step) > 0.001)
            ++holes;
        worst = std::max(worst, std::abs(step));
    }
    EXPECT_EQ(holes, 0) << "buffers that do not follow the one before; the worst by " << worst * 1000 << " ms";
    // The sound spans the time recorded, within the server's buffering.
    const double first = monitorSecondsOf(samples.front());
    const double last = monitorSecondsOf(samples.back()) + samples.back()->duration().seconds();
    EXPECT_GT(first, double(started) / 1e9 - 0.5);
    EXPECT_LT(last, double(stopped) / 1e9 + 0.5);
}

INSTANTIATE_TEST_SUITE_P(Players, CaptureMonitorPulse,
                         ::testing::Values(MonitorCase {"ServerBuffering", 0, false},
                                           MonitorCase {"ShortBuffer", 100, false},
                                           MonitorCase {"ShortBufferAndAStreamJoining", 100, true}),
                         [](const ::testing::TestParamInfo<MonitorCase> &info) { return info.param.name; });
