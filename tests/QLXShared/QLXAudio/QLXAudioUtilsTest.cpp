// The audio exception, format descriptions, buffer lists and buffer sizing.
#include "Platform/Foundation/Exception.h"
#include "QLXShared/Source/QLXAudio/QLXAudioUtils.h"

#include <gtest/gtest.h>

#include <cstring>

using plat::AudioStreamFormat;

namespace {

QString reasonOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const plat::Exception &exception) {
        EXPECT_EQ(exception.name(), QStringLiteral("QLXAudio"));
        return exception.reason();
    }
    ADD_FAILURE() << "nothing was raised";
    return {};
}

TEST(QLXAudioUtils, CheckErrorRaisesTheTextAndTheStatus)
{
    EXPECT_NO_THROW(QLXAudioUtils::checkError(0, "Unable to get input format"));
    EXPECT_EQ(reasonOf([] { QLXAudioUtils::checkError(-50, "Unable to get input format"); }),
              QStringLiteral("Unable to get input format, -50"));
    EXPECT_EQ(reasonOf([] { QLXAudioUtils::checkError(-10877, "Unable to set input format on element %ld", 3u); }),
              QStringLiteral("Unable to set input format on element 3, -10877"));
    EXPECT_EQ(reasonOf([] {
                  QLXAudioUtils::checkError(QLXAudioUtils::kExclusiveAccessStatus, "Couldn't start audio unit for %@",
                                            QStringLiteral("Speakers"));
              }),
              QStringLiteral("some other application already has exclusive access to the device (Couldn't start "
                             "audio unit for Speakers), -536870203"));
}

TEST(QLXAudioUtils, OutsideTextIsNeverAFormat)
{
    // A device name full of conversions stays as it is, also on the
    // exclusive-access path that wraps the caller's text.
    const QString hostile = QStringLiteral("Mic %@ %s %n %d%%");
    EXPECT_EQ(reasonOf([&] { QLXAudioUtils::checkError(-1, "Unable to connect %@ to %@", hostile, hostile); }),
              QStringLiteral("Unable to connect ") + hostile + QStringLiteral(" to ") + hostile
                  + QStringLiteral(", -1"));
    EXPECT_EQ(reasonOf([&] {
                  QLXAudioUtils::checkError(QLXAudioUtils::kExclusiveAccessStatus, "Couldn't stop audio unit for %@",
                                            hostile);
              }),
              QStringLiteral("some other application already has exclusive access to the device (Couldn't stop audio "
                             "unit for ")
                  + hostile + QStringLiteral("), -536870203"));
}

TEST(QLXAudioUtils, LongTextsAreCutBeforeTheStatus)
{
    const QString longName(3000, QLatin1Char('x'));
    const QString reason = reasonOf([&] { QLXAudioUtils::checkError(-50, "%@", longName); });
    EXPECT_EQ(reason, QString(1023, QLatin1Char('x')) + QStringLiteral(", -50"));
}

struct DescriptionCase
{
    AudioStreamFormat format;
    const char *expected;
};

AudioStreamFormat rawFormat(double rate, quint32 id, quint32 flags, quint32 bytesPerPacket, quint32 framesPerPacket,
                            quint32 bytesPerFrame, quint32 channels, quint32 bits)
{
    AudioStreamFormat format;
    format.sampleRate = rate;
    format.formatID = id;
    format.formatFlags = flags;
    format.bytesPerPacket = bytesPerPacket;
    format.framesPerPacket = framesPerPacket;
    format.bytesPerFrame = bytesPerFrame;
    format.channelsPerFrame = channels;
    format.bitsPerChannel = bits;
    return format;
}

TEST(QLXAudioUtils, DescribesFormats)
{
    const DescriptionCase cases[] = {
        {AudioStreamFormat::canonical(44100, 2),
         " 2 ch,  44100 Hz, 'lpcm' (0x00000029) 32-bit little-endian float, deinterleaved"},
        {rawFormat(44100, plat::kAudioFormatLinearPCM, 0x4, 8, 1, 8, 2, 24),
         " 2 ch,  44100 Hz, 'lpcm' (0x00000004) 24-bit little-endian signed integer, unpacked in 4 bytes "
         "low-aligned, interleaved"},
        {rawFormat(48000, plat::kAudioFormatLinearPCM, 0x1E, 8, 1, 8, 2, 24),
         " 2 ch,  48000 Hz, 'lpcm' (0x0000001E) 24-bit big-endian signed integer, packed in 4 bytes high-aligned, "
         "interleaved"},
        {AudioStreamFormat::linearPCM(8000, 1, 8, false, true),
         " 1 ch,   8000 Hz, 'lpcm' (0x00000008) 8-bit unsigned integer, interleaved"},
        {rawFormat(44100, plat::kAudioFormatAppleLossless, 2, 0, 4096, 0, 2, 0),
         " 2 ch,  44100 Hz, 'alac' (0x00000002) 20-bits, 4096 frames/packet"},
        {rawFormat(44100, plat::kAudioFormatAppleLossless, 9, 0, 4096, 0, 2, 0),
         " 2 ch,  44100 Hz, 'alac' (0x00000009) 24-bits, 4096 frames/packet"},
        {rawFormat(48000, plat::fourCharCode("aac "), 0, 0, 1024, 0, 2, 0),
         " 2 ch,  48000 Hz, 'aac ' (0x00000000) 0 bits/channel, 0 bytes/packet, 1024 frames/packet, 0 bytes/frame"},
    };
    for (const DescriptionCase &c : cases)
        EXPECT_EQ(QLXAudioUtils::describeFormat(&c.format), QString::fromUtf8(c.expected));
}

struct BufferCase
{
    const char *name;
    AudioStreamFormat format;
    quint32 buffers;
    quint32 channelsPerBuffer;
    quint32 bytesPerBuffer;
};

TEST(QLXAudioUtils, BufferListsHoldTheFormatsOwnBytesPerFrame)
{
    const BufferCase cases[] = {
        {"non-interleaved float stereo", AudioStreamFormat::canonical(44100, 2), 2, 1, 2048},
        {"interleaved 16-bit stereo", AudioStreamFormat::linearPCM(44100, 2, 16, false, true), 1, 2, 2048},
        {"interleaved float stereo", AudioStreamFormat::canonical(44100, 2, true), 1, 2, 4096},
        {"interleaved 24 in 32 stereo", rawFormat(44100, plat::kAudioFormatLinearPCM, 0x4, 8, 1, 8, 2, 24), 1, 2, 4096},
        {"interleaved 64-bit float mono", AudioStreamFormat::linearPCM(44100, 1, 64, true, true), 1, 1, 4096},
    };
    for (const BufferCase &c : cases) {
        plat::AudioPlaneList *list = QLXAudioUtils::allocateAudioBuffer(&c.format, 512);
        ASSERT_NE(list, nullptr) << c.name;
        ASSERT_EQ(list->count(), c.buffers) << c.name;
        for (const plat::AudioPlane &plane : *list) {
            EXPECT_EQ(plane.channelCount, c.channelsPerBuffer) << c.name;
            ASSERT_EQ(plane.byteSize, c.bytesPerBuffer) << c.name;
            const std::vector<char> zeros(plane.byteSize, 0);
            EXPECT_EQ(std::memcmp(plane.data, zeros.data(), plane.byteSize), 0) << c.name;
        }
        QLXAudioUtils::deallocateAudioBuffer(list);
    }
    QLXAudioUtils::deallocateAudioBuffer(nullptr);
}

TEST(QLXAudioUtils, BufferListsRefuseMissingFormatsAndImpossibleSizes)
{
    EXPECT_EQ(reasonOf([] { QLXAudioUtils::allocateAudioBuffer(nullptr, 512); }),
              QStringLiteral("An AudioStreamBasicDescription must be supplied"));
    const AudioStreamFormat interleaved = AudioStreamFormat::canonical(44100, 2, true);
    EXPECT_EQ(reasonOf([&] { QLXAudioUtils::allocateAudioBuffer(&interleaved, -1); }),
              QStringLiteral("Cannot allocate memory for interleaved audio buffer"));
    const AudioStreamFormat planar = AudioStreamFormat::canonical(44100, 2);
    EXPECT_EQ(reasonOf([&] { QLXAudioUtils::allocateAudioBuffer(&planar, -1); }),
              QStringLiteral("Cannot allocate memory for deinterleaved audio buffer channel 0"));
}

TEST(QLXAudioUtils, BufferSizingCoversBothDevicesOrTheSeconds)
{
    struct Case
    {
        quint32 source, destination;
        double inRate, outRate;
        float seconds;
        quint32 expected;
    };
    const Case cases[] = {
        {512, 512, 48000, 48000, 0.01f, 1128}, // 564 + 564
        {512, 512, 48000, 44100, 0.01f, 1194}, // 564 + ceil(564 × 48000 / 44100) + 16
        {512, 512, 48000, 48000, 1.0f, 48000}, // the seconds win
        {0, 0, 44100, 44100, 0.0f, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(
            QLXAudioUtils::bufferFramesForMaximumBufferSizes(c.source, c.destination, c.inRate, c.outRate, c.seconds),
            c.expected);
}

} // namespace
