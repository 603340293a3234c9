#include "Platform/Media/MediaAsset.h"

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
