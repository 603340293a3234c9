// Sequential reading of movies made with ffmpeg whose frames carry their own
// number as brightness: every frame of a range exactly once in order (at 25
// and 29.97 fps, with B-frames), the frame showing at the range's start
// first, sound converted to 48 kHz and cut to the range's samples, and the
// failures. Known colours come back through the matrix and range each movie
// declares (Rec. 709, full range, Rec. 601, untagged) in both picture formats.
#include "Platform/Media/AssetReader.h"
#include "Platform/Media/ImageGenerator.h"
#include "Platform/Media/MediaAsset.h"
#include "Platform/Media/PixelBuffer.h"
#include "Platform/Media/PreviewFrameDecoder.h"

#include "tests/support/FFmpegCommand.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

struct ReaderNumberedMovie
{
    QTemporaryDir folder;
    QString path;
    int videoTrack = -1;
    int audioTrack = -1;

    ReaderNumberedMovie(const QString &rate, const QString &name)
    {
        path = folder.filePath(name);
        // Frame n has the brightness 16 + 4n (limited range), for 50 frames.
        const QString video =
            QStringLiteral("color=black:size=64x48:rate=%1:duration=3,format=yuv420p,geq=lum='16+4*N':cb=128:cr=128")
                .arg(rate);
        if (!ffmpegcommand::madeOnceOrFail(
                {"-f",        "lavfi",     "-i",       video,
                 "-f",        "lavfi",     "-i",       "sine=frequency=440:sample_rate=44100:duration=3",
                 "-frames:v", "50",        "-c:v",     "libx264",
                 "-preset",   "ultrafast", "-bf",      "2",
                 "-g",        "12",        "-pix_fmt", "yuv420p",
                 "-c:a",      "aac",       "-ac",      "2",
                 "-t",        "2",         path}))
            return;
        const auto asset = plat::MediaAsset::assetWithPath(path);
        if (!asset)
            return;
        for (const auto &track : asset->tracks()) {
            if (track->isVideo())
                videoTrack = track->trackID();
            else if (track->isAudio())
                audioTrack = track->trackID();
        }
    }
};

// The identifier of the movie's (last) picture track; -1 when it has none
// or cannot be read.
int videoTrackOf(const QString &path)
{
    const auto asset = plat::MediaAsset::assetWithPath(path);
    int track = -1;
    if (asset)
        for (const auto &candidate : asset->tracks())
            if (candidate->isVideo())
                track = candidate->trackID();
    return track;
}

// The frame number a picture carries.
int readerFrameNumberOf(const plat::SampleBufferPtr &sample)
{
    const plat::PixelBufferPtr &pixels = sample->imageBuffer();
    EXPECT_EQ(pixels->pixelFormatType(), plat::kPixelFormat422YpCbCr8);
    pixels->lockBaseAddress(plat::PixelBuffer::LockFlags::ReadOnly);
    const std::uint8_t *row = pixels->baseAddress() + pixels->bytesPerRow() * std::size_t(pixels->height() / 2);
    const int luma = row[2 * (pixels->width() / 2) + 1]; // U Y V Y
    pixels->unlockBaseAddress(plat::PixelBuffer::LockFlags::ReadOnly);
    return static_cast<int>(std::lround((luma - 16) / 4.0));
}

std::vector<std::pair<int, double>> readerFramesOver(const ReaderNumberedMovie &movie,
                                                     const plat::MediaTimeRange &range)
{
    plat::ErrorPtr error;
    auto reader = plat::AssetReader::videoReader(movie.path, movie.videoTrack, &error);
    EXPECT_TRUE(reader) << (error ? error->localizedDescription().toStdString() : "");
    if (!reader)
        return {};
    if (range.isValid()) {
        EXPECT_TRUE(reader->setTimeRange(range, &error));
    }
    EXPECT_TRUE(reader->startReading(&error));
    std::vector<std::pair<int, double>> frames;
    while (auto sample = reader->copyNextSampleBuffer())
        frames.emplace_back(readerFrameNumberOf(sample), sample->presentationTimeStamp().seconds());
    EXPECT_EQ(reader->status(), plat::AssetReader::Status::Completed);
    EXPECT_EQ(reader->error(), nullptr);
    return frames;
}

plat::MediaTimeRange readerRange(double start, double end)
{
    return plat::MediaTimeRange::makeFromTimeToTime(plat::MediaTime::makeWithSeconds(start, 90000),
                                                    plat::MediaTime::makeWithSeconds(end, 90000));
}

} // namespace

TEST(AssetReaderTest, EveryFrameOfARangeOnceInOrder)
{
    struct Case
    {
        const char *rate;
        double frameRate;
        double start;
        double end;
        int first;
        int last;
    };
    const std::vector<Case> cases = {
        {"25", 25.0, -1, -1, 0, 49},
        {"25", 25.0, 0.5, 1.0, 12, 24},
        {"25", 25.0, 0.4, 0.44, 10, 10},
        {"30000/1001", 30000.0 / 1001, 1.0, 1.5, 29, 44},
        {"30000/1001", 30000.0 / 1001, 1.5, 10, 44, 49},
    };
    std::map<QString, std::unique_ptr<ReaderNumberedMovie>> movies;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " " << c.start << "-" << c.end);
        auto &movie = movies[QString::fromLatin1(c.rate)];
        if (!movie)
            movie = std::make_unique<ReaderNumberedMovie>(QString::fromLatin1(c.rate), QStringLiteral("numbered.mov"));
        ASSERT_GE(movie->videoTrack, 0);
        const auto frames = readerFramesOver(*movie, c.start < 0 ? plat::MediaTimeRange::invalid()
                                                                 : readerRange(c.start, c.end));
        ASSERT_EQ(frames.size(), size_t(c.last - c.first + 1));
        for (size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(frames[i].first, c.first + int(i));
            EXPECT_NEAR(frames[i].second, (c.first + int(i)) / c.frameRate, 1e-3);
        }
    }
}

// A reader reuses the pictures its users let go of, never one still held:
// with two pictures in three kept, every kept picture still shows its own
// frame once the reading has ended, and every picture read showed its own.
// A picture is still in use while its sample is held, or while an FFmpeg
// frame made from it (as a writer's encoder or scaler keeps one) refers to
// its memory after the sample is gone; the reader reuses only the others.
TEST(AssetReaderTest, PicturesStillHeldOrReadByFFmpegKeepTheirFramesWhileTheReaderReusesTheOthers)
{
    ReaderNumberedMovie movie(QStringLiteral("25"), QStringLiteral("held.mov"));
    ASSERT_GE(movie.videoTrack, 0);
    for (const std::uint32_t format : {plat::kPixelFormat422YpCbCr8, plat::kPixelFormat32BGRA}) {
        SCOPED_TRACE(plat::PixelBuffer::pixelFormatName(format).toStdString());
        plat::ErrorPtr error;
        auto reader = plat::AssetReader::videoReader(movie.path, movie.videoTrack, &error);
        ASSERT_TRUE(reader);
        ASSERT_TRUE(reader->setVideoPixelFormat(format, &error));
        ASSERT_TRUE(reader->startReading(&error));
        // The brightness at the centre: 16 + 4n, in '2vuy' luma or in grey RGB.
        const auto frameAt = [format](const std::uint8_t *pixels, std::size_t bytesPerRow, int width, int height) {
            const std::uint8_t *row = pixels + bytesPerRow * std::size_t(height / 2);
            const int x = width / 2;
            const int level = format == plat::kPixelFormat32BGRA ? std::lround(row[4 * x + 1] * 219.0 / 255.0 + 16)
                                                                 : row[2 * x + 1];
            return static_cast<int>(std::lround((level - 16) / 4.0));
        };
        const auto frameOf = [&frameAt](const plat::SampleBufferPtr &sample) {
            const plat::PixelBufferPtr &pixels = sample->imageBuffer();
            pixels->lockBaseAddress(plat::PixelBuffer::LockFlags::ReadOnly);
            const int number = frameAt(pixels->baseAddress(), pixels->bytesPerRow(), pixels->width(), pixels->height());
            pixels->unlockBaseAddress(plat::PixelBuffer::LockFlags::ReadOnly);
            return number;
        };
        const auto frameOfReference = [&frameAt](const AVFrame *frame) {
            return frameAt(frame->data[0], std::size_t(frame->linesize[0]), frame->width, frame->height);
        };
        struct FrameReferenceFree
        {
            void operator()(AVFrame *frame) const { av_frame_free(&frame); }
        };
        // One picture in three is let go of, one is kept as its sample and
        // one only as an FFmpeg frame.
        std::vector<std::pair<int, plat::SampleBufferPtr>> kept;
        std::vector<std::pair<int, std::unique_ptr<AVFrame, FrameReferenceFree>>> referenced;
        int read = 0;
        while (auto sample = reader->copyNextSampleBuffer()) {
            EXPECT_EQ(frameOf(sample), read);
            if (read % 3 == 1) {
                std::unique_ptr<AVFrame, FrameReferenceFree> frame(sample->imageBuffer()->createFrameReference());
                ASSERT_TRUE(frame);
                referenced.emplace_back(read, std::move(frame));
            } else if (read % 3 == 2) {
                kept.emplace_back(read, std::move(sample));
            }
            ++read;
        }
        EXPECT_EQ(read, 50);
        for (const auto &[number, sample] : kept)
            EXPECT_EQ(frameOf(sample), number) << "kept as a sample";
        for (const auto &[number, frame] : referenced)
            EXPECT_EQ(frameOfReference(frame.get()), number) << "kept as an FFmpeg frame";
    }
}

TEST(AssetReaderTest, SoundIsConvertedAndCutToTheRange)
{
    ReaderNumberedMovie movie(QStringLiteral("25"), QStringLiteral("sound.mp4"));
    ASSERT_GE(movie.audioTrack, 0);
    plat::ErrorPtr error;
    auto reader = plat::AssetReader::audioReader(movie.path, movie.audioTrack, {48000, 2}, &error);
    ASSERT_TRUE(reader) << (error ? error->localizedDescription().toStdString() : "");
    ASSERT_TRUE(reader->setTimeRange(readerRange(0.25, 0.75), &error));
    ASSERT_TRUE(reader->startReading(&error));
    std::vector<float> left;
    double firstTime = -1;
    std::int64_t expectedNext = -1;
    while (auto sample = reader->copyNextSampleBuffer()) {
        ASSERT_EQ(sample->formatDescription()->sampleRate(), 48000.0);
        ASSERT_EQ(sample->formatDescription()->channelCount(), 2);
        const std::int64_t start = sample->presentationTimeStamp().convertScale(48000).value();
        if (firstTime < 0)
            firstTime = sample->presentationTimeStamp().seconds();
        else
            EXPECT_EQ(start, expectedNext) << "buffers follow each other without gaps";
        expectedNext = start + sample->numSamples();
        const float *data = reinterpret_cast<const float *>(sample->audioData().constData());
        for (std::int64_t i = 0; i < sample->numSamples(); ++i)
            left.push_back(data[2 * i]);
    }
    EXPECT_EQ(reader->status(), plat::AssetReader::Status::Completed);
    EXPECT_DOUBLE_EQ(firstTime, 0.25);
    EXPECT_EQ(left.size(), 24000u);
    // A 440 Hz tone crosses zero upwards about 220 times in half a second.
    int crossings = 0;
    for (size_t i = 1; i < left.size(); ++i)
        crossings += left[i - 1] < 0 && left[i] >= 0;
    EXPECT_NEAR(crossings, 220, 3);
}

TEST(AssetReaderTest, FailuresAreReported)
{
    QTemporaryDir folder;
    const QString junk = folder.filePath(QStringLiteral("junk.mov"));
    QFile file(junk);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(1000, 'j'));
    file.close();
    plat::ErrorPtr error;
    EXPECT_FALSE(plat::AssetReader::videoReader(junk, 0, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), plat::AssetReader::kCannotOpen);

    ReaderNumberedMovie movie(QStringLiteral("25"), QStringLiteral("tracks.mov"));
    ASSERT_GE(movie.videoTrack, 0);
    error.reset();
    EXPECT_FALSE(plat::AssetReader::videoReader(movie.path, movie.audioTrack, &error)) << "not a video track";
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), plat::AssetReader::kCannotOpen);
    EXPECT_FALSE(plat::AssetReader::audioReader(movie.path, 7, {}, &error));

    auto reader = plat::AssetReader::videoReader(movie.path, movie.videoTrack, &error);
    ASSERT_TRUE(reader);
    EXPECT_FALSE(reader->setTimeRange(readerRange(1, 1), &error));
    EXPECT_EQ(error->code(), plat::AssetReader::kBadRange);
    EXPECT_EQ(reader->copyNextSampleBuffer(), nullptr) << "nothing before reading starts";
    ASSERT_TRUE(reader->startReading(&error));
    ASSERT_TRUE(reader->copyNextSampleBuffer());
    reader->cancelReading();
    EXPECT_EQ(reader->copyNextSampleBuffer(), nullptr);
    EXPECT_EQ(reader->status(), plat::AssetReader::Status::Cancelled);
}

TEST(AssetReaderTest, PicturesOverBeforeTheSkipTimeAreLeftOut)
{
    // 25 fps: frame n shows over [n/25, (n+1)/25). Skipping before 0.4 s
    // leaves out frames 0-9 (frame 9 ends exactly at 0.4 s); a later skip
    // time, set part way, leaves out what ends before it from then on.
    ReaderNumberedMovie movie(QStringLiteral("25"), QStringLiteral("numbered.mov"));
    ASSERT_GE(movie.videoTrack, 0);
    auto reader = plat::AssetReader::videoReader(movie.path, movie.videoTrack);
    ASSERT_TRUE(reader);
    ASSERT_TRUE(reader->startReading());
    reader->setSkipPicturesEndingBefore(plat::MediaTime::makeWithSeconds(0.4, 90000));
    std::vector<int> numbers;
    while (auto sample = reader->copyNextSampleBuffer()) {
        numbers.push_back(readerFrameNumberOf(sample));
        if (numbers.size() == 3)
            reader->setSkipPicturesEndingBefore(plat::MediaTime::makeWithSeconds(1.01, 90000));
    }
    EXPECT_EQ(reader->status(), plat::AssetReader::Status::Completed);
    std::vector<int> expected {10, 11, 12};
    for (int n = 25; n < 50; ++n)
        expected.push_back(n);
    EXPECT_EQ(numbers, expected);
}

TEST(AssetReaderTest, RGBPicturesHoldTheRec601ColoursOfEveryFrameAtItsTime)
{
    // Quadrants of known Rec. 601 video-range colours, stored losslessly:
    // red, green (top), blue, white (bottom).
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("quadrants.mov"));
    ASSERT_TRUE(ffmpegcommand::runOrFail({"-f", "lavfi", "-i",
                                          "color=black:size=64x48:rate=25:duration=0.4,format=yuv420p,"
                                          "geq=lum='if(lt(Y,24),if(lt(X,32),81,145),if(lt(X,32),41,235))'"
                                          ":cb='if(lt(Y,24*SH),if(lt(X,32*SW),90,54),if(lt(X,32*SW),240,128))'"
                                          ":cr='if(lt(Y,24*SH),if(lt(X,32*SW),240,34),if(lt(X,32*SW),110,128))'",
                                          "-c:v", "libx264", "-qp", "0", "-pix_fmt", "yuv420p", path}));
    const int track = videoTrackOf(path);
    ASSERT_GE(track, 0);

    auto reader = plat::AssetReader::videoReader(path, track);
    ASSERT_TRUE(reader);
    plat::ErrorPtr error;
    ASSERT_TRUE(reader->setVideoPixelFormat(plat::kPixelFormat32BGRA, &error));
    ASSERT_TRUE(reader->startReading(&error));
    struct Spot
    {
        int x, y;
        int red, green, blue;
    };
    const Spot spots[] = {{12, 8, 255, 0, 0}, {50, 8, 0, 255, 0}, {12, 40, 0, 0, 255}, {50, 40, 255, 255, 255}};
    int frames = 0;
    while (auto sample = reader->copyNextSampleBuffer()) {
        SCOPED_TRACE(testing::Message() << "frame " << frames);
        const plat::PixelBufferPtr &pixels = sample->imageBuffer();
        ASSERT_EQ(pixels->pixelFormatType(), plat::kPixelFormat32BGRA);
        ASSERT_EQ(pixels->width(), 64);
        ASSERT_EQ(pixels->height(), 48);
        EXPECT_NEAR(sample->presentationTimeStamp().seconds(), frames / 25.0, 1e-3);
        pixels->lockBaseAddress(plat::PixelBuffer::LockFlags::ReadOnly);
        for (const Spot &spot : spots) {
            const std::uint8_t *bgra = pixels->baseAddress() + pixels->bytesPerRow() * std::size_t(spot.y) + 4 * spot.x;
            EXPECT_NEAR(bgra[2], spot.red, 3) << spot.x << "," << spot.y;
            EXPECT_NEAR(bgra[1], spot.green, 3) << spot.x << "," << spot.y;
            EXPECT_NEAR(bgra[0], spot.blue, 3) << spot.x << "," << spot.y;
            EXPECT_EQ(bgra[3], 255) << "opaque";
        }
        pixels->unlockBaseAddress(plat::PixelBuffer::LockFlags::ReadOnly);
        ++frames;
    }
    EXPECT_EQ(reader->status(), plat::AssetReader::Status::Completed);
    EXPECT_EQ(frames, 10);

    // The numbered movie gives the same frames at the same times in both
    // formats (its grey levels read back as the luma, expanded to full range).
    ReaderNumberedMovie movie(QStringLiteral("30000/1001"), QStringLiteral("numbered.mov"));
    ASSERT_GE(movie.videoTrack, 0);
    const std::vector<std::pair<int, double>> yCbCr = readerFramesOver(movie, readerRange(0.5, 1.2));
    auto rgb = plat::AssetReader::videoReader(movie.path, movie.videoTrack);
    ASSERT_TRUE(rgb);
    ASSERT_TRUE(rgb->setVideoPixelFormat(plat::kPixelFormat32BGRA));
    ASSERT_TRUE(rgb->setTimeRange(readerRange(0.5, 1.2)));
    ASSERT_TRUE(rgb->startReading());
    std::vector<std::pair<int, double>> fromRGB;
    while (auto sample = rgb->copyNextSampleBuffer()) {
        const plat::PixelBufferPtr &pixels = sample->imageBuffer();
        pixels->lockBaseAddress(plat::PixelBuffer::LockFlags::ReadOnly);
        const std::uint8_t *middle = pixels->baseAddress() + pixels->bytesPerRow() * std::size_t(pixels->height() / 2)
                                     + 4 * (pixels->width() / 2);
        const double luma = 16.0 + middle[1] * 219.0 / 255.0;
        pixels->unlockBaseAddress(plat::PixelBuffer::LockFlags::ReadOnly);
        fromRGB.emplace_back(static_cast<int>(std::lround((luma - 16.0) / 4.0)),
                             sample->presentationTimeStamp().seconds());
    }
    ASSERT_FALSE(yCbCr.empty());
    EXPECT_EQ(fromRGB, yCbCr);
}

// A reader asked for pictures bottom row first writes the very pictures
// of one that is not, in either format, each row at the other end of
// memory and the picture saying so; its rows walked from the top are the
// other reader's, byte for byte. The picture's rows all differ.
TEST(AssetReaderTest, PicturesWrittenBottomFirstAreThePicturesUpsideDownInMemory)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("rows.mov"));
    ASSERT_TRUE(ffmpegcommand::runOrFail({"-f", "lavfi", "-i",
                                          "color=black:size=64x48:rate=25:duration=0.4,format=yuv420p,"
                                          "geq=lum='16+4*Y+X+8*N':cb='64+2*Y':cr='200-X'",
                                          "-c:v", "libx264", "-qp", "0", "-pix_fmt", "yuv420p", path}));
    const int track = videoTrackOf(path);
    ASSERT_GE(track, 0);
    for (const std::uint32_t format : {plat::kPixelFormat32BGRA, plat::kPixelFormat422YpCbCr8}) {
        SCOPED_TRACE(plat::PixelBuffer::pixelFormatName(format).toStdString());
        auto topFirst = plat::AssetReader::videoReader(path, track);
        auto bottomFirst = plat::AssetReader::videoReader(path, track);
        ASSERT_TRUE(topFirst && bottomFirst);
        bottomFirst->setVideoRowsBottomFirst(true);
        for (auto *reader : {topFirst.get(), bottomFirst.get()})
            ASSERT_TRUE(reader->setVideoPixelFormat(format) && reader->startReading());
        // The picture's rows from the top, and memory's from its start.
        const auto rows = [](plat::PixelBuffer &pixels, bool fromTheTop) {
            std::vector<std::uint8_t> bytes;
            const std::size_t length = std::size_t(pixels.width()) * 2
                                       * (pixels.pixelFormatType() == plat::kPixelFormat32BGRA ? 2 : 1);
            pixels.lockBaseAddress(plat::PixelBuffer::LockFlags::ReadOnly);
            for (int y = 0; y < pixels.height(); ++y) {
                const std::uint8_t *row = fromTheTop ? pixels.topRowOfPlane(0) + y * pixels.rowStepOfPlane(0)
                                                     : pixels.baseAddress() + y * std::ptrdiff_t(pixels.bytesPerRow());
                bytes.insert(bytes.end(), row, row + length);
            }
            pixels.unlockBaseAddress(plat::PixelBuffer::LockFlags::ReadOnly);
            return bytes;
        };
        int frames = 0;
        while (auto expected = topFirst->copyNextSampleBuffer()) {
            SCOPED_TRACE(testing::Message() << "frame " << frames);
            const plat::SampleBufferPtr got = bottomFirst->copyNextSampleBuffer();
            ASSERT_TRUE(got);
            plat::PixelBuffer &want = *expected->imageBuffer();
            plat::PixelBuffer &have = *got->imageBuffer();
            EXPECT_FALSE(want.rowsBottomFirst());
            EXPECT_TRUE(have.rowsBottomFirst());
            EXPECT_EQ(got->presentationTimeStamp(), expected->presentationTimeStamp());
            const std::vector<std::uint8_t> picture = rows(want, false);
            EXPECT_EQ(rows(have, true), picture) << "the same picture";
            std::vector<std::uint8_t> upsideDown = rows(have, false);
            const std::size_t row = picture.size() / std::size_t(want.height());
            for (int y = 0; y < want.height(); ++y)
                EXPECT_TRUE(std::equal(picture.begin() + std::ptrdiff_t(y * row),
                                       picture.begin() + std::ptrdiff_t((y + 1) * row),
                                       upsideDown.end() - std::ptrdiff_t((y + 1) * row)))
                    << "row " << y << " at the other end of memory";
            ++frames;
        }
        EXPECT_EQ(frames, 10);
        EXPECT_FALSE(bottomFirst->copyNextSampleBuffer());
    }
}

// 'BGRA' pictures of a stream without alpha are opaque and say so (the
// scene draws them without blending); a stream with alpha keeps it and is
// not tagged; '2vuy' pictures never are.
TEST(AssetReaderTest, RGBPicturesAreTaggedOpaqueOnlyWhereTheStreamHasNoAlpha)
{
    QTemporaryDir folder;
    struct Case
    {
        const char *name;
        QStringList codec;
        std::uint32_t pixelFormat;
        bool opaque;
    };
    const Case cases[] = {
        {"opaque.mov", {"-c:v", "libx264", "-pix_fmt", "yuv420p"}, plat::kPixelFormat32BGRA, true},
        {"alpha.mov", {"-c:v", "qtrle", "-pix_fmt", "argb"}, plat::kPixelFormat32BGRA, false},
        {"packed.mov", {"-c:v", "libx264", "-pix_fmt", "yuv420p"}, plat::kPixelFormat422YpCbCr8, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.filePath(QString::fromLatin1(c.name));
        // Alpha 128 over the left half of the picture, opaque elsewhere.
        QStringList arguments {"-f", "lavfi", "-i",
                               "color=red:size=64x48:rate=25:duration=0.2,format=rgba,"
                               "geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':a='if(lt(X,32),128,255)'"};
        arguments << c.codec << path;
        ASSERT_TRUE(ffmpegcommand::runOrFail(arguments));
        auto reader = plat::AssetReader::videoReader(path, videoTrackOf(path));
        ASSERT_TRUE(reader);
        ASSERT_TRUE(reader->setVideoPixelFormat(c.pixelFormat));
        ASSERT_TRUE(reader->startReading());
        int frames = 0;
        while (auto sample = reader->copyNextSampleBuffer()) {
            const plat::PixelBufferPtr &pixels = sample->imageBuffer();
            ASSERT_EQ(pixels->pixelFormatType(), c.pixelFormat);
            EXPECT_EQ(pixels->attachment(plat::kPixelBufferOpaqueAlphaKey).toBool(), c.opaque) << "frame " << frames;
            if (c.pixelFormat == plat::kPixelFormat32BGRA) {
                pixels->lockBaseAddress(plat::PixelBuffer::LockFlags::ReadOnly);
                const std::uint8_t *row = pixels->baseAddress() + pixels->bytesPerRow() * 20;
                EXPECT_EQ(row[4 * 50 + 3], 255) << "the right half is opaque";
                EXPECT_EQ(row[4 * 10 + 3], c.opaque ? 255 : 128) << "the left half";
                pixels->unlockBaseAddress(plat::PixelBuffer::LockFlags::ReadOnly);
            }
            ++frames;
        }
        EXPECT_EQ(frames, 5);
    }
}

TEST(AssetReaderTest, PicturesKeepTheirColoursThroughTheMatrixAndRangeTheStreamDeclares)
{
    // Quadrants of known RGB colours, turned into Y'CbCr by ffmpeg with the
    // matrix and range of each case and stored losslessly, tagged or not.
    struct Case
    {
        const char *name;
        const char *matrix; // of the conversion
        const char *range; // of the conversion
        QStringList tags;
        bool rec709; // the matrix a '2vuy' picture carries for the upload
    };
    const Case cases[] = {
        {"Rec. 709, tagged",
         "bt709",
         "tv",
         {"-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709", "-color_range", "tv"},
         true},
        {"Rec. 709 full range, tagged",
         "bt709",
         "pc",
         {"-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709", "-color_range", "pc"},
         true},
        {"Rec. 601, tagged",
         "bt601",
         "tv",
         {"-colorspace", "smpte170m", "-color_primaries", "smpte170m", "-color_trc", "smpte170m", "-color_range", "tv"},
         false},
        {"untagged (Rec. 601, video range)", "bt601", "tv", {}, false},
    };
    struct Spot
    {
        int x, y;
        int red, green, blue;
    };
    const Spot spots[] = {{12, 8, 220, 60, 40}, {50, 8, 40, 190, 90}, {12, 40, 50, 70, 210}, {50, 40, 128, 128, 128}};
    const QString picture = QStringLiteral("color=black:size=64x48:rate=25:duration=0.2,format=rgb24,"
                                           "geq=r='if(lt(Y,24),if(lt(X,32),220,40),if(lt(X,32),50,128))'"
                                           ":g='if(lt(Y,24),if(lt(X,32),60,190),if(lt(X,32),70,128))'"
                                           ":b='if(lt(Y,24),if(lt(X,32),40,90),if(lt(X,32),210,128))'");
    // The spots of a picture of 8-bit channels, four to a pixel.
    const auto expectSpots = [&](const std::uint8_t *pixels, std::size_t bytesPerRow, int red, int blue,
                                 const std::string &what) {
        for (const Spot &spot : spots) {
            const std::uint8_t *pixel = pixels + bytesPerRow * std::size_t(spot.y) + 4 * spot.x;
            EXPECT_NEAR(pixel[red], spot.red, 3) << what << " at " << spot.x << "," << spot.y;
            EXPECT_NEAR(pixel[1], spot.green, 3) << what << " at " << spot.x << "," << spot.y;
            EXPECT_NEAR(pixel[blue], spot.blue, 3) << what << " at " << spot.x << "," << spot.y;
        }
    };
    QTemporaryDir folder;
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.filePath(QStringLiteral("colours%1.mov").arg(index++));
        ASSERT_TRUE(ffmpegcommand::runOrFail(
            QStringList {"-f", "lavfi", "-i", picture, "-vf",
                         QStringLiteral("scale=out_color_matrix=%1:out_range=%2,format=yuv420p").arg(c.matrix, c.range),
                         "-c:v", "libx264", "-qp", "0"}
            + c.tags + QStringList {path}));
        const int track = videoTrackOf(path);
        ASSERT_GE(track, 0);

        for (const std::uint32_t pixelFormat : {plat::kPixelFormat32BGRA, plat::kPixelFormat422YpCbCr8}) {
            SCOPED_TRACE(plat::PixelBuffer::pixelFormatName(pixelFormat).toStdString());
            auto reader = plat::AssetReader::videoReader(path, track);
            ASSERT_TRUE(reader);
            ASSERT_TRUE(reader->setVideoPixelFormat(pixelFormat));
            ASSERT_TRUE(reader->startReading());
            int frames = 0;
            while (auto sample = reader->copyNextSampleBuffer()) {
                plat::PixelBufferPtr pixels = sample->imageBuffer();
                ASSERT_EQ(pixels->pixelFormatType(), pixelFormat);
                if (pixelFormat == plat::kPixelFormat422YpCbCr8) {
                    EXPECT_EQ(pixels->attachment(plat::kPixelBufferYCbCrMatrixKey).toString()
                                  == plat::kColorTagITU_R_709_2,
                              c.rec709);
                    // As the upload turns it into RGB: the tagged matrix,
                    // video range.
                    pixels = pixels->copyConverted(plat::kPixelFormat32BGRA);
                    ASSERT_TRUE(pixels);
                }
                pixels->lockBaseAddress(plat::PixelBuffer::LockFlags::ReadOnly);
                expectSpots(pixels->baseAddress(), pixels->bytesPerRow(), 2, 0, "frame " + std::to_string(frames));
                pixels->unlockBaseAddress(plat::PixelBuffer::LockFlags::ReadOnly);
                ++frames;
            }
            EXPECT_EQ(reader->status(), plat::AssetReader::Status::Completed);
            EXPECT_EQ(frames, 5);
        }

        // Stills and previews show the colours the reader and player show.
        auto generator = plat::ImageGenerator::generatorForTrack(path, track);
        ASSERT_TRUE(generator);
        const plat::PixelBufferPtr still = generator->copyImageAtTime(plat::MediaTime::zero());
        ASSERT_TRUE(still);
        ASSERT_EQ(still->pixelFormatType(), plat::kPixelFormat32BGRA);
        still->lockBaseAddress(plat::PixelBuffer::LockFlags::ReadOnly);
        expectSpots(still->baseAddress(), still->bytesPerRow(), 2, 0, "the still");
        still->unlockBaseAddress(plat::PixelBuffer::LockFlags::ReadOnly);
        plat::ErrorPtr error;
        const auto preview = plat::PreviewFrameDecoder::decodeFirstFrame(path, 0, &error);
        ASSERT_TRUE(preview) << (error ? error->localizedDescription().toStdString() : std::string());
        ASSERT_EQ(preview->width, 64);
        expectSpots(reinterpret_cast<const std::uint8_t *>(preview->rgba.constData()),
                    std::size_t(preview->bytesPerRow), 0, 2, "the preview");
    }
}

TEST(AssetReaderTest, OnlyYCbCrOrBGRAPicturesAreHandedOut)
{
    ReaderNumberedMovie movie(QStringLiteral("25"), QStringLiteral("formats.mov"));
    ASSERT_GE(movie.videoTrack, 0);
    auto video = plat::AssetReader::videoReader(movie.path, movie.videoTrack);
    ASSERT_TRUE(video);
    EXPECT_EQ(video->videoPixelFormat(), plat::kPixelFormat422YpCbCr8) << "the default";
    for (const std::uint32_t refused : {plat::kPixelFormat420YpCbCr8Planar, plat::kPixelFormat32ARGB, 0u}) {
        plat::ErrorPtr error;
        EXPECT_FALSE(video->setVideoPixelFormat(refused, &error)) << refused;
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), plat::AssetReader::kCannotDecode);
        EXPECT_EQ(video->videoPixelFormat(), plat::kPixelFormat422YpCbCr8) << "unchanged";
    }
    EXPECT_TRUE(video->setVideoPixelFormat(plat::kPixelFormat32BGRA));
    EXPECT_TRUE(video->setVideoPixelFormat(plat::kPixelFormat422YpCbCr8));

    auto sound = plat::AssetReader::audioReader(movie.path, movie.audioTrack, {});
    ASSERT_TRUE(sound);
    plat::ErrorPtr error;
    EXPECT_FALSE(sound->setVideoPixelFormat(plat::kPixelFormat32BGRA, &error)) << "a sound reader has no pictures";
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), plat::AssetReader::kCannotDecode);
}

namespace {

// The pictures of a movie's picture track as libswscale turns them into
// '2vuy' with the reader's settings (bilinear, video range in and out):
// each row's bytes, width x 2 a row.
std::vector<std::vector<std::uint8_t>> swscaleUyvyPicturesOf(const QString &path)
{
    std::vector<std::vector<std::uint8_t>> pictures;
    AVFormatContext *input = nullptr;
    if (avformat_open_input(&input, path.toLocal8Bit().constData(), nullptr, nullptr) < 0) {
        ADD_FAILURE() << "cannot open " << path.toStdString();
        return pictures;
    }
    const int stream = avformat_find_stream_info(input, nullptr) >= 0
                           ? av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0)
                           : -1;
    const AVCodec *codec = stream >= 0 ? avcodec_find_decoder(input->streams[stream]->codecpar->codec_id) : nullptr;
    AVCodecContext *decoder = codec ? avcodec_alloc_context3(codec) : nullptr;
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    SwsContext *scaler = nullptr;
    const auto take = [&] {
        while (avcodec_receive_frame(decoder, frame) >= 0) {
            EXPECT_EQ(frame->format, AV_PIX_FMT_YUV420P);
            if (!scaler) {
                scaler = sws_alloc_context();
                av_opt_set_int(scaler, "srcw", frame->width, 0);
                av_opt_set_int(scaler, "srch", frame->height, 0);
                av_opt_set_int(scaler, "src_format", frame->format, 0);
                av_opt_set_int(scaler, "dstw", frame->width, 0);
                av_opt_set_int(scaler, "dsth", frame->height, 0);
                av_opt_set_int(scaler, "dst_format", AV_PIX_FMT_UYVY422, 0);
                av_opt_set_int(scaler, "sws_flags", SWS_BILINEAR, 0);
                av_opt_set_int(scaler, "src_range", 0, 0);
                av_opt_set_int(scaler, "dst_range", 0, 0);
                EXPECT_GE(sws_init_context(scaler, nullptr, nullptr), 0);
            }
            std::vector<std::uint8_t> picture(std::size_t(frame->width) * 2 * std::size_t(frame->height));
            std::uint8_t *destination[4] = {picture.data(), nullptr, nullptr, nullptr};
            const int strides[4] = {frame->width * 2, 0, 0, 0};
            sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, destination, strides);
            pictures.push_back(std::move(picture));
        }
    };
    if (decoder && avcodec_parameters_to_context(decoder, input->streams[stream]->codecpar) >= 0
        && avcodec_open2(decoder, codec, nullptr) >= 0) {
        while (av_read_frame(input, packet) >= 0) {
            if (packet->stream_index == stream && avcodec_send_packet(decoder, packet) >= 0)
                take();
            av_packet_unref(packet);
        }
        avcodec_send_packet(decoder, nullptr);
        take();
    } else {
        ADD_FAILURE() << "cannot decode " << path.toStdString();
    }
    sws_freeContext(scaler);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&input);
    return pictures;
}

} // namespace

// The reader's '2vuy' pictures of 4:2:0 movies are libswscale's conversion
// byte for byte, whatever the size: even and odd heights (the first and last
// rows' chroma), narrow pictures, sharp colour edges and noise.
TEST(AssetReaderTest, YCbCrPicturesAreLibswscalesConversionByteForByte)
{
    struct Case
    {
        const char *size;
        const char *filter; // after the test pattern
    };
    const Case cases[] = {
        {"1920x1080", "noise=alls=60:allf=t"},
        {"64x7", "noise=alls=80:allf=t"},
        {"66x9", "null"},
        {"30x3", "noise=alls=80:allf=t"},
        {"2x2", "null"},
        {"16x1", "noise=alls=80:allf=t"},
    };
    QTemporaryDir folder;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        const QString path = folder.filePath(QStringLiteral("%1.mkv").arg(QLatin1String(c.size)));
        // Lossless 4:2:0, so that odd sizes are kept as they are.
        ASSERT_TRUE(ffmpegcommand::runOrFail({"-f", "lavfi", "-i",
                                              QStringLiteral("testsrc=size=%1:rate=10:duration=0.4,%2,format=yuv420p")
                                                  .arg(QLatin1String(c.size), QLatin1String(c.filter)),
                                              "-c:v", "ffv1", "-color_range", "tv", path}));
        const std::vector<std::vector<std::uint8_t>> expected = swscaleUyvyPicturesOf(path);
        ASSERT_EQ(expected.size(), 4u);
        plat::ErrorPtr error;
        auto reader = plat::AssetReader::videoReader(path, videoTrackOf(path), &error);
        ASSERT_TRUE(reader) << (error ? error->localizedDescription().toStdString() : "");
        ASSERT_TRUE(reader->startReading(&error));
        std::size_t index = 0;
        while (auto sample = reader->copyNextSampleBuffer()) {
            ASSERT_LT(index, expected.size());
            const plat::PixelBufferPtr &pixels = sample->imageBuffer();
            ASSERT_EQ(pixels->pixelFormatType(), plat::kPixelFormat422YpCbCr8);
            ASSERT_TRUE(pixels->lockBaseAddress(plat::PixelBuffer::LockFlags::ReadOnly));
            const std::size_t rowBytes = std::size_t(pixels->width()) * 2;
            int differingRows = 0, firstDifferingRow = -1;
            for (int y = 0; y < pixels->height(); ++y) {
                const std::uint8_t *row = pixels->baseAddress() + pixels->bytesPerRow() * std::size_t(y);
                if (!std::equal(row, row + rowBytes, expected[index].begin() + std::ptrdiff_t(rowBytes * y))) {
                    ++differingRows;
                    if (firstDifferingRow < 0)
                        firstDifferingRow = y;
                }
            }
            pixels->unlockBaseAddress(plat::PixelBuffer::LockFlags::ReadOnly);
            EXPECT_EQ(differingRows, 0) << "picture " << index << ", first at row " << firstDifferingRow;
            ++index;
        }
        EXPECT_EQ(index, expected.size());
        EXPECT_EQ(reader->status(), plat::AssetReader::Status::Completed);
    }
}
