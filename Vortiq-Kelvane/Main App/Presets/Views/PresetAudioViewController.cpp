#include "Presets/Views/PresetAudioViewController.h"

#include "Presets/Capabilities.h"
#include "Presets/Preset.h"
#include "Presets/PresetAudioMapping.h"
#include "Presets/Views/PresetViewServices.h"

#include "QLXShared/Source/Audio/AudioChannel.h"
#include "QLXShared/Source/Audio/AudioDevice.h"
#include "QLXShared/Source/Audio/SoundflowerSwitcher.h"
#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXSharedModern/Audio/Engine/QLXAudioEngine.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/PropertyTable.h"

#include <QtWidgets/QAbstractButton>

#include <algorithm>

namespace {
const QString kCanRecordKey = QStringLiteral("canRecordAppAudioOrDeviceAudio");
const QString kDynamicsNode = QStringLiteral("QLXAudioEffectDynamics");
const QString kCompressorNode = QStringLiteral("QLXAudioEffectCompressor");
const QString kGraphicEQNode = QStringLiteral("QLXAudioEffectGraphicEQ");
} // namespace

PresetAudioViewController::PresetAudioViewController()
    : m_alive(std::make_shared<bool>(true))
{
    m_switcher = SoundflowerSwitcher::sharedSwitcher();
    observeSwitcher();
    // A change of whether sound can be recorded pushes application sound again.
    m_canRecordToken = observe(kCanRecordKey, plat::ObservingOption::New, [this](const plat::KeyValueChange &) {
        if (!shouldSetupAudio())
            return;
        onMain([this] {
            setNeedsUpdateConstraints();
            updateRecordingApplicationAudio();
        });
    });
    m_audioInputDevicesToken = Capabilities::sharedCapabilities().observe(
        QStringLiteral("audioInputDevices"), plat::ObservingOption::New, [this](const plat::KeyValueChange &) {
            if (!shouldSetupAudio())
                return;
            onMain([this] {
                QLXLogInArea(kLoggingAudioChanged, kQLXLogFlagInfo, kQLXLogAsync,
                             "Capabilities audioInputDevices changed. updateRecordingAudioInputDevice");
                updateRecordingAudioInputDevice();
            });
        });
}

PresetAudioViewController::~PresetAudioViewController()
{
    *m_alive = false;
    m_effectsToken = {};
    if (m_levelMonitorRegistered)
        if (const auto controller = recordingController())
            controller->unregisterAudioLevelMonitor(this);
}

QString PresetAudioViewController::sceneClassName() const { return QStringLiteral("PresetAudioViewController"); }

const plat::PropertyTable *PresetAudioViewController::propertyTable() const
{
    static const plat::PropertyTable table = [base = PresetViewController::propertyTable()] {
        plat::PropertyTable t(base);
        t.add<PresetAudioViewController>(QStringLiteral("applicationAudioLevels"),
                                         [](const PresetAudioViewController &c) { return c.applicationAudioLevels(); });
        t.add<PresetAudioViewController>(QStringLiteral("audioInputDeviceLevels"),
                                         [](const PresetAudioViewController &c) { return c.audioInputDeviceLevels(); });
        t.add<PresetAudioViewController>(
            kCanRecordKey, [](const PresetAudioViewController &c) { return c.canRecordAppAudioOrDeviceAudio(); });
        return t;
    }();
    return &table;
}

std::shared_ptr<RecordingControllerAudio> PresetAudioViewController::recordingController() const
{
    return RecordingControllerAudio::shared();
}

void PresetAudioViewController::onMain(std::function<void()> work)
{
    const std::weak_ptr<bool> alive = m_alive;
    Serializer::asyncOnMain([alive, work = std::move(work)] {
        if (const auto live = alive.lock(); live && *live)
            work();
    });
}

void PresetAudioViewController::setAudioDeviceSwitcher(const std::shared_ptr<SoundflowerSwitcher> &switcher)
{
    m_switcher = switcher;
    observeSwitcher();
}

void PresetAudioViewController::observeSwitcher()
{
    m_switcherToken = {};
    if (!m_switcher)
        return;
    // canSwitch follows the switcher's capture device.
    m_switcherToken = m_switcher->observe(QStringLiteral("captureDevice"), plat::ObservingOption::New,
                                          [this](const plat::KeyValueChange &) { announceCanRecord(); });
    announceCanRecord();
}

void PresetAudioViewController::announceCanRecord()
{
    onMain([this] {
        willChange(kCanRecordKey);
        didChange(kCanRecordKey);
    });
}

bool PresetAudioViewController::canRecordAppAudioOrDeviceAudio() const
{
    const PresetPtr shown = preset();
    if (!shown)
        return false;
    if (shown->captureFromDisplay())
        return m_switcher && m_switcher->canSwitch();
    return shown->selectedIOSDevice() != nullptr;
}

void PresetAudioViewController::setApplicationAudioLevels(double levels)
{
    if (levels == m_applicationAudioLevels)
        return;
    willChange(QStringLiteral("applicationAudioLevels"));
    m_applicationAudioLevels = levels;
    didChange(QStringLiteral("applicationAudioLevels"));
    applicationAudioLevelsChanged();
}

void PresetAudioViewController::setAudioInputDeviceLevels(double levels)
{
    if (levels == m_audioInputDeviceLevels)
        return;
    willChange(QStringLiteral("audioInputDeviceLevels"));
    m_audioInputDeviceLevels = levels;
    didChange(QStringLiteral("audioInputDeviceLevels"));
    audioInputDeviceLevelsChanged();
}

// --- Actions -------------------------------------------------------------------

void PresetAudioViewController::updateRecordingApplicationAudio()
{
    const PresetPtr shown = preset();
    if (const auto controller = recordingController(); controller && shown)
        controller->setRecordApplicationAudioForPreset(shown);
    if (!(canRecordAppAudioOrDeviceAudio() && shown && shown->recordApplicationAudio()))
        onMain([this] { setApplicationAudioLevels(0.0); });
    updateMonitoringApplicationAudio();
    updateApplicationAudioVolume();
}

void PresetAudioViewController::updateApplicationAudioVolume()
{
    if (const auto controller = recordingController(); controller && preset())
        controller->setApplicationAudioVolumeForPreset(preset());
}

void PresetAudioViewController::updateMonitoringApplicationAudio()
{
    if (const auto controller = recordingController(); controller && preset())
        controller->setMonitoringApplicationAudioForPreset(preset());
}

void PresetAudioViewController::updateRecordingAudioInputDevice()
{
    if (const auto controller = recordingController(); controller && preset())
        controller->setRecordAudioInputDeviceForPreset(preset());
    updateSelectedAudioInputDevice();
    updateMonitoringAudioInputDevice();
    updateInputDeviceChannelMapping();
    updateAudioEncodingFormatAndSampleRate();
    updateInputDeviceEffects();
}

void PresetAudioViewController::updateSelectedAudioInputDevice()
{
    const PresetPtr shown = preset();
    if (const auto controller = recordingController(); controller && shown)
        controller->setAudioInputDeviceForPreset(shown);
    if (!(shown && shown->recordAudioInputDevice() && Capabilities::sharedCapabilities().canSelectAudioInputDevice()))
        onMain([this] { setAudioInputDeviceLevels(0.0); });
}

void PresetAudioViewController::updateAudioInputDeviceVolume()
{
    if (const auto controller = recordingController(); controller && preset())
        controller->setAudioInputDeviceVolumeForPreset(preset());
}

void PresetAudioViewController::updateMonitoringAudioInputDevice()
{
    // The volume call sets the monitoring volume too (0 while monitoring is off).
    updateAudioInputDeviceVolume();
}

void PresetAudioViewController::updateInputDeviceEffects()
{
    const PresetPtr shown = preset();
    const auto controller = recordingController();
    if (!controller || !shown)
        return;
    controller->setDynamicsAudioEffectForPreset(shown);
    controller->setCompressorAudioEffectForPreset(shown);
    controller->setGraphicEQAudioEffectForPreset(shown);
}

void PresetAudioViewController::updateInputDeviceChannelMapping()
{
    m_mappingTokens.clear();
    const PresetPtr shown = preset();
    if (const auto mapping = shown ? shown->audioInputDeviceChannelMapping() : nullptr) {
        m_mappingTokens.push_back(
            mapping->observe(QStringLiteral("layout"), plat::ObservingOption::New,
                             [this](const plat::KeyValueChange &) { onMain([this] { updateInputAudioLayout(); }); }));
        m_mappingTokens.push_back(
            mapping->observe(QStringLiteral("volumes"), plat::ObservingOption::New,
                             [this](const plat::KeyValueChange &) { onMain([this] { updateInputAudioVolumes(); }); }));
    }
    updateInputAudioLayout();
    updateInputAudioVolumes();
}

void PresetAudioViewController::updateInputAudioLayout()
{
    m_layoutRetryQueued = false;
    const PresetPtr shown = preset();
    const auto controller = recordingController();
    if (!controller || !shown)
        return;
    bool retry = false;
    plat::ErrorPtr error;
    if (controller->setInputDeviceChannelMappingForPreset(shown, &retry, &error)) {
        if (m_retryCount > 0)
            QLXLogInArea(kLoggingAudioChanged, kQLXLogFlagInfo, kQLXLogAsync,
                         "Success! We did a updateInputAudioLayout after detecting a failure.");
        m_retryCount = 0;
        return;
    }
    if (!retry)
        return;
    ++m_retryCount;
    // One line per streak of failures (and the loud line once), not one a
    // second for as long as the output stays away.
    if (m_retryCount == 1)
        QLXLogInArea(kLoggingAudioChanged, kQLXLogFlagError, kQLXLogAsync,
                     "Unable to update the audio layout (%@). Will retry.", error ? error->description() : QString());
    if (m_retryCount == kLayoutRetryLoudFrom)
        QLXLogInArea(kLoggingAudioChanged, kQLXLogFlagError, kQLXLogAsync,
                     "Unable to update the audio layout. 7th attempt failed.");
    // One retry waits at a time, so a burst of changes does not multiply them.
    if (m_layoutRetryQueued)
        return;
    m_layoutRetryQueued = true;
    const std::weak_ptr<bool> alive = m_alive;
    Serializer::asyncDelayedOnMainAfter(layoutRetryDelaySeconds(m_retryCount), [this, alive] {
        if (const auto live = alive.lock(); live && *live && m_layoutRetryQueued)
            updateInputAudioLayout();
    });
}

float PresetAudioViewController::layoutRetryDelaySeconds(qint32 failures)
{
    // 1, 2, 4, 8, 16, then every 30 s.
    const qint32 doublings = std::clamp(failures - 1, 0, 5);
    return std::min(float(1 << doublings), kLayoutRetryMaximumSeconds);
}

void PresetAudioViewController::updateInputAudioVolumes()
{
    if (const auto controller = recordingController(); controller && preset())
        controller->setEncodingChannelVolumesForPreset(preset());
}

void PresetAudioViewController::updateAudioEncodingFormatAndSampleRate()
{
    if (const auto controller = recordingController(); controller && preset())
        controller->setEncodingFormatAndSampleRateForPreset(preset());
}

void PresetAudioViewController::updateForNoPreset()
{
    if (const auto controller = recordingController())
        controller->turnOffAudioPlaythrough();
    onMain([this] {
        setApplicationAudioLevels(0.0);
        setAudioInputDeviceLevels(0.0);
    });
}

bool PresetAudioViewController::shouldSetupAudio() const
{
    if (PresetViewShell::shared().isMainWindowVisible())
        return true;
    const auto controller = recordingController();
    return controller && controller->isRecording();
}

void PresetAudioViewController::inputDeviceEffectsChanges(const QString &nodeClassName)
{
    const PresetPtr shown = preset();
    const auto controller = recordingController();
    if (!shown || !controller)
        return;
    if (nodeClassName == kDynamicsNode) {
        if (const auto settings = controller->dynamicsSettings())
            shown->setDynamicsSettings(*settings);
    } else if (nodeClassName == kCompressorNode) {
        if (const auto settings = controller->compressorSettings())
            shown->setCompressorSettings(*settings);
    } else if (nodeClassName == kGraphicEQNode) {
        if (const auto settings = controller->graphicEQSettings())
            shown->setGraphicEQSettings(*settings);
    }
}

void PresetAudioViewController::doAudioLevelMonitoring(const std::vector<std::shared_ptr<AudioDevice>> &devices)
{
    const PresetPtr shown = preset();
    if (!shown)
        return;
    const bool display = shown->captureFromDisplay();
    const AudioDevice::Ptr applicationDevice = display ? AudioDevice::designatedApplicationAudioDevice() : nullptr;
    const AudioDevice::Ptr inputDevice = shown->selectedAudioInputAudioDevice();
    for (const auto &device : devices) {
        if (shown->outputFrameRateIsDifferentToCaptureFrameRate())
            return;
        if (!device)
            continue;
        const bool isApplicationSource = display && device == applicationDevice;
        if (shown->recordApplicationAudio() && isApplicationSource) {
            setApplicationAudioLevels(device->averageRecordVolume() * shown->applicationAudioVolume());
        } else if (device == inputDevice && shown->recordAudioInputDevice()) {
            const float volume = shown->audioInputDeviceVolume();
            setAudioInputDeviceLevels(device->averageRecordVolume() * volume);
            const auto mapping = shown->audioInputDeviceChannelMapping();
            const auto channels = device->recordChannels();
            const quint32 count = device->recordingChannelCount();
            for (quint32 i = 0; mapping && i < count && i < channels.size(); ++i)
                if (const auto mapped = mapping->channelAtIndex(i); mapped && channels[i])
                    mapped->setLevel(channels[i]->level() * volume);
        }
    }
    if (!display && shown->recordApplicationAudio())
        if (const auto controller = recordingController())
            setApplicationAudioLevels(double(controller->iosDeviceLevels()) * shown->applicationAudioVolume());
}

// --- Life cycle ------------------------------------------------------------------

void PresetAudioViewController::setRepresentedObject(const QVariant &object)
{
    m_presetTokens.clear();
    PresetViewController::setRepresentedObject(object);
    onMain([this] {
        willChange(kCanRecordKey);
        didChange(kCanRecordKey);
        setNeedsUpdateConstraints();
    });
    const PresetPtr shown = preset();
    if (!shown) {
        m_mappingTokens.clear();
        updateForNoPreset();
        return;
    }
    updateRecordingApplicationAudio();
    updateRecordingAudioInputDevice();
    const auto canRecordFollows = [this](const plat::KeyValueChange &) { announceCanRecord(); };
    m_presetTokens.push_back(
        shown->observe(QStringLiteral("selectedIOSDevice"), plat::ObservingOption::New, canRecordFollows));
    m_presetTokens.push_back(
        shown->observe(QStringLiteral("captureFromDisplay"), plat::ObservingOption::New, canRecordFollows));
    m_presetTokens.push_back(shown->observe(QStringLiteral("audioInputDeviceChannelMapping"),
                                            plat::ObservingOption::New, [this](const plat::KeyValueChange &) {
                                                onMain([this] {
                                                    QLXLogInArea(kLoggingAudioChanged, kQLXLogFlagInfo, kQLXLogAsync,
                                                                 "Preset audioInputDeviceChannelMapping changed. "
                                                                 "updateInputDeviceChannelMapping");
                                                    updateInputDeviceChannelMapping();
                                                });
                                            }));
    for (const QString &key : {QStringLiteral("outputAudioSampleRate"), QStringLiteral("outputAudioEncodingFormat")})
        m_presetTokens.push_back(shown->observe(key, plat::ObservingOption::New, [this](const plat::KeyValueChange &) {
            onMain([this] { updateAudioEncodingFormatAndSampleRate(); });
        }));
    const std::weak_ptr<Preset> weakPreset = shown;
    m_presetTokens.push_back(shown->observe(QStringLiteral("outputFrameRateIsDifferentToCaptureFrameRate"),
                                            plat::ObservingOption::New | plat::ObservingOption::Initial,
                                            [this, weakPreset](const plat::KeyValueChange &) {
                                                const PresetPtr held = weakPreset.lock();
                                                if (held && held->outputFrameRateIsDifferentToCaptureFrameRate())
                                                    onMain([this] {
                                                        setApplicationAudioLevels(0.0);
                                                        setAudioInputDeviceLevels(0.0);
                                                    });
                                            }));
    if (const auto controller = recordingController())
        controller->enableMouseClickSounds();
}

void PresetAudioViewController::viewDidAppear()
{
    PresetViewController::viewDidAppear();
    if (const auto controller = recordingController()) {
        const std::weak_ptr<bool> alive = m_alive;
        plat::ErrorPtr error;
        m_levelMonitorRegistered = controller->registerAudioLevelMonitor(
            this,
            [this, alive](const std::vector<std::shared_ptr<AudioDevice>> &devices) {
                Serializer::asyncOnMain([this, alive, devices] {
                    if (const auto live = alive.lock(); live && *live)
                        doAudioLevelMonitoring(devices);
                });
            },
            &error);
        if (!m_levelMonitorRegistered) {
            QLXLog(kQLXLogFlagError, kQLXLogAsync, "Unable start audio level monitoring: %@",
                   error ? error->description() : QString());
            PresetViewShell::shared().showError(error);
        }
    }
    const std::weak_ptr<bool> alive = m_alive;
    m_effectsToken = plat::NotificationCenter::defaultCenter().addObserver(
        kAudioEngineNodeParameterChanged, {}, [this, alive](const plat::Notification &notification) {
            const QString node = notification.object().string();
            Serializer::asyncOnMain([this, alive, node] {
                if (const auto live = alive.lock(); live && *live)
                    inputDeviceEffectsChanges(node);
            });
        });
}

void PresetAudioViewController::viewWillDisappear()
{
    if (const auto controller = recordingController(); controller && m_levelMonitorRegistered)
        controller->unregisterAudioLevelMonitor(this);
    m_levelMonitorRegistered = false;
    m_effectsToken = {};
    PresetViewController::viewWillDisappear();
}

void PresetAudioViewController::sendWhenStored(QAbstractButton *checkbox, const QString &key,
                                               std::function<void()> action)
{
    // A guarded switch stores its value once permission is given, on the
    // main queue: the action goes when the preset holds what was asked for
    // (at once when it already does), and not at all when it is refused.
    QObject::connect(checkbox, &QAbstractButton::clicked, checkbox, [this, key, action](bool on) {
        const PresetPtr shown = preset();
        if (!shown)
            return;
        if (shown->valueForKey(key).toBool() == on) {
            action();
            return;
        }
        auto token = std::make_shared<plat::ObservationToken>();
        const std::weak_ptr<Preset> weakShown = shown;
        *token = shown->observe(key, plat::ObservingOption::New,
                                [this, token, weakShown, key, on, action](const plat::KeyValueChange &) {
                                    const PresetPtr held = weakShown.lock();
                                    if (!held || held != preset())
                                        return;
                                    const bool stored = held->valueForKey(key).toBool();
                                    onMain([token] { *token = {}; });
                                    if (stored == on)
                                        onMain(action);
                                });
        // A refusal stores nothing: the observation goes with the next pass.
        const std::weak_ptr<plat::ObservationToken> weakToken = token;
        Serializer::asyncDelayedOnMainAfter(5.0f, [weakToken] {
            if (const auto held = weakToken.lock())
                *held = {};
        });
    });
}
