// The recording controller with its real capture object on the test X
// server: statuses and their announcements, refused and failed starts (each
// failure reported once, the state cleaned up), the finish path over movies
// made by ffmpeg, the computer's sound from the capture sink of the test
// PulseAudio server, and an abort on the main thread while a series waits
// for it, with real threads and a time-out.
#include "App/AppDelegate.h"
#include "Preferences/VortiqKelvanePreferences.h"
#include "Presets/Preset.h"
#include "Presets/PresetManager.h"
#include "Recording/RecordingController.h"
#include "Recording/ScheduledKelvaneRecording.h"
#include "Recording/SchedulesWindowController.h"

#include "Recording/RecordingSceneAndProject.h"

#include "QLXAVFoundation/Source/Capture Impl/QLXAVCaptureImpl.h"
#include "QLXAVFoundation/Source/Recording/QLXAVAssetWriterRecorder.h"
#include "QLXShared/Source/Audio/AudioDevice.h"
#include "QLXSharedEditing/Source/OSG/OSGHostView.h"
#include "QLXSharedEditing/Source/OSG/OSGProjectScene.h"
#include "QLXSharedModern/Classes/BookmarkablePath.h"
#include "QLXSharedModern/Selection/SelectAreaWindow.h"

#include "Platform/Audio/HAL/AudioDeviceNames.h"
#include "Platform/Capture/CaptureTypes.h"
#include "Platform/Display/ScreenList.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/HostClock.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Input/HotKeys/HotKey.h"

#include "tests/Platform/Audio/HAL/PulseTestModules.h"

#include "tests/QLXShared/Foundation/FoundationLogCapture.h"
#include "tests/support/ChildProcessCase.h"
#include "tests/support/VkTest.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <osg/Geode>
#include <osg/Geometry>

#include <atomic>
#include <chrono>
#include <limits>
#include <optional>
#include <thread>
#include <utility>

namespace {

struct ControllerFixture : ::testing::Test
{
    void SetUp() override
    {
        ASSERT_TRUE(vktest::hasDisplay()) << "the recording controller needs the test X server";
        ASSERT_TRUE(folder.isValid());
        OSGHostView::registerSceneViewInterface();
        RecordingController::setAlertRunner([this](const RecordingController::Alert &alert, bool *) {
            alerts << alert.message;
            return 1001;
        });
        RecordingController::setErrorPresenter(
            [this](const plat::ErrorPtr &error) { presented << (error ? error->localizedDescription() : QString()); });
        controller = RecordingController::create(false);
        // The test session has no power manager to keep the machine awake:
        // the capture object's alert saying so is answered here.
        QObject::connect(&modalCloser, &QTimer::timeout, [] {
            if (QWidget *modal = QApplication::activeModalWidget())
                modal->close();
        });
        modalCloser.start(100);
        preset = Preset::initWithName(QStringLiteral("Controller"));
        preset->setCaptureFromDisplay(true);
        preset->setSelectedScreen(plat::ScreenList::shared().mainScreen());
        preset->setSelectedArea(QRectF(0, 0, 320, 240));
        preset->setRecordCamera(false);
        preset->setShowCountdownTimer(false);
        preset->setRecordApplicationAudio(false);
        preset->setRecordAudioInputDevice(false);
        preset->setOutputFileDestination(BookmarkablePath::bookmarkablePathFromString(folder.path()));
    }

    void TearDown() override
    {
        if (controller) {
            settle();
            bool done = false;
            controller->asyncCleanUp([&done] { done = true; });
            EXPECT_TRUE(vktest::waitUntil([&] { return done; }, 20000)) << "tear-down never finished";
        }
        RecordingController::setAlertRunner(nullptr);
        RecordingController::setErrorPresenter(nullptr);
    }

    // Waits (with the main loop running) until no series is queued or runs.
    void settle(int timeoutMs = 20000)
    {
        EXPECT_TRUE(vktest::waitUntil([&] { return controller->superQueue()->operationCount() == 0; }, timeoutMs))
            << "series still queued";
    }

    QTemporaryDir folder;
    QTimer modalCloser;
    std::shared_ptr<RecordingController> controller;
    std::shared_ptr<Preset> preset;
    QStringList alerts;
    QStringList presented;
};

// Values ffprobe reads of the movie's first video track ("stream=<entries>"),
// comma-separated on one line; nullopt when ffprobe does not finish. With
// `countFrames` it decodes the track to count its pictures.
std::optional<QString> probeVideoTrack(const QString &path, const QString &entries, bool countFrames = false)
{
    QStringList arguments {QStringLiteral("-v"), QStringLiteral("error")};
    if (countFrames)
        arguments << QStringLiteral("-count_frames");
    arguments << QStringLiteral("-select_streams") << QStringLiteral("v:0") << QStringLiteral("-show_entries")
              << QStringLiteral("stream=") + entries << QStringLiteral("-of") << QStringLiteral("csv=p=0") << path;
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), arguments);
    if (!probe.waitForFinished(30000))
        return std::nullopt;
    return QString::fromUtf8(probe.readAllStandardOutput()).trimmed();
}

// Pictures ffprobe decodes from the movie's first video track (0 without one).
int videoFrameCount(const QString &path)
{
    const std::optional<QString> count = probeVideoTrack(path, QStringLiteral("nb_read_frames"), true);
    return count ? count->toInt() : -1;
}

// The picture size of the movie's first video track (empty without one).
QSize videoSize(const QString &path)
{
    const QStringList fields =
        probeVideoTrack(path, QStringLiteral("width,height")).value_or(QString()).split(QLatin1Char(','));
    return fields.size() == 2 ? QSize(fields[0].toInt(), fields[1].toInt()) : QSize();
}

// Seconds the movie's first video track lasts (-1 without one).
double videoSeconds(const QString &path)
{
    bool ok = false;
    const double seconds = probeVideoTrack(path, QStringLiteral("duration")).value_or(QString()).toDouble(&ok);
    return ok ? seconds : -1;
}

// A sound track of a movie found by its name: its length (ffprobe) and its
// loudest sample in dB (ffmpeg's volumedetect; -inf for pure silence).
// Length -1 when the movie has no such track.
struct MovieSound
{
    double seconds = -1;
    double maxVolumeDb = 0;
};

MovieSound movieSound(const QString &path, const QString &trackName)
{
    MovieSound sound;
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                 QStringLiteral("stream=index,codec_type,duration:stream_tags=handler_name"), QStringLiteral("-of"),
                 QStringLiteral("json"), path});
    if (!probe.waitForFinished(30000))
        return sound;
    int index = -1;
    const QJsonArray streams =
        QJsonDocument::fromJson(probe.readAllStandardOutput()).object().value("streams").toArray();
    for (const QJsonValue &value : streams) {
        const QJsonObject stream = value.toObject();
        if (stream.value("codec_type").toString() == QStringLiteral("audio")
            && stream.value("tags").toObject().value("handler_name").toString() == trackName) {
            index = stream.value("index").toInt();
            sound.seconds = stream.value("duration").toString().toDouble();
        }
    }
    if (index < 0)
        return sound;
    QProcess measure;
    measure.start(QStringLiteral("ffmpeg"),
                  {QStringLiteral("-nostats"), QStringLiteral("-i"), path, QStringLiteral("-map"),
                   QStringLiteral("0:%1").arg(index), QStringLiteral("-af"), QStringLiteral("volumedetect"),
                   QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
    if (!measure.waitForFinished(30000))
        return sound;
    static const QRegularExpression loudest(QStringLiteral("max_volume: (-?[0-9.]+|-inf) dB"));
    const QRegularExpressionMatch match = loudest.match(QString::fromUtf8(measure.readAllStandardError()));
    sound.maxVolumeDb = !match.hasMatch()                             ? 0.0
                        : match.captured(1) == QStringLiteral("-inf") ? -std::numeric_limits<double>::infinity()
                                                                      : match.captured(1).toDouble();
    return sound;
}

struct Outcome
{
    int calls = 0;
    bool success = false;
    plat::ErrorPtr error;
    bool hadRecordingOrError = false;

    // A recording's completion handler that notes its end here.
    RecordingController::RecordingCompletionHandler recordingEnd()
    {
        return [this](bool ok, const std::shared_ptr<RecentRecording> &, const plat::ErrorPtr &e) {
            ++calls;
            success = ok;
            error = e;
        };
    }
};

} // namespace

TEST_F(ControllerFixture, StatusesTheirTextsAndAnnouncements)
{
    EXPECT_EQ(RecordingController::descriptionForRecordingStatus(0), QStringLiteral("Idle"));
    EXPECT_EQ(RecordingController::descriptionForRecordingStatus(5), QStringLiteral("Canceled"));
    EXPECT_EQ(RecordingController::descriptionForRecordingStatus(7), QStringLiteral("Aborted"));
    EXPECT_TRUE(RecordingController::descriptionForRecordingStatus(8).isNull());
    EXPECT_TRUE(RecordingController::descriptionForRecordingStatus(-1).isNull());

    std::vector<int> recording, starting, paused;
    auto a = controller->observe(RecordingController::kIsRecordingKey, {},
                                 [&](const plat::KeyValueChange &) { recording.push_back(controller->isRecording()); });
    auto b = controller->observe(
        RecordingController::kIsStartingOrHasStartedRecordingKey, {},
        [&](const plat::KeyValueChange &) { starting.push_back(controller->isStartingOrHasStartedRecording()); });
    auto c = controller->observe(QStringLiteral("isPaused"), {},
                                 [&](const plat::KeyValueChange &) { paused.push_back(1); });
    EXPECT_EQ(controller->recordingDuration(), plat::MediaTime::zero()) << "nothing started yet";
    for (int status : {1, 2, 3, 2, 0})
        controller->setRecordingStatus(status);
    EXPECT_EQ(recording, (std::vector<int> {0, 1, 1, 1, 0}));
    EXPECT_EQ(starting, (std::vector<int> {1, 1, 1, 1, 0}));
    EXPECT_TRUE(paused.empty()) << "isPaused announces nothing of its own";
}

TEST_F(ControllerFixture, RefusedCommandsQueueNothing)
{
    Outcome start;
    controller->startRecording(
        nullptr,
        [&](bool ok, const plat::ErrorPtr &error) {
            ++start.calls;
            start.success = ok;
            start.error = error;
        },
        nullptr);
    EXPECT_EQ(start.calls, 1);
    EXPECT_FALSE(start.success);
    ASSERT_TRUE(start.error);
    EXPECT_EQ(start.error->localizedDescription(), QStringLiteral("No preset selected - recording cannot begin"));
    // Idle: stop, abort, pause, resume and retake do nothing.
    controller->stopRecording();
    controller->abortRecording();
    controller->pauseRecording();
    controller->resumeRecording();
    controller->retakeRecording();
    EXPECT_EQ(controller->superQueue()->operationCount(), 0u);
    EXPECT_TRUE(alerts.isEmpty());

    // Switching to no preset is an error; to the same preset nothing.
    Outcome sw;
    controller->switchPresetsAndSyncState(nullptr, [&](bool ok, const plat::ErrorPtr &error) {
        ++sw.calls;
        sw.success = ok;
        sw.error = error;
    });
    ASSERT_EQ(sw.calls, 1);
    EXPECT_EQ(sw.error->localizedDescription(), QStringLiteral("Preset is nil!"));
    controller->setRecordingPreset(preset);
    controller->switchPresetsAndSyncState(preset, [&](bool, const plat::ErrorPtr &) { ++sw.calls; });
    EXPECT_EQ(sw.calls, 1);
    // The preview switched to its present value answers at once.
    controller->setRecordingPreviewEnabled(false, [&](bool ok, const plat::ErrorPtr &) { sw.calls += ok ? 10 : 100; });
    EXPECT_EQ(sw.calls, 11);
    EXPECT_EQ(controller->superQueue()->operationCount(), 0u);
}

TEST_F(ControllerFixture, GroupedEditsSyncOnceAtTheEnd)
{
    controller->setRecordingPreset(preset);
    controller->beginPresetModificationGrouping();
    controller->beginPresetModificationGrouping();
    EXPECT_FALSE(controller->__fullSyncCurrentPresetUsingOptionalSeries(nullptr, false));
    EXPECT_TRUE(controller->pendingSync());
    controller->endPresetModificationGrouping();
    EXPECT_EQ(controller->superQueue()->operationCount(), 0u) << "one grouping still open";
    controller->endPresetModificationGrouping();
    EXPECT_FALSE(controller->pendingSync());
    EXPECT_EQ(controller->superQueue()->operationCount(), 1u);
    settle();
}

TEST_F(ControllerFixture, AFailedStartReportsItsErrorOnceAndCleansUp)
{
    Outcome start, done;
    std::vector<int> statuses;
    auto token = controller->observe(RecordingController::kRecordingStatusKey, {}, [&](const plat::KeyValueChange &) {
        statuses.push_back(controller->recordingStatus());
    });
    const auto startHandler = [&](bool ok, const plat::ErrorPtr &error) {
        ++start.calls;
        start.success = ok;
        start.error = error;
    };
    const auto completion = [&](bool ok, const std::shared_ptr<RecentRecording> &recording,
                                const plat::ErrorPtr &error) {
        ++done.calls;
        done.success = ok;
        done.error = error;
        done.hadRecordingOrError = recording || error;
    };
    // An iOS preset with no device connected: the session set-up refuses it.
    preset->setCaptureFromDisplay(false);
    ASSERT_FALSE(preset->selectedIOSDevice());
    controller->startRecording(preset, startHandler, completion);
    // A second record command while the first waits in the queue changes
    // nothing; nor does one while the first runs but its first task, which
    // waits for this thread, has not yet said "starting".
    int secondCalls = 0;
    const auto startAgain = [&] {
        controller->startRecording(
            preset, [&](bool, const plat::ErrorPtr &) { ++secondCalls; },
            [&](bool, const std::shared_ptr<RecentRecording> &, const plat::ErrorPtr &) { ++secondCalls; });
    };
    startAgain();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (controller->superQueue()->seriesWithNameIsPending(RecordingController::kStartRecordingSeries)
           && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_FALSE(controller->superQueue()->seriesWithNameIsPending(RecordingController::kStartRecordingSeries))
        << "the first start never began";
    EXPECT_EQ(controller->recordingStatus(), 0) << "the first task waits for the main thread";
    startAgain();
    ASSERT_TRUE(vktest::waitUntil([&] { return done.calls > 0; }, 30000));
    settle();
    vktest::waitUntil([] { return false; }, 500);
    EXPECT_EQ(start.calls, 1);
    EXPECT_TRUE(start.success);
    EXPECT_EQ(done.calls, 1) << "the failure is reported once";
    EXPECT_FALSE(done.success);
    ASSERT_TRUE(done.error);
    EXPECT_EQ(done.error->localizedDescription(),
              QStringLiteral("Unable to find connected iOS device to record from."));
    EXPECT_EQ(secondCalls, 0);
    EXPECT_EQ(controller->recordingStatus(), 0);
    ASSERT_GE(statuses.size(), 3u);
    EXPECT_EQ(statuses.front(), 1);
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), 6), statuses.end());
    EXPECT_EQ(statuses.back(), 0);
    EXPECT_FALSE(controller->recordingOutputURL().isValid());
    EXPECT_FALSE(controller->recordingStartTimeInHostTime().isValid());
    EXPECT_FALSE(controller->hasPendingStopRecordingMessage());
    EXPECT_FALSE(controller->countdownTimer());
    // The clean-up rebuilt the pipeline for the same preset, for the preview.
    EXPECT_EQ(controller->recordingPreset(), preset);
}

TEST_F(ControllerFixture, TheFinishPathKeepsAUsableMovieAndFailsAnEmptyOne)
{
    controller->setRecordingPreset(preset);
    plat::ErrorPtr error;
    const QUrl destination = controller->finalRecordingDestination(&error);
    ASSERT_TRUE(destination.isLocalFile()) << (error ? error->localizedDescription() : QString()).toStdString();
    const QString path = destination.toLocalFile();
    EXPECT_EQ(QFileInfo(path).dir().canonicalPath(), QDir(folder.path()).canonicalPath());
    EXPECT_TRUE(QFileInfo(path).fileName().startsWith(QFileInfo(path).completeBaseName()));
    ASSERT_EQ(
        QProcess::execute(QStringLiteral("ffmpeg"),
                          {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                           QStringLiteral("-i"), QStringLiteral("testsrc=size=64x64:rate=10"), QStringLiteral("-t"),
                           QStringLiteral("1"), QStringLiteral("-y"), path}),
        0);

    struct Case
    {
        bool writeMovie;
        bool expectSuccess;
    };
    for (const Case &c : {Case {true, true}, Case {false, false}}) {
        SCOPED_TRACE(c.writeMovie ? "usable movie" : "empty movie");
        const QString moviePath = c.writeMovie ? path : QDir(folder.path()).filePath(QStringLiteral("empty.mov"));
        if (!c.writeMovie) {
            QFile empty(moviePath);
            ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
        }
        controller->setRecordingPreset(preset);
        controller->setRecordingStatus(2);
        Outcome done, fence;
        int statusSeenByHandler = -1;
        controller->setRecordingCompletionHandler(
            [&](bool ok, const std::shared_ptr<RecentRecording> &, const plat::ErrorPtr &e) {
                ++done.calls;
                done.success = ok;
                done.error = e;
                statusSeenByHandler = controller->recordingStatus();
            });
        controller->recordingSucceeded(moviePath, [&](bool ok, const plat::ErrorPtr &e) {
            ++fence.calls;
            fence.success = ok;
            fence.error = e;
        });
        ASSERT_TRUE(vktest::waitUntil([&] { return fence.calls > 0; }, 20000));
        EXPECT_EQ(done.calls, 1);
        EXPECT_EQ(done.success, c.expectSuccess);
        EXPECT_EQ(fence.success, c.expectSuccess);
        EXPECT_EQ(statusSeenByHandler, c.expectSuccess ? 4 : 6);
        EXPECT_EQ(controller->recordingStatus(), 0);
        if (!c.expectSuccess) {
            EXPECT_TRUE(done.error);
        }
        settle();
    }
    EXPECT_EQ(videoFrameCount(path), 10) << "the movie stays where the pattern named it";

    // A stop that got no movie path fails and ends the waiting series.
    Outcome fence;
    controller->setRecordingPreset(preset);
    controller->recordingSucceeded(QString(), [&](bool ok, const plat::ErrorPtr &e) {
        ++fence.calls;
        fence.success = ok;
        fence.error = e;
    });
    ASSERT_EQ(fence.calls, 1);
    EXPECT_FALSE(fence.success);
    EXPECT_EQ(fence.error->localizedDescription(),
              QStringLiteral("The recording failed, no destination file path was set (possible AVF failure?)"));
}

// The computer's sound (the capture sink's monitor) on a recording of three
// seconds: whatever the sink gave, the movie's "applicationAudio" track
// lasts the whole recording. A sink the server keeps suspended gives no sound
// at all: the track is silent and the user is told nothing. A tone that the
// writer's busy input drops is sound lost: the user is told, once, which
// sound was lost and why, and the movie stays a success.
TEST_F(ControllerFixture, TheComputersSoundLastsTheWholeRecordingAndOnlySoundLostOnItsWayIsTold)
{
    VK_REQUIRE_PULSE();
    const QString sink = QString::fromLatin1(plat::audio::kCaptureSinkName);
    std::optional<pulsetest::ScopedModule> sinkModule;
    if (!pulsetest::pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks")}).contains(sink)) {
        sinkModule.emplace(pulsetest::nullSinkArguments(sink, 2, QStringLiteral("Vortiq_Audio_Capture")));
        ASSERT_TRUE(sinkModule->isLoaded());
    }
    pulsetest::DefaultSinkRestorer defaultSink;
    ASSERT_TRUE(vktest::waitUntil([] { return bool(AudioDevice::VortiqAudioCaptureDevice()); }, 10000));
    QStringList told;
    RecordingController::setAlertRunner([&](const RecordingController::Alert &alert, bool *) {
        alerts << alert.message;
        told << alert.informative;
        return 1001;
    });
    preset->setRecordApplicationAudio(true);
    auto &defaults = plat::UserDefaults::standardUserDefaults();
    struct Row
    {
        const char *name;
        bool suspended; // the server keeps the sink suspended throughout
        bool tone; // a 1 kHz tone plays into the sink
        bool dropped; // the writer's input refuses every sound buffer (no queue)
    };
    const Row rows[] = {
        {"the sink suspended throughout", true, false, false},
        {"a tone written", false, true, false},
        {"a tone the writer's busy input drops", false, true, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_FALSE(pulsetest::pactl({QStringLiteral("suspend-sink"), sink,
                                       row.suspended ? QStringLiteral("1") : QStringLiteral("0")})
                         .isNull());
        QProcess tone;
        if (row.tone) {
            tone.start(QStringLiteral("ffmpeg"),
                       {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-re"), QStringLiteral("-f"),
                        QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("sine=frequency=1000:sample_rate=48000:duration=60"), QStringLiteral("-f"),
                        QStringLiteral("pulse"), QStringLiteral("-device"), sink, QStringLiteral("vk-test-tone")});
            ASSERT_TRUE(tone.waitForStarted(10000));
            QThread::msleep(500);
        }
        defaults.setBool(!row.dropped, kWriterBuffersAudioIfRequired);
        alerts.clear();
        told.clear();
        Outcome done;
        controller->startRecording(preset, nullptr, done.recordingEnd());
        ASSERT_TRUE(vktest::waitUntil([&] { return controller->recordingStatus() == 2 || done.calls > 0; }, 30000))
            << "the recording never began";
        ASSERT_EQ(done.calls, 0) << (done.error ? done.error->description().toStdString() : std::string());
        QElapsedTimer recording;
        recording.start();
        const std::shared_ptr<QLXAVCaptureImpl> capture = controller->qlxCaptureImpl();
        ASSERT_TRUE(capture);
        if (row.dropped) {
            const auto recorder = std::dynamic_pointer_cast<QLXAVAssetWriterRecorder>(capture->recorder());
            ASSERT_TRUE(recorder);
            recorder->setSimulateUnableToWriteAudioPercentageFailure(1.0);
            recorder->setSimulateUnableToWriteAudio(true);
        }
        const QString moviePath = controller->recordingOutputURL().toLocalFile();
        // A suspended sink sends nothing, so the writer begins only once the
        // wait for every source's first buffer has timed out: the recording
        // goes on well past that time-out.
        vktest::spinEventLoop(row.suspended ? int(RecordingController::kExpectationTimeoutSeconds * 1000) + 2000
                                            : 3000);
        const double recorded = double(recording.elapsed()) / 1000.0;
        controller->stopRecording();
        ASSERT_TRUE(vktest::waitUntil([&] { return done.calls > 0; }, 30000)) << "the recording never finished";
        settle();
        vktest::spinEventLoop(200);
        if (tone.state() != QProcess::NotRunning) {
            tone.kill();
            tone.waitForFinished(5000);
        }
        pulsetest::pactl({QStringLiteral("suspend-sink"), sink, QStringLiteral("0")});
        defaults.setObject(QVariant(), kWriterBuffersAudioIfRequired);

        EXPECT_TRUE(done.success) << (done.error ? done.error->description().toStdString() : std::string());
        const MovieSound sound = movieSound(moviePath, kTrackNameApplicationAudio);
        ASSERT_GE(sound.seconds, 0.0) << "the movie has no computer's sound";
        EXPECT_GE(sound.seconds, recorded - 0.3) << "the sound ends before the recording";
        // A busy machine takes the stop to the capture object later than it was asked for here.
        EXPECT_LE(sound.seconds, recorded + 2.0);
        const auto losses = capture->recordingLostBufferCounts();
        const auto dropped = losses.find({QLXAVAssetWriterRecorder::kLossAudioNotBuffered, kTrackNameApplicationAudio});
        if (row.dropped) {
            ASSERT_NE(dropped, losses.end());
            EXPECT_GT(dropped->second, 0u);
            ASSERT_EQ(alerts.size(), 1);
            EXPECT_EQ(alerts.front(), QStringLiteral("Sound is missing from your recording"));
            EXPECT_TRUE(told.front().contains(QStringLiteral("the computer's sound: "))) << qPrintable(told.front());
            EXPECT_TRUE(told.front().contains(QStringLiteral(" lost (input busy, audio buffering off)")))
                << qPrintable(told.front());
        } else {
            EXPECT_EQ(dropped, losses.end());
            EXPECT_TRUE(alerts.isEmpty()) << qPrintable(alerts.join(QLatin1Char('|')) + told.join(QLatin1Char('|')));
        }
        if (row.suspended)
            EXPECT_LT(sound.maxVolumeDb, -80.0) << "a suspended sink records silence";
        if (row.tone && !row.dropped)
            EXPECT_GT(sound.maxVolumeDb, -20.0) << "the tone reached the movie";
    }
}

// The capture object fails a recording (a write error) or stops it (its
// picture source timed out) from its own queues: none of the work happens on
// that queue; the status, the handlers, the windows and the series are all
// handled on the main thread.
TEST_F(ControllerFixture, FailuresAndStopsFromACaptureQueueAreHandledOnTheMainThread)
{
    std::atomic<int> statusChanges {0};
    std::atomic<int> offMain {0};
    auto token = controller->observe(RecordingController::kRecordingStatusKey, {}, [&](const plat::KeyValueChange &) {
        ++statusChanges;
        if (!plat::DispatchQueue::isMainThread())
            ++offMain;
    });
    struct Case
    {
        const char *name;
        qint32 status;
        std::function<void()> fromCaptureQueue;
        bool expectSuccess;
    };
    const Case cases[] = {
        {"a write error while recording", RecordingController::kRecordingStatusStarted,
         [&] {
             controller->recordingFailed(plat::Error::make(
                 QStringLiteral("QLXAVF"), 0, QStringLiteral("There was an error writing to the output file.")));
         },
         false},
        {"the picture source timed out while starting", RecordingController::kRecordingStatusStarting,
         [&] { controller->stopRecording(); }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        settle();
        controller->setRecordingPreset(preset);
        controller->setRecordingStatus(c.status);
        Outcome done;
        std::atomic<bool> handlerOffMain {false};
        controller->setRecordingCompletionHandler(
            [&](bool ok, const std::shared_ptr<RecentRecording> &, const plat::ErrorPtr &e) {
                ++done.calls;
                done.success = ok;
                done.error = e;
                if (!plat::DispatchQueue::isMainThread())
                    handlerOffMain = true;
            });
        const int changesBefore = statusChanges.load();
        std::thread captureQueue(c.fromCaptureQueue);
        captureQueue.join();
        // The main thread has not run its queue since.
        EXPECT_EQ(statusChanges.load(), changesBefore) << "the status changed on the capture queue";
        EXPECT_EQ(done.calls, 0) << "the handler ran on the capture queue";
        EXPECT_EQ(controller->superQueue()->operationCount(), 0u) << "a series was queued from the capture queue";
        ASSERT_TRUE(vktest::waitUntil([&] { return done.calls > 0; }, 20000));
        EXPECT_EQ(done.calls, 1);
        EXPECT_EQ(done.success, c.expectSuccess);
        if (!c.expectSuccess) {
            ASSERT_TRUE(done.error);
            EXPECT_EQ(done.error->localizedDescription(),
                      QStringLiteral("There was an error writing to the output file."));
        }
        EXPECT_FALSE(handlerOffMain);
        settle();
        EXPECT_EQ(controller->recordingStatus(), 0);
        EXPECT_GT(statusChanges.load(), changesBefore);
    }
    EXPECT_EQ(offMain.load(), 0) << "status changes seen off the main thread";
}

// A failed recording returns to the preview of the preset it recorded: the
// preset is taken before the clean-up clears it (the return would otherwise
// fail with "Preset is nil!"), and the controller hears its changes again.
TEST_F(ControllerFixture, AFailureReturnsToThePreviewOfItsOwnPreset)
{
    bool switched = false;
    controller->switchPresetsAndSyncState(preset, [&](bool ok, const plat::ErrorPtr &) { switched = ok; });
    settle();
    ASSERT_TRUE(switched);
    ASSERT_EQ(controller->recordingPreset(), preset);
    controller->setRecordingStatus(RecordingController::kRecordingStatusStarted);
    FoundationLogCapture log;
    controller->recordingFailed(plat::Error::make(QStringLiteral("QLXAVF"), 0, QStringLiteral("Gone.")));
    settle();
    ASSERT_EQ(log.count(QStringLiteral("Tearing down the recording session/state")), 1) << "the log is read";
    EXPECT_EQ(log.count(QStringLiteral("Preset is nil!")), 0) << "the return to the preview lost its preset";
    EXPECT_EQ(controller->recordingPreset(), preset);

    // Its settings are heard once more: a change starts one sync.
    preset->setShowMousePointer(!preset->showMousePointer());
    EXPECT_TRUE(
        controller->superQueue()->seriesWithNameIsPendingOrRunning(RecordingController::kSyncCurrentPresetSeries));
    settle();
}

TEST_F(ControllerFixture, AnAbortOnTheMainThreadNeverWaitsForTheSeriesThatWaitsForIt)
{
    // The start series' tasks wait for the main thread (and its desktop
    // cover); the main thread aborts meanwhile. A watcher thread waits for
    // the queue with a time-out.
    preset->setHideDesktopIcons(true);
    Outcome done;
    controller->startRecording(preset, nullptr,
                               [&](bool ok, const std::shared_ptr<RecentRecording> &r, const plat::ErrorPtr &e) {
                                   ++done.calls;
                                   done.success = ok;
                                   done.error = e;
                                   done.hadRecordingOrError = r || e;
                               });
    std::atomic<int> emptied {-1};
    const std::shared_ptr<SuperQueue> queue = controller->superQueue();
    std::thread watcher(
        [queue, &emptied] { emptied = queue->waitUntilAllSeriesAreFinished(std::chrono::seconds(20)); });
    vktest::waitUntil([&] { return controller->isStartingOrHasStartedRecording(); }, 5000);
    controller->_abortRecording();
    EXPECT_TRUE(vktest::waitUntil([&] { return emptied.load() >= 0; }, 25000)) << "the queue never emptied";
    watcher.join();
    EXPECT_EQ(emptied.load(), 1);
    EXPECT_EQ(controller->recordingStatus(), 0);
    // Whichever came first, the abort (success without a recording) or the
    // start's own failure (with its error), the recording ends once.
    settle();
    EXPECT_EQ(done.calls, 1);
    EXPECT_EQ(done.success, !done.error);
    if (done.success) {
        EXPECT_FALSE(done.hadRecordingOrError);
    }
}

TEST_F(ControllerFixture, ARecordingRunsPausesResumesAndEndsAsAMovieInThePresetsFolder)
{
    Outcome start, done;
    std::vector<int> statuses;
    auto token = controller->observe(RecordingController::kRecordingStatusKey, {}, [&](const plat::KeyValueChange &) {
        statuses.push_back(controller->recordingStatus());
    });
    controller->startRecording(
        preset,
        [&](bool ok, const plat::ErrorPtr &error) {
            ++start.calls;
            start.success = ok;
            start.error = error;
        },
        [&](bool ok, const std::shared_ptr<RecentRecording> &, const plat::ErrorPtr &error) {
            ++done.calls;
            done.success = ok;
            done.error = error;
        });
    ASSERT_TRUE(vktest::waitUntil([&] { return controller->recordingStatus() == 2 || done.calls > 0; }, 30000))
        << "the recording never began";
    ASSERT_EQ(done.calls, 0) << (done.error ? done.error->description().toStdString() : std::string());
    EXPECT_EQ(start.calls, 1);
    EXPECT_TRUE(start.success);
    EXPECT_TRUE(controller->isSceneOffline()) << "a recording draws the scene off screen";
    const QString moviePath = controller->recordingOutputURL().toLocalFile();
    EXPECT_EQ(QFileInfo(moviePath).dir().canonicalPath(), QDir(folder.path()).canonicalPath());

    // The preset cannot be switched while the scene is offline.
    Outcome refused;
    controller->switchPresetsAndSyncState(Preset::initWithName(QStringLiteral("Other")),
                                          [&](bool ok, const plat::ErrorPtr &error) {
                                              ++refused.calls;
                                              refused.success = ok;
                                              refused.error = error;
                                          });
    ASSERT_EQ(refused.calls, 1);
    EXPECT_EQ(refused.error->localizedDescription(),
              QStringLiteral("It is not valid to call switchPresetsAndSyncState:whenDoneCall: when in offline mode"));

    vktest::spinEventLoop(800);
    controller->pauseRecording();
    ASSERT_TRUE(vktest::waitUntil([&] { return controller->isPaused(); }, 10000));
    const double pausedAt = controller->recordingDuration().seconds();
    vktest::spinEventLoop(600);
    EXPECT_NEAR(controller->recordingDuration().seconds(), pausedAt, 0.05) << "the pause time holds the duration";
    controller->resumeRecording();
    ASSERT_TRUE(vktest::waitUntil([&] { return controller->recordingStatus() == 2; }, 10000));
    vktest::spinEventLoop(800);
    controller->stopRecording();
    ASSERT_TRUE(vktest::waitUntil([&] { return done.calls > 0; }, 30000)) << "the recording never finished";
    settle();
    EXPECT_EQ(done.calls, 1) << "the recording ends once";
    EXPECT_EQ(controller->recordingStatus(), 0);
    EXPECT_EQ(statuses.front(), 1);
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), 3), statuses.end());
    EXPECT_EQ(statuses.back(), 0);
    EXPECT_TRUE(QFileInfo::exists(moviePath)) << "the movie stays under its reserved name";
    // The composed pictures reached the movie: it succeeded (status 4) and
    // decodes with about 30 pictures a second of unpaused recording.
    EXPECT_TRUE(done.success) << (done.error ? done.error->description().toStdString() : std::string());
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), 4), statuses.end());
    EXPECT_GT(videoFrameCount(moviePath), 20);
    EXPECT_FALSE(controller->isSceneOffline()) << "the preview is back online";
}

// A setting changed just after the record command queues a sync of the
// live preview behind the start. It runs once the recording has begun: the
// recording keeps the scene it draws from, offline, and its movie has its
// pictures, with the preview off (the sync would remove the scene) and on
// (it would bring the scene back on screen).
TEST_F(ControllerFixture, ASyncQueuedBeforeTheRecordingBeganLeavesTheRecordingsSceneAlone)
{
    bool switched = false;
    controller->switchPresetsAndSyncState(preset, [&](bool ok, const plat::ErrorPtr &) { switched = ok; });
    settle();
    ASSERT_TRUE(switched);
    for (const bool preview : {false, true}) {
        SCOPED_TRACE(preview ? "preview on" : "preview off");
        controller->setRecordingPreviewEnabled(preview, nullptr);
        settle();
        Outcome done;
        controller->startRecording(preset, nullptr, done.recordingEnd());
        preset->setShowMousePointer(!preset->showMousePointer());
        ASSERT_TRUE(controller->superQueue()->seriesWithNameIsPending(RecordingController::kSyncCurrentPresetSeries))
            << "the change queued no sync behind the start";
        ASSERT_TRUE(vktest::waitUntil([&] { return controller->recordingStatus() == 2 || done.calls > 0; }, 30000))
            << "the recording never began";
        ASSERT_EQ(done.calls, 0) << (done.error ? done.error->description().toStdString() : std::string());
        QElapsedTimer recording;
        recording.start();
        const std::shared_ptr<RecordingSceneAndProject> live = controller->recordingSceneAndProject();
        ASSERT_TRUE(live);
        const QString moviePath = controller->recordingOutputURL().toLocalFile();
        ASSERT_TRUE(vktest::waitUntil(
            [&] {
                return !controller->superQueue()->seriesWithNameIsPendingOrRunning(
                    RecordingController::kSyncCurrentPresetSeries);
            },
            20000))
            << "the queued sync never ran";
        vktest::spinEventLoop(1500);
        EXPECT_EQ(controller->recordingSceneAndProject(), live) << "the recording lost its scene";
        EXPECT_TRUE(controller->isSceneOffline()) << "the recording's scene went back on screen";
        const double recorded = double(recording.elapsed()) / 1000.0;
        controller->stopRecording();
        ASSERT_TRUE(vktest::waitUntil([&] { return done.calls > 0; }, 30000)) << "the recording never finished";
        settle();
        EXPECT_TRUE(done.success) << (done.error ? done.error->description().toStdString() : std::string());
        // Pictures until the stop, however few a busy machine draws.
        EXPECT_GE(videoSeconds(moviePath), recorded - 0.5) << videoFrameCount(moviePath) << " pictures";
    }
}

// Sleeps through the first drawing of the recording's off-screen scene, as a
// cold software renderer building its programs does on a busy machine, and
// notes when that drawing ended.
class SlowFirstRecordingDraw : public osg::Drawable::DrawCallback
{
public:
    explicit SlowFirstRecordingDraw(std::weak_ptr<RecordingController> controller)
        : m_controller(std::move(controller))
    {}
    void drawImplementation(osg::RenderInfo &, const osg::Drawable *) const override
    {
        const auto controller = m_controller.lock();
        if (!controller || !controller->isSceneOffline() || slowDraws.load() > 0)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        ended.store(plat::captureHostTime(plat::HostClock::now()).seconds());
        ++slowDraws;
    }
    mutable std::atomic<int> slowDraws {0};
    mutable std::atomic<double> ended {0};

private:
    std::weak_ptr<RecordingController> m_controller;
};

// The movie's time starts when the capture object sets its writer up, and it
// keeps sound only from the first composed picture on: a recording whose
// first drawings are slow waits for its first picture before the writer
// starts, rather than losing its first seconds of sound and pictures.
TEST_F(ControllerFixture, TheWriterStartsOnceTheLiveSceneHasComposedItsFirstPicture)
{
    // The live scene of the preset is made (on screen) and hooked before
    // the start, which draws it offline: a start that made the scene could
    // draw it within one turn of the event loop, before a poll hooked it.
    controller->setRecordingPreset(preset);
    controller->setRecordingPreviewEnabled(true, nullptr);
    controller->__fullSyncCurrentPresetUsingOptionalSeries(nullptr, false);
    settle();
    const osg::ref_ptr<SlowFirstRecordingDraw> slow = new SlowFirstRecordingDraw(controller);
    std::shared_ptr<OSGBasicScene> hooked;
    const auto hookTheScene = [&] {
        const auto live = controller->recordingSceneAndProject();
        const std::shared_ptr<OSGBasicScene> scene = live ? live->scene() : nullptr;
        if (!scene || scene == hooked || !scene->getSceneRoot())
            return;
        osg::ref_ptr<osg::Geometry> drawable = new osg::Geometry;
        drawable->setUseDisplayList(false);
        drawable->setCullingActive(false);
        drawable->setDrawCallback(slow.get());
        osg::ref_ptr<osg::Geode> geode = new osg::Geode;
        geode->setCullingActive(false);
        geode->addDrawable(drawable.get());
        std::lock_guard lock(scene->graphLock());
        scene->getSceneRoot()->addChild(geode.get());
        hooked = scene;
    };
    hookTheScene();
    ASSERT_TRUE(hooked) << "the preset's sync made no live scene";
    Outcome done;
    controller->startRecording(preset, nullptr,
                               [&](bool ok, const std::shared_ptr<RecentRecording> &, const plat::ErrorPtr &error) {
                                   ++done.calls;
                                   done.success = ok;
                                   done.error = error;
                               });
    ASSERT_TRUE(vktest::waitUntil(
        [&] {
            hookTheScene();
            return controller->recordingStatus() == 2 || done.calls > 0;
        },
        30000))
        << "the recording never began";
    ASSERT_EQ(done.calls, 0) << (done.error ? done.error->description().toStdString() : std::string());
    ASSERT_EQ(slow->slowDraws.load(), 1) << "the recording's first drawing was slow";
    EXPECT_EQ(controller->recordingSceneAndProject()->scene(), hooked) << "the recording draws the synced scene";
    const std::shared_ptr<QLXAVCaptureImpl> capture = controller->qlxCaptureImpl();
    ASSERT_TRUE(capture);
    const plat::MediaTime setup = capture->assetWriterSetupHostTime();
    ASSERT_TRUE(setup.isValid());
    EXPECT_GT(setup.seconds(), slow->ended.load()) << "the writer was set up " << slow->ended.load() - setup.seconds()
                                                   << " s before the scene's first drawing ended";
    EXPECT_TRUE(hooked->pboOutputPrimed());

    const QString moviePath = controller->recordingOutputURL().toLocalFile();
    vktest::spinEventLoop(1000);
    controller->stopRecording();
    ASSERT_TRUE(vktest::waitUntil([&] { return done.calls > 0; }, 30000)) << "the recording never finished";
    EXPECT_TRUE(done.success) << (done.error ? done.error->description().toStdString() : std::string());
    EXPECT_GT(videoFrameCount(moviePath), 10);
}

TEST(RecordCommandChecks, SpaceFolderDeviceAndAccessibilityAlerts)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QStringList shown;
    int answer = 1000;
    bool tick = false;
    RecordingController::setAlertRunner([&](const RecordingController::Alert &alert, bool *suppressed) {
        shown << alert.message;
        if (suppressed && alert.showsSuppressionButton)
            *suppressed = tick;
        return answer;
    });
    AppDelegate delegate;
    quint64 freeBytes = 0;
    bool readable = true;
    delegate.setFreeSpaceReader([&](const QString &, quint64 *bytes, plat::ErrorPtr *) {
        *bytes = freeBytes;
        return readable;
    });
    VortiqKelvanePreferences &preferences = VortiqKelvanePreferences::defaultController();
    const quint64 savedThreshold = preferences.stopRecordingWhenLowOnSpaceThreshold();
    preferences.setStopRecordingWhenLowOnSpaceThreshold(1000000);
    const quint64 threshold = preferences.stopRecordingWhenLowOnSpaceThreshold();
    ASSERT_EQ(threshold, 1000000u);
    const quint64 fiveMinutes = threshold + 1000;

    struct Case
    {
        const char *what;
        quint64 free;
        bool readable;
        int answer;
        bool expected;
        QString alert; // none when empty
    };
    const Case cases[] = {
        {"exactly five minutes", fiveMinutes, true, 1001, true, {}},
        {"one byte short, Yes", fiveMinutes - 1, true, 1000, true, QStringLiteral("Not enough space")},
        {"one byte short, No", fiveMinutes - 1, true, 1001, false, QStringLiteral("Not enough space")},
        {"free space unreadable", 0, false, 1001, true, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        shown.clear();
        freeBytes = c.free;
        readable = c.readable;
        answer = c.answer;
        EXPECT_EQ(delegate.checkOutputDestination(folder.path(), fiveMinutes), c.expected);
        EXPECT_EQ(shown, c.alert.isEmpty() ? QStringList() : QStringList {c.alert});
    }
    // Enough for five minutes of this preset but under the threshold: only
    // "Low on space".
    shown.clear();
    freeBytes = threshold - 1;
    readable = true;
    answer = 1000;
    EXPECT_TRUE(delegate.checkOutputDestination(folder.path(), 10));
    EXPECT_EQ(shown, QStringList {QStringLiteral("Low on space")});
    // A folder that cannot be written.
    shown.clear();
    EXPECT_FALSE(delegate.checkOutputDestination(folder.filePath(QStringLiteral("missing")), 10));
    EXPECT_EQ(shown, QStringList {QStringLiteral("Unable to record")});

    // An iOS preset without a device.
    auto preset = Preset::initWithName(QStringLiteral("Checks"));
    preset->setCaptureFromDisplay(false);
    shown.clear();
    EXPECT_FALSE(delegate.checkIOSDeviceForPreset(*preset));
    EXPECT_EQ(shown, QStringList {QStringLiteral("No iOS device connected")});
    preset->setCaptureFromDisplay(true);
    EXPECT_TRUE(delegate.checkIOSDeviceForPreset(*preset));

    // Accessibility: "Cancel" with the box ticked keeps the suppression and
    // refuses; the next command asks nothing.
    preset->setVisualiseKeyPresses(true);
    ASSERT_TRUE(preset->requiresAccessibility());
    delegate.setAccessibilityTrustedForTesting(false);
    preferences.setDontShowAccessibilityWarning(false);
    shown.clear();
    tick = true;
    answer = 1000;
    EXPECT_FALSE(delegate.warnAboutAccessibilityForPreset(preset));
    EXPECT_TRUE(preferences.dontShowAccessibilityWarning());
    EXPECT_TRUE(delegate.warnAboutAccessibilityForPreset(preset));
    EXPECT_EQ(shown, QStringList {QStringLiteral("Accessibility required")});
    // "Disable" turns the features off and goes on.
    preferences.setDontShowAccessibilityWarning(false);
    tick = false;
    answer = 1001;
    EXPECT_TRUE(delegate.warnAboutAccessibilityForPreset(preset));
    EXPECT_FALSE(preset->requiresAccessibility());
    preferences.setDontShowAccessibilityWarning(false);
    preferences.setStopRecordingWhenLowOnSpaceThreshold(savedThreshold);
    RecordingController::setAlertRunner(nullptr);
}

// Takes the capture sink off the test PulseAudio server for the object's
// life (the module that made it is unloaded) and puts it back as it was.
class CaptureSinkAway
{
public:
    CaptureSinkAway()
    {
        const QString sinkArgument = QStringLiteral("sink_name=") + QString::fromLatin1(plat::audio::kCaptureSinkName);
        const QString modules = pulsetest::pactl(
            {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("modules")});
        for (const QString &line : modules.split(QLatin1Char('\n'))) {
            const QStringList fields = line.split(QLatin1Char('\t'));
            if (fields.size() < 3 || !QProcess::splitCommand(fields[2]).contains(sinkArgument))
                continue;
            if (pulsetest::pactl({QStringLiteral("unload-module"), fields[0]}).isNull())
                continue;
            m_module = fields[1];
            m_arguments = QProcess::splitCommand(fields[2]);
        }
    }
    ~CaptureSinkAway()
    {
        if (!m_module.isEmpty())
            pulsetest::pactl(QStringList {QStringLiteral("load-module"), m_module} + m_arguments);
    }
    CaptureSinkAway(const CaptureSinkAway &) = delete;
    CaptureSinkAway &operator=(const CaptureSinkAway &) = delete;

private:
    QString m_module;
    QStringList m_arguments;
};

// A preset recording the computer's sound where the capture sink is missing:
// the record command says so before the recording starts, and goes on only
// when the user records without it. With the sink there, or with a preset
// that does not record the computer's sound, nothing is asked.
TEST(RecordCommandChecks, TheComputersSoundWithoutItsCaptureSinkIsToldBeforeRecording)
{
    VK_REQUIRE_PULSE();
    const QString sink = QString::fromLatin1(plat::audio::kCaptureSinkName);
    const auto sinkListed = [&] {
        return pulsetest::pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks")})
            .contains(sink);
    };
    QStringList shown;
    QStringList told;
    int answer = 1000;
    RecordingController::setAlertRunner([&](const RecordingController::Alert &alert, bool *) {
        shown << alert.message;
        told << alert.informative;
        return answer;
    });
    // As the program does from its start: the computer's sound comes from
    // our capture sink only.
    AudioDevice::useTheNewVortiqAudioCaptureDevicePleaseFallback(false);
    AppDelegate delegate;
    auto preset = Preset::initWithName(QStringLiteral("Computer's sound"));
    preset->setCaptureFromDisplay(true);

    struct Row
    {
        const char *what;
        bool sinkLoaded;
        bool computersSound;
        int answer;
        bool goesOn;
        bool asked;
    };
    const Row rows[] = {
        {"no sink, Cancel", false, true, 1000, false, true},
        {"no sink, Record Without It", false, true, 1001, true, true},
        {"no sink, the preset without the computer's sound", false, false, 1000, true, false},
        {"the sink loaded", true, true, 1000, true, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        std::optional<CaptureSinkAway> away;
        std::optional<pulsetest::ScopedModule> loaded;
        if (row.sinkLoaded) {
            if (!sinkListed()) {
                loaded.emplace(pulsetest::nullSinkArguments(sink, 2, QStringLiteral("Vortiq_Audio_Capture")));
                ASSERT_TRUE(loaded->isLoaded());
            }
            ASSERT_TRUE(vktest::waitUntil([] { return bool(AudioDevice::VortiqAudioCaptureDevice()); }, 10000));
        } else {
            away.emplace();
            ASSERT_FALSE(sinkListed()) << "the capture sink could not be taken away";
            ASSERT_TRUE(vktest::waitUntil([] { return !AudioDevice::VortiqAudioCaptureDevice(); }, 10000));
        }
        preset->setRecordApplicationAudio(row.computersSound);
        shown.clear();
        told.clear();
        answer = row.answer;
        EXPECT_EQ(delegate.checkApplicationAudioForPreset(*preset), row.goesOn);
        if (row.asked) {
            ASSERT_EQ(shown, QStringList {QStringLiteral("The computer's sound cannot be recorded")});
            EXPECT_TRUE(told.front().contains(QStringLiteral("Vortiq Audio Capture is not installed")))
                << qPrintable(told.front());
        } else {
            EXPECT_TRUE(shown.isEmpty()) << qPrintable(shown.join(QLatin1Char('|')));
        }
    }
    RecordingController::setAlertRunner(nullptr);
}

// Recording the default preset with an area chosen for it: while the
// overlay is up a record command is ignored; a cancel records nothing; a
// confirmed area is recorded by a copy of the default preset, whose movie
// has the size of that area, and the stored preset keeps its own area.
TEST_F(ControllerFixture, TheDefaultPresetRecordsACopyWithTheAreaChosenForIt)
{
    PresetManager::resetSharedManagerForTesting();
    AppDelegate::Services services;
    services.recordingController = [this] { return controller; };
    auto delegate = std::make_unique<AppDelegate>(services);
    delegate->applicationDidFinishLaunching();
    ASSERT_TRUE(delegate->isInMainWindowMode());
    preset->setMinimizeWindowsWhenStartingRecording(false);
    preset->setEnterEditingModeAfterRecord(false);
    PresetManager &presets = PresetManager::sharedManager();
    presets.addPreset(preset, 0);
    presets.setDefaultPreset(preset);
    presets.setSelectedPreset(preset);
    const QRectF storedArea = preset->selectedArea();
    const plat::ScreenPtr screen = preset->selectedScreen();
    ASSERT_TRUE(screen);
    const auto sender = plat::HotKey::create(QStringLiteral("test"), plat::KeyCombination {},
                                             [](const plat::HotKey &) {});
    const auto overlayShown = [] {
        for (QWidget *window : QApplication::topLevelWidgets())
            if (auto *overlay = dynamic_cast<SelectAreaWindow *>(window); overlay && overlay->isVisible())
                return overlay;
        return static_cast<SelectAreaWindow *>(nullptr);
    };
    const auto type = [](SelectAreaWindow *overlay, int key) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(overlay, &press);
    };
    const auto movies = [&] { return QDir(folder.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot); };

    delegate->selectAreaAndStartRecordingWithDefaultPreset();
    QPointer<SelectAreaWindow> overlay = overlayShown();
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->selectionMode(), std::uint64_t(SelectAreaWindow::FreeArea));
    EXPECT_TRUE(overlay->selectedArea().isEmpty()) << "the user draws the area afresh";
    delegate->startRecording(*sender);
    vktest::spinEventLoop(300);
    EXPECT_FALSE(controller->isStartingOrHasStartedRecording()) << "recorded while the overlay was up";
    type(overlay, Qt::Key_Escape);
    ASSERT_TRUE(vktest::waitUntil([&] { return overlay.isNull(); }, 2000));
    vktest::spinEventLoop(300);
    EXPECT_FALSE(controller->isStartingOrHasStartedRecording()) << "a cancel recorded";
    EXPECT_TRUE(movies().isEmpty()) << qPrintable(movies().join(QLatin1Char(' ')));
    EXPECT_EQ(preset->selectedArea(), storedArea);

    const QRectF chosen(16, 24, 256, 192);
    ASSERT_NE(chosen.size(), storedArea.size());
    delegate->selectAreaAndStartRecordingWithDefaultPreset();
    overlay = overlayShown();
    ASSERT_TRUE(overlay);
    overlay->setSelectedAreaInGlobalCoords(chosen.translated(screen->frame.topLeft()));
    overlay->updateSelectionManagerSelectedArea();
    type(overlay, Qt::Key_Return);
    ASSERT_TRUE(vktest::waitUntil([&] { return controller->recordingStatus() == 2; }, 30000))
        << "the recording never began; alerts: " << qPrintable(alerts.join(QStringLiteral(" | ")))
        << "; errors: " << qPrintable(presented.join(QStringLiteral(" | ")));
    const std::shared_ptr<Preset> recorded = controller->recordingPreset();
    ASSERT_TRUE(recorded);
    EXPECT_NE(recorded, preset) << "the stored default preset was recorded";
    EXPECT_EQ(recorded->selectedArea(), chosen);
    EXPECT_EQ(preset->selectedArea(), storedArea) << "the stored default preset changed";
    const QString moviePath = controller->recordingOutputURL().toLocalFile();
    vktest::spinEventLoop(1000);
    delegate->stopRecording(*sender);
    ASSERT_TRUE(vktest::waitUntil([&] { return controller->recordingStatus() == 0; }, 30000));
    settle();
    EXPECT_EQ(videoSize(moviePath), chosen.size().toSize());
    EXPECT_TRUE(alerts.isEmpty()) << qPrintable(alerts.join(QStringLiteral(" | ")));
    EXPECT_TRUE(presented.isEmpty()) << qPrintable(presented.join(QStringLiteral(" | ")));
    delegate.reset();
    PresetManager::resetSharedManagerForTesting();
}

TEST_F(ControllerFixture, AStartAnswerArrivingAfterAnAbortChangesNothing)
{
    // The writer's answer to a start that an abort overtook: the abort has
    // cleaned up, and the late answer must not bring the recording back.
    controller->setRecordingStatus(1);
    const quint64 started = controller->recordingGeneration();
    controller->_abortRecording();
    settle();
    ASSERT_EQ(controller->recordingStatus(), 0);
    EXPECT_NE(controller->recordingGeneration(), started) << "the abort takes a new number";

    const QUrl movie = QUrl::fromLocalFile(folder.filePath(QStringLiteral("late.mov")));
    int fenceCalls = 0;
    bool fenceOk = true;
    controller->recordingStarted(started, movie, true, nullptr, [&](bool ok, const plat::ErrorPtr &) {
        ++fenceCalls;
        fenceOk = ok;
    });
    EXPECT_EQ(fenceCalls, 1) << "the start's fence is always completed";
    EXPECT_FALSE(fenceOk);
    EXPECT_EQ(controller->recordingStatus(), 0) << "the late answer undid the abort";
    EXPECT_TRUE(controller->recordingOutputURL().isEmpty());
    EXPECT_EQ(controller->recordingStartDate(), QDateTime());

    // The answer of the start that is current does begin the recording.
    controller->setRecordingStatus(1);
    controller->recordingStarted(controller->recordingGeneration(), movie, true, nullptr,
                                 [&](bool ok, const plat::ErrorPtr &) {
                                     ++fenceCalls;
                                     fenceOk = ok;
                                 });
    EXPECT_EQ(fenceCalls, 2);
    EXPECT_TRUE(fenceOk);
    EXPECT_EQ(controller->recordingStatus(), 2);
    controller->_abortRecording();
    settle();
    EXPECT_EQ(controller->recordingStatus(), 0);
}

TEST_F(ControllerFixture, AScheduledStartWaitsInItsWindowAndATimedStopEndsTheRecording)
{
    // The countdown window keeps no machine awake here and is answered "Yes".
    SchedulesWindowController::setPowerHooksForTesting(SchedulesWindowController::PowerHooks {[] {}, [] {}, [] {}});
    int asked = 0;
    SchedulesWindowController::setAlertRunnerForTesting([&](const QString &, const QString &, const QStringList &) {
        ++asked;
        return 1000;
    });
    SchedulesWindowController &window = SchedulesWindowController::sharedWindowController();

    // A start 10 s ahead: the start answers at once and waits in the window;
    // a stop asks through the window and aborts.
    preset->setStartRecordingAfterDuration(true);
    preset->setStartRecordingDurationQuantity(10);
    preset->setStartRecordingDurationMultiplier(1);
    Outcome start, done;
    const auto onStart = [&](bool ok, const plat::ErrorPtr &error) {
        ++start.calls;
        start.success = ok;
        start.error = error;
    };
    const auto onDone = [&](bool ok, const std::shared_ptr<RecentRecording> &r, const plat::ErrorPtr &e) {
        ++done.calls;
        done.success = ok;
        done.error = e;
        done.hadRecordingOrError = r || e;
    };
    controller->startRecording(preset, onStart, onDone);
    ASSERT_TRUE(vktest::waitUntil([&] { return start.calls > 0; }, 10000));
    EXPECT_TRUE(start.success);
    EXPECT_EQ(controller->recordingStatus(), 1);
    EXPECT_TRUE(controller->recordingIsScheduledInTheFuture());
    ASSERT_TRUE(window.isScheduleSet());
    EXPECT_EQ(window.schedule(), controller->recordingSchedule());
    EXPECT_TRUE(window.isWindowVisible());
    vktest::waitUntil([] { return false; }, 1500);
    EXPECT_EQ(controller->recordingStatus(), 1) << "the recording began before its start time";
    controller->stopRecording();
    EXPECT_EQ(asked, 1) << "a stop while the start waits asks through the window";
    settle();
    EXPECT_EQ(controller->recordingStatus(), 0);
    EXPECT_FALSE(window.isScheduleSet());
    EXPECT_EQ(done.calls, 1);
    EXPECT_TRUE(done.success);
    EXPECT_FALSE(done.hadRecordingOrError)
        << "an aborted wait leaves no recording: " << (done.error ? done.error->description().toStdString() : "");

    // A start 5 s ahead kicks off on the first check (4 s left); the stop
    // after 2 s counts from the real start of writing.
    preset->setStartRecordingDurationQuantity(5);
    preset->setStopRecordingAfterDuration(true);
    preset->setStopRecordingDurationQuantity(2);
    preset->setStopRecordingDurationMultiplier(1);
    start = {};
    done = {};
    QDateTime began, ended;
    auto token = controller->observe(RecordingController::kRecordingStatusKey, {}, [&](const plat::KeyValueChange &) {
        if (controller->recordingStatus() == 2)
            began = QDateTime::currentDateTimeUtc();
        if (controller->recordingStatus() == 0 && began.isValid() && !ended.isValid())
            ended = QDateTime::currentDateTimeUtc();
    });
    controller->startRecording(preset, onStart, onDone);
    ASSERT_TRUE(vktest::waitUntil([&] { return done.calls > 0; }, 40000)) << "the timed recording never ended";
    settle();
    EXPECT_TRUE(done.success) << (done.error ? done.error->description().toStdString() : std::string());
    EXPECT_TRUE(done.hadRecordingOrError);
    ASSERT_TRUE(began.isValid()) << "the schedule never started the recording";
    ASSERT_TRUE(ended.isValid());
    const double length = double(began.msecsTo(ended)) / 1000.0;
    EXPECT_GE(length, 1.9) << "stopped before its duration";
    EXPECT_LT(length, 8.0) << "the timed stop never fired";
    EXPECT_FALSE(window.isScheduleSet());
    SchedulesWindowController::setPowerHooksForTesting(std::nullopt);
    SchedulesWindowController::setAlertRunnerForTesting(nullptr);
}

// A program that ends while a recording runs: its drawing timer, capture
// threads and series still going, and the controller's last reference held by
// a worker that lets it go only once the application object is gone, as a
// series' task does. The program ends cleanly: nothing throws out of a
// destructor or a worker, nothing is reported as thrown. In a child process
// (one run of this case), whose end is what is checked.
TEST_F(ControllerFixture, AProgramEndingWhileARecordingRunsEndsCleanly)
{
    if (vktest::ranInChildProcess("VK_CONTROLLER_EXIT_CHILD", 120000))
        return;
    controller->startRecording(preset, nullptr, nullptr);
    ASSERT_TRUE(vktest::waitUntil([&] { return controller->recordingStatus() == 2; }, 30000))
        << "the recording never began";
    plat::DispatchQueue::createSerial(QStringLiteral("test.lastReference"))
        ->async([held = std::exchange(controller, nullptr)]() mutable {
            while (QCoreApplication::instance())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // The main thread goes on with the exit meanwhile.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            held.reset();
        });
}
