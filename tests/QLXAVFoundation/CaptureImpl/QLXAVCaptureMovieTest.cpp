// The capture object recording a real movie through the installed movie
// writer: a synthetic pattern screen and a tone microphone, about two
// seconds, decoded again with libavformat.
#include "QLXAVFoundation/Source/Capture Impl/QLXAVCaptureImpl.h"
#include "QLXAVFoundation/Source/Capture Interface/QLXAVFoundationSession.h"
#include "QLXAVFoundation/Source/Recording/QLXAVAssetWriterRecorder.h"
#include "tests/support/VkTest.h"

#include "Platform/Capture/SyntheticCaptureDevice.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Media/AssetWriterSettings.h"

#include "tests/Platform/Media/MovieProbe.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <future>

using namespace plat;

namespace {

struct CaptureMovieRig
{
    SyntheticScreen screen;
    std::shared_ptr<SyntheticCaptureDevice> microphone = SyntheticCaptureDevice::toneMicrophone(
        QStringLiteral("capturemovie.tone"), 440, 0.5);
    std::shared_ptr<QLXAVCaptureImpl> capture;

    CaptureMovieRig()
    {
        screen.displayID = 0x40AD00E2u;
        screen.pixelSize = QSize(320, 240);
        screen.frameRate = 30;
        SyntheticScreen::registerScreen(screen);
        SyntheticCaptureDevice::registerDevice(microphone);
        capture = QLXAVFoundationSession::createSession();
    }
    ~CaptureMovieRig()
    {
        capture->cleanUp();
        SyntheticCaptureDevice::unregisterDevice(microphone->uniqueID());
        SyntheticScreen::unregisterScreen(screen.displayID);
    }
};

} // namespace

TEST(QLXAVCaptureMovie, ScreenAndToneMicrophoneMakeADecodableMovie)
{
    ASSERT_TRUE(QLXAVRecorderServices::installed().makeRecorder) << "the movie writer installs its services on load";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("capture.mov"));

    CaptureMovieRig rig;
    std::promise<bool> displaySet;
    rig.capture->setDisplayID(rig.screen.displayID, [&](bool ok, bool, ErrorPtr) { displaySet.set_value(ok); });
    ASSERT_TRUE(displaySet.get_future().get());
    std::promise<std::pair<bool, ErrorPtr>> micSet;
    rig.capture->replaceNamedDevice(kTrackNameMicrophone, rig.microphone, [&](bool ok, bool, ErrorPtr error) {
        micSet.set_value({ok, error});
    });
    const auto [micOk, micError] = micSet.get_future().get();
    ASSERT_TRUE(micOk) << (micError ? micError->description().toStdString() : "");
    rig.capture->setWriterOutputMask(QLXAVCaptureImpl::kWriterOutputScreen | QLXAVCaptureImpl::kWriterOutputMicrophone);
    rig.capture->start();

    auto started = std::make_shared<std::promise<std::pair<bool, ErrorPtr>>>();
    ASSERT_TRUE(
        rig.capture->startRecordingToURL(QUrl::fromLocalFile(path), QString(), [started](bool ok, ErrorPtr error) {
            started->set_value({ok, error});
        }));
    auto startFuture = started->get_future();
    ASSERT_TRUE(vktest::waitUntil(
        [&] { return startFuture.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 15000))
        << "the recording never started";
    const auto [ok, error] = startFuture.get();
    ASSERT_TRUE(ok) << (error ? error->description().toStdString() : "");
    const auto recorder = std::dynamic_pointer_cast<QLXAVAssetWriterRecorder>(rig.capture->recorder());
    ASSERT_TRUE(recorder) << "the capture object records through the asset-writer recorder";
    EXPECT_EQ(recorder->url(), path);

    vktest::spinEventLoop(2000);
    EXPECT_GT(recorder->frameCountForTrack(kTrackNameScreenInput), 0);

    std::atomic<bool> stopped {false};
    std::atomic<bool> stopSucceeded {false};
    rig.capture->stopRecordingWhenDoneCall([&](bool success, ErrorPtr stopError) {
        EXPECT_FALSE(stopError) << stopError->description().toStdString();
        stopSucceeded = success;
        stopped = true;
    });
    ASSERT_TRUE(vktest::waitUntil([&] { return stopped.load(); }, 30000));
    EXPECT_TRUE(stopSucceeded.load());

    const auto movie = movieprobe::probeMovie(path);
    ASSERT_TRUE(movie.opened);
    ASSERT_EQ(movie.tracks.size(), 2u);
    const auto *screenTrack = movie.track(QStringLiteral("screen"));
    ASSERT_TRUE(screenTrack);
    EXPECT_TRUE(screenTrack->isVideo);
    EXPECT_EQ(screenTrack->width, 320);
    EXPECT_EQ(screenTrack->height, 240);
    // About two seconds at 30 frames per second; a loaded machine drops some.
    EXPECT_GE(screenTrack->decodedFrames, 20);
    EXPECT_EQ(screenTrack->decodedFrames, screenTrack->packetCount);
    ASSERT_FALSE(screenTrack->packetTimes.empty());
    EXPECT_NEAR(screenTrack->packetTimes.front(), 0.0, 1e-3) << "the first frame opens the movie";

    const auto *micTrack = movie.track(QStringLiteral("microphoneAudio"));
    ASSERT_TRUE(micTrack);
    EXPECT_FALSE(micTrack->isVideo);
    EXPECT_EQ(micTrack->channels, 2);
    // The capture object's default audio preset ("kAudioCodecHigh") sets the rate.
    const QVariantMap audioSettings = QLXAVAssetWriterRecorder::audioSettingsForPreset(
        QStringLiteral("kAudioCodecHigh"));
    EXPECT_EQ(micTrack->sampleRate, audioSettings.value(kAudioSampleRateKey, 48000.0).toInt());
    EXPECT_GE(micTrack->audioSeconds(), 1.5);
    EXPECT_LE(micTrack->audioSeconds(), 4.0);
    EXPECT_NEAR(micTrack->toneHz, 440, 5);
}
