#include "QLXSharedModern/Audio/Format/QLXAudioStreamBasicDescription.h"

#include "QLXShared/Source/QLXAudio/QLXAudioUtils.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

plat::AudioStreamFormat asbdIntegerInterleaved24In32(bool packed)
{
    plat::AudioStreamFormat record;
    record.sampleRate = 48000;
    record.formatID = plat::kAudioFormatLinearPCM;
    record.formatFlags = plat::kAudioFormatFlagIsSignedInteger | (packed ? plat::kAudioFormatFlagIsPacked : 0u);
    record.bytesPerPacket = 8;
    record.framesPerPacket = 1;
    record.bytesPerFrame = 8;
    record.channelsPerFrame = 2;
    record.bitsPerChannel = 24;
    return record;
}

} // namespace

TEST(AudioStreamDescriptionCanonical, NonInterleavedAndInterleavedRecords)
{
    auto stereo = QLXAudioStreamBasicDescription::nonInterleavedPCM(2, 44100);
    EXPECT_TRUE(stereo->isPCM());
    EXPECT_TRUE(stereo->isPCMFloat());
    EXPECT_FALSE(stereo->isInterleaved());
    EXPECT_FALSE(stereo->isBigEndian());
    EXPECT_EQ(stereo->asbd()->bytesPerFrame, 4u);
    EXPECT_EQ(stereo->asbd()->formatFlags, 0x29u);
    EXPECT_EQ(stereo->asbd()->reserved, 0u);

    stereo->setCanonical(6, true);
    EXPECT_EQ(stereo->asbd()->bytesPerFrame, 24u);
    EXPECT_EQ(stereo->asbd()->bytesPerPacket, 24u);
    EXPECT_EQ(stereo->asbd()->formatFlags, 0x9u);
    EXPECT_DOUBLE_EQ(stereo->rate(), 44100);

    QLXAudioStreamBasicDescription empty;
    EXPECT_FALSE(empty.isPCM());
    EXPECT_EQ(empty.channels(), 0u);
    empty.setRate(48000);
    EXPECT_EQ(empty.rate(), 0.0);
    EXPECT_TRUE(empty.asAVFCompatibleDictionary().isEmpty());
}

TEST(AudioStreamDescriptionSameFormat, FirstDifferenceDecides)
{
    QLXAudioStreamBasicDescription base(2, 44100);
    QLXAudioStreamBasicDescription otherRate(2, 48000);
    plat::ErrorPtr error;
    EXPECT_FALSE(base.isSamePCMFormat(otherRate, &error));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->localizedDescription().startsWith("Destination format <ASBD: "))
        << error->localizedDescription().toStdString();

    QLXAudioStreamBasicDescription otherChannels(1, 44100);
    error.reset();
    EXPECT_FALSE(base.isSamePCMFormat(otherChannels, &error));
    EXPECT_TRUE(error->localizedDescription().endsWith("(channel count mismatch)"));

    QLXAudioStreamBasicDescription interleaved(2, 44100);
    interleaved.setCanonical(2, true);
    error.reset();
    EXPECT_FALSE(base.isSamePCMFormat(interleaved, &error));
    EXPECT_TRUE(error->localizedDescription().endsWith("(interleaved mismatch)"));

    plat::AudioStreamFormat bits16 = *base.asbd();
    bits16.bitsPerChannel = 16;
    EXPECT_TRUE(base.isSamePCMFormat(QLXAudioStreamBasicDescription(bits16), nullptr));
}

TEST(AudioStreamDescriptionServices, OutputSettingsBufferListAndCopies)
{
    QLXAudioStreamBasicDescription stereo(2, 44100);
    const QVariantMap settings = stereo.asAVFCompatibleDictionary();
    EXPECT_EQ(settings.size(), 6);
    EXPECT_EQ(settings.value(AVFormatIDKey).toUInt(), plat::kAudioFormatLinearPCM);
    EXPECT_EQ(settings.value(AVSampleRateKey).toDouble(), 44100.0);
    EXPECT_EQ(settings.value(AVLinearPCMBitDepthKey).toUInt(), 32u);
    EXPECT_TRUE(settings.value(AVLinearPCMIsFloatKey).toBool());
    EXPECT_FALSE(settings.value(AVLinearPCMIsBigEndianKey).toBool());
    EXPECT_TRUE(settings.value(AVLinearPCMIsNonInterleaved).toBool());

    plat::AudioPlaneList *list = stereo.createAudioBufferList(256);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count(), 2u);
    EXPECT_EQ((*list)[1].byteSize, 1024u);
    QLXAudioUtils::deallocateAudioBuffer(list);

    auto copy = stereo.copy();
    copy->setRate(8000);
    EXPECT_DOUBLE_EQ(stereo.rate(), 44100);
    EXPECT_FALSE(stereo == *copy);
    EXPECT_TRUE(stereo == QLXAudioStreamBasicDescription(2, 44100));
    EXPECT_EQ(stereo.hash(), QLXAudioStreamBasicDescription(2, 44100).hash());
}

TEST(AudioStreamDescriptionServices, CachedMediaDescriptionFollowsChanges)
{
    QLXAudioStreamBasicDescription stereo(2, 44100);
    plat::FormatDescriptionPtr first = stereo.currentAudioFormatDescription();
    ASSERT_TRUE(first);
    EXPECT_EQ(stereo.currentAudioFormatDescription(), first);
    EXPECT_EQ(first->channelCount(), 2);

    stereo.setRate(48000);
    plat::FormatDescriptionPtr second = stereo.currentAudioFormatDescription();
    ASSERT_TRUE(second);
    EXPECT_DOUBLE_EQ(second->sampleRate(), 48000);
    stereo.setChannels(1);
    EXPECT_EQ(stereo.currentAudioFormatDescription()->channelCount(), 1);

    plat::AudioStreamFormat alac;
    alac.formatID = plat::kAudioFormatAppleLossless;
    alac.sampleRate = 44100;
    alac.channelsPerFrame = 2;
    QLXAudioStreamBasicDescription compressed(alac);
    plat::ErrorPtr error;
    EXPECT_FALSE(compressed.currentAudioFormatDescription(&error));
    ASSERT_TRUE(error);
    EXPECT_TRUE(
        error->localizedDescription().startsWith("Cannot construct CMAudioFormatDescription from the ASBD, code "));
}

TEST(AudioStreamDescriptionTexts, LongShortAndDiagramTexts)
{
    QLXAudioStreamBasicDescription stereo(2, 44100);
    EXPECT_EQ(stereo.describeFormatLong(), "lpcm, 2 ch,  44 kHz, 32bit, little-endian, float, deinterleaved");
    EXPECT_EQ(stereo.describeFormatShort(), "lpcm, 2 ch, 44100 Hz");
    EXPECT_EQ(stereo.describeFormat(QLXAudioStreamBasicDescription::kDescribeDiagram), "2 ch,  44 kHz");
    QLXAudioStreamBasicDescription high(2, 192000);
    EXPECT_EQ(high.describeFormatShort(), "lpcm, 2 ch, 192000 Hz");
    EXPECT_EQ(high.describeFormat(QLXAudioStreamBasicDescription::kDescribeDiagram), "2 ch, 192 kHz");
    EXPECT_TRUE(stereo.description().startsWith("<ASBD: "));
    EXPECT_TRUE(stereo.description().endsWith(">"));

    struct Case
    {
        plat::AudioStreamFormat record;
        const char *expected;
    };
    plat::AudioStreamFormat alac16;
    alac16.sampleRate = 44100;
    alac16.formatID = plat::kAudioFormatAppleLossless;
    alac16.formatFlags = 1;
    alac16.framesPerPacket = 4096;
    alac16.channelsPerFrame = 2;
    plat::AudioStreamFormat alac7 = alac16;
    alac7.formatFlags = 7;
    plat::AudioStreamFormat other = alac16;
    other.formatID = plat::fourCharCode("aac ");
    other.bitsPerChannel = 0;
    other.bytesPerPacket = 0;
    other.bytesPerFrame = 0;
    const Case cases[] = {
        {asbdIntegerInterleaved24In32(false),
         "lpcm, 2 ch, 48000 Hz, 24bit, little-endian, signed, integer, unpacked in 4 bytes, low-aligned, interleaved"},
        {asbdIntegerInterleaved24In32(true),
         "lpcm, 2 ch, 48000 Hz, 24bit, little-endian, signed, integer, packed in 4 bytes, low-aligned, interleaved"},
        {alac16, "alac, 2 ch, 44100 Hz, 16bits, 4096 fames/packet"},
        {alac7, "alac, 2 ch, 44100 Hz, 24bits, 4096 fames/packet"},
        {other, "aac , 2 ch, 44100 Hz, 0 bits/channel, 0 bytes/packet, 4096 frames/packet, 0 bytes/frame"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(QLXAudioStreamBasicDescription::describeRecord(c.record, 0x1C | 0x7FC0 | 0x400), c.expected);
}
