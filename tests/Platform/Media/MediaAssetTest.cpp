#include "Platform/Media/MediaAsset.h"

#include "Platform/Media/AssetWriterSettings.h"

#include "tests/support/FFmpegCommand.h"

#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(MediaAssetTest, TracksOfAMovieWrittenByFFmpeg)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("named tracks.mp4"));
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {"-v",
                                            "error",
                                            "-f",
                                            "lavfi",
                                            "-i",
                                            "testsrc=size=640x360:rate=60",
                                            "-f",
                                            "lavfi",
                                            "-i",
                                            "sine=sample_rate=48000",
                                            "-t",
                                            "0.5",
                                            "-c:v",
                                            "libx264",
                                            "-preset",
                                            "ultrafast",
                                            "-c:a",
                                            "aac",
                                            "-ac",
                                            "2",
                                            "-metadata:s:v:0",
                                            "handler_name=screen",
                                            "-metadata:s:a:0",
                                            "handler_name=applicationAudio",
                                            path});
    ASSERT_TRUE(ffmpeg.waitForFinished(60000));
    ASSERT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().constData();

    plat::ErrorPtr error;
    const plat::MediaAssetPtr asset = plat::MediaAsset::assetWithPath(path, &error);
    ASSERT_TRUE(asset) << (error ? error->description().toStdString() : "");
    ASSERT_EQ(asset->tracks().size(), 2u);
    const plat::MediaAssetTrackPtr video = asset->tracks()[0];
    EXPECT_TRUE(video->isVideo());
    EXPECT_EQ(video->metadataValue(plat::MediaAssetTrack::kHandlerNameKey), QStringLiteral("screen"));
    EXPECT_DOUBLE_EQ(video->nominalFrameRate(), 60.0);
    EXPECT_EQ(video->naturalSize(), QSizeF(640, 360));
    EXPECT_GT(video->naturalTimeScale(), 0);
    ASSERT_EQ(video->formatDescriptions().size(), 1);
    EXPECT_TRUE(video->formatDescriptions().first()->isVideo());
    const plat::MediaAssetTrackPtr audio = asset->tracks()[1];
    EXPECT_TRUE(audio->isAudio());
    EXPECT_EQ(audio->metadataValue(plat::MediaAssetTrack::kHandlerNameKey), QStringLiteral("applicationAudio"));
    EXPECT_EQ(audio->sampleRate(), 48000.0);
    EXPECT_EQ(audio->channelCount(), 2);
    EXPECT_EQ(audio->nominalFrameRate(), 0.0);
    EXPECT_EQ(audio->naturalSize(), QSizeF(0, 0));
    EXPECT_EQ(asset->tracksWithMediaType(plat::MediaAssetTrack::MediaType::Audio).size(), 1u);
    EXPECT_NEAR(asset->duration().seconds(), 0.5, 0.1);
    EXPECT_TRUE(video->timeRange().isValid());
}

TEST(MediaAssetTest, PlaceholderHandlerNames)
{
    for (const char *placeholder : {"VideoHandler", "SoundHandler", "Core Media Video"})
        EXPECT_TRUE(plat::MediaAssetTrack::isDefaultHandlerName(QString::fromLatin1(placeholder)));
    EXPECT_FALSE(plat::MediaAssetTrack::isDefaultHandlerName(QStringLiteral("screen")));
}

TEST(MediaAssetTest, FilesThatAreNoMoviesAreClearErrors)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("text.mov"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("this is not a movie");
    file.close();
    plat::ErrorPtr error;
    EXPECT_FALSE(plat::MediaAsset::assetWithPath(path, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), plat::MediaAsset::kCannotOpenAsset);
    // A path is a path, never a protocol.
    error.reset();
    EXPECT_FALSE(plat::MediaAsset::assetWithPath(QStringLiteral("http://127.0.0.1:1/movie.mov"), &error));
    EXPECT_TRUE(error);
}

} // namespace

namespace {

// A one-second 64x48 movie with the colour tags given as ffmpeg options
// (none: untagged).
QString movieWithColourTags(const QTemporaryDir &folder, const QString &name, const QStringList &tags)
{
    const QString path = folder.filePath(name);
    const QStringList source {"-f",       "lavfi",   "-i",      "testsrc=size=64x48:rate=10:duration=1",
                              "-c:v",     "libx264", "-preset", "ultrafast",
                              "-pix_fmt", "yuv420p"};
    return ffmpegcommand::run(source + tags + QStringList {path}) ? path : QString();
}

} // namespace

TEST(MediaAssetTest, VideoColourTagsReachTheFormatDescription)
{
    QTemporaryDir folder;
    struct Case
    {
        const char *file;
        QStringList tags;
        QString primaries;
        QString transfer;
        QString matrix;
    };
    const Case cases[] = {
        {"hd.mov",
         {"-color_primaries", "bt709", "-color_trc", "bt709", "-colorspace", "bt709"},
         plat::kVideoColor_ITU_R_709_2,
         plat::kVideoColor_ITU_R_709_2,
         plat::kVideoColor_ITU_R_709_2},
        {"ntsc.mp4",
         {"-color_primaries", "smpte170m", "-color_trc", "smpte170m", "-colorspace", "smpte170m"},
         plat::kVideoColorPrimaries_SMPTE_C,
         plat::kVideoColor_ITU_R_709_2,
         plat::kVideoYCbCrMatrix_ITU_R_601_4},
        {"pal.mov",
         {"-color_primaries", "bt470bg", "-color_trc", "gamma28", "-colorspace", "bt470bg"},
         plat::kVideoColorPrimaries_EBU_3213,
         QStringLiteral("bt470bg"),
         plat::kVideoYCbCrMatrix_ITU_R_601_4},
        {"uhd.mov",
         {"-color_primaries", "bt2020", "-color_trc", "smpte2084", "-colorspace", "bt2020nc"},
         plat::kVideoColorPrimaries_ITU_R_2020,
         plat::kVideoTransferFunction_SMPTE_ST_2084_PQ,
         plat::kVideoYCbCrMatrix_ITU_R_2020},
        {"untagged.mp4", {}, QString(), QString(), QString()},
    };
    for (const Case &c : cases) {
        const QString path = movieWithColourTags(folder, QString::fromLatin1(c.file), c.tags);
        ASSERT_FALSE(path.isEmpty()) << c.file;
        plat::ErrorPtr error;
        const auto asset = plat::MediaAsset::assetWithPath(path, &error);
        ASSERT_TRUE(asset) << c.file;
        ASSERT_EQ(asset->tracks().size(), 1u) << c.file;
        const plat::MediaAssetTrack &track = *asset->tracks().front();
        EXPECT_EQ(track.colorPrimaries(), c.primaries) << c.file;
        EXPECT_EQ(track.transferFunction(), c.transfer) << c.file;
        EXPECT_EQ(track.yCbCrMatrix(), c.matrix) << c.file;
        const auto descriptions = track.formatDescriptions();
        ASSERT_EQ(descriptions.size(), 1) << c.file;
        const QVariantMap extensions = descriptions.front()->extensions();
        EXPECT_EQ(extensions.value(plat::kVideoColorPrimariesKey).toString(), c.primaries) << c.file;
        EXPECT_EQ(extensions.contains(plat::kVideoColorPrimariesKey), !c.primaries.isEmpty()) << c.file;
        EXPECT_EQ(extensions.value(plat::kVideoYCbCrMatrixKey).toString(), c.matrix) << c.file;
    }
}
