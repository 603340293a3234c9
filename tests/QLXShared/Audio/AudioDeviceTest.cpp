// The audio device model against the PulseAudio server of the test services.
#include "Platform/Audio/HAL/AudioDeviceNames.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "QLXShared/Source/Audio/AudioDevice.h"
#include "QLXShared/Source/Audio/DefaultSystemOutputAudioDevice.h"
#include "tests/QLXShared/Audio/AudioTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>

namespace {

class AudioDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override { VK_REQUIRE_PULSE(); }
};

struct RecordingDelegate : AudioDeviceNotificationDelegate
{
    std::vector<quint32> properties;
    std::vector<QVariantMap> infos;
    void propertyChangedOnDevice(const std::shared_ptr<AudioDevice> &, const QVariantMap &info) override
    {
        properties.push_back(info.value(kPropertyChangePropertyID).toUInt());
        infos.push_back(info);
    }
};

std::vector<quint32> labelsOf(const plat::audio::ChannelLayout *layout)
{
    std::vector<quint32> labels;
    for (quint32 i = 0; i < layout->numberChannelDescriptions; ++i)
        labels.push_back(layout->channelDescriptions[i].channelLabel);
    return labels;
}

bool contains(const std::vector<AudioDevice::Ptr> &devices, const AudioDevice::Ptr &device)
{
    return std::find(devices.begin(), devices.end(), device) != devices.end();
}

} // namespace

TEST_F(AudioDeviceTest, OneObjectPerDevice)
{
    const AudioDevice::Ptr speakers = AudioDevice::deviceForCoreAudioUID(QStringLiteral("speakers"));
    ASSERT_TRUE(speakers);
    EXPECT_EQ(AudioDevice::deviceForCoreAudioID(speakers->deviceID()), speakers);
    EXPECT_EQ(AudioDevice::deviceForCoreAudioUID(QStringLiteral("speakers")), speakers);
    EXPECT_EQ(AudioDevice::lookupDeviceInSingletons(speakers->deviceID()), speakers);
    EXPECT_EQ(speakers->singletonKey(), QString::number(speakers->deviceID()));
    EXPECT_EQ(speakers->deviceDescriptionAndID(), QStringLiteral("Speakers - speakers"));
    EXPECT_FALSE(AudioDevice::deviceForCoreAudioID(0));
    EXPECT_FALSE(AudioDevice::lookupDeviceInSingletons(0));
    EXPECT_FALSE(AudioDevice::deviceForCoreAudioUID(QStringLiteral("no_such_device")));
    EXPECT_EQ(AudioDevice::defaultSampleRates().size(), 13);
    EXPECT_EQ(AudioDevice::nameForPropertyID(plat::fourCharCode("volm")),
              QStringLiteral("kAudioDevicePropertyVolumeScalar"));
    EXPECT_EQ(AudioDevice::nameForPropertyID(plat::fourCharCode("sfm?")),
              QStringLiteral("kAudioDevicePropertyStreamFormatSupported"));
    EXPECT_EQ(AudioDevice::nameForPropertyID(plat::fourCharCode("zzzz")), QStringLiteral("<unknown>"));
}

TEST_F(AudioDeviceTest, DirectionsAndDefaults)
{
    const AudioDevice::Ptr microphone = AudioDevice::deviceForCoreAudioUID(QStringLiteral("microphone"));
    const AudioDevice::Ptr speakers = AudioDevice::deviceForCoreAudioUID(QStringLiteral("speakers"));
    ASSERT_TRUE(microphone && speakers);
    EXPECT_TRUE(contains(AudioDevice::inputDevices(), microphone));
    EXPECT_FALSE(contains(AudioDevice::outputDevices(), microphone));
    EXPECT_TRUE(contains(AudioDevice::outputDevices(), speakers));
    EXPECT_EQ(AudioDevice::defaultInputDevice(), microphone);
    EXPECT_TRUE(AudioDevice::defaultOutputDevice());
    EXPECT_FALSE(AudioDevice::firstAppleOutputDevice()) << "null sinks are not built-in outputs";
    EXPECT_FALSE(AudioDevice::VortiqAudioCaptureDevice());
    EXPECT_FALSE(AudioDevice::soundflower2ch());

    const QString builtInName = pulsetest::uniqueName(QStringLiteral("builtin"));
    pulsetest::ScopedModule builtIn(pulsetest::remapSinkArguments(builtInName, QStringLiteral("speakers")));
    const AudioDevice::Ptr builtInDevice = audiotest::waitForDevice(builtInName);
    ASSERT_TRUE(builtInDevice);
    EXPECT_EQ(AudioDevice::firstAppleOutputDevice(), builtInDevice);
}

TEST_F(AudioDeviceTest, ProxyStandsForTheCurrentDefaultOutput)
{
    pulsetest::DefaultSinkRestorer restorer;
    const AudioDevice::Ptr proxy = AudioDevice::deviceForCoreAudioUID(
        QStringLiteral("__QLX:defaultSystemOutputAudioDeviceUniqueID"));
    ASSERT_TRUE(proxy);
    EXPECT_EQ(proxy, AudioDevice::proxiedDefaultSystemOutput());
    EXPECT_EQ(proxy->deviceUID(), QStringLiteral("__QLX:defaultSystemOutputAudioDeviceUniqueID"));
    EXPECT_EQ(proxy->deviceName(), QStringLiteral("Default Output"));

    const QString name = pulsetest::uniqueName(QStringLiteral("proxy_target"));
    pulsetest::ScopedModule module(pulsetest::nullSinkArguments(name, 1));
    const AudioDevice::Ptr target = audiotest::waitForDevice(name);
    ASSERT_TRUE(target);
    ASSERT_TRUE(pulsetest::setDefaultSink(name));
    ASSERT_TRUE(vktest::waitUntil([&] { return proxy->deviceID() == target->deviceID(); }, 5000));
    EXPECT_EQ(proxy->playbackChannels().size(), 1u);
    EXPECT_FALSE(proxy->isEqual(target.get()));
    EXPECT_FALSE(target->isEqual(proxy.get()));
    proxy->setVolume(0.4f);
    EXPECT_NEAR(target->volume(), 0.4f, 1e-3);
    EXPECT_FALSE(proxy->muted()) << "the proxy has no hardware of its own";
    EXPECT_EQ(proxy->numberOfChannelsForSection(0), 0u);
}

TEST_F(AudioDeviceTest, UnpluggedDeviceLeavesTheRegistryBeforeTheNotification)
{
    const QString name = pulsetest::uniqueName(QStringLiteral("unplugged"));
    auto module = std::make_unique<pulsetest::ScopedModule>(pulsetest::nullSinkArguments(name));
    const AudioDevice::Ptr device = audiotest::waitForDevice(name);
    ASSERT_TRUE(device);
    const quint32 deviceID = device->deviceID();
    std::atomic<bool> registeredAtNotification {true};
    std::atomic<int> notifications {0};
    plat::ObservationToken token = plat::NotificationCenter::defaultCenter().addObserver(
        kAudioDevicesChanged, nullptr, [&](const plat::Notification &) {
            registeredAtNotification = AudioDevice::lookupDeviceInSingletons(deviceID) != nullptr;
            ++notifications;
        });
    module.reset();
    ASSERT_TRUE(vktest::waitUntil([&] { return notifications.load() > 0 && !registeredAtNotification.load(); }, 10000));
    EXPECT_FALSE(device->isAlive());
    EXPECT_FALSE(AudioDevice::lookupDeviceInSingletons(deviceID));
}

TEST_F(AudioDeviceTest, VolumeChangesReachTheDelegateAndObserversOnTheMainQueue)
{
    const QString name = pulsetest::uniqueName(QStringLiteral("delegate"));
    pulsetest::ScopedModule module(pulsetest::nullSinkArguments(name));
    const AudioDevice::Ptr device = audiotest::waitForDevice(name);
    ASSERT_TRUE(device);
    auto delegate = std::make_shared<RecordingDelegate>();
    device->setDelegate(delegate);
    std::vector<QString> order;
    plat::ObservationToken volumeToken = device->observe(
        QStringLiteral("volume"), {}, [&](const plat::KeyValueChange &) {
            EXPECT_TRUE(plat::DispatchQueue::isMainThread());
            order.push_back(delegate->properties.empty() ? QStringLiteral("notice before delegate")
                                                         : QStringLiteral("volume"));
        });
    plat::ObservationToken recordToken = device->observe(
        QStringLiteral("recordVolume"), {},
        [&](const plat::KeyValueChange &) { order.push_back(QStringLiteral("recordVolume")); });
    std::atomic<int> callbackCount {0};
    device->addListenerForProperty(plat::fourCharCode("mute"), [&] { ++callbackCount; });

    ASSERT_TRUE(device->hasPlaybackVolume());
    device->setVolume(0.3f);
    EXPECT_NEAR(device->volume(), 0.3f, 1e-3);
    device->setMuted(true);
    EXPECT_TRUE(device->muted());
    ASSERT_TRUE(vktest::waitUntil([&] { return callbackCount.load() > 0 && order.size() >= 2; }, 5000));
    EXPECT_EQ(order[0], QStringLiteral("volume"));
    EXPECT_EQ(order[1], QStringLiteral("recordVolume"));
    const auto volumeInfo = std::find_if(delegate->infos.begin(), delegate->infos.end(), [](const QVariantMap &info) {
        return info.value(kPropertyChangePropertyID).toUInt() == plat::fourCharCode("volm");
    });
    ASSERT_NE(volumeInfo, delegate->infos.end());
    EXPECT_FALSE(volumeInfo->value(kPropertyChangeIsInput).toBool());
    device->unmuteDevice();
    EXPECT_FALSE(device->muted());
    device->removeListenerForProperty(plat::fourCharCode("mute"));
    device->setDelegate(nullptr);
}

TEST_F(AudioDeviceTest, CountsSizesAndLayouts)
{
    const AudioDevice::Ptr speakers = AudioDevice::deviceForCoreAudioUID(QStringLiteral("speakers"));
    ASSERT_TRUE(speakers);
    EXPECT_EQ(speakers->numberOfChannelsForSection(0), 2u);
    EXPECT_EQ(speakers->recordingChannelCount(), 0u);
    EXPECT_EQ(speakers->playbackChannelCount(), 2u);
    EXPECT_EQ(speakers->nominalSampleRate(), 48000.0);
    EXPECT_EQ(speakers->bufferSizeInFrames(), 480u);
    EXPECT_EQ(speakers->deviceMaxVariableBufferSizeInFrames(), 480u);
    EXPECT_EQ(speakers->safetyOffset(), 0u) << "the server has no safety offsets";
    EXPECT_EQ(speakers->averageChannelVolume(true), 0.0f) << "no input channels: 0, not a division by zero";
    EXPECT_EQ(speakers->recordVolume(), 0.0f);

    plat::AudioStreamFormat format;
    EXPECT_TRUE(speakers->audioStreamBasicDescription(true, &format));
    EXPECT_EQ(format.channelsPerFrame, 2u);
    EXPECT_FALSE(speakers->audioStreamBasicDescription(false, &format));
    EXPECT_FALSE(speakers->audioStreamBasicDescription(true, nullptr));

    plat::audio::ChannelLayout *layout = nullptr;
    // The playback layout is checked against the playback channels.
    EXPECT_EQ(speakers->preferredChannelLayout(&layout, false), plat::audio::channelLayoutByteSize(2));
    EXPECT_EQ(labelsOf(layout), (std::vector<quint32> {1, 2}));
    std::free(layout);
    EXPECT_EQ(speakers->discreteChannelLayout(&layout, false), 52u);
    EXPECT_EQ(labelsOf(layout), (std::vector<quint32> {0x10000, 0x10001}));
    std::free(layout);
    speakers->setMono(true);
    speakers->monoChannelLayout(&layout, false);
    EXPECT_EQ(labelsOf(layout), (std::vector<quint32> {42, 42}));
    std::free(layout);
    speakers->currentRecordingChannelLayout(&layout, false);
    EXPECT_EQ(labelsOf(layout), (std::vector<quint32> {42, 42})) << "a mono device labels every channel mono";
    std::free(layout);
    speakers->setMono(false);
    speakers->currentRecordingChannelLayout(&layout, false);
    EXPECT_EQ(labelsOf(layout), (std::vector<quint32> {0, 0})) << "channels without a label contribute 'unused'";
    std::free(layout);
    EXPECT_EQ(speakers->monoChannelLayout(nullptr, false), 0u);
    EXPECT_THROW(speakers->createDefaultChannelLayout(nullptr, true, false), plat::Exception);
    EXPECT_EQ(AudioDevice::createDefaultChannelLayout(&layout, 3), 72u);
    EXPECT_EQ(labelsOf(layout), (std::vector<quint32> {0x10000, 0x10001, 0x10002}));
    std::free(layout);

    plat::audio::HardwareTimeStamp stamp;
    plat::ErrorPtr error;
    EXPECT_FALSE(speakers->currentTime(&stamp, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), QStringLiteral("Audio"));
    EXPECT_FALSE(speakers->currentTime(&stamp));
    EXPECT_THROW(speakers->currentTime(nullptr), plat::Exception);
}

TEST_F(AudioDeviceTest, MakeDefaultOutputDevice)
{
    pulsetest::DefaultSinkRestorer restorer;
    const QString name = pulsetest::uniqueName(QStringLiteral("make_default"));
    pulsetest::ScopedModule module(pulsetest::nullSinkArguments(name));
    const AudioDevice::Ptr device = audiotest::waitForDevice(name);
    ASSERT_TRUE(device);
    device->makeDefaultOutputDevice();
    EXPECT_EQ(pulsetest::defaultSink(), name);
    EXPECT_EQ(AudioDevice::defaultOutputDevice(), device);

    // An object without a device id changes nothing.
    const QString before = pulsetest::defaultSink();
    auto detached = std::make_shared<AudioDevice>();
    detached->makeDefaultOutputDevice();
    EXPECT_EQ(pulsetest::defaultSink(), before);
}
