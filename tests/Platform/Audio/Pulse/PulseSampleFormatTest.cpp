// The sample-format mapping of the PulseAudio layer: every server sample
// format as a table, and one sink whose format the hardware layer and the
// hardware I/O unit must both report as that table says.
#include "Platform/Audio/HAL/AudioDeviceNames.h"
#include "Platform/Audio/HAL/AudioHardware.h"
#include "Platform/Audio/Pulse/PulseSampleFormat.h"
#include "Platform/Audio/Units/HardwareIOUnit.h"
#include "Platform/Audio/Units/UnitComponent.h"
#include "tests/Platform/Audio/HAL/PulseTestModules.h"
#include "tests/support/VkTest.h"

#include <gtest/gtest.h>

using namespace plat;
using namespace plat::audio;

namespace {

struct PulseFormatRow
{
    pa_sample_format_t sample;
    quint32 formatID;
    quint32 flags;
    quint32 bits;
    quint32 bytesPerSample;
};

constexpr quint32 kPulseSigned = kAudioFormatFlagIsSignedInteger;
constexpr quint32 kPulsePacked = kAudioFormatFlagIsPacked;
constexpr quint32 kPulseFloat = kAudioFormatFlagIsFloat;
constexpr quint32 kPulseBig = kAudioFormatFlagIsBigEndian;

const PulseFormatRow kPulseFormatTable[] = {
    {PA_SAMPLE_U8, kAudioFormatLinearPCM, kPulsePacked, 8, 1},
    {PA_SAMPLE_ALAW, kAudioFormatALaw, 0, 8, 1},
    {PA_SAMPLE_ULAW, kAudioFormatULaw, 0, 8, 1},
    {PA_SAMPLE_S16LE, kAudioFormatLinearPCM, kPulseSigned | kPulsePacked, 16, 2},
    {PA_SAMPLE_S16BE, kAudioFormatLinearPCM, kPulseSigned | kPulsePacked | kPulseBig, 16, 2},
    {PA_SAMPLE_S24LE, kAudioFormatLinearPCM, kPulseSigned | kPulsePacked, 24, 3},
    {PA_SAMPLE_S24BE, kAudioFormatLinearPCM, kPulseSigned | kPulsePacked | kPulseBig, 24, 3},
    {PA_SAMPLE_S24_32LE, kAudioFormatLinearPCM, kPulseSigned, 24, 4},
    {PA_SAMPLE_S24_32BE, kAudioFormatLinearPCM, kPulseSigned | kPulseBig, 24, 4},
    {PA_SAMPLE_S32LE, kAudioFormatLinearPCM, kPulseSigned | kPulsePacked, 32, 4},
    {PA_SAMPLE_S32BE, kAudioFormatLinearPCM, kPulseSigned | kPulsePacked | kPulseBig, 32, 4},
    {PA_SAMPLE_FLOAT32LE, kAudioFormatLinearPCM, kPulseFloat | kPulsePacked, 32, 4},
    {PA_SAMPLE_FLOAT32BE, kAudioFormatLinearPCM, kPulseFloat | kPulsePacked | kPulseBig, 32, 4},
};

TEST(AudioPulseSampleFormat, EveryServerFormatMapsAsTheTableSays)
{
    for (const PulseFormatRow &row : kPulseFormatTable) {
        SCOPED_TRACE(pa_sample_format_to_string(row.sample));
        const AudioStreamFormat format = pulse::streamFormatOfSampleSpec(pa_sample_spec {row.sample, 44100, 3});
        EXPECT_EQ(format.formatID, row.formatID);
        EXPECT_EQ(format.formatFlags, row.flags);
        EXPECT_EQ(format.bitsPerChannel, row.bits);
        EXPECT_EQ(format.bytesPerFrame, row.bytesPerSample * 3);
        EXPECT_EQ(format.bytesPerPacket, format.bytesPerFrame);
        EXPECT_EQ(format.framesPerPacket, 1u);
        EXPECT_EQ(format.channelsPerFrame, 3u);
        EXPECT_EQ(format.sampleRate, 44100.0);
    }
    const AudioStreamFormat invalid = pulse::streamFormatOfSampleSpec(pa_sample_spec {PA_SAMPLE_INVALID, 8000, 1});
    EXPECT_EQ(invalid.formatID, 0u) << "no format is made up for an invalid one";
    EXPECT_EQ(invalid.bytesPerFrame, 0u);
}

// A µ-law sink: the hardware layer's physical format and the I/O unit's
// device format are the same record.
TEST(AudioPulseSampleFormat, HardwareLayerAndIOUnitAgreeOnAServerSink)
{
    VK_REQUIRE_PULSE();
    for (const char *sample : {"ulaw", "alaw", "u8"}) {
        SCOPED_TRACE(sample);
        const QString name = pulsetest::uniqueName(QStringLiteral("pulse_format_") + QLatin1String(sample));
        pulsetest::ScopedModule module(pulsetest::nullSinkArguments(name, 1)
                                       << QStringLiteral("format=") + QLatin1String(sample));
        ASSERT_TRUE(module.isLoaded());
        ASSERT_TRUE(vktest::waitUntil([&] { return deviceForPulseName(name) != 0; }, 10000));
        const AudioObjectId device = deviceForPulseName(name);
        const pa_sample_spec spec {pa_parse_sample_format(sample), 48000, 1};
        const AudioStreamFormat expected = pulse::streamFormatOfSampleSpec(spec);

        quint32 streamsSize = 0;
        const PropertyAddress streamsAddress {selector::kStreams, kScopeOutput, kElementMaster};
        ASSERT_EQ(AudioHardware::getPropertyDataSize(device, streamsAddress, 0, nullptr, &streamsSize), 0);
        ASSERT_EQ(streamsSize, sizeof(AudioObjectId));
        AudioObjectId stream = 0;
        ASSERT_EQ(AudioHardware::getPropertyData(device, streamsAddress, 0, nullptr, &streamsSize, &stream), 0);
        AudioStreamFormat physical;
        quint32 size = sizeof(physical);
        ASSERT_EQ(AudioHardware::getPropertyData(stream, {selector::kPhysicalFormat, kScopeGlobal, kElementMaster}, 0,
                                                 nullptr, &size, &physical),
                  0);
        EXPECT_EQ(physical, expected);

        auto unit = UnitComponent::find({kUnitTypeOutput, kUnitSubTypeHardwareIO, kUnitManufacturerBuiltIn, 0, 0})
                        ->instantiate();
        ASSERT_EQ(unit->setPropertyValue(kUnitPropertyCurrentDevice, UnitScope::Global, 0, quint32(device)),
                  kUnitNoError);
        EXPECT_EQ(unit->streamFormat(UnitScope::Output, HardwareIOUnit::kOutputElement), expected);
    }
}

} // namespace
