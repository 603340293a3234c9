// A minute of real recording from two PulseAudio sources whose clocks are
// off the host clock: pipe sources fed by the test at 300 ppm more and
// 300 ppm fewer frames than their nominal 48 kHz per host second, with a
// click every five seconds at a known host time (its "flash"). Through a
// capture session, every click is stamped within one frame at 60 fps of its
// flash (the pipe and the server add a few milliseconds). Timed by frame
// count alone, the last click of the fast card would be 18 ms late.
#include "Platform/Capture/CaptureDevice.h"
#include "Platform/Capture/CaptureDeviceInput.h"
#include "Platform/Capture/CaptureSession.h"
#include "Platform/Foundation/HostClock.h"
#include "tests/Platform/Audio/HAL/PulseTestModules.h"
#include "tests/support/VkTest.h"

#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <mutex>
#include <thread>

using namespace plat;

namespace {

constexpr double kDriftNominalRate = 48000.0;
constexpr double kDriftClickEvery = 5.0;

// Writes a pipe source's frames at `ppm` off the nominal rate on the host
// clock, silence with a three-frame click every kDriftClickEvery seconds.
class DriftingPipeFeeder
{
public:
    DriftingPipeFeeder(const QString &fifo, double ppm)
        : m_rate(kDriftNominalRate * (1.0 + ppm * 1e-6))
    {
        m_fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_CLOEXEC);
        if (m_fd >= 0)
            ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
        if (m_fd >= 0)
            m_thread = std::thread([this] { feed(); });
    }
    ~DriftingPipeFeeder()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool isFeeding() const { return m_fd >= 0; }
    // The host time frame 0 was due.
    HostClock::Ticks start() const { return m_start.load(); }
    // The host time at which the card's clock captured its frame n.
    double flashSeconds(std::uint64_t frame) const { return double(start()) / 1e9 + double(frame) / m_rate; }
    std::uint64_t clickFrame(int click) const { return std::uint64_t(std::llround(click * kDriftClickEvery * m_rate)); }

private:
    void feed()
    {
        m_start.store(HostClock::now());
        std::uint64_t written = 0;
        std::vector<float> block;
        while (!m_stop) {
            const double elapsed = double(HostClock::now() - m_start.load()) / 1e9;
            const auto due = std::uint64_t(elapsed * m_rate);
            if (due > written) {
                block.assign(std::size_t(due - written), 0.0f);
                for (std::uint64_t frame = written; frame < due; ++frame) {
                    const auto click = std::uint64_t(std::llround(double(frame) / (kDriftClickEvery * m_rate)));
                    const std::uint64_t at = clickFrame(int(click));
                    if (frame >= at && frame < at + 3 && at > 0)
                        block[std::size_t(frame - written)] = 0.9f;
                }
                if (!writeAll(reinterpret_cast<const char *>(block.data()), block.size() * sizeof(float)))
                    return;
                written = due;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5)); // the feeding pace, not a wait for a result
        }
    }

    // Once the sessions stop, the server may stop reading the pipe: a write
    // waits for room only while the feeder is not being stopped, so the
    // feeder always ends.
    bool writeAll(const char *data, std::size_t bytes)
    {
        while (bytes > 0 && !m_stop) {
            pollfd room {m_fd, POLLOUT, 0};
            if (::poll(&room, 1, 20) <= 0)
                continue;
            const ssize_t done = ::write(m_fd, data, bytes);
            if (done < 0 && errno != EAGAIN && errno != EINTR)
                return false;
            if (done > 0) {
                data += done;
                bytes -= std::size_t(done);
            }
        }
        return bytes == 0;
    }

    const double m_rate;
    int m_fd = -1;
    std::atomic<HostClock::Ticks> m_start {0};
    std::atomic<bool> m_stop {false};
    std::thread m_thread;
};

// Keeps the host time of every click a session delivers.
class ClickTimingOutput final : public CaptureOutputDelegate
{
public:
    void captureOutputDidOutputSampleBuffer(CaptureOutput &, const SampleBufferPtr &sample,
                                            CaptureConnection &) override
    {
        const auto *data = reinterpret_cast<const float *>(sample->audioData().constData());
        const int channels = sample->formatDescription()->channelCount();
        const double start = double(sample->presentationTimeStamp().convertScale(1000000000).value()) / 1e9;
        const double rate = sample->formatDescription()->sampleRate();
        std::lock_guard lock(m_mutex);
        for (std::int64_t i = 0; i < sample->numSamples(); ++i) {
            const bool loud = data[i * channels] > 0.5f;
            if (loud && !m_inClick)
                m_clicks.push_back(start + double(i) / rate);
            m_inClick = loud;
        }
    }
    std::vector<double> clicks()
    {
        std::lock_guard lock(m_mutex);
        return m_clicks;
    }

private:
    std::mutex m_mutex;
    std::vector<double> m_clicks;
    bool m_inClick = false;
};

} // namespace

TEST(CaptureMicrophoneDrift, SourcesOffBy300PpmStayWithinOneFrameForAMinute)
{
    VK_REQUIRE_PULSE();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Source
    {
        double ppm;
        QString name;
        QString fifo;
        std::unique_ptr<pulsetest::ScopedModule> module;
        std::unique_ptr<DriftingPipeFeeder> feeder;
        CaptureSessionPtr session;
        std::shared_ptr<ClickTimingOutput> delegate;
        std::shared_ptr<CaptureAudioDataOutput> output;
    };
    std::vector<Source> sources(2);
    sources[0].ppm = 300;
    sources[1].ppm = -300;
    for (Source &source : sources) {
        const QString stem = source.ppm > 0 ? QStringLiteral("capture_fast_card") : QStringLiteral("capture_slow_card");
        source.name = pulsetest::uniqueName(stem);
        source.fifo = dir.filePath(stem);
        source.module = std::make_unique<pulsetest::ScopedModule>(
            QStringList {QStringLiteral("module-pipe-source"), QStringLiteral("source_name=") + source.name,
                         QStringLiteral("file='%1'").arg(source.fifo), QStringLiteral("format=float32le"),
                         QStringLiteral("rate=48000"), QStringLiteral("channels=1")});
        ASSERT_TRUE(source.module->isLoaded()) << source.name.toStdString();
        source.feeder = std::make_unique<DriftingPipeFeeder>(source.fifo, source.ppm);
        ASSERT_TRUE(source.feeder->isFeeding());
        CaptureDevicePtr device;
        ASSERT_TRUE(
            vktest::waitUntil([&] { return bool(device = CaptureDevice::deviceWithUniqueID(source.name)); }, 10000));
        source.session = CaptureSession::create();
        source.delegate = std::make_shared<ClickTimingOutput>();
        source.output = std::make_shared<CaptureAudioDataOutput>();
        source.output->setSampleBufferDelegate(source.delegate,
                                               DispatchQueue::createSerial(QStringLiteral("capture.test.drift")));
        source.session->addOutput(source.output);
        source.session->addInput(CaptureDeviceInput::deviceInputWithDevice(device));
        ASSERT_TRUE(source.session->startRunning());
    }
    // A minute and a little: twelve clicks from 5 s to 60 s of each card's
    // clock.
    ASSERT_TRUE(vktest::waitUntil(
        [&] {
            for (Source &source : sources)
                if (source.delegate->clicks().size() < 12)
                    return false;
            return true;
        },
        90000));
    for (Source &source : sources) {
        SCOPED_TRACE(source.ppm);
        source.session->stopRunning();
        const std::vector<double> clicks = source.delegate->clicks();
        // The clicks heard, matched to the card's clicks by their flashes.
        const DriftingPipeFeeder &feeder = *source.feeder;
        std::vector<double> offsets;
        for (double heard : clicks) {
            double best = 1e9;
            for (int click = 1; click <= 13; ++click) {
                const double offset = heard - feeder.flashSeconds(feeder.clickFrame(click));
                if (std::fabs(offset) < std::fabs(best))
                    best = offset;
            }
            offsets.push_back(best);
        }
        ASSERT_GE(offsets.size(), 12u);
        for (std::size_t i = 0; i < offsets.size(); ++i)
            EXPECT_NEAR(offsets[i], 0.0, 1.0 / 60.0) << "click " << i + 1;
    }
}
