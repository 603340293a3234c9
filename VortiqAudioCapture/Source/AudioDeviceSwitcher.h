#pragma once
// Switches the system's default output to the product's capture device
// ("VortiqAudioEngine:0", a PulseAudio null sink) and back, tells the audio
// guard of every switch (so the output is put back if the application ends
// while switched), plays the captured sound through to the real output while
// switched (the preview playthrough: started by a switch to the capture
// device, stopped by the switch back), mirrors volume and mute changes the user makes on the
// capture device onto the real output the preview plays to, keeps the
// capture device's volume level with that output after a switch, and steps
// out of the switch while the user's login session is inactive.
//
// Get it through SoundflowerSwitcher::sharedSwitcherOfClass<AudioDeviceSwitcher>().
//
// Threads: the switches run on their caller's thread under the base
// switcher's recursive lock (taken before the preview mutex; the guard's
// mutex is taken with neither held). Device property changes arrive on the
// main queue. The preview operations (start, stop, volume, device) run on the
// main thread: in place when called there, else queued to it (holding the
// switcher weakly); the playthrough is never called with a lock held. The
// login session watch belongs to the main thread: its changes arrive there. The preview choice (target device, following the default
// output) and the device remembered across an inactive login session are
// guarded by m_previewMutex, a leaf lock.
#include "VortiqAudioCaptureExport.h"

#include "AudioOutputGuard.h"

#include "QLXAVFoundation/Source/Audio Monitoring/QLXAVAudioPlaythrough.h"

#include "QLXShared/Source/Audio/AudioDeviceNotificationDelegate.h"
#include "QLXShared/Source/Audio/SoundflowerSwitcher.h"

#include "Platform/Power/PowerServices.h"

#include <functional>
#include <memory>
#include <mutex>

namespace plat {
class LoginSession;
}

class VORTIQAUDIOCAPTURE_EXPORT AudioDeviceSwitcher : public SoundflowerSwitcher, public AudioDeviceNotificationDelegate
{
public:
    AudioDeviceSwitcher();
    ~AudioDeviceSwitcher() override;

    // Puts back an output an earlier run left on the capture device, then
    // the base set-up without observing application termination, and
    // becomes the capture device's delegate.
    void init() override;

    AudioDevice::Ptr defaultCaptureDevice() override;
    void updateCaptureDevice(const plat::Notification &notification) override;
    bool switchOutputToCaptureDevice() override;
    using SoundflowerSwitcher::switchOutputToPreviousDefaultDevice;
    bool switchOutputToPreviousDefaultDevice(bool force) override;
    // The capture device takes the volume and then the mute state of the
    // real output the preview plays to.
    void normalizeCaptureDeviceVolume() override;

    void propertyChangedOnDevice(const std::shared_ptr<AudioDevice> &device, const QVariantMap &info) override;

    // The login session became inactive / active again.
    void userSwitchedOut();
    void userSwitchedIn();
    // Follows this process's login session through the login manager of
    // `services`: inactive switches out, active again switches back in.
    // init() watches the standard services; a later call replaces the
    // watch. Runs on the main thread (queued there from elsewhere).
    void watchLoginSession(const plat::PowerServices &services);
    bool isWatchingLoginSession() const;

    // The preview playthrough: the capture device as its source, played to
    // its target output. Failures to start are logged.
    void startPreview();
    void stopPreview();
    // Only while switched: starts a stopped preview or stops a running one.
    void setPreviewRunning(bool running);
    void setPreviewVolume(float volume);
    std::shared_ptr<QLXAVAudioPlaythrough> audioPlaythroughController() const;
    // Made by init() when none is set (replaceable for tests).
    void setAudioPlaythroughController(std::shared_ptr<QLXAVAudioPlaythrough> playthrough);

    // The preview's output: the default-output placeholder follows the
    // default output (the device switched away from while switched).
    void setPreviewAudioDevice(const AudioDevice::Ptr &device);
    AudioDevice::Ptr targetPreviewOutputDevice() const;
    bool previewFollowsDefaultOutput() const;

    AudioDevice::Ptr defaultDeviceBeforeUserSwitch() const;
    void setDefaultDeviceBeforeUserSwitch(const AudioDevice::Ptr &device);

    // The guard told of every switch (replaceable for tests).
    std::shared_ptr<AudioDaemonProtocol> daemonConnection() const;
    void setDaemonConnection(std::shared_ptr<AudioDaemonProtocol> connection);
    void connectToAudioDaemon();

private:
    void becomeDelegateOfCaptureDevice();
    // Runs `block` on the main thread: now when already there, else queued
    // (skipped when the switcher has gone by then).
    void onMainThread(std::function<void(AudioDeviceSwitcher &)> block);
    void applyPreviewAudioDevice(const AudioDevice::Ptr &device);

    mutable std::mutex m_previewMutex;
    AudioDevice::Ptr m_defaultDeviceBeforeUserSwitch; // m_previewMutex
    AudioDevice::Ptr m_previewDevice; // m_previewMutex
    bool m_previewFollowsDefault = true; // m_previewMutex
    std::shared_ptr<AudioDaemonProtocol> m_daemonConnection; // m_previewMutex
    std::weak_ptr<AudioDevice> m_delegatedDevice; // m_previewMutex
    std::shared_ptr<QLXAVAudioPlaythrough> m_playthrough; // m_previewMutex
    // Main thread; destroyed there.
    std::unique_ptr<plat::LoginSession, void (*)(plat::LoginSession *)> m_loginSession;
};
