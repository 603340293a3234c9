// Metering from an I/O procedure while other threads read the device: the
// procedure runs on the audio thread and meters without the device lock, so
// neither side can wait for the other.
#include "QLXShared/Source/Audio/AudioChannel.h"
#include "QLXShared/Source/Audio/AudioDevice.h"
#include "tests/QLXShared/Audio/AudioTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>
#include <vector>

namespace {

// Meters every recorded buffer of the device, split into one plane per channel.
struct AudioMeteringProbe
{
    AudioDevice *device = nullptr;
    std::vector<float> left = std::vector<float>(16384);
    std::vector<float> right = std::vector<float>(16384);
    plat::AudioPlaneList planes = plat::AudioPlaneList(2);
    std::atomic<int> calls {0};

    static plat::audio::HardwareStatus proc(plat::audio::AudioObjectId, const plat::audio::HardwareTimeStamp *,
                                            const plat::audio::HardwareBufferList *input,
                                            const plat::audio::HardwareTimeStamp *, plat::audio::HardwareBufferList *,
                                            const plat::audio::HardwareTimeStamp *, void *clientData)
    {
        auto *self = static_cast<AudioMeteringProbe *>(clientData);
        if (input && input->numberBuffers > 0 && input->buffers[0].channelCount == 2) {
            const auto *samples = static_cast<const float *>(input->buffers[0].data);
            const quint32 frames = std::min<quint32>(input->buffers[0].byteSize / (2 * sizeof(float)),
                                                     quint32(self->left.size()));
            for (quint32 i = 0; i < frames; ++i) {
                self->left[i] = samples[2 * i];
                self->right[i] = samples[2 * i + 1];
            }
            self->planes[0] = plat::AudioPlane {1, quint32(frames * sizeof(float)), self->left.data()};
            self->planes[1] = plat::AudioPlane {1, quint32(frames * sizeof(float)), self->right.data()};
            self->device->computeAveragePowerLevels(0, &self->planes);
        }
        ++self->calls;
        return 0;
    }
};

} // namespace

TEST(AudioDeviceMeteringThreads, IOProcMetersWhileAnotherThreadReadsVolumes)
{
    VK_REQUIRE_PULSE();
    const QString feed = pulsetest::uniqueName(QStringLiteral("metering_feed"));
    const QString microphone = pulsetest::uniqueName(QStringLiteral("metering_microphone"));
    pulsetest::ScopedModule feedModule(pulsetest::nullSinkArguments(feed));
    ASSERT_TRUE(feedModule.isLoaded());
    pulsetest::ScopedModule microphoneModule({QStringLiteral("module-remap-source"),
                                              QStringLiteral("source_name=") + microphone,
                                              QStringLiteral("master=") + feed + QStringLiteral(".monitor")});
    ASSERT_TRUE(microphoneModule.isLoaded());
    const AudioDevice::Ptr device = audiotest::waitForDevice(microphone);
    ASSERT_TRUE(device);
    ASSERT_EQ(device->recordChannels().size(), 2u);

    AudioMeteringProbe probe;
    probe.device = device.get();
    plat::audio::IOProcId procId = 0;
    ASSERT_EQ(
        plat::audio::AudioHardware::createIOProcId(device->deviceID(), &AudioMeteringProbe::proc, &probe, &procId), 0);
    ASSERT_EQ(plat::audio::AudioHardware::deviceStart(device->deviceID(), procId), 0);
    ASSERT_TRUE(vktest::waitUntil([&] { return probe.calls.load() >= 2; }, 10000));

    // Reads that hold the device lock while they read the hardware, and the
    // scheduling that asks every buffer to be metered, for two seconds.
    std::atomic<int> reads {0};
    std::promise<void> finished;
    std::thread reader([&] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (std::chrono::steady_clock::now() < end) {
            device->scheduleComputationOfPowerLevels();
            device->volume();
            device->recordVolume();
            device->averageRecordVolume();
            ++reads;
        }
        finished.set_value();
    });
    const int callsBefore = probe.calls.load();
    if (finished.get_future().wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "the volume reader and the I/O procedure wait for each other";
        std::fflush(nullptr);
        std::_Exit(EXIT_FAILURE); // both threads are stuck: no orderly way out
    }
    reader.join();
    const bool procKeptRunning = vktest::waitUntil([&] { return probe.calls.load() > callsBefore + 10; }, 10000);
    EXPECT_EQ(plat::audio::AudioHardware::deviceStop(device->deviceID(), procId), 0);
    EXPECT_EQ(plat::audio::AudioHardware::destroyIOProcId(device->deviceID(), procId), 0);
    EXPECT_TRUE(procKeptRunning);
    EXPECT_GT(reads.load(), 10);
    EXPECT_GT(device->lastComputationTime(), 0) << "the procedure metered";
}
