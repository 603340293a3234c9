#pragma once
// The sound half shared by the simple settings view and the advanced Audio
// tab. While a preset is shown it keeps the recording controller's live
// sound set-up in step with the preset (each action hands it the whole
// preset), drives the application and input-device meters and the levels of
// the preset's channel mapping, stores effect settings changed in the effect
// editors back into the preset, and tells whether application or device
// sound can be recorded at all (canRecordAppAudioOrDeviceAudio, observable).
//
// The recording controller does the sound work (RecordingControllerAudio);
// this view decides when to ask, with which preset, and what to show.
//
// Threads: the main thread. Key-value, level-monitor and notification
// callbacks that arrive elsewhere only queue work on the main queue.
#include "VortiqKelvaneAppExport.h"

#include "Presets/Views/PresetViewController.h"

#include "Platform/Foundation/ObservationToken.h"

#include <memory>
#include <vector>

class AudioDevice;
class QAbstractButton;
class RecordingControllerAudio;
class SoundflowerSwitcher;
namespace plat {
class Notification;
}

class VORTIQKELVANEAPP_EXPORT PresetAudioViewController : public PresetViewController
{
public:
    // Consecutive retryable layout failures from which the seventh-attempt
    // line is logged too.
    static constexpr int kLayoutRetryLoudFrom = 8;
    // Retries of the channel layout back off from 1 s to this.
    static constexpr float kLayoutRetryMaximumSeconds = 30.0f;
    // The wait before the retry after `failures` consecutive failures.
    static float layoutRetryDelaySeconds(qint32 failures);

    PresetAudioViewController();
    ~PresetAudioViewController() override;

    QString sceneClassName() const override;

    std::shared_ptr<SoundflowerSwitcher> audioDeviceSwitcher() const { return m_switcher; }
    // The switcher whose capture device decides display sound; tests give
    // theirs. Observed from here on.
    void setAudioDeviceSwitcher(const std::shared_ptr<SoundflowerSwitcher> &switcher);

    double applicationAudioLevels() const { return m_applicationAudioLevels; }
    void setApplicationAudioLevels(double levels);
    double audioInputDeviceLevels() const { return m_audioInputDeviceLevels; }
    void setAudioInputDeviceLevels(double levels);
    bool canRecordAppAudioOrDeviceAudio() const;
    qint32 updateInputAudioLayoutRetryCount() const { return m_retryCount; }

    // --- Actions (each hands the shown preset to the recording controller) ----
    void updateRecordingApplicationAudio();
    void updateApplicationAudioVolume();
    void updateMonitoringApplicationAudio();
    void updateRecordingAudioInputDevice();
    void updateSelectedAudioInputDevice();
    void updateAudioInputDeviceVolume();
    void updateMonitoringAudioInputDevice();
    void updateInputDeviceEffects();

    virtual void updateInputDeviceChannelMapping();
    void updateInputAudioLayout();
    void updateInputAudioVolumes();
    void updateAudioEncodingFormatAndSampleRate();
    void updateForNoPreset();
    bool shouldSetupAudio() const;
    // The object is the class name of the engine node whose parameter changed.
    void inputDeviceEffectsChanges(const QString &nodeClassName);
    void doAudioLevelMonitoring(const std::vector<std::shared_ptr<AudioDevice>> &devices);

    void setRepresentedObject(const QVariant &object) override;
    void viewDidAppear() override;
    void viewWillDisappear() override;

protected:
    const plat::PropertyTable *propertyTable() const override;
    // Subclasses' meter widgets follow these.
    virtual void applicationAudioLevelsChanged() {}
    virtual void audioInputDeviceLevelsChanged() {}
    std::shared_ptr<RecordingControllerAudio> recordingController() const;
    // Runs on the main queue while this controller lives.
    void onMain(std::function<void()> work);
    // A checkbox of a guarded switch (the preset stores its value once
    // permission is given, on the main queue): the action goes when the
    // preset holds what the click asked for, at once when it already does,
    // and not at all when permission is refused.
    void sendWhenStored(QAbstractButton *checkbox, const QString &key, std::function<void()> action);

private:
    void announceCanRecord();
    void observeSwitcher();

    std::shared_ptr<SoundflowerSwitcher> m_switcher;
    double m_applicationAudioLevels = 0.0;
    double m_audioInputDeviceLevels = 0.0;
    qint32 m_retryCount = 0;
    bool m_layoutRetryQueued = false;
    plat::ObservationToken m_switcherToken;
    plat::ObservationToken m_canRecordToken;
    plat::ObservationToken m_audioInputDevicesToken;
    std::vector<plat::ObservationToken> m_presetTokens; // the shown preset's
    std::vector<plat::ObservationToken> m_mappingTokens; // its mapping's
    plat::ObservationToken m_effectsToken;
    bool m_levelMonitorRegistered = false;
    std::shared_ptr<bool> m_alive;
};
