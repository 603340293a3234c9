#include "QLXSharedModern/Categories/AudioDeviceModern.h"

#include "QLXSharedModern/Audio/Format/QLXAudioStreamBasicDescription.h"
#include "QLXSharedModern/Error/ErrorDomain.h"

namespace AudioDeviceModern {

std::shared_ptr<QLXAudioStreamBasicDescription> getNonInterleavedPCMInputFormat(const AudioDevice::Ptr &device,
                                                                                plat::ErrorPtr *error)
{
    plat::AudioStreamFormat format;
    if (!device || !device->audioStreamBasicDescription(false, &format)) {
        ErrorDomain::setError(error, "Cant get format of the input device");
        return nullptr;
    }
    auto description = std::make_shared<QLXAudioStreamBasicDescription>(format);
    description->setCanonical(device->recordingChannelCount(), false);
    return description;
}

AudioDevice::Ptr searchDevices(const std::vector<AudioDevice::Ptr> &devices,
                               const std::function<bool(const AudioDevice::Ptr &)> &predicate)
{
    if (!predicate)
        return nullptr;
    for (const AudioDevice::Ptr &device : devices)
        if (device && predicate(device))
            return device;
    return nullptr;
}

AudioDevice::Ptr outputDeviceWithChannels(quint32 channels)
{
    return searchDevices(AudioDevice::outputDevices(), [channels](const AudioDevice::Ptr &device) {
        return device->playbackChannelCount() == channels;
    });
}

AudioDevice::Ptr inputDeviceWithChannels(quint32 channels)
{
    return searchDevices(AudioDevice::inputDevices(), [channels](const AudioDevice::Ptr &device) {
        return device->recordingChannelCount() == channels;
    });
}

} // namespace AudioDeviceModern
