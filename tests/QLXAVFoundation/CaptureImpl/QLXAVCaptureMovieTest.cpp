// The capture object recording a real movie through the installed movie
// writer: a synthetic pattern screen and a tone microphone, about two
// seconds, decoded again with libavformat.
#include "QLXAVFoundation/Source/Capture Impl/QLXAVCaptureImpl.h"
#include "QLXAVFoundation/Source/Capture Interface/QLXAVFoundationSession.h"
#include "QLXAVFoundation/Source/Recording/QLXAVAssetWriterRecorder.h"
#include "tests/support/VkTest.h"

#include "Platform/Capture/SyntheticCaptureDevice.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Media/AssetWriterSettings.h"

#include "tests/Platform/Media/MovieProbe.h"

#include <QtCore/QFileInfo>
#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

using namespace plat;

namespace {

struct CaptureMovieRig
{
    SyntheticScreen screen;
    std::shared_ptr<SyntheticCaptureDevice> microphone;
    std::shared_ptr<QLXAVCaptureImpl> capture;

    explicit CaptureMovieRig(double frameRate = 30, std::shared_ptr<SyntheticCaptureDevice> mic = nullptr)
        : microphone(mic ? std::move(mic)
                         : SyntheticCaptureDevice::toneMicrophone(QStringLiteral("capturemovie.tone"), 440, 0.5))
    {
        screen.displayID = 0x40AD00E2u;
        screen.pixelSize = QSize(320, 240);
        screen.frameRate = frameRate;
        SyntheticScreen::registerScreen(screen);
        SyntheticCaptureDevice::registerDevice(microphone);
        capture = QLXAVFoundationSession::createSession();
    }
    // Points the capture at the rig's screen and microphone; whether both
    // were taken.
    bool useScreenAndMicrophone()
    {
        std::promise<bool> displaySet;
        capture->setDisplayID(screen.displayID, [&](bool ok, bool, ErrorPtr) { displaySet.set_value(ok); });
        if (!displaySet.get_future().get())
            return false;
        std::promise<bool> micSet;
        capture->replaceNamedDevice(kTrackNameMicrophone, microphone,
                                    [&](bool ok, bool, ErrorPtr) { micSet.set_value(ok); });
        return micSet.get_future().get();
    }
    // Starts the capture and a recording to path; whether the start was
    // answered, and well, within 15 s.
    bool startRecording(const QString &path)
    {
        capture->start();
        auto started = std::make_shared<std::promise<bool>>();
        auto answer = started->get_future();
        if (!capture->startRecordingToURL(QUrl::fromLocalFile(path), QString(),
                                          [started](bool ok, ErrorPtr) { started->set_value(ok); }))
            return false;
        return vktest::waitUntil([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                                 15000)
               && answer.get();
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

// A microphone whose sound reaches the capture object a quarter of a second
// after it was captured (a sound server on a busy machine hands it over that
// late): the sound captured up to the stop is in the movie, not silence in
// its place, and none captured after it. A microphone that falls silent at
// the stop does not hold the stop up: its track is completed with silence.
TEST(QLXAVCaptureMovie, SoundCapturedBeforeTheStopGoesInThoughItComesLate)
{
    constexpr double kBlockSeconds = 0.05;
    constexpr double kLateSeconds = 0.25;
    struct Case
    {
        const char *name;
        bool deliversAfterTheStop;
    };
    for (const Case &c : {Case {"the late sound keeps coming", true}, Case {"the microphone falls silent", false}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("late.mov"));
        CaptureMovieRig rig(30, SyntheticCaptureDevice::toneMicrophone(QStringLiteral("capturemovie.late"), 440, 0.5,
                                                                       48000, 2, int(48000 * kBlockSeconds),
                                                                       SyntheticCaptureDevice::Pacing::Scripted));
        std::atomic<bool> feeding {true};
        std::atomic<bool> stopAsked {false};
        // Each block is handed over kLateSeconds after its last sample.
        std::thread feeder([&, microphone = rig.microphone, after = c.deliversAfterTheStop] {
            const HostClock::Ticks start = HostClock::now();
            std::uint64_t index = 0;
            while (feeding.load() && (after || !stopAsked.load())) {
                const double now = HostClock::toSeconds(HostClock::now() - start);
                while (double(index + 1) * kBlockSeconds + kLateSeconds <= now && (after || !stopAsked.load()))
                    microphone->emitNext(start + HostClock::fromSeconds(double(index++) * kBlockSeconds));
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        const auto stopFeeding = qScopeGuard([&] {
            feeding = false;
            feeder.join();
        });
        ASSERT_TRUE(rig.useScreenAndMicrophone());
        rig.capture->setWriterOutputMask(QLXAVCaptureImpl::kWriterOutputScreen
                                         | QLXAVCaptureImpl::kWriterOutputMicrophone);
        ASSERT_TRUE(rig.startRecording(path)) << "the recording never started";
        vktest::spinEventLoop(1500);
        stopAsked = true;
        std::atomic<bool> stopped {false};
        std::atomic<bool> stopSucceeded {false};
        rig.capture->stopRecordingWhenDoneCall([&](bool success, ErrorPtr) {
            stopSucceeded = success;
            stopped = true;
        });
        ASSERT_TRUE(vktest::waitUntil([&] { return stopped.load(); }, 30000)) << "the stop never ended";
        EXPECT_TRUE(stopSucceeded.load());

        const auto movie = movieprobe::probeMovie(path);
        ASSERT_TRUE(movie.opened);
        const auto *screenTrack = movie.track(QStringLiteral("screen"));
        const auto *micTrack = movie.track(QStringLiteral("microphoneAudio"));
        ASSERT_TRUE(screenTrack && micTrack);
        ASSERT_FALSE(screenTrack->packetTimes.empty());
        const double picturesEnd = screenTrack->packetTimes.back() + 1.0 / 30;
        // The sound lasts until the stop, and no longer: the last picture
        // was grabbed within a frame of it.
        EXPECT_NEAR(micTrack->audioSeconds() + micTrack->startTime, picturesEnd, 1.0 / 30 + kBlockSeconds);
        // Every whole tenth of a second but the first (the sound may start
        // part-way into it) is the tone's, up to the end, unless the
        // microphone fell silent: then the last quarter second is silence.
        const std::size_t tenths = micTrack->peaks.size();
        ASSERT_GE(tenths, 12u);
        for (std::size_t i = 1; i + 1 < tenths; ++i) {
            const bool sounded = c.deliversAfterTheStop
                                 || double(i + 1) * 0.1 <= micTrack->audioSeconds() - kLateSeconds - kBlockSeconds;
            const bool silent = !c.deliversAfterTheStop
                                && double(i) * 0.1 >= micTrack->audioSeconds() - kLateSeconds + 0.05;
            if (sounded)
                EXPECT_GT(micTrack->peaks[i], 0.4f) << "tenth " << i << " of " << tenths;
            else if (silent)
                EXPECT_LT(micTrack->peaks[i], 0.01f) << "tenth " << i << " of " << tenths;
        }
    }
}

// The screen's rate reaches the H.264 encoder: key frames come every two
// seconds of pictures at 30 and at 60 a second (told nothing, the encoder
// assumed 30: a key frame every second at 60). The encoder counts pictures, so a
// picture the grab missed on a busy machine moves the next key frame by one
// picture and never shortens the run; the still test picture gives the
// encoder no scene cut to start a run early.
TEST(QLXAVCaptureMovie, H264KeyFramesFollowTheScreensFrameRate)
{
    for (const int rate : {30, 60}) {
        SCOPED_TRACE(rate);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("rate.mov"));
        CaptureMovieRig rig(rate);
        std::promise<bool> displaySet;
        rig.capture->setDisplayID(rig.screen.displayID, MediaTime::make(1, rate),
                                  [&](bool ok, bool, ErrorPtr) { displaySet.set_value(ok); });
        ASSERT_TRUE(displaySet.get_future().get());
        rig.capture->setWriterOutputMask(QLXAVCaptureImpl::kWriterOutputScreen);
        rig.capture->setVideoSessionPresetKey(kVideoCodecH264);
        ASSERT_TRUE(rig.startRecording(path)) << "the recording never started";
        // Long enough for one whole run of two seconds between key frames.
        vktest::spinEventLoop(3600);
        std::atomic<bool> stopped {false};
        rig.capture->stopRecordingWhenDoneCall([&](bool, ErrorPtr) { stopped = true; });
        ASSERT_TRUE(vktest::waitUntil([&] { return stopped.load(); }, 30000));

        const auto movie = movieprobe::probeMovie(path);
        ASSERT_TRUE(movie.opened);
        const auto *screenTrack = movie.track(QStringLiteral("screen"));
        ASSERT_TRUE(screenTrack);
        EXPECT_EQ(screenTrack->codecName, QStringLiteral("h264"));
        const std::vector<std::size_t> &keys = screenTrack->keyPackets;
        ASSERT_FALSE(keys.empty());
        EXPECT_EQ(keys.front(), 0u) << "the movie opens on a key frame";
        const std::size_t pictures = screenTrack->packetTimes.size();
        ASSERT_GT(pictures, std::size_t(2 * rate)) << "the recording holds a whole run of pictures";
        std::size_t longestRun = 0;
        for (std::size_t i = 0; i < keys.size(); ++i)
            longestRun = std::max(longestRun, (i + 1 < keys.size() ? keys[i + 1] : pictures) - keys[i]);
        EXPECT_EQ(longestRun, std::size_t(2 * rate)) << keys.size() << " key frames in " << pictures << " pictures";
    }
}

// An iOS device recorded by its own movie-file output: its pictures and
// sound go into "<name>-ios.m4v" beside the movie, never through the
// writer; the microphone and screen go into the movie beside it only when
// asked; a pause pauses the device's movie; the stop ends both and gives
// the device's session its data outputs back.
TEST(QLXAVCaptureMovie, AnIOSDeviceRecordsThroughItsOwnMovieFileOutput)
{
    struct Case
    {
        const char *label;
        bool screenAndMicrophone; // configured on the capture object
        bool besideIt; // asked to go into a movie beside the device's
    };
    for (const Case &c : {Case {"with the screen and microphone beside it", true, true},
                          Case {"the screen and microphone not asked for", true, false},
                          Case {"the device alone, the others asked for", false, true}}) {
        SCOPED_TRACE(c.label);
        const bool besideIt = c.besideIt && c.screenAndMicrophone;
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("capture.mov"));
        const QString iosPath = dir.filePath(QStringLiteral("capture-ios.m4v"));

        CaptureMovieRig rig;
        auto phone = SyntheticCaptureDevice::patternPhone(QStringLiteral("capturemovie.phone"), QSize(160, 120), 30,
                                                          660);
        SyntheticCaptureDevice::registerDevice(phone);
        // This process's registration domain only: nothing is stored.
        UserDefaults::standardUserDefaults().registerDefaults(
            {{kIncludeMicAndAppAudioWhenUsingMFOForiOSRecording, c.besideIt}});
        if (c.screenAndMicrophone) {
            ASSERT_TRUE(rig.useScreenAndMicrophone());
        }
        std::promise<bool> phoneSet;
        rig.capture->setRecordiOSDevice(phone, [&](bool ok, bool, ErrorPtr) { phoneSet.set_value(ok); });
        ASSERT_TRUE(phoneSet.get_future().get());
        rig.capture->setUseMovieFileOutputRecorderForiOSDevice(true);
        rig.capture->setWriterOutputMask(c.screenAndMicrophone ? QLXAVCaptureImpl::kWriterOutputScreen
                                                                     | QLXAVCaptureImpl::kWriterOutputMicrophone
                                                               : 0);
        EXPECT_TRUE(rig.capture->isRecordingiOSAndRecordingUsingMovieOutputRecorder());
        // What reaches the application: the device's buffers through its
        // file output under the empty name; no writing error.
        std::atomic<int> fileOutputBuffers {0};
        std::atomic<int> writingErrors {0};
        rig.capture->setSampleBufferSyphon(
            [&](const QString &name, const SampleBufferPtr &, bool *, BufferSyphonFeeder &) {
                if (name.isEmpty())
                    ++fileOutputBuffers;
            });
        rig.capture->setFrameProcessorErrorBlock([&](AbstractCaptureImpl &, bool, ErrorPtr) { ++writingErrors; });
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
        const QLXAVRecordingPtr iosRecorder = rig.capture->iOSMovieFileOutputRecorder();
        ASSERT_TRUE(iosRecorder);
        EXPECT_EQ(iosRecorder->url(), iosPath);
        EXPECT_FALSE(rig.capture->iosSession()->videoDataOutput()->connections().size() > 0)
            << "the device's data outputs make way for its file output";
        EXPECT_FALSE(rig.capture->captureOutputShouldProvideSampleAccurateRecordingStart(
            *rig.capture->iosSession()->videoDataOutput()));

        vktest::spinEventLoop(1000);
        std::atomic<int> pauseAnswers {0};
        rig.capture->setRecordingPaused(true, [&](bool paused, ErrorPtr) { pauseAnswers += paused ? 1 : 0; });
        ASSERT_TRUE(vktest::waitUntil([&] { return pauseAnswers.load() == 1; }, 10000));
        EXPECT_TRUE(rig.capture->recordingPaused()) << "the device's movie is paused";
        vktest::spinEventLoop(500);
        rig.capture->setRecordingPaused(false, nullptr);
        ASSERT_TRUE(vktest::waitUntil([&] { return !rig.capture->recordingPaused(); }, 10000));
        EXPECT_GE(rig.capture->totalPauseTime().seconds(), 0.4);
        vktest::spinEventLoop(1000);

        std::atomic<bool> stopped {false};
        std::atomic<bool> stopSucceeded {false};
        rig.capture->stopRecordingWhenDoneCall([&](bool success, ErrorPtr stopError) {
            EXPECT_FALSE(stopError) << stopError->description().toStdString();
            stopSucceeded = success;
            stopped = true;
        });
        ASSERT_TRUE(vktest::waitUntil([&] { return stopped.load(); }, 30000));
        EXPECT_TRUE(stopSucceeded.load());
        EXPECT_GT(fileOutputBuffers.load(), 0);
        EXPECT_EQ(writingErrors.load(), 0) << "no buffer of the file output reached the writer";
        EXPECT_TRUE(vktest::waitUntil(
            [&] { return !rig.capture->iosSession()->videoDataOutput()->connections().empty(); }, 5000))
            << "the data outputs are back after the stop";
        rig.capture->cleanUp();
        SyntheticCaptureDevice::unregisterDevice(phone->uniqueID());

        const auto iosMovie = movieprobe::probeMovie(iosPath);
        ASSERT_TRUE(iosMovie.opened) << "the device's own movie";
        const auto *pictures = iosMovie.track(QStringLiteral("iOSVideo"));
        const auto *sound = iosMovie.track(QStringLiteral("iOSAudio"));
        ASSERT_TRUE(pictures && sound);
        EXPECT_EQ(pictures->width, 160);
        EXPECT_EQ(sound->codecName, QStringLiteral("aac")) << "an MPEG-4 movie holds no linear PCM here";
        // The device's tone, not the microphone's 440 Hz (the splice where
        // the pause was cut out moves the estimate a little).
        EXPECT_NEAR(sound->toneHz, 660, 20);
        // About 2.5 s recorded, the half-second pause cut out.
        EXPECT_GE(sound->audioSeconds(), 1.5);
        EXPECT_LE(sound->audioSeconds(), 3.5);

        const auto movie = movieprobe::probeMovie(path);
        if (besideIt) {
            ASSERT_TRUE(movie.opened);
            EXPECT_TRUE(movie.track(QStringLiteral("screen")));
            const auto *microphone = movie.track(QStringLiteral("microphoneAudio"));
            ASSERT_TRUE(microphone);
            // Paused with the device's movie: both hold the same length of sound.
            EXPECT_NEAR(microphone->audioSeconds(), sound->audioSeconds(), 0.3);
            EXPECT_FALSE(movie.track(QStringLiteral("iOSVideo"))) << "the device is in its own movie only";
        } else {
            EXPECT_FALSE(QFileInfo::exists(path)) << "no movie beside the device's";
        }
    }
}
