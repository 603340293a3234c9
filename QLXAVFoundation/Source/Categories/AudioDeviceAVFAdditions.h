#pragma once
// Between the audio device model and the capture layer: the capture device
// of an audio device (same unique identifier) and back.
//
// Plain lookups: no state, no lock of their own; any thread.
#include "QLXAVFoundationExport.h"

#include "QLXShared/Source/Audio/AudioDevice.h"

#include "Platform/Capture/CaptureDevice.h"
#include "Platform/Capture/CaptureDeviceInput.h"

namespace AudioDevice_AVFAdditions {

// The capture device whose unique identifier is the device's deviceUID, or null.
QLXAVFOUNDATION_EXPORT plat::CaptureDevicePtr captureDeviceForAudioDevice(const AudioDevice &device);
// A device input of that capture device (the factory fills *error on
// failure); null without touching *error when there is no capture device.
QLXAVFOUNDATION_EXPORT plat::CaptureDeviceInputPtr inputDeviceForAudioDevice(const AudioDevice &device,
                                                                             plat::ErrorPtr *error = nullptr);

} // namespace AudioDevice_AVFAdditions

namespace CaptureDevice_AVFAdditions {

// The registered audio device of the capture device's unique identifier, or
// null; a synthetic microphone gets a model of its own (its format's
// channels and rate, no hardware controls).
QLXAVFOUNDATION_EXPORT AudioDevice::Ptr qlxAudioDevice(const plat::CaptureDevice &device);

} // namespace CaptureDevice_AVFAdditions
