#pragma once
// Reads audio devices for the level-monitor tests, from a source of its own
// (the device model's headers and the capture layer's do not mix).
#include <QtCore/QString>

#include <memory>

class AudioDevice;

namespace levelsmonitortest {

QString probeDeviceUID(const std::shared_ptr<AudioDevice> &device);
float probeFirstRecordLevel(const std::shared_ptr<AudioDevice> &device);

} // namespace levelsmonitortest
