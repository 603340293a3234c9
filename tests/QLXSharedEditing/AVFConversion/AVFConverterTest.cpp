// The audio converter over real sounds: overlapping sound on separate
// tracks, video tracks recorded but not inserted, silence filling the tail,
// the track a segment's sound goes into (never one of another type), a
// segment at double speed, the volume ramps of fades at half volume,
// synchronisation after edits, the dump and the movie-type test.
#include "QLXSharedEditing/Source/AVFConversion/AVFCompositionUtilities.h"
#include "QLXSharedEditing/Source/AVFConversion/AVFConvertedSegment.h"
#include "QLXSharedEditing/Source/AVFConversion/AVFConverter.h"
#include "QLXSharedEditing/Source/AssetManager/AssetManager.h"
#include "QLXSharedEditing/Source/AssetManager/Assets/Asset.h"
#include "QLXSharedEditing/Source/Model/AudioVisualSegment.h"
#include "QLXSharedEditing/Source/Model/Effects/BasicEffect.h"
#include "QLXSharedEditing/Source/Model/Effects/SimpleEffectRamp.h"
#include "QLXSharedEditing/Source/Model/GroupSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/Model/ShapeSegment.h"

#include "Platform/Foundation/Exception.h"

#include "tests/QLXSharedEditing/AssetManager/MediaFixtures.h"

#include <QtCore/QDir>

#include <gtest/gtest.h>

#include <chrono>

using namespace assetfixtures;

namespace {

struct ConverterProjectFixture
{
    QTemporaryDir folder;
    std::shared_ptr<ProjectResolver> resolver = std::make_shared<ProjectResolver>(folder.path());
    std::shared_ptr<AssetManager> manager = AssetManager::assetManagerUsingResolver(resolver);
    std::shared_ptr<Asset> tone;
    std::shared_ptr<GroupSegment> group = std::make_shared<GroupSegment>();

    ConverterProjectFixture()
    {
        const QString path = QDir(resolver->assetsFolder()).filePath(QStringLiteral("tone.m4a"));
        runFFmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                   QStringLiteral("sine=frequency=440:sample_rate=48000:duration=12"), QStringLiteral("-c:a"),
                   QStringLiteral("aac"), path});
        tone = manager->loadAndWaitForAsset(path);
        group->setAssetManager(manager);
    }

    std::shared_ptr<AudioVisualSegment> addSound(double sourceStart, double sourceDuration, double targetStart,
                                                 double targetDuration, int zOrder)
    {
        auto segment = AssetSegment::segmentWithAsset<AudioVisualSegment>(tone, seconds(sourceStart, sourceDuration),
                                                                          seconds(targetStart, targetDuration));
        plat::ErrorPtr error;
        EXPECT_TRUE(group->addSegmentWithZOrder(segment, zOrder, &error))
            << (error ? error->localizedDescription().toStdString() : "");
        return segment;
    }
};

int compositionIDOf(const AVFConverter &converter, const std::shared_ptr<AudioVisualSegment> &segment)
{
    const auto converted = converter.findConvertedSegmentObjectFor(segment);
    EXPECT_TRUE(converted);
    if (!converted || converted->convertedTracks().empty())
        return -2;
    return converted->convertedTracks().front()->idWithinComposition();
}

} // namespace

TEST(AVFConverterTest, OverlappingSoundSpreadsOverTracks)
{
    ConverterProjectFixture f;
    ASSERT_TRUE(f.tone);
    const auto first = f.addSound(0, 1, 0, 1, 1);
    const auto overlapping = f.addSound(0, 1, 0.5, 1, 2);
    const auto following = f.addSound(2, 1, 1, 1, 3); // touches the first at 1 s
    const auto converter = AVFConverter::converterWithMediaGroup(f.group);
    plat::ErrorPtr error;
    const auto composition = converter->avComposition(&error);
    ASSERT_TRUE(composition) << (error ? error->localizedDescription().toStdString() : "");

    ASSERT_EQ(composition->tracks().size(), 2u) << "no silence: the sound reaches the project's end";
    EXPECT_EQ(compositionIDOf(*converter, first), compositionIDOf(*converter, following));
    EXPECT_NE(compositionIDOf(*converter, first), compositionIDOf(*converter, overlapping));
    EXPECT_EQ(compositionIDOf(*converter, overlapping),
              converter->findConvertedSegmentObjectFor(overlapping)->uniqueID())
        << "a new track asks for the segment's unique ID";
    for (const auto &track : composition->tracks())
        EXPECT_TRUE(track->validateTrackSegments(&error));
    const auto *shared = composition->trackWithTrackID(compositionIDOf(*converter, first));
    ASSERT_TRUE(shared);
    ASSERT_EQ(shared->segments().size(), 2u);
    EXPECT_EQ(shared->segments()[1].sourceRange, seconds(2, 1));
    EXPECT_EQ(shared->segments()[1].targetRange, seconds(1, 1));
    const auto *second = composition->trackWithTrackID(compositionIDOf(*converter, overlapping));
    ASSERT_TRUE(second);
    ASSERT_EQ(second->segments().size(), 2u);
    EXPECT_TRUE(second->segments()[0].isEmpty()) << "the gap before the sound is filled";
    EXPECT_EQ(second->segments()[0].targetRange, seconds(0, 0.5));

    // The track of a converted track is found back, and the earlier segment
    // on it is the one before the following segment.
    const auto followingTrack = converter->findConvertedSegmentObjectFor(following)->convertedTracks().front();
    EXPECT_EQ(converter->trackHavingCompositionID(followingTrack->idWithinComposition())->convertedSegment(),
              converter->findConvertedSegmentObjectFor(first));
    const auto previous = converter->findTrackPreviousInTimeTo(*followingTrack);
    ASSERT_TRUE(previous);
    EXPECT_EQ(previous->convertedSegment()->segment(), first);

    QString dump;
    AVFCompositionUtilities::dumpCompositionToNSString(*composition, *converter, dump);
    const QStringList lines = dump.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 8);
    EXPECT_EQ(lines[0], QStringLiteral(" (1) Project->AVF Converted Segments:"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("  - [1] Converted Segment: ")));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("  --  [1] Converted Track: <AVFConvertedTrack: ")));
    EXPECT_TRUE(dump.contains(QStringLiteral("\r\n (2) AVF Composition: <Composition: 2 tracks")));
    EXPECT_TRUE(dump.contains(QStringLiteral("\r\n  - Track 2: ")));
    EXPECT_TRUE(dump.contains(QStringLiteral("\r\n  -- CTSeg 2: ")));
    EXPECT_TRUE(dump.endsWith(QStringLiteral("\r\n")));
}

TEST(AVFConverterTest, TheTrackForASegmentIsTheFirstOfItsTypeThatNothingOverlaps)
{
    using MediaType = plat::MediaAssetTrack::MediaType;
    ConverterProjectFixture f;
    ASSERT_TRUE(f.tone);
    const auto converter = AVFConverter::converterWithMediaGroup(f.group);
    struct TrackLayout
    {
        MediaType type;
        std::vector<std::pair<double, double>> emptySegments; // start, duration
    };
    struct Case
    {
        const char *name;
        std::vector<TrackLayout> tracks;
        std::pair<double, double> target; // the segment's target start, duration
        int chosen; // the index of the track chosen; -1: a new track
    };
    const auto audio = MediaType::Audio;
    const auto video = MediaType::Video;
    const Case cases[] = {
        {"after the track's last segment", {{audio, {{0, 10}}}}, {10, 5}, 0},
        {"overlapping the track's last segment", {{audio, {{0, 10}}}}, {8, 4}, -1},
        {"touching a later segment at its start", {{audio, {{5, 3}}}}, {2, 3}, 0},
        {"inside a gap between segments", {{audio, {{0, 2}, {6, 2}}}}, {2, 4}, 0},
        {"over an empty segment", {{audio, {{0, 2}, {2, 2}}}}, {3, 0.5}, -1},
        {"a free track of another type before a busy one", {{video, {}}, {audio, {{0, 10}}}}, {2, 2}, -1},
        {"only a free track of another type", {{video, {{0, 1}}}}, {2, 2}, -1},
        {"past a track of another type", {{video, {}}, {audio, {{0, 1}}}}, {2, 1}, 1},
        {"the earliest free track of the type", {{audio, {{0, 10}}}, {audio, {{0, 1}}}, {audio, {}}}, {5, 1}, 1},
        {"a track without segments", {{audio, {}}}, {0, 1}, 0},
        {"no tracks at all", {}, {0, 1}, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        plat::Composition composition;
        for (const TrackLayout &layout : c.tracks) {
            auto &track = composition.addMutableTrack(layout.type);
            for (const auto &[start, duration] : layout.emptySegments) {
                plat::ErrorPtr error;
                ASSERT_TRUE(track.addEmptySegment(seconds(start, duration), &error))
                    << (error ? error->localizedDescription().toStdString() : "");
            }
        }
        // The segment stands alone: its target range is its project time.
        const auto segment = AssetSegment::segmentWithAsset<AudioVisualSegment>(
            f.tone, seconds(0, c.target.second), seconds(c.target.first, c.target.second));
        const auto converted = AVFConvertedSegment::convertedSegmentFor(segment, converter);
        ASSERT_EQ(converted->targetTimeRange(), seconds(c.target.first, c.target.second));
        const std::size_t before = composition.tracks().size();
        const plat::Composition::Track &chosen = AVFCompositionUtilities::findOrCreateSuitableTrackFor(
            composition, *converted, audio);
        EXPECT_EQ(chosen.mediaType(), audio);
        if (c.chosen >= 0) {
            EXPECT_EQ(composition.tracks().size(), before) << "no track was added";
            ASSERT_LT(std::size_t(c.chosen), before);
            EXPECT_EQ(&chosen, composition.tracks()[std::size_t(c.chosen)].get());
        } else {
            ASSERT_EQ(composition.tracks().size(), before + 1) << "a track was added";
            EXPECT_EQ(&chosen, composition.tracks().back().get());
            EXPECT_EQ(chosen.trackID(), converted->uniqueID()) << "it asks for the segment's unique ID";
            EXPECT_TRUE(chosen.segments().empty());
        }
    }
}

TEST(AVFConverterTest, SilenceFillsTheTailInChunksHeldSilent)
{
    ConverterProjectFixture f;
    ASSERT_TRUE(f.tone);
    ASSERT_TRUE(GroupSegment::silenceAsset()) << "the build tree's resource folder holds the silent movie";
    {
        const auto empty = AVFConverter::converterWithMediaGroup(f.group)->avComposition();
        ASSERT_TRUE(empty);
        EXPECT_TRUE(empty->tracks().empty()) << "a project of zero duration has no tracks";
    }
    ASSERT_TRUE(f.group->addSegment(ShapeSegment::shapeSegmentOfType(
        ShapeSegment::kRectangleShape, seconds(0, 0).start(), seconds(0, 25).duration())));
    const auto converter = AVFConverter::converterWithMediaGroup(f.group);
    const auto composition = converter->avComposition();
    ASSERT_TRUE(composition);
    const std::vector<plat::MediaTimeRange> expected = {seconds(0, 10), seconds(10, 10), seconds(20, 5)};
    ASSERT_EQ(composition->tracks().size(), expected.size());
    ASSERT_EQ(converter->blankTracksAtEnd().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const auto &track = *composition->tracks()[i];
        ASSERT_EQ(track.segments().size(), 1u);
        EXPECT_EQ(track.segments()[0].targetRange, expected[i]);
        EXPECT_EQ(converter->blankTracksAtEnd()[i].trackID, track.trackID());
    }
    // Without converted segments the dump holds the headings, the
    // composition and its tracks.
    QString dump;
    AVFCompositionUtilities::dumpCompositionToNSString(*composition, *converter, dump);
    const QStringList lines = dump.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2 + 3 * 2);
    EXPECT_EQ(lines[0], QStringLiteral(" (1) Project->AVF Converted Segments:"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral(" (2) AVF Composition: ")));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("  - Track 1: ")));
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("  -- CTSeg 1: ")));

    const auto mix = converter->audioMix();
    ASSERT_TRUE(mix);
    ASSERT_EQ(mix->inputParameters.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(
            mix->volumeAtTime(composition->tracks()[i]->trackID(), expected[i].start() + seconds(0, 1).duration()),
            0.0f);
}

TEST(AVFConverterTest, DoubleSpeedIsScaledAndSourceBeyondTheTrackIsClipped)
{
    ConverterProjectFixture f;
    ASSERT_TRUE(f.tone);
    const auto fast = f.addSound(0, 2, 0, 1, 1);
    const auto converter = AVFConverter::converterWithMediaGroup(f.group);
    const auto composition = converter->avComposition();
    ASSERT_TRUE(composition);
    const auto *track = composition->trackWithTrackID(compositionIDOf(*converter, fast));
    ASSERT_TRUE(track);
    ASSERT_EQ(track->segments().size(), 1u);
    EXPECT_EQ(track->segments()[0].sourceRange, seconds(0, 2));
    EXPECT_EQ(track->segments()[0].targetRange, seconds(0, 1));
    ASSERT_TRUE(track->sourceAt(seconds(0.5, 0).start()));
    EXPECT_NEAR(track->sourceAt(seconds(0.5, 0).start())->sourceTime.seconds(), 1.0, 1e-6);

    // The validation shortens a source range running past the asset's track.
    const auto &assetTrack = *f.tone->avasset()->tracks().front();
    plat::MediaTime at = plat::MediaTime::make(50, 1);
    plat::MediaTimeRange source = plat::MediaTimeRange(assetTrack.timeRange().start(),
                                                       assetTrack.timeRange().duration() + plat::MediaTime::make(5, 1));
    plat::Composition scratch;
    plat::ErrorPtr error;
    ASSERT_TRUE(converter->validateInsertionRangeAtTime(
        &at, &source, assetTrack, scratch.addMutableTrack(plat::MediaAssetTrack::MediaType::Audio), &error));
    EXPECT_EQ(source, assetTrack.timeRange());
    EXPECT_DOUBLE_EQ(at.seconds(), 50.0) << "a shortened end leaves the insertion where it was";
    // A range starting before the track's sound (a microphone that came up
    // after the picture): the sound keeps its own time, the insertion moves
    // on by the part cut off.
    plat::MediaTime later = plat::MediaTime::make(50, 1);
    plat::MediaTimeRange early = plat::MediaTimeRange(assetTrack.timeRange().start() - plat::MediaTime::make(1, 2),
                                                      plat::MediaTime::make(1, 1));
    ASSERT_TRUE(converter->validateInsertionRangeAtTime(
        &later, &early, assetTrack, scratch.addMutableTrack(plat::MediaAssetTrack::MediaType::Audio), &error));
    EXPECT_EQ(early.start(), assetTrack.timeRange().start());
    EXPECT_DOUBLE_EQ(early.duration().seconds(), 0.5);
    EXPECT_DOUBLE_EQ(later.seconds(), 50.5);
    // An insertion overlapping what is on the track is refused.
    plat::MediaTime overlapping = plat::MediaTime::make(1, 2);
    plat::MediaTimeRange some = seconds(0, 1);
    EXPECT_FALSE(converter->validateInsertionRangeAtTime(&overlapping, &some, assetTrack, *track, &error));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->localizedDescription().startsWith(QStringLiteral("New segment ")));
    EXPECT_FALSE(converter->validateInsertionRangeAtTime(nullptr, &some, assetTrack, *track, &error));
}

TEST(AVFConverterTest, FadesAtHalfVolumeBecomeThreeRamps)
{
    const bool transitions = Project::supportsTransitions();
    Project::setSupportsTransitions(false);
    ConverterProjectFixture f;
    ASSERT_TRUE(f.tone);
    const auto segment = f.addSound(0, 10, 4, 10, 1);
    segment->setVolume(0.5f);
    // Fade in from silence over 1 s, out to silence over 2 s.
    ASSERT_TRUE(segment->volumeEffect() && segment->volumeEffect()->ramp());
    segment->volumeEffect()->ramp()->setRamp(1.0, 0.0, 1.0, 2.0, 1.0, 0.0);
    const auto converter = AVFConverter::converterWithMediaGroup(f.group);
    const auto mix = converter->audioMix();
    ASSERT_TRUE(mix);
    const int trackID = compositionIDOf(*converter, segment);
    const auto *parameters = mix->parametersForTrack(trackID);
    ASSERT_TRUE(parameters);
    const std::vector<std::pair<double, float>> expected = {{4.0, 0.0f},  {4.5, 0.25f},  {5.0, 0.5f}, {8.0, 0.5f},
                                                            {12.0, 0.5f}, {13.0, 0.25f}, {14.0, 0.0f}};
    for (const auto &[time, volume] : expected) {
        SCOPED_TRACE(time);
        EXPECT_NEAR(parameters->volumeAtTime(plat::MediaTime::makeWithSeconds(time, 600)), volume, 1e-3);
    }
    EXPECT_EQ(converter->findConvertedSegmentObjectFor(segment)->convertedTracks().front()->lastVolumeRamp()->trackID(),
              trackID);

    // Volume 0 is silent throughout.
    segment->setVolume(0.0f);
    const auto silent = converter->audioMix();
    for (double time : {4.0, 8.0, 13.0})
        EXPECT_EQ(silent->volumeAtTime(trackID, plat::MediaTime::makeWithSeconds(time, 600)), 0.0f);
    Project::setSupportsTransitions(transitions);
}

TEST(AVFConverterTest, EditsAreSynchronisedBeforeTheNextBuild)
{
    ConverterProjectFixture f;
    ASSERT_TRUE(f.tone);
    const auto first = f.addSound(0, 1, 0, 1, 1);
    const auto converter = AVFConverter::converterWithMediaGroup(f.group);
    ASSERT_TRUE(converter->avComposition());
    const int firstID = converter->findConvertedSegmentObjectFor(first)->uniqueID();
    EXPECT_FALSE(converter->synchronizeSegmentsWithProject());

    const auto second = f.addSound(0, 1, 3, 1, 1);
    const auto composition = converter->avComposition();
    ASSERT_TRUE(composition);
    ASSERT_TRUE(converter->findConvertedSegmentObjectFor(second));
    EXPECT_EQ(converter->findConvertedSegmentObjectFor(first)->uniqueID(), firstID) << "IDs stay while segments do";
    EXPECT_EQ(composition->tracks().front()->segments().size(), 3u) << "first, the gap, second";
    EXPECT_EQ(converter->diceSegments(), (QList<plat::MediaTimeRange> {seconds(0, 1), seconds(1, 2), seconds(3, 1)}));
    EXPECT_EQ(converter->segmentsIntersectingWithTimeRange(seconds(2.5, 1)).size(), 1u);

    f.group->removeSegment(first);
    ASSERT_TRUE(converter->avComposition());
    EXPECT_FALSE(converter->findConvertedSegmentObjectFor(first));
    EXPECT_EQ(converter->convertedSegments().size(), 1u);
}

TEST(AVFConverterTest, SoundAddedOutOfTimeOrderKeepsItsPlace)
{
    ConverterProjectFixture f;
    ASSERT_TRUE(f.tone);
    const auto later = f.addSound(0, 1, 3, 1, 1);
    const auto earlier = f.addSound(1, 1, 0, 1, 1);
    const auto converter = AVFConverter::converterWithMediaGroup(f.group);
    const auto composition = converter->avComposition();
    ASSERT_TRUE(composition);
    ASSERT_EQ(compositionIDOf(*converter, later), compositionIDOf(*converter, earlier));
    const auto *track = composition->trackWithTrackID(compositionIDOf(*converter, later));
    ASSERT_TRUE(track);
    ASSERT_EQ(track->segments().size(), 3u);
    EXPECT_EQ(track->segments()[0].targetRange, seconds(0, 1));
    EXPECT_EQ(track->segments()[0].sourceRange, seconds(1, 1));
    EXPECT_TRUE(track->segments()[1].isEmpty());
    EXPECT_EQ(track->segments()[2].targetRange, seconds(3, 1));
    EXPECT_EQ(track->segments()[2].sourceRange, seconds(0, 1));
}

TEST(AVFConverterTest, GroupIsRequiredAndAwaited)
{
    EXPECT_THROW(AVFConverter::converterWithMediaGroup(nullptr), plat::Exception);
    auto group = std::make_shared<GroupSegment>();
    const auto converter = AVFConverter::converterWithMediaGroup(group);
    EXPECT_TRUE(converter->waitForMediaGroup(5));
    EXPECT_EQ(converter->provideUniqueIDForObject(), 1);
    EXPECT_EQ(converter->provideUniqueIDForObject(), 2);
    group.reset();
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(converter->waitForMediaGroup(1));
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(900));
    EXPECT_THROW(converter->synchronizeSegmentsWithProject(), plat::Exception);
}

TEST(AVFConverterTest, MovieTypesByExtension)
{
    const std::vector<std::pair<QString, bool>> cases = {
        {QStringLiteral("/tmp/a.mov"), true},
        {QStringLiteral("/tmp/b.m4v"), true},
        {QStringLiteral("/tmp/c.mp4"), true},
        {QStringLiteral("/tmp/d.png"), false},
        {QStringLiteral("/tmp/noextension"), false},
        {QStringLiteral("/tmp/e.m4a"), false},
        {QString(), false},
    };
    for (const auto &[path, movie] : cases)
        EXPECT_EQ(UTIUtils::isFileAPublicMovie(path), movie) << path.toStdString();
    const QStringList types = UTIUtils::allowableAudioVisualUTIs();
    EXPECT_TRUE(types.contains(QStringLiteral("video/quicktime")));
    EXPECT_TRUE(types.contains(QStringLiteral("image/png")));
}
