// The re-writer copies every track into the chosen container; the result is decoded again.
#include "QLXAVFoundation/Source/Video/VideoReencoder.h"

#include "Platform/Media/AssetWriter.h"

#include "tests/Platform/Media/MovieProbe.h"
#include "tests/QLXAVFoundation/Audio/MovieFixtures.h"

#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using moviefixtures::writeFixture;

struct ReencodeResult
{
    bool success = false;
    bool cancelled = false;
    QString target;
    plat::ErrorPtr error;
};

ReencodeResult reencode(const std::shared_ptr<VideoReencoder> &reencoder, const QString &path, const QString &type)
{
    moviefixtures::Awaited<ReencodeResult> awaited;
    reencoder->reencodeMovie(path, type,
                             [&](bool ok, bool cancelled, const QString &target, const plat::ErrorPtr &error) {
                                 awaited.add({ok, cancelled, target, error});
                             });
    EXPECT_TRUE(awaited.wait());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(awaited.results.size(), 1u) << "the completion comes once";
    return awaited.results.empty() ? ReencodeResult {} : awaited.results.front();
}

TEST(VideoReencoderCopyTest, CopiesEveryTrackInOrderIntoTheNewContainer)
{
    QTemporaryDir dir;
    const QString source = dir.filePath("Rec.mov");
    ASSERT_TRUE(
        writeFixture(source, plat::kFileTypeQuickTimeMovie, plat::kVideoCodecH264, {{2, 440, true}, {1, 1000, true}}));
    auto reencoder = VideoReencoder::create();
    EXPECT_FALSE(reencoder->cancelled());
    const ReencodeResult result = reencode(reencoder, source, plat::kFileTypeMPEG4);
    ASSERT_TRUE(result.success) << (result.error ? result.error->description().toStdString() : "");
    EXPECT_FALSE(result.cancelled);
    EXPECT_TRUE(reencoder->inEncoding());
    EXPECT_EQ(QFileInfo(result.target).fileName(), "Rec.mov");
    EXPECT_TRUE(QFileInfo(result.target).absolutePath().section('/', -1).startsWith("video-only_"));
    const auto before = movieprobe::probeMovie(source);
    const auto after = movieprobe::probeMovie(result.target);
    EXPECT_EQ(after.formatName, "mov,mp4,m4a,3gp,3g2,mj2");
    ASSERT_EQ(after.tracks.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(after.tracks[i].codecName, before.tracks[i].codecName) << i;
        EXPECT_EQ(after.tracks[i].packetCount, before.tracks[i].packetCount) << i;
        EXPECT_EQ(after.tracks[i].handlerName, before.tracks[i].handlerName) << i;
    }
    EXPECT_NEAR(after.tracks[2].toneHz, 1000, 10);
    QFile file(result.target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.read(64).contains("qt  ")) << "an MPEG-4 file";
    file.close();
    EXPECT_FLOAT_EQ(reencoder->progress(), 1.0f);
    reencoder.reset();
    EXPECT_TRUE(QFileInfo::exists(result.target)) << "the new file belongs to the caller";
}

TEST(VideoReencoderCopyTest, FailuresNameTheirFileAndCancelIsReported)
{
    QTemporaryDir dir;
    const QString source = dir.filePath("movie.mov");
    ASSERT_TRUE(writeFixture(source, plat::kFileTypeQuickTimeMovie, plat::kVideoCodecJPEG, {{1, 440}}, 10.0));

    const ReencodeResult badType = reencode(VideoReencoder::create(), source, QStringLiteral("avi"));
    EXPECT_FALSE(badType.success);
    EXPECT_FALSE(badType.cancelled);
    EXPECT_NE(badType.target, source);
    EXPECT_FALSE(badType.target.isEmpty());

    const QString missing = dir.filePath("missing.mov");
    const ReencodeResult unreadable = reencode(VideoReencoder::create(), missing, plat::kFileTypeQuickTimeMovie);
    EXPECT_FALSE(unreadable.success);
    EXPECT_EQ(unreadable.target, missing);

    // PCM audio cannot go into MPEG-4: a write failure, not a cancel.
    const ReencodeResult refused = reencode(VideoReencoder::create(), source, plat::kFileTypeMPEG4);
    EXPECT_FALSE(refused.success);
    EXPECT_FALSE(refused.cancelled);

    auto reencoder = VideoReencoder::create();
    reencoder->cancel();
    EXPECT_TRUE(reencoder->cancelled());
    const ReencodeResult cancelled = reencode(reencoder, source, plat::kFileTypeQuickTimeMovie);
    EXPECT_FALSE(cancelled.success);
    EXPECT_TRUE(cancelled.cancelled);
}

} // namespace
