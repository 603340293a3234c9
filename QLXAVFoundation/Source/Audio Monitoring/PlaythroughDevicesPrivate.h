#pragma once
// The audio device model as the playthrough uses it, kept apart from the
// capture layer's headers (the audio and media layers' headers both define
// a four-character-code helper).
//
// Plain lookups; any thread.
#include "Platform/Capture/CaptureDevice.h"
#include "Platform/Foundation/ObservationToken.h"

#include <QtCore/QString>

#include <functional>
#include <memory>

class AudioDevice;

namespace PlaythroughDevicesPrivate {

QString deviceUID(const std::shared_ptr<AudioDevice> &device);
quint32 deviceID(const std::shared_ptr<AudioDevice> &device);
QString deviceDescription(const std::shared_ptr<AudioDevice> &device);
std::shared_ptr<AudioDevice> defaultOutputDevice();
std::shared_ptr<AudioDevice> firstAppleOutputDevice();
bool isApplicationAudioCaptureDevice(const std::shared_ptr<AudioDevice> &device);
std::shared_ptr<AudioDevice> audioDeviceForUID(const QString &uid);
plat::CaptureDevicePtr captureDeviceFor(const std::shared_ptr<AudioDevice> &device);
// Calls `changed` after every change of the default output (on the audio
// notification queue).
plat::ObservationToken observeDefaultOutputChanges(std::function<void()> changed);
void postPlaythroughOutputDeviceChanged(const std::shared_ptr<AudioDevice> &device);

} // namespace PlaythroughDevicesPrivate
