#pragma once
// The audio device model as the capture object uses it, behind functions
// that keep its headers out of the capture object's sources (the audio and
// media layers' headers both define a four-character-code helper).
//
// Plain lookups; any thread.
#include "Platform/Capture/CaptureDevice.h"

#include <memory>

class AudioDevice;

namespace ApplicationAudioDevicePrivate {

// Whether the designated application-audio device is installed, and its
// capture device (null when the capture layer has none of its identifier).
bool designatedApplicationAudioCaptureDevice(plat::CaptureDevicePtr *captureDevice);
// Whether the capture device maps to an audio device with device's identifier.
bool captureDeviceIsAudioDevice(const plat::CaptureDevice &captureDevice, const AudioDevice &device);

// The audio device of a capture device, unmuted; null when the capture
// device is no audio device of the model.
std::shared_ptr<AudioDevice> unmutedAudioDevice(const plat::CaptureDevice &captureDevice);

} // namespace ApplicationAudioDevicePrivate
