#pragma once
// Playing captured sound through to an output device: the sources (audio
// devices of the device model or capture devices), the target output, the
// volume and the measured input level of each source.
#include "QLXAVFoundationExport.h"

#include "Platform/Capture/CaptureDevice.h"
#include "Platform/Foundation/Error.h"

#include <QtCore/QString>

#include <memory>

class AudioDevice;

// Posted when the output the user last chose (not the capture device)
// changes; the object is that AudioDevice.
QLXAVFOUNDATION_EXPORT extern const QString kPlaythroughOutputDeviceChanged; // "kPlaythroughOutputDeviceChanged"

class QLXAVFOUNDATION_EXPORT QLXAVAudioPlaythrough
{
public:
    using AudioDevicePtr = std::shared_ptr<AudioDevice>;

    virtual ~QLXAVAudioPlaythrough() = default;
    virtual bool startPlaythrough(plat::ErrorPtr *error) = 0;
    virtual void stopPlaythrough() = 0;
    virtual void addSourceAudioDevice(const AudioDevicePtr &device) = 0;
    virtual void addSourceAudioDevice(const AudioDevicePtr &device, bool autoReconfigure) = 0;
    virtual void addSourceAVCaptureDevice(const plat::CaptureDevicePtr &device) = 0;
    virtual void removeAudioDevice(const AudioDevicePtr &device) = 0;
    virtual void removeSourceAVCaptureDevice(const plat::CaptureDevicePtr &device) = 0;
    virtual void removeAllAudioDevices() = 0;
    virtual bool isPreviewingDevice(const AudioDevicePtr &device) = 0;
    virtual bool isPreviewingCaptureDevice(const plat::CaptureDevicePtr &device) = 0;
    virtual bool reconfigureSessionInputs(plat::ErrorPtr *error) = 0;
    // NaN while levels are not calculated; 0 for an unknown device.
    virtual float inputLevelForDeviceID(const QString &uniqueID) const = 0;
    virtual bool targetDefaultOutput() const = 0;
    virtual void setTargetDefaultOutput(bool target) = 0;
    virtual AudioDevicePtr targetAudioDevice() const = 0;
    virtual void setTargetAudioDevice(const AudioDevicePtr &device) = 0;
    virtual AudioDevicePtr targetPreviewOutputDevice() const = 0;
    virtual bool isPlaythroughRunning() const = 0;
    virtual bool calculateInputLevels() const = 0;
    virtual void setCalculateInputLevels(bool calculate) = 0;
    virtual double volume() const = 0;
    virtual void setVolume(double volume) = 0;
};
