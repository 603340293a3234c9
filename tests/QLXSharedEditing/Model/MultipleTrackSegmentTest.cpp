// Audio-visual and multiple-track segments over movies made with ffmpeg:
// named video tracks of two sizes, mono and stereo sound, MOV and MP4, and a
// second file with the streams in another order.
#include "QLXSharedEditing/Source/Model/MultipleTrackSegment.h"

#include "QLXSharedEditing/Source/AssetManager/Assets/Asset.h"
#include "QLXSharedEditing/Source/Geometry/ZephroGeometryUtils.h"
#include "QLXSharedEditing/Source/Model/Effects/BasicEffect.h"
#include "QLXSharedEditing/Source/Model/Effects/SimpleEffectRamp.h"
#include "QLXSharedEditing/Source/Model/SegmentMarker.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueue.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueueObserver.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawReason.h"
#include "QLXSharedEditing/Source/Track View/SegmentColor.h"

#include "QLXSharedModern/Colour Correction/ColourProfile.h"
#include "QLXSharedModern/Colour Correction/ColourSpace.h"

#include "tests/QLXSharedEditing/AssetManager/MediaFixtures.h"
#include "tests/support/VkTest.h"

#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace assetfixtures;
using plat::MediaTime;
using plat::MediaTimeRange;

namespace {

QString trackName(const plat::MediaAssetTrackPtr &track)
{
    return track ? MultipleTrackSegment::getVideoTrackName(*track) : QString();
}

QString raisedName(const std::function<void()> &make)
{
    try {
        make();
    } catch (const plat::Exception &exception) {
        return exception.name();
    }
    return QStringLiteral("(nothing raised)");
}

struct Movies
{
    QTemporaryDir folder;
    QString mov = makeRecording(folder.filePath(QStringLiteral("clip.mov")));
    // The same named tracks, the streams listed in another order.
    QString reordered = reorder();
    QString sound = makeSound(folder.filePath(QStringLiteral("tone.wav")));

    QString reorder()
    {
        const QString path = folder.filePath(QStringLiteral("reordered.mp4"));
        runFFmpeg({"-i", mov, "-map", "0:a:1", "-map", "0:v:1", "-map", "0:a:0", "-map", "0:v:0", "-c", "copy", path});
        return path;
    }
};

class VolumeRedraws : public RedrawQueueObserver
{
public:
    void redrawQueueNotification(const RedrawReasonPtr &reason) override
    {
        if (reason && (reason->redrawFlags() & kRedrawAudioVolumeChangedIncludingDurations))
            ++count;
    }
    std::atomic<int> count {0};
};

} // namespace

TEST(AudioVisualSegmentTest, VolumeEffectFadesNeverOverlap)
{
    Movies m;
    const AssetPtr asset = assetAt(m.mov);
    ASSERT_TRUE(asset);
    const auto segment = AssetSegment::segmentWithAsset<AudioVisualSegment>(asset, seconds(0, 1), seconds(0, 10));
    const auto effect = segment->volumeEffect();
    ASSERT_TRUE(effect);
    EXPECT_EQ(effect->type(), kEffectTypeVolume);
    EXPECT_EQ(segment->audioEffects().size(), 1u);
    EXPECT_EQ(segment->volumeEffect(), effect);

    struct Case
    {
        double in;
        double out;
        bool inFirst;
        double expectedIn;
        double expectedOut;
    };
    const Case cases[] = {
        {4, 8, true, 2, 8},
        {12, 0, true, 10, 0},
        {3, 9, false, 3, 7},
        {NAN, 0, true, 10, 0},
    };
    const auto counter = std::make_shared<VolumeRedraws>();
    RedrawQueue::defaultRedrawQueue()->registerObserver(counter, kRedrawAudioVolumeChangedIncludingDurations, 1);
    for (const Case &c : cases) {
        segment->setVolumeEffectInDuration(0);
        segment->setVolumeEffectOutDuration(0);
        if (c.inFirst) {
            segment->setVolumeEffectInDuration(c.in);
            segment->setVolumeEffectOutDuration(c.out);
        } else {
            segment->setVolumeEffectOutDuration(c.out);
            segment->setVolumeEffectInDuration(c.in);
        }
        EXPECT_DOUBLE_EQ(segment->volumeEffectInDuration(), c.expectedIn) << c.in << "/" << c.out;
        EXPECT_DOUBLE_EQ(segment->volumeEffectOutDuration(), c.expectedOut) << c.in << "/" << c.out;
        EXPECT_LE(segment->volumeEffectInDuration() + segment->volumeEffectOutDuration(), 10.0);
    }
    // The fades reach the audio as a redraw.
    EXPECT_TRUE(vktest::waitUntil([&] { return counter->count.load() > 0; }));
    RedrawQueue::defaultRedrawQueue()->deregisterObserver(counter.get());

    // Both halves of a split carry the volume effect and play on from the cut.
    const auto fresh = AssetSegment::segmentWithAsset<AudioVisualSegment>(asset, seconds(0, 1), seconds(0, 1));
    const auto right = std::dynamic_pointer_cast<AudioVisualSegment>(
        fresh->splitAtTargetTime(MediaTime::makeWithSeconds(0.5, 600), MediaTime::zero()));
    ASSERT_TRUE(right);
    EXPECT_TRUE(fresh->effectHavingName(kEffectNameVolume));
    EXPECT_TRUE(right->effectHavingName(kEffectNameVolume));
    EXPECT_EQ(right->asset(), fresh->asset());
    EXPECT_NEAR(right->sourceTimeRange().start().seconds(), 0.5, 1e-6);
    EXPECT_NEAR(fresh->sourceTimeRange().duration().seconds(), 0.5, 1e-6);
}

TEST(AudioVisualSegmentTest, TracksVolumePicturesAndSizes)
{
    Movies m;
    const AssetPtr asset = assetAt(m.mov);
    ASSERT_TRUE(asset);
    const auto segment = AssetSegment::segmentWithAsset<AudioVisualSegment>(asset);
    EXPECT_FLOAT_EQ(segment->volume(), 1.0f);
    EXPECT_EQ(segment->videoAVAssetTracks().size(), 2u);
    EXPECT_EQ(segment->audioAVAssetTracks().size(), 2u);
    EXPECT_EQ(segment->allAVAssetTracks().front(), asset->audioTracks().front());
    EXPECT_EQ(segment->avAssetTracksInTopDownVisualOrder().front(), asset->videoTracks().front());
    EXPECT_EQ(trackName(segment->videoTrackForStillImageFrame()), QStringLiteral("screen"));
    EXPECT_EQ(segment->naturalSize(), QSizeF(64, 48));
    EXPECT_TRUE(segment->hasVisualRepresentation());
    EXPECT_NEAR(segment->minimumFrameDurationAcrossVideoTracks().seconds(), 1.0 / 30, 1e-3);
    EXPECT_EQ(segment->validSourceTimeRangeOfSegment(), asset->timeRangeForTracks(segment->allAVAssetTracks()));

    // The non-linear volume control.
    struct Case
    {
        double x;
        float volume;
    };
    for (const Case &c : {Case {1.0, 15.0f}, Case {0.0, 0.0f}, Case {2.0, 15.0f}, Case {NAN, 15.0f}}) {
        segment->setVolume(0.5f);
        segment->setNonLinearVolume(c.x);
        EXPECT_FLOAT_EQ(segment->volume(), c.volume) << c.x;
    }
    segment->setVolume(4.0f);
    EXPECT_DOUBLE_EQ(segment->nonLinearVolume(), 2.0);
    int announced = 0;
    const auto token = segment->observe(kAssetVolumeKey, {}, [&](const plat::KeyValueChange &) { ++announced; });
    segment->setVolume(4.0f);
    EXPECT_EQ(announced, 0);
    segment->setVolume(3.0f);
    EXPECT_EQ(announced, 1);

    // The small picture arrives once, in the background.
    int thumbnails = 0;
    const auto thumbToken = segment->observe(kSegmentThumbnailImage, {},
                                             [&](const plat::KeyValueChange &) { ++thumbnails; });
    EXPECT_TRUE(segment->thumbnailImage().isNull());
    ASSERT_TRUE(vktest::waitUntil([&] { return !segment->thumbnailImage().isNull(); }));
    EXPECT_EQ(segment->thumbnailImage().width(), 128);
    EXPECT_EQ(thumbnails, 1);
    EXPECT_FALSE(segment->createCGImageRefFromAVSegmentForTargetTime(segment->targetTimeRange().end()).isNull());

    // A sound file has no picture.
    const auto sound = AssetSegment::segmentWithAsset<AudioVisualSegment>(assetAt(m.sound));
    EXPECT_FALSE(sound->hasVisualRepresentation());
    EXPECT_EQ(sound->naturalSize(), QSizeF(0, 0));
    EXPECT_TRUE(sound->createCGImageRefFromAVSegmentForTargetTime(MediaTime::zero()).isNull());
    EXPECT_TRUE(sound->thumbnailImage().isNull());
}

TEST(AudioVisualSegmentTest, ReplacedFilesKeepTheChosenTracksByName)
{
    Movies m;
    const AssetPtr original = assetAt(m.mov);
    const AssetPtr reordered = assetAt(m.reordered);
    ASSERT_TRUE(original && reordered);
    const auto segment = AssetSegment::segmentWithAsset<AudioVisualSegment>(original);
    segment->setVideoAVAssetTracks({original->trackWithQLXTrackName(QStringLiteral("camera"))});
    segment->setAudioAVAssetTracks({original->trackWithQLXTrackName(QStringLiteral("applicationAudio"))});
    ASSERT_TRUE(segment->replaceAssetReference(reordered));
    ASSERT_EQ(segment->videoAVAssetTracks().size(), 1u);
    EXPECT_EQ(segment->videoAVAssetTracks().front(), reordered->trackWithQLXTrackName(QStringLiteral("camera")));
    EXPECT_EQ(segment->videoAVAssetTracks().front()->naturalSize(), QSizeF(32, 24));
    ASSERT_EQ(segment->audioAVAssetTracks().size(), 1u);
    EXPECT_EQ(segment->audioAVAssetTracks().front()->channelCount(), 2);

    // Split into one segment per track: sounds from the last, then the picture.
    const auto whole = AssetSegment::segmentWithAsset<AudioVisualSegment>(original);
    whole->setVideoAVAssetTracks({original->trackWithQLXTrackName(QStringLiteral("screen"))});
    whole->setZOrderWithoutNotification(4);
    whole->setVolume(2.0f);
    const auto parts = whole->splitIntoParts();
    ASSERT_EQ(parts.size(), 3u);
    const QStringList expected {"applicationAudio", "microphoneAudio", "screen"};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const auto part = std::dynamic_pointer_cast<MultipleTrackSegment>(parts[i]);
        ASSERT_TRUE(part);
        EXPECT_EQ(part->trackNames(), QStringList {expected[qsizetype(i)]});
        EXPECT_EQ(part->zOrder(), 4);
        EXPECT_FLOAT_EQ(part->volume(), 2.0f);
        EXPECT_NE(part->uid(), whole->uid());
    }
    const auto single = MultipleTrackSegment::segmentWithAssetTrackName(original, QStringLiteral("camera"));
    EXPECT_EQ(single->splitIntoParts(), (std::vector<std::shared_ptr<BasicSegment>> {single}));

    // A file without those names: the old file's tracks are not kept; the
    // sound falls back to the file's sound track by identifier, the missing
    // picture is reported.
    const AssetPtr sound = assetAt(m.sound);
    plat::ErrorPtr error;
    EXPECT_FALSE(segment->replaceAssetReference(sound, &error));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->localizedDescription().startsWith(QStringLiteral("Cannot find the tracks camera of")))
        << error->localizedDescription().toStdString();
    EXPECT_TRUE(segment->videoAVAssetTracks().empty());
    EXPECT_EQ(segment->audioAVAssetTracks(), sound->audioTracks());
    EXPECT_EQ(segment->asset(), sound);
}

TEST(MultipleTrackSegmentTest, FactoriesNamesAndMisuse)
{
    Movies m;
    const AssetPtr asset = assetAt(m.mov);
    ASSERT_TRUE(asset);
    const auto screen = MultipleTrackSegment::segmentWithAssetTrackNames(
        asset, {QStringLiteral("screen"), QStringLiteral("applicationAudio")});
    EXPECT_EQ(screen->name(), QStringLiteral("screen|30fps, applicationAudio|48000Hz"));
    EXPECT_TRUE(screen->isRepresentingTracksWithNames({QStringLiteral("screen"), QStringLiteral("nothing")}));
    EXPECT_FALSE(screen->isRepresentingTrackWithName(QStringLiteral("camera")));
    EXPECT_EQ(screen->naturalSize(), QSizeF(64, 48));
    EXPECT_EQ(screen->trackNames(), (QStringList {"applicationAudio", "screen"}));
    EXPECT_EQ(screen->videoTrackReference().value("trackName").toString(), QStringLiteral("screen"));

    const auto microphone = MultipleTrackSegment::segmentWithAssetTrackName(asset, QStringLiteral("microphoneAudio"));
    EXPECT_FALSE(microphone->containsVideo());
    EXPECT_TRUE(microphone->containsAudio());
    EXPECT_FALSE(microphone->videoTrackReference().value("isVideo").toBool());
    EXPECT_EQ(microphone->videoTrackReference().value("trackID").toInt(), 0);
    EXPECT_TRUE(microphone->resolveAssetReferences());
    EXPECT_FALSE(microphone->videoAVAssetTrack());
    // Stream 0 is the screen track: a sound reference never lands on it.
    QVariantMap soundAtZero;
    soundAtZero.insert(QStringLiteral("mediaType"), QStringLiteral("soun"));
    soundAtZero.insert(QStringLiteral("trackID"), 0);
    EXPECT_FALSE(asset->resolveAssetTrackReference(soundAtZero));

    // Copies keep tracks and references; the volume counts in the change hash.
    const auto copy = std::dynamic_pointer_cast<MultipleTrackSegment>(screen->copySegment());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->videoAVAssetTrack(), screen->videoAVAssetTrack());
    EXPECT_EQ(copy->audioAVAssetTracks(), screen->audioAVAssetTracks());
    EXPECT_EQ(copy->videoTrackReference(), screen->videoTrackReference());
    EXPECT_EQ(copy->asset(), screen->asset());
    const quint64 before = copy->complexHash();
    copy->setVolume(0.9f);
    EXPECT_NE(copy->complexHash(), before);

    const auto camera = MultipleTrackSegment::segmentWithAssetTrackName(asset, QStringLiteral("camera"));
    EXPECT_TRUE(camera->isUsingSameVideoTrack(*camera));
    EXPECT_FALSE(camera->isUsingSameVideoTrack(*screen));
    EXPECT_FALSE(camera->isSameKindOfMultipleTrackSegmentAs(*screen));

    struct Case
    {
        const char *name;
        std::function<void()> make;
        const char *exception;
    };
    const Case cases[] = {
        {"no names", [&] { MultipleTrackSegment::segmentWithAssetTrackNames(asset, {}); }, "MultipleTrackSegment"},
        {"two video tracks",
         [&] {
             MultipleTrackSegment::segmentWithAssetTrackNames(asset, {"screen", "camera"});
         },
         "TooManyVideoTracks"},
        {"missing name", [&] { MultipleTrackSegment::segmentWithAssetTrackName(asset, "nothing"); }, "NoTrack"},
        {"no tracks", [&] { MultipleTrackSegment::segmentWithAsset(asset, nullptr, {}, MediaTime::zero()); },
         "MultipleTrackSegment"},
        {"plain time range", [] { MultipleTrackSegment::segmentWithTimeRange(MediaTimeRange::zero()); },
         "MultipleTrackSegment"},
        {"copy from another kind", [&] { screen->copyMultipleTrackPropertiesFrom(*BasicSegment::segment()); },
         "BadSegmentCopy"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(raisedName(c.make), QString::fromLatin1(c.exception)) << c.name;
}

TEST(MultipleTrackSegmentTest, ReferencesSurviveAChangedStreamOrderAndOldTrackSegmentsMigrate)
{
    Movies m;
    const AssetPtr original = assetAt(m.mov);
    const AssetPtr reordered = assetAt(m.reordered);
    ASSERT_TRUE(original && reordered);
    const auto segment = MultipleTrackSegment::segmentWithAssetTrackNames(
        original, {QStringLiteral("camera"), QStringLiteral("microphoneAudio")});
    ASSERT_TRUE(segment->replaceAssetReference(reordered));
    EXPECT_EQ(segment->videoAVAssetTrack(), reordered->trackWithQLXTrackName(QStringLiteral("camera")));
    ASSERT_EQ(segment->audioAVAssetTracks().size(), 1u);
    EXPECT_EQ(segment->audioAVAssetTracks().front()->channelCount(), 1);
    EXPECT_EQ(segment->name(), QStringLiteral("camera|30fps, microphoneAudio|48000Hz"));

    // An old track segment over "camera", as an archive holds it.
    const auto makeOld = [&](const QString &name) {
        auto old = std::make_shared<TrackSegment>();
        old->setUid(QStringLiteral("OLD-TRACK-SEGMENT"));
        old->setAsset(original);
        old->setSourceTimeRange(MediaTimeRange(MediaTime::zero(), MediaTime::make(1, 1)));
        old->setTargetTimeRange(MediaTimeRange(MediaTime::make(5, 1), MediaTime::make(1, 1)));
        old->setTrackName(name);
        plat::ErrorPtr error;
        const QByteArray data = plat::KeyedArchiver::archivedDataWithRootObject(old, &error);
        EXPECT_FALSE(data.isEmpty()) << (error ? error->localizedDescription().toStdString() : "");
        const QVariant root = plat::KeyedUnarchiver::unarchivedObjectOfClasses(
            {plat::ArchiveClassRegistry::kRootClassName}, data, &error);
        const auto migrated = std::dynamic_pointer_cast<MultipleTrackSegment>(root.value<plat::CodingPtr>());
        EXPECT_TRUE(migrated) << (error ? error->localizedDescription().toStdString() : "");
        return migrated;
    };
    const auto migrated = makeOld(QStringLiteral("camera"));
    ASSERT_TRUE(migrated);
    EXPECT_EQ(migrated->uid(), QStringLiteral("OLD-TRACK-SEGMENT"));
    EXPECT_EQ(migrated->trackNameToMigrate(), QStringLiteral("camera"));
    EXPECT_EQ(migrated->targetTimeRange(), MediaTimeRange(MediaTime::make(5, 1), MediaTime::make(1, 1)));
    ASSERT_TRUE(migrated->replaceAssetReference(reordered));
    EXPECT_EQ(migrated->videoAVAssetTrack(), reordered->trackWithQLXTrackName(QStringLiteral("camera")));
    EXPECT_TRUE(migrated->trackNameToMigrate().isEmpty());
    EXPECT_EQ(migrated->name(), QStringLiteral("camera|30fps"));
    // Coloured by the track found (no colour could tell it before).
    EXPECT_EQ(migrated->color(), SegmentColor::metadataSegment());
    EXPECT_EQ(migrated->sourceTimeRange(), MediaTimeRange(MediaTime::zero(), MediaTime::make(1, 1)));

    // A name the file lacks: reported, the segment stays without tracks and
    // keeps the name for a later file.
    const auto missing = makeOld(QStringLiteral("gone"));
    ASSERT_TRUE(missing);
    plat::ErrorPtr error;
    EXPECT_FALSE(missing->replaceAssetReference(reordered, &error));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->localizedDescription().startsWith(QStringLiteral("Cannot migrate track with name gone")));
    EXPECT_EQ(missing->trackNameToMigrate(), QStringLiteral("gone"));
    EXPECT_FALSE(missing->videoAVAssetTrack());
    EXPECT_TRUE(missing->audioAVAssetTracks().empty());
}

// The segment that takes an old track segment's place keeps what was
// archived with it: its opacity fade and its markers, which now belong to it.
TEST(MultipleTrackSegmentTest, OldTrackSegmentsKeepTheirEffectsAndMarkers)
{
    Movies m;
    const AssetPtr original = assetAt(m.mov);
    ASSERT_TRUE(original);
    auto old = std::make_shared<TrackSegment>();
    old->setUid(QStringLiteral("OLD-TRACK-SEGMENT"));
    old->setAsset(original);
    old->setSourceTimeRange(MediaTimeRange(MediaTime::zero(), MediaTime::make(2, 1)));
    ASSERT_TRUE(old->setTargetTimeRange(MediaTimeRange(MediaTime::make(5, 1), MediaTime::make(2, 1))));
    old->setTrackName(QStringLiteral("camera"));
    old->setDefaultForKey(kSegmentOpacityEffect);
    old->setOpacityEffectInDuration(0.5);
    ASSERT_DOUBLE_EQ(old->opacityEffectInDuration(), 0.5);
    plat::ErrorPtr error;
    ASSERT_TRUE(old->addSegmentMarkerAtTargetTime(MediaTime::make(6, 1), &error))
        << (error ? error->localizedDescription().toStdString() : "");

    const QByteArray data = plat::KeyedArchiver::archivedDataWithRootObject(old, &error);
    ASSERT_FALSE(data.isEmpty()) << (error ? error->localizedDescription().toStdString() : "");
    const QVariant root = plat::KeyedUnarchiver::unarchivedObjectOfClasses({plat::ArchiveClassRegistry::kRootClassName},
                                                                           data, &error);
    const auto migrated = std::dynamic_pointer_cast<MultipleTrackSegment>(root.value<plat::CodingPtr>());
    ASSERT_TRUE(migrated) << (error ? error->localizedDescription().toStdString() : "");
    EXPECT_DOUBLE_EQ(migrated->opacityEffectInDuration(), 0.5);
    ASSERT_TRUE(migrated->opacityEffect());
    ASSERT_EQ(migrated->markers().size(), 1);
    const auto marker = plat::objectFromVariant<SegmentMarker>(migrated->markers().front());
    ASSERT_TRUE(marker);
    EXPECT_EQ(marker->segment(), migrated);
    EXPECT_TRUE(migrated->selectable());
}

TEST(AudioVisualSegmentTest, ColourSpaceFollowsTheVideoPrimaries)
{
    QTemporaryDir folder;
    const QString generic = ColourProfile::createSRGB()->descriptionString();
    struct Case
    {
        const char *file;
        QStringList tags;
        QString profile;
    };
    const Case cases[] = {
        {"hd.mov", {"-color_primaries", "bt709", "-color_trc", "bt709", "-colorspace", "bt709"}, "HDTV"},
        {"ntsc.mp4",
         {"-color_primaries", "smpte170m", "-color_trc", "smpte170m", "-colorspace", "smpte170m"},
         "SMPTE-C"},
        {"pal.mov", {"-color_primaries", "bt470bg", "-color_trc", "gamma28", "-colorspace", "bt470bg"}, "EBU3213_PAL"},
        // Primaries without a profile of their own, and none at all: generic RGB.
        {"uhd.mov", {"-color_primaries", "bt2020", "-color_trc", "bt2020-10", "-colorspace", "bt2020nc"}, generic},
        {"untagged.mp4", {}, generic},
    };
    for (const Case &c : cases) {
        const QString path = folder.filePath(QString::fromLatin1(c.file));
        runFFmpeg(QStringList {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=1", "-c:v", "libx264",
                               "-preset", "ultrafast", "-pix_fmt", "yuv420p"}
                  + c.tags + QStringList {path});
        const AssetPtr asset = assetAt(path);
        ASSERT_TRUE(asset) << c.file;
        const auto plain = AssetSegment::segmentWithAsset<AudioVisualSegment>(asset);
        // A multiple-track segment takes the space of its video track when
        // its track references are resolved.
        const auto multiple = MultipleTrackSegment::segmentWithAsset(asset);
        plat::ErrorPtr resolveError;
        ASSERT_TRUE(multiple->resolveAssetReferences(&resolveError)) << c.file;
        for (const std::shared_ptr<AudioVisualSegment> &segment :
             {plain, std::static_pointer_cast<AudioVisualSegment>(multiple)}) {
            ASSERT_TRUE(segment->colorSpace() && segment->colorSpace()->colourProfile()) << c.file;
            EXPECT_EQ(segment->colorSpace()->colourProfile()->descriptionString(), c.profile) << c.file;
        }
        // The derived space travels in the archive.
        plat::ErrorPtr error;
        const QByteArray data = plat::KeyedArchiver::archivedDataWithRootObject(plain, &error);
        const auto decoded = plat::KeyedUnarchiver::unarchivedObjectOfClass<AudioVisualSegment>(data, &error);
        ASSERT_TRUE(decoded && decoded->colorSpace()) << c.file;
        EXPECT_EQ(decoded->colorSpace()->colourProfile()->descriptionString(), c.profile) << c.file;
    }

    // A sound has no frame track: the generic space stays.
    const auto sound = AssetSegment::segmentWithAsset<AudioVisualSegment>(
        assetAt(makeSound(folder.filePath(QStringLiteral("tone.wav")))));
    EXPECT_EQ(sound->colorSpace()->colourProfile()->descriptionString(), generic);
}

TEST(AudioVisualSegmentTest, StillFramesComeFromASingleTrackComposition)
{
    Movies m;
    const AssetPtr asset = assetAt(m.mov);
    ASSERT_TRUE(asset);
    const plat::MediaAssetTrackPtr camera = asset->trackWithQLXTrackName(QStringLiteral("camera"));
    ASSERT_TRUE(camera);
    const MediaTimeRange whole = asset->timeRangeForTrack(camera);
    plat::ErrorPtr error;
    const plat::CompositionPtr composition = ZephroGeometryUtils::avCompositionForSingleTrack(asset->avasset(), camera,
                                                                                              whole, &error);
    ASSERT_TRUE(composition) << (error ? error->description().toStdString() : "");
    ASSERT_EQ(composition->tracks().size(), 1u);
    const plat::Composition::Track &only = *composition->tracks().front();
    EXPECT_TRUE(only.mediaType() == plat::MediaAssetTrack::MediaType::Video);
    ASSERT_EQ(only.segments().size(), 1u);
    EXPECT_EQ(only.segments().front().sourceTrackID, camera->trackID());
    EXPECT_EQ(only.timeRange(), whole); // composition times are source times
    const plat::PixelBufferPtr frame = composition->copyImageAtTime(whole.start());
    ASSERT_TRUE(frame);
    EXPECT_EQ(QSize(frame->width(), frame->height()), QSize(32, 24));

    // A range past the track's end gives no composition and says why.
    error.reset();
    EXPECT_FALSE(ZephroGeometryUtils::avCompositionForSingleTrack(
        asset->avasset(), camera, MediaTimeRange(whole.start(), whole.duration() + MediaTime::make(1, 1)), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), plat::Composition::kCannotInsert);
    EXPECT_FALSE(ZephroGeometryUtils::avCompositionForSingleTrack(asset->avasset(), nullptr, whole, &error));
}
