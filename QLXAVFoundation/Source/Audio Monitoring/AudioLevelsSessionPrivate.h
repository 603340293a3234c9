#pragma once
// The walk a level monitor's tick makes over a capture session: the device
// input of every connection of every output, its measured channel levels
// put on the monitor's scale and written into the matching audio device.
//
// Any thread; no lock of its own (the session hands out copies of its lists).
#include "Platform/Capture/CaptureSession.h"

#include <functional>
#include <memory>
#include <vector>

class AudioDevice;

namespace AudioLevelsSessionPrivate {

// Appends each updated device to *result, once per connection on which it
// was measured; `scale` turns a level in decibels into the stored value.
void collectLevels(const plat::CaptureSession &session, const std::function<float(float decibels)> &scale,
                   int maxRecordChannels, std::vector<std::shared_ptr<AudioDevice>> *result);

} // namespace AudioLevelsSessionPrivate
