#pragma once
// The root of the application shell. Launch creates, in a fixed order and
// once per process, the long-lived objects: the preferences, the global
// shortcuts, the presets, the recent recordings, the recording controller,
// the control panel, the software-update connection, the main window and the
// live preview. Quit asks for confirmation (encodings, a running or
// scheduled recording), stops a running recording and waits for its movie,
// waits for recent recordings still loading and stores the settings.
//
// The recording controller, the recent recordings, the software update and
// the preview window are reached through the launch services the delegate is
// given (AppShellServices.h); a service not given is skipped at launch and
// logged once.
//
// Threads: the main thread. The wait for loading recordings polls on a
// main-thread timer.
#include "VortiqKelvaneAppExport.h"

#include "Platform/Foundation/Error.h"

#include "Shortcuts/GlobalShortcutTarget.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/ObservationToken.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <QtCore/QVariantMap>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class AppRecentRecordings;
class Preset;
class AppRecordingController;
class ControlPanelWindowController;
class DeveloperStatisticsWindowController;
class EditingViewController;
class EditingWindowController;
class Project;
class GlobalShortcuts;
class FeedbackViewController;
class PreferencesWindowController;
class ProgressSheetController;
class QInputEvent;
class QMenu;
class QTimer;
class RecentRecording;
class VortiqMainWindowController;
namespace plat {
class UndoManager;
}

class VORTIQKELVANEAPP_EXPORT AppDelegate : public GlobalShortcutTarget
{
public:
    enum class TerminateReply { Cancel, Now, Later };

    // The launch steps, numbered as they run.
    enum LaunchStep : int {
        kStepPreferences = 1,
        kStepColorPanel = 2,
        kStepHotKeys = 3,
        kStepLaunchTime = 4,
        kStepPresets = 5,
        kStepRecentRecordings = 6,
        kStepRecordingController = 7,
        kStepControlPanelTitle = 8,
        kStepControlPanel = 9,
        kStepRegisterControlPanel = 10,
        kStepShowControlPanel = 11,
        kStepSoftwareUpdate = 12,
        kStepMainWindow = 13,
        kStepPreview = 14
    };

    struct Services
    {
        std::function<std::shared_ptr<AppRecordingController>()> recordingController;
        std::function<std::shared_ptr<AppRecentRecordings>()> recentRecordings;
        // Connects the outside software updater (once).
        std::function<void()> connectSoftwareUpdate;
        // Shows the live preview window unless docked and switches the preview.
        std::function<void()> setupPreviewWindow;
        // Launch work that the main window's first showing need not wait
        // for: run once, after the window's first paint (the preview
        // window's panels).
        std::function<void()> afterMainWindowFirstPaint;
        // The preview window closes its panels: the main window goes away.
        std::function<void()> mainWindowIsBeingHidden;
        // The main window comes back from the editor (the preview window
        // comes to the front unless docked).
        std::function<void()> mainWindowIsBeingRestored;
        // The live preview is docked in or detached from the main window.
        std::function<void()> togglePreviewAttachment;
        // A software update is being installed.
        std::function<bool()> softwareUpdateInProgress;
        // The menu command that checks for updates, with the user.
        std::function<void()> checkForUpdates;
        // A modifier key went down or up over the main window: the live
        // scene hears it.
        std::function<void(QInputEvent *event)> mainWindowFlagsChanged;
    };

    // Menu item tags.
    enum MenuTag : int {
        kTagPreferences = 100,
        kTagCheckForUpdates = 106,
        kTagAudioCaptureDriver = 107,
        kTagStartRecording = 200,
        kTagStopRecording = 201,
        kTagAbortRecording = 202,
        kTagPauseRecording = 203,
        kTagRetakeRecording = 204,
        kTagCameraFullScreen = 205,
        kTagCameraPictureInPicture = 206,
        kTagCameraHidden = 207,
        kTagSelectArea = 406,
        kTagEditMostRecentRecording = 419,
        kTagSimpleMode = 700,
        kTagAdvancedMode = 701,
        kTagTogglePreview = 702,
        kTagRecentRecordings = 703,
        kTagFirstAdvancedTab = 704, // 704 to 709: the six tabs of advanced mode
        kTagToggleControlPanel = 710,
        kTagRecordingWindow = 800,
        kTagDeveloperWindow = 801,
        kTagAbout = 900,
        kTagSendToSupport = 901
    };
    static const QList<int> &mainWindowOnlyTags();
    static const QList<int> &editingOnlyTags();

    // Runs an alert: message, informative text and buttons in order; answers
    // the response code (1000 for the first button). Tests answer alerts here.
    using AlertRunner =
        std::function<int(const QString &message, const QString &informative, const QStringList &buttons)>;
    // Told the final answer of a termination that was answered "later".
    using TerminationReplyHandler = std::function<void(bool quit)>;

    static const QString kControlPanelTitleKey; // "Vortiq Kelvane Control Panel"
    static const QString kErrorDomain; // "Vortiq Kelvane"
    static constexpr int kLoadingPollMilliseconds = 250;

    explicit AppDelegate(Services services = {});
    ~AppDelegate() override;
    AppDelegate(const AppDelegate &) = delete;
    AppDelegate &operator=(const AppDelegate &) = delete;

    // Process-wide switches, once before the application runs.
    static void initializeProcess();

    // The launch sequence; a second call does nothing.
    void applicationDidFinishLaunching();
    void continueLaunching();
    // The steps that ran, in order.
    const std::vector<int> &launchStepsRun() const { return m_stepsRun; }

    TerminateReply applicationShouldTerminate();
    void applicationWillTerminate();
    bool applicationShouldTerminateAfterLastWindowClosed() const { return false; }
    // Shows the main window when it is closed and nothing records; always false.
    bool applicationShouldHandleReopen(bool hasVisibleWindows);
    // Files opened with the application (from the command line or handed
    // over by a second start): queued, and opened together half a second
    // after the last request. Movies not yet listed join the recent
    // recordings, announced by one alert.
    bool applicationOpenFiles(const QStringList &paths);
    void queueFilesForOpen(const QStringList &paths);
    void openQueuedFiles();
    const QSet<QString> &filesToOpen() const { return m_filesToOpen; }
    static constexpr int kOpenFilesDelayMs = 500;

    void setAlertRunner(AlertRunner runner) { m_alertRunner = std::move(runner); }
    void setTerminationReplyHandler(TerminationReplyHandler handler) { m_replyHandler = std::move(handler); }

    QDateTime launchTime() const { return m_launchTime; }
    bool isTerminating() const { return m_isTerminating; }
    bool terminationPending() const { return m_terminationPending; }

    // The application's folders (AppFolders).
    QString vortiqApplicationSupportPath() const;
    QString vortiqMoviesPath() const;
    QString vortiqProjectsPath() const;
    QString vortiqCachesPath() const;

    // Every error the application shows passes through here: unless it has a
    // recovery attempter of its own it gets the options "OK" and "Send to
    // Support" (the second composes a support mail about it), its chain of
    // reasons as its description, and the domain "Vortiq Kelvane" when it has
    // none.
    plat::ErrorPtr willPresentError(const plat::ErrorPtr &error) const;
    // Shows the error as an alert with its options and tells its recovery
    // attempter which one was chosen.
    void presentError(const plat::ErrorPtr &error);

    void showMainWindow();
    // The main window is closing (by the user, or as the editor comes):
    // the preview is told, the presets and the recent recordings are saved,
    // and the sound playthrough stops when the preferences ask and nothing
    // records.
    void mainWindowWillClose();
    VortiqMainWindowController *mainWindowController() const { return m_mainWindowController.get(); }
    const std::shared_ptr<ControlPanelWindowController> &controlPanelController() const { return m_controlPanel; }
    const std::shared_ptr<AppRecordingController> &recordingController() const { return m_recording; }
    const std::shared_ptr<AppRecentRecordings> &recentRecordings() const { return m_recent; }
    GlobalShortcuts *globalShortcuts() const { return m_shortcuts.get(); }
    ProgressSheetController *waitingForRecordingsToLoadController() const { return m_waitSheet.get(); }

    // --- Menus ---------------------------------------------------------------
    // The main menu: made with the delegate, shown in the main window's menu bar.
    const QList<QMenu *> &mainMenus() const { return m_menus; }
    QAction *menuItemWithTag(int tag) const;
    bool isInMainWindowMode() const;
    bool mainWindowIsOpen() const;
    bool isInSelectAreaMode() const;
    // Enabled or not (it may also hide the item or change its title); items
    // without a tag belong to other objects and are left alone.
    bool validateMenuItem(QAction *item);
    bool validateMenuItemForMainWindow(QAction *item);
    bool validateViewMenuItemForMainWindow(QAction *item);
    bool validateMenuItemForEditingWindow(QAction *item) const;
    void updateMenusForWindowMode();
    // Validates every item of the main menu (each menu also does on opening).
    void validateMenus();
    // A menu shortcut is live only while no global hot key holds it.
    void updateMenuShortcuts();

    void switchToBasicMode();
    void switchToAdvancedMode();
    void switchToAdvancedModeTab(QAction *sender);
    void togglePreviewWindow();
    void showRecordingSettingsWindow();
    // The outside audio capture driver's page: removing it when installed,
    // installing it otherwise.
    void installOrUninstallAudioCaptureDriver();
    // Re-encodes the newest recording that is not being encoded into a new
    // recent recording (nothing when every one is encoding).
    void editFirstRecording();
    // The developer statistics window: made on first use, kept for the run.
    void showDeveloperWindow();
    const std::shared_ptr<DeveloperStatisticsWindowController> &developerWindowController() const
    {
        return m_developerWindowController;
    }
    void toggleControlPanelCommand();
    // The preferences window, made on first use.
    PreferencesWindowController *preferencesController();
    void showPreferences();
    // The feedback form in a window of its own.
    void showFeedbackForm();
    // Shows the preferences window on the page with that identifier (an
    // identifier of no page leaves the page as it was).
    void showPreferencesTabWithIdentifier(const QString &identifier);
    // The tab index asked for last (the advanced tabs select it when they exist).
    int lastRequestedAdvancedTab() const { return m_lastRequestedTab; }
    QMenu *menuForTests(int index) const { return m_menus.value(index); }

    // GlobalShortcutTarget: the recording commands go to the recording controller.
    void startRecording(const plat::HotKey &sender) override;
    void stopRecording(const plat::HotKey &sender) override;
    void abortRecording(const plat::HotKey &sender) override;
    void pauseRecording(const plat::HotKey &sender) override;
    void retakeRecording(const plat::HotKey &sender) override;
    void fullScreenCamera(const plat::HotKey &sender) override;
    void pictureInPictureCamera(const plat::HotKey &sender) override;
    void hideCamera(const plat::HotKey &sender) override;
    // The free-area overlay for the selected preset (AppDelegateRecording.cpp),
    // with no recording starting or running and the main window current.
    void selectAreaForSelectedPreset(const plat::HotKey &sender) override;
    void toggleControlPanel(const plat::HotKey &sender) override;
    QAction *menuItemForShortcut(const QString &shortcutKey) override;

    // --- The editing window (AppDelegateEditing.cpp) -------------------------
    // Opens the recording in the editing window, loading its project first
    // when needed (a failed load is presented); nothing for null.
    void showEditingWindowForProject(const std::shared_ptr<RecentRecording> &recording);
    // Makes the editing window on the recording's loaded project, presents
    // the editor's error when it cannot open it, closes the control panel
    // and switches to the window.
    void showEditingWindow(const std::shared_ptr<RecentRecording> &recording, const std::shared_ptr<Project> &project);
    // The editor while its window is current, else null.
    std::shared_ptr<EditingViewController> editingViewController() const;
    const std::shared_ptr<EditingWindowController> &editingWindowController() const { return m_editingWindow; }
    // The newest recording in the editor (main-window mode, nothing recording).
    void editMostRecentRecording();
    // The main window's list of recent recordings, shown or closed.
    void showRecentRecordings();
    // The editor's menu item ran (its tag).
    void performEditingMenuCommand(QAction *item);
    // Undo and Redo of the current window: the editor's project while the
    // editor is current, else the live recording project of the main window.
    std::shared_ptr<plat::UndoManager> currentUndoManager() const;
    void undoInCurrentWindow();
    void redoInCurrentWindow();

    // --- After a recording (AppDelegateAfterRecording.cpp) -------------------
    // The final actions of the after-recording workflow. The editor and the
    // sharing services are wired in by the application; an action left empty
    // is logged and skipped.
    struct AfterRecordingActions
    {
        std::function<void()> recordingDoneAnimation;
        std::function<void(const std::shared_ptr<RecentRecording> &recording)> showEditingWindow;
        std::function<void(const QUrl &movie, const QString &serviceName)> share;
        std::function<bool(const QString &moviePath, const QVariantMap &application)> openWithApp;
    };
    void setAfterRecordingActions(AfterRecordingActions actions) { m_afterRecording = std::move(actions); }
    // Re-encode, then merge the sound, then the final action, as the
    // recording's preset asks; returns at once. A failed step ends it.
    void continueRecordingWorkflowUsingProject(const std::shared_ptr<RecentRecording> &recording);
    // Re-encodes the movie's video (a progress sheet can cancel it) and puts
    // the result in place of the movie; `completion` runs after success.
    void reencodeVideoTrack(const std::shared_ptr<RecentRecording> &recording, std::function<void()> completion);
    // Mixes the movie's sound down to two channels in place; `completion`
    // runs after success (also when nothing needed mixing).
    void mergeAudioTracks(const std::shared_ptr<RecentRecording> &recording, std::function<void()> completion);
    // Puts the new movie in place of the old one. Across file systems the old
    // movie is first moved aside beside itself, the new one copied in, and
    // the aside copy deleted (or moved back when the copy fails).
    static bool replaceProjectFile(const QString &oldPath, const QString &newPath, plat::ErrorPtr *error = nullptr);
    // The sheet of the running re-encode or merge, else null.
    const std::shared_ptr<ProgressSheetController> &afterRecordingSheet() const { return m_afterRecordingSheet; }
    // --- Record commands and pre-flight checks (AppDelegateRecording.cpp) ---
    // The record command: stops a recording running for more than 1.5 s,
    // else runs the checks and hands the preset to the recording controller.
    void startRecordingWithPreset(const std::shared_ptr<Preset> &preset);
    // True when recording may go on (each false has shown its alert).
    bool checkOutputDestination(const QString &folder, quint64 recordingSizeBytes);
    bool checkIOSDeviceForPreset(const Preset &preset);
    // A preset recording the computer's sound without the capture device:
    // true when the user records without it.
    bool checkApplicationAudioForPreset(const Preset &preset);
    bool warnAboutAccessibilityForPreset(const std::shared_ptr<Preset> &preset);
    bool warnAboutRecordingWhileEncoding();
    // The area-selection overlay for a preset that captures a display, in a
    // mode of SelectAreaWindow (a whole screen, one window, a free area); the
    // area chosen goes into the preset as one undoable change on its
    // project's undo manager. A cancel changes nothing.
    void showSelectAreaWindowForPreset(const std::shared_ptr<Preset> &preset, std::uint64_t selectionMode);
    // With no recording starting or running and the main window current:
    // the user chooses a free area, and a copy of the default preset records
    // it (the stored preset is left as it is). A default preset capturing a
    // device records at once.
    void selectAreaAndStartRecordingWithDefaultPreset();
    // The free bytes of the volume of a path (tests may replace the reader);
    // false with *error when they cannot be read.
    using FreeSpaceReader = std::function<bool(const QString &path, quint64 *freeBytes, plat::ErrorPtr *error)>;
    void setFreeSpaceReader(FreeSpaceReader reader) { m_freeSpaceReader = std::move(reader); }
    // Whether the process may watch input for key and click overlays.
    void setAccessibilityTrustedForTesting(std::optional<bool> trusted) { m_trustedForTesting = trusted; }

private:
    void runAfterRecordingFinalAction(const std::shared_ptr<RecentRecording> &recording);
    void presentAfterRecordingSheet(const std::shared_ptr<ProgressSheetController> &sheet);
    void stepRan(int step);
    int runAlert(const QString &message, const QString &informative);
    TerminateReply continueTermination();
    void afterRecordingStoppedForQuit();
    void sendAppTerminationReplyWhenRecordingsAreLoaded();
    void finishWaitingForRecordings();
    void reply(bool quit);
    void commandWithoutRecordingController(const char *command) const;
    void buildMainMenu();
    QAction *addMenuItem(QMenu *menu, const QString &title, int tag, std::function<void()> command);
    bool recordingStartingOrRunning() const;
    bool mainWindowHasSheet() const;
    void followStatusForMenus();

    Services m_services;
    AlertRunner m_alertRunner;
    TerminationReplyHandler m_replyHandler;
    std::vector<int> m_stepsRun;
    bool m_launched = false;
    bool m_isTerminating = false;
    bool m_terminationPending = false;
    QDateTime m_launchTime;
    std::unique_ptr<GlobalShortcuts> m_shortcuts;
    std::unique_ptr<PreferencesWindowController> m_preferencesController;
    std::shared_ptr<FeedbackViewController> m_feedbackForm;
    std::shared_ptr<DeveloperStatisticsWindowController> m_developerWindowController;
    QSet<QString> m_filesToOpen;
    QPointer<QTimer> m_openFilesTimer;
    std::shared_ptr<AppRecordingController> m_recording;
    std::shared_ptr<AppRecentRecordings> m_recent;
    std::shared_ptr<ControlPanelWindowController> m_controlPanel;
    std::unique_ptr<VortiqMainWindowController> m_mainWindowController;
    // The editing window while it is current.
    std::shared_ptr<EditingWindowController> m_editingWindow;
    void buildEditingMenus(QMenu *edit, QMenu *view);
    void closeEditingWindow();
    std::shared_ptr<ProgressSheetController> m_waitSheet;
    QPointer<QTimer> m_waitTimer;
    QList<QMenu *> m_menus;
    std::map<int, QAction *> m_itemsByTag;
    std::map<QString, QAction *> m_shortcutItems;
    bool m_mainWindowMode = false;
    int m_lastRequestedTab = -1;
    std::vector<plat::ObservationToken> m_menuTokens;
    // Problems with the presets file, shown to the user as they come.
    plat::ObservationToken m_presetProblems;
    bool m_showingPresetProblem = false;
    std::shared_ptr<bool> m_alive;
    AfterRecordingActions m_afterRecording;
    std::shared_ptr<ProgressSheetController> m_afterRecordingSheet;
    // The copy being re-encoded after a recording; released on the main
    // thread when its encode ends or is cancelled.
    std::shared_ptr<RecentRecording> m_reencodingCopy;
    FreeSpaceReader m_freeSpaceReader;
    std::optional<bool> m_trustedForTesting;
};
