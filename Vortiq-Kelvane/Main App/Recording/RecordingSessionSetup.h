#pragma once
// Pushing a preset into the recording controller's one capture object: the
// settings written at the start of every set-up (codec, quality, writer
// inputs, the track that must deliver before writing begins) and the screen
// step (display, frame duration and crop rectangle).
//
// Writer inputs (writerOutputSetupMask): 2 the screen video; 8 application
// sound; 16 the microphone. A movie played at another rate than it was
// captured has no sound tracks.
//
// Threads: called on the main thread; the capture object reports on its
// configuration queue and the screen step's report is moved to the main
// queue.
#include "VortiqKelvaneAppExport.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Media/MediaTime.h"

#include <functional>
#include <memory>

class Preset;
class QLXAVCaptureImpl;
class VortiqKelvanePreferences;

namespace RecordingSessionSetup {

inline constexpr qint32 kWriterOutputScreen = 2;
inline constexpr qint32 kWriterOutputApplicationAudio = 8;
inline constexpr qint32 kWriterOutputMicrophone = 16;

using Handler = std::function<void(bool success, const plat::ErrorPtr &error)>;

VORTIQKELVANEAPP_EXPORT qint32 writerOutputSetupMask(const Preset &preset);
// The preset's capture frame duration, never longer than 1/10 s.
VORTIQKELVANEAPP_EXPORT plat::MediaTime captureFrameDuration(const Preset &preset);

// Codec, quality (0..1), no recorded pointer (the live scene draws it), the
// writer inputs and the track that must deliver first ("screen" for a
// display, else "iOSVideo").
VORTIQKELVANEAPP_EXPORT void applyStartSettings(QLXAVCaptureImpl &session, const Preset &preset);

// The screen step: timestamps, resolution, size and camera quality, then the
// display (0 when nothing needs the pictures) with its frame duration and crop
// rectangle, or the display detached when the picture comes from an iOS
// device. The handler runs once, on the main thread.
VORTIQKELVANEAPP_EXPORT void setRecordingSessionScreenForPreset(const std::shared_ptr<QLXAVCaptureImpl> &session,
                                                                const std::shared_ptr<Preset> &preset,
                                                                bool sessionNeedsVisuals,
                                                                const VortiqKelvanePreferences &preferences,
                                                                Handler handler);

// What the iOS device step asks of the recording controller; each may be
// empty. They are called on the main thread, but isRecording and
// stopRecording on the capture object's queue.
struct IOSDeviceHooks
{
    std::function<bool()> isRecording;
    std::function<void()> stopRecording;
    // The live project synchronised again from the preset (false: failed).
    std::function<bool(QString *failure)> synchronizeProjectFromPreset;
    // The message asking the user to interact with the device, shown (true)
    // or faded out (false).
    std::function<void(bool show)> showWaitingForDeviceMessage;
};

// The iOS device step: for a display preset the iOS source is cleared; else
// the preset's device becomes the "iOSVideo" source (its sound recorded as the
// application sound when the preset records that), its picture size is kept
// in the preset, a size change during a recording stops it, and waiting for
// the device's first frames shows the message. A recording (`offline`) without
// a connected device fails with "Unable to find connected iOS device to record
// from.". The handler runs once.
VORTIQKELVANEAPP_EXPORT void setRecordingSessionIOSDeviceForPreset(const std::shared_ptr<QLXAVCaptureImpl> &session,
                                                                   const std::shared_ptr<Preset> &preset, bool offline,
                                                                   IOSDeviceHooks hooks, Handler handler);

// The camera step: the preset's camera when it records one (none when
// nothing needs the pictures), with a reduced format chosen first when the
// preferences manage the camera quality; then the "camera" source replaced.
// The handler runs once, on the capture object's queue (or at once for a
// failed reduction).
VORTIQKELVANEAPP_EXPORT void setRecordingSessionCameraForPreset(const std::shared_ptr<QLXAVCaptureImpl> &session,
                                                                const std::shared_ptr<Preset> &preset,
                                                                bool sessionNeedsVisuals,
                                                                const VortiqKelvanePreferences &preferences,
                                                                Handler handler);

// The audio step: the fully specified writer settings of the microphone and
// application-sound tracks (cleared for a track the preset does not record).
// False, with an error naming the preset's cause, when settings for a
// recorded track cannot be built; the microphone's are written first.
VORTIQKELVANEAPP_EXPORT bool setupRecordingSessionMicAudioSettings(QLXAVCaptureImpl &session, const Preset &preset,
                                                                   plat::ErrorPtr *error = nullptr);

} // namespace RecordingSessionSetup
