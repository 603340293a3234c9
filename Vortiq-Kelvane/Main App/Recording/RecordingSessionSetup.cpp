#include "Recording/RecordingSessionSetup.h"

#include "Preferences/VortiqKelvanePreferences.h"
#include "Presets/Preset.h"

#include "QLXAVFoundation/Source/Capture Impl/CameraFormatSelection.h"
#include "QLXAVFoundation/Source/Capture Impl/QLXAVCaptureImpl.h"
#include "QLXAVFoundation/Source/Recording/QLXAVRecording.h"
#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXSharedModern/Error/ErrorDomain.h"

#include "Platform/Display/Screen.h"

#include <atomic>
#include <cmath>
#include <cstdint>

namespace RecordingSessionSetup {

qint32 writerOutputSetupMask(const Preset &preset)
{
    qint32 mask = kWriterOutputScreen;
    if (preset.outputFrameRateIsDifferentToCaptureFrameRate())
        return mask;
    if (preset.recordApplicationAudio())
        mask |= kWriterOutputApplicationAudio;
    if (preset.recordAudioInputDevice() && preset.selectedAudioInputAudioDevice())
        mask |= kWriterOutputMicrophone;
    return mask;
}

plat::MediaTime captureFrameDuration(const Preset &preset)
{
    const plat::MediaTime tenth = plat::MediaTime::make(1, 10);
    const plat::MediaTime duration = preset.videoCaptureFrameDuration();
    if (!duration.isValid())
        return tenth;
    return plat::MediaTime::minimum(duration, tenth);
}

void applyStartSettings(QLXAVCaptureImpl &session, const Preset &preset)
{
    session.setVideoSessionPresetKey(preset.outputVideoCodecActual());
    session.setJpegQuality(preset.outputVideoQuality() / 100.0f);
    session.setRecordMouseCursor(false);
    session.setWriterOutputMask(writerOutputSetupMask(preset));
    session.setRequiredTrackNameToBeginWriting(preset.captureFromDisplay() ? kTrackNameScreenInput
                                                                           : kTrackNameiOSVideo);
}

void setRecordingSessionScreenForPreset(const std::shared_ptr<QLXAVCaptureImpl> &session,
                                        const std::shared_ptr<Preset> &preset, bool sessionNeedsVisuals,
                                        const VortiqKelvanePreferences &preferences, Handler handler)
{
    session->setFrameTimestampMultiplier(
        preset->outputFrameRateIsDifferentToCaptureFrameRate() ? preset->frameTimestampMultiplier() : 1.0);
    session->setRecordInRetinaResolution(preset->outputUseRetinaResolution());
    session->setOutputVideoSizeInPixels(preset->outputVideoSizeInPixels());
    session->setAutomaticallyManageCameraQuality(preferences.automaticallyManageCameraQuality());

    if (!preset->captureFromDisplay()) {
        session->setDisplayID(0, [handler](bool success, bool, plat::ErrorPtr error) {
            Serializer::dispatchOnMainIfRequired([handler, success, error] {
                if (handler)
                    handler(success, error);
            });
        });
        return;
    }
    const plat::MediaTime duration = captureFrameDuration(*preset);
    const bool clipped = duration.compare(preset->videoCaptureFrameDuration()) != 0;
    const plat::ScreenPtr screen = preset->selectedScreen();
    const plat::DisplayID display = sessionNeedsVisuals && screen ? screen->displayID : 0;
    const QString screenName = screen ? screen->name : QStringLiteral("(null)");
    session->setDisplayID(display, duration, preset->selectedArea(),
                          [handler, duration, clipped, screenName](bool success, bool changed, plat::ErrorPtr error) {
                              if (changed) {
                                  QLXLogInArea(kLoggingPresetSync, kQLXLogFlagInfo, kQLXLogAsync,
                                               "Set screen to %@, with frame duration", screenName);
                                  if (clipped)
                                      QLXLogInArea(kLoggingPresetSync, kQLXLogFlagInfo, kQLXLogAsync,
                                                   " --- Frame duration was clipped to %@", duration.description());
                              }
                              Serializer::dispatchOnMainIfRequired([handler, success, error] {
                                  if (handler)
                                      handler(success, success ? nullptr : error);
                              });
                          });
}

void setRecordingSessionIOSDeviceForPreset(const std::shared_ptr<QLXAVCaptureImpl> &session,
                                           const std::shared_ptr<Preset> &preset, bool offline, IOSDeviceHooks hooks,
                                           Handler handler)
{
    const auto report = [handler](bool success, const plat::ErrorPtr &error) {
        if (handler)
            handler(success, success ? nullptr : error);
    };
    if (preset->captureFromDisplay()) {
        session->setVideoSizeChangedHandler(nullptr);
        session->setWaitingForIOSFramesHandler(nullptr);
        session->setRecordIOSAudio(false);
        session->setExpectediOSCaptureFrameRateHint(0);
        session->replaceNamedDevice(kTrackNameiOSVideo, nullptr,
                                    [report](bool success, bool, plat::ErrorPtr error) { report(success, error); });
        return;
    }
    const plat::CaptureDevicePtr device = preset->selectedIOSDevice();
    const double rate = preset->videoCaptureFrameRate();
    session->setExpectediOSCaptureFrameRateHint(std::isfinite(rate) && rate > 0 ? std::uint64_t(rate) : 0);
    if (offline && !device) {
        plat::ErrorPtr error;
        ErrorDomain::setError(&error, "Unable to find connected iOS device to record from.");
        report(false, error);
        return;
    }
    session->setRecordIOSAudio(preset->recordApplicationAudio()
                               && !preset->outputFrameRateIsDifferentToCaptureFrameRate());
    const std::weak_ptr<QLXAVCaptureImpl> weakSession = session;
    session->replaceNamedDevice(
        kTrackNameiOSVideo, device, [weakSession, preset, hooks, report](bool success, bool, plat::ErrorPtr error) {
            const std::shared_ptr<QLXAVCaptureImpl> capture = weakSession.lock();
            if (!success || !capture) {
                report(false, error);
                return;
            }
            const QSizeF size = capture->videoSizeForTrackNamed(kTrackNameiOSVideo);
            Serializer::dispatchOnMainIfRequired([preset, size] { preset->updateLastKnownIOSDeviceScreenSize(size); });
            capture->setVideoSizeChangedHandler([preset, hooks](const QString &trackName, QSizeF newSize) {
                if (trackName != kTrackNameiOSVideo)
                    return;
                // A movie's size cannot change: the recording stops.
                if (hooks.isRecording && hooks.isRecording()) {
                    if (hooks.stopRecording)
                        hooks.stopRecording();
                    return;
                }
                Serializer::dispatchOnMainIfRequired([preset, hooks, newSize] {
                    preset->updateLastKnownIOSDeviceScreenSize(newSize);
                    QString failure;
                    if (hooks.synchronizeProjectFromPreset && !hooks.synchronizeProjectFromPreset(&failure))
                        QLXLog(kQLXLogFlagError, kQLXLogAsync,
                               "Couldn't sync scene with project after seeing size change from iOS device: %@",
                               failure);
                });
            });
            // Repeats are ignored; the first report that differs from "not
            // waiting" shows the message.
            auto lastWaiting = std::make_shared<std::atomic<bool>>(false);
            capture->setWaitingForIOSFramesHandler([hooks, lastWaiting](bool waiting) {
                if (lastWaiting->exchange(waiting) == waiting)
                    return;
                Serializer::dispatchOnMainIfRequired([hooks, waiting] {
                    if (hooks.showWaitingForDeviceMessage)
                        hooks.showWaitingForDeviceMessage(waiting);
                });
            });
            report(true, nullptr);
        });
}

void setRecordingSessionCameraForPreset(const std::shared_ptr<QLXAVCaptureImpl> &session,
                                        const std::shared_ptr<Preset> &preset, bool sessionNeedsVisuals,
                                        const VortiqKelvanePreferences &preferences, Handler handler)
{
    plat::CaptureDevicePtr camera = preset->recordCamera() ? preset->selectedCamera() : nullptr;
    if (preset->recordCamera() && camera && preferences.automaticallyManageCameraQuality()) {
        plat::ErrorPtr error;
        if (!CameraFormatSelection::performAutomaticCameraReduction(*session, camera, &error)) {
            if (handler)
                handler(false, error);
            return;
        }
    }
    if (!sessionNeedsVisuals)
        camera = nullptr;
    session->replaceNamedDevice(kTrackNameCamera, camera, [handler](bool success, bool, plat::ErrorPtr error) {
        if (handler)
            handler(success, success ? nullptr : error);
    });
}

bool setupRecordingSessionMicAudioSettings(QLXAVCaptureImpl &session, const Preset &preset, plat::ErrorPtr *error)
{
    if (preset.recordAudioInputDevice()) {
        plat::ErrorPtr cause;
        const QVariantMap settings = preset.outputAudioSettingsDictionaryForAVF(&cause);
        if (settings.isEmpty()) {
            ErrorDomain::setErrorCausedBy(error, cause,
                                          "Could not produce a fully specified audio layout for the microphone: %@",
                                          cause ? cause->localizedDescription() : QString());
            return false;
        }
        session.setMicrophoneAdditionalCompressionParameters(settings);
    } else {
        session.setMicrophoneAdditionalCompressionParameters({});
    }
    if (preset.recordApplicationAudio()) {
        plat::ErrorPtr cause;
        const QVariantMap settings = preset.outputAppAudioAudioSettingsDictionaryForAVF(&cause);
        if (settings.isEmpty()) {
            ErrorDomain::setErrorCausedBy(error, cause,
                                          "Could not produce a fully specified audio layout for app audio: %@",
                                          cause ? cause->localizedDescription() : QString());
            return false;
        }
        session.setAppAudioAdditionalCompressionParameters(settings);
    } else {
        session.setAppAudioAdditionalCompressionParameters({});
    }
    return true;
}

} // namespace RecordingSessionSetup
