// What a segment layer shows inside its block: the still thumbnail (of a
// shape, and the first frame of a real movie), the lock badge, the waveform
// blocks of a real tone (1 s of 440 Hz, then 1 s of silence) and how they
// are reused while scrolling and replaced while zooming, the frames a video
// block draws from a real movie, and that drawing never waits for a busy
// asset manager.
#include "tests/QLXSharedEditing/Track View/Segment Layers/SegmentLayerFixture.h"

#include "QLXSharedEditing/Source/AssetManager/AssetManager.h"
#include "QLXSharedEditing/Source/AssetManager/CacheOperationQueue.h"
#include "QLXSharedEditing/Source/Model/AudioVisualSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/Model/ShapeSegment.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawFlags.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueue.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueueObserver.h"
#include "QLXSharedEditing/Source/Track View/Segment Layers/SegmentLayoutManager.h"
#include "QLXSharedEditing/Source/Track View/Segment Layers/ThumbnailLayer.h"
#include "tests/QLXSharedEditing/AssetManager/MediaFixtures.h"
#include "tests/QLXSharedEditing/Model/ModelClockFixture.h"
#include "tests/QLXSharedEditing/Track View/BackingScale.h"

#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXShared/Source/Layers/LayerAdditions.h"
#include "QLXShared/Source/Layers/LayerNoAnimation.h"

#include "Platform/Layers/BasicAnimation.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

namespace {

using namespace assetfixtures;
using plat::MediaTime;
using plat::MediaTimeRange;

MediaTimeRange thumbSeconds(double start, double duration)
{
    return MediaTimeRange(MediaTime::makeWithSeconds(start, 600), MediaTime::makeWithSeconds(duration, 600));
}

// Bright (waveform) pixels in a column range of a row band of the image.
int brightPixels(const QImage &image, int x0, int x1, int y0, int y1)
{
    int count = 0;
    for (int x = x0; x < x1; ++x) {
        for (int y = y0; y < y1; ++y) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 200 && c.green() > 200 && c.blue() > 200)
                ++count;
        }
    }
    return count;
}

class ForcedPaintCounter : public RedrawQueueObserver
{
public:
    void redrawQueueNotification(const RedrawReasonPtr &reason) override
    {
        if (reason->hasFlags(kRedrawThumbnailsForce))
            ++forced;
    }
    std::atomic<int> forced {0};
};

// Holds a serializer's queue on its own thread, as a group resolution holds
// the asset manager's while it waits for a file, until released or until
// `limit` has passed.
class QueueHold
{
public:
    QueueHold(Serializer &serializer, std::chrono::seconds limit)
    {
        serializer.async([state = m_state, limit] {
            std::unique_lock lock(state->mutex);
            state->holding = true;
            state->changed.notify_all();
            state->changed.wait_for(lock, limit, [&] { return state->released; });
            state->holding = false;
        });
        std::unique_lock lock(m_state->mutex);
        m_state->changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_state->holding; });
    }
    ~QueueHold() { release(); }
    bool holding() const
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->holding;
    }
    void release()
    {
        std::lock_guard lock(m_state->mutex);
        m_state->released = true;
        m_state->changed.notify_all();
    }

private:
    struct State
    {
        std::mutex mutex;
        std::condition_variable changed;
        bool holding = false;
        bool released = false;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

class SegmentThumbnailsTest : public ManualModelClockTest
{
protected:
    void SetUp() override
    {
        ManualModelClockTest::SetUp();
        project = Project::project();
        project->setAssetManager(folder.manager);
        group->group = project;
        group->timeMapper = project->timelineMapper();
        group->timeMapper->setViewWidth(1024);
        group->visible = thumbSeconds(0, 2);
    }

    std::shared_ptr<SegmentLayer> place(const std::shared_ptr<BasicSegment> &segment, const QRectF &frame,
                                        const RedrawReasonPtr &reason = RedrawReasonPtr())
    {
        auto layer = SegmentLayer::layerWithSegment(segment, group);
        stage.groupLayer->addSublayer(layer);
        pass(*layer, frame, reason);
        return layer;
    }
    static plat::LayerPtr stillOf(SegmentLayer &layer)
    {
        return LayerAdditions::sublayerWithName(*layer.trackLayer(), QStringLiteral("videoThumbIcon"));
    }
    // The still's picture is set, and fades in from 0.1 over 2 s.
    static void expectPictureFadingIn(const plat::Layer &still)
    {
        EXPECT_FALSE(still.contents().isNull());
        EXPECT_FLOAT_EQ(still.opacity(), 1.0f);
        const auto fade = std::dynamic_pointer_cast<plat::BasicAnimation>(
            still.animationForKey(QStringLiteral("opacity")));
        ASSERT_TRUE(fade);
        EXPECT_DOUBLE_EQ(fade->duration(), 2.0);
        EXPECT_FLOAT_EQ(fade->fromValue().toFloat(), 0.1f);
    }
    static void pass(SegmentLayer &layer, const QRectF &frame, const RedrawReasonPtr &reason)
    {
        LayerNoAnimation::beginNoAnimation();
        layer.setFrame(frame, reason);
        LayerNoAnimation::endNoAnimation();
    }
    QString makeTone()
    {
        const QString path = folder.inAssets(QStringLiteral("tone.wav"));
        runFFmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=1", "-af", "apad=whole_dur=2",
                   "-c:a", "pcm_s16le", path});
        return path;
    }

    ProjectFolder folder;
    ProjectPtr project;
    std::shared_ptr<TestTrackGroup> group = std::make_shared<TestTrackGroup>();
    LayerStage stage {1100};
};

} // namespace

TEST_F(SegmentThumbnailsTest, ShapesShowTheirPictureBesideTheLockBadgeAtTheVisibleStart)
{
    auto shape = ShapeSegment::shapeSegmentOfType(2, MediaTime::zero(), MediaTime::make(4, 1));
    const auto layer = place(shape, QRectF(20, 0, 300, 32));
    const plat::LayerPtr still = stillOf(*layer);
    ASSERT_TRUE(still);
    EXPECT_DOUBLE_EQ(still->zPosition(), 7.0);
    // The picture at hand is set in the same pass (no later turn, no second
    // paint) and fades in, starting now, even though the pass itself places
    // layers without animation.
    expectPictureFadingIn(*still);
    EXPECT_EQ(layer->trackThumbMap().at(still.get()), QSizeF(64, 36));
    // Box: (0, 0, 300, 32) inset by the scale (1); the 64 x 36 picture fitted
    // in 298 x 30 is 53.3 wide, moved right by 3 (no badge).
    EXPECT_NEAR(still->frame().x(), 4.0, 0.01);
    EXPECT_NEAR(still->frame().height(), 30.0, 0.01);
    EXPECT_FALSE(LayerAdditions::sublayerWithName(*layer->trackLayer(), QStringLiteral("locked")));

    // Scrolled 50 points off the left edge and locked: the badge at the
    // visible start + 3, the picture after it.
    shape->setLocked(true);
    pass(*layer, QRectF(-50, 0, 300, 32), RedrawReasonPtr());
    const plat::LayerPtr badge = LayerAdditions::sublayerWithName(*layer->trackLayer(), QStringLiteral("locked"));
    ASSERT_TRUE(badge);
    EXPECT_DOUBLE_EQ(badge->zPosition(), 8.0);
    EXPECT_NEAR(badge->frame().x(), 53.0, 0.01);
    EXPECT_NEAR(still->frame().x(), 51.0 + badge->frame().width() + 3.0, 1.0);

    // Unlocked again: the badge goes on the main queue.
    shape->setLocked(false);
    pass(*layer, QRectF(-50, 0, 300, 32), RedrawReasonPtr());
    EXPECT_TRUE(
        spinUntil([&] { return !LayerAdditions::sublayerWithName(*layer->trackLayer(), QStringLiteral("locked")); }));
}

// A segment too narrow to show its still (thousands of them when the whole
// project is in view) gets neither the picture nor its fade while it stays
// so; once wide enough, the picture comes and fades in as for any segment.
TEST_F(SegmentThumbnailsTest, AStillWaitsWithItsFadeUntilTheSegmentIsWideEnoughToShowIt)
{
    auto shape = ShapeSegment::shapeSegmentOfType(2, MediaTime::zero(), MediaTime::make(4, 1));
    const auto layer = place(shape, QRectF(20, 0, 1.5, 32));
    const plat::LayerPtr still = stillOf(*layer);
    ASSERT_TRUE(still);
    EXPECT_TRUE(still->contents().isNull());
    EXPECT_FALSE(still->animationForKey(QStringLiteral("opacity")));
    EXPECT_TRUE(layer->trackThumbMap().empty());
    pass(*layer, QRectF(40, 0, 1.5, 32), RedrawReasonPtr());
    EXPECT_TRUE(still->contents().isNull()) << "scrolled, still too narrow";

    pass(*layer, QRectF(40, 0, 300, 32), RedrawReasonPtr());
    expectPictureFadingIn(*still);
    EXPECT_NEAR(still->frame().height(), 30.0, 0.01);
}

// Moved to a screen of another scale, a locked shape's still and lock badge
// take that scale's inset at once, where the next pass would put them, and
// back again.
TEST_F(SegmentThumbnailsTest, TheStillAndTheLockBadgeFollowAScaleChangeAtOnce)
{
    auto shape = ShapeSegment::shapeSegmentOfType(2, MediaTime::zero(), MediaTime::make(4, 1));
    shape->setLocked(true);
    const QRectF frame(-50, 0, 300, 32);
    const auto layer = place(shape, frame);
    const plat::LayerPtr still = stillOf(*layer);
    ASSERT_TRUE(still);
    ASSERT_TRUE(spinUntil([&] { return !still->contents().isNull(); }));
    pass(*layer, frame, RedrawReasonPtr());
    const plat::LayerPtr badge = LayerAdditions::sublayerWithName(*layer->trackLayer(), QStringLiteral("locked"));
    ASSERT_TRUE(badge);
    for (const int scale : {2, 1}) {
        SCOPED_TRACE(scale);
        const QRectF stillBefore = still->frame();
        vktest::offerBackingScale(*stage.root, scale, &stage.host);
        const QRectF stillNow = still->frame();
        const QRectF badgeNow = badge->frame();
        EXPECT_NE(stillNow, stillBefore) << "the inset is one of the scale";
        pass(*layer, frame, RedrawReasonPtr());
        EXPECT_EQ(stillNow, still->frame());
        EXPECT_EQ(badgeNow, badge->frame());
    }
}

TEST_F(SegmentThumbnailsTest, WaveformBlocksOfARealToneAreReusedWhileScrollingAndReplacedWhileZooming)
{
    const AssetPtr asset = folder.manager->loadAndWaitForAsset(makeTone());
    ASSERT_TRUE(asset);
    const auto segment = AssetSegment::segmentWithAsset<AudioVisualSegment>(asset, thumbSeconds(0, 2),
                                                                            thumbSeconds(0, 2));
    ASSERT_TRUE(project->addSegment(segment));
    ASSERT_EQ(segment->audioAVAssetTracks().size(), 1u);
    const auto track = segment->audioAVAssetTracks().front();

    // 512 points are one second: blocks start at 0, 1 and 2 s.
    const QRectF frame(0, 0, 1024, 32);
    const auto layer = place(segment, frame);
    const QString row = layer->blockKeyForTrack(*track);
    EXPECT_TRUE(row.startsWith(segment->readableUID() + QLatin1Char('|')));
    EXPECT_TRUE(row.contains(QStringLiteral("|soun|")));
    ASSERT_EQ(layer->thumblayerCache().size(), 3);
    for (const char *start : {"0.00s", "1.00s", "2.00s"})
        EXPECT_TRUE(layer->thumblayerCache().contains(row + QLatin1Char('|') + QLatin1String(start))) << start;
    const auto first = layer->thumblayerCache().value(row + QStringLiteral("|0.00s"));
    EXPECT_DOUBLE_EQ(first->frame().width(), 512.0);
    EXPECT_DOUBLE_EQ(first->frame().y(), 1.0);
    EXPECT_DOUBLE_EQ(first->frame().height(), 30.0);

    // The drawing asks for the cache; once it is made, a forced pass draws it.
    stage.render();
    folder.manager->waveformOperationQueue().waitUntilAllOperationsAreFinished();
    ASSERT_TRUE(spinUntil([&] { return folder.manager->waveformCacheForTrack(track) != nullptr; }));
    folder.manager->waveformOperationQueue().waitUntilAllOperationsAreFinished();
    pass(*layer, frame, RedrawReason::reasonWithFlags(kRedrawThumbnailsForce));
    EXPECT_EQ(layer->thumblayerCache().value(row + QStringLiteral("|0.00s")), first);
    const QImage image = stage.render();
    const int tone = brightPixels(image, 40, 470, 90, 118);
    const int silence = brightPixels(image, 560, 990, 90, 118);
    EXPECT_GT(tone, 1000) << "the tone's second";
    EXPECT_LT(silence, tone / 10) << "the silent second";

    // Scrolling by less than a block keeps every block; further on, the first
    // goes and the next comes.
    group->visible = thumbSeconds(0.5, 2);
    pass(*layer, frame.translated(-256, 0), RedrawReason::reasonWithFlags(kRedrawTimelineMoved));
    EXPECT_EQ(layer->thumblayerCache().value(row + QStringLiteral("|0.00s")), first);
    group->visible = thumbSeconds(1.2, 2);
    pass(*layer, frame.translated(-614, 0), RedrawReason::reasonWithFlags(kRedrawTimelineMoved));
    EXPECT_FALSE(layer->thumblayerCache().contains(row + QStringLiteral("|0.00s")));
    EXPECT_TRUE(layer->thumblayerCache().contains(row + QStringLiteral("|3.00s")));
    EXPECT_FALSE(first->superlayer());

    // A reason about other segments moves nothing.
    const auto kept = layer->thumblayerCache();
    auto elsewhere = RedrawReason::reasonWithFlags(kRedrawTimelineMoved);
    elsewhere->setUserInfo(
        {{kReasonUserInfoAffectedSegments,
          QVariantList {QVariant::fromValue(std::shared_ptr<BasicSegment>(BasicSegment::segment()))}}});
    group->visible = thumbSeconds(0, 2);
    pass(*layer, frame, elsewhere);
    EXPECT_EQ(layer->thumblayerCache(), kept);

    // Zooming out replaces every block: 512 points are now two seconds.
    group->visible = thumbSeconds(0, 4);
    pass(*layer, QRectF(0, 0, 512, 32), RedrawReason::reasonWithFlags(kRedrawTimelineScaled));
    EXPECT_TRUE(layer->thumblayerCache().contains(row + QStringLiteral("|0.00s")));
    EXPECT_NE(layer->thumblayerCache().value(row + QStringLiteral("|0.00s")), first);
    EXPECT_TRUE(layer->thumblayerCache().contains(row + QStringLiteral("|2.00s")));
    EXPECT_FALSE(layer->thumblayerCache().contains(row + QStringLiteral("|1.00s")));

    // A visible range of no length gives blocks of no length: the row stops
    // instead of looping.
    group->visible = thumbSeconds(0, 0);
    pass(*layer, frame, RedrawReason::reasonWithFlags(kRedrawTimelineScaled));
    EXPECT_TRUE(layer->thumblayerCache().isEmpty());
}

// The tone's waveform on a screen of scale 1 and then of scale 2, as the
// host hands the tree its scale: at 2 the blocks are drawn for two pixels a
// point and the waveform covers twice the width and height at twice the
// place (drawn at 1 and not stretched it would cover a quarter of the
// pixels), the silent second stays dark, and the containers are inset by
// one device pixel, half a point.
TEST_F(SegmentThumbnailsTest, WaveformBlocksAreDrawnAtScalesOneAndTwo)
{
    const AssetPtr asset = folder.manager->loadAndWaitForAsset(makeTone());
    ASSERT_TRUE(asset);
    const auto segment = AssetSegment::segmentWithAsset<AudioVisualSegment>(asset, thumbSeconds(0, 2),
                                                                            thumbSeconds(0, 2));
    ASSERT_TRUE(project->addSegment(segment));
    const auto track = segment->audioAVAssetTracks().front();
    const QRectF frame(0, 0, 1024, 32);
    const auto layer = place(segment, frame);
    stage.render();
    folder.manager->waveformOperationQueue().waitUntilAllOperationsAreFinished();
    ASSERT_TRUE(spinUntil([&] { return folder.manager->waveformCacheForTrack(track) != nullptr; }));
    folder.manager->waveformOperationQueue().waitUntilAllOperationsAreFinished();
    pass(*layer, frame, RedrawReason::reasonWithFlags(kRedrawThumbnailsForce));
    const plat::LayerPtr waveform = LayerAdditions::sublayerWithName(*layer->trackLayer(), QStringLiteral("waveform"));
    ASSERT_TRUE(waveform);
    const auto first = layer->thumblayerCache().value(layer->blockKeyForTrack(*track) + QStringLiteral("|0.00s"));
    ASSERT_TRUE(first);
    // The bright pixels of a stretch of seconds (x in points), and their box.
    struct Bright
    {
        int count = 0;
        QRect box;
    };
    auto brightIn = [](const QImage &image, int scale, double fromX, double toX) {
        Bright bright;
        for (int x = int(fromX * scale); x < int(toX * scale); ++x)
            for (int y = 0; y < image.height(); ++y) {
                const QColor c = image.pixelColor(x, y);
                if (c.red() > 200 && c.green() > 200 && c.blue() > 200) {
                    ++bright.count;
                    bright.box |= QRect(x, y, 1, 1);
                }
            }
        return bright;
    };
    std::map<int, Bright> tone;
    for (const int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        vktest::offerBackingScale(*stage.root, scale, &stage.host);
        stage.host.flushPendingChanges();
        EXPECT_EQ(first->contentsScale(), scale);
        EXPECT_DOUBLE_EQ(waveform->frame().x(), 1.0 / scale);
        EXPECT_DOUBLE_EQ(waveform->frame().width(), 1024.0 - 2.0 / scale);
        const QImage image = stage.groupLayer->renderToImage(scale);
        EXPECT_EQ(first->contents().width(), 512 * scale) << "drawn for the scale";
        tone[scale] = brightIn(image, scale, 40, 470);
        const Bright silence = brightIn(image, scale, 560, 990);
        EXPECT_GT(tone[scale].count, 1000 * scale * scale) << "the tone's second";
        EXPECT_LT(silence.count, tone[scale].count / 10) << "the silent second";
    }
    EXPECT_GE(tone[2].count, 3 * tone[1].count);
    EXPECT_NEAR(tone[2].box.left(), 2 * tone[1].box.left(), 2);
    EXPECT_NEAR(tone[2].box.right(), 2 * tone[1].box.right() + 1, 2);
    EXPECT_NEAR(tone[2].box.top(), 2 * tone[1].box.top(), 2);
    EXPECT_NEAR(tone[2].box.bottom(), 2 * tone[1].box.bottom() + 1, 2);
    // Blocks made after the move to scale 2 (scrolled into view) are drawn
    // for it too.
    group->visible = thumbSeconds(1.2, 2);
    pass(*layer, frame.translated(-614, 0), RedrawReason::reasonWithFlags(kRedrawTimelineMoved));
    const auto later = layer->thumblayerCache().value(layer->blockKeyForTrack(*track) + QStringLiteral("|3.00s"));
    ASSERT_TRUE(later);
    EXPECT_EQ(later->contentsScale(), 2.0);
    vktest::offerBackingScale(*stage.root, 1, &stage.host);
}

TEST_F(SegmentThumbnailsTest, MoviesShowTheirFirstFrameAndVideoBlocksDrawTheirFrames)
{
    const AssetPtr asset = folder.manager->loadAndWaitForAsset(
        makeRecording(folder.inAssets(QStringLiteral("clip.mov"))));
    ASSERT_TRUE(asset);
    const auto segment = AssetSegment::segmentWithAsset<AudioVisualSegment>(asset, thumbSeconds(0, 2),
                                                                            thumbSeconds(0, 2));
    ASSERT_TRUE(project->addSegment(segment));
    ASSERT_FALSE(segment->videoAVAssetTracks().empty());
    const auto layer = place(segment, QRectF(0, 0, 1024, 32));
    // Rows: the video row, and the two audio rows inside its band.
    const auto rows = SegmentLayoutManager::heightsForSegment(segment.get());
    ASSERT_EQ(rows.tracks.size(), 3u);
    EXPECT_EQ(rows.tracks[1].height, QPointF(0, 16));
    EXPECT_EQ(rows.tracks[2].height, QPointF(16, 16));
    EXPECT_DOUBLE_EQ(rows.total, 32.0);

    // The movie's still arrives in the background; the layer places it.
    ASSERT_TRUE(spinUntil([&] { return !segment->thumbnailImage().isNull(); }, 30000));
    const plat::LayerPtr still = stillOf(*layer);
    ASSERT_TRUE(still);
    ASSERT_TRUE(spinUntil([&] { return !still->contents().isNull(); }));
    EXPECT_GT(layer->thumbnailEndsAt(), 4);
    EXPECT_EQ(layer->thumbnailEndsAt(), int(still->frame().x() + still->frame().width()));
    EXPECT_DOUBLE_EQ(still->borderWidth(), 1.0); // asset segments frame their still

    // A new asset: the still lets its picture go and shows the asset's
    // picture at the next pass.
    segment->setAsset(asset);
    EXPECT_TRUE(still->contents().isNull());
    EXPECT_FLOAT_EQ(still->opacity(), 0.1f);
    pass(*layer, QRectF(0, 0, 1024, 32), RedrawReasonPtr());
    ASSERT_TRUE(spinUntil([&] { return !still->contents().isNull(); }));

    // A different movie (plain red): the segment's own picture follows it.
    const QString redPath = folder.inAssets(QStringLiteral("red.mov"));
    runFFmpeg({QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
               QStringLiteral("color=c=red:size=64x48:rate=30"), QStringLiteral("-t"), QStringLiteral("2"),
               QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), redPath});
    const AssetPtr red = folder.manager->loadAndWaitForAsset(redPath);
    ASSERT_TRUE(red);
    const QImage before = segment->thumbnailImage();
    ASSERT_FALSE(before.isNull());
    const auto isRed = [](const QImage &image) {
        const QColor middle = image.pixelColor(image.width() / 2, image.height() / 2);
        return middle.red() > 200 && middle.green() < 60 && middle.blue() < 60;
    };
    ASSERT_FALSE(isRed(before));
    segment->replaceAssetReference(red);
    EXPECT_TRUE(segment->thumbnailImage().isNull() || isRed(segment->thumbnailImage()));
    ASSERT_TRUE(spinUntil(
        [&] {
            const QImage now = segment->thumbnailImage();
            return !now.isNull() && isRed(now);
        },
        30000));
    // Back to the first movie: its picture again.
    segment->replaceAssetReference(asset);
    ASSERT_TRUE(spinUntil(
        [&] {
            const QImage now = segment->thumbnailImage();
            return !now.isNull() && !isRed(now);
        },
        30000));

    // A block over the video track draws the cached frames with a gap of one
    // device pixel between them.
    const auto video = segment->videoAVAssetTracks().front();
    auto block = ThumbnailLayer::create();
    block->setSegment(segment);
    block->setAssociatedTrack(video);
    block->setMapper(group->timeMapper);
    block->setAssetManager(folder.manager);
    block->setMapping({thumbSeconds(0, 2), thumbSeconds(0, 2)});
    block->setVisualizationRange(thumbSeconds(0, 2));
    block->setFrame(QRectF(0, 0, 1024, 32));
    stage.groupLayer->addSublayer(block);
    EXPECT_FALSE(folder.manager->videoThumbnailCacheForTrack(video, 32));
    folder.manager->videoThumbnailOperationQueue().waitUntilAllOperationsAreFinished();
    block->setNeedsDisplay();
    const QImage strip = block->renderToImage(1.0);
    int opaqueColumns = 0;
    int gapColumns = 0;
    bool previousOpaque = false;
    for (int x = 0; x < strip.width(); ++x) {
        const bool opaque = strip.pixelColor(x, 16).alpha() > 0;
        if (opaque)
            ++opaqueColumns;
        else if (previousOpaque)
            ++gapColumns;
        previousOpaque = opaque;
    }
    EXPECT_GT(opaqueColumns, 500);
    EXPECT_GT(gapColumns, 2);
}

TEST_F(SegmentThumbnailsTest, NewWaveformDataRepaintsAtMostOncePerSecond)
{
    const AssetPtr asset = folder.manager->loadAndWaitForAsset(makeTone());
    ASSERT_TRUE(asset);
    const auto segment = AssetSegment::segmentWithAsset<AudioVisualSegment>(asset, thumbSeconds(0, 2),
                                                                            thumbSeconds(0, 2));
    ASSERT_TRUE(project->addSegment(segment));
    const auto layer = place(segment, QRectF(0, 0, 1024, 32));
    const auto counter = std::make_shared<ForcedPaintCounter>();
    RedrawQueue::defaultRedrawQueue()->registerObserver(counter, kRedrawThumbnailsForce, 1);

    // Two reports within a second: one repaint now, one a second later.
    pass(*layer, QRectF(0, 0, 1024, 32), RedrawReason::reasonWithFlags(kRedrawThumbnailsMaybeChanged));
    pass(*layer, QRectF(0, 0, 1024, 32), RedrawReason::reasonWithFlags(kRedrawThumbnailsMaybeChanged));
    clock->fireAll();
    EXPECT_EQ(counter->forced.load(), 1);
    EXPECT_TRUE(layer->timeOfLastThumbrepaintRequest().has_value());
    EXPECT_TRUE(spinUntil(
        [&] {
            clock->fireAll();
            return counter->forced.load() == 2;
        },
        5000));
    // Nothing more follows.
    QElapsedTimer quiet;
    quiet.start();
    spinUntil(
        [&] {
            clock->fireAll();
            return quiet.elapsed() > 1300;
        },
        2000);
    EXPECT_EQ(counter->forced.load(), 2);
    RedrawQueue::defaultRedrawQueue()->deregisterObserver(counter.get());
}

// While the asset manager's queue is held on another thread, the timeline's
// widget paints at once: the waveform blocks draw the cache that exists, and
// a video block whose track has no cache yet draws nothing, asks for one
// without waiting and shows its frames once the manager is free again.
TEST_F(SegmentThumbnailsTest, APaintNeverWaitsForABusyAssetManager)
{
    const AssetPtr tone = folder.manager->loadAndWaitForAsset(makeTone());
    const AssetPtr movie = folder.manager->loadAndWaitForAsset(
        makeRecording(folder.inAssets(QStringLiteral("clip.mov"))));
    ASSERT_TRUE(tone);
    ASSERT_TRUE(movie);
    const auto toneSegment = AssetSegment::segmentWithAsset<AudioVisualSegment>(tone, thumbSeconds(0, 2),
                                                                                thumbSeconds(0, 2));
    const auto movieSegment = AssetSegment::segmentWithAsset<AudioVisualSegment>(movie, thumbSeconds(0, 2),
                                                                                 thumbSeconds(0, 2));
    ASSERT_TRUE(project->addSegment(toneSegment));
    ASSERT_TRUE(project->addSegment(movieSegment));
    const auto audio = toneSegment->audioAVAssetTracks().front();
    ASSERT_FALSE(movieSegment->videoAVAssetTracks().empty());
    const auto video = movieSegment->videoAVAssetTracks().front();

    // The tone's waveform cache is made before the manager gets busy.
    const QRectF frame(0, 0, 1024, 32);
    const auto layer = place(toneSegment, frame);
    ASSERT_TRUE(folder.manager->waveformCacheForTrack(audio));
    folder.manager->waveformOperationQueue().waitUntilAllOperationsAreFinished();
    auto block = ThumbnailLayer::create();
    block->setSegment(movieSegment);
    block->setAssociatedTrack(video);
    block->setMapper(group->timeMapper);
    block->setAssetManager(folder.manager);
    block->setMapping({thumbSeconds(0, 2), thumbSeconds(0, 2)});
    block->setVisualizationRange(thumbSeconds(0, 2));
    LayerNoAnimation::beginNoAnimation();
    block->setFrame(QRectF(0, 60, 1024, 32));
    LayerNoAnimation::endNoAnimation();
    stage.groupLayer->addSublayer(block);
    const auto opaqueColumns = [](const QImage &strip) {
        int columns = 0;
        for (int x = 0; x < strip.width(); ++x)
            columns += strip.pixelColor(x, strip.height() / 2).alpha() > 0 ? 1 : 0;
        return columns;
    };

    {
        QueueHold busy(*folder.manager->serializer(), std::chrono::seconds(20));
        ASSERT_TRUE(busy.holding());
        pass(*layer, frame, RedrawReason::reasonWithFlags(kRedrawThumbnailsForce));
        block->setNeedsDisplay();
        const QImage painted = stage.host.grab().toImage();
        const QImage strip = block->renderToImage(1.0);
        EXPECT_TRUE(busy.holding()) << "a paint waited for the asset manager";
        ASSERT_EQ(painted.height(), 120);
        EXPECT_GT(brightPixels(painted, 40, 470, 90, 118), 1000) << "the tone's waveform";
        EXPECT_EQ(opaqueColumns(strip), 0) << "no cache, no frames";
    }

    // The request made during the paint makes the cache once the manager is free.
    ASSERT_TRUE(spinUntil(
        [&] { return folder.manager->videoThumbnailCacheForTrackWithoutWaiting(video, 32) != nullptr; }, 30000));
    folder.manager->videoThumbnailOperationQueue().waitUntilAllOperationsAreFinished();
    block->setNeedsDisplay();
    EXPECT_GT(opaqueColumns(block->renderToImage(1.0)), 500);
}
