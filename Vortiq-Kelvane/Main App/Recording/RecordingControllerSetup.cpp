// The capture object set up from the recording preset: start settings, then
// the screen, iOS device, camera and audio steps, each after the previous one
// reported success; the first failure ends the chain. The final step installs
// the preview's drawing timer (or drops it for a recording) and reports once.
#include "Recording/RecordingController.h"

#include "Preferences/VortiqKelvanePreferences.h"
#include "Presets/Preset.h"
#include "Recording/RecordingMessageWindow.h"
#include "Recording/RecordingSessionSetup.h"

#include "QLXAVFoundation/Source/Capture Impl/QLXAVCaptureImpl.h"
#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXShared/Source/Windowing/WindowFades.h"
#include "QLXSharedModern/Error/ErrorDomain.h"
#include "QLXSharedModern/Timer/QLXDispatchTimer.h"

#include <QtCore/QCoreApplication>

void RecordingController::setupRecordingSessionForCurrentPreset(Handler handler, bool offline)
{
    const std::shared_ptr<Preset> preset = recordingPreset();
    if (!preset) {
        plat::ErrorPtr error;
        ErrorDomain::setError(&error, "No preset selected, cannot setup recording session");
        if (handler)
            handler(false, error);
        return;
    }
    const std::shared_ptr<QLXAVCaptureImpl> capture = qlxCaptureImpl();
    if (!capture) {
        plat::ErrorPtr error;
        ErrorDomain::setError(&error, "No capture session, cant do setup");
        if (handler)
            handler(false, error);
        return;
    }
    RecordingSessionSetup::applyStartSettings(*capture, *preset);
    const std::weak_ptr<RecordingController> weakSelf = weak_from_this();
    // Every step's report goes to the next step, or with the first failure
    // to the final step.
    const auto finish = [weakSelf, offline, handler](bool success, const plat::ErrorPtr &error) {
        if (const auto self = weakSelf.lock())
            self->setupSessionChainEnd(offline, success, error, handler);
        else if (handler)
            handler(success, error);
    };
    setRecordingSessionScreenForPreset(preset, [weakSelf, offline, finish](bool success, const plat::ErrorPtr &error) {
        const auto self = weakSelf.lock();
        if (!success || !self) {
            finish(success, error);
            return;
        }
        self->setRecordingSessionIOSDeviceOffline(offline, finish);
    });
}

void RecordingController::setupSessionChainEnd(bool offline, bool success, const plat::ErrorPtr &error,
                                               const Handler &handler)
{
    // The timer belongs to the main thread; the report follows the timer's
    // change there (never a synchronous wait for the main thread from the
    // capture object's queue, which the main thread may be waiting for).
    const auto self = shared_from_this();
    Serializer::dispatchOnMainIfRequired([self, offline, success, error, handler] {
        if (offline) {
            if (self->m_drawingTimer) {
                self->m_drawingTimer->cleanUp();
                self->m_drawingTimer.reset();
            }
        } else {
            self->setupDrawingTimer(false);
        }
        if (handler)
            handler(success, error);
    });
}

void RecordingController::setRecordingSessionScreenForPreset(const std::shared_ptr<Preset> &preset, Handler handler)
{
    const std::shared_ptr<QLXAVCaptureImpl> capture = qlxCaptureImpl();
    if (!capture || !preset) {
        plat::ErrorPtr error;
        ErrorDomain::setError(&error, "No capture session, cant do setup");
        if (handler)
            handler(false, error);
        return;
    }
    RecordingSessionSetup::setRecordingSessionScreenForPreset(
        capture, preset, sessionNeedsVisuals(), VortiqKelvanePreferences::defaultController(), std::move(handler));
}

void RecordingController::setRecordingSessionIOSDeviceOffline(bool offline, Handler handler)
{
    const std::shared_ptr<QLXAVCaptureImpl> capture = qlxCaptureImpl();
    const std::shared_ptr<Preset> preset = recordingPreset();
    if (!capture || !preset) {
        plat::ErrorPtr error;
        ErrorDomain::setError(&error, "No capture session, cant do setup");
        if (handler)
            handler(false, error);
        return;
    }
    const std::weak_ptr<RecordingController> weakSelf = weak_from_this();
    RecordingSessionSetup::IOSDeviceHooks hooks;
    hooks.isRecording = [weakSelf] {
        const auto self = weakSelf.lock();
        return self && self->isRecording();
    };
    hooks.stopRecording = [weakSelf] {
        if (const auto self = weakSelf.lock())
            self->stopRecording();
    };
    hooks.synchronizeProjectFromPreset = [weakSelf, preset](QString *failure) {
        const auto self = weakSelf.lock();
        if (!self)
            return true;
        plat::ErrorPtr error;
        if (self->synchronizeLiveProjectFromPreset(preset, &error))
            return true;
        if (failure && error)
            *failure = error->localizedDescription();
        return false;
    };
    hooks.showWaitingForDeviceMessage = [weakSelf, preset](bool show) {
        const auto self = weakSelf.lock();
        if (!self)
            return;
        if (show) {
            auto *window = new RecordingMessageWindow(
                QCoreApplication::translate("RecordingController",
                                            "To start recording the iOS device, please interact with the device."),
                preset->selectedScreen());
            self->setMessageWindow(window);
            WindowFades::fadeIn(window);
        } else if (RecordingMessageWindow *window = self->messageWindow()) {
            WindowFades::fadeOut(window);
        }
    };
    RecordingSessionSetup::setRecordingSessionIOSDeviceForPreset(
        capture, preset, offline, std::move(hooks),
        [weakSelf, offline, handler](bool success, const plat::ErrorPtr &error) {
            const auto self = weakSelf.lock();
            if (!success || !self) {
                if (handler)
                    handler(success, error);
                return;
            }
            self->setRecordingSessionCameraOffline(offline, handler);
        });
}

void RecordingController::setRecordingSessionCameraOffline(bool offline, Handler handler)
{
    const std::shared_ptr<QLXAVCaptureImpl> capture = qlxCaptureImpl();
    const std::shared_ptr<Preset> preset = recordingPreset();
    if (!capture || !preset) {
        plat::ErrorPtr error;
        ErrorDomain::setError(&error, "No capture session, cant do setup");
        if (handler)
            handler(false, error);
        return;
    }
    const std::weak_ptr<RecordingController> weakSelf = weak_from_this();
    RecordingSessionSetup::setRecordingSessionCameraForPreset(
        capture, preset, sessionNeedsVisuals(), VortiqKelvanePreferences::defaultController(),
        [weakSelf, offline, handler](bool success, const plat::ErrorPtr &error) {
            const auto self = weakSelf.lock();
            if (!success || !self) {
                if (handler)
                    handler(success, error);
                return;
            }
            self->setupRecordingSessionMicAudioSettingsOffline(offline, handler);
        });
}

void RecordingController::setupRecordingSessionMicAudioSettingsOffline(bool, Handler handler)
{
    const std::shared_ptr<QLXAVCaptureImpl> capture = qlxCaptureImpl();
    const std::shared_ptr<Preset> preset = recordingPreset();
    plat::ErrorPtr error;
    bool ok = false;
    if (!capture || !preset)
        ErrorDomain::setError(&error, "No capture session, cant do setup");
    else
        ok = RecordingSessionSetup::setupRecordingSessionMicAudioSettings(*capture, *preset, &error);
    if (handler)
        handler(ok, ok ? nullptr : error);
}

QVariantMap RecordingController::fullySpecifiedAVFAudioForMic(plat::ErrorPtr *error) const
{
    const std::shared_ptr<Preset> preset = recordingPreset();
    return preset ? preset->outputAudioSettingsDictionaryForAVF(error) : QVariantMap();
}

QVariantMap RecordingController::fullySpecifiedAVFAudioForAppAudio(plat::ErrorPtr *error) const
{
    const std::shared_ptr<Preset> preset = recordingPreset();
    return preset ? preset->outputAppAudioAudioSettingsDictionaryForAVF(error) : QVariantMap();
}
