// Level monitors of named sessions: a tone in the test microphone reaches
// the microphone's audio device fifteen times a second; start, stop and
// clean-up rules.
#include "QLXAVFoundation/Source/Audio Monitoring/QLXAVAudioLevelsMonitor2.h"
#include "QLXAVFoundation/Source/Audio Monitoring/QLXAVAudioLevelsMonitorImpl.h"
#include "QLXAVFoundation/Source/Capture Impl/QLXAVSession.h"
#include "tests/QLXAVFoundation/AudioMonitoring/LevelsMonitorDeviceProbe.h"
#include "tests/support/VkTest.h"

#include "Platform/Capture/CaptureDevice.h"
#include "Platform/Foundation/Exception.h"

#include <gtest/gtest.h>
#include <pulse/simple.h>

#include <atomic>
#include <cmath>
#include <numbers>
#include <thread>

namespace {

class LevelsTonePlayer
{
public:
    LevelsTonePlayer()
        : m_thread([this] { play(); })
    {}
    ~LevelsTonePlayer()
    {
        m_stop = true;
        m_thread.join();
    }

private:
    void play()
    {
        const pa_sample_spec spec {PA_SAMPLE_FLOAT32LE, 48000, 1};
        int error = 0;
        pa_simple *out = pa_simple_new(nullptr, "vk-levels-tests", PA_STREAM_PLAYBACK, "microphone_feed", "tone", &spec,
                                       nullptr, nullptr, &error);
        if (!out)
            return;
        std::vector<float> block(2400);
        long long n = 0;
        while (!m_stop) {
            for (float &x : block)
                x = float(0.5 * std::sin(2.0 * std::numbers::pi * 440.0 * double(n++) / 48000.0));
            if (pa_simple_write(out, block.data(), block.size() * sizeof(float), &error) < 0)
                break;
        }
        pa_simple_free(out);
    }
    std::atomic<bool> m_stop {false};
    std::thread m_thread;
};

// The test services' microphone (the last audio capture device of that
// name), or null.
plat::CaptureDevicePtr levelsTestMicrophone()
{
    plat::CaptureDevicePtr microphone;
    for (const plat::CaptureDevicePtr &device :
         plat::CaptureDevice::devicesWithMediaType(plat::CaptureMediaType::Audio)) {
        if (device->localizedName() == QStringLiteral("Microphone"))
            microphone = device;
    }
    return microphone;
}

} // namespace

TEST(QLXAVLevelsMonitor, StartStopRulesAndEmptyTicks)
{
    auto monitor = QLXAVAudioLevelsMonitorImpl::monitorWithName(QStringLiteral("levels.rules"));
    plat::ErrorPtr error;
    EXPECT_FALSE(monitor->startLevelsMonitorOnSession(nullptr, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), QStringLiteral("QLXAVAudioLevelsMonitorImpl"));
    EXPECT_EQ(error->localizedDescription(), QStringLiteral("No session specified. Level monitoring not started"));
    EXPECT_FALSE(monitor->isMonitorRunning());

    std::atomic<int> ticks {0};
    std::atomic<std::size_t> devices {99};
    monitor->setLevelsCallback([&](const std::vector<std::shared_ptr<AudioDevice>> &list) {
        devices = list.size();
        ++ticks;
    });
    auto session = plat::CaptureSession::create();
    ASSERT_TRUE(monitor->startLevelsMonitorOnSession(session, nullptr));
    EXPECT_TRUE(monitor->startLevelsMonitorOnSession(plat::CaptureSession::create(), nullptr)) << "already running";
    ASSERT_TRUE(vktest::waitUntil([&] { return ticks.load() >= 3; }, 5000));
    EXPECT_EQ(devices.load(), 0u) << "a session without sound still gets a callback";
    monitor->stopLevelsMonitor();
    EXPECT_FALSE(monitor->isMonitorRunning());
    monitor->stopLevelsMonitor();
    monitor->cleanUp();
    const int after = ticks.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(ticks.load(), after) << "no callback after the clean-up";
    EXPECT_FALSE(monitor->startLevelsMonitorOnSession(session, nullptr));
}

TEST(QLXAVLevelsMonitor, MicrophoneLevelsReachItsAudioDevice)
{
    VK_REQUIRE_PULSE();
    const plat::CaptureDevicePtr microphone = levelsTestMicrophone();
    ASSERT_TRUE(microphone);
    auto session = QLXAVSession::sessionWithName(QStringLiteral("camera/mic"), {}, {});
    ASSERT_TRUE(session->replaceInputNamed(QStringLiteral("microphoneAudio"), microphone, nullptr));
    std::mutex mutex;
    QString seenUID;
    float seenLevel = -1;
    session->levelsMonitor()->setLevelsCallback([&](const std::vector<std::shared_ptr<AudioDevice>> &list) {
        std::lock_guard lock(mutex);
        for (const auto &device : list) {
            seenUID = levelsmonitortest::probeDeviceUID(device);
            seenLevel = levelsmonitortest::probeFirstRecordLevel(device);
        }
    });
    LevelsTonePlayer player;
    session->startRunning();
    ASSERT_TRUE(session->startAudioLevelsMonitor());
    // A sine of amplitude 0.5 is -9 dB: about 48 on the meter's 0 ... 100.
    ASSERT_TRUE(vktest::waitUntil(
        [&] {
            std::lock_guard lock(mutex);
            return seenLevel > 40;
        },
        15000));
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(seenUID, microphone->uniqueID());
        EXPECT_LT(seenLevel, 60);
    }
    session->stopAudioLevelMonitoring();
    session->cleanUp();
}

// The monitor with sessions of its own: refuses a foreign session, skips
// devices it cannot listen to, keeps its first sessions when started twice,
// and makes no callback after its clean-up.
TEST(QLXAVLevelsMonitor2, StartStopRulesAndSkippedDevices)
{
    VK_REQUIRE_PULSE();
    auto monitor = QLXAVAudioLevelsMonitor2::monitorWithName(QStringLiteral("levels2.rules"));
    EXPECT_THROW(monitor->startLevelsMonitorOnSession(plat::CaptureSession::create(), nullptr), plat::Exception);
    EXPECT_FALSE(monitor->isMonitorRunning());

    std::atomic<int> ticks {0};
    std::atomic<std::size_t> devices {99};
    monitor->setLevelsCallback([&](const std::vector<std::shared_ptr<AudioDevice>> &list) {
        devices = list.size();
        ++ticks;
    });
    // An output device has no capture device: skipped, and the start still succeeds.
    const std::shared_ptr<AudioDevice> speakers = levelsmonitortest::probeDefaultOutputDevice();
    ASSERT_TRUE(speakers);
    plat::ErrorPtr error;
    EXPECT_TRUE(monitor->startLevelsMonitorForDevices({speakers, nullptr}, &error));
    EXPECT_FALSE(error);
    EXPECT_TRUE(monitor->isMonitorRunning());
    EXPECT_TRUE(monitor->sessions().empty());
    ASSERT_TRUE(vktest::waitUntil([&] { return ticks.load() >= 3; }, 5000)) << "ticks without sessions";
    EXPECT_EQ(devices.load(), 0u);
    monitor->stopLevelsMonitor();
    EXPECT_FALSE(monitor->isMonitorRunning());
    monitor->stopLevelsMonitor(); // logged, nothing else

    plat::CaptureDevicePtr microphone = plat::CaptureDevice::defaultDeviceWithMediaType(plat::CaptureMediaType::Audio);
    ASSERT_TRUE(microphone);
    const std::shared_ptr<AudioDevice> microphoneDevice = levelsmonitortest::probeDeviceForUID(microphone->uniqueID());
    ASSERT_TRUE(microphoneDevice);
    ASSERT_TRUE(monitor->startLevelsMonitorForDevices({microphoneDevice}, nullptr));
    const auto first = monitor->sessions();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_TRUE(first.front()->isRunning());
    EXPECT_TRUE(monitor->startLevelsMonitorForDevices({microphoneDevice, microphoneDevice}, nullptr));
    EXPECT_EQ(monitor->sessions(), first) << "already running: the first sessions stay";
    monitor->cleanUp();
    EXPECT_FALSE(monitor->isMonitorRunning());
    EXPECT_TRUE(monitor->sessions().empty());
    EXPECT_FALSE(first.front()->isRunning()) << "a stop ends the sessions it made";
    const int after = ticks.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(ticks.load(), after) << "no callback after the clean-up";
}

// Levels are linear amplitudes times 100: a sine of amplitude 0.5 has its
// power at about 35 (-9 dB) and its peak at about 50 (-6 dB), where the
// meter table of the session monitor would show about 48 and 63.
TEST(QLXAVLevelsMonitor2, MicrophoneLevelsAreLinear)
{
    VK_REQUIRE_PULSE();
    const plat::CaptureDevicePtr microphone = levelsTestMicrophone();
    ASSERT_TRUE(microphone);
    const std::shared_ptr<AudioDevice> microphoneDevice = levelsmonitortest::probeDeviceForUID(microphone->uniqueID());
    ASSERT_TRUE(microphoneDevice);
    auto monitor = QLXAVAudioLevelsMonitor2::monitorWithName(QStringLiteral("levels2.mic"));
    std::mutex mutex;
    QString seenUID;
    float seenLevel = -1;
    float seenPeak = -1;
    monitor->setLevelsCallback([&](const std::vector<std::shared_ptr<AudioDevice>> &list) {
        std::lock_guard lock(mutex);
        for (const auto &device : list) {
            seenUID = levelsmonitortest::probeDeviceUID(device);
            seenLevel = levelsmonitortest::probeFirstRecordLevel(device);
            seenPeak = levelsmonitortest::probeFirstRecordPeak(device);
        }
    });
    LevelsTonePlayer player;
    ASSERT_TRUE(monitor->startLevelsMonitorForDevices({microphoneDevice}, nullptr));
    ASSERT_TRUE(vktest::waitUntil(
        [&] {
            std::lock_guard lock(mutex);
            return seenLevel > 25 && seenPeak > 40;
        },
        15000));
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(seenUID, microphone->uniqueID());
        EXPECT_LT(seenLevel, 42);
        EXPECT_LT(seenPeak, 58);
    }
    monitor->cleanUp();
}
