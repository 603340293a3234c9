#pragma once
// Told of every property change of an audio device, on the main queue.
#include <QtCore/QVariantMap>

#include <memory>

class AudioDevice;

class AudioDeviceNotificationDelegate
{
public:
    virtual ~AudioDeviceNotificationDelegate() = default;
    // info: kPropertyChangeChannelNumber, kPropertyChangeIsInput, kPropertyChangePropertyID.
    virtual void propertyChangedOnDevice(const std::shared_ptr<AudioDevice> &device, const QVariantMap &info) = 0;
};
