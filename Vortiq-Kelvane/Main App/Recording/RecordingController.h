#pragma once
// The application's one recording controller. For the whole run it owns the
// capture pipeline of the selected preset: the capture object (always
// running, also for the live preview), the audio output switcher, the
// playthrough controllers, the live recording scene and project, the queue of
// task series on which every change of recording state runs, and the state of
// the recording in progress.
//
// Recording status (recordingStatus, observable): 0 "Idle", 1 "Starting",
// 2 "Started", 3 "Paused", 4 "Succeeded", 5 "Canceled", 6 "Failed",
// 7 "Aborted" (5 and 7 are never set; 4 and 6 last only until the clean-up
// that follows them at once). "isRecording" and
// "isStartingOrHasStartedRecording" are announced with every status change;
// "isPaused" announces nothing of its own.
//
// The class is split into groups of methods, each in its own source file:
//   RecordingController.cpp          state, start-up, tear-down, queries, toggles
//   RecordingControllerCommands.cpp  start, stop, abort, pause, resume, retake
//   RecordingControllerSync.cpp      full preset sync, preset switch, preview
//                                    switch, return to the live preview
//   RecordingControllerSetup.cpp     capture-session set-up from the preset
//   RecordingControllerBegin.cpp     beginning a recording
//   RecordingControllerFinish.cpp    finishing a recording, clean-up
// Other groups (drawing timer and frame feed, live frames, live input
// overlays, audio, preset observation, control panel) add their own files;
// the methods of theirs that the series above call are declared below under
// "Neighbour groups".
//
// Ownership: the controller holds everything below strongly; every reference
// back to it is weak (the capture object's delegate, the status item, the
// blocks it hands out for longer). A task series holds the controller
// strongly until it has run.
//
// Threads: commands, task bodies (the series dispatch them synchronously to
// the main queue) and nearly every status change run on the main thread; the
// main thread never waits for the superQueue or a series. The capture
// object's callbacks arrive on its queues: they read the atomics below
// (status, session, switcher, playthroughs, start and pause times, grouping
// count, pending sync) and may call stopRecording() or recordingFailed(),
// which only read the status and queue series or hop to the main queue.
// m_stateMutex (a leaf) guards the few non-atomic values read off the main
// thread: the recording preset, the completion handler, the capture object's
// weak back-references and the last observed failure. It is never held while
// a series, a handler or the capture object is called.
#include "VortiqKelvaneAppExport.h"

#include "App/AppShellServices.h"
#include "MenuBar/StatusItemRecorder.h"
#include "Recording/CaptureGridTicks.h"
#include "Recording/SuperQueue.h"

#include "QLXAVFoundation/Source/Capture Impl/AbstractCaptureImpl.h"

#include "QLXSharedModern/Audio/Nodes/QLXAudioEngineNode.h"
#include "QLXSharedModern/MetadataRecorder/MetadataRecorder.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/HostClock.h"
#include "Platform/Foundation/Observable.h"
#include "Platform/Foundation/ObservationToken.h"
#include "Platform/Media/MediaTime.h"
#include "Platform/Media/SampleBuffer.h"
#include "Platform/Input/InputEvent.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <QtCore/QVariantMap>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class AudioDevice;
class MouseCursorDataSource;
class OSGProjectSceneFeedback;
class AudioDeviceSwitcher;
class AudioPlaythroughController;
class BackgroundReplacer;
class BasicSegment;
class BorderRectWindow;
class BufferSyphonFeeder;
class CameraPIPController;
class CaptureGuide;
class ControlPanelGlue;
class CountdownTimer;
class DOTGraphWindowController;
class KeypressStringConstuctor;
class MovingAverage;
class MovingAverageOverTime;
class Preset;
class PropertyAnimationTransaction;
class QLXAudioStreamBasicDescription;
class QLXAVAudioPlaythrough;
class QLXAVCaptureImpl;
class QLXDispatchTimer;
class QLXVector3;
class QObject;
class QTimer;
class RealtimeMetadataRecorder;
class RealtimeMouseCursorManager;
class RecentRecording;
class RecordingAudioSetup;
class RecordingControlPanelSource;
class RecordingMessageWindow;
class RecordingSceneAndProject;
class ScheduledKelvaneRecording;
class SuperQueueSeries;
namespace plat {
class Sound;
}

class VORTIQKELVANEAPP_EXPORT RecordingController : public plat::Observable,
                                                    public AppRecordingController,
                                                    public StatusItemRecorder,
                                                    public QLXAVCaptureDelegate,
                                                    public std::enable_shared_from_this<RecordingController>
{
    struct ConstructionKey
    {
        explicit ConstructionKey() = default;
    };

public:
    // --- Statuses --------------------------------------------------------
    enum RecordingStatus : qint32 {
        kRecordingStatusIdle = 0,
        kRecordingStatusStarting = 1,
        kRecordingStatusStarted = 2,
        kRecordingStatusPaused = 3,
        kRecordingStatusSucceeded = 4,
        kRecordingStatusCanceled = 5,
        kRecordingStatusFailed = 6,
        kRecordingStatusAborted = 7
    };
    // The status's text ("Idle" … "Aborted"); a null string outside 0-7.
    static QString descriptionForRecordingStatus(qint32 status);

    // Observable keys.
    static const QString kRecordingStatusKey; // "recordingStatus"
    static const QString kIsRecordingKey; // "isRecording"
    static const QString kIsStartingOrHasStartedRecordingKey; // "isStartingOrHasStartedRecording"
    static const QString kCameraPositionKey; // "cameraPosition"

    // Series and task names.
    static const QString kStartRecordingSeries; // "startRecording"
    static const QString kStopRecordingSeries; // "stop recording"
    static const QString kAbortingRecordingSeries; // "aborting recording"
    static const QString kPauseRecordingSeries; // "pause recording"
    static const QString kResumeRecordingSeries; // "resume recording"
    static const QString kRetakeRecordingSeries; // "retake recording"
    static const QString kSyncCurrentPresetSeries; // "sync current preset"
    static const QString kSwitchAndSyncPresetSeries; // "switch & sync preset"
    static const QString kRestartPreviewSeries; // "restart preview"

    // Seconds of the countdown before writing begins.
    static constexpr int kCountdownTime = 3;
    // How long the capture object waits for the first frames of the input
    // the movie needs.
    static constexpr double kExpectationTimeoutSeconds = 3.0;

    // Blocks handed to startRecording().
    using Handler = std::function<void(bool success, const plat::ErrorPtr &error)>;
    using RecordingCompletionHandler = std::function<void(
        bool success, const std::shared_ptr<RecentRecording> &recording, const plat::ErrorPtr &error)>;

    // --- Alerts ------------------------------------------------------------
    // Every alert of the controller goes through one runner (tests answer it):
    // the answer is the button's response (1000 for the first button added),
    // and *suppressed the state of the suppression check box when it is shown.
    enum class AlertStyle { Informational, Warning, Critical };
    struct Alert
    {
        AlertStyle style = AlertStyle::Informational;
        QString message;
        QString informative;
        QStringList buttons;
        bool showsSuppressionButton = false;
    };
    using AlertRunner = std::function<int(const Alert &alert, bool *suppressed)>;
    // The runner all alerts of recording go through; the default shows a
    // NotifyingAlert. An empty runner restores the default.
    static void setAlertRunner(AlertRunner runner);
    static int runAlert(const Alert &alert, bool *suppressed = nullptr);
    // Errors shown to the user (the application's error presentation; tests
    // may replace it). An empty presenter restores the default.
    using ErrorPresenter = std::function<void(const plat::ErrorPtr &error)>;
    static void setErrorPresenter(ErrorPresenter presenter);
    static void presentError(const plat::ErrorPtr &error);

    // --- Creation and tear-down -------------------------------------------
    // The one instance, made on first use (thread-safe).
    static std::shared_ptr<RecordingController> sharedController();
    // Whether the shared instance was made already (it is not made by asking).
    static bool hasSharedController();
    // Drops the shared instance (its tear-down must have run); the next
    // sharedController() makes a new one. For tests and the end of the run.
    static void releaseSharedController();

    // A controller not stored as the shared one; start-up has run. Without
    // followSelectedPreset the last start-up step (following the preset
    // manager's selection and the screens) is left out, for tests that give
    // the controller its recording preset by hand.
    static std::shared_ptr<RecordingController> create(bool followSelectedPreset = true);
    RecordingController(ConstructionKey);
    ~RecordingController() override;
    RecordingController(const RecordingController &) = delete;
    RecordingController &operator=(const RecordingController &) = delete;

    // Process-wide switches, once before the first controller is made.
    static void initialize();
    // Ends the input-event recorder; called when the application terminates.
    void applicationWillQuit() override;
    // Full tear-down: cancels every series, waits for them on a background
    // queue, then tears the pipeline down on the main queue and calls the
    // block (may be empty) there.
    void asyncCleanUp(std::function<void()> done);

    // --- Status --------------------------------------------------------------
    qint32 recordingStatusValue() const { return m_recordingStatus.load(); }
    int recordingStatus() const override { return m_recordingStatus.load(); }
    void setRecordingStatus(qint32 status);
    bool isPaused() const override;
    bool isRecording() const override;
    bool isStartingOrHasStartedRecording() const override;
    QStringList keyPathsForValuesAffectingValueForKey(const QString &key) const override;

    // --- Queries ---------------------------------------------------------
    plat::MediaTime recordingDuration() const;
    QString captureSummary() const;
    bool recordingIsScheduledInTheFuture() const override;
    bool recordingCamera() const override;
    bool iOSDeviceScreenIsAvailable() const;
    bool isSceneOffline() const;
    // The capture object as the application's capture implementation.
    std::shared_ptr<QLXAVCaptureImpl> qlxCaptureImpl() const;
    // Whether anything needs the pictures of display and camera now.
    bool sessionNeedsVisuals() const;

    // --- Toggles (diagnostic actions) -------------------------------------
    void toggleReplaceDesktopBackground();
    void toggleOpenGLAlpha();
    void toggleOffline();
    // The live project's selection changed: the preview's properties window
    // follows it (on the main thread).
    void selectedSegmentsChanged();

    // --- Properties (plain accessors) -------------------------------------
    // Task series.
    const std::shared_ptr<SuperQueue> &superQueue() const { return m_superQueue; }
    // Capture pipeline, owned for the whole run (atomic).
    std::shared_ptr<AbstractCaptureImpl> recordingSession() const;
    void setRecordingSession(const std::shared_ptr<AbstractCaptureImpl> &session);
    std::shared_ptr<AudioDeviceSwitcher> audioDeviceSwitcher() const;
    void setAudioDeviceSwitcher(const std::shared_ptr<AudioDeviceSwitcher> &switcher);
    std::shared_ptr<AudioPlaythroughController> audioInputDevicePlaythroughController() const;
    void setAudioInputDevicePlaythroughController(const std::shared_ptr<AudioPlaythroughController> &controller);
    std::shared_ptr<QLXAVAudioPlaythrough> iosAudioPlaythroughController() const;
    void setIosAudioPlaythroughController(const std::shared_ptr<QLXAVAudioPlaythrough> &playthrough);
    // Monitor object to its level callback, kept by the audio set-up (called
    // on the queue on which the capture object reports levels).
    using AudioLevelCallback = std::function<void(const std::vector<std::shared_ptr<AudioDevice>> &devices)>;
    void setAudioLevelMonitor(const std::shared_ptr<void> &monitor, AudioLevelCallback callback);
    void removeAudioLevelMonitor(const std::shared_ptr<void> &monitor);
    std::size_t audioLevelMonitorCount() const;
    // Live scene.
    // Read on the capture queues as well (guarded by m_stateMutex).
    std::shared_ptr<RecordingSceneAndProject> recordingSceneAndProject() const;
    void setRecordingSceneAndProject(const std::shared_ptr<RecordingSceneAndProject> &scene);
    bool recordingPreviewEnabled() const { return m_recordingPreviewEnabled.load(); }
    // What the live preview window is told when the live scene's view changes.
    struct PreviewWindow
    {
        // The live scene's host view (null: gone); false with *error refuses it.
        std::function<bool(QObject *hostView, plat::ErrorPtr *error)> osgPreviewHostViewChanged;
        std::function<void()> updatePropertiesWindowWithSelectedObjects;
        // The live scene was drawn (its selection may have changed); main thread.
        std::function<void()> osgProjectSceneRedrawCompleted;
    };
    const std::shared_ptr<PreviewWindow> &previewWindow() const { return m_previewWindow; }
    void setPreviewWindow(const std::shared_ptr<PreviewWindow> &window) { m_previewWindow = window; }
    // Preset sync.
    std::shared_ptr<Preset> recordingPreset() const;
    void setRecordingPreset(const std::shared_ptr<Preset> &preset);
    qint8 presetModificationGroupingCount() const { return m_presetModificationGroupingCount.load(); }
    bool pendingSync() const { return m_pendingSync.load(); }
    // Recording in progress.
    QDateTime recordingStartDate() const { return m_recordingStartDate; }
    QUrl recordingOutputURL() const { return m_recordingOutputURL; }
    std::shared_ptr<ScheduledKelvaneRecording> recordingSchedule() const { return m_recordingSchedule; }
    RecordingCompletionHandler recordingCompletionHandler() const;
    void setRecordingCompletionHandler(RecordingCompletionHandler handler);
    plat::MediaTime recordingStartTimeInHostTime() const;
    void setRecordingStartTimeInHostTime(const plat::MediaTime &time);
    plat::MediaTime recordingPauseTimeInHostTime() const;
    void setRecordingPauseTimeInHostTime(const plat::MediaTime &time);
    plat::ErrorPtr recordingFailedLastObservedError() const;
    const std::shared_ptr<CountdownTimer> &countdownTimer() const { return m_countdownTimer; }
    // Writer feed and measurements (used by the drawing timer's group).
    bool canSendFramesToEncoder() const { return m_canSendFramesToEncoder.load(); }
    void setCanSendFramesToEncoder(bool can) { m_canSendFramesToEncoder.store(can); }
    std::shared_ptr<BufferSyphonFeeder> encodingFeeder() const;
    void setEncodingFeeder(const std::shared_ptr<BufferSyphonFeeder> &feeder);
    // The processed sound's format, as the audio set-up made its graph (or
    // as set here); none without an audio set-up.
    std::shared_ptr<const QLXAudioStreamBasicDescription> formatForEncoder() const;
    void setFormatForEncoder(std::shared_ptr<const QLXAudioStreamBasicDescription> format);
    plat::MediaTime lastBufferPresentationTime() const;
    void setLastBufferPresentationTime(const plat::MediaTime &time);
    plat::MediaTime firstMicrophoneSyphonTime() const;
    void setFirstMicrophoneSyphonTime(const plat::MediaTime &time);
    plat::MediaTime microphoneSyphonTimeIncrement() const;
    void setMicrophoneSyphonTimeIncrement(const plat::MediaTime &time);
    const std::shared_ptr<MovingAverageOverTime> &encodingRateAverage() const { return m_encodingRateAverage; }
    const std::shared_ptr<MovingAverageOverTime> &incomingFrameRateAverage() const
    {
        return m_incomingFrameRateAverage;
    }
    const std::shared_ptr<MovingAverageOverTime> &drawRateAverage() const { return m_drawRateAverage; }
    const std::shared_ptr<MovingAverage> &osgDrawTimeAverage() const { return m_osgDrawTimeAverage; }
    const std::shared_ptr<MovingAverage> &bufferCreationFromOSGAverage() const
    {
        return m_bufferCreationFromOSGAverage;
    }
    QDateTime averageReportingTimer() const { return m_averageReportingTimer; }
    void setAverageReportingTimer(const QDateTime &date) { m_averageReportingTimer = date; }
    const std::shared_ptr<QLXDispatchTimer> &drawingTimer() const { return m_drawingTimer; }
    void setDrawingTimer(const std::shared_ptr<QLXDispatchTimer> &timer) { m_drawingTimer = timer; }
    // Last frame per iOS device (unique ID), guarded by m_stateMutex.
    plat::SampleBufferPtr lastIOSDeviceFrame(const QString &deviceID) const;
    void setLastIOSDeviceFrame(const QString &deviceID, const plat::SampleBufferPtr &frame);
    std::size_t lastIOSDeviceFrameCount() const;
    // Live input.
    const std::shared_ptr<RealtimeMetadataRecorder> &metadataRecorder() const { return m_metadataRecorder; }
    const std::shared_ptr<RealtimeMouseCursorManager> &mouseCursorManager() const { return m_mouseCursorManager; }
    void setMouseCursorManager(const std::shared_ptr<RealtimeMouseCursorManager> &manager)
    {
        m_mouseCursorManager = manager;
    }
    const std::shared_ptr<KeypressStringConstuctor> &keypressConstructor() const { return m_keypressConstructor; }
    void setKeypressConstructor(const std::shared_ptr<KeypressStringConstuctor> &constructor)
    {
        m_keypressConstructor = constructor;
    }
    const std::shared_ptr<const plat::Sound> &mouseClickDownSound() const { return m_mouseClickDownSound; }
    const std::shared_ptr<const plat::Sound> &mouseClickUpSound() const { return m_mouseClickUpSound; }
    bool mouseClickSoundsEnabled() const { return m_mouseClickSoundsEnabled.load(); }
    void setMouseClickSoundsEnabled(bool enabled) { m_mouseClickSoundsEnabled.store(enabled); }
    // Camera picture-in-picture.
    int cameraPosition() const override { return m_cameraPosition.load(); }
    void setCameraPosition(qint32 position);
    std::shared_ptr<QLXVector3> cameraPIPScale() const { return m_cameraPIPScale; }
    void setCameraPIPScale(const std::shared_ptr<QLXVector3> &scale) { m_cameraPIPScale = scale; }
    std::shared_ptr<QLXVector3> cameraPIPTranslation() const { return m_cameraPIPTranslation; }
    void setCameraPIPTranslation(const std::shared_ptr<QLXVector3> &t) { m_cameraPIPTranslation = t; }
    std::shared_ptr<QLXVector3> cameraPIPRotation() const { return m_cameraPIPRotation; }
    void setCameraPIPRotation(const std::shared_ptr<QLXVector3> &r) { m_cameraPIPRotation = r; }
    float cameraPIPOpacity() const { return m_cameraPIPOpacity; }
    void setCameraPIPOpacity(float opacity) { m_cameraPIPOpacity = opacity; }
    // The camera move that runs (0.5 s), or null.
    std::shared_ptr<PropertyAnimationTransaction> cameraAnimationTransaction() const;
    // The camera's picture-in-picture helper the camera group works through.
    const std::shared_ptr<CameraPIPController> &cameraPIPController() const { return m_cameraPIP; }
    // Windows and helpers.
    const std::shared_ptr<ControlPanelGlue> &controlPanelGlue() const { return m_controlPanelGlue; }
    void setControlPanelGlue(const std::shared_ptr<ControlPanelGlue> &glue) { m_controlPanelGlue = glue; }
    const std::shared_ptr<BackgroundReplacer> &desktopReplacer() const { return m_desktopReplacer; }
    BorderRectWindow *captureGuideWindow() const;
    const std::shared_ptr<CaptureGuide> &captureGuide() const { return m_captureGuide; }
    RecordingMessageWindow *messageWindow() const;
    void setMessageWindow(RecordingMessageWindow *window);
    const std::shared_ptr<DOTGraphWindowController> &dotGraphWindow() const { return m_dotGraphWindow; }
    const std::shared_ptr<QLXDispatchTimer> &dotUpdateTimer() const { return m_dotUpdateTimer; }
    const plat::ObservationToken &screenChangeObserver() const { return m_screenChangeObserver; }
    void setScreenChangeObserver(plat::ObservationToken token) { m_screenChangeObserver = std::move(token); }
    // The application-sound half of the audio set-up.
    const std::shared_ptr<RecordingAudioSetup> &audioSetup() const { return m_audioSetup; }

    // --- Recording commands (RecordingControllerCommands.cpp) -------------
    void startRecording(const std::shared_ptr<Preset> &preset, Handler handler,
                        RecordingCompletionHandler recordingCompletionHandler);
    void stopRecording();
    void abortRecording();
    void _abortRecording();
    void pauseRecording();
    void resumeRecording();
    void retakeRecording();
    // abort: true for abort, false for retake; true when the command may go on.
    bool confirmAbortOrRetake(bool abort);
    // Cancels the series that runs now.
    void abortCurrentSeries();

    // --- Preset sync (RecordingControllerSync.cpp) -------------------------
    std::shared_ptr<SuperQueueSeries> __fullSyncCurrentPresetUsingOptionalSeries(
        std::shared_ptr<SuperQueueSeries> series, bool offline);
    bool setupRecordingSceneProject(bool offline, plat::ErrorPtr *error = nullptr);
    void switchPresetsAndSyncState(const std::shared_ptr<Preset> &preset, Handler whenDoneCall);
    void setRecordingPreviewEnabled(bool enabled, Handler handler);
    void beginPresetModificationGrouping() override;
    void endPresetModificationGrouping() override;
    void returnFromOfflineMode(const std::shared_ptr<Preset> &preset);

    // --- Capture-session set-up (RecordingControllerSetup.cpp) -----------
    void setupRecordingSessionForCurrentPreset(Handler handler, bool offline);
    void setRecordingSessionScreenForPreset(const std::shared_ptr<Preset> &preset, Handler handler);
    void setRecordingSessionIOSDeviceOffline(bool offline, Handler handler);
    void setRecordingSessionCameraOffline(bool offline, Handler handler);
    void setupRecordingSessionMicAudioSettingsOffline(bool offline, Handler handler);
    QVariantMap fullySpecifiedAVFAudioForMic(plat::ErrorPtr *error = nullptr) const;
    QVariantMap fullySpecifiedAVFAudioForAppAudio(plat::ErrorPtr *error = nullptr) const;

    // --- Beginning a recording (RecordingControllerBegin.cpp) -------------
    void setupInternalRecordingStateFor(const std::shared_ptr<Preset> &preset, bool offline);
    void resetMetadataRecorderForPreset(const std::shared_ptr<Preset> &preset);
    void resetMetadataRecorder() override;
    void sortOutDesktopHiding(bool switchOff, Handler completionHandler);
    void hideDesktopAndIcons(const std::shared_ptr<Preset> &preset, Handler completionHandler);
    void startCountdownTimer(Handler handler);
    static constexpr int countdownTime() { return kCountdownTime; }
    bool beginRecordingAfterCountdownFinished(const std::shared_ptr<SuperQueueSeries> &series,
                                              plat::ErrorPtr *error = nullptr);
    void playHintSound();
    // Each start of writing and each abort takes a new number; the writer's
    // start answer carries the number its start took, and an answer whose
    // number is no longer current (an abort came between) changes nothing.
    quint64 recordingGeneration() const { return m_recordingGeneration.load(); }
    // The writer's start answer, on the main thread.
    void recordingStarted(quint64 generation, const QUrl &location, bool success, const plat::ErrorPtr &error,
                          const SuperQueueSeries::Completion &fence);
    // Writes the live scene graph to a .osg file in the Desktop folder.
    void dumpSceneGraph();
    // A window with the picture of the microphone's sound graph, redrawn
    // that many times a second (0 or less: no more redrawing).
    void showGraphForAudioEngine(float refreshesPerSecond);
    // The timed stop and hint sound armed by the start (none: not armed).
    bool hasPendingStopRecordingMessage() const;
    bool hasPendingHintSoundMessage() const;

    // --- Finishing a recording (RecordingControllerFinish.cpp) ------------
    QUrl finalRecordingDestination(plat::ErrorPtr *error = nullptr) const;
    void recordingSucceeded(const QString &moviePath, Handler completion);
    void recordingFailed(const plat::ErrorPtr &error);
    void recordingFailed(const plat::ErrorPtr &error, qint32 status);
    void cancelPendingStopRecordingMessage();
    void cancelPendingHintSoundMessage();
    void qlxAVCaptureLowDiskSpaceNotification(AbstractCaptureImpl &capture, const QString &volumeName, const QUrl &url,
                                              quint64 remainingBytes) override;
    void cleanupRecordingState();
    void resetSceneGraph();

    // --- Neighbour groups --------------------------------------------------
    // Operations of the other groups that the series above call. The drawing
    // timer and frame feed:
    plat::MediaTime getCurrentCMTime() const;
    void setupDrawingTimer(bool offline);
    // Draws the live scene (main thread). `lateCapture`: a drawing asked
    // for by a picture that came after a recording's tick had passed over
    // (see receiveFrame); it draws only what is newer than the last drawing
    // and leaves the tick counts alone.
    void drawFrame(bool force, bool lateCapture = false);
    // After a tick (main thread): when the drawing timer repeats at the
    // screen grab's period, it is moved (at most once per phase change) to
    // tick half a period after the grab's grid points, so that each grab is
    // composed exactly once.
    void keepDrawingTickOnGrabGrid(plat::HostClock::Ticks now);
    // The first firing the drawing timer was last moved to (0: it keeps the
    // phase it was started with).
    plat::HostClock::Ticks drawingTickGridFiring() const { return m_drawingTickGridFiring; }
    plat::SampleBufferPtr lastFrameForIOSDevice(const QString &deviceID) const;
    // Live frames, input overlays and camera:
    void notifyMouseAndKeyboardAnimatorsOfUp();
    void animateCameraToCurrentPresetPosition(qint32 startPosition);
    void animateCameraToPosition(qint32 position);
    // Stop and abort while the countdown window waits for a future start:
    // the window asks the user (true: handed to it).
    bool cancelWaitingScheduleThroughItsWindow();
    // Hands the recording preset and the live project to the camera helper.
    void prepareCameraPIP();
    // Preset observation (RecordingControllerPresetObservation.cpp):
    // follows the selected preset (every change aborts the running series and
    // switches), the recording preset's settings (a change starts one full
    // sync unless one is pending or a recording runs offline), the live
    // project's selection, the shortcut settings and the screens.
    void listenToChangesToCurrentPreset();
    void replaceRecordingSessionDueToSwitchingPresets();
    void startListeningToPreset(const std::shared_ptr<Preset> &preset);
    void stopListeningToPreset(const std::shared_ptr<Preset> &preset);
    // A setting of the first list changed on `target`.
    void presetValueChanged(const QString &keyPath, plat::Observable *target);
    void listenToChangesToScreens();
    void removeScreenChangeObserver();
    // The screens changed (main thread).
    void screenParametersChanged();
    void updateForNoPresetSelected();
    void updateKeypressConstructorForPreset(const std::shared_ptr<Preset> &preset);
    void listenForKeyboardShortcutChanges();
    void updateKeypressConstructorToIgnoreShortcuts();
    bool isRecordingInOfflineMode() const;
    std::vector<std::shared_ptr<BasicSegment>> selectedPropertiesObjects() const;
    // The settings whose change needs a full sync, and those the control
    // panels show.
    static const QStringList &presetKeyPathsAffectingSync();
    static const QStringList &presetKeyPathsAffectingControlPanel();
    // Audio:
    void setupAudioForRecordingWithPreset(const std::shared_ptr<Preset> &preset);
    void turnOffAudioPlaythrough() override;
    // Capture guide:
    void updateCaptureGuideForPreset(const std::shared_ptr<Preset> &preset);
    void updateCaptureGuide() override;

    // --- Application shell -------------------------------------------------
    plat::Observable *statusObservable() override { return this; }
    void stopRecordingForQuit(std::function<void()> done) override;
    std::shared_ptr<KelvaneControlPanelDataSource> controlPanelDataSource() override;
    void registerControlPanel(const std::shared_ptr<ControlPanelWindowController> &panel) override;
    std::shared_ptr<plat::UndoManager> liveProjectUndoManager() const override;
    void unregisterControlPanel(const class VortiqControlPanelProtocol *panel);
    // StatusItemRecorder
    plat::Observable &observable() override { return *this; }
    qint64 recordingDurationSeconds() const override;

    // The status item that follows a recording (the menu bar's, when the
    // application has one); tests may give their own.
    using StatusItemFollower = std::function<void(const std::shared_ptr<RecordingController> &recorder)>;
    void setStatusItemFollower(StatusItemFollower follow, std::function<void()> stopFollowing);

private:
    // The live scene as the series use it (RecordingControllerLiveScene.cpp).
    bool liveSceneHasScene() const;
    std::shared_ptr<Preset> liveScenePreset() const;
    void setLiveScenePreventOpenGLModification(bool prevent);
    bool setLiveSceneOffline(bool offline, plat::ErrorPtr *error);
    bool setLiveScenePresetAndSynchronize(const std::shared_ptr<Preset> &preset, plat::ErrorPtr *error);
    bool createLiveScene(const std::shared_ptr<Preset> &preset, bool offline, plat::ErrorPtr *error);
    void makeSelfLiveSceneFeedback();
    QObject *liveSceneHostView() const;
    void feedLastIOSFrameToLiveScene(const std::shared_ptr<Preset> &preset);
    bool setLiveSceneGraphOffline(bool offline, plat::ErrorPtr *error);
    void unselectAllLiveSegments();
    bool synchronizeLiveProjectFromPreset(const std::shared_ptr<Preset> &preset, plat::ErrorPtr *error);

    void _actualInit(bool followSelectedPreset = true);
    void tearDownOnMain();
    void applyPreviewWindowHostView(QObject *hostView, bool *result, plat::ErrorPtr *error);
    void followRecorderWithStatusItem();
    void stopStatusItemFollowingRecorder();
    void armTimedStopAndHint();
    void setupSessionChainEnd(bool offline, bool success, const plat::ErrorPtr &error, const Handler &handler);
    void finishMovie(const QString &moviePath, bool usable, const plat::ErrorPtr &assetError,
                     const Handler &completion);
    // The recent recording of a finished movie (RecordingControllerRecent.cpp).
    std::shared_ptr<RecentRecording> makeRecentRecording(const QString &moviePath);

    // Task series.
    std::shared_ptr<SuperQueue> m_superQueue;

    // Capture pipeline (atomic through m_stateMutex).
    mutable std::mutex m_stateMutex;
    std::shared_ptr<AbstractCaptureImpl> m_recordingSession;
    std::shared_ptr<AudioDeviceSwitcher> m_audioDeviceSwitcher;
    std::shared_ptr<AudioPlaythroughController> m_audioInputDevicePlaythroughController;
    std::shared_ptr<QLXAVAudioPlaythrough> m_iosAudioPlaythroughController;
    QHash<QString, plat::SampleBufferPtr> m_lastIOSDeviceFrames;

    // Live scene.
    std::shared_ptr<RecordingSceneAndProject> m_recordingSceneAndProject; // m_stateMutex
    std::atomic<bool> m_recordingPreviewEnabled {false};
    std::shared_ptr<PreviewWindow> m_previewWindow;

    // Preset sync.
    std::shared_ptr<Preset> m_recordingPreset; // m_stateMutex
    std::atomic<qint8> m_presetModificationGroupingCount {0};
    std::atomic<bool> m_pendingSync {false};
    std::atomic<quint64> m_recordingGeneration {0};
    std::atomic<quint64> m_abortCount {0}; // aborts so far
    // Main thread: when this recording asked the capture object to start
    // writing (invalid until then and once its state is cleaned up).
    plat::MediaTime m_writerStartRequested = plat::MediaTime::invalid();

    // Recording in progress.
    std::atomic<qint32> m_recordingStatus {kRecordingStatusIdle};
    QDateTime m_recordingStartDate;
    QUrl m_recordingOutputURL;
    std::shared_ptr<ScheduledKelvaneRecording> m_recordingSchedule;
    RecordingCompletionHandler m_recordingCompletionHandler; // m_stateMutex
    plat::MediaTime m_recordingStartTimeInHostTime; // m_stateMutex
    plat::MediaTime m_recordingPauseTimeInHostTime; // m_stateMutex
    plat::ErrorPtr m_recordingFailedLastObservedError; // m_stateMutex
    std::shared_ptr<CountdownTimer> m_countdownTimer;

    // Writer feed and measurements.
    std::atomic<bool> m_canSendFramesToEncoder {false};
    std::shared_ptr<BufferSyphonFeeder> m_encodingFeeder; // m_stateMutex
    plat::MediaTime m_lastBufferPresentationTime; // m_stateMutex
    plat::MediaTime m_firstMicrophoneSyphonTime; // m_stateMutex
    plat::MediaTime m_microphoneSyphonTimeIncrement; // m_stateMutex
    std::shared_ptr<MovingAverageOverTime> m_encodingRateAverage;
    std::shared_ptr<MovingAverageOverTime> m_incomingFrameRateAverage;
    std::shared_ptr<MovingAverageOverTime> m_drawRateAverage;
    std::shared_ptr<MovingAverage> m_osgDrawTimeAverage;
    std::shared_ptr<MovingAverage> m_bufferCreationFromOSGAverage;
    QDateTime m_averageReportingTimer;
    std::shared_ptr<QLXDispatchTimer> m_drawingTimer;

    // Live input.
    std::shared_ptr<RealtimeMetadataRecorder> m_metadataRecorder;
    std::shared_ptr<RealtimeMouseCursorManager> m_mouseCursorManager;
    std::shared_ptr<KeypressStringConstuctor> m_keypressConstructor;
    std::shared_ptr<const plat::Sound> m_mouseClickDownSound;
    std::shared_ptr<const plat::Sound> m_mouseClickUpSound;
    std::atomic<bool> m_mouseClickSoundsEnabled {false};

    // Camera picture-in-picture.
    std::atomic<qint32> m_cameraPosition {2};
    std::shared_ptr<QLXVector3> m_cameraPIPScale;
    std::shared_ptr<QLXVector3> m_cameraPIPTranslation;
    std::shared_ptr<QLXVector3> m_cameraPIPRotation;
    float m_cameraPIPOpacity = 0.0f;
    std::shared_ptr<CameraPIPController> m_cameraPIP;

    // Windows and helpers (main thread).
    std::shared_ptr<ControlPanelGlue> m_controlPanelGlue;
    std::shared_ptr<BackgroundReplacer> m_desktopReplacer;
    std::shared_ptr<CaptureGuide> m_captureGuide;
    std::unique_ptr<RecordingMessageWindow> m_messageWindow;
    std::shared_ptr<DOTGraphWindowController> m_dotGraphWindow;
    std::shared_ptr<QLXDispatchTimer> m_dotUpdateTimer;
    plat::ObservationToken m_screenChangeObserver;
    std::shared_ptr<RecordingAudioSetup> m_audioSetup;
    std::shared_ptr<RecordingControlPanelSource> m_controlPanelSource;
    // Preset observation (main thread).
    plat::ObservationToken m_selectedPresetObservation;
    std::vector<plat::ObservationToken> m_presetObservations;
    std::vector<plat::ObservationToken> m_observations;
    std::vector<std::shared_ptr<void>> m_notificationObservers;

    // The delayed stop and hint sound on the main loop (main thread).
    QPointer<QTimer> m_pendingStopRecording;
    QPointer<QTimer> m_pendingHintSound;

    StatusItemFollower m_followRecorder;
    std::function<void()> m_stopFollowingRecorder;
    // --- Drawing timer, frame feed and live frames ---------------------------
    // (RecordingControllerDrawing.cpp, RecordingControllerOSGRendering.cpp)
public:
    // The capture object's per-buffer hook: microphone sound into the
    // microphone graph (raw to the writer only when the graph refuses it),
    // captured pictures to the live scene, other sound to the writer.
    using SampleBufferSyphon = std::function<void(const QString &trackName, const plat::SampleBufferPtr &buffer,
                                                  bool *passToWriter, BufferSyphonFeeder &feeder)>;
    SampleBufferSyphon sampleBufferProcessingSyphon();
    // The microphone graph's encoding tap: processed sound to the writer as
    // "microphoneAudio", a gap-free stream from the first raw buffer's time.
    // It builds a sample buffer per block, takes the controller's lock and
    // logs, so it runs where the graph's tap queue calls it, never on a
    // render thread; its calls come one after the other. A run of failed
    // or silent renders is logged once.
    QLXAudioEngineNode::AudioTap audioBufferEncodingTap();
    // Replaces the device's last frame (none removes it).
    void setLastFrameForIOSDevice(const plat::SampleBufferPtr &frame, const QString &deviceID);
    static QString describeRenderActionFlags(quint32 flags);
    // A captured picture for the live scene (a capture queue, under the
    // live-frame lock, or the main thread). True where a recording's last
    // tick found no newer capture and waits for this one: the caller, out of
    // the lock, has it drawn at once (drawLateCapture) rather than at the
    // next tick, which would compose only the picture after it.
    bool receiveFrame(const QString &trackName, const plat::SampleBufferPtr &buffer);
    // Queues a drawing of a late capture to the main queue (never waits).
    void drawLateCapture();
    // receiveFrame under the live-frame lock, then, out of it, the late
    // capture's drawing where one is waited for (a capture queue or the main
    // thread).
    void takeCapturedFrame(const QString &trackName, const plat::SampleBufferPtr &buffer);
    // The live scene finished a redraw: while recording, its picture goes
    // to the writer, stamped with the newest captured frame's time at the
    // tick that composed it. Pictures that would repeat or go back in time
    // are skipped and counted.
    void osgProjectSceneRedrawCompleted();
    void updatePlayheadPositionBasedONAVPlayerPositionChange() {}
    void toggleColourCorrection();
    // The feedback object the live scene reports to (it forwards to the
    // methods above and holds the controller weakly).
    std::shared_ptr<OSGProjectSceneFeedback> liveSceneFeedback();
    quint64 composedFramesWritten() const { return m_composedFramesWritten.load(); }
    quint64 composedFramesSkipped() const { return m_composedFramesSkipped.load(); }
    // Captured pictures of the recorded track ("screen" or "iOSVideo") that
    // a newer one replaced before any drawing tick composed them: dropped
    // because the drawing could not keep up. The movie stays on time, as
    // every picture written carries the captured time it shows.
    quint64 capturedFramesNotDrawn() const { return m_capturedFramesNotDrawn.load(); }
    // Ticks of a recording's drawing that drew nothing: no picture was
    // captured since the last drawing, so its picture could not be written.
    quint64 unchangedTicksSkipped() const { return m_unchangedTicksSkipped.load(); }

    // --- Live input overlays (RecordingControllerAnimation.cpp) --------------
    // The live metadata recorder's event handler: each event's overlay work is
    // queued on the main queue, in event order.
    MetadataRecorder::EventHandler realtimeEventHandler();
    // What one tapped event does to the live scene (main thread).
    void handleRealtimeEvent(const plat::InputEvent &event);
    // The live input recorder hears keys only while a recording that shows
    // them starts or runs (pointer events always).
    void updateKeyListening();
    // The key-press strip: the event goes to the key-press builder, whose
    // new text (the newest keys that fit) becomes the "keys" segment's.
    void storeRealtimeKeydownEvent(const plat::InputEvent &event);
    void insertClickAnimation(const plat::InputEvent &event);
    void notifyMouseAnimatorsOfButtonUpEvent(const plat::InputEvent &event);
    void notifKeyboardAnimatorsOfButtonUpEvent(const plat::InputEvent &event);
    void updateMouseLabelSegmentForClick(const plat::InputEvent &event);
    void updateMouseLabelSegmentForKeypress(const plat::InputEvent &event);
    void updateMouseMovement(const plat::InputEvent &event);
    // The pointer questions of the live screen item.
    QPointF convertPointFromGlobalToScreencastCoords(QPointF globalPoint, double timeInSeconds) const;
    double currentCursorTimeInSeconds() const;
    // The object the live screen item asks them through (it holds the
    // controller weakly).
    std::shared_ptr<MouseCursorDataSource> liveCursorDataSource();

private:
    // Serialises the hand-over of captured pictures to the live scene (a
    // leaf lock: nothing that blocks runs under it).
    std::mutex m_liveFrameMutex;
    // Main thread: the captured time each drawn tick composed, by its render
    // time, and the time of the last picture written.
    std::map<double, plat::MediaTime> m_composedTickTimes;
    plat::MediaTime m_lastComposedFrameTime;
    std::atomic<quint64> m_composedFramesWritten {0};
    std::atomic<quint64> m_composedFramesSkipped {0};
    // Pictures of the recorded track received since the last drawing (under
    // m_liveFrameMutex), the ones dropped, and the ticks skipped.
    quint64 m_capturedSinceDrawing = 0;
    std::atomic<quint64> m_capturedFramesNotDrawn {0};
    std::atomic<quint64> m_unchangedTicksSkipped {0};
    // A recording's last tick found no newer capture: the next picture of
    // the recorded track is drawn as it comes (under m_liveFrameMutex).
    bool m_tickWaitsForCapture = false;
    // Main thread: the captured time the last drawing composed.
    plat::MediaTime m_lastDrawnCaptureTime;
    // The screen grab's grid, learnt from the grabs' stamps (under
    // m_liveFrameMutex); the drawing timer the main thread last moved onto
    // it and that timer's first firing there (main thread).
    CaptureGridTicks m_grabGrid;
    std::weak_ptr<QLXDispatchTimer> m_drawingTimerOnGrid;
    plat::HostClock::Ticks m_drawingTickGridFiring = 0;
    std::shared_ptr<OSGProjectSceneFeedback> m_liveSceneFeedback;
    std::shared_ptr<MouseCursorDataSource> m_liveCursorSource;
};

using RecordingControllerPtr = std::shared_ptr<RecordingController>;
