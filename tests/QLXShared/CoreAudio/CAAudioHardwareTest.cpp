// The hardware object wrappers: name tables, addresses, and calls against
// the PulseAudio server of the test services.
#include "QLXShared/Source/CoreAudio/CAAudioHardwareDevice.h"
#include "QLXShared/Source/CoreAudio/CAAudioHardwareStream.h"
#include "QLXShared/Source/CoreAudio/CAAudioHardwareSystem.h"
#include "QLXShared/Source/CoreAudio/CAException.h"
#include "tests/Platform/Audio/HAL/PulseTestModules.h"
#include "tests/support/VkTest.h"

#include <gtest/gtest.h>

#include <vector>

using namespace plat::audio;

TEST(CAAudioHardwareNames, TransportTypes)
{
    struct Case
    {
        quint32 code;
        const char *name;
    };
    const Case cases[] = {{0, "Unknown"},
                          {fourCharCode("bltn"), "Built-In"},
                          {fourCharCode("1394"), "FireWire"},
                          {fourCharCode("virt"), "Virtual"},
                          {fourCharCode("blue"), "Bluetooth"},
                          {fourCharCode("abcd"), "abcd"}};
    for (const Case &c : cases) {
        char text[10];
        CAAudioHardwareDevice::GetNameForTransportType(c.code, text, sizeof(text));
        EXPECT_STREQ(text, c.name);
    }
    char small[4];
    CAAudioHardwareDevice::GetNameForTransportType(fourCharCode("bltn"), small, sizeof(small));
    EXPECT_STREQ(small, "Bui") << "a short buffer gets a terminated prefix";
}

TEST(CAAudioHardwareNames, TerminalTypes)
{
    struct Case
    {
        quint32 code;
        const char *name;
    };
    const Case cases[] = {{0x100, "Null Output"},
                          {0x101, "Null Input"},
                          {0x201, "Microphone"},
                          {0x301, "Speaker"},
                          {0x405, "Speakerphone w/ Echo Cacellation"},
                          {0x713, "Synthesizer"},
                          {0x714, "0x714"},
                          {0x801, "General Processor"},
                          {0x808, "0x808"},
                          {0xABC, "0xABC"}};
    for (const Case &c : cases) {
        char text[33];
        CAAudioHardwareStream::GetNameForTerminalType(c.code, text, sizeof(text));
        EXPECT_STREQ(text, c.name) << c.code;
    }
}

TEST(CAAudioHardwareNames, SectionsAndAddresses)
{
    const CAPropertyAddress output = CAAudioHardwareDevice::AddressForProperty(fourCharCode("volm"), 7, 0xFFFFFFFF);
    EXPECT_EQ(output.scope, kScopeOutput);
    EXPECT_EQ(output.element, kElementWildcard);
    EXPECT_EQ(CAScopeForSection(1), kScopeInput);
    EXPECT_EQ(CAScopeForSection(2), kScopeGlobal);
    EXPECT_EQ(CAScopeForSection(255), kScopeWildcard);
    EXPECT_EQ(CAAudioHardwareStream::AddressForProperty(fourCharCode("sfmt"), 3).scope, kScopeGlobal);
    EXPECT_EQ(CAAudioHardwareSystem::AddressForProperty(fourCharCode("dev#")).element, 0u);
    EXPECT_EQ(CAException(kHardwareIllegalOperationError).GetError(), kHardwareIllegalOperationError);
}

class CAAudioHardwarePulseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VK_REQUIRE_PULSE();
        m_speakers = CAAudioHardwareSystem::GetDeviceForUID(QStringLiteral("speakers"));
        ASSERT_NE(m_speakers, 0u);
    }
    CAAudioObjectID m_speakers = 0;
};

TEST_F(CAAudioHardwarePulseTest, DeviceQueries)
{
    const CAAudioHardwareDevice device(m_speakers);
    EXPECT_EQ(device.CopyName(), QStringLiteral("Speakers"));
    EXPECT_EQ(device.CopyUID(), QStringLiteral("speakers"));
    EXPECT_TRUE(device.IsAlive());
    EXPECT_TRUE(device.IsMixable()) << "a device without the mixability property is mixable";
    EXPECT_FALSE(device.SupportsChangingMixability());
    EXPECT_EQ(device.GetNumberAvailableClockSources(), 0u);
    quint32 count = 10;
    quint32 ids[10];
    device.GetAvailableClockSources(count, ids);
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(device.IsValidNominalSampleRate(48000.0));
    EXPECT_FALSE(device.IsValidNominalSampleRate(44100.0));
    EXPECT_EQ(device.GetTotalNumberChannels(0), 2u);
    EXPECT_EQ(device.GetTotalNumberChannels(1), 0u);
    EXPECT_TRUE(device.HasSection(0));
    EXPECT_FALSE(device.HasSection(1));
    const quint32 streams = device.GetNumberStreams(0);
    ASSERT_EQ(streams, 1u);
    EXPECT_EQ(device.GetStreamByIndex(0, streams), 0u);
    const CAAudioHardwareStream stream(device.GetStreamByIndex(0, 0));
    EXPECT_EQ(stream.GetOwningDevice(), m_speakers);
    EXPECT_EQ(stream.GetSection(), 0);
    plat::AudioStreamFormat format;
    try {
        stream.GetAvailablePhysicalFormatByIndex(stream.GetNumberAvailablePhysicalFormats(), format);
        ADD_FAILURE() << "an index equal to the count must throw";
    } catch (const CAException &e) {
        EXPECT_EQ(e.GetError(), kHardwareIllegalOperationError);
    }
    quint32 formatCount = 4;
    plat::AudioStreamFormat formats[4];
    device.GetCurrentPhysicalFormats(0, formatCount, formats);
    EXPECT_EQ(formatCount, 1u);
    EXPECT_EQ(formats[0].sampleRate, 48000.0);
    EXPECT_EQ(CAAudioHardwareSystem::GetIndexForDevice(0x7777), 0xFFFFFFFFu);
    EXPECT_EQ(CAAudioHardwareSystem::GetDeviceAtIndex(CAAudioHardwareSystem::GetNumberDevices()), 0u);
    EXPECT_THROW(device.GetSafetyOffset(0), CAException);
    EXPECT_THROW(CAAudioHardwareSystem::AllowsIdleSleepDuringIO(), CAException);
}

TEST_F(CAAudioHardwarePulseTest, ClampedVolumesWithAFloor)
{
    const QString name = pulsetest::uniqueName(QStringLiteral("ca_clamped"));
    pulsetest::ScopedModule module(pulsetest::nullSinkArguments(name));
    ASSERT_TRUE(vktest::waitUntil([&] { return CAAudioHardwareSystem::GetDeviceForUID(name) != 0; }, 10000));
    CAAudioHardwareDevice device(CAAudioHardwareSystem::GetDeviceForUID(name));
    // The floor whose scalar is 0.2.
    const float minDB = device.GetVolumeControlDecibelForScalarValue(0, 0, 0.2f);
    ASSERT_NEAR(device.GetVolumeControlScalarForDecibelValue(0, 0, minDB), 0.2f, 1e-4);
    struct Case
    {
        float value;
        float written;
    };
    for (const Case c : {Case {0.5f, 0.6f}, Case {1.0f, 1.0f}, Case {0.0f, 0.0f}, Case {-1.0f, 0.0f}}) {
        device.SetVolumeControlScalarValueClamped(0, 0, c.value, minDB);
        EXPECT_NEAR(device.GetVolumeControlScalarValue(0, 0), c.written, 1e-4) << c.value;
    }
    device.SetVolumeControlScalarValue(0, 0, 0.1f);
    EXPECT_EQ(device.GetVolumeControlScalarValueClamped(0, 0, minDB), 0.0f);
    device.SetVolumeControlScalarValue(0, 0, 0.6f);
    EXPECT_NEAR(device.GetVolumeControlScalarValueClamped(0, 0, minDB), 0.5f, 1e-3);
}

TEST_F(CAAudioHardwarePulseTest, GoneDeviceReadsAsDeadWithoutThrowing)
{
    const QString name = pulsetest::uniqueName(QStringLiteral("ca_gone"));
    auto module = std::make_unique<pulsetest::ScopedModule>(pulsetest::nullSinkArguments(name));
    ASSERT_TRUE(vktest::waitUntil([&] { return CAAudioHardwareSystem::GetDeviceForUID(name) != 0; }, 10000));
    const CAAudioHardwareDevice device(CAAudioHardwareSystem::GetDeviceForUID(name));
    EXPECT_TRUE(device.IsAlive());
    module.reset();
    ASSERT_TRUE(vktest::waitUntil([&] { return !device.IsAlive(); }, 10000));
    EXPECT_EQ(device.CopyName(), QString());
    EXPECT_THROW(device.CopyUID(), CAException);
}
