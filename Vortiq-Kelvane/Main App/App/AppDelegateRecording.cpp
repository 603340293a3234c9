// The application delegate's record commands: a record command stops a
// recording that runs, or runs the pre-flight checks (output folder and its
// space, iOS device, the computer's sound, encodings in progress,
// accessibility) and hands the
// preset to the recording controller, hiding the application's windows when
// the preset asks and bringing them back when the recording ends. The area
// commands open the selection overlay for a preset, or for a copy of the
// default preset that is then recorded.
#include "App/AppDelegate.h"

#include "App/AppShellServices.h"
#include "App/VortiqMainWindowController.h"
#include "Preferences/VortiqKelvanePreferences.h"
#include "Presets/Preset.h"
#include "Presets/PresetManager.h"
#include "Recording/RecordingAudioSetup.h"
#include "Recording/RecordingController.h"

#include "QLXShared/Source/Audio/AudioDevice.h"
#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXShared/Source/Trust/TrustController.h"
#include "QLXShared/Source/Utils/GeometryFunctions.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedModern/Classes/BookmarkablePath.h"
#include "QLXSharedModern/Selection/SelectAreaWindow.h"

#include "Platform/Foundation/UndoManager.h"
#include "Platform/Input/HotKeys/HotKey.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QStorageInfo>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <QtWidgets/QMainWindow>

#include <algorithm>

namespace {

QString trRecording(const char *text) { return QCoreApplication::translate("AppDelegate", text); }

constexpr double kRestartGuardSeconds = 1.5;
constexpr int kFirstButton = 1000;
// An area this close to its screen's size (in points, each way) is the
// whole screen.
constexpr float kFullScreenTolerance = 1.0f;

std::shared_ptr<RecordingController> recordingControllerOf(const std::shared_ptr<AppRecordingController> &recording)
{
    return std::dynamic_pointer_cast<RecordingController>(recording);
}

int runRecordingAlert(RecordingController::AlertStyle style, const QString &message, const QString &informative,
                      const QStringList &buttons, bool showsSuppression = false, bool *suppressed = nullptr)
{
    RecordingController::Alert alert;
    alert.style = style;
    alert.message = message;
    alert.informative = informative;
    alert.buttons = buttons;
    alert.showsSuppressionButton = showsSuppression;
    return RecordingController::runAlert(alert, suppressed);
}

bool readFreeSpace(const QString &path, quint64 *freeBytes, plat::ErrorPtr *error)
{
    const QStorageInfo storage(path);
    if (!storage.isValid() || !storage.isReady()) {
        if (error)
            *error = plat::Error::make(plat::kPosixErrorDomain, 2,
                                       QStringLiteral("The volume of %1 cannot be read").arg(path));
        return false;
    }
    *freeBytes = quint64(std::max<qint64>(0, storage.bytesAvailable()));
    return true;
}

} // namespace

void AppDelegate::startRecording(const plat::HotKey &)
{
    startRecordingWithPreset(PresetManager::sharedManager().selectedPreset());
}

void AppDelegate::stopRecording(const plat::HotKey &)
{
    if (const auto controller = recordingControllerOf(m_recording))
        controller->stopRecording();
    else
        commandWithoutRecordingController("stopRecording");
}

void AppDelegate::abortRecording(const plat::HotKey &)
{
    if (const auto controller = recordingControllerOf(m_recording))
        controller->abortRecording();
    else
        commandWithoutRecordingController("abortRecording");
}

void AppDelegate::pauseRecording(const plat::HotKey &)
{
    const auto controller = recordingControllerOf(m_recording);
    if (!controller) {
        commandWithoutRecordingController("pauseRecording");
        return;
    }
    if (controller->isPaused())
        controller->resumeRecording();
    else
        controller->pauseRecording();
}

void AppDelegate::retakeRecording(const plat::HotKey &)
{
    if (const auto controller = recordingControllerOf(m_recording))
        controller->retakeRecording();
    else
        commandWithoutRecordingController("retakeRecording");
}

void AppDelegate::fullScreenCamera(const plat::HotKey &)
{
    if (const auto controller = recordingControllerOf(m_recording))
        controller->animateCameraToPosition(StatusItemRecorder::kFullScreen);
    else
        commandWithoutRecordingController("fullScreenCamera");
}

void AppDelegate::pictureInPictureCamera(const plat::HotKey &)
{
    if (const auto controller = recordingControllerOf(m_recording))
        controller->animateCameraToPosition(StatusItemRecorder::kPictureInPicture);
    else
        commandWithoutRecordingController("pictureInPictureCamera");
}

void AppDelegate::hideCamera(const plat::HotKey &)
{
    if (const auto controller = recordingControllerOf(m_recording))
        controller->animateCameraToPosition(StatusItemRecorder::kHidden);
    else
        commandWithoutRecordingController("hideCamera");
}

void AppDelegate::startRecordingWithPreset(const std::shared_ptr<Preset> &preset)
{
    // 1, 2. Nothing to record; or a recording runs: past its first 1.5 s the
    // command stops it, before that it is ignored.
    if (!preset)
        return;
    const auto controller = recordingControllerOf(m_recording);
    if (!controller) {
        commandWithoutRecordingController("startRecording");
        return;
    }
    if (controller->isStartingOrHasStartedRecording()) {
        if (controller->recordingDuration().seconds() > kRestartGuardSeconds)
            controller->stopRecording();
        return;
    }
    // 3. The user is choosing an area.
    for (QWidget *window : QApplication::topLevelWidgets())
        if (dynamic_cast<SelectAreaWindow *>(window) && window->isVisible())
            return;
    // 4. A field being edited commits its value into the preset.
    if (QWidget *focus = QApplication::focusWidget())
        focus->clearFocus();
    // 5-8. The checks, each ending the command with its own alert.
    const std::shared_ptr<BookmarkablePath> destination = preset->outputFileDestination();
    if (!checkOutputDestination(destination ? destination->path() : QString(), preset->estimatedBytesPerMinute() * 5))
        return;
    if (!checkIOSDeviceForPreset(*preset))
        return;
    if (!checkApplicationAudioForPreset(*preset))
        return;
    if (m_recent && m_recent->recordingIsEncoding() && !warnAboutRecordingWhileEncoding())
        return;
    if (!warnAboutAccessibilityForPreset(preset))
        return;
    // 9. Back to the main window from the editor.
    if (!isInMainWindowMode())
        showMainWindow();
    // 10-12. The windows to hide while recording, back-most first.
    QPointer<QWidget> keyWindow = QApplication::activeWindow();
    const std::shared_ptr<Preset> selected = PresetManager::sharedManager().selectedPreset();
    std::vector<QPointer<QWidget>> hidden;
    if (selected && selected->minimizeWindowsWhenStartingRecording()) {
        // The current window (the main window); others join when they exist.
        if (m_mainWindowController && m_mainWindowController->window() && m_mainWindowController->window()->isVisible())
            hidden.emplace_back(m_mainWindowController->window());
        if (m_services.mainWindowIsBeingHidden)
            m_services.mainWindowIsBeingHidden();
    }
    // 13. The presets are saved before the recording starts (written by the
    // presets' writer, so the start does not wait for the disk).
    PresetManager::sharedManager().savePresetsSoon();
    const bool minimize = selected && selected->minimizeWindowsWhenStartingRecording();
    const std::weak_ptr<bool> alive = m_alive;
    controller->startRecording(
        preset,
        [hidden, minimize](bool started, const plat::ErrorPtr &error) {
            Serializer::asyncOnMain([hidden, minimize, started, error] {
                if (!started) {
                    RecordingController::presentError(error);
                    return;
                }
                if (!minimize)
                    return;
                for (const QPointer<QWidget> &window : hidden)
                    if (window)
                        window->hide();
            });
        },
        [this, alive, hidden, keyWindow](bool succeeded, const std::shared_ptr<RecentRecording> &recording,
                                         const plat::ErrorPtr &error) {
            Serializer::asyncOnMain([this, alive, hidden, keyWindow, succeeded, recording, error] {
                if (alive.expired())
                    return;
                if (VortiqKelvanePreferences::defaultController().shouldSwitchBackAudioOnWindowClose())
                    if (const auto recorder = recordingControllerOf(m_recording))
                        recorder->turnOffAudioPlaythrough();
                for (const QPointer<QWidget> &window : hidden)
                    if (window)
                        window->show();
                if (keyWindow) {
                    keyWindow->raise();
                    keyWindow->activateWindow();
                }
                if (!succeeded)
                    RecordingController::presentError(error);
                else if (recording)
                    continueRecordingWorkflowUsingProject(recording);
            });
        });
}

bool AppDelegate::checkOutputDestination(const QString &folder, quint64 recordingSizeBytes)
{
    const QFileInfo info(folder);
    if (folder.isEmpty() || !info.isDir() || !info.isWritable()) {
        runRecordingAlert(RecordingController::AlertStyle::Critical, trRecording("Unable to record"),
                          trRecording("Vortiq Kelvane does not have permission to write to the output folder "
                                      "%1.\n\nPlease make sure that it is writeable or choose a different output "
                                      "folder.")
                              .arg(folder),
                          {});
        return false;
    }
    quint64 freeBytes = 0;
    plat::ErrorPtr error;
    const bool read = m_freeSpaceReader ? m_freeSpaceReader(folder, &freeBytes, &error)
                                        : readFreeSpace(folder, &freeBytes, &error);
    if (!read) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Error getting free space on destination volume: %@", error);
        return true;
    }
    QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Free space on destination volume is %llu bytes",
           static_cast<unsigned long long>(freeBytes));
    if (freeBytes < recordingSizeBytes)
        return runRecordingAlert(RecordingController::AlertStyle::Critical, trRecording("Not enough space"),
                                 trRecording("There isn't enough space to make a recording longer than five minutes "
                                             "with your current settings.\n\nWould you like to continue anyway?"),
                                 {trRecording("Yes"), trRecording("No")})
               == kFirstButton;
    const quint64 threshold = VortiqKelvanePreferences::defaultController().stopRecordingWhenLowOnSpaceThreshold();
    QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Low on space threshold is %llu bytes",
           static_cast<unsigned long long>(threshold));
    if (freeBytes < threshold)
        return runRecordingAlert(RecordingController::AlertStyle::Critical, trRecording("Low on space"),
                                 trRecording("The amount of space available is below the threshold configured in "
                                             "Preferences.\n\nWould you like to continue anyway?"),
                                 {trRecording("Yes"), trRecording("No")})
               == kFirstButton;
    return true;
}

bool AppDelegate::checkIOSDeviceForPreset(const Preset &preset)
{
    if (preset.captureFromDisplay() || preset.selectedIOSDevice())
        return true;
    runRecordingAlert(RecordingController::AlertStyle::Informational, trRecording("No iOS device connected"),
                      trRecording("There is no iOS device connected so recording cannot begin.\n\nPlease connect an "
                                  "iOS device to your computer via a Lightning cable or choose to capture from the "
                                  "screen instead."),
                      {trRecording("OK")});
    return false;
}

bool AppDelegate::checkApplicationAudioForPreset(const Preset &preset)
{
    // Without the capture device the recording would go on without the
    // computer's sound: the user decides before it starts, not after.
    if (!RecordingAudioSetup::recordsSystemSound(&preset) || AudioDevice::designatedApplicationAudioDevice())
        return true;
    QLXLog(kQLXLogFlagWarning, kQLXLogAsync,
           "The preset records the computer's sound, but Vortiq Audio Capture is "
           "not installed");
    return runRecordingAlert(RecordingController::AlertStyle::Warning,
                             trRecording("The computer's sound cannot be recorded"),
                             trRecording("Vortiq Audio Capture is not installed, so the recording would have no "
                                         "sound from the computer.\n\nRecord without it, or cancel and choose "
                                         "Vortiq Kelvane > Install Vortiq Audio Capture... to install it."),
                             {trRecording("Cancel"), trRecording("Record Without It")})
           == kFirstButton + 1;
}

bool AppDelegate::warnAboutAccessibilityForPreset(const std::shared_ptr<Preset> &preset)
{
    VortiqKelvanePreferences &preferences = VortiqKelvanePreferences::defaultController();
    const bool trusted = m_trustedForTesting ? *m_trustedForTesting : TrustController::isProcessTrusted();
    if (!preset->requiresAccessibility() || trusted || preferences.dontShowAccessibilityWarning())
        return true;
    bool suppressed = false;
    const int response = runRecordingAlert(
        RecordingController::AlertStyle::Informational, trRecording("Accessibility required"),
        trRecording("Vortiq Kelvane requires accessibility access in order to record keypresses and mouse clicks. "
                    "Click 'Open Prefs' to view the accessibility pane or 'Disable' to disable recording keypresses "
                    "and mouse clicks."),
        {trRecording("Cancel"), trRecording("Disable"), trRecording("Open Prefs")}, true, &suppressed);
    preferences.setDontShowAccessibilityWarning(suppressed);
    if (response == kFirstButton + 1) {
        // One synchronisation for all the settings the preset turns off.
        const auto controller = recordingControllerOf(m_recording);
        if (controller)
            controller->beginPresetModificationGrouping();
        preset->disableFeaturesRequiringAccessibility();
        if (controller)
            controller->endPresetModificationGrouping();
        return true;
    }
    if (response == kFirstButton + 2)
        TrustController().openPreferences();
    return false;
}

bool AppDelegate::warnAboutRecordingWhileEncoding()
{
    VortiqKelvanePreferences &preferences = VortiqKelvanePreferences::defaultController();
    if (preferences.dontShowRecordingWhileEncodingWarning())
        return true;
    bool suppressed = false;
    const int response = runRecordingAlert(
        RecordingController::AlertStyle::Informational, trRecording("A recording is currently being encoding"),
        trRecording("If you record while a recording is being encoding the resulting movie may be low quality. It is "
                    "recommended to wait for the recording to finish encoding before making another recording."),
        {trRecording("Cancel"), trRecording("Continue")}, true, &suppressed);
    preferences.setDontShowRecordingWhileEncodingWarning(suppressed);
    return response == kFirstButton + 1;
}

void AppDelegate::showSelectAreaWindowForPreset(const std::shared_ptr<Preset> &preset, std::uint64_t selectionMode)
{
    if (!preset || !preset->captureFromDisplay())
        return;
    // The overlay deletes itself once it closes.
    auto *window = new SelectAreaWindow(preset->selectedScreen(), preset->selectedArea(), selectionMode);
    window->showWindowWithCompletionHandler([preset](bool cancelled, plat::ScreenPtr screen, QRectF area) {
        if (cancelled)
            return;
        const QVariantMap previous = preset->previousScreenAndAreaSettings();
        const std::shared_ptr<Project> project = preset->project();
        if (const std::shared_ptr<plat::UndoManager> undo = project ? project->undoManager() : nullptr) {
            undo->registerUndoWithTarget<Preset>(
                preset, [previous](Preset &target) { target.setSelectedScreenAndAreaBackUsing(previous); });
            undo->setActionName(trRecording("Change Selected Area"));
        }
        preset->setSelectedScreen(screen);
        preset->setSelectedArea(area);
        preset->setSelectedAreaIsFullscreen(
            screen && NSSizeEqualWithTolerance(area.size(), screen->frame.size(), kFullScreenTolerance));
    });
}

void AppDelegate::selectAreaForSelectedPreset(const plat::HotKey &)
{
    if (recordingStartingOrRunning() || !isInMainWindowMode())
        return;
    showSelectAreaWindowForPreset(PresetManager::sharedManager().selectedPreset(), SelectAreaWindow::FreeArea);
}

void AppDelegate::selectAreaAndStartRecordingWithDefaultPreset()
{
    if (recordingStartingOrRunning() || !isInMainWindowMode())
        return;
    const std::shared_ptr<Preset> stored = PresetManager::sharedManager().defaultPreset();
    if (!stored)
        return;
    const std::shared_ptr<Preset> preset = stored->copy();
    if (!preset->captureFromDisplay()) {
        startRecordingWithPreset(preset);
        return;
    }
    // The overlay opens with nothing selected: the user draws the area. (The
    // preset's own setter would turn an empty area into the whole screen.)
    auto *window = new SelectAreaWindow(preset->selectedScreen(), QRectF(), SelectAreaWindow::FreeArea);
    const std::weak_ptr<bool> alive = m_alive;
    window->showWindowWithCompletionHandler([this, alive, preset](bool cancelled, plat::ScreenPtr screen, QRectF area) {
        if (cancelled || alive.expired())
            return;
        preset->setSelectedScreen(screen);
        preset->setSelectedArea(area);
        startRecordingWithPreset(preset);
    });
}
