#include "QLXAVFoundation/Source/Capture Impl/ApplicationAudioDevicePrivate.h"

#include "QLXAVFoundation/Source/Categories/AudioDeviceAVFAdditions.h"

namespace ApplicationAudioDevicePrivate {

bool designatedApplicationAudioCaptureDevice(plat::CaptureDevicePtr *captureDevice)
{
    const AudioDevice::Ptr device = AudioDevice::designatedApplicationAudioDevice();
    if (!device)
        return false;
    *captureDevice = AudioDevice_AVFAdditions::captureDeviceForAudioDevice(*device);
    return true;
}

bool captureDeviceIsAudioDevice(const plat::CaptureDevice &captureDevice, const AudioDevice &device)
{
    const AudioDevice::Ptr mapped = CaptureDevice_AVFAdditions::qlxAudioDevice(captureDevice);
    return mapped && mapped->deviceUID() == device.deviceUID();
}

std::shared_ptr<AudioDevice> unmutedAudioDevice(const plat::CaptureDevice &captureDevice)
{
    const AudioDevice::Ptr device = CaptureDevice_AVFAdditions::qlxAudioDevice(captureDevice);
    if (device)
        device->unmuteDevice();
    return device;
}

} // namespace ApplicationAudioDevicePrivate
