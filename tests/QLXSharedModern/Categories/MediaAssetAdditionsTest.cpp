#include "QLXSharedModern/Categories/MediaAssetAdditions.h"
#include "QLXSharedModern/Categories/MediaAssetTrackAdditions.h"
#include "QLXSharedModern/Categories/VideoCompositionAdditions.h"
#include "tests/support/FFmpegCommand.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using plat::MediaTime;

// Writes a movie with ffmpeg's lavfi test sources; the arguments follow the inputs.
QString writeMovie(const QTemporaryDir &folder, const QString &name, const QStringList &arguments)
{
    const QString path = folder.filePath(name);
    return ffmpegcommand::runOrFail(arguments + QStringList {path}) ? path : QString();
}

QStringList source(const char *lavfi)
{
    return {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QString::fromLatin1(lavfi)};
}

class MediaAssetAdditionsTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_folder = new QTemporaryDir();
        // Screen 1280x720 at 30 fps (time scale 600), microphone at 44.1 kHz,
        // camera 320x240 at 25 fps, and an unnamed video track.
        s_recording = writeMovie(*s_folder, QStringLiteral("recording.mov"),
                                 source("testsrc=size=1280x720:rate=30")
                                     + source("sine=frequency=440:sample_rate=44100")
                                     + source("testsrc=size=320x240:rate=25") + source("testsrc=size=64x48:rate=10")
                                     + QStringList {"-t",
                                                    "1",
                                                    "-map",
                                                    "0",
                                                    "-map",
                                                    "1",
                                                    "-map",
                                                    "2",
                                                    "-map",
                                                    "3",
                                                    "-c:v",
                                                    "libx264",
                                                    "-preset",
                                                    "ultrafast",
                                                    "-c:a",
                                                    "aac",
                                                    "-video_track_timescale",
                                                    "600",
                                                    "-metadata:s:v:0",
                                                    "handler_name=screen",
                                                    "-metadata:s:a:0",
                                                    "handler_name=microphoneAudio",
                                                    "-metadata:s:v:1",
                                                    "handler_name=camera"});
    }
    static void TearDownTestSuite()
    {
        delete s_folder;
        s_folder = nullptr;
    }

    static QTemporaryDir *s_folder;
    static QString s_recording;
};

QTemporaryDir *MediaAssetAdditionsTest::s_folder = nullptr;
QString MediaAssetAdditionsTest::s_recording;

TEST_F(MediaAssetAdditionsTest, TrackNamesOfARecording)
{
    ASSERT_FALSE(s_recording.isEmpty());
    plat::ErrorPtr error;
    const plat::MediaAssetPtr asset = plat::MediaAsset::assetWithPath(s_recording, &error);
    ASSERT_TRUE(asset) << (error ? error->description().toStdString() : "");
    ASSERT_EQ(asset->tracks().size(), 4u);
    EXPECT_EQ(MediaAssetAdditions::qlxMetadataTrackNames(*asset),
              (QSet<QString> {QStringLiteral("screen"), QStringLiteral("microphoneAudio"), QStringLiteral("camera")}));
    const plat::MediaAssetTrackPtr camera = MediaAssetAdditions::trackWithQLXTrackName(*asset,
                                                                                       QStringLiteral("camera"));
    ASSERT_TRUE(camera);
    EXPECT_EQ(camera->trackID(), 2);
    EXPECT_EQ(MediaAssetTrackAdditions::qlxMetadataTrackName(*camera), QStringLiteral("camera"));
    EXPECT_TRUE(MediaAssetTrackAdditions::isVideoTrack(*camera));
    // The unnamed track carries the muxer's placeholder, which is no name.
    EXPECT_TRUE(MediaAssetTrackAdditions::qlxMetadataTrackName(*asset->tracks()[3]).isNull());
    EXPECT_FALSE(MediaAssetAdditions::trackWithQLXTrackName(*asset, QStringLiteral("iOSVideo")));
    EXPECT_FALSE(MediaAssetAdditions::trackWithQLXTrackName(*asset, QString()));
}

TEST_F(MediaAssetAdditionsTest, RatesScalesAndSizes)
{
    const plat::MediaAssetPtr asset = plat::MediaAsset::assetWithPath(s_recording);
    ASSERT_TRUE(asset);
    EXPECT_DOUBLE_EQ(MediaAssetAdditions::maxfps(*asset), 30.0);
    EXPECT_EQ(MediaAssetAdditions::frameDurationAccordingToQTRules(*asset), MediaTime::make(100, 3000));
    EXPECT_EQ(MediaAssetAdditions::minimumNaturalTimeScale(*asset), 600);
    EXPECT_EQ(MediaAssetAdditions::largestNaturalSize(*asset), QSizeF(1280, 720));
    const plat::MediaAssetTrackPtr microphone = MediaAssetAdditions::trackWithQLXTrackName(
        *asset, QStringLiteral("microphoneAudio"));
    ASSERT_TRUE(microphone);
    EXPECT_TRUE(MediaAssetTrackAdditions::isAudioTrack(*microphone));
    EXPECT_EQ(MediaAssetTrackAdditions::audioRateInHz(*microphone), 44100);
    const plat::MediaAssetTrackPtr screen = MediaAssetAdditions::trackWithQLXTrackName(*asset,
                                                                                       QStringLiteral("screen"));
    ASSERT_TRUE(screen);
    EXPECT_EQ(MediaAssetTrackAdditions::audioRateInHz(*screen), 0);
    EXPECT_EQ(MediaAssetTrackAdditions::frameDurationAccordingToNaturalFPS(*screen), MediaTime::make(20, 600));
    const plat::MediaTimeRange range = MediaAssetAdditions::durationAsTimeRange(*asset);
    EXPECT_EQ(range.start(), MediaTime::zero());
    EXPECT_NEAR(range.duration().seconds(), 1.0, 0.1);
    EXPECT_EQ(MediaAssetAdditions::uniqueAssetID(*asset), MediaAssetAdditions::uniqueAssetID(*asset));
    const plat::MediaAssetPtr again = plat::MediaAsset::assetWithPath(s_recording);
    EXPECT_NE(MediaAssetAdditions::uniqueAssetID(*asset), MediaAssetAdditions::uniqueAssetID(*again));
}

TEST_F(MediaAssetAdditionsTest, AudioOnlyMovieHasNoFrameRate)
{
    const QString path = writeMovie(*s_folder, QStringLiteral("audio.m4a"),
                                    source("sine=frequency=440:sample_rate=48000")
                                        + QStringList {"-t", "0.5", "-c:a", "aac"});
    const plat::MediaAssetPtr asset = plat::MediaAsset::assetWithPath(path);
    ASSERT_TRUE(asset);
    EXPECT_EQ(MediaAssetAdditions::maxfps(*asset), 0.0);
    EXPECT_FALSE(MediaAssetAdditions::frameDurationAccordingToQTRules(*asset).isValid());
    EXPECT_EQ(MediaAssetAdditions::largestNaturalSize(*asset), QSizeF(0, 0));
    EXPECT_EQ(MediaAssetAdditions::minimumNaturalTimeScale(*asset), 48000);
    EXPECT_TRUE(MediaAssetAdditions::qlxMetadataTrackNames(*asset).isEmpty());
}

TEST_F(MediaAssetAdditionsTest, TitleNamesATrackWhenThereIsNoHandlerName)
{
    const QString path = writeMovie(
        *s_folder, QStringLiteral("titled.mkv"),
        source("testsrc=size=160x120:rate=24")
            + QStringList {"-t", "0.5", "-c:v", "libx264", "-preset", "ultrafast", "-metadata:s:v:0", "title=camera"});
    const plat::MediaAssetPtr asset = plat::MediaAsset::assetWithPath(path);
    ASSERT_TRUE(asset);
    EXPECT_TRUE(MediaAssetAdditions::trackWithQLXTrackName(*asset, QStringLiteral("camera")));
}

TEST(MediaAssetAdditionsRulesTest, FrameDurationsByTheQuickTimeRules)
{
    const struct
    {
        double fps;
        MediaTime duration;
    } cases[] = {
        {23.976, MediaTime::make(1000, 23976)},
        {23.98, MediaTime::make(1000, 23976)},
        {24000.0 / 1001, MediaTime::make(1000, 23976)},
        {29.97, MediaTime::make(1001, 30000)},
        {30000.0 / 1001, MediaTime::make(1001, 30000)},
        {30, MediaTime::make(100, 3000)},
        {25, MediaTime::make(100, 2500)},
        {60, MediaTime::make(100, 6000)},
    };
    for (const auto &c : cases) {
        const MediaTime d = MediaAssetAdditions::frameDurationAccordingToQTRules(c.fps);
        EXPECT_EQ(d.value(), c.duration.value()) << c.fps;
        EXPECT_EQ(d.timescale(), c.duration.timescale()) << c.fps;
    }
    for (double none : {0.0, -5.0, std::nan(""), 1e12})
        EXPECT_FALSE(MediaAssetAdditions::frameDurationAccordingToQTRules(none).isValid()) << none;
}

TEST(MediaAssetAdditionsRulesTest, CompositionTimeRangeIsTheUnionOfItsInstructions)
{
    EXPECT_EQ(VideoCompositionAdditions::timeRange({}), plat::MediaTimeRange::zero());
    const plat::MediaTimeRange covered = VideoCompositionAdditions::timeRange(
        {plat::MediaTimeRange(MediaTime::make(0, 1), MediaTime::make(5, 1)),
         plat::MediaTimeRange(MediaTime::make(5, 1), MediaTime::make(3, 1))});
    EXPECT_EQ(covered, plat::MediaTimeRange(MediaTime::make(0, 1), MediaTime::make(8, 1)));
}

TEST(MediaAssetAdditionsRulesTest, MissingFileIsAClearError)
{
    plat::ErrorPtr error;
    EXPECT_FALSE(plat::MediaAsset::assetWithPath(QStringLiteral("/nonexistent/movie.mov"), &error));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->localizedDescription().contains(QStringLiteral("/nonexistent/movie.mov")));
    EXPECT_EQ(NSDictionaryFromCMTimeRange(plat::MediaTimeRange::zero()), plat::MediaTimeRange::zero().toDictionary());
}

} // namespace
