#include "QLXSharedModern/Audio/QLXCMSampleBuffer.h"

#include "QLXSharedModern/Audio/Format/QLXAudioStreamBasicDescription.h"
#include "QLXSharedModern/Error/QLXAudioUtilsModernAdditions.h"

#include "Platform/Media/FormatDescription.h"
#include "Platform/Media/PixelBuffer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct SampleBufferTestPlanes
{
    std::vector<std::vector<float>> samples;
    plat::AudioPlaneList list;
    SampleBufferTestPlanes(quint32 channels, quint32 frames)
        : samples(channels, std::vector<float>(frames))
        , list(channels)
    {
        for (quint32 c = 0; c < channels; ++c) {
            for (quint32 f = 0; f < frames; ++f)
                samples[c][f] = float(c + 1) * 0.001f * float(f);
            list[c] = {1, frames * 4, samples[c].data()};
        }
    }
};

plat::SampleBufferPtr sampleBufferTestAudio(const plat::MediaTime &presentation)
{
    SampleBufferTestPlanes planes(2, 512);
    QLXAudioStreamBasicDescription format(2, 44100);
    return QLXCMSampleBuffer::createSampleBufferFromAudioBufferList(&planes.list, format, presentation);
}

} // namespace

TEST(SampleBufferConversion, BufferListBecomesSampleBufferAndBack)
{
    SampleBufferTestPlanes planes(2, 512);
    QLXAudioStreamBasicDescription format(2, 44100);
    const plat::MediaTime at = plat::MediaTime::make(3, 1);
    plat::SampleBufferPtr buffer = QLXCMSampleBuffer::createSampleBufferFromAudioBufferList(&planes.list, format, at);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->numSamples(), 512);
    EXPECT_EQ(buffer->duration().value(), 1);
    EXPECT_EQ(buffer->duration().timescale(), 44100);
    EXPECT_DOUBLE_EQ(buffer->presentationTimeStamp().seconds(), 3.0);
    EXPECT_FALSE(buffer->timing().decodeTimeStamp.isValid());

    plat::SampleBufferPtr block;
    plat::ErrorPtr error;
    EXPECT_EQ(QLXCMSampleBuffer::createAudioBufferListFromCMSampleBuffer(buffer, nullptr, &error), nullptr);
    EXPECT_EQ(error->localizedDescription(),
              "You must specify an outBlockBuffer, otherwise you're setting yourself up for a memory leak");
    plat::AudioPlaneList *list = QLXCMSampleBuffer::createAudioBufferListFromCMSampleBuffer(buffer, &block, &error);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(block, buffer);
    ASSERT_EQ(list->count(), 2u);
    EXPECT_EQ((*list)[1].byteSize, 2048u);
    EXPECT_FLOAT_EQ(static_cast<const float *>((*list)[1].data)[100], planes.samples[1][100]);
    QLXCMSampleBuffer::freeAudioBufferList(list);

    planes.list[1].data = nullptr;
    EXPECT_FALSE(QLXCMSampleBuffer::createSampleBufferFromAudioBufferList(&planes.list, format, &error));
    EXPECT_EQ(error->localizedDescription(), "Data for channel 1 is nil, cannot convert");
    EXPECT_FALSE(QLXCMSampleBuffer::isAudioBufferListValid(nullptr, &error));
    EXPECT_EQ(error->localizedDescription(), "The ABL is nil, cannot convert");
}

TEST(SampleBufferConversion, RetimedCopiesLeaveDurationsAndSourceAlone)
{
    plat::SampleBufferPtr source = sampleBufferTestAudio(plat::MediaTime::make(5, 1));
    ASSERT_TRUE(source);
    plat::SampleBufferPtr earlier = QLXCMSampleBuffer::subtractTime(plat::MediaTime::make(2, 1), source);
    ASSERT_TRUE(earlier);
    EXPECT_DOUBLE_EQ(earlier->presentationTimeStamp().seconds(), 3.0);
    EXPECT_FALSE(earlier->timing().decodeTimeStamp.isValid());
    EXPECT_EQ(earlier->duration(), source->duration());
    EXPECT_DOUBLE_EQ(source->presentationTimeStamp().seconds(), 5.0);

    plat::SampleBufferPtr doubled = QLXCMSampleBuffer::multiplySampleBuffer(source, 2.0);
    ASSERT_TRUE(doubled);
    EXPECT_DOUBLE_EQ(doubled->presentationTimeStamp().seconds(), 10.0);
    EXPECT_EQ(doubled->duration(), source->duration());

    plat::SampleBufferPtr replaced = QLXCMSampleBuffer::createCopyOf(source, plat::MediaTime::make(7, 1),
                                                                     plat::MediaTime::make(6, 1));
    ASSERT_TRUE(replaced);
    EXPECT_DOUBLE_EQ(replaced->presentationTimeStamp().seconds(), 7.0);
    EXPECT_DOUBLE_EQ(replaced->timing().decodeTimeStamp.seconds(), 6.0);

    plat::ErrorPtr error;
    EXPECT_FALSE(QLXCMSampleBuffer::createCopyOf(source, &error, nullptr));
    EXPECT_EQ(error->localizedDescription(), "Callback handler is not optional");
}

TEST(SampleBufferConversion, DescriptionsAndWrappedPixelBuffers)
{
    plat::SampleBufferPtr audio = sampleBufferTestAudio(plat::MediaTime::zero());
    EXPECT_EQ(QLXCMSampleBuffer::describeSampleBufferShort(audio), "lpcm, 2 ch, 44100 Hz");
    EXPECT_TRUE(QLXCMSampleBuffer::describeSampleBuffer(audio).startsWith("Type: Audio, # samples: 512, lpcm, 2 ch,"));
    EXPECT_FALSE(QLXCMSampleBuffer::isVideoSampleBuffer(audio));

    plat::ErrorPtr error;
    EXPECT_FALSE(QLXCMSampleBuffer::wrapImageBufferInCMSampleBuffer(nullptr, nullptr, &error));
    EXPECT_TRUE(error->localizedDescription().startsWith("Quite difficult to wrap nil"));
    auto pixels = plat::PixelBuffer::create(64, 32, plat::kPixelFormat32BGRA);
    ASSERT_TRUE(pixels);
    plat::SampleBuffer::Timing timing;
    timing.presentationTimeStamp = plat::MediaTime::make(1, 30);
    plat::SampleBufferPtr video = QLXCMSampleBuffer::wrapImageBufferInCMSampleBuffer(pixels, &timing, &error);
    ASSERT_TRUE(video);
    EXPECT_TRUE(QLXCMSampleBuffer::isVideoSampleBuffer(video));
    EXPECT_EQ(video->imageBuffer(), pixels);
    EXPECT_TRUE(QLXCMSampleBuffer::describeSampleBuffer(video).startsWith("Type: Video, # samples: 1, 64 x 32, "));
}

TEST(SampleBufferConversion, StatusErrorsAndSampleOperations)
{
    plat::ErrorPtr error;
    EXPECT_TRUE(QLXAudioUtilsModernAdditions::checkError(0, &error, "unused"));
    EXPECT_FALSE(error);
    EXPECT_FALSE(QLXAudioUtilsModernAdditions::checkError(-50, &error, "Cannot set the rate"));
    EXPECT_EQ(error->localizedDescription(), "Cannot set the rate, -50");
    EXPECT_FALSE(QLXAudioUtilsModernAdditions::checkError(
        QLXAudioUtilsModernAdditions::kAudioHardwareExclusiveAccessStatus, &error, "start"));
    EXPECT_EQ(error->localizedDescription(),
              "some other application already has exclusive access to the device (start), -536870203");

    SampleBufferTestPlanes planes(2, 4);
    QLXAudioUtilsModernAdditions::setBufferListToValue(planes.list, 0.5f);
    planes.samples[1][0] = -0.5f;
    EXPECT_FLOAT_EQ(QLXAudioUtilsModernAdditions::inefficientVolume(planes.list), (0.5f + 0.25f) / 2.0f);
}
