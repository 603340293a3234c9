// The capture object's recording road with scripted synthetic devices and a
// recorder that keeps what it is given: expectations, set-up order, the
// gate to the recorder, the syphon, volumes, time-out, stop and cancel.
#include "QLXAVFoundation/Source/Capture Impl/QLXAVCaptureImpl.h"
#include "QLXAVFoundation/Source/Capture Interface/QLXAVFoundationSession.h"
#include "tests/support/VkTest.h"

#include "Platform/Capture/SyntheticCaptureDevice.h"
#include "Platform/Foundation/HostClock.h"

#include <QtCore/QDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <thread>

using namespace plat;

namespace {

// One small picture that stands in for every picture a recorder let go.
PixelBufferPtr keepingRecorderStandIn()
{
    static const PixelBufferPtr picture = PixelBuffer::create(2, 2, kPixelFormat32BGRA);
    return picture;
}

class KeepingRecorder final : public QLXAVRecording
{
public:
    QString url() const override { return m_url.toLocalFile(); }
    QUrl fileURL() const { return m_url; }
    void cleanUp() override {}
    bool isStopping() const override { return false; }
    void setVideoPreset(const QString &) override {}
    void setAudioPreset(const QString &) override {}
    void setFrameTimestampMultiplier(double multiplier) override { this->multiplier = multiplier; }
    void setSessionData(std::shared_ptr<QLXAVRecorderSessionTiming>) override {}
    bool addVideoInput(const QSizeF &frameSize, const QSizeF &, const QString &name, double, const QString &,
                       const QVariantMap &, bool, int colourType, ErrorPtr *error) override
    {
        if (failInputs.load())
            return fail(error, Error::make(QStringLiteral("KeepingRecorder"), 8, QStringLiteral("no encoder")));
        std::lock_guard lock(mutex);
        inputs.push_back(name);
        sizes[name] = frameSize;
        colourTypes[name] = colourType;
        return true;
    }
    bool addAudioInput(const std::shared_ptr<AudioDevice> &, const QString &name, const QVariantMap &,
                       ErrorPtr *) override
    {
        std::lock_guard lock(mutex);
        inputs.push_back(name);
        return true;
    }
    bool addiOSVideoInput(const QSizeF &, const QString &name, double, const QVariantMap &, ErrorPtr *) override
    {
        std::lock_guard lock(mutex);
        inputs.push_back(name);
        return true;
    }
    bool addiOSAudioInputWithName(const QString &name, const QVariantMap &, ErrorPtr *) override
    {
        std::lock_guard lock(mutex);
        inputs.push_back(name);
        return true;
    }
    bool startRecordingWithSessionStartTime(const MediaTime &, ErrorPtr *) override
    {
        // Opening encoders takes a while; the grab goes on meanwhile.
        std::this_thread::sleep_for(std::chrono::milliseconds(startDelayMs.load()));
        {
            std::lock_guard lock(mutex);
            startedAt = std::chrono::steady_clock::now();
        }
        started = true;
        return true;
    }
    void stopRecordingWhenDoneCall(CompletionHandler handler) override
    {
        if (finishesLater.load()) {
            // Still finishing its movie: it takes frames until it is done.
            std::lock_guard lock(mutex);
            pendingStop = std::move(handler);
            return;
        }
        stopped = true;
        if (handler)
            handler(true, nullptr);
    }
    void finishStop()
    {
        CompletionHandler handler;
        {
            std::lock_guard lock(mutex);
            handler = std::move(pendingStop);
        }
        stopped = true;
        if (handler)
            handler(true, nullptr);
    }
    void cancelRecording() override { cancelled = true; }
    bool readyForMedia() const override { return started.load() && !stopped.load(); }
    // An encoder slower than the grab: each held picture waits for it.
    bool waitForInputToBeReady(const QString &name, float seconds) const override
    {
        if (slowStartMs.load() > 0) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
            for (;;) {
                {
                    std::lock_guard lock(mutex);
                    if (name != QStringLiteral("screen") || slowInputTakes())
                        return true;
                }
                ++busyAnswers;
                if (std::chrono::steady_clock::now() >= deadline)
                    return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        const int delay = std::min(inputReadyDelayMs.load(), int(seconds * 1000));
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        return true;
    }
    bool recordSampleBuffer(const SampleBufferPtr &buffer, const QString &name, ErrorPtr *error) override
    {
        std::lock_guard lock(mutex);
        if (!inputs.contains(name))
            return fail(error,
                        Error::make(QStringLiteral("KeepingRecorder"), 7, QStringLiteral("no input %1").arg(name)));
        if (slowStartMs.load() > 0 && name == QStringLiteral("screen")) {
            if (!slowInputTakes()) {
                ++droppedFrames;
                return fail(error, Error::make(QStringLiteral("KeepingRecorder"), QLXAVRecording::kFrameDroppedCode,
                                               QStringLiteral("busy")));
            }
            lastTaken = std::chrono::steady_clock::now();
        }
        const int every = dropEvery.load();
        if (every > 0 && name == QStringLiteral("screen") && ++offeredFrames % every == 0) {
            ++droppedFrames;
            return fail(error, Error::make(QStringLiteral("KeepingRecorder"), QLXAVRecording::kFrameDroppedCode,
                                           QStringLiteral("busy")));
        }
        if (releasesPictures.load() && buffer->imageBuffer()) {
            // As an encoder does: the picture goes back to the grabber, whose
            // few buffers would otherwise all end up held here, and every
            // later grab would miss.
            written.push_back({name, SampleBuffer::createForImageBuffer(keepingRecorderStandIn(), buffer->timing())});
            return true;
        }
        written.push_back({name, buffer});
        return true;
    }
    void setRecordingPaused(bool paused, CompletionHandler handler) override
    {
        if (paused == m_paused)
            return;
        m_paused = paused;
        if (handler)
            handler(true, nullptr);
    }
    bool recordingPaused() const override { return m_paused; }
    MediaTime totalPauseTime() const override { return MediaTime::make(2, 1); }
    MediaTime timeWithTotalPauseSubtracted(const MediaTime &time) const override
    {
        return time - MediaTime::make(2, 1);
    }
    QVariantMap sampleStatistics() const override { return {}; }
    double averageVideoFrameRate() const override { return 30; }

    std::vector<std::pair<QString, SampleBufferPtr>> writtenCopy()
    {
        std::lock_guard lock(mutex);
        return written;
    }
    QStringList inputsCopy()
    {
        std::lock_guard lock(mutex);
        return inputs;
    }

    QUrl m_url = QUrl::fromLocalFile(QDir::temp().filePath(QStringLiteral("capture-test.mov")));
    mutable std::mutex mutex;
    QStringList inputs;
    std::map<QString, QSizeF> sizes;
    std::map<QString, int> colourTypes;
    std::vector<std::pair<QString, SampleBufferPtr>> written;
    std::atomic<bool> started {false};
    std::atomic<bool> stopped {false};
    std::atomic<bool> cancelled {false};
    double multiplier = 0;
    bool m_paused = false;
    std::atomic<int> startDelayMs {0};
    std::atomic<bool> failInputs {false};
    std::atomic<int> dropEvery {0}; // every n-th screen frame meets a busy writer
    std::atomic<int> inputReadyDelayMs {0};
    // Keeps only the times of pictures, not the pictures themselves.
    std::atomic<bool> releasesPictures {false};
    int offeredFrames = 0; // guarded by mutex
    // An encoder slow to start: for its first slowStartMs it takes a
    // picture only every slowIntervalMs, then any number.
    std::atomic<bool> finishesLater {false};
    CompletionHandler pendingStop; // guarded by mutex
    std::atomic<int> slowStartMs {0};
    std::atomic<int> slowIntervalMs {0};
    std::chrono::steady_clock::time_point startedAt {}; // guarded by mutex
    std::chrono::steady_clock::time_point lastTaken {}; // guarded by mutex
    mutable std::atomic<int> busyAnswers {0}; // waits that found the slow input busy
    // With mutex held.
    bool slowInputTakes() const
    {
        const auto now = std::chrono::steady_clock::now();
        return now - startedAt >= std::chrono::milliseconds(slowStartMs.load())
               || now - lastTaken >= std::chrono::milliseconds(slowIntervalMs.load());
    }
    std::atomic<int> droppedFrames {0};
};

class RoadDropCounter final : public QLXAVCaptureDelegate
{
public:
    void qlxAVCaptureDroppedFrame(AbstractCaptureImpl &, const QString &) override { ++dropped; }
    std::atomic<int> dropped {0};
};

struct RecordingRig
{
    std::shared_ptr<KeepingRecorder> recorder = std::make_shared<KeepingRecorder>();
    std::shared_ptr<QLXAVCaptureImpl> capture;
    SyntheticScreen screen;
    std::shared_ptr<SyntheticCaptureDevice> camera = SyntheticCaptureDevice::patternCamera(
        QStringLiteral("road.camera"), QSize(128, 72), 30, SyntheticCaptureDevice::Pacing::Scripted);

    RecordingRig()
    {
        QLXAVRecorderServices services;
        services.makeRecorder = [this](const QUrl &, const QString &, ErrorPtr *) { return recorder; };
        QLXAVRecorderServices::install(services);
        screen.displayID = 0x40AD0001u;
        screen.pixelSize = QSize(320, 240);
        screen.pacing = SyntheticCaptureDevice::Pacing::Scripted;
        SyntheticScreen::registerScreen(screen);
        capture = QLXAVFoundationSession::createSession();
    }
    ~RecordingRig()
    {
        capture->cleanUp();
        SyntheticScreen::unregisterScreen(screen.displayID);
        QLXAVRecorderServices::install({});
    }
    bool configure(bool withCamera)
    {
        std::promise<bool> done;
        capture->setDisplayID(screen.displayID, [&](bool ok, bool, ErrorPtr) { done.set_value(ok); });
        if (!done.get_future().get())
            return false;
        if (withCamera)
            return capture->replaceNamedDevice(QStringLiteral("camera"), camera, nullptr);
        return true;
    }
    // Emits a screen frame and a camera frame now, then lets them arrive.
    void emitFrames(bool withCamera)
    {
        SyntheticScreen::emitNext(screen.displayID, HostClock::now());
        if (withCamera)
            camera->emitNext(HostClock::now());
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        capture->screenSession()->queue()->serialize([] {});
        capture->cameraSession()->queue()->serialize([] {});
    }
};

// Pictures a loaded machine lost before the writer (the grab found no free
// picture, or the output dropped one while handling the one before), each
// counted by its cause; and those lost to any other cause.
struct MachineLosses
{
    quint64 machine = 0;
    quint64 other = 0;
};
MachineLosses lossesOf(const QLXAVCaptureImpl &capture)
{
    MachineLosses losses;
    for (const auto &[key, count] : capture.lostBufferCounts()) {
        if (key.first == QStringLiteral("delivery queue busy") || key.first == QStringLiteral("missed by the grab"))
            losses.machine += count;
        else
            losses.other += count;
    }
    return losses;
}

std::pair<bool, ErrorPtr> waitForStart(std::shared_ptr<std::promise<std::pair<bool, ErrorPtr>>> &promise, int ms)
{
    auto future = promise->get_future();
    if (future.wait_for(std::chrono::milliseconds(ms)) != std::future_status::ready)
        return {false, Error::make(QStringLiteral("test"), -99, QStringLiteral("no answer"))};
    return future.get();
}

} // namespace

TEST(QLXAVCaptureImplRecording, ExpectationsThenInputsInTrackOrderThenRetimedBuffers)
{
    RecordingRig rig;
    ASSERT_TRUE(rig.configure(true));
    EXPECT_EQ(rig.capture->expectationTimeout(), 0.0);
    EXPECT_EQ(rig.capture->firstFramesWaitLimit(), QLXAVCaptureImpl::kDefaultFirstFramesWaitLimitSeconds);
    EXPECT_EQ(rig.capture->frameTimestampMultiplier(), 1.0);
    rig.capture->setWriterOutputMask(2 + 4);
    rig.capture->start();
    auto started = std::make_shared<std::promise<std::pair<bool, ErrorPtr>>>();
    ASSERT_TRUE(
        rig.capture->startRecordingToURL(rig.recorder->fileURL(), QString(), [started](bool ok, ErrorPtr error) {
            started->set_value({ok, error});
        }));
    EXPECT_EQ(rig.capture->assetWriterInitializationPhase(), QLXAVCaptureImpl::kPhaseWaiting);
    EXPECT_EQ(rig.capture->expectedOutputs().size(), 2u) << "screen video and camera video";

    rig.emitFrames(false);
    rig.emitFrames(false);
    EXPECT_TRUE(rig.recorder->inputsCopy().isEmpty()) << "the camera has not delivered yet";
    for (int i = 0; i < 3; ++i)
        rig.emitFrames(true);
    const auto [ok, error] = waitForStart(started, 5000);
    EXPECT_TRUE(ok) << (error ? error->description().toStdString() : "");
    EXPECT_EQ(rig.recorder->inputsCopy(), (QStringList {QStringLiteral("screen"), QStringLiteral("camera")}));
    EXPECT_EQ(rig.recorder->colourTypes[QStringLiteral("screen")], 4);
    EXPECT_EQ(rig.recorder->sizes[QStringLiteral("screen")], QSizeF(320, 240));
    EXPECT_TRUE(rig.capture->recordingInProgress());

    for (int i = 0; i < 6; ++i)
        rig.emitFrames(true);
    const auto written = rig.recorder->writtenCopy();
    ASSERT_GE(written.size(), 6u);
    std::map<QString, MediaTime> last;
    for (const auto &[name, buffer] : written) {
        const MediaTime time = buffer->presentationTimeStamp();
        EXPECT_GE(time.seconds(), 0.0) << "times count from the zero offset";
        if (last.count(name)) {
            EXPECT_GT(time, last[name]) << name.toStdString();
        }
        last[name] = time;
        EXPECT_FALSE(buffer->timing().decodeTimeStamp.isValid());
    }
    EXPECT_TRUE(last.count(QStringLiteral("screen")) && last.count(QStringLiteral("camera")));

    std::atomic<bool> stoppedOnMain {false};
    rig.capture->stopRecordingWhenDoneCall([&](bool success, ErrorPtr) {
        EXPECT_TRUE(success);
        stoppedOnMain = DispatchQueue::isMainThread();
    });
    ASSERT_TRUE(vktest::waitUntil([&] { return stoppedOnMain.load(); }, 5000));
    EXPECT_FALSE(rig.capture->recorder());
    EXPECT_FALSE(rig.capture->recordingInProgress());
}

TEST(QLXAVCaptureImplRecording, SyphonDecidesAndFedBuffersTakeTheTracksTime)
{
    RecordingRig rig;
    ASSERT_TRUE(rig.configure(false));
    rig.capture->setWriterOutputMask(2);
    std::atomic<int> offered {0};
    SampleBufferPtr lastOffered;
    std::mutex offeredMutex;
    rig.capture->setSampleBufferSyphon(
        [&](const QString &name, const SampleBufferPtr &buffer, bool *pass, BufferSyphonFeeder &) {
            EXPECT_EQ(name, QStringLiteral("screen"));
            *pass = false; // the application composes the picture itself
            std::lock_guard lock(offeredMutex);
            lastOffered = buffer;
            ++offered;
        });
    rig.capture->start();
    auto started = std::make_shared<std::promise<std::pair<bool, ErrorPtr>>>();
    rig.capture->startRecordingToURL(rig.recorder->fileURL(), QString(), [started](bool ok, ErrorPtr error) {
        started->set_value({ok, error});
    });
    for (int i = 0; i < 4; ++i)
        rig.emitFrames(false);
    ASSERT_TRUE(waitForStart(started, 5000).first);
    for (int i = 0; i < 3; ++i)
        rig.emitFrames(false);
    EXPECT_GE(offered.load(), 7);
    EXPECT_TRUE(rig.recorder->writtenCopy().empty()) << "nothing the syphon kept reaches the writer";
    SampleBufferPtr composed;
    {
        std::lock_guard lock(offeredMutex);
        composed = lastOffered;
    }
    EXPECT_TRUE(rig.capture->feedSampleBufferToWriter(QStringLiteral("screen"), composed));
    const auto written = rig.recorder->writtenCopy();
    ASSERT_EQ(written.size(), 1u);
    const MediaTime expected = rig.capture->sessionData()->hostTimeOfLastFrame(QStringLiteral("screen"))
                               - rig.capture->sessionData()->zeroOffsetForFirstWrittenBufferTimeStamp(
                                   QStringLiteral("screen"));
    EXPECT_EQ(written[0].second->presentationTimeStamp(), expected);
    EXPECT_EQ(written[0].second->imageBuffer(), composed->imageBuffer()) << "re-timed, not copied";
}

TEST(QLXAVCaptureImplRecording, RequiredTrackTimeoutFailsTheStartAndSetsNothingUp)
{
    RecordingRig rig;
    ASSERT_TRUE(rig.configure(true));
    rig.capture->setExpectationTimeout(0.3);
    rig.capture->setRequiredTrackNameToBeginWriting(QStringLiteral("camera"));
    rig.capture->start();
    auto started = std::make_shared<std::promise<std::pair<bool, ErrorPtr>>>();
    rig.capture->startRecordingToURL(rig.recorder->fileURL(), QString(), [started](bool ok, ErrorPtr error) {
        started->set_value({ok, error});
    });
    // Only the screen delivers; the scheduled check notices the time-out.
    for (int i = 0; i < 4; ++i)
        rig.emitFrames(false);
    const auto [ok, error] = waitForStart(started, 5000);
    EXPECT_FALSE(ok);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->localizedDescription(),
              QStringLiteral("Did not receive any frames from camera within 0 seconds. Please try again or contact "
                             "support."));
    for (int i = 0; i < 3; ++i)
        rig.emitFrames(false);
    EXPECT_TRUE(rig.recorder->inputsCopy().isEmpty()) << "a start reported as failed sets no writer up";
    EXPECT_TRUE(rig.recorder->cancelled.load());
    EXPECT_FALSE(rig.capture->recorder());
    EXPECT_FALSE(rig.capture->isPreventingSleep()) << "a start that timed out lets the machine sleep";
}

// Without a time-out a start still does not wait for ever: when no expected
// input delivers within the limit it fails with the names of those inputs.
// A set-up that fails lets the machine sleep again too.
TEST(QLXAVCaptureImplRecording, AStartGivesUpWithoutFramesAndAFailedStartLetsTheMachineSleep)
{
    {
        RecordingRig rig;
        ASSERT_TRUE(rig.configure(false));
        rig.capture->setFirstFramesWaitLimit(1.0);
        rig.capture->start();
        auto started = std::make_shared<std::promise<std::pair<bool, ErrorPtr>>>();
        ASSERT_TRUE(
            rig.capture->startRecordingToURL(rig.recorder->fileURL(), QString(), [started](bool ok, ErrorPtr error) {
                started->set_value({ok, error});
            }));
        EXPECT_TRUE(rig.capture->isPreventingSleep());
        const auto [ok, error] = waitForStart(started, 10000);
        EXPECT_FALSE(ok);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->localizedDescription(),
                  QStringLiteral("Did not receive any frames from screen within 1 seconds. Please try again or contact "
                                 "support."));
        EXPECT_TRUE(rig.recorder->cancelled.load());
        EXPECT_FALSE(rig.capture->isPreventingSleep());
    }
    {
        RecordingRig rig;
        ASSERT_TRUE(rig.configure(false));
        rig.recorder->failInputs = true;
        rig.capture->start();
        auto started = std::make_shared<std::promise<std::pair<bool, ErrorPtr>>>();
        rig.capture->startRecordingToURL(rig.recorder->fileURL(), QString(), [started](bool ok, ErrorPtr error) {
            started->set_value({ok, error});
        });
        for (int i = 0; i < 3; ++i)
            rig.emitFrames(false);
        EXPECT_FALSE(waitForStart(started, 5000).first);
        EXPECT_FALSE(rig.capture->isPreventingSleep()) << "a failed set-up lets the machine sleep";
    }
}

// The writer is set up off the screen's delivery queue while the grab goes
// on: every frame grabbed after the recording began reaches the recorder,
// in order, with the time its source stamped on it (host-clock nanoseconds,
// not the time it arrived, not rounded to milliseconds).
TEST(QLXAVCaptureImplRecording, FramesDuringTheWriterSetupAreKeptWithTheirOwnTimes)
{
    RecordingRig rig;
    ASSERT_TRUE(rig.configure(false));
    rig.capture->setWriterOutputMask(2);
    rig.recorder->startDelayMs = 400;
    rig.recorder->releasesPictures = true;
    auto drops = std::make_shared<RoadDropCounter>();
    rig.capture->setCaptureDelegate(drops);
    rig.capture->start();
    auto started = std::make_shared<std::promise<std::pair<bool, ErrorPtr>>>();
    ASSERT_TRUE(
        rig.capture->startRecordingToURL(rig.recorder->fileURL(), QString(), [started](bool ok, ErrorPtr error) {
            started->set_value({ok, error});
        }));
    auto startFuture = started->get_future();
    std::vector<std::uint64_t> stamps;
    // Stamped a little before they are delivered, as a grab is, with odd nanoseconds.
    auto emitStamped = [&] {
        const std::uint64_t stamp = HostClock::now() - 1234567 + stamps.size();
        stamps.push_back(stamp);
        SyntheticScreen::emitNext(rig.screen.displayID, stamp);
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
    };
    while (startFuture.wait_for(std::chrono::seconds(0)) != std::future_status::ready && stamps.size() < 600)
        emitStamped();
    const auto [ok, error] = startFuture.get();
    ASSERT_TRUE(ok) << (error ? error->description().toStdString() : "");
    const MediaTime setup = rig.capture->assetWriterSetupHostTime();
    const auto grabbedAfterSetup = [&](std::size_t end) {
        return std::size_t(std::count_if(stamps.begin(), stamps.begin() + long(end),
                                         [&](std::uint64_t stamp) { return captureHostTime(stamp) > setup; }));
    };
    // A loaded machine emits fewer frames in the set-up's 400 ms (six at a
    // CPU quota of 1.6 processors): enough that some came during it, and
    // then at least 10 more, 20 in all after the set-up began.
    ASSERT_GE(grabbedAfterSetup(stamps.size()), 3u) << "the set-up took a while";
    for (int i = 0; i < 10 || (grabbedAfterSetup(stamps.size()) < 23 && stamps.size() < 600); ++i)
        emitStamped();
    rig.capture->screenSession()->queue()->serialize([] {});
    rig.capture->sessionQueue()->serialize([] {});

    // The scripted screen may still hold the last few frames it was given.
    std::vector<std::uint64_t> expected;
    for (std::size_t i = 0; i + 3 < stamps.size(); ++i)
        if (captureHostTime(stamps[i]) > setup)
            expected.push_back(stamps[i]);
    ASSERT_GE(expected.size(), 20u);
    std::vector<MediaTime> times;
    auto collect = [&] {
        times.clear();
        for (const auto &[name, buffer] : rig.recorder->writtenCopy())
            if (name == QStringLiteral("screen"))
                times.push_back(buffer->presentationTimeStamp());
        return times.size() >= expected.size();
    };
    vktest::waitUntil(collect, 5000); // the last frames may still be on their way
    // A frame delivered too late on a loaded machine is reported dropped;
    // none goes missing unsaid.
    EXPECT_GE(times.size() + std::size_t(drops->dropped.load()), expected.size())
        << "every frame grabbed after the start is kept or reported";
    EXPECT_LE(std::size_t(drops->dropped.load()), expected.size() / 4) << "a loaded machine misses a few at most";
    const MediaTime zero = rig.capture->sessionData()->zeroOffsetForFirstWrittenBufferTimeStamp(
        QStringLiteral("screen"));
    for (std::size_t i = 0; i < times.size(); ++i) {
        const std::uint64_t stamp = std::uint64_t((times[i] + zero).convertScale(1000000000).value());
        EXPECT_TRUE(std::find(stamps.begin(), stamps.end(), stamp) != stamps.end())
            << "frame " << i << " at " << times[i].seconds() << " s is not at its own capture time";
        if (i > 0) {
            EXPECT_GT(times[i], times[i - 1]);
        }
    }
    // Only the lateness of a loaded machine, each drop counted by its cause.
    const MachineLosses losses = lossesOf(*rig.capture);
    EXPECT_EQ(losses.other, 0u);
    EXPECT_EQ(losses.machine, quint64(drops->dropped.load()));
}

// A start handler that waits for the main thread while the main thread
// stops the recording: neither waits for the other.
TEST(QLXAVCaptureImplRecording, AStartHandlerWaitingForTheMainThreadDoesNotBlockItsStop)
{
    RecordingRig rig;
    ASSERT_TRUE(rig.configure(false));
    rig.capture->start();
    std::atomic<bool> handlerEntered {false};
    std::atomic<int> handlerOutcome {0}; // 1: the main thread answered, 2: it timed out
    ASSERT_TRUE(rig.capture->startRecordingToURL(rig.recorder->fileURL(), QString(), [&](bool, ErrorPtr) {
        handlerEntered = true;
        auto answered = std::make_shared<std::promise<void>>();
        auto future = answered->get_future();
        DispatchQueue::main()->async([answered] { answered->set_value(); });
        handlerOutcome = future.wait_for(std::chrono::seconds(5)) == std::future_status::ready ? 1 : 2;
    }));
    for (int i = 0; i < 100 && !handlerEntered.load(); ++i) {
        SyntheticScreen::emitNext(rig.screen.displayID, HostClock::now());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(handlerEntered.load());
    std::atomic<bool> stopped {false};
    rig.capture->stopRecordingWhenDoneCall([&](bool, ErrorPtr) { stopped = true; });
    ASSERT_TRUE(vktest::waitUntil([&] { return handlerOutcome.load() != 0 && stopped.load(); }, 15000));
    EXPECT_EQ(handlerOutcome.load(), 1) << "the handler's wait for the main thread timed out";
}

// An encoder slower than the grab (a loaded machine at 1080p60): the
// pictures held while the writer was set up cannot all be caught up with
// while the grab goes on. The start still answers, and a tear-down with the
// grab still running ends, each within a few seconds (neither waits for
// the held pictures to run out).
TEST(QLXAVCaptureImplRecording, AnEncoderSlowerThanTheGrabHoldsNeitherTheStartNorTheTearDown)
{
    RecordingRig rig;
    ASSERT_TRUE(rig.configure(false));
    rig.capture->setWriterOutputMask(2);
    rig.recorder->startDelayMs = 300;
    rig.recorder->releasesPictures = true;
    rig.recorder->inputReadyDelayMs = 40; // 25 pictures a second against a grab of 100
    rig.capture->start();
    std::atomic<bool> grabbing {true};
    std::thread grab([&] {
        while (grabbing.load()) {
            SyntheticScreen::emitNext(rig.screen.displayID, HostClock::now());
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    auto started = std::make_shared<std::promise<std::pair<bool, ErrorPtr>>>();
    ASSERT_TRUE(
        rig.capture->startRecordingToURL(rig.recorder->fileURL(), QString(), [started](bool ok, ErrorPtr error) {
            started->set_value({ok, error});
        }));
    const auto [ok, error] = waitForStart(started, 8000);
    EXPECT_TRUE(ok) << (error ? error->description().toStdString() : "");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // The tear-down runs on its own thread, the grab still going on.
    auto tornDown = std::make_shared<std::promise<void>>();
    std::thread tearDown([capture = rig.capture, tornDown] {
        capture->cleanUp();
        tornDown->set_value();
    });
    const bool ended = tornDown->get_future().wait_for(std::chrono::seconds(8)) == std::future_status::ready;
    // Either way nothing is left running: without the grab the held pictures run out.
    grabbing = false;
    grab.join();
    tearDown.join();
    EXPECT_TRUE(ended) << "the tear-down waited for the held pictures while the grab went on";
    EXPECT_FALSE(rig.recorder->writtenCopy().empty());
}

// A recording whose recorder takes one picture every slowIntervalMs for its
// first slowStartMs, fed a stamped picture every 16 ms (each delivered before
// the next is grabbed: a picture delivered while the previous one is still
// handled would be dropped by the output, which is the machine's speed, not
// the writer's) until its start is answered.
struct SlowStartRecording
{
    RecordingRig rig;
    std::shared_ptr<RoadDropCounter> drops = std::make_shared<RoadDropCounter>();
    std::vector<std::uint64_t> stamps;
    std::uint64_t stampOffset = 0;

    // Whether the start was asked for; the start's answer in *answer.
    bool start(int slowStartMs, int slowIntervalMs, std::uint64_t offset, std::pair<bool, ErrorPtr> *answer)
    {
        stampOffset = offset;
        if (!rig.configure(false))
            return false;
        rig.capture->setWriterOutputMask(2);
        rig.recorder->releasesPictures = true;
        rig.recorder->slowStartMs = slowStartMs;
        rig.recorder->slowIntervalMs = slowIntervalMs;
        rig.capture->setCaptureDelegate(drops);
        rig.capture->start();
        auto started = std::make_shared<std::promise<std::pair<bool, ErrorPtr>>>();
        if (!rig.capture->startRecordingToURL(rig.recorder->fileURL(), QString(), [started](bool ok, ErrorPtr error) {
                started->set_value({ok, error});
            }))
            return false;
        auto startFuture = started->get_future();
        while (startFuture.wait_for(std::chrono::seconds(0)) != std::future_status::ready && stamps.size() < 600)
            emitStamped();
        *answer = startFuture.get();
        return true;
    }

    void emitStamped()
    {
        const std::uint64_t stamp = HostClock::now() - stampOffset + stamps.size();
        stamps.push_back(stamp);
        SyntheticScreen::emitNext(rig.screen.displayID, stamp);
        rig.capture->screenSession()->queue()->serialize([] {});
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
};

// An encoder that is slow only in its first moments (x264 at 60 pictures a
// second on a busy machine) keeps every picture of the start: those its
// input cannot take at once wait for it, in order, each with its own time;
// none is dropped or reported as dropped. Once the encoder keeps up, the
// later pictures go straight in.
TEST(QLXAVCaptureImplRecording, PicturesAnEncoderSlowToStartCannotTakeAtOnceWaitForItInOrder)
{
    SlowStartRecording recording;
    std::pair<bool, ErrorPtr> answer;
    ASSERT_TRUE(recording.start(500, 40, 777, &answer)); // 25 pictures a second, then as many as come
    RecordingRig &rig = recording.rig;
    const std::shared_ptr<RoadDropCounter> &drops = recording.drops;
    std::vector<std::uint64_t> &stamps = recording.stamps;
    const auto emitStamped = [&] { recording.emitStamped(); };
    const auto [ok, error] = answer;
    ASSERT_TRUE(ok) << (error ? error->description().toStdString() : "");
    const auto writing = std::chrono::steady_clock::now();
    const MediaTime setup = rig.capture->assetWriterSetupHostTime();
    const auto grabbedAfterSetup = [&] {
        return std::size_t(std::count_if(stamps.begin(), stamps.end(),
                                         [&](std::uint64_t stamp) { return captureHostTime(stamp) > setup; }));
    };
    // Through the slow start and a while after it (a loaded machine grabs
    // fewer in that time: on until 48 came).
    while ((std::chrono::steady_clock::now() - writing < std::chrono::milliseconds(900) || grabbedAfterSetup() < 48)
           && stamps.size() < 600)
        emitStamped();
    std::vector<std::uint64_t> expected;
    for (std::size_t i = 0; i + 3 < stamps.size(); ++i)
        if (captureHostTime(stamps[i]) > setup)
            expected.push_back(stamps[i]);
    ASSERT_GE(expected.size(), 45u);
    std::vector<MediaTime> times;
    // The hand-over may still be feeding the last ones.
    vktest::waitUntil(
        [&] {
            times.clear();
            for (const auto &[name, buffer] : rig.recorder->writtenCopy())
                if (name == QStringLiteral("screen"))
                    times.push_back(buffer->presentationTimeStamp());
            return times.size() + lossesOf(*rig.capture).machine >= expected.size();
        },
        10000);
    // A loaded machine may lose a picture before the writer (reported and
    // counted as such); the writer loses none.
    const MachineLosses losses = lossesOf(*rig.capture);
    EXPECT_GE(times.size() + losses.machine, expected.size())
        << times.size() << " of " << expected.size() << " pictures written, " << losses.machine << " lost before";
    EXPECT_GT(rig.recorder->busyAnswers.load() + rig.recorder->droppedFrames.load(), 0)
        << "the input was busy at times";
    EXPECT_EQ(rig.recorder->droppedFrames.load(), 0) << "no picture was offered to the busy input";
    EXPECT_EQ(losses.other, 0u);
    EXPECT_EQ(quint64(drops->dropped.load()), losses.machine);
    EXPECT_LE(losses.machine, expected.size() / 4) << "a loaded machine loses a few at most";
    const MediaTime zero = rig.capture->sessionData()->zeroOffsetForFirstWrittenBufferTimeStamp(
        QStringLiteral("screen"));
    // In the order grabbed, each at its own time (the last few written may
    // have been grabbed after those counted).
    std::size_t next = 0;
    for (std::size_t i = 0; i < times.size(); ++i) {
        const auto stamp = std::uint64_t((times[i] + zero).convertScale(1000000000).value());
        const auto found = std::find(expected.begin() + long(next), expected.end(), stamp);
        if (found != expected.end()) {
            next = std::size_t(found - expected.begin()) + 1;
            continue;
        }
        EXPECT_GE(i + 3, times.size()) << "picture " << i << " of the movie is not one grabbed after the one before, "
                                       << "at its own time";
    }
}

// A stop that comes while pictures wait for an encoder slow to start puts
// them in first: every picture grabbed before the stop is in the movie,
// none reported dropped, and the stop is answered once.
TEST(QLXAVCaptureImplRecording, AStopWhilePicturesWaitForTheEncoderWritesThemFirst)
{
    SlowStartRecording recording;
    std::pair<bool, ErrorPtr> answer;
    ASSERT_TRUE(recording.start(1500, 100, 555, &answer)); // pictures still wait at the stop
    RecordingRig &rig = recording.rig;
    const std::shared_ptr<RoadDropCounter> &drops = recording.drops;
    std::vector<std::uint64_t> &stamps = recording.stamps;
    const auto emitStamped = [&] { recording.emitStamped(); };
    const auto [ok, error] = answer;
    ASSERT_TRUE(ok) << (error ? error->description().toStdString() : "");
    // The scripted screen may still hold the last few frames it was given.
    const MediaTime setup = rig.capture->assetWriterSetupHostTime();
    const auto grabbedAfterSetup = [&] {
        std::size_t count = 0;
        for (std::size_t i = 0; i + 3 < stamps.size(); ++i)
            count += captureHostTime(stamps[i]) > setup ? 1 : 0;
        return count;
    };
    // A loaded machine grabs fewer in the time: on until 10 came, well
    // within the encoder's slow start.
    const auto writing = std::chrono::steady_clock::now();
    while ((std::chrono::steady_clock::now() - writing < std::chrono::milliseconds(400) || grabbedAfterSetup() < 10)
           && std::chrono::steady_clock::now() - writing < std::chrono::milliseconds(900))
        emitStamped();
    const std::size_t grabbed = grabbedAfterSetup();
    ASSERT_GE(grabbed, 4u);
    ASSERT_LT(rig.recorder->writtenCopy().size(), grabbed) << "pictures still wait for the encoder at the stop";
    std::atomic<int> answers {0};
    std::atomic<std::size_t> writtenAtAnswer {0};
    rig.capture->stopRecordingWhenDoneCall([&](bool, ErrorPtr) {
        writtenAtAnswer = rig.recorder->writtenCopy().size();
        ++answers;
    });
    EXPECT_TRUE(vktest::waitUntil([&] { return answers.load() > 0; }, 10000)) << "the stop is answered";
    vktest::spinEventLoop(100);
    EXPECT_EQ(answers.load(), 1);
    EXPECT_TRUE(rig.recorder->stopped.load());
    EXPECT_GE(writtenAtAnswer.load(), grabbed) << "the pictures grabbed before the stop went in before it";
    EXPECT_EQ(rig.recorder->droppedFrames.load(), 0);
    EXPECT_EQ(drops->dropped.load(), 0);
    EXPECT_TRUE(rig.capture->lostBufferCounts().empty());
}

// Frames the writer could not take are reported as dropped; drops before
// the recording began are not.
TEST(QLXAVCaptureImplRecording, WriterDropsAreReportedAndDropsBeforeTheStartAreNot)
{
    RecordingRig rig;
    ASSERT_TRUE(rig.configure(false));
    rig.capture->setWriterOutputMask(2);
    auto drops = std::make_shared<RoadDropCounter>();
    rig.capture->setCaptureDelegate(drops);
    std::atomic<int> errorBlocks {0};
    rig.capture->setFrameProcessorErrorBlock([&](AbstractCaptureImpl &, bool, ErrorPtr) { ++errorBlocks; });
    rig.capture->start();
    const auto output = rig.capture->screenSession()->videoDataOutput();
    ASSERT_TRUE(output);
    const CaptureConnectionPtr connection = output->connectionWithMediaType(CaptureMediaType::Video);
    ASSERT_TRUE(connection);
    rig.capture->captureOutputDidDropSampleBuffer(*output, nullptr, HostClock::now(), *connection);
    EXPECT_EQ(drops->dropped.load(), 0) << "no recording: nothing is missing from a movie";

    rig.recorder->dropEvery = 3;
    auto started = std::make_shared<std::promise<std::pair<bool, ErrorPtr>>>();
    rig.capture->startRecordingToURL(rig.recorder->fileURL(), QString(), [started](bool ok, ErrorPtr error) {
        started->set_value({ok, error});
    });
    const std::uint64_t beforeStart = HostClock::now();
    for (int i = 0; i < 4; ++i)
        rig.emitFrames(false);
    ASSERT_TRUE(waitForStart(started, 5000).first);
    for (int i = 0; i < 9; ++i)
        rig.emitFrames(false);
    rig.capture->sessionQueue()->serialize([] {});
    EXPECT_GT(rig.recorder->droppedFrames.load(), 0);
    // Beside those a loaded machine loses, each counted by its cause.
    EXPECT_EQ(quint64(drops->dropped.load()),
              quint64(rig.recorder->droppedFrames.load()) + lossesOf(*rig.capture).machine)
        << "each frame the writer dropped is reported";
    EXPECT_EQ(errorBlocks.load(), 0) << "a dropped frame is no writing error";
    const int reported = drops->dropped.load();
    rig.capture->captureOutputDidDropSampleBuffer(*output, nullptr, beforeStart, *connection);
    EXPECT_EQ(drops->dropped.load(), reported) << "a frame due before the recording began";
    rig.capture->captureOutputDidDropSampleBuffer(*output, nullptr, HostClock::now(), *connection);
    EXPECT_EQ(drops->dropped.load(), reported + 1);
    EXPECT_EQ(rig.capture->reportedDroppedFrames(), quint64(reported + 1));

    // After the stop was asked for, a frame is no part of the recording:
    // neither written nor missing, though the recorder still takes frames.
    rig.recorder->dropEvery = 0;
    rig.recorder->finishesLater = true;
    const std::uint64_t beforeStop = HostClock::now();
    std::atomic<bool> stopped {false};
    rig.capture->stopRecordingWhenDoneCall([&](bool, ErrorPtr) { stopped = true; });
    ASSERT_TRUE(rig.capture->recorder());
    ASSERT_TRUE(rig.recorder->readyForMedia()) << "the recorder still takes frames";
    const std::size_t written = rig.recorder->writtenCopy().size();
    rig.capture->captureOutputDidDropSampleBuffer(*output, nullptr, HostClock::now(), *connection);
    for (int i = 0; i < 3; ++i)
        rig.emitFrames(false);
    EXPECT_EQ(drops->dropped.load(), reported + 1) << "a frame due after the stop was asked for";
    EXPECT_EQ(rig.recorder->writtenCopy().size(), written) << "frames grabbed after the stop was asked for";
    rig.capture->captureOutputDidDropSampleBuffer(*output, nullptr, beforeStop, *connection);
    EXPECT_EQ(drops->dropped.load(), reported + 2) << "a frame due before the stop was asked for";
    rig.recorder->finishStop();
    EXPECT_TRUE(vktest::waitUntil([&] { return stopped.load(); }, 5000));
}

// A microphone unplugged while recording without a camera: the application
// hears of it, and sound that still arrives (the sound server moved the
// stream to another source) never enters the track.
TEST(QLXAVCaptureImplRecording, AnUnpluggedMicrophoneIsReportedWithoutACameraAndItsTrackEnds)
{
    RecordingRig rig;
    auto microphone = SyntheticCaptureDevice::toneMicrophone(QStringLiteral("road.microphone"), 440, 0.5, 48000, 2, 480,
                                                             SyntheticCaptureDevice::Pacing::Scripted);
    SyntheticCaptureDevice::registerDevice(microphone);
    ASSERT_TRUE(rig.configure(false));
    std::promise<bool> micSet;
    rig.capture->replaceNamedDevice(kTrackNameMicrophone, microphone,
                                    [&](bool ok, bool, ErrorPtr) { micSet.set_value(ok); });
    ASSERT_TRUE(micSet.get_future().get());
    rig.capture->setWriterOutputMask(2 | 16);
    std::mutex eventsMutex;
    std::vector<std::pair<QString, bool>> events;
    rig.capture->start();
    auto started = std::make_shared<std::promise<std::pair<bool, ErrorPtr>>>();
    rig.capture->startRecordingToURL(rig.recorder->fileURL(), QString(), [started](bool ok, ErrorPtr error) {
        started->set_value({ok, error});
    });
    rig.capture->setFrameEventCallback([&](const QString &name, bool gone, const SampleBufferPtr &) {
        if (!gone)
            return; // an output's first buffer
        std::lock_guard lock(eventsMutex);
        events.emplace_back(name, gone);
    });
    auto emitBoth = [&] {
        microphone->emitNext(HostClock::now());
        rig.emitFrames(false);
        rig.capture->cameraSession()->queue()->serialize([] {});
    };
    for (int i = 0; i < 4; ++i)
        emitBoth();
    const auto [ok, error] = waitForStart(started, 5000);
    ASSERT_TRUE(ok) << (error ? error->description().toStdString() : "");
    for (int i = 0; i < 4; ++i)
        emitBoth();
    auto microphoneBuffers = [&] {
        int count = 0;
        for (const auto &[name, buffer] : rig.recorder->writtenCopy())
            count += name == kTrackNameMicrophone ? 1 : 0;
        return count;
    };
    const int beforeUnplug = microphoneBuffers();
    EXPECT_GT(beforeUnplug, 0);
    microphone->setConnected(false);
    for (int i = 0; i < 6; ++i)
        emitBoth();
    EXPECT_EQ(microphoneBuffers(), beforeUnplug) << "no sound of another source after the unplug";
    ASSERT_TRUE(vktest::waitUntil(
        [&] {
            std::lock_guard lock(eventsMutex);
            return !events.empty();
        },
        3000));
    {
        std::lock_guard lock(eventsMutex);
        ASSERT_EQ(events.size(), 1u) << "told once";
        EXPECT_EQ(events[0], std::make_pair(kTrackNameMicrophone, true));
    }
    EXPECT_EQ(rig.capture->lostBufferCounts().count({QStringLiteral("device unplugged"), kTrackNameMicrophone}), 1u);
    rig.capture->cleanUp();
    SyntheticCaptureDevice::unregisterDevice(microphone->uniqueID());
}

// With no time-out a start waits for its first frames (up to the wait
// limit); a stop or a cancel in that wait answers it (as not started), and a
// frame arriving later sets nothing up.
TEST(QLXAVCaptureImplRecording, AStartWaitingWithoutTimeoutIsAnsweredByStopOrCancel)
{
    for (const bool byStop : {true, false}) {
        SCOPED_TRACE(byStop ? "stop" : "cancel");
        RecordingRig rig;
        ASSERT_TRUE(rig.configure(false));
        ASSERT_EQ(rig.capture->expectationTimeout(), 0.0);
        rig.capture->start();
        auto started = std::make_shared<std::promise<std::pair<bool, ErrorPtr>>>();
        ASSERT_TRUE(
            rig.capture->startRecordingToURL(rig.recorder->fileURL(), QString(), [started](bool ok, ErrorPtr error) {
                started->set_value({ok, error});
            }));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(rig.capture->assetWriterInitializationPhase(), QLXAVCaptureImpl::kPhaseWaiting)
            << "no frame came: the start still waits";
        std::atomic<int> stopAnswers {0};
        if (byStop)
            rig.capture->stopRecordingWhenDoneCall([&](bool ok, ErrorPtr) { stopAnswers += ok ? 1 : 100; });
        else
            rig.capture->cancelRecording();
        const auto [ok, error] = waitForStart(started, 2000);
        EXPECT_FALSE(ok);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->localizedDescription(), QStringLiteral("The recording was stopped before any frames arrived"));
        if (byStop) {
            EXPECT_TRUE(vktest::waitUntil([&] { return stopAnswers.load() == 1; }, 2000)) << "the stop is answered";
        }
        EXPECT_TRUE(rig.recorder->cancelled.load());
        EXPECT_FALSE(rig.capture->recorder());
        for (int i = 0; i < 3; ++i)
            rig.emitFrames(false);
        EXPECT_TRUE(rig.recorder->inputsCopy().isEmpty()) << "a late frame sets no writer up";
        EXPECT_FALSE(rig.recorder->started.load());
    }
}

TEST(QLXAVCaptureImplRecording, BadMultiplierAndNothingToRecord)
{
    RecordingRig rig;
    rig.capture->setFrameTimestampMultiplier(0);
    std::pair<bool, ErrorPtr> outcome {true, nullptr};
    rig.capture->startRecordingToURL(rig.recorder->fileURL(), QString(), [&](bool ok, ErrorPtr error) {
        outcome = {ok, error};
    });
    EXPECT_FALSE(outcome.first);
    EXPECT_EQ(outcome.second->localizedDescription(), QStringLiteral("The frameTimestampMultiplier is <= 0"));
    EXPECT_NE(rig.capture->assetWriterInitializationPhase(), QLXAVCaptureImpl::kPhaseWaiting);

    rig.capture->setFrameTimestampMultiplier(1);
    rig.capture->startRecordingToURL(rig.recorder->fileURL(), QString(), [&](bool ok, ErrorPtr error) {
        outcome = {ok, error};
    });
    EXPECT_FALSE(outcome.first);
    EXPECT_EQ(outcome.second->domain(), QStringLiteral("QLXAVF"));
    EXPECT_EQ(outcome.second->localizedDescription(),
              QStringLiteral("No configured inputs on the capture object, can't record nothing!"));
}

TEST(QLXAVCaptureImplRecording, CancelUnlocksTheCameraAndPausesGoToTheRecorder)
{
    RecordingRig rig;
    ASSERT_TRUE(rig.configure(true));
    ASSERT_TRUE(rig.capture->incrementDeviceLockedForConfiguration(rig.camera));
    rig.capture->start();
    rig.capture->startRecordingToURL(rig.recorder->fileURL(), QString(), nullptr);
    EXPECT_EQ(rig.capture->timeWithTotalPauseSubtracted(MediaTime::make(5, 1)), MediaTime::make(3, 1));
    int pauses = 0;
    rig.capture->setRecordingPaused(true, [&](bool ok, ErrorPtr) { pauses += ok ? 1 : 0; });
    rig.capture->setRecordingPaused(true, [&](bool ok, ErrorPtr) { pauses += ok ? 1 : 0; });
    EXPECT_EQ(pauses, 1) << "no handler for a request that changes nothing";
    EXPECT_TRUE(rig.capture->recordingPaused());
    rig.capture->cancelRecording();
    EXPECT_TRUE(rig.recorder->cancelled.load());
    EXPECT_FALSE(rig.capture->recorder());
    EXPECT_FALSE(rig.camera->isLockedForConfiguration()) << "a cancelled recording leaves the camera unlocked";
    EXPECT_EQ(rig.capture->timeWithTotalPauseSubtracted(MediaTime::make(5, 1)), MediaTime::make(5, 1));
    EXPECT_TRUE(rig.capture->captureSummary().startsWith(QStringLiteral("Rect: ")));
}

TEST(QLXAVCaptureImplRecording, VolumeScalesInTheSamplesOwnFormat)
{
    auto floatFormat = FormatDescription::audioDescription(48000, 1, FormatDescription::AudioSampleFormat::Float32);
    QByteArray floats(8, '\0');
    reinterpret_cast<float *>(floats.data())[0] = 0.8f;
    reinterpret_cast<float *>(floats.data())[1] = -0.4f;
    auto floatBuffer = SampleBuffer::createForAudio(floats, 2, floatFormat, {});
    EXPECT_EQ(QLXAVCaptureImpl::adjustVolume(1.0f, floatBuffer), floatBuffer);
    auto half = QLXAVCaptureImpl::adjustVolume(0.5f, floatBuffer);
    EXPECT_FLOAT_EQ(reinterpret_cast<const float *>(half->audioData().constData())[0], 0.4f);
    EXPECT_FLOAT_EQ(reinterpret_cast<const float *>(half->audioData().constData())[1], -0.2f);
    EXPECT_FLOAT_EQ(reinterpret_cast<const float *>(floatBuffer->audioData().constData())[0], 0.8f);

    auto intFormat = FormatDescription::audioDescription(48000, 1, FormatDescription::AudioSampleFormat::SignedInt16);
    QByteArray ints(4, '\0');
    reinterpret_cast<qint16 *>(ints.data())[0] = 20000;
    reinterpret_cast<qint16 *>(ints.data())[1] = -1000;
    auto loud = QLXAVCaptureImpl::adjustVolume(2.0f, SampleBuffer::createForAudio(ints, 2, intFormat, {}));
    EXPECT_EQ(reinterpret_cast<const qint16 *>(loud->audioData().constData())[0], 32767) << "clipped, not wrapped";
    EXPECT_EQ(reinterpret_cast<const qint16 *>(loud->audioData().constData())[1], -2000);
}
