// A sound played on a chosen output: heard on that output's sink only, for
// the time asked (looped) or for a number of its lengths, recorded from the
// sinks' monitors of the test services.
#include "Utilities/Categories/SoundCoreAudio.h"

#include "tests/support/VkTest.h"

#include "QLXShared/Source/Audio/AudioDevice.h"

#include "Platform/Audio/Sound/Sound.h"

#include <QtCore/QByteArray>
#include <QtCore/QtEndian>

#include <gtest/gtest.h>

#include <pulse/error.h>
#include <pulse/simple.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <numbers>
#include <thread>
#include <vector>

namespace {

constexpr quint32 kDeviceSoundRate = 8000;
constexpr int kDeviceSoundWindowMs = 10;

// A mono 16-bit WAV of a 440 Hz tone.
QByteArray deviceSoundTone(double seconds)
{
    const quint32 rate = 48000;
    const quint32 frames = quint32(seconds * rate);
    QByteArray wav;
    const auto u32 = [&wav](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        wav.append(b, 4);
    };
    const auto u16 = [&wav](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        wav.append(b, 2);
    };
    wav.append("RIFF");
    u32(36 + frames * 2);
    wav.append("WAVEfmt ");
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    wav.append("data");
    u32(frames * 2);
    for (quint32 i = 0; i < frames; ++i)
        u16(quint16(qint16(std::lround(16000 * std::sin(2 * std::numbers::pi * 440 * i / rate)))));
    return wav;
}

// Loud 10 ms windows of a monitor source while it is recorded.
class DeviceSoundMonitor
{
public:
    DeviceSoundMonitor(const char *source, int milliseconds)
    {
        pa_sample_spec spec {PA_SAMPLE_FLOAT32LE, kDeviceSoundRate, 1};
        pa_buffer_attr attr {};
        attr.maxlength = std::uint32_t(-1);
        attr.fragsize = kDeviceSoundRate * sizeof(float) * kDeviceSoundWindowMs / 1000;
        int error = 0;
        m_stream = pa_simple_new(nullptr, "vk-device-sound-tests", PA_STREAM_RECORD, source, "monitor", &spec, nullptr,
                                 &attr, &error);
        if (!m_stream)
            return;
        m_thread = std::thread([this, milliseconds] {
            std::vector<float> block(kDeviceSoundRate * kDeviceSoundWindowMs / 1000);
            for (int i = 0; i < milliseconds / kDeviceSoundWindowMs && !m_stop.load(); ++i) {
                int error = 0;
                if (pa_simple_read(m_stream, block.data(), block.size() * sizeof(float), &error) < 0)
                    break;
                double sum = 0;
                for (float v : block)
                    sum += double(v) * v;
                if (std::sqrt(sum / block.size()) > 0.05)
                    m_loud.fetch_add(1);
                m_read.fetch_add(1);
            }
        });
    }
    ~DeviceSoundMonitor() { finish(); }
    // Reads on for a moment (what was heard last reaches the monitor) and
    // stops.
    void finish()
    {
        if (m_thread.joinable() && !m_stop.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            m_stop.store(true);
        }
        if (m_thread.joinable())
            m_thread.join();
        if (m_stream)
            pa_simple_free(std::exchange(m_stream, nullptr));
    }
    bool isOpen() const { return m_stream != nullptr || m_read > 0; }
    bool started() const { return m_read.load() > 0; }
    int loudMilliseconds() const { return m_loud.load() * kDeviceSoundWindowMs; }

private:
    pa_simple *m_stream = nullptr;
    std::thread m_thread;
    std::atomic<bool> m_stop {false};
    std::atomic<int> m_read {0};
    std::atomic<int> m_loud {0};
};

plat::ErrorPtr deviceSoundPlayAndWait(const std::function<void(SoundCoreAudio::Completion)> &play)
{
    auto done = std::make_shared<std::promise<plat::ErrorPtr>>();
    auto result = done->get_future();
    play([done](plat::ErrorPtr error) { done->set_value(error); });
    if (result.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
        return plat::Error::make(QStringLiteral("test"), 1, QStringLiteral("the play never ended"));
    return result.get();
}

} // namespace

TEST(DeviceSound, PlaysOnTheChosenOutputOnlyForTheTimeAsked)
{
    VK_REQUIRE_PULSE();
    plat::ErrorPtr error;
    const auto tone = plat::Sound::soundWithData(deviceSoundTone(0.1), &error);
    ASSERT_TRUE(tone) << (error ? error->localizedDescription().toStdString() : "");
    const std::shared_ptr<AudioDevice> feed = AudioDevice::deviceForCoreAudioUID(QStringLiteral("microphone_feed"));
    ASSERT_TRUE(feed) << "the test services' sink microphone_feed is not an output device";
    EXPECT_EQ(SoundCoreAudio::outputNameForDevice(feed), QStringLiteral("microphone_feed"));
    EXPECT_EQ(SoundCoreAudio::outputNameForDevice(nullptr), QString());

    struct Case
    {
        const char *what;
        std::function<void(SoundCoreAudio::Completion)> play;
        int expectedMs;
    };
    const std::vector<Case> cases = {
        {"0.1 s tone looped for 0.6 s",
         [&](SoundCoreAudio::Completion done) {
             SoundCoreAudio::playToAudioDeviceForDuration(*tone, feed, 0.6, std::move(done));
         },
         600},
        {"three times",
         [&](SoundCoreAudio::Completion done) {
             SoundCoreAudio::playToAudioDeviceNumberOfTimes(*tone, feed, 3, std::move(done));
         },
         300},
        {"once",
         [&](SoundCoreAudio::Completion done) { SoundCoreAudio::playToAudioDevice(*tone, feed, std::move(done)); },
         100},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.what);
        DeviceSoundMonitor chosen("microphone_feed.monitor", 8000);
        DeviceSoundMonitor speakers("speakers.monitor", 8000);
        ASSERT_TRUE(chosen.isOpen() && speakers.isOpen());
        ASSERT_TRUE(vktest::waitUntil([&] { return chosen.started() && speakers.started(); }, 5000));
        EXPECT_FALSE(deviceSoundPlayAndWait(row.play));
        chosen.finish();
        speakers.finish();
        EXPECT_NEAR(chosen.loudMilliseconds(), row.expectedMs, 60);
        EXPECT_EQ(speakers.loudMilliseconds(), 0) << "the default output heard it too";
    }

    // No time: nothing is heard, and the completion still runs.
    DeviceSoundMonitor chosen("microphone_feed.monitor", 8000);
    ASSERT_TRUE(vktest::waitUntil([&] { return chosen.started(); }, 5000));
    EXPECT_FALSE(deviceSoundPlayAndWait([&](SoundCoreAudio::Completion done) {
        SoundCoreAudio::playToAudioDeviceNumberOfTimes(*tone, feed, 0, std::move(done));
    }));
    chosen.finish();
    EXPECT_EQ(chosen.loudMilliseconds(), 0);

    // An output that does not exist fails the play, with the server's reason.
    const plat::ErrorPtr missing = deviceSoundPlayAndWait(
        [&](SoundCoreAudio::Completion done) { tone->playToOutput(QStringLiteral("no_such_sink"), 0.2, done); });
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->domain(), plat::Sound::kErrorDomain);
}
