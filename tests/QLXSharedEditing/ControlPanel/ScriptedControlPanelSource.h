#pragma once
// A recording controller stand-in for the control panel's tests: every
// answer is a field the test sets, changes of "recordingStatus" and
// "cameraPosition" are announced like the real controller's, and every call
// the panel or the glue makes is written down.
#include "QLXSharedEditing/Source/ControlPanel/ControlPanelGlue.h"

#include "QLXShared/Source/Audio/AudioDevice.h"

#include <QtCore/QStringList>

#include <atomic>
#include <memory>
#include <mutex>

class ScriptedControlPanelSource : public KelvaneControlPanelDataSource
{
public:
    // What the source answers.
    int status = 0;
    int position = 0;
    bool scheduled = false;
    bool display = true;
    bool camera = false;
    bool iOSDevice = false;
    bool microphone = false;
    bool applicationAudio = false;
    std::shared_ptr<AudioDevice> microphoneDevice;
    QString microphoneName;
    QString iOSDeviceName;
    QString cameraName;
    plat::MediaTime duration = plat::MediaTime::invalid();
    double captureRate = 30.0;
    double outputRate = 30.0;
    double writingRate = 0.0;
    quint64 sizeInBytes = 0;
    quint64 freeSpace = 0;
    double applicationVolume = 1.0;
    double microphoneVolume = 1.0;
    double iosLevels = 0.0;
    QSizeF area {1920, 1080};
    QSizeF outputSize {1920, 1080};
    bool animatesCamera = true;
    bool monitorsLevels = false;
    // Set to a glue to forward the pulls as the recording controller does.
    std::weak_ptr<ControlPanelGlue> glue;

    // What the source was told, in order.
    mutable std::mutex callsLock;
    mutable QStringList calls;
    QList<int> animatedPositions;

    QStringList takeCalls()
    {
        std::lock_guard lock(callsLock);
        QStringList taken = calls;
        calls.clear();
        return taken;
    }
    int countOf(const QString &call) const
    {
        std::lock_guard lock(callsLock);
        return int(calls.count(call));
    }

    void setStatus(int value)
    {
        willChange(kRecordingStatusKey);
        status = value;
        didChange(kRecordingStatusKey);
    }
    void setPosition(int value)
    {
        willChange(kCameraPositionKey);
        position = value;
        didChange(kCameraPositionKey);
    }

    void controlPanelDidAppear(VortiqControlPanelProtocol *) override { note(QStringLiteral("didAppear")); }
    void controlPanelDidDisappear(VortiqControlPanelProtocol *) override { note(QStringLiteral("didDisappear")); }
    QVariantMap currentRecordingProperties(VortiqControlPanelProtocol *panel) override
    {
        note(QStringLiteral("currentRecordingProperties"));
        const auto g = glue.lock();
        return g ? g->currentRecordingProperties(panel) : QVariantMap();
    }
    QVariantMap audioLevels(VortiqControlPanelProtocol *panel) override
    {
        note(QStringLiteral("audioLevels"));
        const auto g = glue.lock();
        return g ? g->audioLevels(panel) : QVariantMap();
    }
    void changeCameraPosition(unsigned panelCameraStatus, VortiqControlPanelProtocol *sender) override
    {
        note(QStringLiteral("changeCameraPosition %1").arg(panelCameraStatus));
        if (const auto g = glue.lock())
            g->changeCameraPosition(panelCameraStatus, sender);
    }
    void controlPanelStartRecording(VortiqControlPanelProtocol *) override { note(QStringLiteral("start")); }
    void controlPanelStopRecording(VortiqControlPanelProtocol *) override { note(QStringLiteral("stop")); }
    void controlPanelPauseRecording(VortiqControlPanelProtocol *) override { note(QStringLiteral("pause")); }
    void controlPanelResumeRecording(VortiqControlPanelProtocol *) override { note(QStringLiteral("resume")); }
    void controlPanelAbortRecording(VortiqControlPanelProtocol *) override { note(QStringLiteral("abort")); }
    void controlPanelRetakeRecording(VortiqControlPanelProtocol *) override { note(QStringLiteral("retake")); }

    int recordingStatus() const override { return status; }
    int cameraPosition() const override { return position; }
    bool recordingIsScheduledInTheFuture() const override { return scheduled; }
    bool isCapturingFromDisplay() const override { return display; }
    bool isCapturingFromCamera() const override { return camera; }
    bool isCapturingFromiOSDevice() const override { return iOSDevice; }
    bool isCapturingFromMicrophone() const override { return microphone; }
    bool isCapturingApplicationAudio() const override { return applicationAudio; }
    std::shared_ptr<AudioDevice> selectedMicrophoneDevice() const override { return microphoneDevice; }
    QString microphoneLocalizedName() const override { return microphoneName; }
    QString iOSDeviceLocalizedName() const override { return iOSDeviceName; }
    QString cameraLocalizedName() const override { return cameraName; }
    plat::MediaTime recordingDuration() const override { return duration; }
    double videoCaptureFrameRate() const override { return captureRate; }
    double outputVideoEncodingFrameRate() const override { return outputRate; }
    double averageWritingVideoFrameRate() const override { return writingRate; }
    quint64 recordingSizeInBytes() const override { return sizeInBytes; }
    quint64 freeSpaceOnRecordingVolume() const override { return freeSpace; }
    double applicationAudioVolume() const override { return applicationVolume; }
    double microphoneAudioVolume() const override { return microphoneVolume; }
    double iosDeviceAudioLevels() const override { return iosLevels; }
    QSizeF selectedAreaInPoints() const override { return area; }
    QSizeF outputVideoSizeInPixels() const override { return outputSize; }

    bool respondsToControlPanelAnimateCameraToPosition() const override { return animatesCamera; }
    void controlPanelAnimateCameraToPosition(int newPosition) override
    {
        {
            std::lock_guard lock(callsLock);
            animatedPositions.append(newPosition);
        }
        setPosition(newPosition);
    }
    bool respondsToControlPanelRegisterAudioLevelMonitor() const override { return monitorsLevels; }
    bool controlPanelRegisterAudioLevelMonitor(VortiqControlPanelProtocol *,
                                               std::function<void(const QVariantList &)> callback,
                                               plat::ErrorPtr *error) override
    {
        note(callback || error ? QStringLiteral("registerMonitor with callback") : QStringLiteral("registerMonitor"));
        return true;
    }
    bool respondsToControlPanelUnregisterAudioLevelMonitor() const override { return monitorsLevels; }
    void controlPanelUnregisterAudioLevelMonitor(VortiqControlPanelProtocol *) override
    {
        note(QStringLiteral("unregisterMonitor"));
    }

private:
    void note(const QString &call) const
    {
        std::lock_guard lock(callsLock);
        calls.append(call);
    }
};
