// Preset observation and live update: which preset is selected, the
// recording preset's settings, the live project's selection, the shortcut
// settings and the screens, each turned into a full sync, a small direct
// update, or nothing while a recording runs offline.
#include "Recording/RecordingController.h"

#include "Preferences/VortiqKelvanePreferences.h"
#include "Presets/Preset.h"
#include "Presets/PresetManager.h"
#include "Recording/CameraPIPController.h"
#include "Recording/CaptureGuide.h"
#include "Recording/RecordingControllerControlPanel.h"
#include "Recording/RecordingSceneAndProject.h"

#include "QLXAVFoundation/Source/Capture Impl/QLXAVCaptureImpl.h"
#include "QLXAVFoundation/Source/Recording/QLXAVRecording.h"
#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXSharedEditing/Source/ControlPanel/ControlPanelGlue.h"
#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/Visualization/KeypressStringConstuctor.h"
#include "QLXSharedModern/MetadataRecorder/RealtimeMetadataRecorder.h"

#include "Platform/Display/ScreenList.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/Notification.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"

#include <mutex>

namespace {

QString describeRect(const QRectF &rect)
{
    return QStringLiteral("{{%1, %2}, {%3, %4}}").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

} // namespace

const QStringList &RecordingController::presetKeyPathsAffectingSync()
{
    static const QStringList keys = {
        QStringLiteral("captureFromDisplay"),
        QStringLiteral("selectedArea"),
        QStringLiteral("recordCamera"),
        QStringLiteral("recordCameraStartPosition"),
        QStringLiteral("selectedCamera"),
        QStringLiteral("selectedIOSDevice"),
        QStringLiteral("lastKnownIOSDeviceScreenSize"),
        QStringLiteral("showMousePointer"),
        QStringLiteral("animateMouseClicks"),
        QStringLiteral("animateMouseClicksAnimationIdentifier"),
        QStringLiteral("mouseClickAnimationColor"),
        QStringLiteral("showMouseClickName"),
        QStringLiteral("showMouseClickCount"),
        QStringLiteral("visualiseKeyPresses"),
        QStringLiteral("visualiseKeyPressesType"),
        QStringLiteral("forceKeysToUppercase"),
        QStringLiteral("removeDuplicateKeyPresses"),
        QStringLiteral("useTextWatermark"),
        QStringLiteral("watermarkText"),
        QStringLiteral("useImageWatermark"),
        QStringLiteral("watermarkImage"),
        QStringLiteral("outputVideoFrameDuration"),
    };
    return keys;
}

const QStringList &RecordingController::presetKeyPathsAffectingControlPanel()
{
    static const QStringList keys = {
        QStringLiteral("captureFromDisplay"),
        QStringLiteral("selectedArea"),
        QStringLiteral("recordCamera"),
        QStringLiteral("selectedCamera"),
        QStringLiteral("selectedIOSDevice"),
        QStringLiteral("recordApplicationAudio"),
        QStringLiteral("recordAudioInputDevice"),
        QStringLiteral("selectedAudioInputDevice"),
        QStringLiteral("outputVideoSizeInPixels"),
        QStringLiteral("outputVideoFrameRate"),
    };
    return keys;
}

// --- The selected preset ---------------------------------------------------------------------

void RecordingController::listenToChangesToCurrentPreset()
{
    const std::weak_ptr<RecordingController> weakSelf = weak_from_this();
    m_selectedPresetObservation = PresetManager::sharedManager().observe(
        QStringLiteral("selectedPreset"), plat::ObservingOption::New, [weakSelf](const plat::KeyValueChange &) {
            // The switch runs series and windows: always on the main thread.
            Serializer::dispatchOnMainIfRequired([weakSelf] {
                if (const auto self = weakSelf.lock())
                    self->replaceRecordingSessionDueToSwitchingPresets();
            });
        });
    replaceRecordingSessionDueToSwitchingPresets();
}

void RecordingController::replaceRecordingSessionDueToSwitchingPresets()
{
    const std::shared_ptr<Preset> preset = PresetManager::sharedManager().selectedPreset();
    if (m_superQueue)
        m_superQueue->abortAllCurrentSeries();
    switchPresetsAndSyncState(preset, [](bool success, const plat::ErrorPtr &error) {
        if (!success)
            QLXLog(kQLXLogFlagError, kQLXLogAsync, "Error switching presets: %@",
                   error ? error->localizedDescription() : QString());
        else
            QLXLogInArea(kLoggingUIState, kQLXLogFlagInfo, kQLXLogAsync, "Preset changed - all state updated");
    });
}

// --- The recording preset's settings ---------------------------------------------------------

void RecordingController::startListeningToPreset(const std::shared_ptr<Preset> &preset)
{
    if (m_cameraPIP)
        m_cameraPIP->setRecordingPreset(preset);
    if (!preset)
        return;
    m_presetObservations.clear();
    const std::weak_ptr<RecordingController> weakSelf = weak_from_this();
    // 1. The settings the pipeline follows. The camera's start position is
    // observed with its old value too, so its animation starts where the
    // camera was.
    for (const QString &key : presetKeyPathsAffectingSync()) {
        const plat::ObservingOptions options = key == QLatin1String("recordCameraStartPosition")
                                                   ? plat::ObservingOptions(plat::ObservingOption::New)
                                                         | plat::ObservingOption::Old
                                                   : plat::ObservingOptions(plat::ObservingOption::New);
        m_presetObservations.push_back(preset->observe(key, options, [weakSelf](const plat::KeyValueChange &change) {
            const auto self = weakSelf.lock();
            if (!self)
                return;
            const QString &path = change.keyPath;
            if (path == QLatin1String("watermarkText")) {
                Serializer::dispatchOnMainIfRequired([weakSelf] {
                    const auto live = weakSelf.lock();
                    if (const auto scene = live ? live->recordingSceneAndProject() : nullptr)
                        scene->updateTextWatermark();
                });
                return;
            }
            if (path != QLatin1String("recordCameraStartPosition"))
                self->presetValueChanged(path, change.object);
            else
                self->animateCameraToCurrentPresetPosition(change.oldValue.isValid() ? change.oldValue.toInt() : 0);
            if (path == QLatin1String("captureFromDisplay"))
                Serializer::dispatchOnMainIfRequired([weakSelf] {
                    if (const auto live = weakSelf.lock()) {
                        QLXLogInArea(kLoggingPresetSync, kQLXLogFlagInfo, kQLXLogAsync, "Resetting metadata recorder.");
                        live->resetMetadataRecorder();
                    }
                });
            if (path == QLatin1String("recordCamera"))
                Serializer::dispatchOnMainIfRequired([weakSelf] {
                    const auto live = weakSelf.lock();
                    if (live && live->m_controlPanelGlue && live->m_controlPanelSource)
                        live->m_controlPanelGlue->updateControlPanelsFromCameraPosition(*live->m_controlPanelSource);
                });
            if (path == QLatin1String("selectedArea")) {
                QLXLogInArea(kLoggingUIState, kQLXLogFlagInfo, kQLXLogAsync,
                             "'selectedArea' changed, updating the capture guide");
                Serializer::dispatchOnMainIfRequired([weakSelf] {
                    if (const auto live = weakSelf.lock())
                        live->updateCaptureGuide();
                });
            }
        }));
    }
    // 2. The settings the control panels show.
    for (const QString &key : presetKeyPathsAffectingControlPanel())
        m_presetObservations.push_back(
            preset->observe(key, plat::ObservingOption::New, [weakSelf](const plat::KeyValueChange &) {
                const auto self = weakSelf.lock();
                if (self && self->m_controlPanelGlue && self->m_controlPanelSource)
                    self->m_controlPanelGlue->updateControlPanelsFromPreset(*self->m_controlPanelSource);
            }));
    // 3. The live project's selection.
    if (const std::shared_ptr<Project> project = preset->project())
        m_presetObservations.push_back(project->observe(QStringLiteral("selectedSegments"), plat::ObservingOption::New,
                                                        [weakSelf](const plat::KeyValueChange &) {
                                                            Serializer::dispatchOnMainIfRequired([weakSelf] {
                                                                if (const auto self = weakSelf.lock())
                                                                    self->selectedSegmentsChanged();
                                                            });
                                                        }));
    // 4. Once now.
    selectedSegmentsChanged();
    if (m_controlPanelGlue && m_controlPanelSource) {
        m_controlPanelGlue->updateControlPanelsFromPreset(*m_controlPanelSource);
        m_controlPanelGlue->updateControlPanelsFromCameraPosition(*m_controlPanelSource);
    }
    if (m_metadataRecorder)
        m_metadataRecorder->setInitialScreenEvent(preset->selectedScreen(), preset->selectedAreaRect(),
                                                  preset->outputUseRetinaResolution());
}

void RecordingController::stopListeningToPreset(const std::shared_ptr<Preset> &)
{
    // The observations of the preset and of its project are this
    // controller's only ones on them.
    m_presetObservations.clear();
}

bool RecordingController::isRecordingInOfflineMode() const
{
    return isStartingOrHasStartedRecording() && isSceneOffline();
}

void RecordingController::presetValueChanged(const QString &keyPath, plat::Observable *target)
{
    if (isRecordingInOfflineMode()) {
        QLXLogInArea(kLoggingPresetSync, kQLXLogFlagInfo, kQLXLogAsync,
                     "On %@, Value %@ changed, IN OFFLINE MODE, so IGNORED", plat::format("%p", this), keyPath);
        return;
    }
    if (!dynamic_cast<Preset *>(target))
        return;
    if (!m_superQueue)
        return;
    if (m_superQueue->seriesWithNameIsPending(kSyncCurrentPresetSeries)) {
        QLXLogInArea(kLoggingPresetSync, kQLXLogFlagInfo, kQLXLogAsync,
                     "Didn't add sync series due to %@ changing, there's already one pending", keyPath);
        return;
    }
    QLXLogInArea(kLoggingPresetSync, kQLXLogFlagInfo, kQLXLogAsync,
                 "On %@, Value %@ changed, syncing Preset -> Project -> OSG", plat::format("%p", this), keyPath);
    if (const std::shared_ptr<SuperQueueSeries> series = __fullSyncCurrentPresetUsingOptionalSeries(nullptr,
                                                                                                    isSceneOffline()))
        m_superQueue->startSeries(series);
}

// --- Screens ----------------------------------------------------------------------------------

void RecordingController::listenToChangesToScreens()
{
    removeScreenChangeObserver();
    const std::weak_ptr<RecordingController> weakSelf = weak_from_this();
    m_screenChangeObserver = plat::NotificationCenter::defaultCenter().addObserver(
        plat::ScreenList::kScreenParametersDidChangeNotification, {}, [weakSelf](const plat::Notification &) {
            // Always queued, also when posted on the main thread.
            Serializer::asyncOnMain([weakSelf] {
                if (const auto self = weakSelf.lock())
                    self->screenParametersChanged();
            });
        });
}

void RecordingController::removeScreenChangeObserver() { m_screenChangeObserver.cancel(); }

void RecordingController::screenParametersChanged()
{
    const std::shared_ptr<Preset> preset = recordingPreset();
    if (!preset)
        return;
    const plat::DisplayConfigurationPtr screens = plat::ScreenList::shared().current();
    const plat::ScreenPtr stored = preset->selectedScreen();
    if (!stored) {
        const plat::ScreenPtr main = plat::ScreenList::shared().mainScreen();
        if (!main)
            return;
        preset->setSelectedScreen(main);
        preset->setSelectedArea(QRectF(QPointF(0, 0), main->frame.size()));
        preset->setSelectedAreaIsFullscreen(true);
        return;
    }
    const plat::ScreenPtr screen = screens->screenWithID(stored->displayID);
    const QRectF validated = preset->validatedSelectedAreaUsing(screen);
    if (isRecordingInOfflineMode()) {
        // The preset stays; only the running capture follows.
        const std::shared_ptr<QLXAVCaptureImpl> capture = qlxCaptureImpl();
        const QRectF displayFrame = screen ? screen->frame : QRectF();
        if (preset->selectedAreaIsFullscreen()) {
            if (Preset::selectedAreasDiffer(validated, preset->selectedArea()) && m_metadataRecorder
                && m_metadataRecorder->isScreenFrameLargerThanFirstScreenEvent(displayFrame) && capture)
                capture->setScreenCropRect(validated, [validated](bool success, bool, plat::ErrorPtr error) {
                    if (success)
                        QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Enlarged the capture area to %@",
                               describeRect(validated));
                    else
                        QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Failed to enlarge the capture area to %@. %@",
                               describeRect(validated), error ? error->localizedDescription() : QString());
                });
        } else if (capture) {
            capture->setScreenCropRect(validated, [validated](bool success, bool, plat::ErrorPtr) {
                if (success)
                    QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Changed the capture area to %@", describeRect(validated));
                else
                    QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Failed to change the capture area to %@",
                           describeRect(validated));
            });
        }
        if (m_metadataRecorder)
            m_metadataRecorder->selectedAreaChangedToPoints(displayFrame, stored->backingScaleFactor, 1.0, displayFrame,
                                                            preset->outputUseRetinaResolution());
        updateCaptureGuide();
        QLXLogInArea(kLoggingPresetSync, kQLXLogFlagInfo, kQLXLogAsync, "Screen changed, IN OFFLINE MODE, so IGNORED");
        return;
    }
    preset->setSelectedScreen(screen);
    preset->setSelectedArea(validated);
    QLXLogInArea(kLoggingCoordinates, kQLXLogFlagInfo, kQLXLogAsync,
                 "Updated screen area for %@ to %@ (fullscreen: %@)", preset->name(), describeRect(validated),
                 QString::number(preset->selectedAreaIsFullscreen() ? 1 : 0));
    resetMetadataRecorderForPreset(preset);
}

// --- Key-press builder --------------------------------------------------------------------------

void RecordingController::updateKeypressConstructorForPreset(const std::shared_ptr<Preset> &preset)
{
    if (!preset)
        return;
    // The key-press strip times its keys from the start of the recording:
    // there is no event being handled here, so it starts at 0.
    m_keypressConstructor = std::make_shared<KeypressStringConstuctor>(0.0, preset->removeDuplicateKeyPresses(),
                                                                       preset->visualiseKeyPressesType() == 1,
                                                                       preset->forceKeysToUppercase());
    listenForKeyboardShortcutChanges();
    updateKeypressConstructorToIgnoreShortcuts();
}

void RecordingController::listenForKeyboardShortcutChanges()
{
    // Once per process, for the controller that asks first; never removed.
    static std::once_flag once;
    const std::weak_ptr<RecordingController> weakSelf = weak_from_this();
    std::call_once(once, [weakSelf] {
        static std::vector<plat::ObservationToken> tokens;
        for (const QString &key : VortiqKelvanePreferences::keyPathsForAllShortcuts())
            tokens.push_back(plat::UserDefaults::standardUserDefaults().observe(
                VortiqKelvanePreferences::keyForKeyPath(key), plat::ObservingOption::New,
                [weakSelf](const plat::KeyValueChange &) {
                    Serializer::dispatchOnMainIfRequired([weakSelf] {
                        if (const auto self = weakSelf.lock())
                            self->updateKeypressConstructorToIgnoreShortcuts();
                    });
                }));
    });
}

void RecordingController::updateKeypressConstructorToIgnoreShortcuts()
{
    const std::shared_ptr<KeypressStringConstuctor> builder = m_keypressConstructor;
    if (!builder)
        return;
    builder->resetIgnoredKeyCombinations();
    if (!VortiqKelvanePreferences::defaultController().shortcutsEnabled())
        return;
    for (const QString &shortcut :
         {kShortcutStartRecording, kShortcutStopRecording, kShortcutAbortRecording, kShortcutPauseRecording,
          kShortcutRetakeRecording, kShortcutCameraFullScreen, kShortcutCameraPictureInPicture, kShortcutCameraHidden,
          kShortcutSelectArea, kShortcutToggleControlPanel}) {
        const QString combination = VortiqKelvanePreferences::keyCodeAndModifiersStringForShortcut(shortcut);
        if (!combination.isEmpty())
            builder->ignoreKeyCombination(combination);
    }
}

// --- No preset --------------------------------------------------------------------------------

void RecordingController::updateForNoPresetSelected()
{
    if (const std::shared_ptr<QLXAVCaptureImpl> capture = qlxCaptureImpl()) {
        capture->replaceNamedDevice(kTrackNameCamera, nullptr, {});
        capture->replaceNamedDevice(kTrackNameiOSVideo, nullptr, {});
    }
    cleanupRecordingState();
    if (const std::shared_ptr<RecordingSceneAndProject> scene = recordingSceneAndProject())
        scene->setPresetAndSynchronizeToProject(nullptr);
    if (m_captureGuide)
        m_captureGuide->hideCaptureGuide();
}

std::vector<std::shared_ptr<BasicSegment>> RecordingController::selectedPropertiesObjects() const
{
    std::vector<std::shared_ptr<BasicSegment>> segments;
    const std::shared_ptr<RecordingSceneAndProject> scene = recordingSceneAndProject();
    if (const std::shared_ptr<Project> project = scene ? scene->project() : nullptr)
        for (const auto &segment : project->selectedSegments())
            segments.push_back(segment);
    return segments;
}
