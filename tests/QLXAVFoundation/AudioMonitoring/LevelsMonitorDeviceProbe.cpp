#include "tests/QLXAVFoundation/AudioMonitoring/LevelsMonitorDeviceProbe.h"

#include "QLXShared/Source/Audio/AudioChannel.h"
#include "QLXShared/Source/Audio/AudioDevice.h"

namespace levelsmonitortest {

QString probeDeviceUID(const std::shared_ptr<AudioDevice> &device) { return device ? device->deviceUID() : QString(); }

float probeFirstRecordLevel(const std::shared_ptr<AudioDevice> &device)
{
    const auto channels = device->recordChannels();
    return channels.empty() ? -1.0f : channels.front()->level();
}

float probeFirstRecordPeak(const std::shared_ptr<AudioDevice> &device)
{
    const auto channels = device->recordChannels();
    return channels.empty() ? -1.0f : channels.front()->peak();
}

std::shared_ptr<AudioDevice> probeDeviceForUID(const QString &uid) { return AudioDevice::deviceForCoreAudioUID(uid); }

std::shared_ptr<AudioDevice> probeDefaultOutputDevice() { return AudioDevice::defaultOutputDevice(); }

} // namespace levelsmonitortest
