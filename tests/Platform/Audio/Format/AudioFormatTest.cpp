// Channel labels, layout tables and mix maps of the audio format service.
#include "Platform/Audio/Format/AudioChannelLayout.h"
#include "Platform/Audio/Format/AudioFormatService.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace plat::audio;

namespace {

struct LayoutDeleter
{
    void operator()(ChannelLayout *layout) const { std::free(layout); }
};
using LayoutPtr = std::unique_ptr<ChannelLayout, LayoutDeleter>;

LayoutPtr layoutOfLabels(const std::vector<quint32> &labels)
{
    LayoutPtr layout(allocateChannelLayout(labels.size()));
    for (std::size_t i = 0; i < labels.size(); ++i)
        layout->channelDescriptions[i].channelLabel = labels[i];
    return layout;
}

LayoutPtr layoutOfTag(quint32 tag)
{
    LayoutPtr layout(allocateChannelLayout(0));
    layout->channelLayoutTag = tag;
    return layout;
}

std::vector<float> mixMap(const ChannelLayout &in, const ChannelLayout &out, FormatStatus *status)
{
    const ChannelLayout *specifier[2] = {&in, &out};
    quint32 size = 0;
    *status = AudioFormatService::getPropertyInfo(kFormatPropertyMatrixMixMap, sizeof(specifier), specifier, &size);
    if (*status != kFormatNoError)
        return {};
    std::vector<float> gains(size / sizeof(float), -1.0f);
    *status = AudioFormatService::getProperty(kFormatPropertyMatrixMixMap, sizeof(specifier), specifier, &size,
                                              gains.data());
    return gains;
}

} // namespace

TEST(AudioFormat, LabelNumbersAndNames)
{
    struct Case
    {
        quint32 label;
        const char *name;
    };
    const Case cases[] = {
        {kChannelLabelUnused, "Unused"},
        {kChannelLabelLeft, "Left"},
        {kChannelLabelRight, "Right"},
        {kChannelLabelLeftSurround, "Left Surround"},
        {kChannelLabelRightSurround, "Right Surround"},
        {kChannelLabelMono, "Mono"},
        {kChannelLabelUnknown, "Unknown"},
        {discreteChannelLabel(3), "Discrete 3"},
    };
    for (const Case &c : cases) {
        QString name;
        ChannelDescription description;
        description.channelLabel = c.label;
        quint32 size = sizeof(QString);
        EXPECT_EQ(AudioFormatService::getProperty(kFormatPropertyChannelName, sizeof(description), &description, &size,
                                                  &name),
                  kFormatNoError)
            << c.label;
        EXPECT_EQ(name, QString::fromLatin1(c.name));
    }
    EXPECT_EQ(quint32(kChannelLabelMono), 42u);
    EXPECT_EQ(discreteChannelLabel(5), 0x10005u);
}

TEST(AudioFormat, UnnamedLabelsAndBadSpecifiersAreRefused)
{
    ChannelDescription description;
    description.channelLabel = 999;
    QString name;
    quint32 size = sizeof(QString);
    EXPECT_EQ(
        AudioFormatService::getProperty(kFormatPropertyChannelName, sizeof(description), &description, &size, &name),
        kFormatUnknownFormatError);
    EXPECT_EQ(AudioFormatService::getProperty(kFormatPropertyChannelName, 4, &description, &size, &name),
              kFormatBadSpecifierSizeError);
    EXPECT_EQ(AudioFormatService::getPropertyInfo(0x41424344, 0, nullptr, &size), kFormatUnsupportedPropertyError);
}

TEST(AudioFormat, LayoutRecordsAndTags)
{
    EXPECT_EQ(channelLayoutByteSize(0), 12u);
    EXPECT_EQ(channelLayoutByteSize(2), 52u);
    const LayoutPtr fiveOne = layoutOfTag(kChannelLayoutTagMPEG_5_1_A);
    EXPECT_EQ(channelLabelsOfLayout(*fiveOne),
              (std::vector<quint32> {kChannelLabelLeft, kChannelLabelRight, kChannelLabelCenter, kChannelLabelLFEScreen,
                                     kChannelLabelLeftSurround, kChannelLabelRightSurround}));
    const LayoutPtr discrete = layoutOfTag(kChannelLayoutTagDiscreteInOrder | 3);
    EXPECT_EQ(channelLabelsOfLayout(*discrete),
              (std::vector<quint32> {discreteChannelLabel(0), discreteChannelLabel(1), discreteChannelLabel(2)}));
    LayoutPtr bitmap = layoutOfTag(kChannelLayoutTagUseChannelBitmap);
    bitmap->channelBitmap = channelBitForLabel(kChannelLabelLeft) | channelBitForLabel(kChannelLabelCenter);
    EXPECT_EQ(channelLabelsOfLayout(*bitmap), (std::vector<quint32> {kChannelLabelLeft, kChannelLabelCenter}));
    EXPECT_FALSE(channelLabelsOfLayoutTag(channelLayoutTag(999, 2)).has_value());
}

TEST(AudioFormat, MixMapsFollowSpeakerPositions)
{
    const LayoutPtr stereo = layoutOfTag(kChannelLayoutTagStereo);
    const LayoutPtr mono = layoutOfLabels({kChannelLabelMono});
    FormatStatus status = 0;

    const std::vector<float> down = mixMap(*stereo, *mono, &status);
    ASSERT_EQ(status, kFormatNoError);
    ASSERT_EQ(down.size(), 2u); // rows: inputs L, R; one output column
    EXPECT_NEAR(down[0], 0.5f, 1e-4);
    EXPECT_NEAR(down[1], 0.5f, 1e-4);

    const std::vector<float> up = mixMap(*mono, *stereo, &status);
    ASSERT_EQ(status, kFormatNoError);
    ASSERT_EQ(up.size(), 2u);
    EXPECT_NEAR(up[0], float(M_SQRT1_2), 1e-4);
    EXPECT_NEAR(up[1], float(M_SQRT1_2), 1e-4);

    // Swapped channel order maps left to left, right to right.
    const LayoutPtr swapped = layoutOfLabels({kChannelLabelRight, kChannelLabelLeft});
    const std::vector<float> swap = mixMap(*stereo, *swapped, &status);
    ASSERT_EQ(status, kFormatNoError);
    EXPECT_EQ(swap, (std::vector<float> {0, 1, 1, 0}));
}

TEST(AudioFormat, IdentityAndRefusedMixMaps)
{
    FormatStatus status = 0;
    const LayoutPtr discrete2 = layoutOfTag(kChannelLayoutTagDiscreteInOrder | 2);
    const LayoutPtr discrete3 = layoutOfTag(kChannelLayoutTagDiscreteInOrder | 3);
    EXPECT_EQ(mixMap(*discrete2, *discrete3, &status), (std::vector<float> {1, 0, 0, 0, 1, 0}));
    EXPECT_EQ(status, kFormatNoError);

    const LayoutPtr unknowns = layoutOfLabels({kChannelLabelUnknown, kChannelLabelUnknown});
    const LayoutPtr stereo = layoutOfTag(kChannelLayoutTagStereo);
    mixMap(*unknowns, *stereo, &status);
    EXPECT_EQ(status, kFormatUnsupportedLayoutError);

    const LayoutPtr twiceLeft = layoutOfLabels({kChannelLabelLeft, kChannelLabelLeft});
    mixMap(*twiceLeft, *stereo, &status);
    EXPECT_EQ(status, kFormatUnsupportedLayoutError);

    // Too little room for the map is refused, nothing is written past it.
    const ChannelLayout *specifier[2] = {stereo.get(), stereo.get()};
    float gains[2] = {-1, -1};
    quint32 size = sizeof(gains);
    EXPECT_EQ(AudioFormatService::getProperty(kFormatPropertyMatrixMixMap, sizeof(specifier), specifier, &size, gains),
              kFormatBadPropertySizeError);
    EXPECT_EQ(gains[0], -1.0f);
}
