// Channels of a device: volumes, labels, levels, metering and mementos.
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UndoManager.h"
#include "QLXShared/Source/Audio/AudioChannel.h"
#include "QLXShared/Source/Audio/AudioDevice.h"
#include "tests/QLXShared/Audio/AudioTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

TEST(AudioChannel, KeepsItsOwnVolumeWithoutHardwareAndRegistersUndo)
{
    auto undo = std::make_shared<plat::UndoManager>();
    AudioChannel::setUndoManagerProvider([undo] { return undo; });
    auto channel = std::make_shared<AudioChannel>();
    EXPECT_EQ(channel->name(), QStringLiteral("Ch 1"));
    EXPECT_EQ(channel->coreAudioChannelIndex(), 1u);
    EXPECT_EQ(channel->volume(), 1.0f);
    channel->setVolume(0.25f);
    EXPECT_EQ(channel->volume(), 0.25f);
    EXPECT_TRUE(channel->levelChanged());
    ASSERT_TRUE(undo->canUndo());
    undo->undo();
    EXPECT_EQ(channel->volume(), 1.0f);
    EXPECT_FALSE(channel->muted());
    EXPECT_FALSE(channel->canMute());
    EXPECT_FALSE(channel->soloed());
    AudioChannel::setUndoManagerProvider(nullptr);
}

TEST(AudioChannel, LabelChangesArePostedOnTheMainQueue)
{
    auto channel = std::make_shared<AudioChannel>();
    int posts = 0;
    plat::ObservationToken token = plat::NotificationCenter::defaultCenter().addObserver(
        kAudioChannelLabelChanged, channel, [&](const plat::Notification &) {
            EXPECT_TRUE(plat::DispatchQueue::isMainThread());
            ++posts;
        });
    const auto left = ChannelLabel::left();
    channel->setSelectedLabel(left);
    channel->setSelectedLabel(left);
    ASSERT_TRUE(vktest::waitUntil([&] { return posts == 1; }, 2000));
    vktest::spinEventLoop(50);
    EXPECT_EQ(posts, 1) << "the same label object again posts nothing";
    channel->setSelectedLabel(left->copy());
    ASSERT_TRUE(vktest::waitUntil([&] { return posts == 2; }, 2000));
}

TEST(AudioChannel, LevelNoticesAndPeakHold)
{
    auto channel = std::make_shared<AudioChannel>();
    int notices = 0;
    plat::ObservationToken token = channel->observe(QStringLiteral("level"), {},
                                                    [&](const plat::KeyValueChange &) { ++notices; });
    channel->setPeakNoNotfy(50);
    channel->fireChannelNotification();
    channel->fireChannelNotification();
    EXPECT_EQ(notices, 1);
    EXPECT_FALSE(channel->peakCanDropoff()) << "no peak time yet";
    channel->resetPeakTime();
    EXPECT_FALSE(channel->peakCanDropoff());
    channel->setLastPeakTime(plat::HostClock::now() - plat::HostClock::fromMilliseconds(1500));
    EXPECT_TRUE(channel->peakCanDropoff());
}

TEST(AudioChannel, MementoRoundTrip)
{
    auto channel = std::make_shared<AudioChannel>();
    channel->setIndex(3);
    channel->setProxyVolume(0.5f);
    channel->setEnabled(false);
    channel->setSelectedLabel(ChannelLabel::right());
    auto other = std::make_shared<AudioChannel>();
    other->setMomentoDictionary(channel->momentoDictionary());
    EXPECT_EQ(other->index(), 3);
    EXPECT_EQ(other->proxyVolume(), 0.5f);
    EXPECT_EQ(other->proxyOutputVolume(), 1.0f);
    EXPECT_FALSE(other->enabled());
    ASSERT_TRUE(other->selectedLabel());
    EXPECT_EQ(other->selectedLabel()->label(), 2u);
}

class AudioChannelDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override { VK_REQUIRE_PULSE(); }
};

TEST_F(AudioChannelDeviceTest, ChannelsOfACaptureDeviceCarryHardwareVolumes)
{
    pulsetest::ScopedModule module(pulsetest::nullSinkArguments(QString::fromLatin1(plat::audio::kCaptureSinkName)));
    const AudioDevice::Ptr capture = audiotest::waitForDevice(QString::fromLatin1(plat::audio::kCaptureDeviceUID));
    ASSERT_TRUE(capture);
    const auto record = capture->recordChannels();
    ASSERT_EQ(record.size(), 2u);
    EXPECT_EQ(record[1]->name(), QStringLiteral("Ch 2"));
    EXPECT_TRUE(record[0]->hasRecordVolumeControl());
    EXPECT_TRUE(record[0]->canSetInputVolume());
    record[0]->setVolume(0.5f);
    EXPECT_NEAR(capture->volumeForChannel(1, 1), 0.5f, 1e-3);
    EXPECT_NEAR(record[0]->volume(), 0.5f, 1e-3);
    EXPECT_EQ(capture->recordChannels(), record) << "the list is kept while the channel count stays";
    EXPECT_EQ(capture->channelForIndex(1), record[1]);
    EXPECT_FALSE(capture->channelForIndex(2));

    capture->setAllInputAndOutputChannelVolumesTo(0.8f, 0, false);
    EXPECT_NEAR(capture->volumeForChannel(1, 0), 0.8f, 1e-3);
    EXPECT_NEAR(capture->volumeForChannel(2, 0), 0.8f, 1e-3);

    const QVariantMap memento = capture->momentoDictionary();
    EXPECT_TRUE(memento.contains(QStringLiteral("rec-0")));
    EXPECT_TRUE(memento.contains(QStringLiteral("rec-1")));
}

TEST_F(AudioChannelDeviceTest, MeteringRisesAndDecays)
{
    const AudioDevice::Ptr microphone = AudioDevice::deviceForCoreAudioUID(QStringLiteral("microphone"));
    ASSERT_TRUE(microphone);
    microphone->setRecordVolume(1.0f);
    const auto channels = microphone->recordChannels();
    ASSERT_EQ(channels.size(), 2u);
    std::vector<float> loud(256, 0.5f);
    std::vector<float> silent(256, 0.0f);
    plat::AudioPlaneList list(2);
    list[0] = plat::AudioPlane {1, quint32(loud.size() * sizeof(float)), loud.data()};
    list[1] = plat::AudioPlane {1, quint32(silent.size() * sizeof(float)), silent.data()};

    microphone->computeAveragePowerLevels(0, &list);
    EXPECT_EQ(channels[0]->level(), 0.0f) << "nothing is metered until it is asked for";
    microphone->scheduleComputationOfPowerLevels();
    microphone->computeAveragePowerLevels(0, &list);
    EXPECT_NEAR(channels[0]->level(), 90.0f, 0.1);
    EXPECT_NEAR(channels[0]->peak(), 75.0f, 0.1);
    EXPECT_EQ(channels[1]->level(), 0.0f);
    EXPECT_FALSE(microphone->recomputeAtNextProcCall());
    EXPECT_NEAR(microphone->averageRecordVolume(), 45.0, 0.1);

    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // host time must pass for the decay
    list[0] = plat::AudioPlane {1, quint32(silent.size() * sizeof(float)), silent.data()};
    microphone->scheduleComputationOfPowerLevels();
    microphone->computeAveragePowerLevels(0, &list);
    EXPECT_LT(channels[0]->level(), 90.0f - 50.0f * 0.19f);
    EXPECT_GT(channels[0]->level(), 0.0f) << "the level falls no faster than 50 per second";
    EXPECT_NEAR(channels[0]->peak(), 75.0f, 0.1) << "the peak holds for a second";
    microphone->setChannelLevelsToZero();
    EXPECT_EQ(channels[0]->level(), 0.0f);
}
