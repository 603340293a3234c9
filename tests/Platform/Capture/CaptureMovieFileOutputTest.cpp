// The movie-file output with scripted synthetic devices: the movie starts
// at the latest first buffer and every track starts there (the sound cut
// to it, the picture shown then as the first frame), tracks are named by
// their inputs, and the file is decoded with FFmpeg to check.
#include "Platform/Capture/CaptureDeviceInput.h"
#include "Platform/Capture/CaptureMovieFileOutput.h"
#include "Platform/Capture/CaptureScreenInput.h"
#include "Platform/Capture/CaptureSession.h"
#include "Platform/Capture/SyntheticCaptureDevice.h"
#include "Platform/Media/AssetWriterSettings.h"
#include "tests/Platform/Capture/CaptureTestSupport.h"
#include "tests/Platform/Media/MovieProbe.h"

#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>

#include <condition_variable>
#include <mutex>
#include <thread>

using namespace plat;

namespace {

constexpr std::uint64_t kMovieTestSecond = 1000000000ull;

class MovieFileTestDelegate final : public CaptureFileOutputRecordingDelegate
{
public:
    void captureOutputDidStartRecording(CaptureMovieFileOutput &, const QString &,
                                        const std::vector<CaptureConnectionPtr> &) override
    {
        std::lock_guard lock(m_mutex);
        m_started = true;
        m_changed.notify_all();
    }
    void captureOutputDidFinishRecording(CaptureMovieFileOutput &, const QString &,
                                         const std::vector<CaptureConnectionPtr> &, const ErrorPtr &error) override
    {
        std::lock_guard lock(m_mutex);
        m_finished = true;
        m_error = error;
        m_changed.notify_all();
    }
    bool waitStarted()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_started || m_finished; }) && m_started;
    }
    bool waitFinished(ErrorPtr *error)
    {
        std::unique_lock lock(m_mutex);
        const bool finished = m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_finished; });
        *error = m_error;
        return finished;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_started = false;
    bool m_finished = false;
    ErrorPtr m_error;
};

QVariantMap movieTestPcmSettings()
{
    return {{kAudioFormatIDKey, kAudioFormatIDLinearPCM},
            {kAudioSampleRateKey, 48000.0},
            {kAudioNumberOfChannelsKey, 1},
            {kAudioLinearPCMBitDepthKey, 32},
            {kAudioLinearPCMIsFloatKey, true},
            {kAudioLinearPCMIsBigEndianKey, false}};
}

} // namespace

// Sound comes in blocks of 100 ms and pictures at 10 fps, so a track that
// skipped the buffer reaching over the start would begin 50-70 ms late,
// more than a frame at 60 fps.
TEST(CaptureMovieFileOutputTracks, EveryTrackStartsAtTheMoviesStartAndIsNamed)
{
    struct Case
    {
        const char *label;
        double firstSound; // seconds of host time
        double firstPicture;
    };
    for (const Case &c : {Case {"sound first, its block reaching over the start", 1.000, 1.030},
                          Case {"picture first, shown at the start", 1.050, 1.000}}) {
        SCOPED_TRACE(c.label);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("movie.mov"));
        auto camera = SyntheticCaptureDevice::patternCamera(QStringLiteral("test.moviefile.camera"), QSize(64, 48), 10,
                                                            SyntheticCaptureDevice::Pacing::Scripted);
        auto microphone = SyntheticCaptureDevice::toneMicrophone(QStringLiteral("test.moviefile.mic"), 440, 0.5, 48000,
                                                                 1, 4800, SyntheticCaptureDevice::Pacing::Scripted);
        auto session = CaptureSession::create();
        auto output = CaptureMovieFileOutput::create();
        session->addInput(CaptureDeviceInput::deviceInputWithDevice(camera));
        session->addInput(CaptureDeviceInput::deviceInputWithDevice(microphone));
        ASSERT_TRUE(session->addOutput(output));
        output->setOutputSettings(movieTestPcmSettings(), output->connectionWithMediaType(CaptureMediaType::Audio));
        ASSERT_TRUE(session->startRunning());
        auto delegate = std::make_shared<MovieFileTestDelegate>();
        output->startRecording(path, delegate);

        auto at = [](double seconds) { return std::uint64_t(seconds * double(kMovieTestSecond)); };
        int sound = 0;
        int picture = 0;
        while (sound < 30 || picture < 30) {
            const double soundTime = c.firstSound + 0.1 * sound;
            const double pictureTime = c.firstPicture + 0.1 * picture;
            if (picture >= 30 || (sound < 30 && soundTime <= pictureTime)) {
                microphone->emitNext(at(soundTime));
                ++sound;
            } else {
                camera->emitNext(at(pictureTime));
                ++picture;
            }
            if (sound + picture == 4) {
                ASSERT_TRUE(delegate->waitStarted()); // the rest goes to an open writer
            }
        }
        output->stopRecording();
        ErrorPtr error;
        ASSERT_TRUE(delegate->waitFinished(&error));
        ASSERT_FALSE(error) << error->description().toStdString();
        session->stopRunning();

        const auto movie = movieprobe::probeMovie(path);
        ASSERT_TRUE(movie.opened);
        ASSERT_EQ(movie.tracks.size(), 2u);
        const auto *pictures = movie.track(QStringLiteral("camera"));
        const auto *soundTrack = movie.track(QStringLiteral("microphoneAudio"));
        ASSERT_TRUE(pictures && soundTrack) << "tracks are named by their inputs";
        const double start = std::max(c.firstSound, c.firstPicture);
        constexpr double kOneFrame = 1.0 / 60.0;
        EXPECT_NEAR(pictures->startTime, 0.0, kOneFrame);
        EXPECT_NEAR(soundTrack->startTime, 0.0, kOneFrame);
        // The sound runs from the start to the end of its last block; what
        // the writer's queue refused (the devices run faster than real
        // time here) is counted, never lost silently.
        const double soundEnd = c.firstSound + 3.0;
        const CaptureConnectionPtr audio = output->connectionWithMediaType(CaptureMediaType::Audio);
        const double lostSeconds = double(audio->losses(CaptureLossCause::MovieFileQueueFull).frames) / 48000.0;
        EXPECT_NEAR(soundTrack->audioSeconds(), soundEnd - start, 0.002 + lostSeconds);
        EXPECT_NEAR(soundTrack->toneHz, 440.0, 5.0);
        // Every picture (the one shown at the start included) is in the
        // movie or counted as refused by the writer's full queue.
        const CaptureConnectionPtr video = output->connectionWithMediaType(CaptureMediaType::Video);
        EXPECT_EQ(std::uint64_t(pictures->decodedFrames) + video->losses(CaptureLossCause::MovieFileQueueFull).buffers,
                  30u);
    }
}

// The screen's grab rate reaches the encoder: key frames come every two
// seconds of pictures at 30 and at 60 a second (told nothing, the encoder
// assumed 30: a key frame every second at 60). The synthetic screen's
// picture is still, so the encoder sees no scene cut that would start a run
// early; it counts the pictures it is given, so one the writer's full queue
// refused moves the next key frame and never shortens a run.
TEST(CaptureMovieFileOutputTracks, KeyFramesFollowTheScreensFrameRate)
{
    for (const int rate : {30, 60}) {
        SCOPED_TRACE(rate);
        constexpr DisplayID kDisplay = 0x40AD00F3u;
        auto input = capturetest::syntheticScreenInput(kDisplay, QSize(320, 240), rate,
                                                       SyntheticCaptureDevice::Pacing::Scripted);
        ASSERT_TRUE(input);
        auto session = CaptureSession::create();
        auto output = CaptureMovieFileOutput::create();
        session->addInput(input);
        ASSERT_TRUE(session->addOutput(output));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("rate.mov"));
        ASSERT_TRUE(session->startRunning());
        auto delegate = std::make_shared<MovieFileTestDelegate>();
        output->startRecording(path, delegate);
        // Pictures until the writer took two and a half seconds' worth: a
        // busy machine's writer refuses some (counted by the connection).
        const std::uint64_t wanted = std::uint64_t(2 * rate + rate / 2);
        const CaptureConnectionPtr video = output->connectionWithMediaType(CaptureMediaType::Video);
        ASSERT_TRUE(video);
        SyntheticScreen::emitNext(kDisplay, kMovieTestSecond);
        ASSERT_TRUE(delegate->waitStarted());
        std::uint64_t emitted = 1;
        while (emitted - video->losses(CaptureLossCause::MovieFileQueueFull).buffers < wanted
               && emitted < 20 * wanted) {
            // About the pace at which a small picture is encoded.
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
            SyntheticScreen::emitNext(kDisplay, kMovieTestSecond + emitted * kMovieTestSecond / std::uint64_t(rate));
            ++emitted;
        }
        output->stopRecording();
        ErrorPtr error;
        ASSERT_TRUE(delegate->waitFinished(&error));
        ASSERT_FALSE(error) << error->description().toStdString();
        session->stopRunning();
        SyntheticScreen::unregisterScreen(kDisplay);

        const auto movie = movieprobe::probeMovie(path);
        ASSERT_TRUE(movie.opened);
        const auto *pictures = movie.track(QStringLiteral("screen"));
        ASSERT_TRUE(pictures);
        const std::vector<std::size_t> &keys = pictures->keyPackets;
        const std::size_t count = pictures->packetTimes.size();
        ASSERT_GT(count, std::size_t(2 * rate)) << "a whole run of pictures was written";
        ASSERT_FALSE(keys.empty());
        EXPECT_EQ(keys.front(), 0u);
        std::size_t longestRun = 0;
        for (std::size_t i = 0; i < keys.size(); ++i)
            longestRun = std::max(longestRun, (i + 1 < keys.size() ? keys[i + 1] : count) - keys[i]);
        EXPECT_EQ(longestRun, std::size_t(2 * rate)) << keys.size() << " key frames in " << count << " pictures";
    }
}

// Names set for a connection win over the input's kind.
TEST(CaptureMovieFileOutputTracks, TrackNamesCanBeSet)
{
    auto microphone = SyntheticCaptureDevice::toneMicrophone(QStringLiteral("test.moviefile.named"), 440, 0.5, 48000, 1,
                                                             4800, SyntheticCaptureDevice::Pacing::Scripted);
    auto session = CaptureSession::create();
    auto output = CaptureMovieFileOutput::create();
    session->addInput(CaptureDeviceInput::deviceInputWithDevice(microphone));
    ASSERT_TRUE(session->addOutput(output));
    const CaptureConnectionPtr connection = output->connectionWithMediaType(CaptureMediaType::Audio);
    ASSERT_TRUE(connection);
    EXPECT_EQ(output->trackName(connection), QStringLiteral("microphoneAudio"));
    output->setTrackName(QStringLiteral("applicationAudio"), connection);
    EXPECT_EQ(output->trackName(connection), QStringLiteral("applicationAudio"));
    output->setOutputSettings(movieTestPcmSettings(), connection);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("named.mov"));
    ASSERT_TRUE(session->startRunning());
    auto delegate = std::make_shared<MovieFileTestDelegate>();
    output->startRecording(path, delegate);
    microphone->emitNext(kMovieTestSecond);
    ASSERT_TRUE(delegate->waitStarted());
    for (std::uint64_t i = 1; i < 10; ++i)
        microphone->emitNext(kMovieTestSecond + i * kMovieTestSecond / 10);
    output->stopRecording();
    ErrorPtr error;
    ASSERT_TRUE(delegate->waitFinished(&error));
    ASSERT_FALSE(error);
    session->stopRunning();
    const auto movie = movieprobe::probeMovie(path);
    ASSERT_TRUE(movie.opened);
    ASSERT_TRUE(movie.track(QStringLiteral("applicationAudio")));
}

// A stop right after every input delivered, while the file is still being
// opened: the recording ends once it is open, with what came before.
TEST(CaptureMovieFileOutputTracks, AStopWhileTheFileOpensKeepsWhatCameBefore)
{
    auto microphone = SyntheticCaptureDevice::toneMicrophone(QStringLiteral("test.moviefile.quickstop"), 440, 0.5,
                                                             48000, 1, 4800, SyntheticCaptureDevice::Pacing::Scripted);
    auto session = CaptureSession::create();
    auto output = CaptureMovieFileOutput::create();
    session->addInput(CaptureDeviceInput::deviceInputWithDevice(microphone));
    ASSERT_TRUE(session->addOutput(output));
    output->setOutputSettings(movieTestPcmSettings(), output->connectionWithMediaType(CaptureMediaType::Audio));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quick.mov"));
    ASSERT_TRUE(session->startRunning());
    auto delegate = std::make_shared<MovieFileTestDelegate>();
    output->startRecording(path, delegate);
    for (std::uint64_t i = 0; i < 5; ++i)
        microphone->emitNext(kMovieTestSecond + i * kMovieTestSecond / 10);
    output->stopRecording();
    microphone->emitNext(kMovieTestSecond + 5 * kMovieTestSecond / 10); // after the stop: not recorded
    ErrorPtr error;
    ASSERT_TRUE(delegate->waitFinished(&error));
    ASSERT_FALSE(error) << error->description().toStdString();
    EXPECT_TRUE(delegate->waitStarted());
    session->stopRunning();
    const auto movie = movieprobe::probeMovie(path);
    ASSERT_TRUE(movie.opened);
    const auto *sound = movie.track(QStringLiteral("microphoneAudio"));
    ASSERT_TRUE(sound);
    EXPECT_NEAR(sound->audioSeconds(), 0.5, 0.002);
}

// A muxed device (a phone's pictures and sound through one input) gives the
// movie one picture and one sound track, and its data outputs each get only
// their own kind.
TEST(CaptureMovieFileOutputTracks, AMuxedDeviceGivesAPictureTrackAndASoundTrack)
{
    auto phone = SyntheticCaptureDevice::patternPhone(QStringLiteral("test.moviefile.phone"), QSize(64, 48), 10, 440,
                                                      SyntheticCaptureDevice::Pacing::Scripted);
    auto session = CaptureSession::create();
    auto output = CaptureMovieFileOutput::create();
    auto pictures = std::make_shared<CaptureVideoDataOutput>();
    pictures->setAlwaysDiscardsLateVideoFrames(false); // every frame counted
    auto sound = std::make_shared<CaptureAudioDataOutput>();
    auto pictureDelegate = std::make_shared<capturetest::RecordingDelegate>();
    auto soundDelegate = std::make_shared<capturetest::RecordingDelegate>();
    const DispatchQueuePtr queue = DispatchQueue::createSerial(QStringLiteral("test.moviefile.phone.data"));
    pictures->setSampleBufferDelegate(pictureDelegate, queue);
    sound->setSampleBufferDelegate(soundDelegate, queue);
    session->addInput(CaptureDeviceInput::deviceInputWithDevice(phone));
    ASSERT_TRUE(session->addOutput(output));
    ASSERT_TRUE(session->addOutput(pictures));
    ASSERT_TRUE(session->addOutput(sound));
    const std::vector<CaptureConnectionPtr> connections = output->connections();
    ASSERT_EQ(connections.size(), 2u) << "one connection for the pictures, one for the sound";
    const CaptureConnectionPtr video = output->connectionWithMediaType(CaptureMediaType::Video);
    const CaptureConnectionPtr audio = output->connectionWithMediaType(CaptureMediaType::Audio);
    ASSERT_TRUE(video && audio);
    EXPECT_EQ(output->trackName(video), QStringLiteral("iOSVideo"));
    EXPECT_EQ(output->trackName(audio), QStringLiteral("iOSAudio"));
    output->setOutputSettings(movieTestPcmSettings(), audio);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("phone.mov"));
    ASSERT_TRUE(session->startRunning());
    auto delegate = std::make_shared<MovieFileTestDelegate>();
    output->startRecording(path, delegate);
    constexpr int kFrames = 20;
    phone->emitNext(kMovieTestSecond);
    ASSERT_TRUE(delegate->waitStarted());
    for (int i = 1; i < kFrames; ++i)
        phone->emitNext(kMovieTestSecond + std::uint64_t(i) * kMovieTestSecond / 10);
    ASSERT_TRUE(pictureDelegate->waitForSamples(kFrames));
    ASSERT_TRUE(soundDelegate->waitForSamples(kFrames));
    output->stopRecording();
    ErrorPtr error;
    ASSERT_TRUE(delegate->waitFinished(&error));
    ASSERT_FALSE(error) << error->description().toStdString();
    session->stopRunning();

    for (const SampleBufferPtr &sample : pictureDelegate->takeSamples())
        EXPECT_TRUE(sample->formatDescription() && sample->formatDescription()->isVideo());
    for (const SampleBufferPtr &sample : soundDelegate->takeSamples())
        EXPECT_TRUE(sample->formatDescription() && sample->formatDescription()->isAudio());
    EXPECT_EQ(pictureDelegate->sampleCount(), std::size_t(kFrames));
    EXPECT_EQ(soundDelegate->sampleCount(), std::size_t(kFrames));

    const auto movie = movieprobe::probeMovie(path);
    ASSERT_TRUE(movie.opened);
    ASSERT_EQ(movie.tracks.size(), 2u);
    const auto *pictureTrack = movie.track(QStringLiteral("iOSVideo"));
    const auto *soundTrack = movie.track(QStringLiteral("iOSAudio"));
    ASSERT_TRUE(pictureTrack && soundTrack);
    EXPECT_TRUE(pictureTrack->isVideo);
    EXPECT_EQ(pictureTrack->width, 64);
    EXPECT_EQ(std::uint64_t(pictureTrack->decodedFrames) + video->losses(CaptureLossCause::MovieFileQueueFull).buffers,
              std::uint64_t(kFrames));
    EXPECT_FALSE(soundTrack->isVideo);
    EXPECT_NEAR(soundTrack->toneHz, 440.0, 5.0);
    const double lostSeconds = double(audio->losses(CaptureLossCause::MovieFileQueueFull).frames) / 48000.0;
    EXPECT_NEAR(soundTrack->audioSeconds(), kFrames * 0.1, 0.002 + lostSeconds);
}
