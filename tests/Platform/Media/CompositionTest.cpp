// Compositions over a movie made with ffmpeg whose first second is red and
// second blue, with a sound track beside the picture.
#include "Platform/Media/Composition.h"

#include "tests/support/FFmpegCommand.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

using plat::Composition;
using plat::MediaAssetTrack;
using plat::MediaTime;
using plat::MediaTimeRange;

namespace {

MediaTime ms(qint64 milliseconds) { return MediaTime::make(milliseconds, 1000); }
MediaTimeRange msRange(qint64 start, qint64 duration) { return MediaTimeRange(ms(start), ms(duration)); }

struct RedThenBlue
{
    QTemporaryDir folder;
    plat::MediaAssetPtr asset;
    plat::MediaAssetTrackPtr video;
    plat::MediaAssetTrackPtr audio;

    RedThenBlue()
    {
        const QString path = folder.filePath(QStringLiteral("red then blue.mov"));
        if (!ffmpegcommand::run({"-f",
                                 "lavfi",
                                 "-i",
                                 "color=red:size=64x48:rate=10:duration=1",
                                 "-f",
                                 "lavfi",
                                 "-i",
                                 "color=blue:size=64x48:rate=10:duration=1",
                                 "-f",
                                 "lavfi",
                                 "-i",
                                 "sine=sample_rate=48000:duration=2",
                                 "-filter_complex",
                                 "[0:v][1:v]concat=n=2:v=1:a=0[v]",
                                 "-map",
                                 "[v]",
                                 "-map",
                                 "2:a",
                                 "-c:v",
                                 "libx264",
                                 "-preset",
                                 "ultrafast",
                                 "-pix_fmt",
                                 "yuv420p",
                                 "-c:a",
                                 "aac",
                                 path}))
            return;
        asset = plat::MediaAsset::assetWithPath(path);
        if (!asset)
            return;
        for (const auto &track : asset->tracks()) {
            if (track->isVideo())
                video = track;
            else if (track->isAudio())
                audio = track;
        }
    }
};

// Whether the picture at the time is mostly red (true) or mostly blue (false).
std::optional<bool> isRedAt(const Composition &composition, const MediaTime &time)
{
    plat::ErrorPtr error;
    const plat::PixelBufferPtr picture = composition.copyImageAtTime(time, &error);
    if (!picture || !picture->lockBaseAddress(plat::PixelBuffer::LockFlags::ReadOnly))
        return std::nullopt;
    const std::uint8_t *pixel = picture->baseAddress() + picture->bytesPerRow() * (picture->height() / 2);
    const bool red = pixel[2] > 128 && pixel[0] < 128; // BGRA
    const bool blue = pixel[0] > 128 && pixel[2] < 128;
    picture->unlockBaseAddress(plat::PixelBuffer::LockFlags::ReadOnly);
    if (red == blue)
        return std::nullopt;
    return red;
}

} // namespace

TEST(CompositionTest, OneTrackOverARangeAtItsOwnTimes)
{
    RedThenBlue movie;
    ASSERT_TRUE(movie.asset && movie.video && movie.audio);
    Composition composition;
    Composition::Track &track = composition.addMutableTrack(MediaAssetTrack::MediaType::Video);
    EXPECT_EQ(track.trackID(), 1);
    plat::ErrorPtr error;
    ASSERT_TRUE(track.insertTimeRange(msRange(500, 1000), *movie.asset, *movie.video, ms(500), &error));
    EXPECT_EQ(track.timeRange(), msRange(500, 1000));
    EXPECT_EQ(composition.duration(), ms(1500));

    const auto position = track.sourceAt(ms(700));
    ASSERT_TRUE(position);
    EXPECT_EQ(position->sourceTime, ms(700));
    EXPECT_EQ(position->segment->sourceTrackID, movie.video->trackID());
    EXPECT_TRUE(track.sourceAt(ms(1500))); // the end belongs to the last segment
    EXPECT_FALSE(track.sourceAt(ms(400)));

    EXPECT_EQ(isRedAt(composition, ms(700)), true);
    EXPECT_EQ(isRedAt(composition, ms(1300)), false);
    EXPECT_EQ(isRedAt(composition, ms(1500)), false);
    // Outside the composition there is no picture, and a clear error.
    EXPECT_FALSE(composition.copyImageAtTime(ms(200), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), Composition::kNoFrame);
}

TEST(CompositionTest, InsertionChecksTheRangeAndMovesLaterSegments)
{
    RedThenBlue movie;
    ASSERT_TRUE(movie.asset && movie.video && movie.audio);
    struct Case
    {
        const char *what;
        MediaTimeRange range;
        bool audio;
        MediaTime at;
    };
    const Case refused[] = {
        {"past the track's end", msRange(1500, 1000), false, ms(0)},
        {"empty range", msRange(500, 0), false, ms(0)},
        {"invalid range", MediaTimeRange::invalid(), false, ms(0)},
        {"sound into a picture track", msRange(0, 500), true, ms(0)},
        {"invalid time", msRange(0, 500), false, MediaTime::invalid()},
    };
    for (const Case &c : refused) {
        Composition composition;
        Composition::Track &track = composition.addMutableTrack(MediaAssetTrack::MediaType::Video);
        plat::ErrorPtr error;
        EXPECT_FALSE(track.insertTimeRange(c.range, *movie.asset, c.audio ? *movie.audio : *movie.video, c.at, &error))
            << c.what;
        ASSERT_TRUE(error) << c.what;
        EXPECT_EQ(error->code(), Composition::kCannotInsert) << c.what;
        EXPECT_TRUE(track.segments().empty()) << c.what;
    }

    // The blue second inserted before the red one moves the red one later.
    Composition composition;
    Composition::Track &track = composition.addMutableTrack(MediaAssetTrack::MediaType::Video, 7);
    EXPECT_EQ(track.trackID(), 7);
    EXPECT_EQ(composition.addMutableTrack(MediaAssetTrack::MediaType::Audio, 7).trackID(), 1);
    ASSERT_TRUE(track.insertTimeRange(msRange(0, 1000), *movie.asset, *movie.video, ms(0)));
    ASSERT_TRUE(track.insertTimeRange(msRange(1000, 1000), *movie.asset, *movie.video, ms(0)));
    ASSERT_EQ(track.segments().size(), 2u);
    EXPECT_EQ(track.segments()[0].sourceRange, msRange(1000, 1000));
    EXPECT_EQ(track.segments()[1].targetRange, msRange(1000, 1000));
    EXPECT_EQ(isRedAt(composition, ms(300)), false);
    EXPECT_EQ(isRedAt(composition, ms(1300)), true);
    // Inserting inside a segment cuts it around the insertion.
    ASSERT_TRUE(track.insertTimeRange(msRange(0, 200), *movie.asset, *movie.video, ms(500)));
    ASSERT_EQ(track.segments().size(), 4u);
    EXPECT_EQ(track.segments()[0].targetRange, msRange(0, 500));
    EXPECT_EQ(track.segments()[1].targetRange, msRange(500, 200));
    EXPECT_EQ(track.segments()[2].sourceRange, msRange(1500, 500));
    EXPECT_EQ(track.segments()[2].targetRange, msRange(700, 500));
    EXPECT_EQ(composition.duration(), ms(2200));
    EXPECT_EQ(isRedAt(composition, ms(600)), true);
}

TEST(CompositionTest, EmptySegmentsFillGapsAndValidate)
{
    RedThenBlue movie;
    ASSERT_TRUE(movie.asset && movie.audio);
    Composition composition;
    Composition::Track &track = composition.addMutableTrack(MediaAssetTrack::MediaType::Audio, 7);
    EXPECT_EQ(track.trackID(), 7);
    plat::ErrorPtr error;
    ASSERT_TRUE(track.insertTimeRange(msRange(0, 1000), *movie.asset, *movie.audio, ms(0), &error));
    EXPECT_TRUE(track.validateTrackSegments(&error));

    // An empty range inserted at the start moves the sound later.
    ASSERT_TRUE(track.insertEmptyTimeRange(msRange(0, 500), &error));
    EXPECT_TRUE(track.validateTrackSegments(&error));
    ASSERT_EQ(track.segments().size(), 2u);
    EXPECT_TRUE(track.segments()[0].isEmpty());
    EXPECT_FALSE(track.segments()[1].isEmpty());
    EXPECT_EQ(track.segments()[1].targetRange, msRange(500, 1000));

    // An empty range inside the sound cuts it in two and moves the rest.
    ASSERT_TRUE(track.insertEmptyTimeRange(msRange(1000, 200), &error));
    ASSERT_EQ(track.segments().size(), 4u);
    EXPECT_EQ(track.segments()[1].sourceRange, msRange(0, 500));
    EXPECT_EQ(track.segments()[2].targetRange, msRange(1000, 200));
    EXPECT_EQ(track.segments()[3].sourceRange, msRange(500, 500));
    EXPECT_EQ(track.segments()[3].targetRange, msRange(1200, 500));
    EXPECT_TRUE(track.validateTrackSegments(&error));
    EXPECT_FALSE(track.sourceAt(ms(1100))) << "nothing plays in an empty segment";
    ASSERT_TRUE(track.sourceAt(ms(1300)));
    EXPECT_EQ(track.sourceAt(ms(1300))->sourceTime, ms(600));

    EXPECT_FALSE(track.insertEmptyTimeRange(msRange(0, 0), &error));
    EXPECT_EQ(error->code(), Composition::kCannotInsert);
    EXPECT_FALSE(track.insertEmptyTimeRange(MediaTimeRange::invalid(), &error));
    EXPECT_TRUE(composition.description().startsWith(QStringLiteral("<Composition: 1 tracks")));
}

TEST(CompositionTest, ScalingPlaysARangeAtAnotherSpeed)
{
    RedThenBlue movie;
    ASSERT_TRUE(movie.asset && movie.audio);
    Composition composition;
    Composition::Track &track = composition.addMutableTrack(MediaAssetTrack::MediaType::Audio);
    plat::ErrorPtr error;
    ASSERT_TRUE(track.insertTimeRange(msRange(0, 2000), *movie.asset, *movie.audio, ms(0), &error));
    // The middle second at double speed.
    ASSERT_TRUE(track.scaleTimeRange(msRange(500, 1000), ms(500), &error));
    ASSERT_EQ(track.segments().size(), 3u);
    EXPECT_EQ(track.segments()[0].targetRange, msRange(0, 500));
    EXPECT_EQ(track.segments()[1].sourceRange, msRange(500, 1000));
    EXPECT_EQ(track.segments()[1].targetRange, msRange(500, 500));
    EXPECT_EQ(track.segments()[2].sourceRange, msRange(1500, 500));
    EXPECT_EQ(track.segments()[2].targetRange, msRange(1000, 500));
    EXPECT_TRUE(track.validateTrackSegments(&error));
    EXPECT_EQ(composition.duration(), ms(1500));
    EXPECT_EQ(track.sourceAt(ms(750))->sourceTime, ms(1000));
    EXPECT_EQ(track.sourceAt(ms(1250))->sourceTime, ms(1750));

    // Slowing a scaled part down again cuts it by its own speed.
    ASSERT_TRUE(track.scaleTimeRange(msRange(500, 250), ms(1000), &error));
    EXPECT_EQ(track.segments()[1].sourceRange, msRange(500, 500));
    EXPECT_EQ(track.segments()[1].targetRange, msRange(500, 1000));
    EXPECT_EQ(track.segments()[2].sourceRange, msRange(1000, 500));
    EXPECT_EQ(track.segments()[2].targetRange, msRange(1500, 250));
    EXPECT_TRUE(track.validateTrackSegments(&error));

    for (const auto &[range, duration] :
         std::vector<std::pair<MediaTimeRange, MediaTime>> {{msRange(0, 100), ms(0)},
                                                            {msRange(0, 0), ms(100)},
                                                            {MediaTimeRange::invalid(), ms(100)},
                                                            {msRange(0, 100), MediaTime::positiveInfinity()}}) {
        EXPECT_FALSE(track.scaleTimeRange(range, duration, &error));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), Composition::kCannotScale);
    }
}

TEST(CompositionTest, SegmentListsBreakingTheTimingRulesAreRefused)
{
    using Segment = Composition::Segment;
    const Segment sound {QStringLiteral("/m.mov"), 1, msRange(0, 500), msRange(0, 500)};
    struct Case
    {
        const char *what;
        std::vector<Segment> segments;
        bool valid;
    };
    const std::vector<Case> cases = {
        {"nothing", {}, true},
        {"contiguous from zero", {sound, Segment {{}, 0, MediaTimeRange::invalid(), msRange(500, 100)}}, true},
        {"gap", {sound, Segment {QStringLiteral("/m.mov"), 1, msRange(0, 100), msRange(600, 100)}}, false},
        {"overlap", {sound, Segment {QStringLiteral("/m.mov"), 1, msRange(0, 100), msRange(400, 100)}}, false},
        {"late start", {Segment {QStringLiteral("/m.mov"), 1, msRange(0, 100), msRange(10, 100)}}, false},
        {"sound without a source range",
         {Segment {QStringLiteral("/m.mov"), 1, MediaTimeRange::invalid(), msRange(0, 100)}},
         false},
        {"infinite target", {Segment {{}, 0, {}, MediaTimeRange(ms(0), MediaTime::positiveInfinity())}}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        plat::ErrorPtr error;
        EXPECT_EQ(Composition::Track::validateTrackSegments(c.segments, &error), c.valid);
        EXPECT_EQ(error != nullptr, !c.valid);
    }
}

TEST(CompositionTest, EmptySegmentsPlacedInGapsMoveNothing)
{
    RedThenBlue movie;
    ASSERT_TRUE(movie.asset && movie.audio);
    Composition composition;
    Composition::Track &track = composition.addMutableTrack(MediaAssetTrack::MediaType::Audio);
    plat::ErrorPtr error;
    ASSERT_TRUE(track.insertTimeRange(msRange(0, 500), *movie.asset, *movie.audio, ms(1000), &error));
    ASSERT_TRUE(track.addEmptySegment(msRange(0, 1000), &error));
    EXPECT_EQ(track.segments()[1].targetRange, msRange(1000, 500));
    EXPECT_TRUE(track.validateTrackSegments(&error));
    EXPECT_FALSE(track.addEmptySegment(msRange(1400, 200), &error)) << "sound plays there";
    EXPECT_EQ(error->code(), Composition::kCannotInsert);
    EXPECT_FALSE(track.addEmptySegment(msRange(1500, 0), &error));
    ASSERT_TRUE(track.addEmptySegment(msRange(1500, 200), &error)) << "touching the end is not meeting it";
    EXPECT_EQ(track.segments().size(), 3u);
}

TEST(CompositionTest, PlacingMovesNothingAndRefusesOverlaps)
{
    RedThenBlue movie;
    ASSERT_TRUE(movie.asset && movie.audio);
    Composition composition;
    Composition::Track &track = composition.addMutableTrack(MediaAssetTrack::MediaType::Audio);
    plat::ErrorPtr error;
    ASSERT_TRUE(track.placeTimeRange(msRange(0, 500), *movie.asset, *movie.audio, ms(3000), &error));
    ASSERT_TRUE(track.placeTimeRange(msRange(500, 500), *movie.asset, *movie.audio, ms(0), &error));
    ASSERT_EQ(track.segments().size(), 2u);
    EXPECT_EQ(track.segments()[0].targetRange, msRange(0, 500));
    EXPECT_EQ(track.segments()[1].targetRange, msRange(3000, 500)) << "the later sound stays where it was";
    EXPECT_FALSE(track.placeTimeRange(msRange(0, 1000), *movie.asset, *movie.audio, ms(2800), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), Composition::kCannotInsert);
    EXPECT_FALSE(track.placeTimeRange(msRange(0, 1000), *movie.asset, *movie.video, ms(5000), &error))
        << "a picture track is refused on a sound track";
    EXPECT_TRUE(track.placeTimeRange(msRange(0, 500), *movie.asset, *movie.audio, ms(500), &error))
        << "touching both neighbours is not meeting them";
}
