// The audio preview output plays a session's sound to the test server's
// "speakers": a synthetic 440 Hz tone is heard on their monitor, scaled by
// the output's volume.
#include "Platform/Capture/CaptureAudioPreviewOutput.h"
#include "Platform/Capture/CaptureDeviceInput.h"
#include "Platform/Capture/CaptureSession.h"
#include "Platform/Capture/SyntheticCaptureDevice.h"
#include "tests/support/ChildProcessCase.h"
#include "tests/support/VkTest.h"

#include <gtest/gtest.h>
#include <pulse/simple.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

using namespace plat;

namespace {

// Root mean square of one second recorded from a source.
double previewRecordedLevel(const char *source)
{
    const pa_sample_spec spec {PA_SAMPLE_FLOAT32LE, 48000, 1};
    int error = 0;
    pa_simple *in = pa_simple_new(nullptr, "vk-preview-tests", PA_STREAM_RECORD, source, "listen", &spec, nullptr,
                                  nullptr, &error);
    if (!in)
        return -1;
    std::vector<float> samples(48000);
    // Skip what was buffered before the second that counts.
    pa_simple_read(in, samples.data(), samples.size() * sizeof(float) / 4, &error);
    pa_simple_read(in, samples.data(), samples.size() * sizeof(float), &error);
    pa_simple_free(in);
    double sum = 0;
    for (float x : samples)
        sum += double(x) * x;
    return std::sqrt(sum / double(samples.size()));
}

} // namespace

TEST(CaptureAudioPreviewPulse, ToneIsHeardOnTheOutputAtTheOutputsVolume)
{
    VK_REQUIRE_PULSE();
    auto tone = SyntheticCaptureDevice::toneMicrophone(QStringLiteral("preview.tone"), 440, 0.5, 48000, 2, 480);
    auto session = CaptureSession::create();
    auto preview = std::make_shared<CaptureAudioPreviewOutput>();
    session->addOutput(preview);
    session->addInput(CaptureDeviceInput::deviceInputWithDevice(tone));
    ASSERT_TRUE(session->startRunning());
    ASSERT_TRUE(preview->isPlaying());
    const double loud = previewRecordedLevel("speakers.monitor");
    EXPECT_NEAR(loud, 0.5 / std::sqrt(2.0), 0.08);
    preview->setVolume(0.0f);
    const double silent = previewRecordedLevel("speakers.monitor");
    EXPECT_LT(silent, 0.01);
    session->stopRunning();
    EXPECT_FALSE(preview->isPlaying());
    const auto levels = preview->connectionWithMediaType(CaptureMediaType::Audio)->audioChannels();
    ASSERT_EQ(levels.size(), 2u);
    EXPECT_NEAR(levels[0].averagePowerLevel, -9.03, 0.2);
}

namespace {

// The exit case's session, left for the exit to stop.
std::shared_ptr<CaptureSession> *gExitSession = nullptr;
std::shared_ptr<CaptureAudioPreviewOutput> *gExitPreview = nullptr;

// Runs at exit after the static objects made since it was registered are
// destroyed, as a static owner's destructor would: the preview still plays
// for a while, then its session is stopped.
void stopExitPreviewAfterStaticsEnded()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const bool playing = (*gExitPreview)->isPlaying();
    (*gExitSession)->stopRunning();
    const bool stopped = !(*gExitPreview)->isPlaying();
    std::printf("preview playing at exit: %d, stopped: %d\n", int(playing), int(stopped));
    std::fflush(stdout);
    std::_Exit(playing && stopped ? 0 : 3);
}

} // namespace

// A preview still playing while the process exits plays on and is stopped
// cleanly by an owner that outlives the static objects: the audio thread is
// not stopped at exit, and its procedure reads what the hardware layer keeps
// for it (a freed record reads as before until reused, so a run that passes
// shows little; one that crashes shows the fault).
TEST(CaptureAudioPreviewPulse, APreviewPlayingAtExitIsSoundUntilStopped)
{
    VK_REQUIRE_PULSE();
    if (vktest::ranInChildProcess("VK_CAPTURE_EXIT_PREVIEW_CHILD", 60000))
        return;
    // Registered before the hardware layer is first used.
    std::atexit(stopExitPreviewAfterStaticsEnded);
    auto tone = SyntheticCaptureDevice::toneMicrophone(QStringLiteral("exit.tone"), 440, 0.5, 48000, 2, 480);
    // Never destroyed: the exit stops them.
    gExitSession = new std::shared_ptr<CaptureSession>(CaptureSession::create());
    gExitPreview = new std::shared_ptr<CaptureAudioPreviewOutput>(std::make_shared<CaptureAudioPreviewOutput>());
    (*gExitSession)->addOutput(*gExitPreview);
    (*gExitSession)->addInput(CaptureDeviceInput::deviceInputWithDevice(tone));
    ASSERT_TRUE((*gExitSession)->startRunning());
    ASSERT_TRUE((*gExitPreview)->isPlaying());
}
