// The audio playthrough against the test PulseAudio server: a synthetic
// tone source played to the default output, its measured level, volume,
// stop, and a target that is also a source.
#include "QLXAVFoundation/Source/Audio Monitoring/QLXAVAudioPlaythroughImpl.h"
#include "QLXAVFoundation/Source/Capture Interface/QLXAVFoundationSession.h"
#include "tests/Platform/Audio/HAL/PulseTestModules.h"
#include "tests/Platform/Audio/Units/UnitTestSignals.h"
#include "tests/QLXAVFoundation/AudioMonitoring/PlaythroughDeviceProbe.h"
#include "tests/support/VkTest.h"

#include "Platform/Capture/SyntheticCaptureDevice.h"
#include "Platform/Foundation/HostClock.h"

#include <gtest/gtest.h>

#include <pulse/error.h>
#include <pulse/simple.h>

#include <cmath>
#include <vector>

using namespace plat;

TEST(QLXAVPlaythrough, ToneSourcePlaysWithItsLevelAndStopsAtOnce)
{
    VK_REQUIRE_PULSE();
    // The speakers as the test services made them: a test before this one
    // that left them quieter or muted keeps the tone from the monitor.
    ASSERT_EQ(pulsetest::sinkVolumes(QStringLiteral("speakers")),
              QStringList({QStringLiteral("65536"), QStringLiteral("65536")}))
        << "an earlier test left the speakers' volume changed";
    ASSERT_EQ(pulsetest::sinkMute(QStringLiteral("speakers")), QStringLiteral("no"))
        << "an earlier test left the speakers muted";
    auto playthrough = QLXAVFoundationSession::avfBasedAudioPlaythrough();
    EXPECT_TRUE(std::isnan(playthrough->inputLevelForDeviceID(QStringLiteral("x"))));
    playthrough->setCalculateInputLevels(true);
    EXPECT_EQ(playthrough->inputLevelForDeviceID(QStringLiteral("unknown")), 0.0f);
    auto tone = SyntheticCaptureDevice::toneMicrophone(QStringLiteral("playthrough.tone"), 440, 0.5, 48000, 2, 480);
    playthrough->addSourceAVCaptureDevice(tone);
    playthrough->addSourceAVCaptureDevice(tone);
    EXPECT_TRUE(playthrough->isPreviewingCaptureDevice(tone));
    playthrough->setVolume(0.3);
    EXPECT_EQ(playthrough->volume(), 0.0) << "no effect before the start";

    ErrorPtr error;
    ASSERT_TRUE(playthrough->startPlaythrough(&error)) << (error ? error->description().toStdString() : "");
    EXPECT_TRUE(playthrough->isPlaythroughRunning());
    EXPECT_EQ(playthrough->volume(), 1.0);
    EXPECT_EQ(tone->runningSourceCount(), 1) << "added twice, played once";
    // A sine of amplitude 0.5 is -9 dB; with the 9 dB lift it reads full scale.
    ASSERT_TRUE(vktest::waitUntil([&] { return playthrough->inputLevelForDeviceID(tone->uniqueID()) > 99.0f; }, 5000));

    // The tone reaches the output: its monitor hears 440 Hz at the tone's
    // own level (RMS of amplitude 0.5, -9 dBFS). A loaded machine may starve
    // the stream for moments: the longest stretch without a gap is measured.
    const pa_sample_spec spec {PA_SAMPLE_FLOAT32LE, 48000, 1};
    int paError = 0;
    pa_simple *monitor = pa_simple_new(nullptr, "vk-tests", PA_STREAM_RECORD, "@DEFAULT_MONITOR@", "playthrough", &spec,
                                       nullptr, nullptr, &paError);
    ASSERT_NE(monitor, nullptr) << pa_strerror(paError);
    std::vector<float> heard(48000 * 2); // 2 s
    const int readResult = pa_simple_read(monitor, heard.data(), heard.size() * sizeof(float), &paError);
    pa_simple_free(monitor);
    ASSERT_EQ(readResult, 0) << pa_strerror(paError);
    const double toneRms = 0.5 / std::sqrt(2.0);
    const std::vector<float> steady = unittest::longestSoundingStretch(heard, 48000 / 880, toneRms * 0.8);
    ASSERT_GE(steady.size(), std::size_t(48000 / 10)) << "no tenth of a second of the tone at the output";
    EXPECT_NEAR(unittest::estimateFrequency(steady, 48000), 440.0, 3.0);
    EXPECT_NEAR(20 * std::log10(unittest::rms(steady) / toneRms), 0.0, 1.0);

    const HostClock::Ticks before = HostClock::now();
    playthrough->stopPlaythrough();
    EXPECT_LT(HostClock::toSeconds(HostClock::now() - before), 1.0) << "the stop does not poll for seconds";
    EXPECT_FALSE(playthrough->isPlaythroughRunning());
    EXPECT_EQ(tone->runningSourceCount(), 0);
    EXPECT_TRUE(playthrough->isPreviewingCaptureDevice(tone)) << "sources stay for the next start";
    playthrough->removeSourceAVCaptureDevice(tone);
    EXPECT_FALSE(playthrough->isPreviewingCaptureDevice(tone));
}

TEST(QLXAVPlaythrough, TargetThatIsASourceIsRefused)
{
    VK_REQUIRE_PULSE();
    auto playthrough = QLXAVFoundationSession::avfBasedAudioPlaythrough();
    const auto output = playthroughtest::probeDefaultOutput();
    ASSERT_TRUE(output);
    EXPECT_EQ(playthrough->targetPreviewOutputDevice(), output) << "the default output at creation";
    playthrough->addSourceAudioDevice(output, false);
    ErrorPtr error;
    EXPECT_FALSE(playthrough->startPlaythrough(&error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), QStringLiteral("QLXAVAudioPlaythroughImpl"));
    EXPECT_TRUE(error->localizedDescription().startsWith(
        QStringLiteral("Cannot preview to and output audio to the same audio device")));
    EXPECT_FALSE(playthrough->isPlaythroughRunning());
}
