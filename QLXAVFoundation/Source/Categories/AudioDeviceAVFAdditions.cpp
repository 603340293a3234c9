#include "QLXAVFoundation/Source/Categories/AudioDeviceAVFAdditions.h"

#include <algorithm>

namespace AudioDevice_AVFAdditions {

plat::CaptureDevicePtr captureDeviceForAudioDevice(const AudioDevice &device)
{
    const QString uid = device.deviceUID();
    if (uid.isEmpty())
        return nullptr;
    return plat::CaptureDevice::deviceWithUniqueID(uid);
}

plat::CaptureDeviceInputPtr inputDeviceForAudioDevice(const AudioDevice &device, plat::ErrorPtr *error)
{
    const plat::CaptureDevicePtr captureDevice = captureDeviceForAudioDevice(device);
    if (!captureDevice)
        return nullptr;
    return plat::CaptureDeviceInput::deviceInputWithDevice(captureDevice, error);
}

} // namespace AudioDevice_AVFAdditions

namespace CaptureDevice_AVFAdditions {

namespace {

// The audio model of a synthetic microphone: no hardware behind it, its
// channel count and rate are those of the device's active format.
class SyntheticMicrophoneAudioDevice final : public AudioDevice
{
public:
    explicit SyntheticMicrophoneAudioDevice(const plat::CaptureDevice &device)
        : m_format(device.activeFormat())
    {
        setDeviceUID(device.uniqueID());
        setDeviceName(device.localizedName());
    }
    quint32 recordingChannelCount() override { return quint32(std::max(m_format.channelCount, 0)); }
    double nominalSampleRate() const override { return m_format.sampleRate; }
    bool isAlive() const override { return true; }

private:
    const plat::CaptureDeviceFormat m_format;
};

} // namespace

AudioDevice::Ptr qlxAudioDevice(const plat::CaptureDevice &device)
{
    if (device.uniqueID().isEmpty())
        return nullptr;
    if (device.isSynthetic()) {
        if (!device.hasMediaType(plat::CaptureMediaType::Audio))
            return nullptr;
        return std::make_shared<SyntheticMicrophoneAudioDevice>(device);
    }
    return AudioDevice::deviceForCoreAudioUID(device.uniqueID());
}

} // namespace CaptureDevice_AVFAdditions
