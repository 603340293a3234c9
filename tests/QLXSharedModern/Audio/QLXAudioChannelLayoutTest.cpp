#include "QLXSharedModern/Audio/Format/QLXAudioChannelLayout.h"

#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

std::vector<quint32> layoutTestLabels(const QLXAudioChannelLayout &layout)
{
    std::vector<quint32> labels;
    for (quint32 i = 0; i < layout.channels(); ++i)
        labels.push_back(layout.labelForChannel(i));
    return labels;
}

std::shared_ptr<QLXAudioChannelLayout> layoutTestRoundTrip(const std::shared_ptr<QLXAudioChannelLayout> &layout)
{
    plat::ErrorPtr error;
    const QByteArray data = plat::KeyedArchiver::archivedDataWithRootObject(layout, &error);
    EXPECT_FALSE(data.isEmpty());
    return plat::KeyedUnarchiver::unarchivedObjectOfClass<QLXAudioChannelLayout>(data, &error);
}

} // namespace

TEST(AudioChannelLayoutMaking, DiscreteAndStandardLayouts)
{
    auto discrete = QLXAudioChannelLayout::discreteChannelLayoutFor(3);
    ASSERT_TRUE(discrete);
    EXPECT_EQ(discrete->layoutSize(), 72u);
    EXPECT_EQ(discrete->asData().size(), 72);
    EXPECT_EQ(discrete->layout()->channelLayoutTag, 0u);
    EXPECT_EQ(layoutTestLabels(*discrete), (std::vector<quint32> {0x10000, 0x10001, 0x10002}));
    EXPECT_EQ(discrete->layoutTagName(), "Discrete 3 channels");

    plat::ErrorPtr error;
    EXPECT_FALSE(QLXAudioChannelLayout::discreteChannelLayoutFor(0, &error));
    EXPECT_EQ(error->localizedDescription(), "Must specify > 0 channels");

    auto stereo = QLXAudioChannelLayout::channelLayoutUsingTag(plat::audio::kChannelLayoutTagStereo);
    ASSERT_TRUE(stereo);
    EXPECT_EQ(stereo->channels(), 2u);
    EXPECT_EQ(layoutTestLabels(*stereo), (std::vector<quint32> {1, 2}));
    EXPECT_EQ(stereo->layoutTagName(), "Stereo (L R)");
    EXPECT_EQ(stereo->labelForChannel(2), 0u);
    EXPECT_TRUE(stereo->description().startsWith("<QLXAudioChannelLayout: layoutTagName=Stereo (L R)>"));

    EXPECT_FALSE(QLXAudioChannelLayout::channelLayoutUsingTag(0x12340002, &error));
    EXPECT_TRUE(error->localizedDescription().startsWith("Cannot get the size of the layout for the specified tag"));

    auto sixes = QLXAudioChannelLayout::possibleLayoutTagsForNumberOfChannels(6);
    ASSERT_TRUE(sixes);
    EXPECT_GE(sixes->size(), 4u);
    for (const auto &layout : *sixes)
        EXPECT_EQ(layout->channels(), 6u);
    EXPECT_FALSE(QLXAudioChannelLayout::possibleLayoutTagsForNumberOfChannels(50, &error));
}

TEST(AudioChannelLayoutDerivation, DefaultDiscreteLayoutsFromStereo)
{
    auto stereo = QLXAudioChannelLayout::channelLayoutUsingTag(plat::audio::kChannelLayoutTagStereo);
    ASSERT_TRUE(stereo);
    struct Case
    {
        quint32 channels;
        std::vector<quint32> labels;
    };
    const Case cases[] = {{1, {42}}, {2, {1, 2}}, {4, {1, 2, 0, 0}}};
    for (const Case &c : cases) {
        auto derived = stereo->generateDiscreteLayoutWithDefaultChannelLabels(c.channels);
        ASSERT_TRUE(derived);
        EXPECT_EQ(layoutTestLabels(*derived), c.labels) << c.channels;
    }

    auto rightLeft = QLXAudioChannelLayout::discreteChannelLayoutFor(2);
    ASSERT_TRUE(rightLeft->setAllChannelLabelAtIndex(0, 2));
    ASSERT_TRUE(rightLeft->setAllChannelLabelAtIndex(1, 1));
    EXPECT_EQ(layoutTestLabels(*rightLeft->generateDiscreteLayoutWithDefaultChannelLabels(2, true)),
              (std::vector<quint32> {1, 2}));
    EXPECT_EQ(layoutTestLabels(*rightLeft->generateDiscreteLayoutWithDefaultChannelLabels(2, false)),
              (std::vector<quint32> {2, 1}));

    plat::ErrorPtr error;
    EXPECT_FALSE(rightLeft->setAllChannelLabelAtIndex(2, 7, &error));
    EXPECT_EQ(error->localizedDescription(), "Cannot set label at index 2 to 7. Index ouf of range (0..2)");
    EXPECT_EQ(layoutTestLabels(*rightLeft), (std::vector<quint32> {2, 1}));
    rightLeft->setAllChannelLabelsTo(42);
    EXPECT_EQ(layoutTestLabels(*rightLeft), (std::vector<quint32> {42, 42}));
}

TEST(AudioChannelLayoutIdentity, EquivalenceTextsAndCopies)
{
    auto stereo = QLXAudioChannelLayout::channelLayoutUsingTag(plat::audio::kChannelLayoutTagStereo);
    auto discrete = QLXAudioChannelLayout::discreteChannelLayoutFor(2);
    discrete->setAllChannelLabelAtIndex(0, 1);
    discrete->setAllChannelLabelAtIndex(1, 2);
    EXPECT_TRUE(stereo->isEqual(*discrete));
    discrete->setAllChannelLabelAtIndex(1, 42);
    EXPECT_FALSE(stereo->isEqual(*discrete));
    EXPECT_EQ(discrete->description(), "<QLXAudioChannelLayout: layoutTagName=Use 2 channel descriptions, Left,Mono>");
    EXPECT_EQ(QLXAudioChannelLayout().description(), "<QLXAudioChannelLayout: <layout is nil>>");

    auto copy = stereo->copy();
    ASSERT_TRUE(copy);
    EXPECT_NE(copy->layout(), stereo->layout());
    EXPECT_EQ(copy->asData(), stereo->asData());
    EXPECT_EQ(copy->layoutTagName(), "Stereo (L R)");
}

TEST(AudioChannelLayoutArchive, RoundTripKeepsRecordAndLooksUpName)
{
    auto stereo = QLXAudioChannelLayout::channelLayoutUsingTag(plat::audio::kChannelLayoutTagStereo);
    auto decoded = layoutTestRoundTrip(stereo);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->asData(), stereo->asData());
    EXPECT_EQ(decoded->layoutSize(), stereo->layoutSize());
    EXPECT_EQ(decoded->layoutTagName(), "Stereo (L R)");

    // A layout whose name cannot be looked up (an unknown label) keeps its
    // channels instead of decoding as nothing.
    auto odd = QLXAudioChannelLayout::discreteChannelLayoutFor(2);
    odd->setAllChannelLabelAtIndex(1, 0x7777);
    auto decodedOdd = layoutTestRoundTrip(odd);
    ASSERT_TRUE(decodedOdd);
    EXPECT_EQ(decodedOdd->layout()->channelDescriptions[1].channelLabel, 0x7777u);
    EXPECT_FALSE(decodedOdd->layoutTagName().isEmpty());

    auto empty = layoutTestRoundTrip(std::make_shared<QLXAudioChannelLayout>());
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->layout(), nullptr);
    EXPECT_TRUE(empty->asData().isEmpty());
}
