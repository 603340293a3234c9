#include "QLXSharedModern/Audio/Mixers/QLXMatrixMixMap.h"

#include "QLXSharedModern/Audio/Format/QLXAudioChannelLayout.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

struct MixMapLayoutFree
{
    void operator()(plat::audio::ChannelLayout *layout) const { std::free(layout); }
};
using MixMapLayoutPtr = std::unique_ptr<plat::audio::ChannelLayout, MixMapLayoutFree>;

MixMapLayoutPtr mixMapLayout(std::initializer_list<quint32> labels)
{
    MixMapLayoutPtr layout(plat::audio::allocateChannelLayout(labels.size()));
    quint32 i = 0;
    for (quint32 label : labels)
        layout->channelDescriptions[i++].channelLabel = label;
    return layout;
}

struct MixMapRecordingMixer
{
    std::vector<std::tuple<float, quint32, quint32>> calls;
    bool setCrosspointVolume(float gain, quint32 input, quint32 output, plat::ErrorPtr *)
    {
        calls.emplace_back(gain, input, output);
        return output != 0;
    }
};

} // namespace

TEST(MatrixMixMapDefault, LabelRulesTable)
{
    constexpr quint32 d0 = 0x10000, d1 = 0x10001, d2 = 0x10002;
    struct Case
    {
        std::vector<quint32> in, out;
        std::vector<float> gains;
    };
    const Case cases[] = {
        {{42}, {1, 2}, {1, 1}},
        {{1, 2}, {1, 2}, {1, 0, 0, 1}},
        {{2, 1}, {1, 2}, {1, 0, 0, 1}},
        {{d1, d0}, {d0, d1}, {0, 1, 1, 0}},
        {{0, 42}, {d0, d1}, {0, 0, 1, 1}},
        {{d0, d1, d2}, {d0, d1}, {1, 0, 0, 1, 0, 0}},
        {{42}, {0, 42}, {0, 1}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(QLXMatrixMixMap::defaultMixMap(c.in, c.out), c.gains);
}

TEST(MatrixMixMapCreate, DiscreteMappingFromLayoutsAndRangeChecks)
{
    QLXMatrixMixMap map;
    plat::ErrorPtr error;
    auto stereo = mixMapLayout({0x10001, 0x10000});
    EXPECT_FALSE(map.createMixMap(nullptr, stereo.get(), &error));
    EXPECT_EQ(error->localizedDescription(), "input channel layout cannot be nil");
    EXPECT_FALSE(map.createMixMap(stereo.get(), nullptr, &error));
    EXPECT_EQ(error->localizedDescription(), "output channel layout cannot be nil");

    auto out = mixMapLayout({0x10000, 0x10001});
    ASSERT_TRUE(map.createMixMap(stereo.get(), out.get(), &error));
    EXPECT_EQ(map.inputChannels(), 2u);
    EXPECT_EQ(map.outputChannels(), 2u);
    EXPECT_EQ(map.crosspointVolumeForInputChannel(0, 1), 1.0f);
    EXPECT_EQ(map.crosspointVolumeForInputChannel(0, 0), 0.0f);
    error.reset();
    EXPECT_EQ(map.crosspointVolumeForInputChannel(2, 0, &error), 0.0f);
    EXPECT_EQ(error->localizedDescription(), "Input channel 2 out of range, must be < 2");
    EXPECT_EQ(map.crosspointVolumeForInputChannel(0, 5, &error), 0.0f);
    EXPECT_EQ(error->localizedDescription(), "Output channel 5 out of range, must be < 2");

    auto monoIn = mixMapLayout({42});
    auto twoOut = mixMapLayout({0x10000, 0x10001});
    ASSERT_TRUE(map.createMixMap(monoIn.get(), twoOut.get()));
    EXPECT_EQ(map.gains(), (std::vector<float> {1, 1}));

    map.deallocateMixMap();
    EXPECT_EQ(map.inputChannels(), 0u);
    EXPECT_EQ(map.crosspointVolumeForInputChannel(0, 0, &error), 0.0f);
}

TEST(MatrixMixMapText, DescriptionsAndApplyingEveryCrosspoint)
{
    QLXMatrixMixMap map;
    auto in = mixMapLayout({1, 2});
    auto out = mixMapLayout({1, 2});
    ASSERT_TRUE(map.createMixMap(in.get(), out.get()));
    EXPECT_EQ(map.channelDescription(), "1.00 0.00 \r\n0.00 1.00 \r\n");
    EXPECT_EQ(map.description(), "<QLXMatrixMixMap: inputChannels=2, outputChannels=2>");

    MixMapRecordingMixer mixer;
    map.applyToMixer(mixer);
    ASSERT_EQ(mixer.calls.size(), 4u);
    EXPECT_EQ(mixer.calls[0], std::make_tuple(1.0f, 0u, 0u));
    EXPECT_EQ(mixer.calls[1], std::make_tuple(0.0f, 0u, 1u));
    EXPECT_EQ(mixer.calls[3], std::make_tuple(1.0f, 1u, 1u));
}

TEST(MatrixMixMapCreate, ChannelMappingLayoutFeedsTheChosenOutputs)
{
    // A stereo input mapped crosswise onto a four-channel discrete encoding
    // layout: input 0 feeds output 3, input 1 feeds output 0.
    auto mapping = QLXAudioChannelLayout::discreteChannelLayoutFor(2);
    ASSERT_TRUE(mapping->setAllChannelLabelAtIndex(0, 0x10003));
    ASSERT_TRUE(mapping->setAllChannelLabelAtIndex(1, 0x10000));
    auto encoding = QLXAudioChannelLayout::discreteChannelLayoutFor(4);
    auto map = QLXMatrixMixMap::mixMapFrom(mapping.get(), encoding.get());
    ASSERT_TRUE(map);
    EXPECT_EQ(map->gains(), (std::vector<float> {0, 0, 0, 1, 1, 0, 0, 0}));

    plat::ErrorPtr error;
    EXPECT_FALSE(QLXMatrixMixMap::mixMapFrom(nullptr, encoding.get(), &error));
    EXPECT_EQ(error->localizedDescription(), "input channel layout cannot be nil");
}
