// Volume ramps of a sound track: interpolation, holding, replacement, and the
// fade-in, level and fade-out of a segment at half volume.
#include "Platform/Media/AudioMix.h"

#include <gtest/gtest.h>

namespace {

plat::MediaTime mixSeconds(double seconds) { return plat::MediaTime::makeWithSeconds(seconds, 600); }

plat::MediaTimeRange mixRange(double start, double end)
{
    return plat::MediaTimeRange::makeFromTimeToTime(mixSeconds(start), mixSeconds(end));
}

} // namespace

TEST(AudioMixTest, RampsInterpolateAndHold)
{
    plat::AudioMixInputParameters parameters(3);
    // Fade in over a second, hold, fade out over two, at volume 0.5, from 4 s.
    parameters.setVolumeRamp(0.0f, 0.5f, mixRange(12, 14));
    parameters.setVolumeRamp(0.0f, 0.5f, mixRange(4, 5)); // set out of order
    parameters.setVolumeRamp(0.5f, 0.5f, mixRange(5, 12));
    parameters.setVolumeRamp(0.5f, 0.0f, mixRange(12, 14)); // replaces the first
    ASSERT_EQ(parameters.volumeRamps().size(), 3u);
    const std::vector<std::pair<double, float>> expected = {{0.0, 1.0f},  {3.99, 1.0f}, {4.0, 0.0f},  {4.5, 0.25f},
                                                            {5.0, 0.5f},  {11.9, 0.5f}, {12.0, 0.5f}, {13.0, 0.25f},
                                                            {14.0, 0.0f}, {100.0, 0.0f}};
    for (const auto &[time, volume] : expected) {
        SCOPED_TRACE(time);
        EXPECT_NEAR(parameters.volumeAtTime(mixSeconds(time)), volume, 1e-4);
    }
    const auto ramp = parameters.volumeRampForTime(mixSeconds(12));
    ASSERT_TRUE(ramp);
    EXPECT_EQ(ramp->startVolume, 0.5f);
    EXPECT_EQ(ramp->endVolume, 0.0f);
    EXPECT_EQ(ramp->timeRange, mixRange(12, 14));
    EXPECT_FALSE(parameters.volumeRampForTime(mixSeconds(14)));
    EXPECT_FALSE(parameters.volumeRampForTime(mixSeconds(3)));

    // A volume set at a time holds until the next change.
    parameters.setVolume(0.3f, mixSeconds(20));
    EXPECT_NEAR(parameters.volumeAtTime(mixSeconds(19)), 0.0f, 1e-6);
    EXPECT_NEAR(parameters.volumeAtTime(mixSeconds(25)), 0.3f, 1e-6);
    EXPECT_TRUE(parameters.volumeRampForTime(mixSeconds(20)));
    parameters.setVolume(0.6f, mixSeconds(20));
    EXPECT_NEAR(parameters.volumeAtTime(mixSeconds(25)), 0.6f, 1e-6);
    EXPECT_EQ(parameters.volumeRamps().size(), 4u);

    // Ranges that are not finite are ignored.
    parameters.setVolumeRamp(0.1f, 0.1f, plat::MediaTimeRange::invalid());
    parameters.setVolume(0.1f, plat::MediaTime::positiveInfinity());
    EXPECT_EQ(parameters.volumeRamps().size(), 4u);
}

TEST(AudioMixTest, TracksWithoutParametersPlayAtFullVolume)
{
    plat::AudioMix mix;
    mix.inputParameters.emplace_back(1);
    mix.inputParameters.back().setVolume(0.0f, plat::MediaTime::zero());
    mix.inputParameters.emplace_back(2);
    mix.inputParameters.back().setVolumeRamp(1.0f, 0.0f, mixRange(0, 2));
    EXPECT_EQ(mix.volumeAtTime(1, mixSeconds(1)), 0.0f);
    EXPECT_NEAR(mix.volumeAtTime(2, mixSeconds(1)), 0.5f, 1e-6);
    EXPECT_EQ(mix.volumeAtTime(9, mixSeconds(1)), 1.0f);
    ASSERT_NE(mix.parametersForTrack(2), nullptr);
    EXPECT_EQ(mix.parametersForTrack(2)->trackID(), 2);
    EXPECT_EQ(mix.parametersForTrack(3), nullptr);
}
