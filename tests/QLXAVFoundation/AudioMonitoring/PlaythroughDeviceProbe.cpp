#include "tests/QLXAVFoundation/AudioMonitoring/PlaythroughDeviceProbe.h"

#include "QLXShared/Source/Audio/AudioDevice.h"

namespace playthroughtest {

std::shared_ptr<AudioDevice> probeDefaultOutput() { return AudioDevice::defaultOutputDevice(); }

} // namespace playthroughtest
