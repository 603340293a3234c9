// Scheduled recordings on a manual clock (countdown, one kick-off, cancel,
// the window's place) and the after-recording workflow on real movies (the
// sound merged in place, a re-encode replacing the movie, the final action
// last, a replacement across file systems that leaves no backup).
#include "App/AppDelegate.h"
#include "Models/RecentRecording.h"
#include "Presets/Preset.h"
#include "ProgressSheet/ProgressSheetController.h"
#include "Recording/ScheduledKelvaneRecording.h"
#include "Recording/SchedulesWindowController.h"
#include "tests/support/FFmpegCommand.h"
#include "tests/support/VkTest.h"

#include "QLXShared/Source/Windowing/TransparentWindow.h"

#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedModern/Classes/BookmarkablePath.h"
#include "QLXSharedModern/Publication/ExportOption.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <thread>

namespace {

// --- Schedules ----------------------------------------------------------------

class ScheduleFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VK_REQUIRE_DISPLAY();
        m_now = QDateTime(QDate(2026, 12, 14), QTime(12, 0, 0), Qt::UTC);
        ScheduledKelvaneRecording::setClockForTesting([this] { return m_now; });
        SchedulesWindowController::setPowerHooksForTesting(SchedulesWindowController::PowerHooks {
            [this] { ++m_prevented; }, [this] { ++m_allowed; }, [this] { ++m_declared; }});
        plat::UserDefaults::standardUserDefaults().removeObjectForKey(
            SchedulesWindowController::kWindowFrameDefaultsKey);
        m_controller = std::make_unique<SchedulesWindowController>();
    }
    void TearDown() override
    {
        m_controller.reset();
        ScheduledKelvaneRecording::setClockForTesting(nullptr);
        SchedulesWindowController::setPowerHooksForTesting(std::nullopt);
        SchedulesWindowController::setAlertRunnerForTesting(nullptr);
    }
    ScheduledKelvaneRecordingPtr scheduleIn(int seconds)
    {
        auto schedule = ScheduledKelvaneRecording::scheduleForSecondsFromNow(seconds);
        schedule->setScreen(ScheduledRecording::mainScreen());
        return schedule;
    }
    void tick()
    {
        m_now = m_now.addSecs(1);
        m_controller->checkSchedule();
    }

    QDateTime m_now;
    int m_prevented = 0;
    int m_allowed = 0;
    int m_declared = 0;
    std::unique_ptr<SchedulesWindowController> m_controller;
};

TEST_F(ScheduleFixture, RelativeFinishesAndFinishValidation)
{
    auto schedule = ScheduledKelvaneRecording::scheduleWithStartTime(m_now);
    schedule->setFinishTimeInMinutes(5);
    EXPECT_FALSE(schedule->hasFinishTime());
    schedule->updateFinishTimeForStartTime(QDateTime(QDate(2026, 12, 14), QTime(12, 0, 0), Qt::UTC));
    EXPECT_EQ(schedule->finishTime(), QDateTime(QDate(2026, 12, 14), QTime(12, 5, 0), Qt::UTC));
    schedule->setFinishTimeInHours(1.51);
    EXPECT_EQ(schedule->finishAfterSeconds(), 90 * 60) << "hours as whole minutes";

    auto absolute = ScheduledKelvaneRecording::scheduleWithStartTime(m_now);
    absolute->updateFinishTimeForStartTime(m_now);
    EXPECT_FALSE(absolute->hasFinishTime()) << "no relative finish: nothing changes";
    EXPECT_EQ(absolute->durationDescription(), QStringLiteral("By user"));
    absolute->setFinishTime(m_now.addSecs(-1));
    EXPECT_FALSE(absolute->hasFinishTime()) << "a finish before the start is refused";
    QVariant early = m_now.addSecs(-1);
    plat::ErrorPtr error;
    EXPECT_FALSE(absolute->validateValueForKey(early, "finishTime", &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->localizedDescription(), QStringLiteral("finishTime must be > startTime"));
    absolute->setFinishTime(m_now);
    EXPECT_EQ(absolute->finishTime(), m_now) << "equal to the start passes";

    ScheduledKelvaneRecording open;
    open.setFinishTime(m_now.addDays(-3));
    EXPECT_TRUE(open.hasFinishTime()) << "without a start any finish is accepted";
    EXPECT_TRUE(open.shouldStartNow());
    EXPECT_TRUE(open.shouldFinishNow());
    EXPECT_TRUE(scheduleIn(10)->hasScheduleThatNeedsToBeWaitedUpon());
    EXPECT_FALSE(scheduleIn(-1)->hasScheduleThatNeedsToBeWaitedUpon());
}

TEST_F(ScheduleFixture, ACountdownKicksOffOnceAtFiveSecondsAndStopsWaiting)
{
    int kicked = 0;
    ASSERT_TRUE(m_controller->setSchedule(
        scheduleIn(10), [&](const auto &) { ++kicked; }, [] { FAIL(); }));
    EXPECT_EQ(m_prevented, 1);
    EXPECT_TRUE(m_controller->isWindowVisible());
    EXPECT_TRUE(WindowLevels::canJoinAllSpaces(m_controller->window()));
    EXPECT_TRUE(m_controller->isTimerRunning());
    QStringList shown;
    for (int i = 0; i < 5; ++i) {
        tick();
        shown << m_controller->countdownHoursMinsSeconds();
    }
    EXPECT_EQ(shown, (QStringList {"00:00:09", "00:00:08", "00:00:07", "00:00:06", "00:00:05"}));
    EXPECT_EQ(kicked, 1);
    EXPECT_FALSE(m_controller->isScheduleSet());
    EXPECT_FALSE(m_controller->isTimerRunning());
    EXPECT_EQ(m_allowed, 1);
    EXPECT_GE(m_declared, 5) << "the last minute declares activity";
    tick();
    EXPECT_EQ(kicked, 1);
    EXPECT_EQ(m_controller->countdownHoursMinsSeconds(), QStringLiteral("00:00:00"));
    EXPECT_EQ(m_controller->headingDescription(), QStringLiteral("No schedule set"));
    ASSERT_TRUE(vktest::waitUntil([&] { return !m_controller->isWindowVisible(); }, 3000)) << "faded out";
}

TEST_F(ScheduleFixture, AStartInThePastGoesAtTheFirstCheck)
{
    int kicked = 0;
    ASSERT_TRUE(m_controller->setSchedule(
        scheduleIn(0), [&](const auto &) { ++kicked; }, nullptr));
    tick();
    EXPECT_EQ(kicked, 1);
    EXPECT_EQ(m_controller->countdownHoursMinsSeconds(), QStringLiteral("Go!"));
}

TEST_F(ScheduleFixture, RefusalsLeaveNothingSetAndCancelAsksFirst)
{
    auto withoutScreen = ScheduledKelvaneRecording::scheduleForSecondsFromNow(30);
    withoutScreen->setScreen(nullptr);
    plat::ErrorPtr error;
    EXPECT_FALSE(m_controller->setSchedule(withoutScreen, nullptr, nullptr, &error));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->localizedDescription().startsWith(QStringLiteral("No screen set")));
    EXPECT_FALSE(m_controller->isScheduleSet());
    EXPECT_EQ(m_prevented, 0);

    int cancelled = 0;
    ASSERT_TRUE(m_controller->setSchedule(scheduleIn(30), nullptr, [&] { ++cancelled; }));
    error.reset();
    EXPECT_FALSE(m_controller->setSchedule(scheduleIn(60), nullptr, nullptr, &error));
    EXPECT_EQ(error->localizedDescription(), QStringLiteral("There is already a schedule set"));

    QStringList asked;
    int answer = 1001;
    SchedulesWindowController::setAlertRunnerForTesting(
        [&](const QString &message, const QString &, const QStringList &) {
            asked << message;
            return answer;
        });
    m_controller->cancelSchedule();
    EXPECT_TRUE(m_controller->isScheduleSet()) << "\"No\" keeps waiting";
    EXPECT_TRUE(m_controller->isTimerRunning());
    EXPECT_EQ(cancelled, 0);
    answer = 1000;
    m_controller->cancelSchedule();
    EXPECT_FALSE(m_controller->isScheduleSet());
    EXPECT_FALSE(m_controller->isTimerRunning());
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(m_allowed, 1);
    EXPECT_EQ(asked, (QStringList {"Cancel scheduled recording", "Cancel scheduled recording"}));
}

TEST_F(ScheduleFixture, AMovedWindowReopensWhereItWasAndAnUnmovedOneAtTheCorner)
{
    ASSERT_TRUE(m_controller->setSchedule(scheduleIn(30), nullptr, nullptr));
    const QRectF screen = ScheduledRecording::mainScreen()->frame;
    const QRectF frame = m_controller->windowFrame();
    EXPECT_EQ(m_controller->defaultPosition(),
              QPointF(screen.right() - (frame.width() + 50), screen.bottom() - (50 + frame.height())));
    vktest::spinEventLoop(100);
    EXPECT_NEAR(frame.x(), m_controller->defaultPosition().x(), 1.0);
    m_controller->looseScheduleAndCloseWindow();
    EXPECT_TRUE(plat::UserDefaults::standardUserDefaults().stringForKey("scheduledTimer").isEmpty())
        << "an unmoved window stores nothing";
    ASSERT_TRUE(vktest::waitUntil([&] { return !m_controller->isWindowVisible(); }, 3000));

    ASSERT_TRUE(m_controller->setSchedule(scheduleIn(30), nullptr, nullptr));
    const QPointF moved(screen.x() + 40, screen.y() + 60);
    m_controller->setWindowOrigin(moved);
    vktest::spinEventLoop(100);
    m_controller->looseScheduleAndCloseWindow();
    EXPECT_FALSE(plat::UserDefaults::standardUserDefaults().stringForKey("scheduledTimer").isEmpty());
    ASSERT_TRUE(vktest::waitUntil([&] { return !m_controller->isWindowVisible(); }, 3000));

    ASSERT_TRUE(m_controller->setSchedule(scheduleIn(30), nullptr, nullptr));
    vktest::spinEventLoop(100);
    EXPECT_NEAR(m_controller->windowFrame().x(), moved.x(), 2.0);
    EXPECT_NEAR(m_controller->windowFrame().y(), moved.y(), 2.0);
}

// --- After recording -------------------------------------------------------

QString makeMovieWithSound(const QString &path, const QStringList &audio)
{
    QDir().mkpath(QFileInfo(path).path());
    QStringList args {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=30:duration=2"};
    for (const QString &source : audio)
        args << "-f"
             << "lavfi"
             << "-i" << source;
    args << "-map"
         << "0:v";
    for (int i = 0; i < audio.size(); ++i)
        args << "-map" << QStringLiteral("%1:a").arg(i + 1);
    args << "-c:v"
         << "libx264"
         << "-pix_fmt"
         << "yuv420p"
         << "-c:a"
         << "aac"
         << "-t"
         << "2" << path;
    ffmpegcommand::runOrFail(args);
    return path;
}

QList<int> audioChannelsOf(const QString &path)
{
    QProcess probe;
    probe.start("ffprobe",
                {"-v", "error", "-select_streams", "a", "-show_entries", "stream=channels", "-of", "json", path});
    probe.waitForFinished(30000);
    QList<int> channels;
    for (const auto &stream :
         QJsonDocument::fromJson(probe.readAllStandardOutput()).object().value("streams").toArray())
        channels << stream.toObject().value("channels").toInt();
    return channels;
}

QSize videoSizeOf(const QString &path)
{
    QProcess probe;
    probe.start("ffprobe",
                {"-v", "error", "-select_streams", "v:0", "-show_entries", "stream=width,height", "-of", "json", path});
    probe.waitForFinished(30000);
    const auto streams = QJsonDocument::fromJson(probe.readAllStandardOutput()).object().value("streams").toArray();
    return streams.isEmpty() ? QSize()
                             : QSize(streams.first().toObject().value("width").toInt(),
                                     streams.first().toObject().value("height").toInt());
}

// Stands in for the scene renderer of a re-encode: ffmpeg scales the source.
class AfterRecordingRenderStandIn : public RecentRecordingEncoder
{
public:
    explicit AfterRecordingRenderStandIn(QString source)
        : m_source(std::move(source))
    {}
    ~AfterRecordingRenderStandIn() override
    {
        if (m_worker.joinable())
            m_worker.join();
    }
    void setPassthroughAudioFromURL(const QUrl &) override {}
    void encodeSceneTo(const QUrl &destination, const std::shared_ptr<ExportOption> &format,
                       ProgressHandler handler) override
    {
        const QSize size = format->size().toSize();
        m_worker = std::thread([this, destination, size, handler] {
            const bool ok = ffmpegcommand::run(
                {"-i", m_source, "-map", "0", "-vf", QStringLiteral("scale=%1:%2").arg(size.width()).arg(size.height()),
                 "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "copy", destination.toLocalFile()});
            handler(true, ok, ok ? nullptr : plat::Error::make("test", 1, QStringLiteral("render failed")), 1.0);
        });
    }
    void cancelEncodingAndPublishing(CancelHandler handler) override { handler(false, 0.0); }

private:
    QString m_source;
    std::thread m_worker;
};

class AfterRecordingFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VK_REQUIRE_DISPLAY();
        m_folder = QDir(QDir::tempPath()).filePath(QStringLiteral("after-%1").arg(QCoreApplication::applicationPid()));
        QDir(m_folder).removeRecursively();
        m_delegate = std::make_unique<AppDelegate>();
        m_delegate->setAfterRecordingActions(AppDelegate::AfterRecordingActions {
            [this] { m_steps << "animation"; },
            [this](const std::shared_ptr<RecentRecording> &r) { m_steps << "edit:" + r->name(); },
            [this](const QUrl &, const QString &service) { m_steps << "share:" + service; },
            [this](const QString &path, const QVariantMap &) {
                m_steps << "open:" + QFileInfo(path).fileName();
                return true;
            }});
        Project::setErrorPresenter([this](const plat::ErrorPtr &e) {
            m_steps << "error";
            (void)e;
        });
    }
    void TearDown() override
    {
        m_delegate.reset();
        RecentRecording::setEncoderMaker(nullptr);
        Project::setErrorPresenter(nullptr);
        QDir(m_folder).removeRecursively();
    }
    RecentRecordingPtr recordingOf(const QString &movie, const std::function<void(Preset &)> &setUp)
    {
        auto preset = Preset::initWithName("After");
        preset->setOutputVideoSize(kExportPreset640x480);
        setUp(*preset);
        auto recording = RecentRecording::projectWithPreset(preset, movie, QDateTime::currentDateTimeUtc());
        EXPECT_TRUE(vktest::waitUntil([&] { return !recording->thumbnailImage().isNull(); }, 20000));
        return recording;
    }

    QString m_folder;
    QStringList m_steps;
    std::unique_ptr<AppDelegate> m_delegate;
};

TEST_F(AfterRecordingFixture, WithoutSettingsOnlyTheAnimationPlays)
{
    const auto recording = recordingOf(makeMovieWithSound(QDir(m_folder).filePath("plain.mov"), {"sine=f=440"}),
                                       [](Preset &p) { p.setDoNothingAfterRecord(true); });
    m_delegate->continueRecordingWorkflowUsingProject(recording);
    vktest::spinEventLoop(300);
    EXPECT_EQ(m_steps, QStringList {"animation"});
    EXPECT_FALSE(m_delegate->afterRecordingSheet());
}

TEST_F(AfterRecordingFixture, TheSoundIsMergedInPlaceBeforeTheMovieIsOpened)
{
    const QString movie = makeMovieWithSound(QDir(m_folder).filePath("two.mov"), {"sine=f=440:d=2", "sine=f=1000:d=2"});
    ASSERT_EQ(audioChannelsOf(movie), (QList<int> {1, 1}));
    const auto recording = recordingOf(movie, [](Preset &p) {
        p.setMergeAudioTracks(true);
        p.setOpenWithAppAfterRecord(true);
    });
    m_delegate->continueRecordingWorkflowUsingProject(recording);
    ASSERT_TRUE(m_delegate->afterRecordingSheet());
    EXPECT_EQ(m_delegate->afterRecordingSheet()->sheetTitle(), QStringLiteral("Merging audio tracks..."));
    ASSERT_TRUE(vktest::waitUntil([&] { return m_steps.size() >= 2; }, 60000));
    EXPECT_EQ(m_steps, (QStringList {"animation", "open:two.mov"}));
    EXPECT_EQ(audioChannelsOf(movie), QList<int> {2}) << "one two-channel track in place of the movie";
    EXPECT_FALSE(m_delegate->afterRecordingSheet());
    EXPECT_EQ(QDir(m_folder).entryList(QDir::Files), QStringList {"two.mov"}) << "nothing left beside it";
}

TEST_F(AfterRecordingFixture, AReencodeReplacesTheMovieThenTheEditorOpens)
{
    const QString movie = makeMovieWithSound(QDir(m_folder).filePath("enc.mov"), {"sine=f=440:d=2"});
    RecentRecording::setEncoderMaker(
        [movie](const std::shared_ptr<Project> &, const plat::ScreenPtr &, plat::ErrorPtr *) {
            return std::make_shared<AfterRecordingRenderStandIn>(movie);
        });
    const auto recording = recordingOf(movie, [](Preset &p) {
        p.setAutomaticallyReencodeAfterRecording(true);
        p.setEnterEditingModeAfterRecord(true);
    });
    m_delegate->continueRecordingWorkflowUsingProject(recording);
    ASSERT_TRUE(m_delegate->afterRecordingSheet());
    EXPECT_EQ(m_delegate->afterRecordingSheet()->sheetTitle(),
              QStringLiteral("Re-encoding video, to align frame boundaries ..."));
    ASSERT_TRUE(vktest::waitUntil([&] { return !m_steps.isEmpty(); }, 60000));
    EXPECT_EQ(m_steps, QStringList {"edit:enc"}) << "no animation when the editor opens";
    EXPECT_EQ(videoSizeOf(movie), QSize(640, 480)) << "the re-encoded movie stands in its place";
    EXPECT_EQ(recording->movieFile()->path(), movie);
    EXPECT_FALSE(QFileInfo::exists(QDir(m_folder).filePath("enc-encoded.mov")));
}

TEST_F(AfterRecordingFixture, CancellingTheMergeEndsTheWorkflowSilently)
{
    const QString movie = makeMovieWithSound(QDir(m_folder).filePath("stop.mov"),
                                             {"sine=f=440:d=2", "sine=f=1000:d=2"});
    const QByteArray before = [&] {
        QFile f(movie);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    const auto recording = recordingOf(movie, [](Preset &p) {
        p.setMergeAudioTracks(true);
        p.setOpenWithAppAfterRecord(true);
    });
    m_delegate->continueRecordingWorkflowUsingProject(recording);
    ASSERT_TRUE(m_delegate->afterRecordingSheet());
    m_delegate->afterRecordingSheet()->cancel();
    vktest::spinEventLoop(2000);
    EXPECT_EQ(m_steps, QStringList {"animation"}) << "no error, no final action";
    QFile after(movie);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before);
}

TEST_F(AfterRecordingFixture, CancellingTheReencodeEndsTheWorkflowWithoutAnAlert)
{
    const QString movie = makeMovieWithSound(QDir(m_folder).filePath("halt.mov"), {"sine=f=440:d=2"});
    int made = 0;
    RecentRecording::setEncoderMaker([&](const std::shared_ptr<Project> &, const plat::ScreenPtr &, plat::ErrorPtr *) {
        ++made;
        return std::make_shared<AfterRecordingRenderStandIn>(movie);
    });
    const auto recording = recordingOf(movie, [](Preset &p) {
        p.setAutomaticallyReencodeAfterRecording(true);
        p.setOpenWithAppAfterRecord(true);
    });
    m_delegate->continueRecordingWorkflowUsingProject(recording);
    ASSERT_TRUE(m_delegate->afterRecordingSheet());
    m_delegate->afterRecordingSheet()->cancel(); // while the project still loads
    vktest::spinEventLoop(2000);
    EXPECT_EQ(made, 0) << "nothing starts after the cancellation";
    EXPECT_EQ(m_steps, QStringList {"animation"}) << "no error, no final action";
    EXPECT_EQ(videoSizeOf(movie), QSize(320, 240));
    EXPECT_EQ(QDir(m_folder).entryList(QDir::Files), QStringList {"halt.mov"});
}

TEST_F(AfterRecordingFixture, AReplacementAcrossFileSystemsLeavesNoBackup)
{
    const QString old = QDir(m_folder).filePath("cross.mov");
    QDir().mkpath(m_folder);
    {
        QFile f(old);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("recorded");
    }
    const QString fresh = QStringLiteral("/dev/shm/vk-after-%1.mov").arg(QCoreApplication::applicationPid());
    {
        QFile f(fresh);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("mixed down");
    }
    plat::ErrorPtr error;
    ASSERT_TRUE(AppDelegate::replaceProjectFile(old, fresh, &error));
    QFile result(old);
    ASSERT_TRUE(result.open(QIODevice::ReadOnly));
    EXPECT_EQ(result.readAll(), QByteArray("mixed down"));
    EXPECT_FALSE(QFileInfo::exists(fresh));
    EXPECT_EQ(QDir(m_folder).entryList(QDir::Files), QStringList {"cross.mov"});

    // A new movie that does not exist: the recorded one stays.
    EXPECT_FALSE(AppDelegate::replaceProjectFile(old, QDir(m_folder).filePath("missing.mov"), &error));
    EXPECT_TRUE(error);
    EXPECT_TRUE(QFileInfo::exists(old));
}

} // namespace
