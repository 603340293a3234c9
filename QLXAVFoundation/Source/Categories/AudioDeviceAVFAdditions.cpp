#include "QLXAVFoundation/Source/Categories/AudioDeviceAVFAdditions.h"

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

AudioDevice::Ptr qlxAudioDevice(const plat::CaptureDevice &device)
{
    if (device.uniqueID().isEmpty())
        return nullptr;
    return AudioDevice::deviceForCoreAudioUID(device.uniqueID());
}

} // namespace CaptureDevice_AVFAdditions
