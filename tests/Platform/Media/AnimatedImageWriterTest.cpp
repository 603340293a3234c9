#include "Platform/Media/AnimatedImageWriter.h"
#include "Platform/Media/ImageGenerator.h"

#include "tests/Platform/Media/AnimatedImageProbe.h"
#include "tests/Platform/Media/SyntheticMedia.h"
#include "tests/support/FFmpegCommand.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace {

using plat::AnimatedImageWriter;

QStringList filesIn(const QTemporaryDir &folder)
{
    return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

TEST(AnimatedImageWriterTest, DelaysAsEachFormatStoresThem)
{
    QTemporaryDir folder;
    struct Case
    {
        AnimatedImageWriter::Format format;
        double delay;
        int centiseconds;
        std::pair<int, int> fraction;
    };
    const std::vector<Case> cases = {
        {AnimatedImageWriter::Format::GIF, double(1.0f / 5.0f), 20, {1, 5}},
        {AnimatedImageWriter::Format::GIF, double(1.0f / 15.0f), 7, {1, 15}},
        {AnimatedImageWriter::Format::APNG, double(1.0f / 15.0f), 7, {1, 15}},
        {AnimatedImageWriter::Format::APNG, 0.004, 1, {1, 250}},
    };
    int n = 0;
    for (const Case &c : cases) {
        const QString path = folder.filePath(QStringLiteral("d%1").arg(n++));
        auto writer = AnimatedImageWriter::create(path, c.format, c.delay);
        ASSERT_TRUE(writer);
        EXPECT_EQ(writer->gifDelayCentiseconds(), c.centiseconds) << c.delay;
        EXPECT_EQ(writer->apngDelay(), c.fraction) << c.delay;
    }
    plat::ErrorPtr error;
    EXPECT_FALSE(AnimatedImageWriter::create(folder.filePath("x"), AnimatedImageWriter::Format::GIF, 0.0, &error));
    EXPECT_FALSE(AnimatedImageWriter::create(folder.filePath("x"), AnimatedImageWriter::Format::GIF, NAN, &error));
    EXPECT_EQ(filesIn(folder), QStringList()) << "unfinished writers leave nothing";
}

TEST(AnimatedImageWriterTest, NeverReplacesAFile)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("out.gif"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("mine");
    }
    plat::ErrorPtr error;
    EXPECT_FALSE(AnimatedImageWriter::create(path, AnimatedImageWriter::Format::GIF, 0.2, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), AnimatedImageWriter::kFileExists);

    // A file that appears while the animation is written is kept too.
    const QString later = folder.filePath(QStringLiteral("later.png"));
    auto writer = AnimatedImageWriter::create(later, AnimatedImageWriter::Format::APNG, 0.2, &error);
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer->addImage(syntheticmedia::flatFrame(16, 8, 1, 2, 3), &error));
    {
        QFile file(later);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("theirs");
    }
    error.reset();
    EXPECT_FALSE(writer->finish(&error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), AnimatedImageWriter::kFileExists);
    QFile kept(later);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("theirs"));
    EXPECT_EQ(filesIn(folder), QStringList({"later.png", "out.gif"}));
}

TEST(AnimatedImageWriterTest, PicturesMustKeepTheirSizeAndAFileNeedsOne)
{
    QTemporaryDir folder;
    plat::ErrorPtr error;
    auto writer = AnimatedImageWriter::create(folder.filePath("a.gif"), AnimatedImageWriter::Format::GIF, 0.1);
    ASSERT_TRUE(writer->addImage(syntheticmedia::flatFrame(16, 8, 1, 2, 3), &error));
    EXPECT_FALSE(writer->addImage(syntheticmedia::flatFrame(8, 16, 1, 2, 3), &error));
    writer->abort();
    auto empty = AnimatedImageWriter::create(folder.filePath("b.gif"), AnimatedImageWriter::Format::GIF, 0.1);
    EXPECT_FALSE(empty->finish(&error));
    EXPECT_EQ(filesIn(folder), QStringList());
}

TEST(AnimatedImageWriterTest, FlatPicturesInARowAllShow)
{
    // Each picture has a palette of its own; a flat picture after another must
    // not be taken for "unchanged".
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("flat.gif"));
    auto writer = AnimatedImageWriter::create(path, AnimatedImageWriter::Format::GIF, 0.5);
    const std::vector<std::array<std::uint8_t, 3>> colours = {{0, 128, 0}, {200, 128, 96}, {0, 128, 0}, {250, 0, 0}};
    for (const auto &c : colours)
        ASSERT_TRUE(writer->addImage(syntheticmedia::flatFrame(8, 8, c[2], c[1], c[0]))); // BGR order
    ASSERT_TRUE(writer->finish());
    const auto facts = animatedprobe::readFile(path);
    EXPECT_EQ(facts.gifDelays, std::vector<int>(4, 50));
    EXPECT_EQ(facts.loopCount, 0);
    const auto pictures = animatedprobe::decodePictures(path, 8, 8);
    ASSERT_EQ(pictures.size(), colours.size());
    for (std::size_t i = 0; i < colours.size(); ++i) {
        QByteArray expected;
        for (int p = 0; p < 64; ++p)
            expected.append(reinterpret_cast<const char *>(colours[i].data()), 3);
        EXPECT_LT(animatedprobe::meanDifference(pictures[i], expected), 2.0) << i;
    }
}

TEST(AnimatedImageWriterTest, WritesThroughItsOwnDescriptorAndGivesTheUmasksMode)
{
    QTemporaryDir folder;
    const mode_t previousMask = ::umask(027);
    for (const auto &[name, format] : {std::pair {QStringLiteral("m.gif"), AnimatedImageWriter::Format::GIF},
                                       std::pair {QStringLiteral("m.png"), AnimatedImageWriter::Format::APNG}}) {
        const QString path = folder.filePath(name);
        auto writer = AnimatedImageWriter::create(path, format, 0.1);
        ASSERT_TRUE(writer);
        ASSERT_TRUE(writer->addImage(syntheticmedia::flatFrame(8, 8, 10, 20, 30)));
        ASSERT_TRUE(writer->addImage(syntheticmedia::flatFrame(8, 8, 30, 20, 10)));
        ASSERT_TRUE(writer->finish());
        struct stat status
        {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0640u) << qPrintable(name);
        EXPECT_EQ(animatedprobe::decodePictures(path, 8, 8).size(), 2u) << qPrintable(name);
    }
    ::umask(previousMask);

    // A link put in the temporary file's place is not followed, moved or removed.
    const QString victim = folder.filePath(QStringLiteral("victim.txt"));
    {
        QFile file(victim);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("victim");
    }
    ASSERT_TRUE(QFile::setPermissions(victim, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    const QString path = folder.filePath(QStringLiteral("swapped.gif"));
    auto writer = AnimatedImageWriter::create(path, AnimatedImageWriter::Format::GIF, 0.1);
    ASSERT_TRUE(writer);
    const QStringList temporaries =
        QDir(folder.path()).entryList({QStringLiteral(".swapped.gif.*")}, QDir::Files | QDir::Hidden);
    ASSERT_EQ(temporaries.size(), 1);
    const QString temporary = folder.filePath(temporaries.first());
    ASSERT_TRUE(QFile::remove(temporary));
    ASSERT_TRUE(QFile::link(victim, temporary));
    ASSERT_TRUE(writer->addImage(syntheticmedia::flatFrame(8, 8, 10, 20, 30)));
    plat::ErrorPtr error;
    EXPECT_FALSE(writer->finish(&error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), AnimatedImageWriter::kCannotWrite);
    QFile kept(victim);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("victim"));
    EXPECT_EQ(kept.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    EXPECT_TRUE(QFileInfo(temporary).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(path));
}

QString makeMovie(const QTemporaryDir &folder, const QString &name, const QString &filter, const QStringList &codec)
{
    const QString path = folder.filePath(name);
    ffmpegcommand::runOrFail(QStringList {"-f", "lavfi", "-i", filter} + codec + QStringList {path});
    return path;
}

int redAt(const plat::PixelBufferPtr &buffer, int x, int y)
{
    buffer->lockBaseAddress(plat::PixelBuffer::LockFlags::ReadOnly);
    const int red = buffer->baseAddress()[buffer->bytesPerRow() * std::size_t(y) + std::size_t(x) * 4 + 2];
    buffer->unlockBaseAddress(plat::PixelBuffer::LockFlags::ReadOnly);
    return red;
}

TEST(ImageGeneratorTransformTest, ToleranceTakesANearFrameAfterTheTime)
{
    // Frames at 0, 1/3, 2/3 s (timescale 1000 rounds them to 0.333 and
    // 0.667); frame n is red 80 x n.
    QTemporaryDir folder;
    const QString path = makeMovie(folder, "thirds.mov", "nullsrc=s=16x16:r=3:d=1,format=gbrp,geq=r=80*N:g=0:b=0",
                                   {"-c:v", "png", "-video_track_timescale", "1000"});
    auto generator = plat::ImageGenerator::generatorForTrack(path, 0);
    ASSERT_TRUE(generator);
    const plat::MediaTime twoThirds = plat::MediaTime::make(2, 3); // just before the frame's 0.667
    EXPECT_NEAR(redAt(generator->copyImageAtTime(twoThirds), 8, 8), 80, 2) << "no tolerance: the frame shown";
    generator->setRequestedTimeToleranceAfter(plat::MediaTime::make(6, 600));
    plat::MediaTime actual;
    EXPECT_NEAR(redAt(generator->copyImageAtTime(twoThirds, &actual), 8, 8), 160, 2);
    EXPECT_NEAR(actual.seconds(), 0.667, 1e-9);
    // A time in the middle of a frame keeps that frame.
    EXPECT_NEAR(redAt(generator->copyImageAtTime(plat::MediaTime::make(1, 2)), 8, 8), 80, 2);
    // Halfway between two frames: the next one only when the shown one lies
    // outside the tolerance before.
    const plat::MediaTime half = plat::MediaTime::make(1, 2);
    generator->setRequestedTimeToleranceAfter(plat::MediaTime::make(2, 10));
    generator->setRequestedTimeToleranceBefore(plat::MediaTime::make(2, 10));
    EXPECT_NEAR(redAt(generator->copyImageAtTime(half), 8, 8), 80, 2);
    generator->setRequestedTimeToleranceBefore(plat::MediaTime::make(1, 10));
    EXPECT_NEAR(redAt(generator->copyImageAtTime(half), 8, 8), 160, 2);
    generator->setRequestedTimeToleranceAfter(plat::MediaTime::make(-1, 1));
    EXPECT_EQ(generator->requestedTimeToleranceAfter(), plat::MediaTime::zero());
}

TEST(ImageGeneratorTransformTest, PreferredTransformTurnsPicturesUpright)
{
    QTemporaryDir folder;
    // Red in the top-left quarter only.
    const QString plain = makeMovie(folder, "plain.mov",
                                    "nullsrc=s=32x16:r=10:d=1,format=gbrp,geq=r='if(lt(X,16)*lt(Y,8),250,0)':g=0:b=0",
                                    {"-c:v", "png"});
    // The muxer stores the "rotate" tag as a display matrix turning the
    // picture counter-clockwise by that angle (ffprobe: "rotation=90"), which
    // ffmpeg's own player follows too: tag 90 is a clockwise turn of 270.
    for (const auto &[rotate, degrees] :
         std::vector<std::pair<const char *, int>> {{"90", 270}, {"180", 180}, {"270", 90}}) {
        SCOPED_TRACE(degrees);
        const QString turned = folder.filePath(QStringLiteral("turned%1.mov").arg(degrees));
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-i", plain, "-c", "copy", "-metadata:s:v:0",
                                                QStringLiteral("rotate=%1").arg(rotate), turned});
        ASSERT_TRUE(ffmpeg.waitForFinished(60000));
        auto generator = plat::ImageGenerator::generatorForTrack(turned, 0);
        ASSERT_TRUE(generator);
        EXPECT_EQ(generator->preferredRotationDegrees(), degrees);
        EXPECT_EQ(generator->copyImageAtTime(plat::MediaTime::zero())->width(), 32) << "not applied by default";
        generator->setAppliesPreferredTrackTransform(true);
        const auto picture = generator->copyImageAtTime(plat::MediaTime::zero());
        ASSERT_TRUE(picture);
        const bool quarter = degrees != 180;
        ASSERT_EQ(picture->width(), quarter ? 16 : 32);
        ASSERT_EQ(picture->height(), quarter ? 32 : 16);
        // Where the red quarter lands when the picture is turned clockwise.
        const int w = picture->width();
        const int h = picture->height();
        const std::pair<int, int> red = degrees == 90    ? std::pair {w - 4, 4}
                                        : degrees == 180 ? std::pair {w - 4, h - 4}
                                                         : std::pair {4, h - 4};
        EXPECT_GT(redAt(picture, red.first, red.second), 200);
        EXPECT_LT(redAt(picture, w - 1 - red.first, h - 1 - red.second), 50);
    }
}

TEST(ImageGeneratorTransformTest, CancellingRightAfterStartingCancelsTheBatch)
{
    QTemporaryDir folder;
    const QString path = makeMovie(folder, "long.mov", "testsrc=s=320x240:r=30:d=10", {"-c:v", "png"});
    auto generator = plat::ImageGenerator::generatorForTrack(path, 0);
    ASSERT_TRUE(generator);
    std::vector<plat::MediaTime> times;
    for (int i = 0; i < 300; ++i)
        times.push_back(plat::MediaTime::make(i, 30));
    std::mutex resultsMutex;
    std::vector<plat::ImageGenerator::Result> results;
    generator->generateImagesAsynchronouslyForTimes(
        times, [&](const plat::MediaTime &, const plat::PixelBufferPtr &, const plat::MediaTime &,
                   plat::ImageGenerator::Result result, const plat::ErrorPtr &) {
            std::lock_guard lock(resultsMutex);
            results.push_back(result);
        });
    generator->cancelAllImageGeneration();
    generator->waitUntilDone();
    // Every time is answered once. A picture or two may be finished before
    // the cancel arrives on a loaded machine; after the first cancelled
    // answer nothing succeeds, and the batch does not run to its end.
    std::lock_guard lock(resultsMutex);
    ASSERT_EQ(results.size(), times.size());
    const auto firstCancelled = std::find(results.begin(), results.end(), plat::ImageGenerator::Result::Cancelled);
    ASSERT_NE(firstCancelled, results.end()) << "nothing was cancelled";
    EXPECT_TRUE(std::all_of(firstCancelled, results.end(), [](plat::ImageGenerator::Result r) {
        return r == plat::ImageGenerator::Result::Cancelled;
    }));
}

} // namespace
