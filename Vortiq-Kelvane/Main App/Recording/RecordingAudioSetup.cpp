#include "Recording/RecordingAudioSetup.h"

#include "Presets/Preset.h"

#include "QLXAVFoundation/Source/Audio Monitoring/QLXAVAudioPlaythrough.h"
#include "QLXAVFoundation/Source/Capture Impl/QLXAVCaptureImpl.h"
#include "QLXAVFoundation/Source/Categories/AudioDeviceAVFAdditions.h"
#include "QLXAVFoundation/Source/Recording/QLXAVRecording.h"
#include "QLXShared/Source/Audio/AudioDevice.h"
#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "VortiqAudioCapture/Source/AudioDeviceSwitcher.h"

#include "Platform/Capture/CaptureDevice.h"

namespace {

QString audioSetupDeviceName(const plat::CaptureDevicePtr &device)
{
    return device ? device->localizedName() : QStringLiteral("(null)");
}

} // namespace

RecordingAudioSetup::RecordingAudioSetup() = default;
RecordingAudioSetup::~RecordingAudioSetup() = default;

bool RecordingAudioSetup::recordsSystemSound(const Preset *preset)
{
    return preset && preset->captureFromDisplay() && preset->recordApplicationAudio();
}

bool RecordingAudioSetup::recordsIOSSound(const Preset *preset)
{
    return preset && !preset->captureFromDisplay() && preset->recordApplicationAudio() && preset->selectedIOSDevice();
}

void RecordingAudioSetup::present(const plat::ErrorPtr &error) const
{
    if (!error || !m_presenter)
        return;
    const ErrorPresenter presenter = m_presenter;
    Serializer::dispatchOnMainIfRequired([presenter, error] { presenter(error); });
}

void RecordingAudioSetup::setupAudioForRecordingWithPreset(const std::shared_ptr<Preset> &preset)
{
    if (!preset)
        return;
    setRecordApplicationAudioForPreset(preset);
    setApplicationAudioVolumeForPreset(preset);
    setMonitoringApplicationAudioForPreset(preset);
    enableMouseClickSounds();
}

void RecordingAudioSetup::turnOffAudioPlaythrough()
{
    setRecordApplicationAudioForPreset(nullptr);
    disableMouseClickSounds();
}

void RecordingAudioSetup::setRecordApplicationAudioForPreset(const std::shared_ptr<Preset> &preset)
{
    const bool systemSound = recordsSystemSound(preset.get());
    const bool iosSound = recordsIOSSound(preset.get());

    // The output switch, only when it has to change.
    if (m_switcher && systemSound != m_switcher->isSwitched()) {
        if (systemSound)
            m_switcher->switchOutputToCaptureDevice();
        else
            m_switcher->switchOutputToPreviousDefaultDevice(false);
    }

    const ErrorPresenter presenter = m_presenter;
    const auto reportFailure = [presenter](const QString &deviceName) {
        return [presenter, deviceName](bool success, bool, plat::ErrorPtr error) {
            if (success)
                return;
            Serializer::dispatchOnMainIfRequired([presenter, deviceName, error] {
                QLXLog(kQLXLogFlagError, kQLXLogAsync, "Unable to add %@ to recording session", deviceName);
                if (presenter && error)
                    presenter(error);
            });
        };
    };

    if (m_session) {
        // The capture input of system sound.
        if (const AudioDevice::Ptr designated = AudioDevice::designatedApplicationAudioDevice())
            m_session->setRecordApplicationAudio(systemSound, reportFailure(designated->deviceName()));
        else
            m_session->stopRecordingApplicationAudio();
        // The iOS device's sound.
        const plat::CaptureDevicePtr iosDevice = iosSound ? preset->selectedIOSDevice() : nullptr;
        m_session->replaceNamedDevice(kTrackNameiOSAudio, iosDevice, reportFailure(audioSetupDeviceName(iosDevice)));
    }

    updateIOSPlaythrough(preset, iosSound);
}

void RecordingAudioSetup::updateIOSPlaythrough(const std::shared_ptr<Preset> &preset, bool iosSound)
{
    if (!m_iosPlaythrough)
        return;
    const std::shared_ptr<QLXAVAudioPlaythrough> playthrough = m_iosPlaythrough;
    const ErrorPresenter presenter = m_presenter;
    const plat::CaptureDevicePtr device = iosSound ? preset->selectedIOSDevice() : nullptr;
    const bool monitor = preset && preset->monitorApplicationAudio();
    const double volume = preset ? preset->applicationAudioVolume() : 0.0;
    Serializer::dispatchOnMainIfRequired([playthrough, presenter, device, iosSound, monitor, volume] {
        // Another device: stop, so it restarts with only the new one.
        if (iosSound && !playthrough->isPreviewingCaptureDevice(device))
            playthrough->stopPlaythrough();
        if (!playthrough->isPlaythroughRunning() && iosSound) {
            playthrough->removeAllAudioDevices();
            playthrough->addSourceAVCaptureDevice(device);
            plat::ErrorPtr error;
            if (!playthrough->startPlaythrough(&error)) {
                QLXLog(kQLXLogFlagError, kQLXLogAsync, "Unable to start iOS device audio playthrough: %@",
                       error ? error->localizedDescription() : QString());
                if (presenter && error)
                    presenter(error);
            }
            playthrough->setVolume(monitor ? volume : 0.0);
        } else if (playthrough->isPlaythroughRunning() && !iosSound) {
            playthrough->stopPlaythrough();
        }
    });
}

void RecordingAudioSetup::setApplicationAudioVolumeForPreset(const std::shared_ptr<Preset> &preset)
{
    if (!preset || !preset->recordApplicationAudio())
        return;
    const float volume = preset->applicationAudioVolume();
    if (preset->captureFromDisplay()) {
        // Whether or not monitoring is on: monitoring switches the preview.
        if (m_switcher)
            m_switcher->setPreviewVolume(volume);
    } else if (m_iosPlaythrough) {
        m_iosPlaythrough->setVolume(preset->monitorApplicationAudio() ? volume : 0.0);
    }
    if (m_session)
        m_session->setApplicationAudioVolume(volume);
}

void RecordingAudioSetup::setMonitoringApplicationAudioForPreset(const std::shared_ptr<Preset> &preset)
{
    if (!preset)
        return;
    if (m_switcher)
        m_switcher->setPreviewRunning(recordsSystemSound(preset.get()) && preset->monitorApplicationAudio());
    if (!m_iosPlaythrough)
        return;
    const std::shared_ptr<QLXAVAudioPlaythrough> playthrough = m_iosPlaythrough;
    const double volume = recordsIOSSound(preset.get()) && preset->monitorApplicationAudio()
                              ? preset->applicationAudioVolume()
                              : 0.0;
    Serializer::dispatchOnMainIfRequired([playthrough, volume] { playthrough->setVolume(volume); });
}

float RecordingAudioSetup::iosDeviceLevels() const
{
    const std::shared_ptr<Preset> preset = m_recordingPreset;
    if (!preset || preset->captureFromDisplay())
        return 0.0f;
    const plat::CaptureDevicePtr device = preset->selectedIOSDevice();
    if (!device || !m_iosPlaythrough)
        return 0.0f;
    return m_iosPlaythrough->inputLevelForDeviceID(device->uniqueID());
}
