// The countdown's beep as the speakers hear it: the bundled sound played to
// the default output (the null sink "speakers" of the test services) and
// recorded from that sink's monitor.
#include "QLXSharedEditing/Source/Countdown/CountdownTimer.h"

#include "tests/support/VkTest.h"

#include "Platform/Audio/Sound/Sound.h"
#include "Platform/Audio/Sound/SoundStream.h"
#include "Platform/Bundle/Bundle.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QtGui/QGuiApplication>

#include <gtest/gtest.h>

#include <pulse/error.h>
#include <pulse/simple.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr quint32 kBeepMonitorRate = 8000;
constexpr int kBeepWindowMs = 20;

// Loudness of the speakers' monitor in 20 ms windows over the given time.
class SpeakersMonitorRecording
{
public:
    explicit SpeakersMonitorRecording(int milliseconds)
    {
        pa_sample_spec spec {PA_SAMPLE_FLOAT32LE, kBeepMonitorRate, 1};
        pa_buffer_attr attr {};
        attr.maxlength = std::uint32_t(-1);
        attr.fragsize = kBeepMonitorRate * sizeof(float) * kBeepWindowMs / 1000;
        int error = 0;
        m_stream = pa_simple_new(nullptr, "vk-countdown-tests", PA_STREAM_RECORD, "speakers.monitor", "monitor", &spec,
                                 nullptr, &attr, &error);
        if (!m_stream) {
            m_error = pa_strerror(error);
            return;
        }
        m_thread = std::thread([this, milliseconds] {
            const int windows = milliseconds / kBeepWindowMs;
            std::vector<float> block(kBeepMonitorRate * kBeepWindowMs / 1000);
            for (int i = 0; i < windows; ++i) {
                int error = 0;
                if (pa_simple_read(m_stream, block.data(), block.size() * sizeof(float), &error) < 0)
                    break;
                double sum = 0;
                for (float v : block)
                    sum += double(v) * v;
                m_rms.push_back(std::sqrt(sum / block.size()));
                m_windowsRead.fetch_add(1);
            }
            m_done = true;
        });
    }
    ~SpeakersMonitorRecording()
    {
        if (m_thread.joinable())
            m_thread.join();
        if (m_stream)
            pa_simple_free(m_stream);
    }
    bool isOpen() const { return m_stream != nullptr; }
    const char *error() const { return m_error; }
    bool done() const { return m_done; }
    // Windows read so far: the monitor delivers nothing until the server
    // has started the stream, so its windows are the speakers' time only
    // from the first one on.
    int windowsRead() const { return m_windowsRead.load(); }
    // Start times (ms) of the loud stretches; stretches less than 400 ms
    // apart (a beep the server delivered in pieces) count as one.
    std::vector<int> onsets(double threshold) const
    {
        std::vector<int> starts;
        int lastLoudMs = -10000;
        for (size_t i = 0; i < m_rms.size(); ++i) {
            if (m_rms[i] <= threshold)
                continue;
            const int at = int(i) * kBeepWindowMs;
            if (at - lastLoudMs >= 400)
                starts.push_back(at);
            lastLoudMs = at;
        }
        return starts;
    }
    std::string loudness() const
    {
        std::string text;
        for (double v : m_rms)
            text += std::to_string(int(v * 100)) + " ";
        return text;
    }
    double loudest() const { return m_rms.empty() ? 0.0 : *std::max_element(m_rms.begin(), m_rms.end()); }

private:
    pa_simple *m_stream = nullptr;
    const char *m_error = "";
    std::thread m_thread;
    std::atomic<bool> m_done {false};
    std::atomic<int> m_windowsRead {0};
    std::vector<double> m_rms;
};

} // namespace

TEST(CountdownSound, TheBundledBeepLoadsAndBadFilesAreRefused)
{
    const QString path = plat::Bundle::main().pathForResource(CountdownTimer::kBeepResource);
    ASSERT_FALSE(path.isEmpty()) << "the beep is not in the resource folder";
    plat::ErrorPtr error;
    auto beep = plat::Sound::soundWithContentsOfFile(path, &error);
    ASSERT_NE(beep, nullptr);
    EXPECT_EQ(beep->channelCount(), 1u);
    EXPECT_GT(beep->duration(), 0.05);
    EXPECT_LT(beep->duration(), 0.5);

    for (const QByteArray &bad : {QByteArray(), QByteArray("RIFF\x04\x00\x00\x00WAVE", 12),
                                  QByteArray("not a sound at all, just some words")}) {
        error.reset();
        EXPECT_EQ(plat::Sound::soundWithData(bad, &error), nullptr);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), plat::Sound::kErrorDomain);
    }
    error.reset();
    EXPECT_EQ(plat::Sound::soundWithContentsOfFile("/nonexistent/beep.wav", &error), nullptr);
    EXPECT_TRUE(error);
}

TEST(CountdownSound, TheSpeakersHearTwoBeepsASecondApartOnlyWhenAsked)
{
    VK_REQUIRE_DISPLAY();
    VK_REQUIRE_PULSE();
    auto &defaults = plat::UserDefaults::standardUserDefaults();
    for (bool sounds : {true, false}) {
        SCOPED_TRACE(sounds);
        defaults.setBool(false, CountdownTimer::kEnableCountdownKey);
        defaults.setBool(sounds, CountdownTimer::kPlayCountdownSoundsKey);
        SpeakersMonitorRecording recording(2400);
        ASSERT_TRUE(recording.isOpen()) << recording.error();
        ASSERT_TRUE(vktest::waitUntil([&] { return recording.windowsRead() >= 5; }, 5000))
            << "the speakers' monitor delivers nothing";
        bool finished = false;
        auto countdown = CountdownTimer::initWithTime(3, QGuiApplication::primaryScreen(), QString(),
                                                      [&] { finished = true; });
        countdown->go();
        ASSERT_TRUE(vktest::waitUntil([&] { return finished && recording.done(); }, 8000));
        const auto onsets = recording.onsets(0.05);
        if (sounds) {
            ASSERT_EQ(onsets.size(), 2u) << recording.loudness();
            // Both beeps go through one stream, each heard a fixed time
            // after its tick: a second apart, to a few monitor windows.
            EXPECT_NEAR(onsets[1] - onsets[0], 1000, 100) << recording.loudness();
        } else {
            EXPECT_TRUE(onsets.empty());
            EXPECT_LT(recording.loudest(), 0.01);
        }
    }
}

// One stream for many plays: each is heard the same time after its call, so
// the plays keep their spacing at the speakers.
TEST(CountdownSound, OneStreamKeepsTheSpacingOfItsPlays)
{
    VK_REQUIRE_PULSE();
    const auto beep = plat::Sound::soundWithContentsOfFile(
        plat::Bundle::main().pathForResource(CountdownTimer::kBeepResource));
    ASSERT_NE(beep, nullptr);
    SpeakersMonitorRecording recording(3200);
    ASSERT_TRUE(recording.isOpen()) << recording.error();
    ASSERT_TRUE(vktest::waitUntil([&] { return recording.windowsRead() >= 5; }, 5000))
        << "the speakers' monitor delivers nothing";
    plat::SoundStream stream(beep);
    ASSERT_TRUE(stream.waitUntilOpen(5000))
        << (stream.openError() ? stream.openError()->description().toStdString() : std::string("no answer"));
    constexpr int kSpacingMs = 800;
    const auto first = std::chrono::steady_clock::now();
    for (int i = 0; i < 3; ++i) {
        std::this_thread::sleep_until(first + std::chrono::milliseconds(i * kSpacingMs));
        stream.play();
    }
    ASSERT_TRUE(vktest::waitUntil([&] { return recording.done(); }, 8000));
    EXPECT_EQ(stream.playsStarted(), 3);
    const auto onsets = recording.onsets(0.05);
    ASSERT_EQ(onsets.size(), 3u) << recording.loudness();
    for (size_t i = 1; i < onsets.size(); ++i)
        EXPECT_NEAR(onsets[i] - onsets[i - 1], kSpacingMs, 2 * kBeepWindowMs) << recording.loudness();
}
