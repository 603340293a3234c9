#include "QLXAVFoundation/Source/Audio Monitoring/PlaythroughDevicesPrivate.h"

#include "QLXAVFoundation/Source/Audio Monitoring/QLXAVAudioPlaythrough.h"
#include "QLXAVFoundation/Source/Categories/AudioDeviceAVFAdditions.h"

#include "Platform/Foundation/NotificationCenter.h"

namespace PlaythroughDevicesPrivate {

QString deviceUID(const std::shared_ptr<AudioDevice> &device) { return device ? device->deviceUID() : QString(); }

quint32 deviceID(const std::shared_ptr<AudioDevice> &device) { return device ? device->deviceID() : 0; }

QString deviceDescription(const std::shared_ptr<AudioDevice> &device)
{
    return device ? device->deviceUID() : QStringLiteral("(null)");
}

std::shared_ptr<AudioDevice> defaultOutputDevice() { return AudioDevice::defaultOutputDevice(); }

std::shared_ptr<AudioDevice> firstAppleOutputDevice() { return AudioDevice::firstAppleOutputDevice(); }

bool isApplicationAudioCaptureDevice(const std::shared_ptr<AudioDevice> &device)
{
    return device && device->isApplicationAudioCaptureDevice();
}

std::shared_ptr<AudioDevice> audioDeviceForUID(const QString &uid)
{
    return uid.isEmpty() ? nullptr : AudioDevice::deviceForCoreAudioUID(uid);
}

plat::CaptureDevicePtr captureDeviceFor(const std::shared_ptr<AudioDevice> &device)
{
    return device ? AudioDevice_AVFAdditions::captureDeviceForAudioDevice(*device) : nullptr;
}

plat::ObservationToken observeDefaultOutputChanges(std::function<void()> changed)
{
    return plat::NotificationCenter::defaultCenter().addObserver(kAudioDevicesDefaultOutputChanged, nullptr,
                                                                 [changed](const plat::Notification &) { changed(); });
}

void postPlaythroughOutputDeviceChanged(const std::shared_ptr<AudioDevice> &device)
{
    plat::NotificationCenter::defaultCenter().post(kPlaythroughOutputDeviceChanged, device);
}

} // namespace PlaythroughDevicesPrivate
