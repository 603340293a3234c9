// The recorder writing real movies from synthetic buffers: re-timing, pause,
// queued audio, padding, sound tracks completed up to the recording's end,
// stop and cancel outcomes. Movies are decoded again.
#include "QLXAVFoundation/Source/Recording/QLXAVAssetWriterRecorder.h"
#include "QLXAVFoundation/Source/Utils/QLXAVSystem.h"

#include "QLXShared/Source/Audio/AudioDevice.h"

#include "Platform/Capture/CaptureTypes.h"
#include "Platform/Foundation/HostClock.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Media/AssetWriterInput.h"
#include "Platform/Media/AssetWriterSettings.h"

#include "tests/Platform/Media/MovieProbe.h"
#include "tests/Platform/Media/SyntheticMedia.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include <sys/resource.h>

namespace {

using syntheticmedia::toneSample;
using syntheticmedia::videoFrameAt;

constexpr double kRate = 48000;

// Records the outcome of each stop completion.
struct StopOutcomes
{
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<bool, plat::ErrorPtr>> outcomes;

    QLXAVRecording::StopCompletion completion()
    {
        return [this](bool success, const plat::ErrorPtr &error) {
            std::lock_guard lock(mutex);
            outcomes.emplace_back(success, error);
            changed.notify_all();
        };
    }
    bool waitFor(std::size_t count, std::chrono::seconds timeout = std::chrono::seconds(60))
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, timeout, [&] { return outcomes.size() >= count; });
    }
};

// Busy real-time video inputs drop frames; the counts below wait for room
// first, as the offline encoder does.
bool waitThenRecord(const std::shared_ptr<QLXAVAssetWriterRecorder> &recorder, const plat::SampleBufferPtr &frame,
                    const QString &track, plat::ErrorPtr *error = nullptr)
{
    recorder->waitForInputToBeReady(track, 10.0f);
    return recorder->recordSampleBuffer(frame, track, error);
}

// A two-channel device whose channel count the writer asks for.
class RecorderTestStereoDevice : public AudioDevice
{
public:
    quint32 recordingChannelCount() override { return 2; }
    QString description() const override { return QStringLiteral("Test stereo device"); }
};

class RecorderTimingRecord : public QLXAVRecorderSessionTiming
{
public:
    plat::MediaTime nextExpectedSampleTime(const QString &trackName) override
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_next.find(trackName);
        return it == m_next.end() ? plat::MediaTime::invalid() : it->second;
    }
    void recordNextExpectedSampleTime(const plat::MediaTime &time, const QString &trackName) override
    {
        std::lock_guard lock(m_mutex);
        m_next[trackName] = time;
    }
    void silencePadding(const plat::MediaTime &duration, const QString &trackName) override
    {
        std::lock_guard lock(m_mutex);
        m_silence[trackName] += duration.seconds();
    }
    double silenceSeconds(const QString &trackName)
    {
        std::lock_guard lock(m_mutex);
        return m_silence[trackName];
    }

private:
    std::mutex m_mutex;
    std::map<QString, plat::MediaTime> m_next;
    std::map<QString, double> m_silence;
};

// A limit on the size of files this process writes, so a movie meets a full
// "disk" at a known size; a file's growth past it fails (SIGXFSZ ignored).
// The previous limit and handler come back when it goes.
struct FileSizeLimit
{
    explicit FileSizeLimit(rlim_t bytes)
    {
        if (getrlimit(RLIMIT_FSIZE, &before) != 0)
            return;
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limited {std::min(bytes, before.rlim_max), before.rlim_max};
        set = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit()
    {
        if (set)
            setrlimit(RLIMIT_FSIZE, &before);
        if (previousHandler != SIG_ERR)
            std::signal(SIGXFSZ, previousHandler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

    rlimit before {};
    void (*previousHandler)(int) = SIG_ERR;
    bool set = false;
};

class QLXAVRecorderWritingTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    void TearDown() override
    {
        auto &defaults = plat::UserDefaults::standardUserDefaults();
        defaults.setObject(QVariant(), kWriterBuffersAudioIfRequired);
        defaults.setObject(QVariant(), kWriterInsertsPaddingIfRequired);
    }

    std::shared_ptr<QLXAVAssetWriterRecorder> makeRecorder(bool withAudio = true)
    {
        m_path = m_dir.filePath("recording.mov");
        auto recorder = std::make_shared<QLXAVAssetWriterRecorder>(m_path);
        recorder->setVideoPreset(plat::kVideoCodecH264);
        plat::ErrorPtr error;
        EXPECT_TRUE(recorder->addVideoInput(QSizeF(320, 240), kTrackNameScreenInput, 1.0, &error));
        if (withAudio) {
            EXPECT_TRUE(
                recorder->addAudioInput(std::make_shared<RecorderTestStereoDevice>(), kTrackNameMicrophone, &error))
                << (error ? error->description().toStdString() : "");
        }
        return recorder;
    }

    bool stopAndWait(const std::shared_ptr<QLXAVAssetWriterRecorder> &recorder)
    {
        StopOutcomes outcomes;
        recorder->stopRecordingWhenDoneCall(outcomes.completion());
        return outcomes.waitFor(1) && outcomes.outcomes.front().first;
    }

    QTemporaryDir m_dir;
    QString m_path;
};

TEST_F(QLXAVRecorderWritingTest, RetimesFramesAndKeepsAudioTimes)
{
    auto recorder = makeRecorder();
    plat::ErrorPtr error;
    EXPECT_FALSE(recorder->recordSampleBuffer(videoFrameAt(0), kTrackNameScreenInput, &error));
    EXPECT_EQ(error->code(), 0);
    EXPECT_EQ(error->localizedDescription(),
              "This recorder instance has not yet been started. Start it before trying to add sample buffers");
    ASSERT_TRUE(recorder->startRecordingWithSessionStartTime(plat::MediaTime::zero(), &error));
    EXPECT_FALSE(recorder->startRecordingWithSessionStartTime(plat::MediaTime::zero(), &error)) << "one start only";

    // Audio from 1.0 s for 2 s, the first frame at 3.2 s.
    for (std::int64_t index = 0; index < std::int64_t(2 * kRate); index += 1024)
        ASSERT_TRUE(recorder->recordSampleBuffer(toneSample(1.0 + index / kRate, index, 1024, kRate, 2, 440),
                                                 kTrackNameMicrophone, &error));
    ASSERT_TRUE(waitThenRecord(recorder, videoFrameAt(3.2), kTrackNameScreenInput, &error));
    EXPECT_EQ(recorder->lastPresentationTimeForTrack(kTrackNameScreenInput).seconds(), 0.0);
    ASSERT_TRUE(waitThenRecord(recorder, videoFrameAt(3.3), kTrackNameScreenInput, &error));
    EXPECT_NEAR(recorder->lastPresentationTimeForTrack(kTrackNameScreenInput).seconds(), 3.3, 1e-6);
    EXPECT_FALSE(waitThenRecord(recorder, videoFrameAt(3.3), kTrackNameScreenInput, &error)) << "same time";
    EXPECT_EQ(error->code(), QLXAVAssetWriterRecorder::kBufferRefusedCode);
    EXPECT_FALSE(waitThenRecord(recorder, videoFrameAt(3.4), "nothing", &error));
    EXPECT_EQ(error->localizedDescription(), "Cannot find input with name nothing");
    for (int i = 4; i < 10; ++i)
        ASSERT_TRUE(waitThenRecord(recorder, videoFrameAt(3.3 + i / 30.0), kTrackNameScreenInput, &error));
    EXPECT_EQ(recorder->frameCountForTrack(kTrackNameScreenInput), 8);
    EXPECT_FALSE(recorder->firstFrameFormatForTrack(kTrackNameScreenInput).isEmpty());
    EXPECT_EQ(recorder->numberOfVideoBuffersWritten(), 8u);
    ASSERT_TRUE(stopAndWait(recorder));

    const auto movie = movieprobe::probeMovie(m_path);
    ASSERT_TRUE(movie.opened);
    const auto *screen = movie.track(kTrackNameScreenInput);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->codecName, "h264");
    ASSERT_EQ(screen->decodedFrames, 8);
    EXPECT_NEAR(screen->packetTimes.at(0), 0.0, 1e-3);
    EXPECT_NEAR(screen->packetTimes.at(1), 3.3, 1e-3);
    const auto *microphone = movie.track(kTrackNameMicrophone);
    ASSERT_TRUE(microphone);
    EXPECT_EQ(microphone->codecName, "pcm_f32le") << "the default preset";
    EXPECT_NEAR(microphone->startTime, 1.0, 1e-3) << "audio keeps its own time";
    EXPECT_NEAR(microphone->audioSeconds(), 2.0, 0.03);
    EXPECT_NEAR(microphone->toneHz, 440, 3);
}

TEST_F(QLXAVRecorderWritingTest, PauseRemovesTheGapAndMultiplierScalesTimes)
{
    auto recorder = makeRecorder(false);
    recorder->setFrameTimestampMultiplier(2.0);
    StopOutcomes pauseAnswers;
    recorder->setRecordingPaused(true,
                                 [&](bool ok, const plat::ErrorPtr &error) { pauseAnswers.completion()(ok, error); });
    ASSERT_TRUE(pauseAnswers.waitFor(1, std::chrono::seconds(5)));
    EXPECT_FALSE(pauseAnswers.outcomes[0].first) << "not started yet";

    plat::ErrorPtr error;
    ASSERT_TRUE(recorder->startRecordingWithSessionStartTime(plat::MediaTime::zero(), &error));
    ASSERT_TRUE(waitThenRecord(recorder, videoFrameAt(0.5), kTrackNameScreenInput, &error));
    ASSERT_TRUE(waitThenRecord(recorder, videoFrameAt(5.0), kTrackNameScreenInput, &error));
    EXPECT_NEAR(recorder->lastPresentationTimeForTrack(kTrackNameScreenInput).seconds(), 10.0, 1e-6);

    recorder->setRecordingPaused(true, pauseAnswers.completion());
    ASSERT_TRUE(pauseAnswers.waitFor(2, std::chrono::seconds(5)));
    EXPECT_TRUE(pauseAnswers.outcomes[1].first);
    recorder->setRecordingPaused(true, pauseAnswers.completion()); // already paused: no answer
    EXPECT_FALSE(waitThenRecord(recorder, videoFrameAt(6.0), kTrackNameScreenInput, &error));
    EXPECT_EQ(error->code(), QLXAVAssetWriterRecorder::kBufferRefusedCode);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    recorder->setRecordingPaused(false, pauseAnswers.completion());
    ASSERT_TRUE(pauseAnswers.waitFor(3, std::chrono::seconds(5)));
    EXPECT_EQ(pauseAnswers.outcomes.size(), 3u);
    const double paused = recorder->totalPauseTime().seconds();
    EXPECT_GE(paused, 0.3);
    EXPECT_LT(paused, 2.0);
    ASSERT_TRUE(waitThenRecord(recorder, videoFrameAt(7.0), kTrackNameScreenInput, &error));
    EXPECT_NEAR(recorder->lastPresentationTimeForTrack(kTrackNameScreenInput).seconds(), (7.0 - paused) * 2.0, 1e-4);
    ASSERT_TRUE(stopAndWait(recorder));

    const auto movie = movieprobe::probeMovie(m_path);
    const auto *screen = movie.track(kTrackNameScreenInput);
    ASSERT_TRUE(screen);
    ASSERT_EQ(screen->packetTimes.size(), 3u);
    EXPECT_NEAR(screen->packetTimes[2], (7.0 - paused) * 2.0, 1e-3);
}

// A sound track lasts until the recording's end whatever its source gave:
// none at all, or sound that stopped early, is followed by silence up to the
// end (a stop while paused ends where the pause began), and sound past the
// end is kept. The track of a device that went ends where its sound did.
// Nothing of it counts as lost.
TEST_F(QLXAVRecorderWritingTest, SoundTracksAreCompletedWithSilenceUpToTheRecordingsEnd)
{
    struct Row
    {
        const char *name;
        double toneSeconds; // the source's sound, from 0 s (0: it gave none)
        std::optional<double> end; // the recording's end, when told
        double pausedBeforeEnd; // stopped while paused: the pause began this long before the end (0: not paused)
        bool deviceGone; // the track is told to end where its sound did
        double expectedSeconds; // the sound track's length
    };
    const Row rows[] = {
        {"no sound at all", 0.0, 3.0, 0.0, false, 3.0},    {"sound that stopped early", 1.0, 3.0, 0.0, false, 3.0},
        {"sound past the end", 3.5, 3.0, 0.0, false, 3.5}, {"stopped while paused", 1.0, 3.0, 1.5, false, 1.5},
        {"the device went", 1.0, 3.0, 0.0, true, 1.0},     {"no end told", 1.0, std::nullopt, 0.0, false, 1.0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        auto recorder = makeRecorder();
        plat::ErrorPtr error;
        ASSERT_TRUE(recorder->startRecordingWithSessionStartTime(plat::MediaTime::zero(), &error));
        for (int i = 0; i < 30; ++i)
            ASSERT_TRUE(waitThenRecord(recorder, videoFrameAt(i / 30.0), kTrackNameScreenInput, &error));
        const int frames = 1200;
        for (std::int64_t index = 0; index < std::int64_t(row.toneSeconds * kRate); index += frames)
            ASSERT_TRUE(recorder->recordSampleBuffer(toneSample(index / kRate, index, frames, kRate, 2, 440),
                                                     kTrackNameMicrophone, &error));
        plat::MediaTime endInstant = plat::captureHostTime(plat::HostClock::now());
        if (row.pausedBeforeEnd > 0) {
            StopOutcomes paused;
            recorder->setRecordingPaused(true, paused.completion());
            ASSERT_TRUE(paused.waitFor(1, std::chrono::seconds(5)));
            endInstant = recorder->pauseStartedAtHostTime()
                         + plat::MediaTime::makeWithSeconds(row.pausedBeforeEnd, 1000000);
        }
        if (row.end)
            recorder->setRecordingEnd(plat::MediaTime::makeWithSeconds(*row.end, 1000000), endInstant,
                                      row.deviceGone ? QStringList {kTrackNameMicrophone} : QStringList());
        ASSERT_TRUE(stopAndWait(recorder));
        EXPECT_TRUE(recorder->lostBufferCounts().empty());

        const auto movie = movieprobe::probeMovie(m_path);
        const auto *microphone = movie.track(kTrackNameMicrophone);
        ASSERT_TRUE(microphone) << "the sound track is missing";
        EXPECT_NEAR(microphone->startTime, 0.0, 1e-3);
        EXPECT_NEAR(microphone->audioSeconds(), row.expectedSeconds, 0.01);
        // The tone where it was given, silence after it.
        const std::size_t toneTenths = std::size_t(std::lround(row.toneSeconds * 10));
        ASSERT_EQ(microphone->peaks.size(), std::size_t(std::lround(row.expectedSeconds * 10)));
        for (std::size_t tenth = 0; tenth < microphone->peaks.size(); ++tenth) {
            if (tenth < toneTenths)
                EXPECT_GT(microphone->peaks[tenth], 0.4f) << "tenth " << tenth;
            else
                EXPECT_EQ(microphone->peaks[tenth], 0.0f) << "tenth " << tenth;
        }
        QFile::remove(m_path);
    }
}

TEST_F(QLXAVRecorderWritingTest, AudioMeetingABusyInputIsQueuedAndWrittenAtStop)
{
    auto recorder = makeRecorder();
    plat::ErrorPtr error;
    ASSERT_TRUE(recorder->startRecordingWithSessionStartTime(plat::MediaTime::zero(), &error));
    ASSERT_TRUE(waitThenRecord(recorder, videoFrameAt(0), kTrackNameScreenInput, &error));
    // Every audio buffer meets a "busy" input: all wait in the queue.
    recorder->setSimulateUnableToWriteAudio(true);
    recorder->setSimulateUnableToWriteAudioPercentageFailure(1.0);
    std::int64_t index = 0;
    for (int i = 0; i < 40; ++i, index += 1024)
        ASSERT_TRUE(recorder->recordSampleBuffer(toneSample(index / kRate, index, 1024, kRate, 2, 440),
                                                 kTrackNameMicrophone, &error));
    EXPECT_EQ(recorder->frameCountForTrack(kTrackNameMicrophone), 0);
    recorder->setSimulateUnableToWriteAudio(false);
    ASSERT_TRUE(stopAndWait(recorder));
    const auto movie = movieprobe::probeMovie(m_path);
    const auto *microphone = movie.track(kTrackNameMicrophone);
    ASSERT_TRUE(microphone);
    EXPECT_NEAR(microphone->audioSeconds(), 40 * 1024 / kRate, 0.01) << "queued audio is not lost at stop";
    EXPECT_NEAR(microphone->toneHz, 440, 3);
}

TEST_F(QLXAVRecorderWritingTest, AudioQueueIsBoundedAndBufferingOffDropsWithYes)
{
    for (const bool buffering : {true, false}) {
        plat::UserDefaults::standardUserDefaults().setBool(buffering, kWriterBuffersAudioIfRequired);
        QTemporaryDir dir;
        auto recorder = std::make_shared<QLXAVAssetWriterRecorder>(dir.filePath("bounded.mov"));
        ASSERT_TRUE(recorder->addAudioInput(std::make_shared<RecorderTestStereoDevice>(), kTrackNameMicrophone));
        ASSERT_TRUE(recorder->startRecordingWithSessionStartTime(plat::MediaTime::zero()));
        recorder->setSimulateUnableToWriteAudio(true);
        recorder->setSimulateUnableToWriteAudioPercentageFailure(1.0);
        std::size_t accepted = 0;
        plat::ErrorPtr error;
        for (std::size_t i = 0; i < QLXAVAssetWriterRecorder::kMaximumQueuedAudioBuffers + 5; ++i) {
            if (recorder->recordSampleBuffer(toneSample(i * 256 / kRate, i * 256, 256, kRate, 2, 440),
                                             kTrackNameMicrophone, &error))
                ++accepted;
        }
        // Every lost buffer is counted by its cause and track.
        using Losses = std::map<std::pair<QString, QString>, quint64>;
        if (buffering) {
            EXPECT_EQ(accepted, QLXAVAssetWriterRecorder::kMaximumQueuedAudioBuffers);
            ASSERT_TRUE(error);
            EXPECT_NE(error->code(), QLXAVAssetWriterRecorder::kBufferRefusedCode) << "a full queue is a real error";
            EXPECT_EQ(recorder->lostBufferCounts(),
                      (Losses {{{QLXAVAssetWriterRecorder::kLossAudioQueueFull, kTrackNameMicrophone}, 5}}));
        } else {
            EXPECT_EQ(accepted, QLXAVAssetWriterRecorder::kMaximumQueuedAudioBuffers + 5);
            EXPECT_EQ(recorder->lostBufferCounts(),
                      (Losses {{{QLXAVAssetWriterRecorder::kLossAudioNotBuffered, kTrackNameMicrophone},
                                QLXAVAssetWriterRecorder::kMaximumQueuedAudioBuffers + 5}}));
        }
        recorder->cancelRecording();
    }
}

TEST_F(QLXAVRecorderWritingTest, PaddingFillsGapsOfAQuarterSecondOrMore)
{
    plat::UserDefaults::standardUserDefaults().setBool(true, kWriterInsertsPaddingIfRequired);
    struct Row
    {
        double gapSeconds;
        double expectedSilence;
    };
    for (const Row row : {Row {0.5, 0.5}, Row {0.2, 0.0}}) {
        QTemporaryDir dir;
        const QString path = dir.filePath("padded.mov");
        auto recorder = std::make_shared<QLXAVAssetWriterRecorder>(path);
        auto timing = std::make_shared<RecorderTimingRecord>();
        recorder->setSessionData(timing);
        ASSERT_TRUE(recorder->addAudioInput(std::make_shared<RecorderTestStereoDevice>(), kTrackNameMicrophone));
        ASSERT_TRUE(recorder->startRecordingWithSessionStartTime(plat::MediaTime::zero()));
        const int frames = 4800; // 0.1 s
        for (int i = 0; i < 10; ++i)
            ASSERT_TRUE(recorder->recordSampleBuffer(toneSample(i * 0.1, i * frames, frames, kRate, 2, 440),
                                                     kTrackNameMicrophone));
        for (int i = 0; i < 10; ++i)
            ASSERT_TRUE(recorder->recordSampleBuffer(
                toneSample(1.0 + row.gapSeconds + i * 0.1, i * frames, frames, kRate, 2, 440), kTrackNameMicrophone));
        ASSERT_TRUE(stopAndWait(recorder));
        EXPECT_NEAR(timing->silenceSeconds(kTrackNameMicrophone), row.expectedSilence, 1e-3);
        const auto movie = movieprobe::probeMovie(path);
        ASSERT_TRUE(movie.track(kTrackNameMicrophone));
        // Padded or not, the later sound keeps its time: the movie's writer
        // fills what the recorder leaves with silence of its own.
        EXPECT_NEAR(movie.track(kTrackNameMicrophone)->audioSeconds(), 2.0 + row.gapSeconds, 0.01) << row.gapSeconds;
    }
}

TEST_F(QLXAVRecorderWritingTest, StopOutcomesAreReportedOnceToEveryCaller)
{
    // Never started: no movie, so no success.
    {
        auto recorder = makeRecorder(false);
        StopOutcomes outcomes;
        recorder->stopRecordingWhenDoneCall(outcomes.completion());
        ASSERT_TRUE(outcomes.waitFor(1, std::chrono::seconds(10)));
        EXPECT_FALSE(outcomes.outcomes[0].first);
        EXPECT_TRUE(outcomes.outcomes[0].second);
    }
    // Stop twice: both callers hear the one outcome.
    {
        QTemporaryDir dir;
        auto recorder = std::make_shared<QLXAVAssetWriterRecorder>(dir.filePath("twice.mov"));
        ASSERT_TRUE(recorder->addVideoInput(QSizeF(64, 48), kTrackNameScreenInput, 1.0));
        ASSERT_TRUE(recorder->startRecordingWithSessionStartTime(plat::MediaTime::zero()));
        ASSERT_TRUE(waitThenRecord(recorder, videoFrameAt(0, 64, 48), kTrackNameScreenInput));
        StopOutcomes outcomes;
        recorder->stopRecordingWhenDoneCall(outcomes.completion());
        recorder->stopRecordingWhenDoneCall(outcomes.completion());
        ASSERT_TRUE(outcomes.waitFor(2));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_EQ(outcomes.outcomes.size(), 2u);
        EXPECT_TRUE(outcomes.outcomes[0].first);
        EXPECT_TRUE(outcomes.outcomes[1].first);
        EXPECT_FALSE(recorder->movieWriter());
        // A stop asked for once the movie is finished hears how it ended; on
        // two busy cores the second stop above can come that late too.
        StopOutcomes late;
        recorder->stopRecordingWhenDoneCall(late.completion());
        ASSERT_TRUE(late.waitFor(1));
        EXPECT_TRUE(late.outcomes[0].first);
        EXPECT_FALSE(late.outcomes[0].second);
        plat::ErrorPtr error;
        EXPECT_FALSE(recorder->recordSampleBuffer(videoFrameAt(1, 64, 48), kTrackNameScreenInput, &error));
        EXPECT_EQ(error->code(), QLXAVAssetWriterRecorder::kBufferRefusedCode);
        EXPECT_FALSE(recorder->startRecordingWithSessionStartTime(plat::MediaTime::zero(), &error));
        EXPECT_TRUE(error->localizedDescription().startsWith("Could not start writing. Status: "));
        EXPECT_EQ(movieprobe::probeMovie(dir.filePath("twice.mov")).track(kTrackNameScreenInput)->decodedFrames, 1);
    }
    // Cancel, then stop: nothing was finished.
    {
        QTemporaryDir dir;
        auto recorder = std::make_shared<QLXAVAssetWriterRecorder>(dir.filePath("cancelled.mov"));
        ASSERT_TRUE(recorder->addVideoInput(QSizeF(64, 48), kTrackNameScreenInput, 1.0));
        ASSERT_TRUE(recorder->startRecordingWithSessionStartTime(plat::MediaTime::zero()));
        ASSERT_TRUE(waitThenRecord(recorder, videoFrameAt(0, 64, 48), kTrackNameScreenInput));
        recorder->cancelRecording();
        plat::ErrorPtr error;
        EXPECT_FALSE(recorder->recordSampleBuffer(videoFrameAt(1, 64, 48), kTrackNameScreenInput, &error));
        EXPECT_EQ(error->code(), QLXAVAssetWriterRecorder::kBufferRefusedCode);
        EXPECT_EQ(error->localizedDescription(), "Buffer not added - asset writer is stopped");
        StopOutcomes outcomes;
        recorder->stopRecordingWhenDoneCall(outcomes.completion());
        ASSERT_TRUE(outcomes.waitFor(1, std::chrono::seconds(1))) << "answered at once";
        EXPECT_FALSE(outcomes.outcomes[0].first);
    }
}

TEST_F(QLXAVRecorderWritingTest, ConcurrentCaptureQueuesAppendWithoutLosingOrder)
{
    m_path = m_dir.filePath("threads.mov");
    auto recorder = std::make_shared<QLXAVAssetWriterRecorder>(m_path);
    recorder->setVideoPreset(plat::kVideoCodecH264);
    recorder->setAudioPreset(kAudioCodecHigh);
    ASSERT_TRUE(recorder->addVideoInput(QSizeF(320, 240), kTrackNameScreenInput, 1.0));
    ASSERT_TRUE(recorder->addAudioInput(std::make_shared<RecorderTestStereoDevice>(), kTrackNameMicrophone));
    ASSERT_TRUE(recorder->addAudioInput(std::make_shared<RecorderTestStereoDevice>(), kTrackNameApplicationAudio));
    ASSERT_TRUE(recorder->startRecordingWithSessionStartTime(plat::MediaTime::zero()));
    std::atomic<int> failures {0};
    std::mutex errorsMutex;
    QStringList errors;
    auto noteFailure = [&](const plat::ErrorPtr &error) {
        ++failures;
        std::lock_guard lock(errorsMutex);
        errors << (error ? error->localizedDescription() : QStringLiteral("(no error)"));
    };
    std::thread video([&] {
        for (int i = 0; i < 60; ++i) {
            plat::ErrorPtr error;
            if (!waitThenRecord(recorder, videoFrameAt(i / 30.0), kTrackNameScreenInput, &error))
                noteFailure(error);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    auto audioThread = [&](const QString &track, double hz) {
        return std::thread([&, track, hz] {
            for (std::int64_t index = 0; index < std::int64_t(2 * kRate); index += 1024) {
                plat::ErrorPtr error;
                if (!recorder->recordSampleBuffer(toneSample(index / kRate, index, 1024, kRate, 2, hz), track, &error))
                    noteFailure(error);
            }
        });
    };
    std::thread microphone = audioThread(kTrackNameMicrophone, 440);
    std::thread application = audioThread(kTrackNameApplicationAudio, 1000);
    video.join();
    microphone.join();
    application.join();
    EXPECT_EQ(failures.load(), 0) << errors.join("\n").toStdString();
    ASSERT_TRUE(stopAndWait(recorder));
    const auto movie = movieprobe::probeMovie(m_path);
    ASSERT_EQ(movie.tracks.size(), 3u);
    EXPECT_EQ(movie.track(kTrackNameMicrophone)->codecName, "aac");
    EXPECT_NEAR(movie.track(kTrackNameMicrophone)->toneHz, 440, 5);
    EXPECT_NEAR(movie.track(kTrackNameApplicationAudio)->toneHz, 1000, 10);
    EXPECT_NEAR(movie.track(kTrackNameApplicationAudio)->audioSeconds(), 2.0, 0.05);
    EXPECT_GT(movie.track(kTrackNameScreenInput)->decodedFrames, 0);
}

// A real-time video input that is still busy drops the frame: the caller
// hears it (to report a dropped frame) and the recorder counts it; every
// frame is either in the movie or counted.
TEST_F(QLXAVRecorderWritingTest, FramesABusyInputDropsAreReportedAndCounted)
{
    m_path = m_dir.filePath("busy.mov");
    auto recorder = std::make_shared<QLXAVAssetWriterRecorder>(m_path);
    recorder->setVideoPreset(plat::kVideoCodecH264);
    ASSERT_TRUE(recorder->addVideoInput(QSizeF(1920, 1080), kTrackNameScreenInput, 1.0));
    ASSERT_TRUE(recorder->startRecordingWithSessionStartTime(plat::MediaTime::zero()));
    // Ten frames more than the input queues. They are made before any is
    // appended, so the appends come microseconds apart: far faster than a
    // full-size frame is encoded, however quiet the machine.
    std::vector<plat::SampleBufferPtr> frames {videoFrameAt(0.0, 1920, 1080)};
    const int kFrames = int(plat::AssetWriterInput::videoQueueCapacity(true, frames.front()->imageBuffer()->dataSize()))
                        + 10;
    for (int i = 1; i < kFrames; ++i)
        frames.push_back(videoFrameAt(i / 60.0, 1920, 1080));
    int dropped = 0;
    for (const auto &frame : frames) {
        plat::ErrorPtr error;
        if (recorder->recordSampleBuffer(frame, kTrackNameScreenInput, &error))
            continue;
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), QLXAVRecording::kFrameDroppedCode) << error->localizedDescription().toStdString();
        ++dropped;
    }
    EXPECT_GT(dropped, 0) << kFrames << " full-size frames at once overrun the input";
    using Losses = std::map<std::pair<QString, QString>, quint64>;
    EXPECT_EQ(recorder->lostBufferCounts(),
              (Losses {{{QLXAVAssetWriterRecorder::kLossVideoInputBusy, kTrackNameScreenInput}, quint64(dropped)}}));
    ASSERT_TRUE(stopAndWait(recorder));
    const auto movie = movieprobe::probeMovie(m_path);
    ASSERT_TRUE(movie.track(kTrackNameScreenInput));
    EXPECT_EQ(movie.track(kTrackNameScreenInput)->decodedFrames + dropped, kFrames);
}

// Another process fills the disk (here: the file-size limit of this
// process): the writer completes the movie written so far, and the stop
// says so as a success with the reason, not as a failed recording.
TEST_F(QLXAVRecorderWritingTest, AFullDiskEndsWithACompletedMovieAndTheStopSaysSo)
{
    m_path = m_dir.filePath("full.mov");
    auto recorder = std::make_shared<QLXAVAssetWriterRecorder>(m_path);
    recorder->setVideoPreset(plat::kVideoCodecJPEG);
    ASSERT_TRUE(recorder->addVideoInput(QSizeF(640, 480), kTrackNameScreenInput, 1.0));
    ASSERT_TRUE(recorder->startRecordingWithSessionStartTime(plat::MediaTime::zero()));
    auto limit = std::make_optional<FileSizeLimit>(400 * 1024);
    ASSERT_TRUE(limit->set);
    int written = 0;
    plat::ErrorPtr error;
    for (int i = 0; i < 600; ++i) {
        if (!waitThenRecord(recorder, videoFrameAt(i / 30.0, 640, 480), kTrackNameScreenInput, &error))
            break;
        ++written;
    }
    StopOutcomes outcomes;
    recorder->stopRecordingWhenDoneCall(outcomes.completion());
    const bool answered = outcomes.waitFor(1);
    limit.reset();
    ASSERT_TRUE(answered);
    EXPECT_LT(written, 600) << "the disk filled up";
    EXPECT_TRUE(outcomes.outcomes[0].first) << "the movie was completed";
    ASSERT_TRUE(outcomes.outcomes[0].second) << "and the stop says why it ended early";
    EXPECT_EQ(outcomes.outcomes[0].second->code(), QLXAVRecording::kMovieCompletedEarlyCode);
    EXPECT_TRUE(outcomes.outcomes[0].second->localizedDescription().contains("the movie written so far was completed"))
        << outcomes.outcomes[0].second->localizedDescription().toStdString();
    EXPECT_FALSE(outcomes.outcomes[0].second->localizedDescription().contains("Could not complete"));
    const auto movie = movieprobe::probeMovie(m_path);
    ASSERT_TRUE(movie.opened);
    ASSERT_TRUE(movie.track(kTrackNameScreenInput));
    EXPECT_GT(movie.track(kTrackNameScreenInput)->decodedFrames, 5);
}

// Once the writer has failed (here the file may grow no further), its inputs
// never take anything again: a frame or a sound buffer offered after that is
// refused with the writer's own reason, not dropped as if the input were busy
// or queued until the sound queue overflows.
TEST_F(QLXAVRecorderWritingTest, AfterTheWriterFailsEveryBufferIsRefusedWithItsReason)
{
    auto recorder = makeRecorder();
    ASSERT_TRUE(recorder->startRecordingWithSessionStartTime(plat::MediaTime::zero()));
    auto limit = std::make_optional<FileSizeLimit>(200 * 1024);
    ASSERT_TRUE(limit->set);
    int frame = 0;
    plat::ErrorPtr videoError;
    plat::ErrorPtr audioError;
    const auto offer = [&] {
        const std::int64_t first = std::int64_t(frame) * 1600;
        const bool video = recorder->recordSampleBuffer(videoFrameAt(frame / 30.0), kTrackNameScreenInput, &videoError);
        const bool audio = recorder->recordSampleBuffer(toneSample(first / kRate, first, 1600, kRate, 2, 440),
                                                        kTrackNameMicrophone, &audioError);
        ++frame;
        return std::make_pair(video, audio);
    };
    const auto inputsTakeNoMore = [&] {
        return !recorder->waitForInputToBeReady(kTrackNameScreenInput, 0)
               && !recorder->waitForInputToBeReady(kTrackNameMicrophone, 0);
    };
    // The sound alone fills the limit within some seconds of recording.
    bool failed = false;
    while (frame < 3000 && !failed) {
        recorder->waitForInputToBeReady(kTrackNameScreenInput, 0.2f);
        const auto [video, audio] = offer();
        failed = (!audio && audioError->code() != QLXAVAssetWriterRecorder::kFrameDroppedCode)
                 || (!video && videoError->code() != QLXAVAssetWriterRecorder::kFrameDroppedCode);
    }
    ASSERT_TRUE(failed) << "the file stopped growing";
    // What the inputs still held when the writer failed is thrown away, and
    // then they take nothing more.
    for (int i = 0; i < 20 && !inputsTakeNoMore(); ++i) {
        offer();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(inputsTakeNoMore());
    const auto [video, audio] = offer();
    limit.reset();
    EXPECT_FALSE(video);
    EXPECT_FALSE(audio) << "no sound is queued for a writer that has failed";
    for (const plat::ErrorPtr &error : {videoError, audioError}) {
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->localizedDescription().contains(QStringLiteral("no more room")))
            << error->localizedDescription().toStdString();
    }
    EXPECT_EQ(
        recorder->lostBufferCounts().count({QLXAVAssetWriterRecorder::kLossVideoInputBusy, kTrackNameScreenInput}), 0u);
    StopOutcomes outcomes;
    recorder->stopRecordingWhenDoneCall(outcomes.completion());
    ASSERT_TRUE(outcomes.waitFor(1));
}

} // namespace
