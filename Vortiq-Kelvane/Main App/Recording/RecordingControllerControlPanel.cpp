// The control panel's data source and the panels' registration.
#include "Recording/RecordingControllerControlPanel.h"

#include "App/AppDelegate.h"
#include "App/KelvaneApp.h"
#include "Presets/Preset.h"
#include "Presets/PresetManager.h"
#include "Recording/RecordingAudioSetup.h"
#include "Recording/RecordingController.h"

#include "QLXAVFoundation/Source/Capture Impl/QLXAVCaptureImpl.h"
#include "QLXShared/Source/Categories/FileManagerSizes.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXSharedEditing/Source/ControlPanel/ControlPanelGlue.h"
#include "QLXSharedEditing/Source/ControlPanel/ControlPanelWindowController.h"

#include "Platform/Capture/CaptureDevice.h"

RecordingControlPanelSource::RecordingControlPanelSource(const std::shared_ptr<RecordingController> &controller)
    : m_controller(controller)
{
    // The glue observes this object: pass the controller's announcements on.
    for (const QString &key : {kRecordingStatusKey, kCameraPositionKey})
        m_forwarding.push_back(controller->observe(key, {}, [this, key](const plat::KeyValueChange &) {
            willChange(key);
            didChange(key);
        }));
}

RecordingControlPanelSource::~RecordingControlPanelSource() { m_forwarding.clear(); }

std::shared_ptr<Preset> RecordingControlPanelSource::preset() const
{
    const std::shared_ptr<RecordingController> controller = m_controller.lock();
    return controller ? controller->recordingPreset() : nullptr;
}

void RecordingControlPanelSource::controlPanelDidAppear(VortiqControlPanelProtocol *panel)
{
    if (const std::shared_ptr<RecordingController> controller = m_controller.lock()) {
        std::shared_ptr<int> monitor;
        {
            std::lock_guard lock(m_monitorsMutex);
            std::shared_ptr<int> &slot = m_levelMonitors[panel];
            if (!slot)
                slot = std::make_shared<int>(0);
            monitor = slot;
        }
        // No callback: the panel pulls the levels itself.
        controller->setAudioLevelMonitor(monitor, nullptr);
    }
    ControlPanelGlue::setIsControlPanelVisible(true);
}

void RecordingControlPanelSource::controlPanelDidDisappear(VortiqControlPanelProtocol *panel)
{
    std::shared_ptr<int> monitor;
    {
        std::lock_guard lock(m_monitorsMutex);
        const auto found = m_levelMonitors.find(panel);
        if (found != m_levelMonitors.end()) {
            monitor = found->second;
            m_levelMonitors.erase(found);
        }
    }
    if (const std::shared_ptr<RecordingController> controller = m_controller.lock(); controller && monitor)
        controller->removeAudioLevelMonitor(monitor);
    ControlPanelGlue::setIsControlPanelVisible(false);
}

bool RecordingControlPanelSource::isMonitoringLevelsFor(const VortiqControlPanelProtocol *panel) const
{
    std::lock_guard lock(m_monitorsMutex);
    return m_levelMonitors.count(panel) != 0;
}

QVariantMap RecordingControlPanelSource::currentRecordingProperties(VortiqControlPanelProtocol *panel)
{
    const std::shared_ptr<RecordingController> controller = m_controller.lock();
    return controller && controller->controlPanelGlue()
               ? controller->controlPanelGlue()->currentRecordingProperties(panel)
               : QVariantMap();
}

QVariantMap RecordingControlPanelSource::audioLevels(VortiqControlPanelProtocol *panel)
{
    const std::shared_ptr<RecordingController> controller = m_controller.lock();
    return controller && controller->controlPanelGlue() ? controller->controlPanelGlue()->audioLevels(panel)
                                                        : QVariantMap();
}

void RecordingControlPanelSource::changeCameraPosition(unsigned panelCameraStatus, VortiqControlPanelProtocol *sender)
{
    const std::shared_ptr<RecordingController> controller = m_controller.lock();
    if (controller && controller->controlPanelGlue())
        controller->controlPanelGlue()->changeCameraPosition(panelCameraStatus, sender);
}

void RecordingControlPanelSource::controlPanelStartRecording(VortiqControlPanelProtocol *)
{
    // The application's record command, with its checks.
    if (AppDelegate *delegate = KelvaneApp::kelvaneAppDelegate())
        delegate->startRecordingWithPreset(PresetManager::sharedManager().selectedPreset());
}

void RecordingControlPanelSource::controlPanelStopRecording(VortiqControlPanelProtocol *)
{
    if (const std::shared_ptr<RecordingController> controller = m_controller.lock())
        controller->stopRecording();
}

void RecordingControlPanelSource::controlPanelPauseRecording(VortiqControlPanelProtocol *)
{
    if (const std::shared_ptr<RecordingController> controller = m_controller.lock())
        controller->pauseRecording();
}

void RecordingControlPanelSource::controlPanelResumeRecording(VortiqControlPanelProtocol *)
{
    if (const std::shared_ptr<RecordingController> controller = m_controller.lock())
        controller->resumeRecording();
}

void RecordingControlPanelSource::controlPanelAbortRecording(VortiqControlPanelProtocol *)
{
    if (const std::shared_ptr<RecordingController> controller = m_controller.lock())
        controller->abortRecording();
}

void RecordingControlPanelSource::controlPanelRetakeRecording(VortiqControlPanelProtocol *)
{
    if (const std::shared_ptr<RecordingController> controller = m_controller.lock())
        controller->retakeRecording();
}

int RecordingControlPanelSource::recordingStatus() const
{
    const std::shared_ptr<RecordingController> controller = m_controller.lock();
    return controller ? controller->recordingStatus() : 0;
}

int RecordingControlPanelSource::cameraPosition() const
{
    const std::shared_ptr<RecordingController> controller = m_controller.lock();
    return controller ? controller->cameraPosition() : 0;
}

bool RecordingControlPanelSource::recordingIsScheduledInTheFuture() const
{
    const std::shared_ptr<RecordingController> controller = m_controller.lock();
    return controller && controller->recordingIsScheduledInTheFuture();
}

bool RecordingControlPanelSource::isCapturingFromDisplay() const
{
    const std::shared_ptr<Preset> preset = this->preset();
    return preset && preset->captureFromDisplay();
}

bool RecordingControlPanelSource::isCapturingFromCamera() const
{
    const std::shared_ptr<Preset> preset = this->preset();
    return preset && preset->recordCamera();
}

bool RecordingControlPanelSource::isCapturingFromiOSDevice() const
{
    const std::shared_ptr<Preset> preset = this->preset();
    return preset && !preset->captureFromDisplay() && preset->selectedIOSDevice();
}

bool RecordingControlPanelSource::isCapturingFromMicrophone() const
{
    const std::shared_ptr<Preset> preset = this->preset();
    return preset && preset->recordAudioInputDevice();
}

bool RecordingControlPanelSource::isCapturingApplicationAudio() const
{
    const std::shared_ptr<Preset> preset = this->preset();
    return preset && preset->recordApplicationAudio();
}

std::shared_ptr<AudioDevice> RecordingControlPanelSource::selectedMicrophoneDevice() const
{
    const std::shared_ptr<Preset> preset = this->preset();
    return preset ? preset->selectedAudioInputAudioDevice() : nullptr;
}

QString RecordingControlPanelSource::microphoneLocalizedName() const
{
    const std::shared_ptr<Preset> preset = this->preset();
    const plat::CaptureDevicePtr device = preset ? preset->selectedAudioInputDevice() : nullptr;
    return device ? device->localizedName() : QString();
}

QString RecordingControlPanelSource::iOSDeviceLocalizedName() const
{
    const std::shared_ptr<Preset> preset = this->preset();
    const plat::CaptureDevicePtr device = preset ? preset->selectedIOSDevice() : nullptr;
    return device ? device->localizedName() : QString();
}

QString RecordingControlPanelSource::cameraLocalizedName() const
{
    const std::shared_ptr<Preset> preset = this->preset();
    const plat::CaptureDevicePtr device = preset ? preset->selectedCamera() : nullptr;
    return device ? device->localizedName() : QString();
}

plat::MediaTime RecordingControlPanelSource::recordingDuration() const
{
    const std::shared_ptr<RecordingController> controller = m_controller.lock();
    return controller ? controller->recordingDuration() : plat::MediaTime::zero();
}

double RecordingControlPanelSource::videoCaptureFrameRate() const
{
    const std::shared_ptr<Preset> preset = this->preset();
    return preset ? preset->videoCaptureFrameRate() : 0.0;
}

double RecordingControlPanelSource::outputVideoEncodingFrameRate() const
{
    const std::shared_ptr<Preset> preset = this->preset();
    return preset ? preset->outputVideoFrameRate() : 0.0;
}

double RecordingControlPanelSource::averageWritingVideoFrameRate() const
{
    const std::shared_ptr<RecordingController> controller = m_controller.lock();
    const std::shared_ptr<QLXAVCaptureImpl> capture = controller ? controller->qlxCaptureImpl() : nullptr;
    return capture ? capture->averageWritingVideoFrameRate() : 0.0;
}

quint64 RecordingControlPanelSource::recordingSizeInBytes() const
{
    const std::shared_ptr<RecordingController> controller = m_controller.lock();
    const QUrl location = controller ? controller->recordingOutputURL() : QUrl();
    if (!location.isLocalFile())
        return 0;
    plat::ErrorPtr error;
    const quint64 size = FileManagerNameForTempFile::sizeOfItemAtPath(location.toLocalFile(), &error);
    return error ? 0 : size;
}

quint64 RecordingControlPanelSource::freeSpaceOnRecordingVolume() const
{
    const std::shared_ptr<RecordingController> controller = m_controller.lock();
    const QUrl location = controller ? controller->recordingOutputURL() : QUrl();
    if (!location.isLocalFile())
        return 0;
    plat::ErrorPtr error;
    const quint64 free = FileManagerNameForTempFile::freeSpaceOnVolumeWithPath(location.toLocalFile(), &error);
    return error ? 0 : free;
}

double RecordingControlPanelSource::applicationAudioVolume() const
{
    const std::shared_ptr<Preset> preset = this->preset();
    return preset ? double(preset->applicationAudioVolume()) : 0.0;
}

double RecordingControlPanelSource::microphoneAudioVolume() const
{
    const std::shared_ptr<Preset> preset = this->preset();
    return preset ? double(preset->audioInputDeviceVolume()) : 0.0;
}

double RecordingControlPanelSource::iosDeviceAudioLevels() const
{
    const std::shared_ptr<RecordingController> controller = m_controller.lock();
    return controller && controller->audioSetup() ? double(controller->audioSetup()->iosDeviceLevels()) : 0.0;
}

QSizeF RecordingControlPanelSource::selectedAreaInPoints() const
{
    const std::shared_ptr<Preset> preset = this->preset();
    if (!preset)
        return QSizeF(0, 0);
    return preset->captureFromDisplay() ? preset->selectedArea().size() : preset->lastKnownIOSDeviceScreenSize();
}

QSizeF RecordingControlPanelSource::outputVideoSizeInPixels() const
{
    const std::shared_ptr<Preset> preset = this->preset();
    return preset ? preset->outputVideoSizeInPixels() : QSizeF(0, 0);
}

void RecordingControlPanelSource::controlPanelAnimateCameraToPosition(int position)
{
    if (const std::shared_ptr<RecordingController> controller = m_controller.lock())
        controller->animateCameraToPosition(position);
}

// --- The controller's side ------------------------------------------------------------------

std::shared_ptr<KelvaneControlPanelDataSource> RecordingController::controlPanelDataSource()
{
    return m_controlPanelSource;
}

void RecordingController::registerControlPanel(const std::shared_ptr<ControlPanelWindowController> &panel)
{
    if (m_controlPanelGlue && panel)
        m_controlPanelGlue->registerControlPanel(panel);
}

void RecordingController::unregisterControlPanel(const VortiqControlPanelProtocol *panel)
{
    if (m_controlPanelGlue && panel)
        m_controlPanelGlue->unregisterControlPanel(panel);
}
