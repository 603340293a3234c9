// Start-up and quit of the application shell: the launch steps, the quit
// confirmations and waits, and the application's folders.
#include "App/AppDelegate.h"
#include "App/AppFolders.h"
#include "App/AppShellServices.h"
#include "App/VortiqMainWindowController.h"
#include "Presets/Preset.h"
#include "Presets/PresetManager.h"
#include "App/VortiqMainController.h"
#include "Preferences/GeneralPreferencesTabController.h"
#include "Preferences/VortiqKelvanePreferences.h"
#include "Utilities/Views/NonFocusingColorWell.h"
#include "QLXShared/Source/Audio/AudioDevice.h"
#include "tests/Platform/Audio/HAL/PulseTestModules.h"
#include "ProgressSheet/ProgressSheetController.h"

#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedModern/BlackWindow/QLXSegmentedControl.h"
#include "QLXSharedModern/Selection/SelectAreaWindow.h"
#include "QLXSharedModern/ViewControllers/ViewController.h"

#include "Platform/Foundation/UndoManager.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Display/ScreenList.h"
#include "Platform/Input/HotKeys/HotKey.h"
#include "Platform/Input/HotKeys/HotKeyCenter.h"

#include "tests/support/VkTest.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>
#include <QtGui/QAction>
#include <QtGui/QKeyEvent>
#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QSlider>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace {

class ShellTestRecording : public AppRecordingController
{
public:
    bool isStartingOrHasStartedRecording() const override { return recording || status != 0; }
    bool isRecording() const override { return status == 2 || status == 3; }
    bool isPaused() const override { return status == 3; }
    bool recordingCamera() const override { return camera; }
    plat::Observable *statusObservable() override { return nullptr; }
    bool recordingIsScheduledInTheFuture() const override { return scheduled; }
    void stopRecordingForQuit(std::function<void()> done) override
    {
        ++stopCalls;
        pendingStop = std::move(done);
    }
    void applicationWillQuit() override { ++willQuitCalls; }
    void updateCaptureGuide() override { ++captureGuideUpdates; }
    void turnOffAudioPlaythrough() override { ++playthroughOffCalls; }
    void beginPresetModificationGrouping() override {}
    void endPresetModificationGrouping() override {}
    void resetMetadataRecorder() override {}
    std::shared_ptr<KelvaneControlPanelDataSource> controlPanelDataSource() override { return nullptr; }
    void registerControlPanel(const std::shared_ptr<ControlPanelWindowController> &) override {}
    std::shared_ptr<plat::UndoManager> liveProjectUndoManager() const override { return liveUndo; }

    std::shared_ptr<plat::UndoManager> liveUndo;
    bool recording = false;
    bool scheduled = false;
    int status = 0; // 0 idle, 1 starting, 2 running, 3 paused
    bool camera = true;
    int stopCalls = 0;
    int willQuitCalls = 0;
    int captureGuideUpdates = 0;
    int playthroughOffCalls = 0;
    std::function<void()> pendingStop;
};

class ShellTestRecent : public AppRecentRecordings
{
public:
    bool recordingIsEncoding() const override { return encoding; }
    void cancelAllEncodings() override
    {
        ++cancelCalls;
        encoding = false;
    }
    bool isLoadingRecordings() const override { return loading.load(); }
    double loadingProgress() const override { return 0.5; }
    qsizetype numberOfRecentRecordings() const override { return count; }
    void saveRecentRecordings() override { ++saveCalls; }
    bool addNewFromURLIfNotAlreadyExist(const QUrl &movieURL) override
    {
        if (added.contains(movieURL))
            return false;
        added << movieURL;
        return true;
    }

    QList<QUrl> added;
    bool encoding = false;
    std::atomic<bool> loading {false};
    qsizetype count = 0;
    int cancelCalls = 0;
    int saveCalls = 0;
};

struct ShellAlertSeen
{
    QString message;
    QStringList buttons;
};

class AppShellTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PresetManager::resetSharedManagerForTesting();
        plat::UserDefaults::standardUserDefaults().removeObjectForKey(VortiqMainController::kLastSelectedModeKey);
        recording = std::make_shared<ShellTestRecording>();
        recent = std::make_shared<ShellTestRecent>();
        AppDelegate::Services services;
        services.recordingController = [this] { return recording; };
        services.recentRecordings = [this] { return recent; };
        services.connectSoftwareUpdate = [this] { ++updateConnects; };
        services.setupPreviewWindow = [this] { ++previewSetups; };
        services.mainWindowIsBeingHidden = [this] { ++mainWindowHidden; };
        delegate = std::make_unique<AppDelegate>(services);
        delegate->setAlertRunner([this](const QString &message, const QString &, const QStringList &buttons) {
            alerts.push_back({message, buttons});
            const int answer = answers.empty() ? ModalAlertNo : answers.front();
            if (!answers.empty())
                answers.erase(answers.begin());
            return answer;
        });
        delegate->setTerminationReplyHandler([this](bool quit) { replies.push_back(quit); });
    }
    void TearDown() override
    {
        delegate.reset();
        PresetManager::resetSharedManagerForTesting();
    }

    static constexpr int ModalAlertNo = 1000;
    static constexpr int ModalAlertYes = 1001;

    std::shared_ptr<ShellTestRecording> recording;
    std::shared_ptr<ShellTestRecent> recent;
    std::unique_ptr<AppDelegate> delegate;
    std::vector<ShellAlertSeen> alerts;
    std::vector<int> answers;
    std::vector<bool> replies;
    int updateConnects = 0;
    int previewSetups = 0;
    int mainWindowHidden = 0;
};

TEST_F(AppShellTest, LaunchRunsEveryStepInOrderOnce)
{
    delegate->applicationDidFinishLaunching();
    const std::vector<int> expected = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    EXPECT_EQ(delegate->launchStepsRun(), expected);
    ASSERT_NE(delegate->mainWindowController(), nullptr);
    VortiqMainWindowController *window = delegate->mainWindowController();
    EXPECT_TRUE(window->isWindowVisible());
    EXPECT_TRUE(delegate->launchTime().isValid());
    EXPECT_NE(delegate->globalShortcuts(), nullptr);
    EXPECT_NE(PresetManager::existingSharedManager(), nullptr);
    EXPECT_EQ(delegate->recordingController(), recording);
    EXPECT_EQ(delegate->recentRecordings(), recent);

    // A second launch message creates nothing new.
    delegate->applicationDidFinishLaunching();
    EXPECT_EQ(delegate->launchStepsRun(), expected);
    EXPECT_EQ(delegate->mainWindowController(), window);
    EXPECT_EQ(updateConnects, 1);
    EXPECT_EQ(previewSetups, 1);
}

// An unreadable presets file found at launch is kept aside and the user is
// told where, once.
TEST_F(AppShellTest, ADamagedPresetsFileAtLaunchIsShownToTheUserOnce)
{
    const QString file = PresetManager::presetsFile();
    ASSERT_FALSE(file.isEmpty());
    {
        QFile damaged(file);
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        damaged.write(QByteArray("bplist00") + QByteArray(200, '\x7f'));
    }
    alerts.clear();
    delegate->applicationDidFinishLaunching();
    ASSERT_TRUE(vktest::waitUntil([&] { return !alerts.empty(); }, 5000));
    vktest::spinEventLoop(200);
    const QStringList kept =
        QDir(QFileInfo(file).absolutePath()).entryList({QStringLiteral("presets.damaged-*")}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_TRUE(alerts[0].message.startsWith(QStringLiteral("Your presets could not be read.")))
        << alerts[0].message.toStdString();
    EXPECT_TRUE(alerts[0].message.contains(kept.first())) << alerts[0].message.toStdString();
    EXPECT_EQ(alerts[0].buttons, QStringList {QStringLiteral("OK")});
}

TEST_F(AppShellTest, OpenedMoviesJoinTheRecentRecordingsOnceWithOneAlert)
{
    delegate->applicationDidFinishLaunching();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString movie = folder.filePath(QStringLiteral("clip.mov"));
    const QString notes = folder.filePath(QStringLiteral("notes.txt"));
    for (const QString &path : {movie, notes}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    alerts.clear();
    // Two requests within half a second open together: the movie once.
    EXPECT_TRUE(delegate->applicationOpenFiles({movie, notes}));
    EXPECT_TRUE(delegate->applicationOpenFiles({movie}));
    EXPECT_EQ(delegate->filesToOpen().size(), 2);
    EXPECT_TRUE(alerts.empty()) << "nothing opens before the half second";
    ASSERT_TRUE(vktest::waitUntil([&] { return delegate->filesToOpen().isEmpty(); }, 3000));
    EXPECT_EQ(recent->added, QList<QUrl> {QUrl::fromLocalFile(movie)});
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, QStringLiteral("Added file(s) to recent recordings"));
    EXPECT_EQ(alerts[0].buttons, QStringList {QStringLiteral("OK")});
    EXPECT_EQ(recent->saveCalls, 1);
    // Opened again later: already listed, no alert.
    delegate->applicationOpenFiles({movie});
    ASSERT_TRUE(vktest::waitUntil([&] { return delegate->filesToOpen().isEmpty(); }, 3000));
    EXPECT_EQ(alerts.size(), 1u);
    EXPECT_EQ(recent->saveCalls, 1);
}

TEST_F(AppShellTest, LaunchWithoutServicesStillShowsTheMainWindow)
{
    AppDelegate bare;
    bare.applicationDidFinishLaunching();
    EXPECT_EQ(bare.launchStepsRun().size(), 14u);
    ASSERT_NE(bare.mainWindowController(), nullptr);
    EXPECT_TRUE(bare.mainWindowController()->isWindowVisible());
    EXPECT_EQ(bare.controlPanelController(), nullptr);
    EXPECT_EQ(bare.applicationShouldTerminate(), AppDelegate::TerminateReply::Now);
}

// Counts paint events of the widgets in one window.
class ShellPaintCount : public QObject
{
public:
    explicit ShellPaintCount(QWidget *window)
        : m_window(window)
    {
        qApp->installEventFilter(this);
    }
    ~ShellPaintCount() override { qApp->removeEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()
            && static_cast<QWidget *>(watched)->window() == m_window)
            ++paints;
        return false;
    }

private:
    QWidget *m_window;
};

TEST_F(AppShellTest, WorkLeftForAfterTheFirstPaintRunsOnceTheMainWindowIsPainted)
{
    AppDelegate::Services services;
    int runs = 0;
    int paintsBeforeTheRun = -1;
    bool exposedAtTheRun = false;
    std::unique_ptr<ShellPaintCount> paints;
    AppDelegate *launched = nullptr;
    services.setupPreviewWindow = [&] {
        // Step 14: the main window is shown, not painted yet.
        paints = std::make_unique<ShellPaintCount>(launched->mainWindowController()->window());
    };
    services.afterMainWindowFirstPaint = [&] {
        ++runs;
        paintsBeforeTheRun = paints ? paints->paints : -1;
        QWindow *handle = launched->mainWindowController()->window()->windowHandle();
        exposedAtTheRun = handle && handle->isExposed();
    };
    AppDelegate shell(services);
    launched = &shell;
    shell.applicationDidFinishLaunching();
    EXPECT_EQ(shell.launchStepsRun().size(), 14u);
    EXPECT_EQ(runs, 0) << "ran inside the launch, before the window could paint";

    ASSERT_TRUE(vktest::waitUntil([&] { return runs > 0; }, 60000));
    EXPECT_GT(paintsBeforeTheRun, 0);
    EXPECT_TRUE(exposedAtTheRun);
    shell.applicationDidFinishLaunching();
    vktest::spinEventLoop(200);
    EXPECT_EQ(runs, 1);
}

// Each row: the state, the answers given in turn, the alerts expected, the reply.
TEST_F(AppShellTest, QuitConfirmations)
{
    struct Row
    {
        const char *name;
        bool encoding;
        bool recording;
        bool scheduled;
        std::vector<int> answers;
        QStringList alertsExpected;
        AppDelegate::TerminateReply reply;
        int cancels;
        int willQuits;
    };
    using R = AppDelegate::TerminateReply;
    const std::vector<Row> rows = {
        {"idle", false, false, false, {}, {}, R::Now, 0, 1},
        {"encoding, no", true, true, false, {ModalAlertNo}, {"Recording encoding"}, R::Cancel, 0, 0},
        {"encoding yes, recording no",
         true,
         true,
         false,
         {ModalAlertYes, ModalAlertNo},
         {"Recording encoding", "Recording in progress"},
         R::Cancel,
         1,
         0},
        {"encoding yes, idle", true, false, false, {ModalAlertYes}, {"Recording encoding"}, R::Now, 1, 1},
        {"scheduled, no", false, true, true, {ModalAlertNo}, {"Recording scheduled"}, R::Cancel, 0, 0},
        {"alert closed without a button", false, true, false, {-1001}, {"Recording in progress"}, R::Cancel, 0, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        recent->encoding = row.encoding;
        recording->recording = row.recording;
        recording->scheduled = row.scheduled;
        answers = row.answers;
        delegate->applicationDidFinishLaunching();
        EXPECT_EQ(delegate->applicationShouldTerminate(), row.reply);
        QStringList seen;
        for (const ShellAlertSeen &alert : alerts) {
            seen << alert.message;
            EXPECT_EQ(alert.buttons, (QStringList {"No", "Yes"}));
        }
        EXPECT_EQ(seen, row.alertsExpected);
        EXPECT_EQ(recent->cancelCalls, row.cancels);
        EXPECT_EQ(recording->willQuitCalls, row.willQuits);
        EXPECT_EQ(recording->stopCalls, 0);
        TearDown();
        alerts.clear();
    }
}

TEST_F(AppShellTest, YesDuringARecordingStopsItAndQuitsWhenTheMovieIsWritten)
{
    recording->recording = true;
    answers = {ModalAlertYes};
    delegate->applicationDidFinishLaunching();
    EXPECT_EQ(delegate->applicationShouldTerminate(), AppDelegate::TerminateReply::Later);
    EXPECT_EQ(recording->stopCalls, 1);
    EXPECT_TRUE(replies.empty());
    EXPECT_EQ(recording->willQuitCalls, 0);
    // Asked again while waiting: no second alert, no second stop.
    EXPECT_EQ(delegate->applicationShouldTerminate(), AppDelegate::TerminateReply::Later);
    EXPECT_EQ(alerts.size(), 1u);
    EXPECT_EQ(recording->stopCalls, 1);

    recording->recording = false;
    ASSERT_TRUE(recording->pendingStop);
    recording->pendingStop();
    EXPECT_EQ(replies, std::vector<bool> {true});
    EXPECT_EQ(recording->willQuitCalls, 1);
}

TEST_F(AppShellTest, LoadingRecentRecordingsAreWaitedForUnderASheet)
{
    delegate->applicationDidFinishLaunching();
    // Loading, but nothing listed yet: quits at once.
    recent->loading = true;
    recent->count = 0;
    EXPECT_EQ(delegate->applicationShouldTerminate(), AppDelegate::TerminateReply::Now);

    recent->count = 3;
    EXPECT_EQ(delegate->applicationShouldTerminate(), AppDelegate::TerminateReply::Later);
    ProgressSheetController *sheet = delegate->waitingForRecordingsToLoadController();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->sheetTitle(), QStringLiteral("Just a moment, finishing up..."));
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 2000 && sheet->progressValue() < 0.5)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_DOUBLE_EQ(sheet->progressValue(), 0.5);
    EXPECT_TRUE(replies.empty());
    EXPECT_EQ(recent->saveCalls, 0);

    recent->loading = false;
    clock.restart();
    while (clock.elapsed() < 5000 && replies.empty())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(replies, std::vector<bool> {true});
    EXPECT_EQ(recent->saveCalls, 1);
    // The later path ends the input-event recorder too (once for the earlier "now").
    EXPECT_EQ(recording->willQuitCalls, 2);
    EXPECT_EQ(delegate->waitingForRecordingsToLoadController(), nullptr);
}

TEST_F(AppShellTest, WillTerminateHidesPanelsAndMarksTerminating)
{
    delegate->applicationDidFinishLaunching();
    EXPECT_FALSE(delegate->isTerminating());
    delegate->applicationWillTerminate();
    EXPECT_TRUE(delegate->isTerminating());
    EXPECT_EQ(mainWindowHidden, 1);
    EXPECT_FALSE(delegate->applicationShouldTerminateAfterLastWindowClosed());
}

TEST_F(AppShellTest, ReopenShowsTheClosedMainWindowUnlessRecording)
{
    delegate->applicationDidFinishLaunching();
    QMainWindow *window = delegate->mainWindowController()->window();
    window->close();
    recording->recording = true;
    EXPECT_FALSE(delegate->applicationShouldHandleReopen(false));
    EXPECT_FALSE(window->isVisible());
    recording->recording = false;
    EXPECT_FALSE(delegate->applicationShouldHandleReopen(false));
    EXPECT_TRUE(window->isVisible());
}

// Closing the main window (by the user or for the editor) tells the preview,
// saves the presets and the recent recordings, and stops the playthrough
// when the preference asks and nothing records (a recording that only waits
// for its start time does not count).
TEST_F(AppShellTest, ClosingTheMainWindowSavesAndStopsThePlaythroughWhenIdle)
{
    plat::UserDefaults &defaults = plat::UserDefaults::standardUserDefaults();
    delegate->applicationDidFinishLaunching();
    QMainWindow *window = delegate->mainWindowController()->window();
    ASSERT_TRUE(window->isVisible());
    struct Row
    {
        const char *name;
        bool preference;
        int status;
        bool scheduled;
        bool playthroughOff;
    };
    const Row rows[] = {
        {"idle", true, 0, false, true},
        {"idle, preference off", false, 0, false, false},
        {"running", true, 2, false, false},
        {"paused", true, 3, false, false},
        {"waiting for its start time", true, 1, true, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        defaults.setBool(row.preference, kShouldSwitchBackAudioOnWindowClose);
        recording->status = row.status;
        recording->scheduled = row.scheduled;
        const int offBefore = recording->playthroughOffCalls;
        const int savesBefore = recent->saveCalls;
        const int hiddenBefore = mainWindowHidden;
        const int presetSavesBefore = PresetManager::sharedManager().saveCount();
        delegate->mainWindowController()->closeWindow();
        EXPECT_EQ(PresetManager::sharedManager().saveCount() - presetSavesBefore, 1);
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(recording->playthroughOffCalls - offBefore, row.playthroughOff ? 1 : 0);
        EXPECT_EQ(recent->saveCalls - savesBefore, 1);
        EXPECT_EQ(mainWindowHidden - hiddenBefore, 1);
        recording->status = 0;
        recording->scheduled = false;
        delegate->showMainWindow();
        ASSERT_TRUE(window->isVisible());
    }
    // The user's close button goes the same way.
    defaults.setBool(true, kShouldSwitchBackAudioOnWindowClose);
    const int offBefore = recording->playthroughOffCalls;
    window->close();
    EXPECT_EQ(recording->playthroughOffCalls - offBefore, 1);
    defaults.removeObjectForKey(kShouldSwitchBackAudioOnWindowClose);
}

// Movies chosen in the dialog over the main window join the recent
// recordings (those listed already are skipped) and the list is saved;
// cancelling changes nothing.
TEST_F(AppShellTest, AddingMoviesThroughTheDialogOverTheMainWindow)
{
    delegate->applicationDidFinishLaunching();
    VortiqMainWindowController *main = delegate->mainWindowController();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const char *name : {"first.mov", "second.mp4"}) {
        QFile file(folder.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not really a movie");
    }
    const auto choose = [&](const QStringList &names, bool confirm) {
        main->addToRecentRecordings();
        auto *dialog = qobject_cast<QFileDialog *>(main->addToRecentRecordingsDialog());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
        EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
        EXPECT_EQ(dialog->parentWidget(), main->window());
        // A second request while it is open changes nothing.
        main->addToRecentRecordings();
        EXPECT_EQ(main->addToRecentRecordingsDialog(), dialog);
        dialog->setDirectory(folder.path());
        QStringList quoted;
        for (const QString &name : names)
            quoted << QStringLiteral("\"%1\"").arg(name);
        dialog->selectFile(quoted.join(QLatin1Char(' ')));
        if (confirm)
            QMetaObject::invokeMethod(dialog, "accept");
        else
            dialog->reject();
        ASSERT_TRUE(vktest::waitUntil([&] { return main->addToRecentRecordingsDialog() == nullptr; }, 3000));
    };
    choose({QStringLiteral("first.mov"), QStringLiteral("second.mp4")}, false);
    EXPECT_TRUE(recent->added.isEmpty());
    EXPECT_EQ(recent->saveCalls, 0);
    choose({QStringLiteral("first.mov"), QStringLiteral("second.mp4")}, true);
    EXPECT_EQ(recent->added.size(), 2);
    EXPECT_TRUE(recent->added.contains(QUrl::fromLocalFile(folder.filePath(QStringLiteral("first.mov")))));
    EXPECT_TRUE(recent->added.contains(QUrl::fromLocalFile(folder.filePath(QStringLiteral("second.mp4")))));
    EXPECT_EQ(recent->saveCalls, 1);
    choose({QStringLiteral("first.mov")}, true);
    EXPECT_EQ(recent->added.size(), 2);
    EXPECT_EQ(recent->saveCalls, 2);
}

// Which items are enabled in each state: no window yet, idle, starting,
// running, paused, and idle with a sheet over the main window.
TEST_F(AppShellTest, MenuItemsPerState)
{
    recent->count = 2;
    enum Column { kNoWindow, kIdle, kStarting, kRunning, kPaused, kSheet, kColumns };
    struct Row
    {
        int tag;
        bool enabled[kColumns];
    };
    const Row rows[] = {
        {200, {false, true, false, false, false, false}},  {201, {false, false, true, true, true, false}},
        {202, {false, false, true, true, true, false}},    {203, {false, false, false, true, true, false}},
        {204, {false, false, false, true, true, false}},   {205, {false, false, true, true, true, false}},
        {207, {false, false, true, true, true, false}},    {419, {false, true, false, false, false, false}},
        {700, {false, false, false, false, false, false}}, // the window shows simple mode
        {701, {false, true, false, false, false, false}},  {702, {false, true, false, false, false, false}},
        {704, {false, true, false, false, false, false}},  {709, {false, true, false, false, false, false}},
        {710, {false, true, false, false, false, false}},  {703, {false, true, true, true, true, true}},
        {800, {true, true, false, false, false, true}},    {801, {false, false, false, false, false, false}},
        {900, {true, true, true, true, true, true}},       {901, {true, true, true, true, true, true}},
        {100, {true, true, true, true, true, true}},
    };
    auto check = [&](Column column, const char *name) {
        SCOPED_TRACE(name);
        for (const Row &row : rows) {
            QAction *item = delegate->menuItemWithTag(row.tag);
            ASSERT_NE(item, nullptr) << row.tag;
            EXPECT_EQ(delegate->validateMenuItem(item), row.enabled[column]) << "tag " << row.tag;
        }
        // A sheet disables the items before their titles are looked at.
        if (column == kSheet)
            return;
        QAction *pause = delegate->menuItemWithTag(203);
        EXPECT_EQ(pause->text(),
                  column == kPaused ? QStringLiteral("Resume Recording") : QStringLiteral("Pause Recording"));
    };
    // Before the first window the main-window items fall to the editing rules.
    delegate->applicationDidFinishLaunching();
    delegate->mainWindowController()->window()->hide();
    AppDelegate early;
    early.setAlertRunner([](const QString &, const QString &, const QStringList &) { return 1000; });
    for (const Row &row : rows)
        EXPECT_EQ(early.validateMenuItem(early.menuItemWithTag(row.tag)), row.enabled[kNoWindow]) << row.tag;

    delegate->showMainWindow();
    check(kIdle, "idle");
    recording->status = 1;
    check(kStarting, "starting");
    recording->status = 2;
    check(kRunning, "running");
    recording->status = 3;
    check(kPaused, "paused");
    recording->status = 0;

    auto sheet = std::make_shared<ViewController>();
    delegate->mainWindowController()->contentViewController()->presentViewControllerAsSheet(sheet);
    check(kSheet, "sheet");
    delegate->mainWindowController()->contentViewController()->dismissViewController(sheet);

    // The mode items follow the mode; with the window closed both are enabled.
    delegate->switchToAdvancedMode();
    EXPECT_FALSE(delegate->validateMenuItem(delegate->menuItemWithTag(701)));
    EXPECT_TRUE(delegate->validateMenuItem(delegate->menuItemWithTag(700)));
    delegate->mainWindowController()->window()->close();
    EXPECT_TRUE(delegate->validateMenuItem(delegate->menuItemWithTag(700)));
    EXPECT_TRUE(delegate->validateMenuItem(delegate->menuItemWithTag(701)));
    // Hidden item stays hidden once validated.
    delegate->validateMenus();
    EXPECT_FALSE(delegate->menuItemWithTag(801)->isVisible());
}

TEST_F(AppShellTest, MainWindowOnlyItemsShowWithTheMainWindow)
{
    delegate->updateMenusForWindowMode();
    for (int tag : {406, 419, 700, 701, 702, 703, 704, 709, 710})
        EXPECT_FALSE(delegate->menuItemWithTag(tag)->isVisible()) << tag;
    EXPECT_TRUE(delegate->menuItemWithTag(200)->isVisible());
    delegate->applicationDidFinishLaunching();
    for (int tag : {406, 419, 700, 701, 702, 703, 704, 709, 710})
        EXPECT_TRUE(delegate->menuItemWithTag(tag)->isVisible()) << tag;
}

TEST_F(AppShellTest, ModeAndTabCommands)
{
    delegate->applicationDidFinishLaunching();
    VortiqMainWindowController *window = delegate->mainWindowController();
    EXPECT_EQ(window->mainController()->mode(), 0u);
    // From simple mode with the window closed: the tab command opens it in advanced mode.
    window->window()->close();
    delegate->switchToAdvancedModeTab(delegate->menuItemWithTag(707));
    EXPECT_TRUE(window->isWindowVisible());
    EXPECT_EQ(window->mainController()->mode(), 1u);
    EXPECT_EQ(window->modeSegmentedControl()->selectedSegment(), 1);
    EXPECT_EQ(delegate->lastRequestedAdvancedTab(), 3);
    // Not while recording.
    recording->status = 2;
    delegate->switchToBasicMode();
    EXPECT_EQ(window->mainController()->mode(), 1u);
    recording->status = 0;
    delegate->switchToBasicMode();
    EXPECT_EQ(window->mainController()->mode(), 0u);
    // A sender that is not a tab item does nothing more.
    delegate->switchToAdvancedModeTab(delegate->menuItemWithTag(200));
    EXPECT_EQ(window->mainController()->mode(), 0u);
}

TEST_F(AppShellTest, AMenuShortcutIsLiveOnlyWithoutItsHotKey)
{
    plat::UserDefaults::standardUserDefaults().setBool(true, kShortcutsEnabled);
    delegate->applicationDidFinishLaunching();
    QAction *start = delegate->menuItemWithTag(200);
    ASSERT_FALSE(start->shortcut().isEmpty());
    ASSERT_TRUE(vktest::waitUntil([] { return plat::HotKeyCenter::shared().isActive(kShortcutStartRecording); }, 5000));
    ASSERT_TRUE(vktest::waitUntil([&] { return start->shortcutContext() == Qt::WidgetShortcut; }, 5000));
    plat::UserDefaults::standardUserDefaults().setBool(false, kShortcutsEnabled);
    EXPECT_TRUE(vktest::waitUntil([&] { return start->shortcutContext() == Qt::WindowShortcut; }, 5000));
    EXPECT_FALSE(plat::HotKeyCenter::shared().isActive(kShortcutStartRecording));
    EXPECT_FALSE(start->shortcut().isEmpty());
    plat::UserDefaults::standardUserDefaults().setBool(true, kShortcutsEnabled);
    EXPECT_TRUE(vktest::waitUntil([&] { return start->shortcutContext() == Qt::WidgetShortcut; }, 5000));
}

// Undo and Redo of the Edit menu while the main window is current act on the
// live recording project (its edits in the live preview); without a live
// project they are off and do nothing.
TEST_F(AppShellTest, UndoInTheMainWindowActsOnTheLiveProject)
{
    delegate->applicationDidFinishLaunching();
    VortiqMainWindowController *window = delegate->mainWindowController();
    ASSERT_TRUE(window && window->isWindowVisible());
    QMenu *edit = nullptr;
    QAction *undo = nullptr;
    QAction *redo = nullptr;
    for (QAction *bar : window->window()->menuBar()->actions())
        if (QMenu *menu = bar->menu())
            for (QAction *item : menu->actions()) {
                if (item->objectName() == QStringLiteral("editorUndo"))
                    undo = item, edit = menu;
                if (item->objectName() == QStringLiteral("editorRedo"))
                    redo = item;
            }
    ASSERT_TRUE(edit && undo && redo) << "Undo and Redo are in the main window's Edit menu";
    EXPECT_EQ(undo->shortcut(), QKeySequence(QKeySequence::Undo));

    // No live project: both off, and triggering them changes nothing.
    Q_EMIT edit->aboutToShow();
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_FALSE(redo->isEnabled());
    undo->trigger();
    redo->trigger();

    // A step taken in the live preview.
    recording->liveUndo = std::make_shared<plat::UndoManager>();
    plat::UndoManager &live = *recording->liveUndo;
    live.setGroupsByEvent(false);
    int watermarks = 1;
    std::function<void(int)> setWatermarks = [&](int value) {
        const int old = watermarks;
        live.registerUndo(&watermarks, [&, old] { setWatermarks(old); });
        watermarks = value;
    };
    live.beginUndoGrouping();
    setWatermarks(0);
    live.endUndoGrouping();
    live.setActionName(QStringLiteral("Delete Text Watermark"));
    EXPECT_EQ(window->windowWillReturnUndoManager(), recording->liveUndo);

    Q_EMIT edit->aboutToShow();
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_FALSE(redo->isEnabled());
    undo->trigger();
    EXPECT_EQ(watermarks, 1) << "Undo in the main window takes back the live preview's step";
    Q_EMIT edit->aboutToShow();
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_TRUE(redo->isEnabled());
    redo->trigger();
    EXPECT_EQ(watermarks, 0);
}

namespace {

// The area-selection overlay on screen, else null.
SelectAreaWindow *visibleSelectAreaWindow()
{
    for (QWidget *window : QApplication::topLevelWidgets())
        if (auto *overlay = dynamic_cast<SelectAreaWindow *>(window); overlay && overlay->isVisible())
            return overlay;
    return nullptr;
}

// The area the user draws in the overlay (global coordinates).
void drawInOverlay(SelectAreaWindow *overlay, const QRectF &area)
{
    overlay->setSelectedAreaInGlobalCoords(area);
    overlay->updateSelectionManagerSelectedArea();
}

// A key typed into the overlay (Return confirms, Escape cancels).
void typeIntoOverlay(SelectAreaWindow *overlay, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(overlay, &press);
}

std::shared_ptr<plat::HotKey> shortcutSender()
{
    return plat::HotKey::create(QStringLiteral("test"), plat::KeyCombination {}, [](const plat::HotKey &) {});
}

} // namespace

// The area chosen in the overlay goes into the preset with its screen and
// whether it is the whole screen (within a point each way), as one step that
// undo takes back; a cancel, or a preset capturing a device, changes nothing.
TEST_F(AppShellTest, TheAreaChosenInTheOverlayIsOneUndoableChangeOfThePreset)
{
    delegate->applicationDidFinishLaunching();
    const plat::ScreenPtr screen = plat::ScreenList::shared().mainScreen();
    ASSERT_TRUE(screen);
    const QSizeF size = screen->frame.size();
    auto preset = Preset::initWithName(QStringLiteral("Area"));
    ASSERT_TRUE(preset->captureFromDisplay());
    ASSERT_TRUE(preset->project());
    const QRectF before(10, 10, 100, 80);
    const auto reset = [&] {
        preset->project()->setUndoManager(std::make_shared<plat::UndoManager>());
        preset->setSelectedScreen(screen);
        preset->setSelectedArea(before);
        preset->setSelectedAreaIsFullscreen(false);
    };

    struct Case
    {
        const char *what;
        std::uint64_t mode;
        QRectF chosen; // in area mode, relative to the screen
        QRectF stored;
        bool fullScreen;
    };
    const Case cases[] = {
        {"a free area", SelectAreaWindow::FreeArea, QRectF(40, 30, 320, 240), QRectF(40, 30, 320, 240), false},
        {"a point short of the screen each way", SelectAreaWindow::FreeArea, QRectF(QPointF(1, 1), size - QSizeF(1, 1)),
         QRectF(QPointF(1, 1), size - QSizeF(1, 1)), true},
        {"two points short in width", SelectAreaWindow::FreeArea, QRectF(QPointF(0, 0), size - QSizeF(2, 0)),
         QRectF(QPointF(0, 0), size - QSizeF(2, 0)), false},
        {"the screen in screen mode", SelectAreaWindow::WholeScreen, QRectF(), QRectF(QPointF(0, 0), size), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        delegate->showSelectAreaWindowForPreset(preset, c.mode);
        QPointer<SelectAreaWindow> overlay = visibleSelectAreaWindow();
        ASSERT_TRUE(overlay) << "no overlay";
        EXPECT_EQ(overlay->selectionMode(), c.mode);
        if (c.mode == SelectAreaWindow::FreeArea) {
            EXPECT_EQ(overlay->selectedArea(), before) << "the overlay starts from the preset's area";
            drawInOverlay(overlay, c.chosen.translated(screen->frame.topLeft()));
        }
        typeIntoOverlay(overlay, Qt::Key_Return);
        ASSERT_TRUE(vktest::waitUntil([&] { return overlay.isNull(); }, 2000)) << "the overlay stays";
        EXPECT_EQ(preset->selectedArea(), c.stored);
        ASSERT_TRUE(preset->selectedScreen());
        EXPECT_EQ(preset->selectedScreen()->displayID, screen->displayID);
        EXPECT_EQ(preset->selectedAreaIsFullscreen(), c.fullScreen);
        const std::shared_ptr<plat::UndoManager> undo = preset->project()->undoManager();
        ASSERT_TRUE(undo->canUndo());
        EXPECT_EQ(undo->undoActionName(), QStringLiteral("Change Selected Area"));
        undo->undo();
        EXPECT_EQ(preset->selectedArea(), before);
        EXPECT_FALSE(preset->selectedAreaIsFullscreen());
        EXPECT_FALSE(undo->canUndo()) << "one step";
    }

    // Cancelled: nothing stored, nothing to undo.
    reset();
    delegate->showSelectAreaWindowForPreset(preset, SelectAreaWindow::FreeArea);
    QPointer<SelectAreaWindow> overlay = visibleSelectAreaWindow();
    ASSERT_TRUE(overlay);
    drawInOverlay(overlay, QRectF(screen->frame.topLeft() + QPointF(5, 5), QSizeF(64, 48)));
    typeIntoOverlay(overlay, Qt::Key_Escape);
    ASSERT_TRUE(vktest::waitUntil([&] { return overlay.isNull(); }, 2000));
    EXPECT_EQ(preset->selectedArea(), before);
    EXPECT_FALSE(preset->project()->undoManager()->canUndo());

    // A preset recording a device has no area to choose.
    preset->setCaptureFromDisplay(false);
    delegate->showSelectAreaWindowForPreset(preset, SelectAreaWindow::FreeArea);
    EXPECT_EQ(visibleSelectAreaWindow(), nullptr);
}

// The Select Area command opens the free-area overlay for the selected
// preset, but not before the main window is there nor while a recording
// starts or runs.
TEST_F(AppShellTest, SelectAreaOpensTheOverlayOnlyWhenIdleInTheMainWindow)
{
    const auto sender = shortcutSender();
    delegate->selectAreaForSelectedPreset(*sender);
    EXPECT_EQ(visibleSelectAreaWindow(), nullptr) << "opened before the main window";

    delegate->applicationDidFinishLaunching();
    const std::shared_ptr<Preset> selected = PresetManager::sharedManager().selectedPreset();
    ASSERT_TRUE(selected && selected->captureFromDisplay());
    for (const int status : {1, 2}) {
        SCOPED_TRACE(status);
        recording->status = status;
        delegate->selectAreaForSelectedPreset(*sender);
        vktest::spinEventLoop(50);
        EXPECT_EQ(visibleSelectAreaWindow(), nullptr) << "opened during a recording";
    }
    recording->status = 0;
    delegate->validateMenus();
    QAction *item = delegate->menuItemWithTag(AppDelegate::kTagSelectArea);
    ASSERT_TRUE(item && item->isEnabled());
    item->trigger();
    QPointer<SelectAreaWindow> overlay = visibleSelectAreaWindow();
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->selectionMode(), std::uint64_t(SelectAreaWindow::FreeArea));
    EXPECT_EQ(overlay->selectedArea(), selected->selectedArea());
    typeIntoOverlay(overlay, Qt::Key_Escape);
    EXPECT_TRUE(vktest::waitUntil([&] { return overlay.isNull(); }, 2000));
}

TEST(AppFoldersTest, FoldersAreMadeWithTheirParents)
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    ASSERT_FALSE(data.isEmpty());
    QDir(data).removeRecursively();
    const QString projects = AppFolders::vortiqProjectsPath();
    EXPECT_EQ(projects, QDir(data).filePath("Vortiq Kelvane/Projects"));
    EXPECT_TRUE(QFileInfo(projects).isDir());
    const QString caches = AppFolders::vortiqCachesPath();
    EXPECT_TRUE(caches.endsWith("/Vortiq Kelvane"));
    EXPECT_TRUE(QFileInfo(caches).isDir());
}

TEST(AppFoldersTest, APlainFileInTheWayIsAnError)
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    ASSERT_TRUE(QDir().mkpath(data));
    const QString support = QDir(data).filePath("Vortiq Kelvane");
    QDir(support).removeRecursively();
    QFile file(support);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a folder");
    file.close();
    EXPECT_TRUE(AppFolders::vortiqApplicationSupportPath().isNull());
    EXPECT_TRUE(AppFolders::vortiqProjectsPath().isNull());
    QString reason;
    EXPECT_FALSE(AppFolders::makeFolder(support + "/Projects", &reason));
    EXPECT_TRUE(reason.contains("not a folder")) << qPrintable(reason);
    // The file is left as it was.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("not a folder"));
    file.close();
    QFile::remove(support);

    // The movies folder falls back to the videos folder itself.
    const QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    ASSERT_TRUE(QDir().mkpath(videos));
    const QString moviesFolder = QDir(videos).filePath("Vortiq Kelvane");
    QDir(moviesFolder).removeRecursively();
    QFile blocker(moviesFolder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_EQ(AppFolders::vortiqMoviesPath(), videos);
    QFile::remove(moviesFolder);
    EXPECT_EQ(AppFolders::vortiqMoviesPath(), moviesFolder);
}

} // namespace

// The preferences window from its menu item and by page, and the General
// tab: while it is shown a capture-guide change redraws the guide through the
// recording controller; once it is gone, changes do not come through it.
TEST_F(AppShellTest, PreferencesOpenOnAPageAndTheGeneralTabRedrawsTheGuideWhileShown)
{
    plat::UserDefaults &store = plat::UserDefaults::standardUserDefaults();
    store.removeObjectForKey(kLastSelectedPreferencesTab);
    store.removeObjectForKey(kCaptureGuideWidth);
    store.removeObjectForKey(kCaptureGuideColorIdle);
    delegate->applicationDidFinishLaunching();
    delegate->menuItemWithTag(AppDelegate::kTagPreferences)->trigger();
    PreferencesWindowController *preferences = delegate->preferencesController();
    ASSERT_TRUE(vktest::waitUntil([&] { return preferences->window()->isVisible(); }));
    const auto &tabs = preferences->contentViewController();
    EXPECT_EQ(tabs->selectedTabIdentifier(), "general");
    delegate->showPreferencesTabWithIdentifier(QStringLiteral("logging"));
    EXPECT_EQ(tabs->selectedTabIdentifier(), "logging");
    delegate->showPreferencesTabWithIdentifier(QStringLiteral("general"));
    vktest::spinEventLoop(50);

    auto general = std::dynamic_pointer_cast<GeneralPreferencesTabController>(tabs->tabViewItems()[0].page);
    ASSERT_TRUE(general);
    general->captureGuideWidthSlider()->setValue(7);
    EXPECT_EQ(store.integerForKey(kCaptureGuideWidth), 7);
    EXPECT_TRUE(vktest::waitUntil([&] { return general->captureGuideWidthPixelLabel()->text() == "7px"; }));
    EXPECT_TRUE(vktest::waitUntil([&] { return recording->captureGuideUpdates > 0; }));

    // A colour chosen in the well is stored and redraws the guide.
    recording->captureGuideUpdates = 0;
    QTest::mouseClick(general->captureGuideIdleColorWell(), Qt::LeftButton);
    QColorDialog *chooser = nullptr;
    ASSERT_TRUE(vktest::waitUntil([&] {
        chooser = preferences->window()->findChild<QColorDialog *>(QStringLiteral("captureGuideColorChooser"));
        return chooser && chooser->isVisible();
    }));
    chooser->setCurrentColor(QColor(10, 200, 30));
    chooser->accept();
    EXPECT_EQ(VortiqKelvanePreferences::defaultController().captureGuideColorIdle(), QColor(10, 200, 30));
    EXPECT_EQ(general->captureGuideIdleColorWell()->color(), QColor(10, 200, 30));
    EXPECT_TRUE(vktest::waitUntil([&] { return recording->captureGuideUpdates > 0; }));

    // Another page shown: the General tab no longer passes changes on.
    delegate->showPreferencesTabWithIdentifier(QStringLiteral("warnings"));
    vktest::spinEventLoop(50);
    recording->captureGuideUpdates = 0;
    store.setInteger(3, kCaptureGuideWidth);
    vktest::spinEventLoop(100);
    EXPECT_EQ(recording->captureGuideUpdates, 0);

    preferences->close();
    EXPECT_FALSE(preferences->window()->isVisible());
    store.removeObjectForKey(kCaptureGuideWidth);
    store.removeObjectForKey(kCaptureGuideColorIdle);
    store.removeObjectForKey(kLastSelectedPreferencesTab);
}

// The preview pop-up offers the default output first and never the
// application-sound capture device, and follows the sound server's outputs
// while the tab is open.
TEST(GeneralPreferencesTabTest, ThePreviewPopUpFollowsTheOutputs)
{
    GeneralPreferencesTabController tab;
    tab.view()->show();
    vktest::spinEventLoop(50);
    QComboBox *popup = tab.popupPreviewDevice();
    const auto devices = GeneralPreferencesTabController::outputDevices();
    ASSERT_FALSE(devices.empty());
    EXPECT_TRUE(devices.front()->isEqual(AudioDevice::proxiedDefaultSystemOutput().get()));
    for (const auto &device : devices)
        EXPECT_FALSE(device->isApplicationAudioCaptureDevice()) << qPrintable(device->deviceName());
    ASSERT_EQ(popup->count(), int(devices.size()));

    const QString name = pulsetest::uniqueName(QStringLiteral("vk_prefs_output"));
    auto findSink = [&] {
        for (int index = 0; index < popup->count(); ++index)
            if (popup->itemData(index).toString().contains(name))
                return index;
        return -1;
    };
    {
        pulsetest::ScopedModule sink(pulsetest::nullSinkArguments(name));
        ASSERT_TRUE(sink.isLoaded());
        ASSERT_TRUE(vktest::waitUntil([&] { return findSink() >= 0; }, 10000)) << "a new output is offered";
        // Choosing it makes it the preview device.
        const int index = findSink();
        popup->setCurrentIndex(index);
        emit popup->activated(index);
        EXPECT_TRUE(GeneralPreferencesTabController::previewOutputDevice()->deviceUID().contains(name));
    }
    EXPECT_TRUE(vktest::waitUntil([&] { return findSink() < 0; }, 10000)) << "a removed output is no longer offered";
    EXPECT_EQ(popup->currentIndex(), 0) << "the default output is chosen when the preview device goes";
}
