#include "Platform/Media/ImageGenerator.h"
#include "tests/support/FFmpegCommand.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>

namespace {

// 4 s at 10 frames per second, 64x48, a key frame every 3 s; every second is
// one grey level brighter: 60 x the whole second.
QString makeGreyStepMovie(const QTemporaryDir &folder)
{
    const QString path = folder.filePath(QStringLiteral("steps.mp4"));
    ffmpegcommand::runOrFail({"-f", "lavfi", "-i", "nullsrc=s=64x48:r=10:d=4,format=gray,geq=lum=60*floor(T)", "-c:v",
                              "libx264", "-preset", "ultrafast", "-g", "30", "-pix_fmt", "yuv420p", path});
    return path;
}

int greenOfCentre(const plat::PixelBufferPtr &buffer)
{
    buffer->lockBaseAddress(plat::PixelBuffer::LockFlags::ReadOnly);
    const std::uint8_t *pixel = buffer->baseAddress() + buffer->bytesPerRow() * std::size_t(buffer->height() / 2)
                                + std::size_t(buffer->width() / 2) * 4;
    const int green = pixel[1];
    buffer->unlockBaseAddress(plat::PixelBuffer::LockFlags::ReadOnly);
    return green;
}

// The grey drawn in that second (full-range grey through limited-range YUV and back).
int expectedGrey(int second) { return 60 * second; }

TEST(ImageGeneratorTest, OnePassBatchGivesTheFrameShownAtEachTime)
{
    QTemporaryDir folder;
    const QString path = makeGreyStepMovie(folder);
    plat::ErrorPtr error;
    auto generator = plat::ImageGenerator::generatorForTrack(path, 0, &error);
    ASSERT_TRUE(generator) << (error ? error->description().toStdString() : "");
    generator->setMaximumSize(QSize(32, 32));
    struct Delivered
    {
        plat::MediaTime requested;
        plat::MediaTime actual;
        int grey;
        QSize size;
    };
    std::mutex mutex;
    std::vector<Delivered> delivered;
    std::vector<plat::MediaTime> times;
    for (int second : {4, 0, 1, 2, 3})
        times.push_back(plat::MediaTime::make(second, 1));
    times.push_back(plat::MediaTime::make(25, 10));
    generator->generateImagesAsynchronouslyForTimes(
        times, [&](const plat::MediaTime &requested, const plat::PixelBufferPtr &image, const plat::MediaTime &actual,
                   plat::ImageGenerator::Result result, const plat::ErrorPtr &) {
            ASSERT_EQ(result, plat::ImageGenerator::Result::Succeeded);
            std::lock_guard lock(mutex);
            delivered.push_back({requested, actual, greenOfCentre(image), QSize(image->width(), image->height())});
        });
    generator->waitUntilDone();
    ASSERT_EQ(delivered.size(), 6u);
    const double expectedSeconds[] = {0, 1, 2, 2.5, 3, 4};
    for (std::size_t i = 0; i < delivered.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(delivered[i].requested.seconds(), expectedSeconds[i]);
        // The end of the movie shows its last frame (3.9 s).
        const int second = std::min(3, static_cast<int>(expectedSeconds[i]));
        EXPECT_NEAR(delivered[i].grey, expectedGrey(second), 6);
        EXPECT_LE(delivered[i].actual.seconds(), expectedSeconds[i] + 1e-9);
        EXPECT_EQ(delivered[i].size, QSize(32, 24));
    }
    // One pass: a seek to start and one past the key frame at 3 s.
    EXPECT_LE(generator->seekCount(), 2);
    EXPECT_LE(generator->decodedFrameCount(), 40 + 3);
}

TEST(ImageGeneratorTest, CancellingFromTheHandlerCancelsTheRest)
{
    QTemporaryDir folder;
    const QString path = makeGreyStepMovie(folder);
    auto generator = plat::ImageGenerator::generatorForTrack(path, 0);
    ASSERT_TRUE(generator);
    std::vector<plat::ImageGenerator::Result> results;
    generator->generateImagesAsynchronouslyForTimes(
        {plat::MediaTime::make(0, 1), plat::MediaTime::make(1, 1), plat::MediaTime::make(2, 1)},
        [&](const plat::MediaTime &, const plat::PixelBufferPtr &, const plat::MediaTime &,
            plat::ImageGenerator::Result result, const plat::ErrorPtr &) {
            results.push_back(result);
            generator->cancelAllImageGeneration();
        });
    generator->waitUntilDone();
    EXPECT_EQ(results, (std::vector<plat::ImageGenerator::Result> {plat::ImageGenerator::Result::Succeeded,
                                                                   plat::ImageGenerator::Result::Cancelled,
                                                                   plat::ImageGenerator::Result::Cancelled}));
    // A single picture afterwards still works, and a sound or missing track is refused.
    plat::MediaTime actual;
    EXPECT_TRUE(generator->copyImageAtTime(plat::MediaTime::make(3, 1), &actual));
    EXPECT_NEAR(actual.seconds(), 3.0, 1e-9);
    plat::ErrorPtr error;
    EXPECT_FALSE(plat::ImageGenerator::generatorForTrack(path, 1, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), plat::ImageGenerator::kCannotOpenMovie);
}

} // namespace
