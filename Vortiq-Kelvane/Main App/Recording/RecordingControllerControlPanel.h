#pragma once
// The recording controller as the control panel's data source: answers the
// panel's questions from the recording preset and the capture object and
// forwards its commands to the recording commands. It holds the controller
// weakly (the controller owns it) and announces "recordingStatus" and
// "cameraPosition" whenever the controller does, so the control-panel glue
// observes it as it would the controller.
//
// Without a recording preset the yes/no answers are false, the names null
// and the numbers 0; without a movie location the sizes are 0.
//
// Threads: the panel asks on the main thread; the announcements come on
// the thread that changed the controller's value.
#include "VortiqKelvaneAppExport.h"

#include "QLXSharedEditing/Source/ControlPanel/ControlPanelProtocols.h"

#include "Platform/Foundation/ObservationToken.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

class Preset;
class RecordingController;

class VORTIQKELVANEAPP_EXPORT RecordingControlPanelSource : public KelvaneControlPanelDataSource
{
public:
    explicit RecordingControlPanelSource(const std::shared_ptr<RecordingController> &controller);
    ~RecordingControlPanelSource() override;

    std::shared_ptr<RecordingController> controller() const { return m_controller.lock(); }

    void controlPanelDidAppear(VortiqControlPanelProtocol *panel) override;
    void controlPanelDidDisappear(VortiqControlPanelProtocol *panel) override;
    QVariantMap currentRecordingProperties(VortiqControlPanelProtocol *panel) override;
    QVariantMap audioLevels(VortiqControlPanelProtocol *panel) override;
    void changeCameraPosition(unsigned panelCameraStatus, VortiqControlPanelProtocol *sender) override;
    void controlPanelStartRecording(VortiqControlPanelProtocol *panel) override;
    void controlPanelStopRecording(VortiqControlPanelProtocol *panel) override;
    void controlPanelPauseRecording(VortiqControlPanelProtocol *panel) override;
    void controlPanelResumeRecording(VortiqControlPanelProtocol *panel) override;
    void controlPanelAbortRecording(VortiqControlPanelProtocol *panel) override;
    void controlPanelRetakeRecording(VortiqControlPanelProtocol *panel) override;
    int recordingStatus() const override;
    int cameraPosition() const override;
    bool recordingIsScheduledInTheFuture() const override;
    bool isCapturingFromDisplay() const override;
    bool isCapturingFromCamera() const override;
    bool isCapturingFromiOSDevice() const override;
    bool isCapturingFromMicrophone() const override;
    bool isCapturingApplicationAudio() const override;
    std::shared_ptr<AudioDevice> selectedMicrophoneDevice() const override;
    QString microphoneLocalizedName() const override;
    QString iOSDeviceLocalizedName() const override;
    QString cameraLocalizedName() const override;
    plat::MediaTime recordingDuration() const override;
    double videoCaptureFrameRate() const override;
    double outputVideoEncodingFrameRate() const override;
    double averageWritingVideoFrameRate() const override;
    quint64 recordingSizeInBytes() const override;
    quint64 freeSpaceOnRecordingVolume() const override;
    double applicationAudioVolume() const override;
    double microphoneAudioVolume() const override;
    double iosDeviceAudioLevels() const override;
    QSizeF selectedAreaInPoints() const override;
    QSizeF outputVideoSizeInPixels() const override;
    bool respondsToControlPanelAnimateCameraToPosition() const override { return true; }
    void controlPanelAnimateCameraToPosition(int position) override;

    // Whether a panel is registered as a level monitor now.
    bool isMonitoringLevelsFor(const VortiqControlPanelProtocol *panel) const;

private:
    std::shared_ptr<Preset> preset() const;

    std::weak_ptr<RecordingController> m_controller;
    std::vector<plat::ObservationToken> m_forwarding;
    mutable std::mutex m_monitorsMutex; // a leaf: guards m_levelMonitors
    std::map<const VortiqControlPanelProtocol *, std::shared_ptr<int>> m_levelMonitors;
};
