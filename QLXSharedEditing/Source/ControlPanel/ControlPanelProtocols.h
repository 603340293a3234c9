#pragma once
// The two sides of the recording control panel.
//
// VortiqControlPanelProtocol: what the recording side pushes into every
// registered panel (the recording set-up dictionary, the panel recording
// status 0-4, the panel camera status 0-3); implementations may be called on
// any thread and hop to their own.
//
// KelvaneControlPanelDataSource: what the panel and the glue pull from the
// recording controller, and the commands they send it. The application's
// recording controller derives from it and announces "recordingStatus" and
// "cameraPosition" changes (willChange/didChange), which the glue observes.
// The optional operations answer whether they are implemented through the
// responds… functions; the defaults implement none of them.
//
// Panel recording status: 0 not recording, 1 scheduled, 2 starting,
// 3 recording, 4 paused. Panel camera status (also the tags of the panel's
// camera switch): 0 no camera, 1 full frame, 2 picture in picture, 3 hidden.
// Source recording status: 0 idle, 1 starting, 2 started, 3 paused,
// 4 succeeded, 5 cancelled, 6 failed, 7 aborted. Source camera position:
// 0 picture in picture, 1 full frame, 2 hidden.
#include "QLXSharedEditingExport.h"

#include "Platform/Foundation/Observable.h"
#include "Platform/Media/MediaTime.h"

#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <functional>
#include <memory>

class AudioDevice;

class QLXSHAREDEDITING_EXPORT VortiqControlPanelProtocol
{
public:
    virtual ~VortiqControlPanelProtocol();
    virtual void initialRecordingPropertiesDidChange(const QVariantMap &properties) = 0;
    virtual void recordingStatusDidChange(unsigned status) = 0;
    virtual void cameraStatusDidChange(unsigned status) = 0;
};

using ControlPanelPtr = std::shared_ptr<VortiqControlPanelProtocol>;

class QLXSHAREDEDITING_EXPORT KelvaneControlPanelDataSource : public plat::Observable
{
public:
    static const QString kRecordingStatusKey; // "recordingStatus"
    static const QString kCameraPositionKey; // "cameraPosition"

    ~KelvaneControlPanelDataSource() override;

    // The panel's notices and pulls.
    virtual void controlPanelDidAppear(VortiqControlPanelProtocol *panel) = 0;
    virtual void controlPanelDidDisappear(VortiqControlPanelProtocol *panel) = 0;
    virtual QVariantMap currentRecordingProperties(VortiqControlPanelProtocol *panel) = 0;
    virtual QVariantMap audioLevels(VortiqControlPanelProtocol *panel) = 0;
    virtual void changeCameraPosition(unsigned panelCameraStatus, VortiqControlPanelProtocol *sender) = 0;
    // The panel's commands.
    virtual void controlPanelStartRecording(VortiqControlPanelProtocol *panel) = 0;
    virtual void controlPanelStopRecording(VortiqControlPanelProtocol *panel) = 0;
    virtual void controlPanelPauseRecording(VortiqControlPanelProtocol *panel) = 0;
    virtual void controlPanelResumeRecording(VortiqControlPanelProtocol *panel) = 0;
    virtual void controlPanelAbortRecording(VortiqControlPanelProtocol *panel) = 0;
    virtual void controlPanelRetakeRecording(VortiqControlPanelProtocol *panel) = 0;
    // The recording's state and set-up.
    virtual int recordingStatus() const = 0;
    virtual int cameraPosition() const = 0;
    virtual bool recordingIsScheduledInTheFuture() const = 0;
    virtual bool isCapturingFromDisplay() const = 0;
    virtual bool isCapturingFromCamera() const = 0;
    virtual bool isCapturingFromiOSDevice() const = 0;
    virtual bool isCapturingFromMicrophone() const = 0;
    virtual bool isCapturingApplicationAudio() const = 0;
    virtual std::shared_ptr<AudioDevice> selectedMicrophoneDevice() const = 0;
    virtual QString microphoneLocalizedName() const = 0;
    virtual QString iOSDeviceLocalizedName() const = 0;
    virtual QString cameraLocalizedName() const = 0;
    virtual plat::MediaTime recordingDuration() const = 0;
    virtual double videoCaptureFrameRate() const = 0;
    virtual double outputVideoEncodingFrameRate() const = 0;
    virtual double averageWritingVideoFrameRate() const = 0;
    virtual quint64 recordingSizeInBytes() const = 0;
    virtual quint64 freeSpaceOnRecordingVolume() const = 0;
    virtual double applicationAudioVolume() const = 0;
    virtual double microphoneAudioVolume() const = 0;
    virtual double iosDeviceAudioLevels() const = 0;
    virtual QSizeF selectedAreaInPoints() const = 0;
    virtual QSizeF outputVideoSizeInPixels() const = 0;

    // Optional operations.
    virtual bool respondsToControlPanelAnimateCameraToPosition() const;
    virtual void controlPanelAnimateCameraToPosition(int position);
    virtual bool respondsToControlPanelRegisterAudioLevelMonitor() const;
    virtual bool controlPanelRegisterAudioLevelMonitor(VortiqControlPanelProtocol *panel,
                                                       std::function<void(const QVariantList &devices)> callback,
                                                       plat::ErrorPtr *error);
    virtual bool respondsToControlPanelUnregisterAudioLevelMonitor() const;
    virtual void controlPanelUnregisterAudioLevelMonitor(VortiqControlPanelProtocol *panel);

    // "recordingStatus" and "cameraPosition", read through the getters.
    const plat::PropertyTable *propertyTable() const override;
    static const plat::PropertyTable *staticPropertyTable();
};
