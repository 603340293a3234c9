#pragma once
// The recording controller as the preset settings views' sound side
// (RecordingControllerAudio): each call goes to the controller's audio
// operations (RecordingAudioSetup), the turning off of playthrough and the
// recording state to the controller itself. The application installs one at
// launch (RecordingControllerAudio::setShared).
//
// The views key their level monitors by their own address; the audio
// operations key them by an object they hold: the bridge keeps one such
// object per address until it is unregistered. A registration that fails
// (monitoring could not start) leaves no monitor behind, as the views then
// hold none. A controller gone leaves every call doing nothing (a monitor's
// registration answers false).
//
// Threads: called on the main thread, as the views are; the monitors' table
// is touched there only. A level callback may run on any thread.
#include "VortiqKelvaneAppExport.h"

#include "Presets/Views/PresetViewServices.h"

#include <map>
#include <memory>

class RecordingAudioSetup;
class RecordingController;

class VORTIQKELVANEAPP_EXPORT RecordingControllerAudioBridge : public RecordingControllerAudio
{
public:
    explicit RecordingControllerAudioBridge(const std::shared_ptr<RecordingController> &controller);
    ~RecordingControllerAudioBridge() override;

    void setRecordApplicationAudioForPreset(const std::shared_ptr<Preset> &preset) override;
    void setApplicationAudioVolumeForPreset(const std::shared_ptr<Preset> &preset) override;
    void setMonitoringApplicationAudioForPreset(const std::shared_ptr<Preset> &preset) override;
    void setRecordAudioInputDeviceForPreset(const std::shared_ptr<Preset> &preset) override;
    void setAudioInputDeviceForPreset(const std::shared_ptr<Preset> &preset) override;
    void setAudioInputDeviceVolumeForPreset(const std::shared_ptr<Preset> &preset) override;
    void setDynamicsAudioEffectForPreset(const std::shared_ptr<Preset> &preset) override;
    void setCompressorAudioEffectForPreset(const std::shared_ptr<Preset> &preset) override;
    void setGraphicEQAudioEffectForPreset(const std::shared_ptr<Preset> &preset) override;
    bool setInputDeviceChannelMappingForPreset(const std::shared_ptr<Preset> &preset, bool *retry,
                                               plat::ErrorPtr *error) override;
    void setEncodingChannelVolumesForPreset(const std::shared_ptr<Preset> &preset) override;
    void setEncodingFormatAndSampleRateForPreset(const std::shared_ptr<Preset> &preset) override;
    void turnOffAudioPlaythrough() override;
    void enableMouseClickSounds() override;
    float iosDeviceLevels() override;
    bool isRecording() override;
    std::optional<QVariantMap> dynamicsSettings() override;
    std::optional<QVariantMap> compressorSettings() override;
    std::optional<QVariantMap> graphicEQSettings() override;
    bool registerAudioLevelMonitor(const void *key, LevelMonitorCallback callback, plat::ErrorPtr *error) override;
    void unregisterAudioLevelMonitor(const void *key) override;
    QWidget *dynamicsView() override;
    QWidget *compressorView() override;
    QWidget *graphicEQView() override;

private:
    // The controller's audio operation for the preset, when there is one.
    void forPreset(void (RecordingAudioSetup::*operation)(const std::shared_ptr<Preset> &),
                   const std::shared_ptr<Preset> &preset) const;

    std::weak_ptr<RecordingController> m_controller;
    std::map<const void *, std::shared_ptr<void>> m_monitorKeys; // main thread
};
