#pragma once
// The recording controller's audio operations for the sound of other
// applications: they carry a preset's application-sound settings into the
// live audio pipeline and take them out again. Application sound is captured
// by switching the system's default output to the capture device (a preset
// that records a display) or by taking the sound of a connected iOS device
// (one that does not). The settings views call the operations one by one, a
// recording's start calls setupAudioForRecordingWithPreset(), and
// turnOffAudioPlaythrough() takes the sound out again.
//
// The output switch outlives a call: the default output stays on the capture
// device until a preset that records no system sound (or none) is applied or
// the sound is turned off.
//
// Failures are logged at error level and the set-up goes on; attaching or
// detaching a device and starting the iOS playthrough are also presented to
// the user (the error presenter, always on the main thread).
//
// Threads: called on the main thread. The capture object reports attach and
// detach results on its configuration queue; their failures are presented on
// the main thread.
#include "VortiqKelvaneAppExport.h"

#include "Platform/Foundation/Error.h"

#include <functional>
#include <memory>

class Preset;
class QLXAVAudioPlaythrough;
class QLXAVCaptureImpl;
class AudioDeviceSwitcher;

class VORTIQKELVANEAPP_EXPORT RecordingAudioSetup
{
public:
    using ErrorPresenter = std::function<void(const plat::ErrorPtr &error)>;

    RecordingAudioSetup();
    ~RecordingAudioSetup();

    void setAudioDeviceSwitcher(std::shared_ptr<AudioDeviceSwitcher> switcher) { m_switcher = std::move(switcher); }
    void setRecordingSession(std::shared_ptr<QLXAVCaptureImpl> session) { m_session = std::move(session); }
    void setIOSAudioPlaythroughController(std::shared_ptr<QLXAVAudioPlaythrough> playthrough)
    {
        m_iosPlaythrough = std::move(playthrough);
    }
    void setRecordingPreset(std::shared_ptr<Preset> preset) { m_recordingPreset = std::move(preset); }
    // Presents a failure to the user (none: only logged).
    void setErrorPresenter(ErrorPresenter presenter) { m_presenter = std::move(presenter); }

    // Whether the preset records system sound (a display and application
    // sound) or an iOS device's sound; false for no preset.
    static bool recordsSystemSound(const Preset *preset);
    static bool recordsIOSSound(const Preset *preset);

    // Application sound, then the mouse-click sounds. Nothing for no preset.
    void setupAudioForRecordingWithPreset(const std::shared_ptr<Preset> &preset);
    // Takes application sound out and disables the click sounds.
    void turnOffAudioPlaythrough();

    void setRecordApplicationAudioForPreset(const std::shared_ptr<Preset> &preset);
    void setApplicationAudioVolumeForPreset(const std::shared_ptr<Preset> &preset);
    void setMonitoringApplicationAudioForPreset(const std::shared_ptr<Preset> &preset);

    bool mouseClickSoundsEnabled() const { return m_mouseClickSoundsEnabled; }
    void enableMouseClickSounds() { m_mouseClickSoundsEnabled = true; }
    void disableMouseClickSounds() { m_mouseClickSoundsEnabled = false; }

    // The input level of the recording preset's iOS device: 0 when that
    // preset records a display (or there is none).
    float iosDeviceLevels() const;

private:
    void present(const plat::ErrorPtr &error) const;
    void updateIOSPlaythrough(const std::shared_ptr<Preset> &preset, bool iosSound);

    std::shared_ptr<AudioDeviceSwitcher> m_switcher;
    std::shared_ptr<QLXAVCaptureImpl> m_session;
    std::shared_ptr<QLXAVAudioPlaythrough> m_iosPlaythrough;
    std::shared_ptr<Preset> m_recordingPreset;
    ErrorPresenter m_presenter;
    bool m_mouseClickSoundsEnabled = false;
};
