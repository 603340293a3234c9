#include "App/AppDelegate.h"
#include "UI/Editing/EditingViewController.h"
#include "UI/Editing/EditingWindowController.h"

#include "App/AppFolders.h"
#include "App/AppShellServices.h"
#include "App/VortiqMainWindowController.h"
#include "Models/RecentRecordingSceneEncoder.h"
#include "Preferences/VortiqKelvanePreferences.h"
#include "Presets/PresetManager.h"
#include "ProgressSheet/ProgressSheetController.h"
#include "Shortcuts/GlobalShortcuts.h"
#include "Support/KelvaneErrorRecoveryAttempter.h"

#include "QLXAVFoundation/Source/Utils/QLXAVSystem.h"
#include "QLXShared/Source/Foundation/ErrorQLXAdditions.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXSharedEditing/Source/ControlPanel/ControlPanelGlue.h"
#include "QLXSharedEditing/Source/AVFConversion/AVFCompositionUtilities.h"
#include "QLXSharedEditing/Source/ControlPanel/ControlPanelWindowController.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/OSG/Utils/OSGUtils.h"
#include "QLXSharedModern/BlackWindow/QLXWindowTheme.h"
#include "QLXSharedModern/Classes/DiscreteGraphicsSanity.h"
#include "QLXSharedModern/Error/QLXError.h"
#include "QLXSharedModern/UI/NotifyingAlert.h"
#include "QLXSharedModern/ViewControllers/ViewController.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>
#include <QtGui/QWindow>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>

const QString AppDelegate::kControlPanelTitleKey = QStringLiteral("Vortiq Kelvane Control Panel");
const QString AppDelegate::kErrorDomain = QStringLiteral("Vortiq Kelvane");

AppRecordingController::~AppRecordingController() = default;
AppRecentRecordings::~AppRecentRecordings() = default;

namespace {

QString appDelegateTr(const QString &text)
{
    return QCoreApplication::translate("AppDelegate", text.toUtf8().constData());
}

int appDelegateRunNotifyingAlert(const QString &message, const QString &informative, const QStringList &buttons)
{
    NotifyingAlert alert;
    alert.setIcon(QMessageBox::Warning);
    alert.setMessageText(message);
    alert.setInformativeTextPlain(informative);
    for (const QString &title : buttons)
        alert.addButtonWithTitle(title);
    return alert.runModal();
}

// Runs an action once, in the main loop's turn after the window's first
// paint: Qt paints a top-level window while it handles the window's first
// expose, so the action is queued from there. A window that is not exposed
// within 10 s does not hold the action back any longer.
class AppDelegateFirstPaintWatch : public QObject
{
public:
    AppDelegateFirstPaintWatch(QWindow *window, std::function<void()> action)
        : QObject(window)
        , m_action(std::move(action))
    {
        window->installEventFilter(this);
        QTimer::singleShot(kLatestMs, this, [this] { runSoon(); });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose && static_cast<QWindow *>(watched)->isExposed())
            runSoon();
        return false;
    }

private:
    static constexpr int kLatestMs = 10000;

    void runSoon()
    {
        if (m_queued)
            return;
        m_queued = true;
        parent()->removeEventFilter(this);
        QTimer::singleShot(0, this, [this] {
            const std::function<void()> action = std::move(m_action);
            deleteLater();
            action();
        });
    }

    std::function<void()> m_action;
    bool m_queued = false;
};

void appDelegateAfterFirstPaint(QWidget *window, const std::function<void()> &action)
{
    // A shown window has its platform window; without one nothing waits.
    if (QWindow *handle = window ? window->windowHandle() : nullptr)
        new AppDelegateFirstPaintWatch(handle, action);
    else
        QTimer::singleShot(0, action);
}

} // namespace

AppDelegate::AppDelegate(Services services)
    : m_services(std::move(services))
    , m_alertRunner(appDelegateRunNotifyingAlert)
    , m_alive(std::make_shared<bool>(true))
{
    buildMainMenu();
}

AppDelegate::~AppDelegate()
{
    *m_alive = false;
    if (m_waitTimer)
        delete m_waitTimer.data();
    delete m_openFilesTimer.data();
    m_menuTokens.clear();
    m_shortcuts.reset();
    m_mainWindowController.reset();
    for (QMenu *menu : std::as_const(m_menus))
        delete menu;
}

void AppDelegate::initializeProcess()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    plat::ErrorPtr error;
    if (!DiscreteGraphicsSanity::ensureDiscreteGraphics(&error))
        QLXLog(kQLXLogFlagWarning, kQLXLogAsync, "Could have problem, could not enable discrete graphics: %@",
               error ? error->localizedDescription() : QString());
    // This application's editing offers neither transitions nor markers.
    Project::setSupportsTransitions(false);
    Project::setSupportsMarkers(false);
    QLXWindowTheme::disableAllThemes();
    OSGUtils::initializeOSG();
    QLXAVSystem::optInToSeeingiOSDevicesAsCameras();
    // Re-encodes of recent recordings render through the scene encoder.
    RecentRecordingSceneEncoder::install();
}

void AppDelegate::stepRan(int step) { m_stepsRun.push_back(step); }

void AppDelegate::applicationDidFinishLaunching()
{
    if (m_launched)
        return;
    m_launched = true;

    VortiqKelvanePreferences::defaultController();
    stepRan(kStepPreferences);
    // Colour choosers show opacity: every colour well of the application
    // opens its chooser with the alpha channel (nothing process-wide to set).
    stepRan(kStepColorPanel);
    m_shortcuts = std::make_unique<GlobalShortcuts>(*this);
    m_shortcuts->setupRecordingHotKeys();
    stepRan(kStepHotKeys);
    m_launchTime = QDateTime::currentDateTime();
    stepRan(kStepLaunchTime);
    // What goes wrong with the presets file (an unreadable file kept aside,
    // a save that failed) is shown as it comes; the same problem again while
    // one is shown adds no second alert.
    m_presetProblems = plat::NotificationCenter::defaultCenter().addObserver(
        kPresetManagerProblemNotification, {}, [this](const plat::Notification &notification) {
            if (m_showingPresetProblem)
                return;
            m_showingPresetProblem = true;
            const QVariantMap info = notification.userInfo();
            const auto error = info.value(QStringLiteral("error")).value<plat::ErrorPtr>();
            m_alertRunner(info.value(QStringLiteral("message")).toString(),
                          error ? error->localizedDescription() : QString(), {appDelegateTr(QStringLiteral("OK"))});
            m_showingPresetProblem = false;
        });
    PresetManager::sharedManager();
    stepRan(kStepPresets);
    if (m_services.recentRecordings)
        m_recent = m_services.recentRecordings();
    else
        QLXLog(kQLXLogFlagWarning, kQLXLogAsync, "No recent recordings at launch");
    stepRan(kStepRecentRecordings);
    if (m_services.recordingController)
        m_recording = m_services.recordingController();
    else
        QLXLog(kQLXLogFlagWarning, kQLXLogAsync, "No recording controller at launch");
    stepRan(kStepRecordingController);
    const QString title = appDelegateTr(kControlPanelTitleKey);
    stepRan(kStepControlPanelTitle);
    const std::shared_ptr<KelvaneControlPanelDataSource> source = m_recording ? m_recording->controlPanelDataSource()
                                                                              : nullptr;
    if (source)
        m_controlPanel = ControlPanelWindowController::controlPanelControllerWithSource(source, title, true);
    stepRan(kStepControlPanel);
    if (m_recording && m_controlPanel)
        m_recording->registerControlPanel(m_controlPanel);
    stepRan(kStepRegisterControlPanel);
    if (m_controlPanel && ControlPanelGlue::isControlPanelVisible())
        m_controlPanel->show();
    stepRan(kStepShowControlPanel);
    followStatusForMenus();
    updateMenuShortcuts();
    continueLaunching();
}

void AppDelegate::continueLaunching()
{
    if (m_services.connectSoftwareUpdate)
        m_services.connectSoftwareUpdate();
    stepRan(kStepSoftwareUpdate);
    showMainWindow();
    stepRan(kStepMainWindow);
    if (m_services.setupPreviewWindow)
        m_services.setupPreviewWindow();
    stepRan(kStepPreview);
    if (m_services.afterMainWindowFirstPaint && m_mainWindowController)
        appDelegateAfterFirstPaint(m_mainWindowController->window(), m_services.afterMainWindowFirstPaint);
}

void AppDelegate::showMainWindow()
{
    // Leaving the editor: it cleans up (saving its last edits) and its
    // window goes.
    if (const auto editor = editingViewController())
        editor->cleanUp();
    if (m_editingWindow && m_services.mainWindowIsBeingRestored)
        m_services.mainWindowIsBeingRestored();
    if (!m_mainWindowController) {
        m_mainWindowController = std::make_unique<VortiqMainWindowController>();
        m_mainWindowController->setWindowWillCloseHandler([this] { mainWindowWillClose(); });
        m_mainWindowController->setFlagsChangedHandler(m_services.mainWindowFlagsChanged);
        m_mainWindowController->setRecentRecordings(m_recent);
        m_mainWindowController->setRecordingController(m_recording);
        QMenuBar *bar = m_mainWindowController->window()->menuBar();
        for (QMenu *menu : std::as_const(m_menus))
            bar->addMenu(menu);
    }
    closeEditingWindow();
    m_mainWindowController->showWindow();
    m_mainWindowMode = true;
    updateMenusForWindowMode();
    validateMenus();
    if (m_controlPanel && ControlPanelGlue::isControlPanelVisible())
        m_controlPanel->show();
}

void AppDelegate::mainWindowWillClose()
{
    // The preview window closes its panels; what the user set up is kept;
    // the sound goes back to normal unless a recording runs (one that only
    // waits for its start time does not count).
    if (m_services.mainWindowIsBeingHidden)
        m_services.mainWindowIsBeingHidden();
    plat::ErrorPtr error;
    if (!PresetManager::sharedManager().savePresets(&error))
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Could not save the presets as the main window closed: %@",
               error ? error->localizedDescription() : QString());
    if (m_recent)
        m_recent->saveRecentRecordings();
    if (m_recording && VortiqKelvanePreferences::defaultController().shouldSwitchBackAudioOnWindowClose()
        && (!m_recording->isStartingOrHasStartedRecording() || m_recording->recordingIsScheduledInTheFuture()))
        m_recording->turnOffAudioPlaythrough();
}

int AppDelegate::runAlert(const QString &message, const QString &informative)
{
    // "No" first: it is the default button.
    return m_alertRunner(appDelegateTr(message), appDelegateTr(informative),
                         {appDelegateTr(QStringLiteral("No")), appDelegateTr(QStringLiteral("Yes"))});
}

plat::ErrorPtr AppDelegate::willPresentError(const plat::ErrorPtr &error) const
{
    if (!error || error->recoveryAttempter())
        return error;
    QVariantMap userInfo = error->userInfo();
    const QString support = appDelegateTr(QStringLiteral("Send to Support"));
    if (!error->localizedRecoverySuggestion().isEmpty())
        userInfo.insert(plat::kLocalizedRecoverySuggestionKey, support);
    userInfo.insert(plat::kLocalizedRecoveryOptionsKey, QStringList {appDelegateTr(QStringLiteral("OK")), support});
    userInfo.insert(plat::kRecoveryAttempterKey,
                    QVariant::fromValue<plat::ErrorRecoveryAttempterPtr>(
                        KelvaneErrorRecoveryAttempter::attempterWithSupportOptionIndex(1)));
    if (const QString reasons = ErrorQLXAdditions::chainedReasons(*error); !reasons.isNull())
        userInfo.insert(plat::kLocalizedDescriptionKey, reasons);
    auto dressed = std::make_shared<QLXError>(error->domain().isEmpty() ? kErrorDomain : error->domain(), error->code(),
                                              userInfo);
    if (const auto *original = dynamic_cast<const QLXError *>(error.get()))
        dressed->takeCopyOfSupportValues(*original);
    return dressed;
}

void AppDelegate::presentError(const plat::ErrorPtr &error)
{
    const plat::ErrorPtr shown = willPresentError(error);
    if (!shown)
        return;
    QStringList options = shown->localizedRecoveryOptions();
    if (options.isEmpty())
        options << appDelegateTr(QStringLiteral("OK"));
    const int answer = m_alertRunner(shown->localizedDescription(), shown->localizedRecoverySuggestion(), options);
    const int index = answer - ModalAlert::kFirstButtonReturn;
    if (const auto attempter = shown->recoveryAttempter(); attempter && index >= 0 && index < options.size())
        attempter->attemptRecoveryFromError(shown, quint64(index));
}

AppDelegate::TerminateReply AppDelegate::applicationShouldTerminate()
{
    if (m_terminationPending)
        return TerminateReply::Later;
    if (m_recent && m_recent->recordingIsEncoding()) {
        const int answer = runAlert(QStringLiteral("Recording encoding"),
                                    QStringLiteral("Quitting will cancel any recordings that are currently encoding. "
                                                   "Are you sure you want to quit?"));
        if (answer != ModalAlert::kSecondButtonReturn)
            return TerminateReply::Cancel;
        m_recent->cancelAllEncodings();
    }
    if (m_recording && m_recording->isStartingOrHasStartedRecording()) {
        const bool scheduled = m_recording->recordingIsScheduledInTheFuture();
        const int answer = scheduled
                               ? runAlert(QStringLiteral("Recording scheduled"),
                                          QStringLiteral("There is currently a scheduled recording. Are you sure "
                                                         "you want to quit?"))
                               : runAlert(QStringLiteral("Recording in progress"),
                                          QStringLiteral("There is currently a recording in progress. Are you sure "
                                                         "you want to quit?"));
        if (answer != ModalAlert::kSecondButtonReturn)
            return TerminateReply::Cancel;
        // Quitting under a running recording would leave its movie without
        // its index: stop it, let the writer finish and the recording be
        // listed, then go on.
        m_terminationPending = true;
        const std::weak_ptr<bool> alive = m_alive;
        m_recording->stopRecordingForQuit([this, alive] {
            if (const auto live = alive.lock(); live && *live)
                afterRecordingStoppedForQuit();
        });
        return TerminateReply::Later;
    }
    return continueTermination();
}

AppDelegate::TerminateReply AppDelegate::continueTermination()
{
    if (m_recent && m_recent->isLoadingRecordings() && m_recent->numberOfRecentRecordings() > 0) {
        m_terminationPending = true;
        m_waitSheet = std::make_shared<ProgressSheetController>([] {});
        m_waitSheet->setSheetTitle(appDelegateTr(QStringLiteral("Just a moment, finishing up...")));
        m_waitSheet->hideCancelButton();
        if (m_mainWindowController && m_mainWindowController->isWindowVisible())
            m_mainWindowController->contentViewController()->presentViewControllerAsSheet(m_waitSheet);
        m_waitSheet->hideCancelButton();
        sendAppTerminationReplyWhenRecordingsAreLoaded();
        return TerminateReply::Later;
    }
    if (m_recording)
        m_recording->applicationWillQuit();
    return TerminateReply::Now;
}

void AppDelegate::afterRecordingStoppedForQuit()
{
    if (continueTermination() == TerminateReply::Now)
        reply(true);
}

void AppDelegate::sendAppTerminationReplyWhenRecordingsAreLoaded()
{
    if (m_waitTimer)
        return;
    m_waitTimer = new QTimer;
    m_waitTimer->setInterval(kLoadingPollMilliseconds);
    QObject::connect(m_waitTimer.data(), &QTimer::timeout, [this] {
        if (m_recent && m_recent->isLoadingRecordings()) {
            if (m_waitSheet)
                m_waitSheet->updateProgressPercentZeroToOne(m_recent->loadingProgress());
            return;
        }
        m_waitTimer->stop();
        m_waitTimer->deleteLater();
        finishWaitingForRecordings();
    });
    m_waitTimer->start();
}

void AppDelegate::finishWaitingForRecordings()
{
    if (m_waitSheet) {
        m_waitSheet->close();
        m_waitSheet.reset();
    }
    if (m_recent)
        m_recent->saveRecentRecordings();
    if (m_recording)
        m_recording->applicationWillQuit();
    reply(true);
}

void AppDelegate::reply(bool quit)
{
    m_terminationPending = false;
    if (m_replyHandler)
        m_replyHandler(quit);
}

void AppDelegate::applicationWillTerminate()
{
    // The editor's last edits are kept.
    if (const auto editor = editingViewController(); editor && editor->doSaveSoon())
        editor->saveEditsNow();
    if (m_services.mainWindowIsBeingHidden)
        m_services.mainWindowIsBeingHidden();
    if (m_mainWindowController)
        m_mainWindowController->saveWindowFrame();
    plat::UserDefaults::standardUserDefaults().synchronize();
    // A presets save still coalescing is made, and every one handed to the
    // writer reaches the disk before the process ends.
    if (PresetManager *presets = PresetManager::existingSharedManager())
        presets->finishSaving();
    m_isTerminating = true;
}

bool AppDelegate::applicationShouldHandleReopen(bool /*hasVisibleWindows*/)
{
    const bool windowOpen = m_mainWindowController && m_mainWindowController->isWindowVisible();
    const bool recording = m_recording && m_recording->isStartingOrHasStartedRecording();
    if (!windowOpen && !recording)
        showMainWindow();
    return false;
}

bool AppDelegate::applicationOpenFiles(const QStringList &paths)
{
    queueFilesForOpen(paths);
    return true;
}

void AppDelegate::queueFilesForOpen(const QStringList &paths)
{
    for (const QString &path : paths)
        m_filesToOpen.insert(path);
    // Requests within half a second are opened together.
    if (!m_openFilesTimer) {
        m_openFilesTimer = new QTimer;
        m_openFilesTimer->setSingleShot(true);
        m_openFilesTimer->setInterval(kOpenFilesDelayMs);
        QObject::connect(m_openFilesTimer.data(), &QTimer::timeout, m_openFilesTimer.data(),
                         [this] { openQueuedFiles(); });
    }
    m_openFilesTimer->start();
}

void AppDelegate::openQueuedFiles()
{
    if (m_filesToOpen.isEmpty())
        return;
    // Files handed over before launching has finished wait for it.
    if (!m_launched && m_openFilesTimer) {
        m_openFilesTimer->start();
        return;
    }
    int added = 0;
    if (m_recent)
        for (const QString &path : std::as_const(m_filesToOpen))
            if (UTIUtils::isFileAPublicMovie(path)
                && m_recent->addNewFromURLIfNotAlreadyExist(QUrl::fromLocalFile(path)))
                ++added;
    if (added > 0) {
        m_alertRunner(appDelegateTr(QStringLiteral("Added file(s) to recent recordings")),
                      appDelegateTr(QStringLiteral("Check the recent recordings list (top right of the UI). The new "
                                                   "file(s) will have been added there.")),
                      {appDelegateTr(QStringLiteral("OK"))});
        m_recent->saveRecentRecordings();
    }
    m_filesToOpen = QSet<QString>();
}

QString AppDelegate::vortiqApplicationSupportPath() const { return AppFolders::vortiqApplicationSupportPath(); }

QString AppDelegate::vortiqMoviesPath() const { return AppFolders::vortiqMoviesPath(); }

QString AppDelegate::vortiqProjectsPath() const { return AppFolders::vortiqProjectsPath(); }

QString AppDelegate::vortiqCachesPath() const { return AppFolders::vortiqCachesPath(); }

void AppDelegate::commandWithoutRecordingController(const char *command) const
{
    QLXLog(kQLXLogFlagWarning, kQLXLogAsync, "%@: no recording controller to take the command",
           QString::fromLatin1(command));
}

void AppDelegate::toggleControlPanel(const plat::HotKey &) { toggleControlPanelCommand(); }
