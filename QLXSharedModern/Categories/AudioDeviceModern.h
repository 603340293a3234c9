#pragma once
// Extra device operations of the modern library: the non-interleaved float
// input format of a device, and finding devices by channel count.
//
// Stateless; any thread (device reads take the device model's own locks).
#include "QLXSharedModernExport.h"

#include "QLXShared/Source/Audio/AudioDevice.h"

#include "Platform/Foundation/Error.h"

#include <functional>
#include <memory>
#include <vector>

class QLXAudioStreamBasicDescription;

namespace AudioDeviceModern {

// The device's input format made canonical non-interleaved float with its
// recording channel count; null and "Cant get format of the input device"
// when it has no input.
QLXSHAREDMODERN_EXPORT std::shared_ptr<QLXAudioStreamBasicDescription> getNonInterleavedPCMInputFormat(
    const AudioDevice::Ptr &device, plat::ErrorPtr *error = nullptr);
QLXSHAREDMODERN_EXPORT AudioDevice::Ptr outputDeviceWithChannels(quint32 channels);
QLXSHAREDMODERN_EXPORT AudioDevice::Ptr inputDeviceWithChannels(quint32 channels);
QLXSHAREDMODERN_EXPORT AudioDevice::Ptr searchDevices(const std::vector<AudioDevice::Ptr> &devices,
                                                      const std::function<bool(const AudioDevice::Ptr &)> &predicate);

} // namespace AudioDeviceModern
