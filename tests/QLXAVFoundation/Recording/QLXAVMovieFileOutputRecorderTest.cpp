// The movie-file output recorder: a session of a synthetic screen and a
// tone microphone recorded straight into a movie through the session's own
// output, paused, stopped, and read back.
#include "QLXAVFoundation/Source/Recording/QLXAVMovieFileOutputRecorder.h"

#include "Platform/Capture/CaptureDeviceInput.h"
#include "Platform/Capture/CaptureScreenInput.h"
#include "Platform/Capture/SyntheticCaptureDevice.h"
#include "Platform/Foundation/Exception.h"

#include "tests/Platform/Media/MovieProbe.h"
#include "tests/support/VkTest.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

using namespace plat;

namespace {

struct MovieFileRig
{
    SyntheticScreen screen;
    std::shared_ptr<SyntheticCaptureDevice> microphone = SyntheticCaptureDevice::toneMicrophone(
        QStringLiteral("moviefile.tone"), 440, 0.5);
    CaptureSessionPtr session = CaptureSession::create();

    explicit MovieFileRig(bool withInputs = true)
    {
        screen.displayID = 0x40AD0F11u;
        screen.pixelSize = QSize(320, 240);
        screen.frameRate = 30;
        SyntheticScreen::registerScreen(screen);
        SyntheticCaptureDevice::registerDevice(microphone);
        if (withInputs) {
            session->addInput(CaptureScreenInput::screenInputWithDisplayID(screen.displayID));
            session->addInput(CaptureDeviceInput::deviceInputWithDevice(microphone));
        }
    }
    ~MovieFileRig()
    {
        session->stopRunning();
        SyntheticCaptureDevice::unregisterDevice(microphone->uniqueID());
        SyntheticScreen::unregisterScreen(screen.displayID);
    }
};

struct RecorderOutcome
{
    std::shared_ptr<std::promise<std::pair<bool, ErrorPtr>>> promise =
        std::make_shared<std::promise<std::pair<bool, ErrorPtr>>>();
    std::shared_future<std::pair<bool, ErrorPtr>> future = promise->get_future().share();
    QLXAVRecording::StopCompletion handler()
    {
        auto p = promise;
        return [p](bool ok, const ErrorPtr &error) { p->set_value({ok, error}); };
    }
    bool ready(int timeoutMs)
    {
        return vktest::waitUntil([&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                                 timeoutMs);
    }
};

QString raisedReason(const std::function<void()> &work)
{
    try {
        work();
    } catch (const Exception &exception) {
        EXPECT_EQ(exception.name(), QLXAVMovieFileOutputRecorder::kExceptionName);
        return exception.reason();
    }
    return QString();
}

} // namespace

TEST(QLXAVMovieFileOutputRecorder, RecordsTheSessionWithThePauseCutOut)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("session.m4v"));
    MovieFileRig rig;
    auto recorder = QLXAVMovieFileOutputRecorder::create(path, rig.session);
    recorder->recordAudioAsAAC();
    EXPECT_TRUE(recorder->sampleStatistics().isEmpty());
    recorder->setRecordingHandler([](bool, const ErrorPtr &error) {
        ADD_FAILURE() << "the recording failed: " << (error ? error->description().toStdString() : "");
    });
    ASSERT_TRUE(rig.session->startRunning());
    // The recorder's own clock is judged against these moments, not against
    // the nominal waits, which a loaded machine stretches.
    using Clock = std::chrono::steady_clock;
    const auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
    const Clock::time_point started = Clock::now();
    EXPECT_TRUE(recorder->startRecordingWithSessionStartTime(MediaTime::invalid()));
    EXPECT_TRUE(recorder->readyForMedia());
    vktest::spinEventLoop(1500);

    std::atomic<int> confirmations {0};
    const Clock::time_point pausing = Clock::now();
    recorder->setRecordingPaused(true, [&](bool ok, const ErrorPtr &) { confirmations += ok ? 1 : 100; });
    ASSERT_TRUE(vktest::waitUntil([&] { return confirmations.load() == 1; }, 5000)) << "the pause is confirmed";
    const Clock::time_point paused = Clock::now();
    EXPECT_TRUE(recorder->recordingPaused());
    vktest::spinEventLoop(1000);
    const Clock::time_point resuming = Clock::now();
    recorder->setRecordingPaused(false, [&](bool ok, const ErrorPtr &) { confirmations += ok ? 1 : 100; });
    ASSERT_TRUE(vktest::waitUntil([&] { return confirmations.load() == 2; }, 5000)) << "the resume is confirmed";
    const Clock::time_point resumed = Clock::now();
    EXPECT_FALSE(recorder->recordingPaused());
    EXPECT_GE(recorder->totalPauseTime().seconds(), seconds(resuming - paused) - 0.01);
    EXPECT_LE(recorder->totalPauseTime().seconds(), seconds(resumed - pausing) + 0.01);
    vktest::spinEventLoop(1000);

    RecorderOutcome stopped;
    const Clock::time_point stopping = Clock::now();
    recorder->stopRecordingWhenDoneCall(stopped.handler());
    EXPECT_TRUE(recorder->isStopping());
    ASSERT_TRUE(stopped.ready(20000));
    EXPECT_TRUE(stopped.future.get().first);
    EXPECT_FALSE(recorder->readyForMedia());
    EXPECT_TRUE(rig.session->outputs().empty()) << "the output leaves the session when the recording finished";

    const auto movie = movieprobe::probeMovie(path);
    ASSERT_TRUE(movie.opened);
    ASSERT_EQ(movie.tracks.size(), 2u);
    const movieprobe::TrackInfo *video = movie.tracks[0].isVideo ? &movie.tracks[0] : &movie.tracks[1];
    const movieprobe::TrackInfo *audio = movie.tracks[0].isVideo ? &movie.tracks[1] : &movie.tracks[0];
    EXPECT_EQ(video->codecName, QStringLiteral("h264"));
    EXPECT_EQ(video->width, 320);
    EXPECT_EQ(audio->codecName, QStringLiteral("aac"));
    EXPECT_EQ(audio->sampleRate, 48000);
    // About 1.5 + 1 s recorded; the second or more in between is not in the
    // movie: at most what was recorded before the pause was confirmed and
    // after the resume was asked for, at least what was recorded before the
    // pause was asked for and after the resume was confirmed; the slack is
    // for buffers delivered late (the first after the resume may have been
    // taken before it) and the first frame coming late. A pause left in
    // would add all of its second.
    const double most = seconds(paused - started) + seconds(stopping - resuming);
    const double least = seconds(pausing - started) + seconds(stopping - resumed);
    const double last = *std::max_element(video->packetTimes.begin(), video->packetTimes.end());
    EXPECT_LE(last, most + 0.3);
    EXPECT_GE(last, least - 0.5);
    EXPECT_LE(audio->audioSeconds(), most + 0.3);
    EXPECT_GE(audio->audioSeconds(), least - 0.5);
    EXPECT_NEAR(audio->toneHz, 440, 5);

    // Spent: a stop is answered at once, a new start refused.
    RecorderOutcome again;
    recorder->stopRecordingWhenDoneCall(again.handler());
    ASSERT_EQ(again.future.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_TRUE(again.future.get().first);
    EXPECT_EQ(
        raisedReason([&] { recorder->startRecordingWithSessionStartTime(MediaTime::invalid()); }),
        QStringLiteral("Recording already performed with this recorder (url: %1). Instantiate a new one.").arg(path));
}

TEST(QLXAVMovieFileOutputRecorder, RefusesWhatItCannotRecord)
{
    QTemporaryDir dir;
    MovieFileRig rig;
    EXPECT_EQ(raisedReason([&] { QLXAVMovieFileOutputRecorder::create(dir.filePath("a.mov"), nullptr); }),
              QStringLiteral("Session must be supplied. You supplied nil!"));
    EXPECT_EQ(raisedReason([&] { QLXAVMovieFileOutputRecorder::create(QString(), rig.session); }),
              QStringLiteral("Url must be supplied. You supplied nil!"));
    const QString existing = dir.filePath(QStringLiteral("existing.mov"));
    QFile file(existing);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("keep me");
    file.close();
    EXPECT_EQ(raisedReason([&] { QLXAVMovieFileOutputRecorder::create(existing, rig.session); }),
              QStringLiteral("Path %1 already exists. Cannot record to a file that already exists.").arg(existing));
    QFile kept(existing);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("keep me")) << "the user's file is left alone";
}

TEST(QLXAVMovieFileOutputRecorder, AFailedRecordingReportsItsErrorNowAndLater)
{
    QTemporaryDir dir;
    MovieFileRig rig(false); // nothing to record
    auto recorder = QLXAVMovieFileOutputRecorder::create(dir.filePath(QStringLiteral("empty.mov")), rig.session);
    RecorderOutcome told;
    recorder->setRecordingHandler(told.handler());
    recorder->startRecordingWithSessionStartTime(MediaTime::invalid());
    ASSERT_TRUE(told.ready(5000)) << "the recording handler hears of the failure";
    EXPECT_FALSE(told.future.get().first);
    ASSERT_TRUE(told.future.get().second);
    ASSERT_TRUE(vktest::waitUntil([&] { return !recorder->readyForMedia(); }, 5000));

    RecorderOutcome stopped;
    recorder->stopRecordingWhenDoneCall(stopped.handler());
    ASSERT_EQ(stopped.future.wait_for(std::chrono::seconds(0)), std::future_status::ready) << "answered at once";
    EXPECT_FALSE(stopped.future.get().first);
    EXPECT_EQ(stopped.future.get().second, told.future.get().second) << "with the kept error";
}

TEST(QLXAVMovieFileOutputRecorder, PassesSoundThroughIntoAQuickTimeMovie)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("session.mov"));
    MovieFileRig rig;
    auto recorder = QLXAVMovieFileOutputRecorder::create(path, rig.session);
    recorder->recordAudioAsPassthrough();
    ASSERT_TRUE(rig.session->startRunning());
    recorder->startRecordingWithSessionStartTime(MediaTime::invalid());
    vktest::spinEventLoop(1000);
    RecorderOutcome stopped;
    recorder->stopRecordingWhenDoneCall(stopped.handler());
    ASSERT_TRUE(stopped.ready(20000));
    ASSERT_TRUE(stopped.future.get().first) << stopped.future.get().second->description().toStdString();
    const auto movie = movieprobe::probeMovie(path);
    ASSERT_TRUE(movie.opened);
    ASSERT_EQ(movie.tracks.size(), 2u);
    const movieprobe::TrackInfo *audio = movie.tracks[0].isVideo ? &movie.tracks[1] : &movie.tracks[0];
    EXPECT_EQ(audio->codecName, QStringLiteral("pcm_f32le"));
    EXPECT_EQ(audio->sampleRate, 48000);
    EXPECT_NEAR(audio->toneHz, 440, 5);
}
