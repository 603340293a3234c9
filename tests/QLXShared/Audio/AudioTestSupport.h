#pragma once
// Shared by the device-model tests: waiting for a device of the test server.
#include "Platform/Audio/HAL/AudioDeviceNames.h"
#include "QLXShared/Source/Audio/AudioDevice.h"
#include "tests/Platform/Audio/HAL/PulseTestModules.h"
#include "tests/support/VkTest.h"

namespace audiotest {

// The device with this unique identifier once the hardware layer has it.
inline AudioDevice::Ptr waitForDevice(const QString &uid, int timeoutMs = 10000)
{
    AudioDevice::Ptr device;
    vktest::waitUntil([&] { return bool(device = AudioDevice::deviceForCoreAudioUID(uid)); }, timeoutMs);
    return device;
}

} // namespace audiotest
