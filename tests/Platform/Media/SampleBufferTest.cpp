#include "Platform/Media/SampleBuffer.h"

#include "Platform/Foundation/Exception.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using plat::MediaTime;
using plat::SampleBuffer;

SampleBuffer::Timing timingAt(std::int64_t frame)
{
    return {MediaTime::make(1, 30), MediaTime::make(frame, 30), MediaTime::invalid()};
}

TEST(SampleBufferTest, VideoSampleDescribesItsImage)
{
    const plat::PixelBufferPtr image = plat::PixelBuffer::create(64, 32, plat::kPixelFormat32BGRA);
    const plat::SampleBufferPtr sample = SampleBuffer::createForImageBuffer(image, timingAt(3));
    ASSERT_TRUE(sample);
    EXPECT_TRUE(sample->formatDescription()->isVideo());
    EXPECT_EQ(sample->formatDescription()->dimensions(), QSize(64, 32));
    EXPECT_EQ(sample->formatDescription()->mediaSubType(), plat::kPixelFormat32BGRA);
    EXPECT_EQ(sample->presentationTimeStamp(), MediaTime::make(3, 30));
    EXPECT_EQ(sample->decodeTimeStamp(), MediaTime::make(3, 30));
    EXPECT_EQ(sample->numSamples(), 1);
    EXPECT_EQ(sample->imageBuffer(), image);
}

TEST(SampleBufferTest, CopyWithNewTimingSharesTheSamples)
{
    const plat::PixelBufferPtr image = plat::PixelBuffer::create(8, 8, plat::kPixelFormat422YpCbCr8);
    const plat::SampleBufferPtr sample = SampleBuffer::createForImageBuffer(image, timingAt(1));
    sample->setAttachment(QStringLiteral("DisplayImmediately"), true);
    const plat::SampleBufferPtr retimed = sample->copyWithNewTiming(timingAt(10));
    EXPECT_EQ(retimed->imageBuffer(), image);
    EXPECT_EQ(retimed->formatDescription(), sample->formatDescription());
    EXPECT_EQ(retimed->presentationTimeStamp(), MediaTime::make(10, 30));
    EXPECT_EQ(sample->presentationTimeStamp(), MediaTime::make(1, 30));
    EXPECT_TRUE(retimed->attachment(QStringLiteral("DisplayImmediately")).toBool());

    const auto format = plat::FormatDescription::audioDescription(48000, 2,
                                                                  plat::FormatDescription::AudioSampleFormat::Float32);
    const QByteArray audio(480 * 8, '\1');
    const plat::SampleBufferPtr sound = SampleBuffer::createForAudio(audio, 480, format, timingAt(0));
    ASSERT_TRUE(sound);
    const plat::SampleBufferPtr later = sound->copyWithNewTiming(timingAt(5));
    EXPECT_EQ(later->audioData().constData(), sound->audioData().constData()); // the same bytes, not a copy
    EXPECT_EQ(later->numSamples(), 480);
}

TEST(SampleBufferTest, InconsistentContentsAreRefused)
{
    plat::ErrorPtr error;
    EXPECT_FALSE(SampleBuffer::createForImageBuffer(nullptr, timingAt(0), nullptr, &error));
    EXPECT_TRUE(error);

    const plat::PixelBufferPtr image = plat::PixelBuffer::create(8, 8, plat::kPixelFormat32BGRA);
    const auto wrongSize = plat::FormatDescription::videoDescription(plat::kPixelFormat32BGRA, 16, 8);
    error.reset();
    EXPECT_FALSE(SampleBuffer::createForImageBuffer(image, timingAt(0), wrongSize, &error));
    EXPECT_TRUE(error);

    const auto stereo = plat::FormatDescription::audioDescription(
        44100, 2, plat::FormatDescription::AudioSampleFormat::SignedInt16);
    ASSERT_TRUE(stereo);
    EXPECT_EQ(stereo->bytesPerFrame(), 4);
    error.reset();
    EXPECT_FALSE(SampleBuffer::createForAudio(QByteArray(10, '\0'), 4, stereo, timingAt(0), &error));
    EXPECT_TRUE(error);
    error.reset();
    EXPECT_FALSE(plat::FormatDescription::audioDescription(0, 2, plat::FormatDescription::AudioSampleFormat::Float32,
                                                           true, &error));
    EXPECT_TRUE(error);
}

TEST(SampleBufferTest, AudioByteCountsThatOverflowAreRefused)
{
    // 4 bytes a frame: 2^62 + 1 frames would need 2^64 + 4 bytes, which a
    // 64-bit count wraps to the 4 bytes given.
    const auto mono = plat::FormatDescription::audioDescription(48000, 1,
                                                                plat::FormatDescription::AudioSampleFormat::Float32);
    ASSERT_TRUE(mono);
    const std::int64_t wrapping = (std::int64_t(1) << 62) + 1;
    const auto planar = plat::FormatDescription::audioDescription(
        48000, 2, plat::FormatDescription::AudioSampleFormat::Float32, false);
    ASSERT_TRUE(planar);
    const struct
    {
        plat::FormatDescriptionPtr format;
        std::int64_t sampleCount;
        QByteArray data;
    } cases[] = {
        {mono, wrapping, QByteArray(4, '\0')},
        {mono, INT64_MAX, QByteArray(4, '\0')},
        {planar, (std::int64_t(1) << 61) + 1, QByteArray(8, '\0')}, // 4 bytes x 2 planes
    };
    for (const auto &c : cases) {
        plat::ErrorPtr error;
        EXPECT_FALSE(SampleBuffer::createForAudio(c.data, c.sampleCount, c.format, timingAt(0), &error))
            << c.sampleCount;
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), SampleBuffer::kInvalidSampleBuffer);
    }
}

TEST(SampleBufferTest, TheConstructorChecksLikeTheFactories)
{
    const plat::PixelBufferPtr image = plat::PixelBuffer::create(8, 8, plat::kPixelFormat32BGRA);
    const auto video = plat::FormatDescription::videoDescriptionForImageBuffer(*image);
    const auto stereo = plat::FormatDescription::audioDescription(
        44100, 2, plat::FormatDescription::AudioSampleFormat::SignedInt16);
    const auto contents = [](plat::FormatDescriptionPtr format, plat::PixelBufferPtr imageBuffer, QByteArray audio,
                             std::int64_t count) {
        SampleBuffer::Contents made;
        made.formatDescription = std::move(format);
        made.imageBuffer = std::move(imageBuffer);
        made.audioData = std::move(audio);
        made.sampleCount = count;
        return made;
    };
    const SampleBuffer::Contents refused[] = {
        contents(nullptr, image, {}, 1), // no format
        contents(video, nullptr, {}, 1), // no image
        contents(video, image, QByteArray(4, '\0'), 1), // a picture with sound
        contents(stereo, nullptr, QByteArray(10, '\0'), 4), // 16 bytes needed
        contents(stereo, image, QByteArray(16, '\0'), 4), // sound with a picture
        contents(stereo, nullptr, QByteArray(4, '\0'), (std::int64_t(1) << 62) + 1), // wraps to 4 bytes
    };
    for (const SampleBuffer::Contents &bad : refused) {
        EXPECT_FALSE(SampleBuffer::validateContents(bad));
        try {
            SampleBuffer buffer(bad);
            ADD_FAILURE() << "made " << buffer.description().toStdString();
        } catch (const plat::Exception &exception) {
            EXPECT_EQ(exception.name(), SampleBuffer::kInvalidSampleBufferException);
        }
    }
    const SampleBuffer sound(contents(stereo, nullptr, QByteArray(16, '\0'), 4));
    EXPECT_EQ(sound.numSamples(), 4);
    const SampleBuffer picture(contents(video, image, {}, 1));
    EXPECT_EQ(picture.imageBuffer(), image);
}

} // namespace
