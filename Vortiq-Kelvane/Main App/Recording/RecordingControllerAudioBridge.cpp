#include "Recording/RecordingControllerAudioBridge.h"

#include "Recording/RecordingAudioSetup.h"
#include "Recording/RecordingController.h"

#include "QLXSharedModern/Error/ErrorDomain.h"

namespace {

std::shared_ptr<RecordingAudioSetup> audioOf(const std::weak_ptr<RecordingController> &controller)
{
    const std::shared_ptr<RecordingController> owner = controller.lock();
    return owner ? owner->audioSetup() : nullptr;
}

} // namespace

RecordingControllerAudioBridge::RecordingControllerAudioBridge(const std::shared_ptr<RecordingController> &controller)
    : m_controller(controller)
{}

RecordingControllerAudioBridge::~RecordingControllerAudioBridge() = default;

void RecordingControllerAudioBridge::forPreset(void (RecordingAudioSetup::*operation)(const std::shared_ptr<Preset> &),
                                               const std::shared_ptr<Preset> &preset) const
{
    if (const auto audio = audioOf(m_controller))
        (audio.get()->*operation)(preset);
}

void RecordingControllerAudioBridge::setRecordApplicationAudioForPreset(const std::shared_ptr<Preset> &preset)
{
    forPreset(&RecordingAudioSetup::setRecordApplicationAudioForPreset, preset);
}

void RecordingControllerAudioBridge::setApplicationAudioVolumeForPreset(const std::shared_ptr<Preset> &preset)
{
    forPreset(&RecordingAudioSetup::setApplicationAudioVolumeForPreset, preset);
}

void RecordingControllerAudioBridge::setMonitoringApplicationAudioForPreset(const std::shared_ptr<Preset> &preset)
{
    forPreset(&RecordingAudioSetup::setMonitoringApplicationAudioForPreset, preset);
}

void RecordingControllerAudioBridge::setRecordAudioInputDeviceForPreset(const std::shared_ptr<Preset> &preset)
{
    forPreset(&RecordingAudioSetup::setRecordAudioInputDeviceForPreset, preset);
}

void RecordingControllerAudioBridge::setAudioInputDeviceForPreset(const std::shared_ptr<Preset> &preset)
{
    forPreset(&RecordingAudioSetup::setAudioInputDeviceForPreset, preset);
}

void RecordingControllerAudioBridge::setAudioInputDeviceVolumeForPreset(const std::shared_ptr<Preset> &preset)
{
    forPreset(&RecordingAudioSetup::setAudioInputDeviceVolumeForPreset, preset);
}

void RecordingControllerAudioBridge::setDynamicsAudioEffectForPreset(const std::shared_ptr<Preset> &preset)
{
    forPreset(&RecordingAudioSetup::setDynamicsAudioEffectForPreset, preset);
}

void RecordingControllerAudioBridge::setCompressorAudioEffectForPreset(const std::shared_ptr<Preset> &preset)
{
    forPreset(&RecordingAudioSetup::setCompressorAudioEffectForPreset, preset);
}

void RecordingControllerAudioBridge::setGraphicEQAudioEffectForPreset(const std::shared_ptr<Preset> &preset)
{
    forPreset(&RecordingAudioSetup::setGraphicEQAudioEffectForPreset, preset);
}

bool RecordingControllerAudioBridge::setInputDeviceChannelMappingForPreset(const std::shared_ptr<Preset> &preset,
                                                                           bool *retry, plat::ErrorPtr *error)
{
    const auto audio = audioOf(m_controller);
    if (!audio)
        return ErrorDomain::setError(error, "No recording controller to map the input device's channels") && false;
    return audio->setInputDeviceChannelMappingForPreset(preset, retry, error);
}

void RecordingControllerAudioBridge::setEncodingChannelVolumesForPreset(const std::shared_ptr<Preset> &preset)
{
    forPreset(&RecordingAudioSetup::setEncodingChannelVolumesForPreset, preset);
}

void RecordingControllerAudioBridge::setEncodingFormatAndSampleRateForPreset(const std::shared_ptr<Preset> &preset)
{
    forPreset(&RecordingAudioSetup::setEncodingFormatAndSampleRateForPreset, preset);
}

void RecordingControllerAudioBridge::turnOffAudioPlaythrough()
{
    if (const auto controller = m_controller.lock())
        controller->turnOffAudioPlaythrough();
}

void RecordingControllerAudioBridge::enableMouseClickSounds()
{
    if (const auto audio = audioOf(m_controller))
        audio->enableMouseClickSounds();
}

float RecordingControllerAudioBridge::iosDeviceLevels()
{
    const auto audio = audioOf(m_controller);
    return audio ? audio->iosDeviceLevels() : 0.0f;
}

bool RecordingControllerAudioBridge::isRecording()
{
    const auto controller = m_controller.lock();
    return controller && controller->isRecording();
}

std::optional<QVariantMap> RecordingControllerAudioBridge::dynamicsSettings()
{
    const auto audio = audioOf(m_controller);
    return audio ? audio->dynamicsSettings() : std::nullopt;
}

std::optional<QVariantMap> RecordingControllerAudioBridge::compressorSettings()
{
    const auto audio = audioOf(m_controller);
    return audio ? audio->compressorSettings() : std::nullopt;
}

std::optional<QVariantMap> RecordingControllerAudioBridge::graphicEQSettings()
{
    const auto audio = audioOf(m_controller);
    return audio ? audio->graphicEQSettings() : std::nullopt;
}

bool RecordingControllerAudioBridge::registerAudioLevelMonitor(const void *key, LevelMonitorCallback callback,
                                                               plat::ErrorPtr *error)
{
    const auto audio = audioOf(m_controller);
    if (!audio)
        return ErrorDomain::setError(error, "No recording controller to monitor the sound levels") && false;
    std::shared_ptr<void> &held = m_monitorKeys[key];
    if (!held)
        held = std::make_shared<char>(0);
    if (audio->registerAudioLevelMonitor(held, std::move(callback), error))
        return true;
    // A view that hears of a failure holds no monitor and never gives it
    // back: none is left behind for it.
    unregisterAudioLevelMonitor(key);
    return false;
}

void RecordingControllerAudioBridge::unregisterAudioLevelMonitor(const void *key)
{
    const auto found = m_monitorKeys.find(key);
    if (found == m_monitorKeys.end())
        return;
    const std::shared_ptr<void> held = found->second;
    m_monitorKeys.erase(found);
    if (const auto audio = audioOf(m_controller))
        audio->unregisterAudioLevelMonitor(held);
}

QWidget *RecordingControllerAudioBridge::dynamicsView()
{
    const auto audio = audioOf(m_controller);
    return audio ? audio->dynamicsView() : nullptr;
}

QWidget *RecordingControllerAudioBridge::compressorView()
{
    const auto audio = audioOf(m_controller);
    return audio ? audio->compressorView() : nullptr;
}

QWidget *RecordingControllerAudioBridge::graphicEQView()
{
    const auto audio = audioOf(m_controller);
    return audio ? audio->graphicEQView() : nullptr;
}
