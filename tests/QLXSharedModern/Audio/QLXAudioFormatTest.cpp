#include "QLXSharedModern/Audio/Format/QLXAudioFormat.h"

#include "Platform/Audio/Util/AudioStreamFormat.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"

#include <gtest/gtest.h>

#include <QtCore/QVariantMap>

namespace {

const quint32 kFormatTestAAC = plat::fourCharCode("aac ");

QVariantList formatTestRanges(std::initializer_list<double> tops)
{
    QVariantList ranges;
    for (double top : tops)
        ranges.append(QVariantMap {{"min", 0.0}, {"max", top}});
    return ranges;
}

} // namespace

TEST(AudioFormatRules, MinimumBitRatesAndDiscreteSets)
{
    struct Case
    {
        quint32 channels;
        quint32 minimum;
    };
    const Case cases[] = {{0, 128000}, {1, 128000}, {4, 128000}, {5, 160000}, {6, 192000}, {8, 256000}};
    for (const Case &c : cases)
        EXPECT_EQ(QLXAudioFormat::minimumBitRateForNumberOfChannels(c.channels), c.minimum) << c.channels;

    QVariantList ranges = formatTestRanges({64000, 96000, 128000, 160000, 192000, 256000, 320000, 128000});
    ranges.append(QVariantMap {{"min", 1.0}, {"max", QString("not a number")}});
    EXPECT_EQ(QLXAudioFormat::discreteSetBasedOnMax(ranges, 128000, 320000),
              (std::vector<quint32> {128000, 160000, 192000, 256000, 320000}));
}

TEST(AudioFormatRules, SampleRateValidation)
{
    QLXAudioFormat pcm(plat::kAudioFormatLinearPCM);
    EXPECT_EQ(pcm.validateSampleRate(22050), 44100u);
    EXPECT_EQ(pcm.validateSampleRate(48000), 48000u);
    EXPECT_EQ(pcm.validateSampleRate(384000), 192000u);
    QLXAudioFormat alac(plat::kAudioFormatAppleLossless);
    EXPECT_EQ(alac.validateSampleRate(44100), 48000u);
    EXPECT_EQ(alac.validateSampleRate(192000), 96000u);

    QLXAudioFormat aac(kFormatTestAAC);
    const auto rates = aac.validSampleRates();
    ASSERT_TRUE(rates);
    ASSERT_FALSE(rates->empty());
    EXPECT_EQ(rates->front(), 44100u);
    EXPECT_EQ(aac.validateSampleRate(48000), 48000u);
    EXPECT_EQ(aac.validateSampleRate(46000), 44100u);
    EXPECT_EQ(aac.validateSampleRate(32000), rates->back());

    QLXAudioFormat unknown(plat::fourCharCode("zzzz"));
    plat::ErrorPtr error;
    EXPECT_EQ(unknown.validateSampleRate(32000, &error), 44100u);
    EXPECT_FALSE(unknown.encodableBitrates(&error));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->localizedDescription().startsWith("Cannot get the available encode bit rate info for "));
}

TEST(AudioFormatEncoders, FormatsBitRatesAndLayouts)
{
    const auto ids = QLXAudioFormat::allFormatIDs();
    ASSERT_TRUE(ids);
    EXPECT_NE(std::find(ids->begin(), ids->end(), kFormatTestAAC), ids->end());
    EXPECT_NE(std::find(ids->begin(), ids->end(), plat::kAudioFormatLinearPCM), ids->end());

    QLXAudioFormat aac(kFormatTestAAC);
    EXPECT_EQ(aac.formatName(), "AAC");
    const auto bitRates = aac.encodableBitrates();
    ASSERT_TRUE(bitRates);
    EXPECT_EQ(bitRates->front(), 128000u);
    EXPECT_EQ(bitRates->back(), 320000u);

    plat::ErrorPtr error;
    const auto stereoLayouts = aac.possibleEncodingChannelLayouts(2, &error);
    ASSERT_TRUE(stereoLayouts);
    ASSERT_EQ(stereoLayouts->size(), 1u);
    EXPECT_EQ((*stereoLayouts)[0]->channels(), 2u);
    const auto none = aac.possibleEncodingChannelLayouts(13, &error);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
    EXPECT_FALSE(error);
    const auto all = aac.allPossibleEncodingChannelLayouts();
    ASSERT_TRUE(all);
    EXPECT_GE(all->size(), 6u);

    QLXAudioFormat pcm(plat::kAudioFormatLinearPCM);
    const auto pcm24 = pcm.possibleEncodingChannelLayouts(24);
    ASSERT_TRUE(pcm24);
    ASSERT_EQ(pcm24->size(), 1u);
    EXPECT_EQ((*pcm24)[0]->channels(), 16u);
    const auto pcmAll = pcm.possibleEncodingChannelLayouts(0);
    ASSERT_TRUE(pcmAll);
    EXPECT_EQ(pcmAll->size(), 16u);

    EXPECT_FALSE(QLXAudioFormat::formatsThatSupportNumberOfChannels(0, &error));
    EXPECT_EQ(error->localizedDescription(), "You must specify > 0 for channels param");
    const auto sixChannel = QLXAudioFormat::formatsThatSupportNumberOfChannels(6);
    ASSERT_TRUE(sixChannel);
    for (const auto &format : *sixChannel)
        EXPECT_NE(format->formatID(), plat::fourCharCode("ima4"));
}

TEST(AudioFormatIdentity, EqualityCopiesAndArchive)
{
    QLXAudioFormat a(kFormatTestAAC);
    QLXAudioFormat b(kFormatTestAAC);
    b.setFormatName("other");
    EXPECT_TRUE(a == b);
    EXPECT_EQ(a.hash(), b.hash());
    EXPECT_FALSE(a.isEqualToFormat(nullptr));
    EXPECT_EQ(a.description(), QString("<QLXAudioFormat: formatName=AAC, formatID=%1>").arg(kFormatTestAAC));

    auto renamed = QLXAudioFormat::formatWithID(kFormatTestAAC);
    renamed->setFormatName("Stale name");
    plat::ErrorPtr error;
    const QByteArray data = plat::KeyedArchiver::archivedDataWithRootObject(renamed, &error);
    auto decoded = plat::KeyedUnarchiver::unarchivedObjectOfClass<QLXAudioFormat>(data, &error);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->formatID(), kFormatTestAAC);
    EXPECT_EQ(decoded->formatName(), "AAC");
    EXPECT_EQ(renamed->copy()->formatName(), "Stale name");
}
