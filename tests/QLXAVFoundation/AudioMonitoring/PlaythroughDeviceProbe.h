#pragma once
// The default output's audio device for the playthrough tests, from a
// source of its own (the device model's headers and the capture layer's do
// not mix).
#include <memory>

class AudioDevice;

namespace playthroughtest {

std::shared_ptr<AudioDevice> probeDefaultOutput();

} // namespace playthroughtest
