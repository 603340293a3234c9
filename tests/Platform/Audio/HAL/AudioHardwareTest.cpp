// The audio hardware layer against the PulseAudio server of the test services.
#include "Platform/Audio/HAL/AudioDeviceNames.h"
#include "Platform/Audio/HAL/AudioHardware.h"
#include "tests/Platform/Audio/HAL/PulseTestModules.h"
#include "tests/support/VkTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <vector>

using namespace plat::audio;

namespace {

PropertyAddress address(quint32 selector, quint32 scope = kScopeGlobal, quint32 element = kElementMaster)
{
    return PropertyAddress {selector, scope, element};
}

std::vector<AudioObjectId> devices()
{
    quint32 size = 0;
    if (AudioHardware::getPropertyDataSize(kSystemObjectId, address(selector::kDevices), 0, nullptr, &size))
        return {};
    std::vector<AudioObjectId> ids(size / sizeof(AudioObjectId));
    AudioHardware::getPropertyData(kSystemObjectId, address(selector::kDevices), 0, nullptr, &size, ids.data());
    ids.resize(size / sizeof(AudioObjectId));
    return ids;
}

template <typename T> T read(AudioObjectId object, const PropertyAddress &where, HardwareStatus *status = nullptr)
{
    T value {};
    quint32 size = sizeof(T);
    const HardwareStatus rc = AudioHardware::getPropertyData(object, where, 0, nullptr, &size, &value);
    if (status)
        *status = rc;
    return value;
}

template <typename T> HardwareStatus write(AudioObjectId object, const PropertyAddress &where, const T &value)
{
    return AudioHardware::setPropertyData(object, where, 0, nullptr, sizeof(T), &value);
}

QString text(AudioObjectId object, quint32 selector) { return read<QString>(object, address(selector)); }

AudioObjectId deviceWithUID(const QString &uid)
{
    AudioObjectId id = 0;
    QString input = uid;
    ValueTranslation translation {&input, sizeof(QString), &id, sizeof(id)};
    quint32 size = sizeof(translation);
    AudioHardware::getPropertyData(kSystemObjectId, address(selector::kTranslateUIDToDevice), 0, nullptr, &size,
                                   &translation);
    return id;
}

// Collects what a block listener is told, from its serial queue.
struct ListenerProbe
{
    std::mutex mutex;
    std::vector<PropertyAddress> seen;
    std::atomic<int> calls {0};
    PropertyListenerBlockPtr block = std::make_shared<const PropertyListenerBlock>(
        [this](quint32 count, const PropertyAddress *addresses) {
            std::lock_guard<std::mutex> lock(mutex);
            seen.insert(seen.end(), addresses, addresses + count);
            ++calls;
        });

    bool saw(quint32 selector)
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (const PropertyAddress &a : seen) {
            if (a.selector == selector)
                return true;
        }
        return false;
    }
};

class AudioHardwareTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VK_REQUIRE_PULSE();
        ASSERT_TRUE(AudioHardware::isServerAvailable());
    }
    plat::DispatchQueuePtr m_queue = plat::DispatchQueue::createSerial(QStringLiteral("test.audio.listeners"));
};

} // namespace

TEST_F(AudioHardwareTest, TestServicesDevicesAndDefaults)
{
    const AudioObjectId speakers = deviceWithUID(QStringLiteral("speakers"));
    const AudioObjectId microphone = deviceWithUID(QStringLiteral("microphone"));
    ASSERT_NE(speakers, 0u);
    ASSERT_NE(microphone, 0u);
    EXPECT_EQ(deviceWithUID(QStringLiteral("speakers.monitor")), 0u) << "monitors of ordinary sinks are no devices";
    const std::vector<AudioObjectId> ids = devices();
    EXPECT_NE(std::find(ids.begin(), ids.end(), speakers), ids.end());
    EXPECT_EQ(text(speakers, selector::kName), QStringLiteral("Speakers"));
    EXPECT_EQ(text(speakers, selector::kDeviceUID), QStringLiteral("speakers"));
    EXPECT_EQ(read<quint32>(speakers, address(selector::kTransportType)), kTransportTypeVirtual);
    EXPECT_EQ(read<double>(speakers, address(selector::kNominalSampleRate)), 48000.0);
    EXPECT_EQ(read<quint32>(speakers, address(selector::kBufferFrameSize)), 480u);
    EXPECT_EQ(read<AudioObjectId>(kSystemObjectId, address(selector::kDefaultInputDevice)), microphone);
    EXPECT_EQ(pulseNameForDevice(microphone, true), QStringLiteral("microphone"));
    EXPECT_TRUE(pulseNameForDevice(microphone, false).isEmpty());
    EXPECT_EQ(deviceForPulseName(QStringLiteral("speakers")), speakers);

    quint32 size = 0;
    ASSERT_EQ(
        AudioHardware::getPropertyDataSize(speakers, address(selector::kStreams, kScopeOutput), 0, nullptr, &size), 0);
    EXPECT_EQ(size, 4u);
    ASSERT_EQ(AudioHardware::getPropertyDataSize(speakers, address(selector::kStreams, kScopeInput), 0, nullptr, &size),
              0);
    EXPECT_EQ(size, 0u);

    const AudioObjectId stream = read<AudioObjectId>(speakers, address(selector::kStreams, kScopeOutput));
    const plat::AudioStreamFormat physical = read<plat::AudioStreamFormat>(stream, address(selector::kPhysicalFormat));
    EXPECT_EQ(physical.channelsPerFrame, 2u);
    EXPECT_EQ(physical.bitsPerChannel, 16u);
    EXPECT_EQ(physical.bytesPerFrame, 4u);
    const plat::AudioStreamFormat virtualFormat = read<plat::AudioStreamFormat>(stream,
                                                                                address(selector::kVirtualFormat));
    EXPECT_TRUE(virtualFormat.isFloat());
    EXPECT_EQ(virtualFormat.bytesPerFrame, 8u);
    EXPECT_EQ(read<AudioObjectId>(stream, address(selector::kOwningDevice)), speakers);
}

TEST_F(AudioHardwareTest, StatusesOfBadRequests)
{
    const AudioObjectId speakers = deviceWithUID(QStringLiteral("speakers"));
    HardwareStatus status = 0;
    read<quint32>(0x7777, address(selector::kName), &status);
    EXPECT_EQ(status, kHardwareBadObjectError);
    read<quint32>(speakers, address(selector::kSafetyOffset, kScopeOutput), &status);
    EXPECT_EQ(status, kHardwareUnknownPropertyError);
    EXPECT_FALSE(AudioHardware::hasProperty(speakers, address(fourCharCode("clkd"))));
    quint16 tooSmall = 0;
    quint32 size = sizeof(tooSmall);
    EXPECT_EQ(
        AudioHardware::getPropertyData(speakers, address(selector::kNominalSampleRate), 0, nullptr, &size, &tooSmall),
        kHardwareBadPropertySizeError);
    EXPECT_EQ(write<double>(speakers, address(selector::kNominalSampleRate), 44100.0),
              kHardwareUnsupportedOperationError);
    EXPECT_EQ(write<AudioObjectId>(kSystemObjectId, address(selector::kDefaultOutputDevice), 0x7777u),
              kHardwareBadDeviceError);

    ListenerProbe probe;
    EXPECT_EQ(
        AudioHardware::addPropertyListenerBlock(speakers, address(selector::kMute, kScopeOutput), m_queue, probe.block),
        0);
    EXPECT_EQ(
        AudioHardware::addPropertyListenerBlock(speakers, address(selector::kMute, kScopeOutput), m_queue, probe.block),
        kHardwareIllegalOperationError);
    EXPECT_EQ(AudioHardware::removePropertyListenerBlock(speakers, address(selector::kMute, kScopeOutput), m_queue,
                                                         probe.block),
              0);
    EXPECT_EQ(AudioHardware::removePropertyListenerBlock(speakers, address(selector::kMute, kScopeOutput), m_queue,
                                                         probe.block),
              kHardwareIllegalOperationError);
}

TEST_F(AudioHardwareTest, DevicesAppearAndDisappearWithListeners)
{
    ListenerProbe system;
    ASSERT_EQ(
        AudioHardware::addPropertyListenerBlock(kSystemObjectId, address(selector::kDevices), m_queue, system.block),
        0);
    const QString name = pulsetest::uniqueName(QStringLiteral("hal_appear"));
    auto module = std::make_unique<pulsetest::ScopedModule>(
        pulsetest::nullSinkArguments(name, 2, QStringLiteral("Appearing")));
    ASSERT_TRUE(module->isLoaded());
    ASSERT_TRUE(vktest::waitUntil([&] { return system.saw(selector::kDevices) && deviceWithUID(name) != 0; }, 10000));
    const AudioObjectId device = deviceWithUID(name);
    EXPECT_EQ(text(device, selector::kName), QStringLiteral("Appearing"));
    EXPECT_EQ(read<quint32>(device, address(selector::kIsAlive)), 1u);

    ListenerProbe wildcard;
    ASSERT_EQ(AudioHardware::addPropertyListenerBlock(
                  device, address(kSelectorWildcard, kScopeWildcard, kElementWildcard), m_queue, wildcard.block),
              0);
    module->unload();
    ASSERT_TRUE(vktest::waitUntil([&] { return wildcard.saw(selector::kIsAlive); }, 10000));
    EXPECT_FALSE(AudioHardware::hasProperty(device, address(selector::kIsAlive)));
    const std::vector<AudioObjectId> remaining = devices();
    EXPECT_EQ(std::count(remaining.begin(), remaining.end(), device), 0);
    EXPECT_EQ(AudioHardware::removePropertyListenerBlock(
                  device, address(kSelectorWildcard, kScopeWildcard, kElementWildcard), m_queue, wildcard.block),
              0);
    AudioHardware::removePropertyListenerBlock(kSystemObjectId, address(selector::kDevices), m_queue, system.block);
}

TEST_F(AudioHardwareTest, VolumeAndMuteRoundTrip)
{
    const QString name = pulsetest::uniqueName(QStringLiteral("hal_volume"));
    pulsetest::ScopedModule module(pulsetest::nullSinkArguments(name));
    ASSERT_TRUE(vktest::waitUntil([&] { return deviceWithUID(name) != 0; }, 10000));
    const AudioObjectId device = deviceWithUID(name);
    ListenerProbe probe;
    ASSERT_EQ(AudioHardware::addPropertyListenerBlock(
                  device, address(selector::kVolumeScalar, kScopeOutput, kElementWildcard), m_queue, probe.block),
              0);

    ASSERT_EQ(write<float>(device, address(selector::kVolumeScalar, kScopeOutput), 0.5f), 0);
    EXPECT_NEAR(read<float>(device, address(selector::kVolumeScalar, kScopeOutput)), 0.5f, 1e-4);
    EXPECT_NEAR(read<float>(device, address(selector::kVolumeScalar, kScopeOutput, 2)), 0.5f, 1e-4);
    EXPECT_NEAR(read<float>(device, address(selector::kVolumeDecibels, kScopeOutput)), 20 * std::log10(0.125), 0.01);
    ASSERT_TRUE(vktest::waitUntil([&] { return probe.saw(selector::kVolumeScalar); }, 5000));

    ASSERT_EQ(write<float>(device, address(selector::kVolumeScalar, kScopeOutput, 1), 0.25f), 0);
    EXPECT_NEAR(read<float>(device, address(selector::kVolumeScalar, kScopeOutput, 1)), 0.25f, 1e-4);
    EXPECT_NEAR(read<float>(device, address(selector::kVolumeScalar, kScopeOutput, 2)), 0.5f, 1e-4);
    EXPECT_FALSE(AudioHardware::hasProperty(device, address(selector::kVolumeScalar, kScopeOutput, 3)));

    float value = 0.5f;
    quint32 size = sizeof(value);
    ASSERT_EQ(AudioHardware::getPropertyData(device, address(selector::kVolumeScalarToDecibels, kScopeOutput), 0,
                                             nullptr, &size, &value),
              0);
    EXPECT_NEAR(value, 20 * std::log10(0.125), 0.01);

    ASSERT_EQ(write<quint32>(device, address(selector::kMute, kScopeOutput), 1u), 0);
    EXPECT_EQ(read<quint32>(device, address(selector::kMute, kScopeOutput)), 1u);
    ASSERT_EQ(write<quint32>(device, address(selector::kMute, kScopeOutput), 0u), 0);
    EXPECT_EQ(read<quint32>(device, address(selector::kMute, kScopeOutput)), 0u);
    AudioHardware::removePropertyListenerBlock(device, address(selector::kVolumeScalar, kScopeOutput, kElementWildcard),
                                               m_queue, probe.block);
}

TEST_F(AudioHardwareTest, CaptureDevicePairsSinkAndMonitorAndBecomesDefault)
{
    pulsetest::DefaultSinkRestorer restorer;
    pulsetest::ScopedModule module(
        pulsetest::nullSinkArguments(QString::fromLatin1(kCaptureSinkName), 2, QStringLiteral("Vortiq_Audio_Capture")));
    ASSERT_TRUE(module.isLoaded());
    // The sink and its monitor source are announced separately: wait for both.
    ASSERT_TRUE(vktest::waitUntil(
        [&] {
            const AudioObjectId device = deviceWithUID(QString::fromLatin1(kCaptureDeviceUID));
            return device != 0 && !pulseNameForDevice(device, true).isEmpty();
        },
        10000));
    const AudioObjectId capture = deviceWithUID(QString::fromLatin1(kCaptureDeviceUID));
    EXPECT_EQ(pulseNameForDevice(capture, false), QString::fromLatin1(kCaptureSinkName));
    EXPECT_EQ(pulseNameForDevice(capture, true), QString::fromLatin1(kCaptureSinkName) + QStringLiteral(".monitor"));
    quint32 size = 0;
    AudioHardware::getPropertyDataSize(capture, address(selector::kStreams, kScopeInput), 0, nullptr, &size);
    EXPECT_EQ(size, 4u);
    EXPECT_TRUE(AudioHardware::hasProperty(capture, address(selector::kVolumeScalar, kScopeInput, 1)));

    ListenerProbe probe;
    ASSERT_EQ(AudioHardware::addPropertyListenerBlock(kSystemObjectId, address(selector::kDefaultOutputDevice), m_queue,
                                                      probe.block),
              0);
    ASSERT_EQ(write<AudioObjectId>(kSystemObjectId, address(selector::kDefaultOutputDevice), capture), 0);
    EXPECT_EQ(read<AudioObjectId>(kSystemObjectId, address(selector::kDefaultOutputDevice)), capture);
    EXPECT_EQ(pulsetest::defaultSink(), QString::fromLatin1(kCaptureSinkName));
    ASSERT_TRUE(vktest::waitUntil([&] { return probe.saw(selector::kDefaultOutputDevice); }, 5000));
    AudioHardware::removePropertyListenerBlock(kSystemObjectId, address(selector::kDefaultOutputDevice), m_queue,
                                               probe.block);
}

namespace {

struct ProcCounter
{
    std::atomic<int> calls {0};
    std::atomic<quint32> lastFrames {0};
};

HardwareStatus countingProc(AudioObjectId, const HardwareTimeStamp *, const HardwareBufferList *,
                            const HardwareTimeStamp *, HardwareBufferList *output, const HardwareTimeStamp *,
                            void *clientData)
{
    auto *counter = static_cast<ProcCounter *>(clientData);
    if (output && output->numberBuffers == 1) {
        auto *samples = static_cast<float *>(output->buffers[0].data);
        const quint32 count = output->buffers[0].byteSize / sizeof(float);
        for (quint32 i = 0; i < count; ++i)
            samples[i] = 0.1f;
        counter->lastFrames = count / output->buffers[0].channelCount;
    }
    ++counter->calls;
    return 0;
}

} // namespace

TEST_F(AudioHardwareTest, IOProcRunsAndDeviceTimeAdvances)
{
    const QString name = pulsetest::uniqueName(QStringLiteral("hal_ioproc"));
    pulsetest::ScopedModule module(pulsetest::nullSinkArguments(name));
    ASSERT_TRUE(vktest::waitUntil([&] { return deviceWithUID(name) != 0; }, 10000));
    const AudioObjectId device = deviceWithUID(name);
    HardwareTimeStamp now;
    EXPECT_EQ(AudioHardware::deviceGetCurrentTime(device, &now), kHardwareNotRunningError);

    ProcCounter counter;
    IOProcId procId = 0;
    ASSERT_EQ(AudioHardware::createIOProcId(device, &countingProc, &counter, &procId), 0);
    ASSERT_EQ(AudioHardware::deviceStart(device, procId), 0);
    ASSERT_TRUE(vktest::waitUntil([&] { return counter.calls.load() >= 3; }, 10000));
    EXPECT_GT(counter.lastFrames.load(), 0u);
    ASSERT_EQ(AudioHardware::deviceGetCurrentTime(device, &now), 0);
    EXPECT_GT(now.sampleTime, 0.0);
    HardwareTimeStamp later;
    later.flags = kTimeStampSampleTimeValid;
    later.sampleTime = now.sampleTime + 48000;
    HardwareTimeStamp translated;
    ASSERT_EQ(AudioHardware::deviceTranslateTime(device, &later, &translated), 0);
    EXPECT_NEAR(double(translated.hostTime - now.hostTime) / 1e9, 1.0, 0.01);
    ASSERT_EQ(AudioHardware::deviceStop(device, procId), 0);
    EXPECT_EQ(AudioHardware::deviceGetCurrentTime(device, &now), kHardwareNotRunningError);
    EXPECT_EQ(AudioHardware::destroyIOProcId(device, procId), 0);
    EXPECT_EQ(AudioHardware::destroyIOProcId(device, procId), kHardwareIllegalOperationError);
}

namespace {

// What an I/O procedure sees of its times and block sizes.
struct HalProcTimes
{
    std::atomic<int> calls {0};
    std::atomic<qint64> largestLead {0}; // output time − now, or now − input time (ns)
    std::atomic<quint32> largestFrames {0};

    static HardwareStatus proc(AudioObjectId, const HardwareTimeStamp *now, const HardwareBufferList *input,
                               const HardwareTimeStamp *inputTime, HardwareBufferList *output,
                               const HardwareTimeStamp *outputTime, void *clientData)
    {
        auto *self = static_cast<HalProcTimes *>(clientData);
        const HardwareBufferList *list = output ? output : input;
        qint64 lead = 0;
        if (output && outputTime)
            lead = qint64(outputTime->hostTime) - qint64(now->hostTime);
        else if (input && inputTime)
            lead = qint64(now->hostTime) - qint64(inputTime->hostTime);
        if (lead > self->largestLead.load())
            self->largestLead.store(lead);
        if (list && list->numberBuffers == 1) {
            const quint32 frames = list->buffers[0].byteSize / (sizeof(float) * list->buffers[0].channelCount);
            if (frames > self->largestFrames.load())
                self->largestFrames.store(frames);
        }
        ++self->calls;
        return 0;
    }
};

} // namespace

// Played blocks are stamped with when they will be heard, recorded blocks
// with when they were captured (the stream's latency away from the call),
// and no callback hands over more than the device's buffer frame size.
TEST_F(AudioHardwareTest, IOProcTimesAccountForLatencyAndBlocksFitTheBuffer)
{
    const QString sink = pulsetest::uniqueName(QStringLiteral("hal_times_sink"));
    const QString source = pulsetest::uniqueName(QStringLiteral("hal_times_source"));
    pulsetest::ScopedModule sinkModule(pulsetest::nullSinkArguments(sink));
    ASSERT_TRUE(sinkModule.isLoaded());
    pulsetest::ScopedModule sourceModule({QStringLiteral("module-remap-source"),
                                          QStringLiteral("source_name=") + source,
                                          QStringLiteral("master=") + sink + QStringLiteral(".monitor")});
    ASSERT_TRUE(sourceModule.isLoaded());
    ASSERT_TRUE(vktest::waitUntil([&] { return deviceWithUID(sink) != 0 && deviceWithUID(source) != 0; }, 10000));
    for (const QString &name : {sink, source}) {
        SCOPED_TRACE(name.toStdString());
        const AudioObjectId device = deviceWithUID(name);
        const quint32 bufferFrames = read<quint32>(device, address(selector::kBufferFrameSize));
        EXPECT_EQ(bufferFrames, 480u);
        HalProcTimes times;
        IOProcId procId = 0;
        ASSERT_EQ(AudioHardware::createIOProcId(device, &HalProcTimes::proc, &times, &procId), 0);
        ASSERT_EQ(AudioHardware::deviceStart(device, procId), 0);
        const bool ran = vktest::waitUntil([&] { return times.calls.load() >= 30; }, 10000);
        EXPECT_EQ(AudioHardware::deviceStop(device, procId), 0);
        EXPECT_EQ(AudioHardware::destroyIOProcId(device, procId), 0);
        ASSERT_TRUE(ran);
        EXPECT_GT(times.largestLead.load(), 0) << "the stream's latency is part of the time stamps";
        EXPECT_LT(times.largestLead.load(), qint64(2'000'000'000));
        EXPECT_GT(times.largestFrames.load(), 0u);
        EXPECT_LE(times.largestFrames.load(), bufferFrames);
    }
}
