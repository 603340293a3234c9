#pragma once
// Reads audio devices for the level-monitor tests, from a source of its own
// (the device model's headers and the capture layer's do not mix).
#include <QtCore/QString>

#include <memory>

class AudioDevice;

namespace levelsmonitortest {

QString probeDeviceUID(const std::shared_ptr<AudioDevice> &device);
float probeFirstRecordLevel(const std::shared_ptr<AudioDevice> &device);
float probeFirstRecordPeak(const std::shared_ptr<AudioDevice> &device);
// The registered audio device of a unique identifier, or null.
std::shared_ptr<AudioDevice> probeDeviceForUID(const QString &uid);
// The system's default output device (a device no capture device matches).
std::shared_ptr<AudioDevice> probeDefaultOutputDevice();

} // namespace levelsmonitortest
