#include "Recording/RecordingController.h"

#include "Preferences/VortiqKelvanePreferences.h"
#include "Presets/Preset.h"
#include "Presets/PresetManager.h"
#include "Recording/AudioPlaythroughController.h"
#include "Recording/BackgroundReplacer.h"
#include "Recording/CameraPIPController.h"
#include "Recording/CaptureGuide.h"
#include "Recording/RecordingAudioSetup.h"
#include "Recording/RecordingControllerControlPanel.h"
#include "Recording/RecordingMessageWindow.h"
#include "Recording/RecordingSceneAndProject.h"

#include "QLXAVFoundation/Source/Audio Monitoring/QLXAVAudioPlaythrough.h"
#include "QLXAVFoundation/Source/Audio Monitoring/QLXAVAudioPlaythroughImpl.h"
#include "QLXAVFoundation/Source/Capture Impl/QLXAVCaptureImpl.h"
#include "QLXAVFoundation/Source/Capture Interface/QLXAVCaptureTypes.h"
#include "QLXAVFoundation/Source/Capture Interface/QLXAVFoundationSession.h"
#include "QLXShared/Source/Audio/AudioDevice.h"
#include "QLXShared/Source/Audio/SoundflowerSwitcher.h"
#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXShared/Source/Utils/MovingAverage.h"
#include "QLXShared/Source/Utils/MovingAverageOverTime.h"
#include "QLXSharedEditing/Source/ControlPanel/ControlPanelGlue.h"
#include "QLXSharedEditing/Source/Countdown/CountdownTimer.h"
#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedModern/Timer/QLXDispatchTimer.h"
#include "QLXSharedModern/MetadataRecorder/RealtimeMetadataRecorder.h"
#include "QLXSharedModern/UI/NotifyingAlert.h"
#include "VortiqAudioCapture/Source/AudioDeviceSwitcher.h"

#include "Platform/Audio/Sound/Sound.h"
#include "Platform/Bundle/Bundle.h"
#include "Platform/Capture/CaptureTypes.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/HostClock.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>

#include <array>

const QString RecordingController::kRecordingStatusKey = QStringLiteral("recordingStatus");
const QString RecordingController::kIsRecordingKey = QStringLiteral("isRecording");
const QString RecordingController::kIsStartingOrHasStartedRecordingKey = QStringLiteral(
    "isStartingOrHasStartedRecording");
const QString RecordingController::kCameraPositionKey = QStringLiteral("cameraPosition");
const QString RecordingController::kStartRecordingSeries = QStringLiteral("startRecording");
const QString RecordingController::kStopRecordingSeries = QStringLiteral("stop recording");
const QString RecordingController::kAbortingRecordingSeries = QStringLiteral("aborting recording");
const QString RecordingController::kPauseRecordingSeries = QStringLiteral("pause recording");
const QString RecordingController::kResumeRecordingSeries = QStringLiteral("resume recording");
const QString RecordingController::kRetakeRecordingSeries = QStringLiteral("retake recording");
const QString RecordingController::kSyncCurrentPresetSeries = QStringLiteral("sync current preset");
const QString RecordingController::kSwitchAndSyncPresetSeries = QStringLiteral("switch & sync preset");
const QString RecordingController::kRestartPreviewSeries = QStringLiteral("restart preview");

namespace {

// The status texts, built once.
const std::array<QString, 8> &recordingStatusTexts()
{
    static const std::array<QString, 8> texts = {
        QStringLiteral("Idle"),      QStringLiteral("Starting"), QStringLiteral("Started"), QStringLiteral("Paused"),
        QStringLiteral("Succeeded"), QStringLiteral("Canceled"), QStringLiteral("Failed"),  QStringLiteral("Aborted")};
    return texts;
}

std::recursive_mutex &sharedControllerMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

std::shared_ptr<RecordingController> &sharedControllerSlot()
{
    static std::shared_ptr<RecordingController> controller;
    return controller;
}

std::mutex &recordingAlertMutex()
{
    static std::mutex mutex;
    return mutex;
}

RecordingController::AlertRunner &recordingAlertRunner()
{
    static RecordingController::AlertRunner runner;
    return runner;
}

RecordingController::ErrorPresenter &recordingErrorPresenter()
{
    static RecordingController::ErrorPresenter presenter;
    return presenter;
}

int runNotifyingAlert(const RecordingController::Alert &alert, bool *suppressed)
{
    NotifyingAlert box;
    switch (alert.style) {
    case RecordingController::AlertStyle::Informational: box.setIcon(QMessageBox::Information); break;
    case RecordingController::AlertStyle::Warning: box.setIcon(QMessageBox::Warning); break;
    case RecordingController::AlertStyle::Critical: box.setIcon(QMessageBox::Critical); break;
    }
    box.setMessageText(alert.message);
    box.setInformativeTextPlain(alert.informative);
    for (const QString &title : alert.buttons)
        box.addButtonWithTitle(title);
    QCheckBox *check = nullptr;
    if (alert.showsSuppressionButton) {
        check = new QCheckBox(QCoreApplication::translate("RecordingController", "Do not show this message again"));
        box.setCheckBox(check);
    }
    const int response = box.runModal();
    if (suppressed && check)
        *suppressed = check->isChecked();
    return response;
}

} // namespace

// --- Statuses ------------------------------------------------------------------

QString RecordingController::descriptionForRecordingStatus(qint32 status)
{
    if (status < 0 || status >= qint32(recordingStatusTexts().size()))
        return {};
    return recordingStatusTexts()[std::size_t(status)];
}

void RecordingController::setRecordingStatus(qint32 status)
{
    willChange(kRecordingStatusKey);
    m_recordingStatus.store(status);
    didChange(kRecordingStatusKey);
}

bool RecordingController::isPaused() const { return m_recordingStatus.load() == kRecordingStatusPaused; }

bool RecordingController::isRecording() const
{
    return m_recordingStatus.load() == kRecordingStatusStarted || isPaused();
}

bool RecordingController::isStartingOrHasStartedRecording() const
{
    return m_recordingStatus.load() == kRecordingStatusStarting || isRecording();
}

QStringList RecordingController::keyPathsForValuesAffectingValueForKey(const QString &key) const
{
    if (key == kIsRecordingKey || key == kIsStartingOrHasStartedRecordingKey)
        return {kRecordingStatusKey};
    return {};
}

// --- Alerts and errors ---------------------------------------------------------------

void RecordingController::setAlertRunner(AlertRunner runner)
{
    std::lock_guard lock(recordingAlertMutex());
    recordingAlertRunner() = std::move(runner);
}

int RecordingController::runAlert(const Alert &alert, bool *suppressed)
{
    AlertRunner runner;
    {
        std::lock_guard lock(recordingAlertMutex());
        runner = recordingAlertRunner();
    }
    if (runner)
        return runner(alert, suppressed);
    return runNotifyingAlert(alert, suppressed);
}

void RecordingController::setErrorPresenter(ErrorPresenter presenter)
{
    std::lock_guard lock(recordingAlertMutex());
    recordingErrorPresenter() = std::move(presenter);
}

void RecordingController::presentError(const plat::ErrorPtr &error)
{
    ErrorPresenter presenter;
    {
        std::lock_guard lock(recordingAlertMutex());
        presenter = recordingErrorPresenter();
    }
    QLXLog(kQLXLogFlagError, kQLXLogAsync, "Presenting error: %@", error ? error->description() : QString());
    Serializer::dispatchOnMainIfRequired([presenter, error] {
        if (presenter) {
            presenter(error);
            return;
        }
        Alert alert;
        alert.style = AlertStyle::Critical;
        alert.message = error ? error->localizedDescription() : QString();
        alert.buttons = {QCoreApplication::translate("RecordingController", "OK")};
        runAlert(alert);
    });
}

// --- Creation --------------------------------------------------------------------------

std::shared_ptr<RecordingController> RecordingController::sharedController()
{
    std::lock_guard lock(sharedControllerMutex());
    std::shared_ptr<RecordingController> &slot = sharedControllerSlot();
    if (!slot) {
        initialize();
        slot = std::make_shared<RecordingController>(ConstructionKey());
        slot->_actualInit();
    }
    return slot;
}

bool RecordingController::hasSharedController()
{
    std::lock_guard lock(sharedControllerMutex());
    return bool(sharedControllerSlot());
}

void RecordingController::releaseSharedController()
{
    std::shared_ptr<RecordingController> old;
    {
        std::lock_guard lock(sharedControllerMutex());
        old.swap(sharedControllerSlot());
    }
}

std::shared_ptr<RecordingController> RecordingController::create(bool followSelectedPreset)
{
    initialize();
    auto controller = std::make_shared<RecordingController>(ConstructionKey());
    controller->_actualInit(followSelectedPreset);
    return controller;
}

void RecordingController::initialize()
{
    static std::once_flag once;
    std::call_once(once, [] { AudioDevice::useTheNewVortiqAudioCaptureDevicePleaseFallback(false); });
}

RecordingController::RecordingController(ConstructionKey) {}

RecordingController::~RecordingController()
{
    m_notificationObservers.clear();
    m_observations.clear();
    if (m_recordingSession)
        m_recordingSession->setCaptureDelegate({});
    // The last reference can go on another thread (a series' task holds the
    // controller): the live scene, with its view and OpenGL contexts, is let
    // go on the main thread (once the application has gone, never).
    if (m_recordingSceneAndProject && !plat::DispatchQueue::isMainThread())
        plat::DispatchQueue::main()->async([live = std::move(m_recordingSceneAndProject)] {});
}

void RecordingController::_actualInit(bool followSelectedPreset)
{
    // 1. The output switcher of application sound.
    m_audioDeviceSwitcher = std::dynamic_pointer_cast<AudioDeviceSwitcher>(
        SoundflowerSwitcher::sharedSwitcherOfClass<AudioDeviceSwitcher>());
    // 2. The click sounds.
    const auto loadSound = [](const QString &name) -> std::shared_ptr<const plat::Sound> {
        const QString path = plat::Bundle::main().pathForResource(QStringLiteral("Sounds/%1.wav").arg(name));
        return path.isEmpty() ? nullptr : plat::Sound::soundWithContentsOfFile(path);
    };
    m_mouseClickUpSound = loadSound(QStringLiteral("mouse-click-up"));
    m_mouseClickDownSound = loadSound(QStringLiteral("mouse-click-down"));
    // 3. Desktop hiding and the series queue.
    m_desktopReplacer = std::make_shared<BackgroundReplacer>();
    m_superQueue = std::make_shared<SuperQueue>();
    m_captureGuide = std::make_shared<CaptureGuide>();
    const std::weak_ptr<RecordingController> weakSelf = weak_from_this();
    m_cameraPIP = std::make_shared<CameraPIPController>(
        CameraPIPController::RecordingState {[weakSelf] {
                                                 const auto self = weakSelf.lock();
                                                 return self && self->isStartingOrHasStartedRecording();
                                             },
                                             [weakSelf] {
                                                 const auto self = weakSelf.lock();
                                                 return self && self->recordingCamera();
                                             }});
    // 4. The control panels follow the recording status and the camera
    // position through the glue, which asks the controller's panel source.
    m_controlPanelSource = std::make_shared<RecordingControlPanelSource>(shared_from_this());
    m_controlPanelGlue = ControlPanelGlue::controlPanelGlueWithSource(m_controlPanelSource);
    m_controlPanelGlue->setupListenersOn(m_controlPanelSource, {kRecordingStatusKey}, {kCameraPositionKey});
    // 6. The iOS device's sound to the preview output.
    std::shared_ptr<QLXAVAudioPlaythrough> ios = QLXAVFoundationSession::avfBasedAudioPlaythrough();
    if (ios) {
        ios->setTargetDefaultOutput(false);
        ios->setTargetAudioDevice(VortiqKelvanePreferences::previewOutputDevice());
        ios->setCalculateInputLevels(true);
    }
    setIosAudioPlaythroughController(ios);
    // 7. The capture object, running for the whole run (also for the preview).
    std::shared_ptr<QLXAVCaptureImpl> session = QLXAVFoundationSession::createSession();
    session->start();
    session->setCaptureDelegate(std::static_pointer_cast<QLXAVCaptureDelegate>(shared_from_this()));
    session->setSampleBufferSyphon(sampleBufferProcessingSyphon());
    session->setUseMovieFileOutputRecorderForiOSDevice(false);
    setRecordingSession(session);
    // 8. Nothing reaches the writer from the scene yet.
    m_canSendFramesToEncoder.store(false);
    // 11. No iOS frames kept yet.
    {
        std::lock_guard lock(m_stateMutex);
        m_lastIOSDeviceFrames.clear();
    }
    // The audio groups work on the same objects.
    m_audioSetup = std::make_shared<RecordingAudioSetup>();
    m_audioSetup->setAudioDeviceSwitcher(m_audioDeviceSwitcher);
    m_audioSetup->setRecordingSession(session);
    m_audioSetup->setIOSAudioPlaythroughController(ios);
    m_audioSetup->setErrorPresenter([](const plat::ErrorPtr &error) { RecordingController::presentError(error); });
    // 5. The microphone graph on the preview output; without it start-up
    // goes on and the user is told why.
    plat::ErrorPtr playthroughError;
    std::shared_ptr<AudioPlaythroughController> playthrough = AudioPlaythroughController::playthroughWithPreviewDevice(
        VortiqKelvanePreferences::previewOutputDevice(), &playthroughError);
    if (!playthrough)
        presentError(playthroughError);
    setAudioInputDevicePlaythroughController(playthrough);
    m_audioSetup->setAudioInputDevicePlaythroughController(playthrough);
    // 9, 10. Level reports fan out to every registered monitor.
    session->setAudioLevelsCallbackBlock(m_audioSetup->audioLevelsCallback());
    // 12. The processed microphone sound goes to the writer.
    if (playthrough) {
        plat::ErrorPtr tapError;
        if (!playthrough->setEncodingTap(audioBufferEncodingTap(), &tapError))
            presentError(tapError);
    }
    // 13. The camera moved by the user in the live preview.
    plat::NotificationCenter &center = plat::NotificationCenter::defaultCenter();
    const auto segmentsOf = [](const plat::Notification &notification) {
        std::vector<std::shared_ptr<BasicSegment>> segments;
        for (const QVariant &value : notification.userInfo().value(QStringLiteral("segments")).toList())
            if (auto segment = value.value<std::shared_ptr<BasicSegment>>())
                segments.push_back(segment);
        return segments;
    };
    m_observations.push_back(
        center.addObserver(QLXProjectTranslationChangedByUser, {}, [weakSelf, segmentsOf](const plat::Notification &n) {
            if (const auto self = weakSelf.lock())
                self->m_cameraPIP->translationChangedByDragging(segmentsOf(n));
        }));
    m_observations.push_back(
        center.addObserver(QLXProjectScalingChangedByUser, {}, [weakSelf, segmentsOf](const plat::Notification &n) {
            if (const auto self = weakSelf.lock())
                self->m_cameraPIP->scaleChangedByDragging(segmentsOf(n));
        }));
    m_observations.push_back(
        center.addObserver(QLXProjectRotationChangedByUser, {}, [weakSelf, segmentsOf](const plat::Notification &n) {
            if (const auto self = weakSelf.lock())
                self->m_cameraPIP->rotationChangedByDragging(segmentsOf(n));
        }));
    // 13, 14. The preview output device followed, and applied once now.
    m_audioSetup->observePreviewDeviceNotifications();
    m_audioSetup->previewAudioDeviceChanged();
    // 16. No grouping open, no sync pending.
    m_presetModificationGroupingCount.store(0);
    m_pendingSync.store(false);
    // 15. The selected preset (applied once now) and the screens.
    if (followSelectedPreset) {
        listenToChangesToCurrentPreset();
        listenToChangesToScreens();
    }
}

void RecordingController::applicationWillQuit()
{
    // The preview's drawing ticks wait for the main thread, which is about to
    // stop serving them: end the ticks while the application object exists.
    if (m_drawingTimer) {
        m_drawingTimer->cleanUp();
        m_drawingTimer.reset();
    }
    // A capture set-up still under way is abandoned: its tasks run on the
    // main thread too.
    if (m_superQueue)
        m_superQueue->abortAllCurrentSeries();
    if (m_metadataRecorder)
        m_metadataRecorder->endRecording();
    m_metadataRecorder.reset();
}

void RecordingController::asyncCleanUp(std::function<void()> done)
{
    const std::shared_ptr<SuperQueue> queue = m_superQueue;
    if (queue)
        queue->abortAllCurrentSeries();
    const auto self = shared_from_this();
    plat::DispatchQueue::global()->async([self, queue, done = std::move(done)] {
        // The series hop to the main queue for every task: waiting here, off
        // the main thread, lets them finish.
        if (queue)
            while (!queue->waitUntilAllSeriesAreFinished(std::chrono::milliseconds(100))) {}
        plat::DispatchQueue::main()->async([self, done] {
            self->m_superQueue.reset();
            self->tearDownOnMain();
            if (done)
                done();
        });
    });
}

void RecordingController::tearDownOnMain()
{
    if (const std::shared_ptr<AudioPlaythroughController> playthrough = audioInputDevicePlaythroughController())
        playthrough->setEncodingTap(nullptr);
    const std::shared_ptr<QLXAVCaptureImpl> capture = qlxCaptureImpl();
    if (std::shared_ptr<AbstractCaptureImpl> session = recordingSession()) {
        session->stop();
        session->cleanUp();
    }
    if (const std::shared_ptr<Preset> preset = recordingPreset())
        stopListeningToPreset(preset);
    cleanupRecordingState();
    cancelPendingHintSoundMessage();
    cancelPendingStopRecordingMessage();
    m_observations.clear();
    m_selectedPresetObservation.cancel();
    m_desktopReplacer.reset();
    m_mouseClickUpSound.reset();
    m_mouseClickDownSound.reset();
    setAudioDeviceSwitcher(nullptr);
    if (m_audioSetup) {
        m_audioSetup->setRecordingSession(nullptr);
        m_audioSetup->setAudioDeviceSwitcher(nullptr);
    }
    if (capture)
        capture->setCaptureDelegate({});
    setRecordingSession(nullptr);
    m_canSendFramesToEncoder.store(false);
    m_notificationObservers.clear();
    removeScreenChangeObserver();
}

// --- Queries ------------------------------------------------------------------------

plat::MediaTime RecordingController::recordingDuration() const
{
    const plat::MediaTime start = recordingStartTimeInHostTime();
    if (!start.isValid())
        return plat::MediaTime::zero();
    plat::MediaTime end = getCurrentCMTime();
    const plat::MediaTime paused = recordingPauseTimeInHostTime();
    if (isPaused() && paused.isValid())
        end = paused;
    const std::shared_ptr<QLXAVCaptureImpl> capture = qlxCaptureImpl();
    const plat::MediaTime elapsed = end - start;
    return capture ? capture->timeWithTotalPauseSubtracted(elapsed) : elapsed;
}

qint64 RecordingController::recordingDurationSeconds() const { return qint64(recordingDuration().seconds()); }

QString RecordingController::captureSummary() const
{
    const std::shared_ptr<QLXAVCaptureImpl> capture = qlxCaptureImpl();
    return capture ? capture->captureSummary() : QString();
}

bool RecordingController::recordingCamera() const
{
    const std::shared_ptr<Preset> preset = recordingPreset();
    return preset && preset->recordingCamera();
}

bool RecordingController::iOSDeviceScreenIsAvailable() const
{
    const std::shared_ptr<QLXAVCaptureImpl> capture = qlxCaptureImpl();
    return capture && !capture->videoSizeForTrackNamed(kTrackNameiOSVideo).isEmpty();
}

std::shared_ptr<QLXAVCaptureImpl> RecordingController::qlxCaptureImpl() const
{
    return std::dynamic_pointer_cast<QLXAVCaptureImpl>(recordingSession());
}

bool RecordingController::sessionNeedsVisuals() const
{
    return recordingPreviewEnabled() || isSceneOffline() || isStartingOrHasStartedRecording();
}

// --- Toggles ----------------------------------------------------------------------------

void RecordingController::toggleReplaceDesktopBackground()
{
    if (!m_desktopReplacer)
        return;
    if (m_desktopReplacer->enabled()) {
        m_desktopReplacer->setEnabled(false);
        return;
    }
    std::shared_ptr<Preset> preset = recordingPreset();
    if (!preset)
        preset = PresetManager::sharedManager().selectedPreset();
    if (preset)
        hideDesktopAndIcons(preset, nullptr);
}

// --- Properties ---------------------------------------------------------------------------

std::shared_ptr<AbstractCaptureImpl> RecordingController::recordingSession() const
{
    std::lock_guard lock(m_stateMutex);
    return m_recordingSession;
}

void RecordingController::setRecordingSession(const std::shared_ptr<AbstractCaptureImpl> &session)
{
    std::lock_guard lock(m_stateMutex);
    m_recordingSession = session;
}

std::shared_ptr<AudioDeviceSwitcher> RecordingController::audioDeviceSwitcher() const
{
    std::lock_guard lock(m_stateMutex);
    return m_audioDeviceSwitcher;
}

void RecordingController::setAudioDeviceSwitcher(const std::shared_ptr<AudioDeviceSwitcher> &switcher)
{
    std::lock_guard lock(m_stateMutex);
    m_audioDeviceSwitcher = switcher;
}

std::shared_ptr<AudioPlaythroughController> RecordingController::audioInputDevicePlaythroughController() const
{
    std::lock_guard lock(m_stateMutex);
    return m_audioInputDevicePlaythroughController;
}

void RecordingController::setAudioInputDevicePlaythroughController(
    const std::shared_ptr<AudioPlaythroughController> &controller)
{
    std::lock_guard lock(m_stateMutex);
    m_audioInputDevicePlaythroughController = controller;
}

std::shared_ptr<QLXAVAudioPlaythrough> RecordingController::iosAudioPlaythroughController() const
{
    std::lock_guard lock(m_stateMutex);
    return m_iosAudioPlaythroughController;
}

void RecordingController::setIosAudioPlaythroughController(const std::shared_ptr<QLXAVAudioPlaythrough> &playthrough)
{
    std::lock_guard lock(m_stateMutex);
    m_iosAudioPlaythroughController = playthrough;
}

void RecordingController::setAudioLevelMonitor(const std::shared_ptr<void> &monitor, AudioLevelCallback callback)
{
    if (m_audioSetup)
        m_audioSetup->registerAudioLevelMonitor(monitor, std::move(callback));
}

void RecordingController::removeAudioLevelMonitor(const std::shared_ptr<void> &monitor)
{
    if (m_audioSetup)
        m_audioSetup->unregisterAudioLevelMonitor(monitor);
}

std::size_t RecordingController::audioLevelMonitorCount() const
{
    return m_audioSetup ? m_audioSetup->audioLevelMonitorCount() : 0;
}

std::shared_ptr<RecordingSceneAndProject> RecordingController::recordingSceneAndProject() const
{
    std::lock_guard lock(m_stateMutex);
    return m_recordingSceneAndProject;
}

void RecordingController::setRecordingSceneAndProject(const std::shared_ptr<RecordingSceneAndProject> &scene)
{
    // The old scene is released outside the lock.
    std::shared_ptr<RecordingSceneAndProject> old = scene;
    std::lock_guard lock(m_stateMutex);
    m_recordingSceneAndProject.swap(old);
}

std::shared_ptr<Preset> RecordingController::recordingPreset() const
{
    std::lock_guard lock(m_stateMutex);
    return m_recordingPreset;
}

void RecordingController::setRecordingPreset(const std::shared_ptr<Preset> &preset)
{
    std::lock_guard lock(m_stateMutex);
    m_recordingPreset = preset;
}

RecordingController::RecordingCompletionHandler RecordingController::recordingCompletionHandler() const
{
    std::lock_guard lock(m_stateMutex);
    return m_recordingCompletionHandler;
}

void RecordingController::setRecordingCompletionHandler(RecordingCompletionHandler handler)
{
    std::lock_guard lock(m_stateMutex);
    m_recordingCompletionHandler = std::move(handler);
}

plat::MediaTime RecordingController::recordingStartTimeInHostTime() const
{
    std::lock_guard lock(m_stateMutex);
    return m_recordingStartTimeInHostTime;
}

void RecordingController::setRecordingStartTimeInHostTime(const plat::MediaTime &time)
{
    std::lock_guard lock(m_stateMutex);
    m_recordingStartTimeInHostTime = time;
}

plat::MediaTime RecordingController::recordingPauseTimeInHostTime() const
{
    std::lock_guard lock(m_stateMutex);
    return m_recordingPauseTimeInHostTime;
}

void RecordingController::setRecordingPauseTimeInHostTime(const plat::MediaTime &time)
{
    std::lock_guard lock(m_stateMutex);
    m_recordingPauseTimeInHostTime = time;
}

plat::ErrorPtr RecordingController::recordingFailedLastObservedError() const
{
    std::lock_guard lock(m_stateMutex);
    return m_recordingFailedLastObservedError;
}

std::shared_ptr<BufferSyphonFeeder> RecordingController::encodingFeeder() const
{
    std::lock_guard lock(m_stateMutex);
    return m_encodingFeeder;
}

void RecordingController::setEncodingFeeder(const std::shared_ptr<BufferSyphonFeeder> &feeder)
{
    std::lock_guard lock(m_stateMutex);
    m_encodingFeeder = feeder;
}

plat::MediaTime RecordingController::lastBufferPresentationTime() const
{
    std::lock_guard lock(m_stateMutex);
    return m_lastBufferPresentationTime;
}

void RecordingController::setLastBufferPresentationTime(const plat::MediaTime &time)
{
    std::lock_guard lock(m_stateMutex);
    m_lastBufferPresentationTime = time;
}

plat::MediaTime RecordingController::firstMicrophoneSyphonTime() const
{
    std::lock_guard lock(m_stateMutex);
    return m_firstMicrophoneSyphonTime;
}

void RecordingController::setFirstMicrophoneSyphonTime(const plat::MediaTime &time)
{
    std::lock_guard lock(m_stateMutex);
    m_firstMicrophoneSyphonTime = time;
}

plat::MediaTime RecordingController::microphoneSyphonTimeIncrement() const
{
    std::lock_guard lock(m_stateMutex);
    return m_microphoneSyphonTimeIncrement;
}

void RecordingController::setMicrophoneSyphonTimeIncrement(const plat::MediaTime &time)
{
    std::lock_guard lock(m_stateMutex);
    m_microphoneSyphonTimeIncrement = time;
}

plat::SampleBufferPtr RecordingController::lastIOSDeviceFrame(const QString &deviceID) const
{
    std::lock_guard lock(m_stateMutex);
    return m_lastIOSDeviceFrames.value(deviceID);
}

void RecordingController::setLastIOSDeviceFrame(const QString &deviceID, const plat::SampleBufferPtr &frame)
{
    std::lock_guard lock(m_stateMutex);
    if (frame)
        m_lastIOSDeviceFrames.insert(deviceID, frame);
    else
        m_lastIOSDeviceFrames.remove(deviceID);
}

std::size_t RecordingController::lastIOSDeviceFrameCount() const
{
    std::lock_guard lock(m_stateMutex);
    return std::size_t(m_lastIOSDeviceFrames.size());
}

void RecordingController::setCameraPosition(qint32 position)
{
    willChange(kCameraPositionKey);
    m_cameraPosition.store(position);
    if (m_cameraPIP)
        m_cameraPIP->setCameraPosition(position);
    didChange(kCameraPositionKey);
}

BorderRectWindow *RecordingController::captureGuideWindow() const
{
    return m_captureGuide ? m_captureGuide->captureGuideWindow() : nullptr;
}

RecordingMessageWindow *RecordingController::messageWindow() const { return m_messageWindow.get(); }

void RecordingController::setMessageWindow(RecordingMessageWindow *window)
{
    if (m_messageWindow.get() != window)
        m_messageWindow.reset(window);
}

// --- Capture guide ----------------------------------------------------------------------

void RecordingController::updateCaptureGuideForPreset(const std::shared_ptr<Preset> &preset)
{
    if (m_captureGuide)
        m_captureGuide->updateCaptureGuideForPreset(preset, unsigned(recordingStatus()));
}

void RecordingController::updateCaptureGuide()
{
    if (m_captureGuide)
        m_captureGuide->updateCaptureGuide(unsigned(recordingStatus()), recordingPreset());
}

// --- Status item ----------------------------------------------------------------------------

void RecordingController::setStatusItemFollower(StatusItemFollower follow, std::function<void()> stopFollowing)
{
    m_followRecorder = std::move(follow);
    m_stopFollowingRecorder = std::move(stopFollowing);
}

void RecordingController::followRecorderWithStatusItem()
{
    if (m_followRecorder)
        m_followRecorder(shared_from_this());
}

void RecordingController::stopStatusItemFollowingRecorder()
{
    if (m_stopFollowingRecorder)
        m_stopFollowingRecorder();
}
