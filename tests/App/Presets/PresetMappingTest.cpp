// The input channel mapping, its change forwarding, archive and copy, and a
// preset's mapping following the channel count of real PulseAudio sources.
#include "PresetTestSupport.h"

#include "tests/support/VkTest.h"

#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "QLXAVFoundation/Source/Utils/QLXAVSystem.h"
#include "QLXShared/Source/Audio/AudioDevice.h"
#include "QLXShared/Source/Audio/ChannelLabel.h"

#include <QtCore/QProcess>

#include <gtest/gtest.h>

namespace {

std::shared_ptr<QLXAudioChannelLayout> mappingStereo()
{
    return QLXAudioChannelLayout::channelLayoutUsingTag(plat::audio::kChannelLayoutTagStereo);
}

QList<quint32> mappingDestinations(const PresetAudioMapping &mapping)
{
    QList<quint32> labels;
    for (const auto &channel : mapping.channels())
        labels << channel->destinationChannel()->label();
    return labels;
}

QString mappingPactl(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

} // namespace

TEST(PresetMapping, DefaultMappingsForDevicesOfOneTwoAndFourChannels)
{
    struct Case
    {
        quint32 channels;
        QList<quint32> destinations;
    };
    const Case cases[] = {
        {1, {42}},
        {2, {1, 2}},
        {4, {1, 2, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.channels);
        plat::ErrorPtr error;
        const auto mapping = PresetAudioMapping::mappingForEncodingLayout(mappingStereo(), c.channels, &error);
        ASSERT_TRUE(mapping) << (error ? error->localizedDescription().toStdString() : "");
        EXPECT_EQ(mapping->numChannels(), c.channels);
        EXPECT_EQ(mappingDestinations(*mapping), c.destinations);
        for (const auto &channel : mapping->channels()) {
            EXPECT_FLOAT_EQ(channel->volume(), 1.0f);
            EXPECT_FALSE(channel->muted());
            QList<quint32> choices;
            for (const auto &label : channel->destinationChannels())
                choices << label->label();
            EXPECT_EQ(choices, (QList<quint32> {42, 1, 2, 0})); // mono, left, right, unused
        }
        EXPECT_EQ(mapping->channelAtIndex(0)->label(), QStringLiteral("Channel 1"));
        EXPECT_FALSE(mapping->channelAtIndex(c.channels));
    }
    plat::ErrorPtr error;
    EXPECT_FALSE(PresetAudioMapping::mappingForEncodingLayout(mappingStereo(), 0, &error));
    EXPECT_TRUE(error);
}

TEST(PresetMapping, ChangesAnnounceLayoutOrVolumesOnTheMainLoop)
{
    const auto mapping = PresetAudioMapping::mappingForEncodingLayout(mappingStereo(), 2);
    ASSERT_TRUE(mapping);
    int layouts = 0;
    int volumes = 0;
    auto a = mapping->observe(QStringLiteral("layout"), plat::ObservingOption::New,
                              [&](const plat::KeyValueChange &) { ++layouts; });
    auto b = mapping->observe(QStringLiteral("volumes"), plat::ObservingOption::New,
                              [&](const plat::KeyValueChange &) { ++volumes; });
    const auto channel = mapping->channelAtIndex(1);
    channel->setDestinationChannel(ChannelLabel::unused());
    EXPECT_EQ(layouts, 0); // a turn of the main loop later
    EXPECT_TRUE(vktest::waitUntil([&] { return layouts == 1; }));
    channel->setVolume(0.5f);
    channel->setMuted(true);
    EXPECT_TRUE(vktest::waitUntil([&] { return volumes == 2; }));
    channel->setLevel(0.8f);
    vktest::spinEventLoop(30);
    EXPECT_EQ(layouts, 1);
    EXPECT_EQ(volumes, 2);
    EXPECT_FLOAT_EQ(channel->adjustedLevel(), 0.0f);
    channel->setMuted(false);
    EXPECT_FLOAT_EQ(channel->adjustedLevel(), 0.4f);
    EXPECT_FALSE(mapping->valueForKey(QStringLiteral("layout")).isValid());
    EXPECT_TRUE(mapping->setValueForKey(3, QStringLiteral("volumes")));
    EXPECT_EQ(mapping->numChannels(), 2u);
    // The matrix mixer's layout carries each channel's destination.
    const auto mixer = mapping->layoutForMatrixMixer();
    ASSERT_TRUE(mixer);
    EXPECT_EQ(mixer->labelForChannel(0), 1u);
    EXPECT_EQ(mixer->labelForChannel(1), 0u);
}

TEST(PresetMapping, ArchiveAndCopyKeepChannelsAndRecomputeChoices)
{
    const auto mapping = PresetAudioMapping::mappingForEncodingLayout(mappingStereo(), 2);
    ASSERT_TRUE(mapping);
    mapping->channelAtIndex(0)->setVolume(0.25f);
    mapping->channelAtIndex(0)->setLevel(0.9f);
    mapping->channelAtIndex(1)->setMuted(true);
    mapping->channelAtIndex(1)->setDestinationChannel(ChannelLabel::mono());
    const QByteArray data = plat::KeyedArchiver::archivedDataWithRootObject(mapping);
    plat::ErrorPtr error;
    const auto read = plat::objectFromVariant<PresetAudioMapping>(plat::KeyedUnarchiver::unarchivedObjectOfClasses(
        {PresetAudioMapping::kClassName, QStringLiteral("QLXAudioChannelLayout")}, data, &error));
    ASSERT_TRUE(read) << (error ? error->localizedDescription().toStdString() : "");
    for (const auto &source : {read, mapping->copy()}) {
        ASSERT_TRUE(source);
        EXPECT_FLOAT_EQ(source->channelAtIndex(0)->volume(), 0.25f);
        EXPECT_FLOAT_EQ(source->channelAtIndex(0)->level(), 0.0f);
        EXPECT_TRUE(source->channelAtIndex(1)->muted());
        EXPECT_EQ(mappingDestinations(*source), (QList<quint32> {1, 42}));
        EXPECT_EQ(source->channelAtIndex(1)->destinationChannels().size(), 4u);
    }
    const auto copy = mapping->copy();
    int volumes = 0;
    auto token = copy->observe(QStringLiteral("volumes"), plat::ObservingOption::New,
                               [&](const plat::KeyValueChange &) { ++volumes; });
    copy->channelAtIndex(0)->setVolume(1.0f);
    EXPECT_FLOAT_EQ(mapping->channelAtIndex(0)->volume(), 0.25f);
    EXPECT_TRUE(vktest::waitUntil([&] { return volumes == 1; }));
}

TEST(PresetMapping, APresetsMappingFollowsTheInputDevicesChannelCount)
{
    VK_REQUIRE_DISPLAY();
    VK_REQUIRE_PULSE();
    // Sources of one, two and four channels.
    QStringList modules;
    for (int channels : {1, 2, 4})
        modules << mappingPactl({QStringLiteral("load-module"), QStringLiteral("module-null-source"),
                                 QStringLiteral("source_name=preset_test_%1ch").arg(channels),
                                 QStringLiteral("channels=%1").arg(channels)});
    const auto deviceNamed = [](const QString &name) -> plat::CaptureDevicePtr {
        for (const auto &device : QLXAVSystem::availableInputAudioDevices())
            if (device->uniqueID().contains(name))
                return device;
        return nullptr;
    };
    ASSERT_TRUE(vktest::waitUntil([&] { return deviceNamed(QStringLiteral("preset_test_4ch")) != nullptr; }, 10000));
    const PresetPtr p = Preset::initWithName(QStringLiteral("Mapping"));
    p->setOutputAudioChannelLayout(mappingStereo());
    p->setSelectedAudioInputDevice(deviceNamed(QStringLiteral("preset_test_2ch")));
    ASSERT_TRUE(p->audioInputDeviceChannelMapping());
    EXPECT_EQ(p->audioInputDeviceChannelMapping()->numChannels(), 2u);
    p->audioInputDeviceChannelMapping()->channelAtIndex(1)->setMuted(true);
    p->audioInputDeviceChannelMapping()->channelAtIndex(0)->setVolume(0.5f);
    // The same device again: not rebuilt.
    const auto before = p->audioInputDeviceChannelMapping();
    p->setSelectedAudioInputDevice(deviceNamed(QStringLiteral("preset_test_2ch")));
    EXPECT_EQ(p->audioInputDeviceChannelMapping(), before);
    // Four channels: the first two keep volume and mute, the others are new.
    p->setSelectedAudioInputDevice(deviceNamed(QStringLiteral("preset_test_4ch")));
    const auto four = p->audioInputDeviceChannelMapping();
    ASSERT_TRUE(four);
    ASSERT_EQ(four->numChannels(), 4u);
    EXPECT_FLOAT_EQ(four->channelAtIndex(0)->volume(), 0.5f);
    EXPECT_TRUE(four->channelAtIndex(1)->muted());
    EXPECT_FALSE(four->channelAtIndex(2)->muted());
    EXPECT_FLOAT_EQ(four->channelAtIndex(3)->volume(), 1.0f);
    // The four-channel source goes: the stack gives the two-channel one back,
    // and the active preset's mapping follows its channel count.
    p->activate();
    mappingPactl({QStringLiteral("unload-module"), modules.at(2)});
    ASSERT_TRUE(vktest::waitUntil([&] { return deviceNamed(QStringLiteral("preset_test_4ch")) == nullptr; }, 10000));
    QLXAVSystem::sharedQLXAVSystem().willChange(QStringLiteral("availableInputAudioDevices"));
    QLXAVSystem::sharedQLXAVSystem().didChange(QStringLiteral("availableInputAudioDevices"));
    EXPECT_TRUE(vktest::waitUntil([&] {
        const auto mapping = p->audioInputDeviceChannelMapping();
        return mapping && mapping->numChannels() == 2;
    }));
    EXPECT_TRUE(p->selectedAudioInputDevice()->uniqueID().contains(QStringLiteral("preset_test_2ch")));
    EXPECT_TRUE(p->audioInputDeviceChannelMapping()->channelAtIndex(1)->muted());
    for (int i = 0; i < 2; ++i)
        mappingPactl({QStringLiteral("unload-module"), modules.at(i)});
}
