#include "Recording/RecordingAudioSetup.h"

#include "Preferences/VortiqKelvanePreferences.h"
#include "Presets/Preset.h"
#include "Presets/PresetAudioMapping.h"
#include "Recording/AudioPlaythroughController.h"

#include "QLXAVFoundation/Source/Audio Monitoring/QLXAVAudioPlaythrough.h"
#include "QLXAVFoundation/Source/Capture Impl/QLXAVCaptureImpl.h"
#include "QLXAVFoundation/Source/Categories/AudioDeviceAVFAdditions.h"
#include "QLXAVFoundation/Source/Recording/QLXAVRecording.h"
#include "QLXShared/Source/Audio/AudioDevice.h"
#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXSharedModern/Audio/Format/QLXAudioChannelLayout.h"
#include "QLXSharedModern/Audio/Format/QLXAudioFormat.h"
#include "QLXSharedModern/Audio/Format/QLXAudioStreamBasicDescription.h"
#include "QLXSharedModern/Categories/AudioDeviceModern.h"
#include "QLXSharedModern/DOTGraph/DOTGraph.h"
#include "QLXSharedModern/DOTGraph/DOTGraphWindowController.h"
#include "QLXSharedModern/Error/ErrorDomain.h"
#include "QLXSharedModern/Timer/QLXDispatchTimer.h"
#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "VortiqAudioCapture/Source/AudioDeviceSwitcher.h"

#include "Platform/Capture/CaptureDevice.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/Notification.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QtCore/QEvent>
#include <QtCore/QObject>

namespace {

QString audioSetupDeviceName(const plat::CaptureDevicePtr &device)
{
    return device ? device->localizedName() : QStringLiteral("(null)");
}

QString audioSetupErrorText(const plat::ErrorPtr &error) { return error ? error->localizedDescription() : QString(); }

QString audioSetupAudioDeviceName(const std::shared_ptr<AudioDevice> &device)
{
    return device ? device->deviceName() : QStringLiteral("(null)");
}

} // namespace

// The registered level monitors, shared with the capture object's level
// callback (which holds the table weakly).
struct RecordingAudioSetup::MonitorTable
{
    std::mutex mutex; // a leaf, never held while a monitor runs
    std::map<std::shared_ptr<void>, LevelMonitor> monitors;
};

// The graph view: its refresh timer and window (main thread; the timer's
// handler holds it weakly and hands the picture to the main queue).
struct RecordingAudioSetup::GraphView
{
    std::shared_ptr<QLXDispatchTimer> timer;
    std::unique_ptr<DOTGraphWindowController> window;
    std::unique_ptr<QObject> closeFilter;
    float interval = 0;

    void stopRefreshing()
    {
        if (timer)
            timer->cleanUp();
        timer.reset();
        interval = 0;
    }
};

namespace {

// Tells the graph view that its window is closing (main thread).
class AudioSetupGraphCloseFilter : public QObject
{
public:
    explicit AudioSetupGraphCloseFilter(std::function<void()> closing)
        : m_closing(std::move(closing))
    {}
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Close)
            m_closing();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_closing;
};

} // namespace

RecordingAudioSetup::RecordingAudioSetup()
    : m_monitors(std::make_shared<MonitorTable>())
    , m_graphView(std::make_shared<GraphView>())
{}

RecordingAudioSetup::~RecordingAudioSetup()
{
    m_observations.clear();
    m_graphView->stopRefreshing();
}

bool RecordingAudioSetup::wantsMicrophone(const Preset *preset)
{
    return preset && preset->recordAudioInputDevice() && preset->selectedAudioInputDevice();
}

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
    setRecordAudioInputDeviceForPreset(preset);
    setAudioInputDeviceForPreset(preset);
    setAudioInputDeviceVolumeForPreset(preset);
    setInputDeviceChannelMappingForPreset(preset);
    setEncodingChannelVolumesForPreset(preset);
    setDynamicsAudioEffectForPreset(preset);
    setCompressorAudioEffectForPreset(preset);
    setGraphicEQAudioEffectForPreset(preset);
    enableMouseClickSounds();
}

void RecordingAudioSetup::turnOffAudioPlaythrough()
{
    setRecordApplicationAudioForPreset(nullptr);
    stopAudioInputDevicePlaythrough();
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
        // "Default Output" now stands for another device.
        previewAudioDeviceChanged();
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

// --- microphone -------------------------------------------------------------------------------

void RecordingAudioSetup::setRecordAudioInputDeviceForPreset(const std::shared_ptr<Preset> &preset)
{
    const std::shared_ptr<AudioPlaythroughController> graph = m_micPlaythrough;
    if (!graph)
        return;
    const bool wanted = wantsMicrophone(preset.get());
    const ErrorPresenter presenter = m_presenter;
    if (wanted && !graph->isPlaythroughRunning()) {
        Serializer::dispatchOnMainIfRequired([graph, presenter] {
            plat::ErrorPtr error;
            if (!graph->startPlaythrough(&error)) {
                QLXLog(kQLXLogFlagError, kQLXLogAsync, "Unable to start audio input device playthrough: %@",
                       audioSetupErrorText(error));
                if (presenter && error)
                    presenter(error);
            }
        });
    } else if (!wanted && graph->isPlaythroughRunning()) {
        stopAudioInputDevicePlaythrough();
    }
    if (!wanted && m_session) {
        if (const plat::CaptureDevicePtr attached = m_session->audioDeviceForSession(kTrackNameMicrophone)) {
            const std::shared_ptr<QLXAVCaptureImpl> session = m_session;
            Serializer::dispatchOnMainIfRequired([session, attached, presenter] {
                const QString name = audioSetupDeviceName(attached);
                session->replaceNamedDevice(
                    kTrackNameMicrophone, nullptr, [presenter, name](bool success, bool, plat::ErrorPtr error) {
                        if (success)
                            return;
                        Serializer::dispatchOnMainIfRequired([presenter, name, error] {
                            QLXLog(kQLXLogFlagError, kQLXLogAsync, "Unable to remove %@ from recording session", name);
                            if (presenter && error)
                                presenter(error);
                        });
                    });
            });
        }
    }
    if (wanted)
        setAudioInputDeviceForPreset(preset);
}

void RecordingAudioSetup::setAudioInputDeviceForPreset(const std::shared_ptr<Preset> &preset)
{
    const std::shared_ptr<AudioPlaythroughController> graph = m_micPlaythrough;
    if (!graph || !preset || !preset->recordAudioInputDevice())
        return;
    const std::shared_ptr<AudioDevice> wanted = preset->selectedAudioInputAudioDevice();
    std::shared_ptr<AudioDevice> current;
    if (m_session)
        if (const plat::CaptureDevicePtr attached = m_session->audioDeviceForSession(kTrackNameMicrophone))
            current = CaptureDevice_AVFAdditions::qlxAudioDevice(*attached);
    // The device registry hands out one object per device.
    if (current == wanted)
        return;
    const ErrorPresenter presenter = m_presenter;
    const std::shared_ptr<QLXAVCaptureImpl> session = m_session;
    Serializer::dispatchOnMainIfRequired([this, graph, session, wanted, presenter] {
        graph->stopPlaythrough(nullptr);
        if (session) {
            const plat::CaptureDevicePtr capture = wanted
                                                       ? AudioDevice_AVFAdditions::captureDeviceForAudioDevice(*wanted)
                                                       : nullptr;
            const QString name = audioSetupAudioDeviceName(wanted);
            session->replaceNamedDevice(
                kTrackNameMicrophone, capture, [presenter, name](bool success, bool, plat::ErrorPtr error) {
                    if (success)
                        return;
                    Serializer::dispatchOnMainIfRequired([presenter, name, error] {
                        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Unable to add %@ to recording session", name);
                        if (presenter && error)
                            presenter(error);
                    });
                });
        }
        plat::ErrorPtr error;
        if (!setAudioSettingsOnQLXAVSession(wanted, &error))
            QLXLog(kQLXLogFlagError, kQLXLogAsync, "Unable to setup the QLXAVF session audio format: %@",
                   audioSetupAudioDeviceName(wanted));
        error.reset();
        if (!graph->setInputDevice(wanted, &error))
            QLXLog(kQLXLogFlagError, kQLXLogAsync, "Unable to set audio input device in playthrough: %@",
                   audioSetupErrorText(error));
        QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Input device on record session now: %@",
               audioSetupAudioDeviceName(wanted));
        graph->startPlaythrough(nullptr);
    });
}

bool RecordingAudioSetup::setAudioSettingsOnQLXAVSession(const std::shared_ptr<AudioDevice> &device,
                                                         plat::ErrorPtr *error)
{
    if (!device) {
        if (m_session)
            m_session->setAudioDataOutputSettingsForMicrophoneDevice({});
        setFormatForEncoder(nullptr);
        return true;
    }
    const auto format = AudioDeviceModern::getNonInterleavedPCMInputFormat(device, error);
    if (!format)
        return false;
    if (m_session)
        m_session->setAudioDataOutputSettingsForMicrophoneDevice(format->asAVFCompatibleDictionary());
    return true;
}

void RecordingAudioSetup::setAudioInputDeviceVolumeForPreset(const std::shared_ptr<Preset> &preset)
{
    const std::shared_ptr<AudioPlaythroughController> graph = m_micPlaythrough;
    if (!graph || !wantsMicrophone(preset.get()))
        return;
    const float volume = preset->audioInputDeviceVolume();
    const float monitored = preset->monitorAudioInputDevice() ? volume : 0.0f;
    Serializer::dispatchOnMainIfRequired([graph, monitored] { graph->setPreviewVolume(monitored); });
    if (m_session)
        m_session->setMicrophoneAudioVolume(volume);
}

void RecordingAudioSetup::stopAudioInputDevicePlaythrough()
{
    const std::shared_ptr<AudioPlaythroughController> graph = m_micPlaythrough;
    if (!graph || !graph->isPlaythroughRunning())
        return;
    Serializer::dispatchOnMainIfRequired([graph] {
        plat::ErrorPtr error;
        if (!graph->stopPlaythrough(&error))
            QLXLog(kQLXLogFlagError, kQLXLogAsync, "Unable to stop audio input device playthrough: %@",
                   audioSetupErrorText(error));
    });
}

bool RecordingAudioSetup::setInputDeviceChannelMappingForPreset(const std::shared_ptr<Preset> &preset, bool *retry,
                                                                plat::ErrorPtr *error)
{
    const std::shared_ptr<AudioPlaythroughController> graph = m_micPlaythrough;
    if (!graph)
        return false;
    const std::shared_ptr<AudioDevice> preview = graph->previewDevice();
    if (!preview || !preview->isAlive()) {
        if (retry)
            *retry = true;
        if (error)
            *error = plat::Error::make(
                v3AppErrorDomain, AudioPlaythroughController::kDeadPreviewDeviceErrorCode,
                plat::format("Preview device %@ is dead. Not doing setInputDeviceChannelMappingForPreset",
                             audioSetupAudioDeviceName(preview)));
        return false;
    }
    if (!wantsMicrophone(preset.get()))
        return true;
    setAudioInputDeviceForPreset(preset);

    const std::shared_ptr<PresetAudioMapping> mapping = preset->audioInputDeviceChannelMapping();
    plat::ErrorPtr failure;
    const std::shared_ptr<QLXAudioChannelLayout> inputLayout = mapping ? mapping->layoutForMatrixMixer(&failure)
                                                                       : nullptr;
    if (!inputLayout) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Error getting input layout from input device channel mapping: %@",
               audioSetupErrorText(failure));
        if (error)
            *error = failure;
        return false;
    }
    const std::shared_ptr<QLXAudioChannelLayout> encodingLayout = preset->outputAudioChannelLayout();
    if (encodingLayout && graph->setEncoderAndPreviewMappingsUsing(*inputLayout, *encodingLayout, &failure)) {
        setEncodingFormatAndSampleRateForPreset(preset);
        return true;
    }
    if (!encodingLayout)
        ErrorDomain::setError(&failure, "The preset has no output channel layout");
    const ErrorPresenter presenter = m_presenter;
    Serializer::asyncOnMain([presenter, failure] {
        QLXLog(kQLXLogFlagError, kQLXLogAsync,
               "Error setting input device channel mapping on playthrough controller: %@",
               audioSetupErrorText(failure));
        if (presenter && failure)
            presenter(failure);
    });
    if (error)
        *error = failure;
    return false;
}

void RecordingAudioSetup::setEncodingChannelVolumesForPreset(const std::shared_ptr<Preset> &preset)
{
    const std::shared_ptr<AudioPlaythroughController> graph = m_micPlaythrough;
    if (!graph || !wantsMicrophone(preset.get()))
        return;
    setAudioInputDeviceForPreset(preset);
    const std::shared_ptr<PresetAudioMapping> mapping = preset->audioInputDeviceChannelMapping();
    if (!mapping)
        return;
    for (quint32 i = 0; i < mapping->numChannels(); ++i) {
        const auto channel = mapping->channelAtIndex(i);
        const float volume = !channel || channel->muted() ? 0.0f : channel->volume();
        plat::ErrorPtr error;
        if (!graph->setEncodingVolume(volume, i, &error))
            QLXLog(kQLXLogFlagError, kQLXLogAsync, "Error changing playthrough volume for channel %d, %@", int(i),
                   audioSetupErrorText(error));
    }
}

void RecordingAudioSetup::setEncodingFormatAndSampleRateForPreset(const std::shared_ptr<Preset> &preset)
{
    const std::shared_ptr<AudioPlaythroughController> graph = m_micPlaythrough;
    if (!graph || !wantsMicrophone(preset.get()))
        return;
    const std::shared_ptr<QLXAudioFormat> format = preset->outputAudioEncodingFormat();
    plat::ErrorPtr error;
    if (!graph->setEncodingFormat(format.get(), double(preset->outputAudioSampleRate()), &error))
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Error setting encoding format on playthrough controller: %@",
               audioSetupErrorText(error));
    setFormatForEncoder(graph->encodingFormat());
}

// --- effects --------------------------------------------------------------------------------

void RecordingAudioSetup::applyEffect(const std::shared_ptr<Preset> &preset, bool enable, const QVariantMap &settings,
                                      EffectSetter setEnabled, EffectSettingsSetter setSettings,
                                      const char *enableFailure, const char *settingsFailure)
{
    AudioPlaythroughController *graph = m_micPlaythrough.get();
    if (!graph || !preset || !preset->recordAudioInputDevice())
        return;
    plat::ErrorPtr error;
    if (!(graph->*setEnabled)(enable, &error)) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, enableFailure, int(enable), audioSetupErrorText(error));
        return;
    }
    // No settings: the effect keeps the ones it has.
    if (!enable || settings.isEmpty())
        return;
    if (!(graph->*setSettings)(settings, &error)) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, settingsFailure, audioSetupErrorText(error));
        return;
    }
    // Saved settings carry the bypass state they were saved with: the
    // preset's switch decides.
    (graph->*setEnabled)(true, nullptr);
}

void RecordingAudioSetup::setDynamicsAudioEffectForPreset(const std::shared_ptr<Preset> &preset)
{
    if (preset)
        applyEffect(preset, preset->applyDynamics(), preset->dynamicsSettings(),
                    &AudioPlaythroughController::setEnableDynamics, &AudioPlaythroughController::setDynamicsSettings,
                    "Error setting dynamics enabled on playthrough controller to %d, %@",
                    "Error setting dynamics settings on playthrough controller: %@");
}

void RecordingAudioSetup::setCompressorAudioEffectForPreset(const std::shared_ptr<Preset> &preset)
{
    if (preset)
        applyEffect(preset, preset->applyCompressor(), preset->compressorSettings(),
                    &AudioPlaythroughController::setEnableCompressor,
                    &AudioPlaythroughController::setCompressorSettings,
                    "Error setting compressor enabled on playthrough controller to %d, %@",
                    "Error setting compressor settings on playthrough controller: %@");
}

void RecordingAudioSetup::setGraphicEQAudioEffectForPreset(const std::shared_ptr<Preset> &preset)
{
    if (preset)
        applyEffect(preset, preset->applyGraphicEQ(), preset->graphicEQSettings(),
                    &AudioPlaythroughController::setEnableGraphicEQ, &AudioPlaythroughController::setGraphicEQSettings,
                    "Error setting graphic EQ enabled on playthrough controller to %d, %@",
                    "Error setting graphic EQ settings on playthrough controller: %@");
}

std::optional<QVariantMap> RecordingAudioSetup::dynamicsSettings() const
{
    if (!m_micPlaythrough)
        return std::nullopt;
    plat::ErrorPtr error;
    auto settings = m_micPlaythrough->dynamicsSettings(&error);
    if (!settings)
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Error getting dynamics settings from playthrough controller: %@",
               audioSetupErrorText(error));
    return settings;
}

std::optional<QVariantMap> RecordingAudioSetup::compressorSettings() const
{
    if (!m_micPlaythrough)
        return std::nullopt;
    plat::ErrorPtr error;
    auto settings = m_micPlaythrough->compressorSettings(&error);
    if (!settings)
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Error getting compressor settings from playthrough controller: %@",
               audioSetupErrorText(error));
    return settings;
}

std::optional<QVariantMap> RecordingAudioSetup::graphicEQSettings() const
{
    if (!m_micPlaythrough)
        return std::nullopt;
    plat::ErrorPtr error;
    auto settings = m_micPlaythrough->graphicEQSettings(&error);
    if (!settings)
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Error getting graphic EQ settings from playthrough controller: %@",
               audioSetupErrorText(error));
    return settings;
}

QWidget *RecordingAudioSetup::dynamicsView() const
{
    if (!m_micPlaythrough)
        return nullptr;
    plat::ErrorPtr error;
    QWidget *view = m_micPlaythrough->dynamicsView(&error);
    if (!view)
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Error getting dynamics view from playthrough controller: %@",
               audioSetupErrorText(error));
    return view;
}

QWidget *RecordingAudioSetup::compressorView() const
{
    if (!m_micPlaythrough)
        return nullptr;
    plat::ErrorPtr error;
    QWidget *view = m_micPlaythrough->compressorView(&error);
    if (!view)
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Error getting compressor view from playthrough controller: %@",
               audioSetupErrorText(error));
    return view;
}

QWidget *RecordingAudioSetup::graphicEQView() const
{
    if (!m_micPlaythrough)
        return nullptr;
    plat::ErrorPtr error;
    QWidget *view = m_micPlaythrough->graphicEQView(&error);
    if (!view)
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Error getting graphic EQ view from playthrough controller: %@",
               audioSetupErrorText(error));
    return view;
}

// --- level monitors -------------------------------------------------------------------------

bool RecordingAudioSetup::registerAudioLevelMonitor(const std::shared_ptr<void> &key, LevelMonitor callback,
                                                    plat::ErrorPtr *error)
{
    QLXLogInArea(kLoggingAudio, kQLXLogFlagInfo, kQLXLogAsync, "Adding audio level monitor: %@",
                 plat::format("%p", key.get()));
    if (!callback)
        callback = [](const LevelReport &) {};
    {
        std::lock_guard lock(m_monitors->mutex);
        m_monitors->monitors[key] = std::move(callback);
    }
    return m_session ? m_session->startAudioLevelMonitoring(error) : true;
}

void RecordingAudioSetup::unregisterAudioLevelMonitor(const std::shared_ptr<void> &key)
{
    QLXLogInArea(kLoggingAudio, kQLXLogFlagInfo, kQLXLogAsync, "Removing audio level monitor: %@",
                 plat::format("%p", key.get()));
    bool empty;
    {
        std::lock_guard lock(m_monitors->mutex);
        m_monitors->monitors.erase(key);
        empty = m_monitors->monitors.empty();
    }
    if (!empty)
        return;
    QLXLogInArea(kLoggingAudio, kQLXLogFlagInfo, kQLXLogAsync, "Stopping audio level monitoring.");
    if (m_session)
        m_session->stopAudioLevelMonitoring();
}

std::size_t RecordingAudioSetup::audioLevelMonitorCount() const
{
    std::lock_guard lock(m_monitors->mutex);
    return m_monitors->monitors.size();
}

std::function<void(const RecordingAudioSetup::LevelReport &)> RecordingAudioSetup::audioLevelsCallback()
{
    const std::weak_ptr<MonitorTable> weak = m_monitors;
    return [weak](const LevelReport &devices) {
        const auto table = weak.lock();
        if (!table)
            return;
        std::vector<LevelMonitor> monitors;
        {
            std::lock_guard lock(table->mutex);
            for (const auto &[key, monitor] : table->monitors)
                monitors.push_back(monitor);
        }
        for (const LevelMonitor &monitor : monitors)
            monitor(devices);
    };
}

// --- preview device -------------------------------------------------------------------------

std::shared_ptr<AudioDevice> RecordingAudioSetup::audioPreviewDevice() const
{
    std::shared_ptr<AudioDevice> device = VortiqKelvanePreferences::previewOutputDevice();
    if (!device || device == AudioDevice::proxiedDefaultSystemOutput()) {
        if (m_switcher && m_switcher->isSwitched())
            device = m_switcher->deviceBeforeSwitch();
        else
            device = AudioDevice::defaultOutputDevice();
    }
    const std::shared_ptr<AudioDevice> found = device ? AudioDevice::deviceForCoreAudioUID(device->deviceUID())
                                                      : nullptr;
    return found ? found : AudioDevice::firstAppleOutputDevice();
}

void RecordingAudioSetup::previewAudioDeviceChanged()
{
    const std::shared_ptr<AudioDevice> device = audioPreviewDevice();
    if (m_switcher)
        m_switcher->setPreviewAudioDevice(device);
    if (m_iosPlaythrough)
        m_iosPlaythrough->setTargetAudioDevice(device);
    const std::shared_ptr<AudioPlaythroughController> graph = m_micPlaythrough;
    if (!graph)
        return;
    const ErrorPresenter presenter = m_presenter;
    Serializer::dispatchOnMainIfRequired([graph, device, presenter] {
        plat::ErrorPtr error;
        if (!graph->setPreviewDevice(device, &error) && presenter && error)
            presenter(error);
        QLXLogInArea(kLoggingAudio, kQLXLogFlagInfo, kQLXLogAsync, "Audio input device preview changed to: %@",
                     audioSetupAudioDeviceName(device));
    });
}

void RecordingAudioSetup::previewAudioDeviceChangedByUser()
{
    VortiqKelvanePreferences::defaultController(); // its registered defaults
    if (plat::UserDefaults::standardUserDefaults().boolForKey(kResetAudioIfDefaultAudioDeviceChanged))
        previewAudioDeviceChanged();
}

void RecordingAudioSetup::observePreviewDeviceNotifications()
{
    auto &center = plat::NotificationCenter::defaultCenter();
    m_observations.push_back(center.addObserver(kDefaultPreviewAudioDeviceChanged, {},
                                                [this](const plat::Notification &) { previewAudioDeviceChanged(); }));
    m_observations.push_back(
        center.addObserver(kPlaythroughOutputDeviceChanged, {},
                           [this](const plat::Notification &) { previewAudioDeviceChangedByUser(); }));
}

// --- graph view -------------------------------------------------------------------------------

void RecordingAudioSetup::showGraphForAudioEngine(float refreshesPerSecond)
{
    GraphView &view = *m_graphView;
    if (!(refreshesPerSecond > 0)) {
        view.stopRefreshing();
        return;
    }
    if (!view.timer) {
        const std::weak_ptr<GraphView> weakView = m_graphView;
        const std::weak_ptr<AudioPlaythroughController> weakGraph = m_micPlaythrough;
        view.timer = QLXDispatchTimer::dispatchTimerWithName(
            QStringLiteral("com.qlx.dot.update"), plat::DispatchQueue::global(plat::DispatchQueue::Priority::Default),
            [weakView, weakGraph](const std::shared_ptr<QLXDispatchTimer> &) {
                const auto graph = weakGraph.lock();
                plat::ErrorPtr error;
                const std::shared_ptr<DOTGraph> picture = graph ? graph->dotGraphForAudio(&error) : nullptr;
                if (!picture) {
                    QLXLog(kQLXLogFlagError, kQLXLogAsync, "Can't generate a graph: %@", audioSetupErrorText(error));
                    return;
                }
                Serializer::asyncOnMain([weakView, picture] {
                    const auto view = weakView.lock();
                    if (!view || !view->timer)
                        return;
                    if (!view->window) {
                        view->window = std::make_unique<DOTGraphWindowController>();
                        const std::weak_ptr<GraphView> closing = view;
                        view->closeFilter = std::make_unique<AudioSetupGraphCloseFilter>([closing] {
                            if (const auto graphView = closing.lock()) {
                                QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Stopped auto DOT graph update");
                                graphView->stopRefreshing();
                            }
                        });
                        view->window->installEventFilter(view->closeFilter.get());
                    }
                    // Brought to the front only when it comes back: a refresh
                    // never pulls it over the window the user works in.
                    if (!view->window->isVisible()) {
                        view->window->show();
                        view->window->raise();
                    }
                    view->window->showGraph(*picture);
                });
            });
        view.timer->start();
    }
    view.interval = 1.0f / refreshesPerSecond;
    view.timer->setInterval(view.interval);
}

void RecordingAudioSetup::windowWillClose(const QWidget *window)
{
    GraphView &view = *m_graphView;
    if (!window || window != view.window.get())
        return;
    QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Stopped auto DOT graph update");
    view.stopRefreshing();
}

std::optional<double> RecordingAudioSetup::graphRefreshInterval() const
{
    if (!m_graphView->timer)
        return std::nullopt;
    return double(m_graphView->interval);
}
