#pragma once
// The recording controller's audio operations: they carry a preset's audio
// settings into the live audio pipeline and take them out again.
// - Application sound is captured by switching the system's default output
//   to the capture device (a preset that records a display) or by taking the
//   sound of a connected iOS device (one that does not).
// - The microphone goes into the capture object and through the microphone
//   graph (AudioPlaythroughController): its input device, channel mapping,
//   per-channel volumes, rate and the three effects come from the preset;
//   formatForEncoder() is the format of the processed sound the encoding tap
//   hands to the writer.
// - Level monitors: any number of listeners of the capture object's level
//   reports (audioLevelsCallback() fans a report out to them).
// - The preview device: the output on which the user monitors sound,
//   resolved from the preferences and handed to every playthrough.
// The settings views call the operations one by one, a recording's start
// calls setupAudioForRecordingWithPreset(), and turnOffAudioPlaythrough()
// takes the sound out again.
//
// The output switch outlives a call: the default output stays on the capture
// device until a preset that records no system sound (or none) is applied or
// the sound is turned off. The microphone stays attached to the capture
// object after turnOffAudioPlaythrough(); only its playthrough stops.
//
// Failures are logged at error level and the set-up goes on; attaching or
// detaching a device, starting the iOS or microphone playthrough, applying
// the channel mapping and changing the graph's preview device are also
// presented to the user (the error presenter, always on the main thread).
//
// Threads: called on the main thread. The capture object reports attach and
// detach results on its configuration queue; their failures are presented on
// the main thread. formatForEncoder() and the level fan-out may be read on
// any thread (an atomic snapshot; the monitors under their table's mutex, a
// leaf never held while a monitor runs). The graph view's timer ticks on a global
// queue and hands the picture to the main queue.
#include "VortiqKelvaneAppExport.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/ObservationToken.h"

#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class AudioDevice;
class AudioPlaythroughController;
class DOTGraphWindowController;
class Preset;
class QLXAudioStreamBasicDescription;
class QLXDispatchTimer;
class QWidget;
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
    // The microphone graph (none: the microphone operations do nothing).
    void setAudioInputDevicePlaythroughController(std::shared_ptr<AudioPlaythroughController> playthrough)
    {
        m_micPlaythrough = std::move(playthrough);
    }
    const std::shared_ptr<AudioPlaythroughController> &audioInputDevicePlaythroughController() const
    {
        return m_micPlaythrough;
    }
    // Presents a failure to the user (none: only logged).
    void setErrorPresenter(ErrorPresenter presenter) { m_presenter = std::move(presenter); }

    // Whether the preset records system sound (a display and application
    // sound) or an iOS device's sound; false for no preset.
    static bool recordsSystemSound(const Preset *preset);
    static bool recordsIOSSound(const Preset *preset);

    // Whether the preset wants the microphone (recorded, with a device).
    static bool wantsMicrophone(const Preset *preset);

    // Application sound, the microphone, its mapping and volumes, the three
    // effects, then the mouse-click sounds. Nothing for no preset.
    void setupAudioForRecordingWithPreset(const std::shared_ptr<Preset> &preset);
    // Takes application sound out, stops the microphone playthrough and
    // disables the click sounds.
    void turnOffAudioPlaythrough();

    void setRecordApplicationAudioForPreset(const std::shared_ptr<Preset> &preset);
    void setApplicationAudioVolumeForPreset(const std::shared_ptr<Preset> &preset);
    void setMonitoringApplicationAudioForPreset(const std::shared_ptr<Preset> &preset);

    // --- microphone ----------------------------------------------------------------
    void setRecordAudioInputDeviceForPreset(const std::shared_ptr<Preset> &preset);
    void setAudioInputDeviceForPreset(const std::shared_ptr<Preset> &preset);
    void setAudioInputDeviceVolumeForPreset(const std::shared_ptr<Preset> &preset);
    void stopAudioInputDevicePlaythrough();
    // The capture object delivers the device's sound as non-interleaved float
    // in its own channel count and rate; null clears the settings and
    // formatForEncoder().
    bool setAudioSettingsOnQLXAVSession(const std::shared_ptr<AudioDevice> &device, plat::ErrorPtr *error = nullptr);
    bool setInputDeviceChannelMappingForPreset(const std::shared_ptr<Preset> &preset)
    {
        return setInputDeviceChannelMappingForPreset(preset, nullptr, nullptr);
    }
    // *retry becomes true when a later attempt may succeed (the preview
    // device is not alive, code -12345).
    bool setInputDeviceChannelMappingForPreset(const std::shared_ptr<Preset> &preset, bool *retry,
                                               plat::ErrorPtr *error);
    void setEncodingChannelVolumesForPreset(const std::shared_ptr<Preset> &preset);
    void setEncodingFormatAndSampleRateForPreset(const std::shared_ptr<Preset> &preset);
    // The format of the processed microphone sound the encoding tap hands to
    // the writer; null when none is known. Any thread.
    std::shared_ptr<const QLXAudioStreamBasicDescription> formatForEncoder() const { return m_formatForEncoder.load(); }
    void setFormatForEncoder(std::shared_ptr<const QLXAudioStreamBasicDescription> format)
    {
        m_formatForEncoder.store(std::move(format));
    }

    // --- effects --------------------------------------------------------------------
    void setDynamicsAudioEffectForPreset(const std::shared_ptr<Preset> &preset);
    void setCompressorAudioEffectForPreset(const std::shared_ptr<Preset> &preset);
    void setGraphicEQAudioEffectForPreset(const std::shared_ptr<Preset> &preset);
    std::optional<QVariantMap> dynamicsSettings() const;
    std::optional<QVariantMap> compressorSettings() const;
    std::optional<QVariantMap> graphicEQSettings() const;
    // New editors owned by the caller, or null.
    QWidget *dynamicsView() const;
    QWidget *compressorView() const;
    QWidget *graphicEQView() const;

    // --- level monitors ------------------------------------------------------------
    using LevelReport = std::vector<std::shared_ptr<AudioDevice>>;
    using LevelMonitor = std::function<void(const LevelReport &devices)>;
    // Stores the callback under the key (replacing an earlier one; none
    // stores one that does nothing) and (re)starts level monitoring on the
    // capture object; false with its error when that fails (the monitor
    // stays registered).
    bool registerAudioLevelMonitor(const std::shared_ptr<void> &key, LevelMonitor callback,
                                   plat::ErrorPtr *error = nullptr);
    // The last unregistration stops level monitoring.
    void unregisterAudioLevelMonitor(const std::shared_ptr<void> &key);
    std::size_t audioLevelMonitorCount() const;
    // For the capture object's level callback: calls every registered
    // monitor with the report (holds this object weakly).
    std::function<void(const LevelReport &devices)> audioLevelsCallback();

    // --- preview device ------------------------------------------------------------
    // The output on which monitored sound is played.
    std::shared_ptr<AudioDevice> audioPreviewDevice() const;
    // Resolves the preview device and hands it to the switcher, the iOS
    // playthrough and the microphone graph.
    void previewAudioDeviceChanged();
    // Follows only while kResetAudioIfDefaultAudioDeviceChanged is on.
    void previewAudioDeviceChangedByUser();
    // Observes kDefaultPreviewAudioDeviceChanged and
    // kPlaythroughOutputDeviceChanged from any sender, until this object goes.
    void observePreviewDeviceNotifications();

    // --- graph view -------------------------------------------------------------------
    // Refreshes the graph window `refreshesPerSecond` times a second; 0 or
    // less stops the refreshes.
    void showGraphForAudioEngine(float refreshesPerSecond);
    // The graph window closed: the refreshes stop (other windows: nothing).
    void windowWillClose(const QWidget *window);
    // The refresh interval in seconds; nullopt without refreshes.
    std::optional<double> graphRefreshInterval() const;

    bool mouseClickSoundsEnabled() const { return m_mouseClickSoundsEnabled; }
    void enableMouseClickSounds() { m_mouseClickSoundsEnabled = true; }
    void disableMouseClickSounds() { m_mouseClickSoundsEnabled = false; }

    // The input level of the recording preset's iOS device: 0 when that
    // preset records a display (or there is none).
    float iosDeviceLevels() const;

private:
    using EffectSetter = bool (AudioPlaythroughController::*)(bool, plat::ErrorPtr *);
    using EffectSettingsSetter = bool (AudioPlaythroughController::*)(const QVariantMap &, plat::ErrorPtr *);

    void present(const plat::ErrorPtr &error) const;
    void updateIOSPlaythrough(const std::shared_ptr<Preset> &preset, bool iosSound);
    void applyEffect(const std::shared_ptr<Preset> &preset, bool enable, const QVariantMap &settings,
                     EffectSetter setEnabled, EffectSettingsSetter setSettings, const char *enableFailure,
                     const char *settingsFailure);
    struct MonitorTable;
    struct GraphView;

    std::shared_ptr<AudioDeviceSwitcher> m_switcher;
    std::shared_ptr<QLXAVCaptureImpl> m_session;
    std::shared_ptr<QLXAVAudioPlaythrough> m_iosPlaythrough;
    std::shared_ptr<Preset> m_recordingPreset;
    std::shared_ptr<AudioPlaythroughController> m_micPlaythrough;
    ErrorPresenter m_presenter;
    bool m_mouseClickSoundsEnabled = false;
    std::atomic<std::shared_ptr<const QLXAudioStreamBasicDescription>> m_formatForEncoder;

    // Shared with the level fan-out (held weakly there).
    std::shared_ptr<MonitorTable> m_monitors;
    // The refresh timer and the graph window (main thread; the timer's
    // handler holds it weakly).
    std::shared_ptr<GraphView> m_graphView;
    std::vector<plat::ObservationToken> m_observations;
};
