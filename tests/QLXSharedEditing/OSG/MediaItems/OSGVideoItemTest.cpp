// The video item drawn for real (Xvfb + Mesa): its segment's player decodes
// a numbered movie (each frame shows its number as ten blocks, bit 0 at the
// left) and the item draws the frame it was handed through its rectangle
// texture; the blocks read back from the drawn picture give the frame's
// number. Also: one texture per new frame, a frame outside the source range
// drawn black with its log lines, and a removed item refusing repaints.
// The canvas is 64 x 48 pixels; the item is 60 x 12 at the centre.
#include "MediaItemTestScene.h"

#include "QLXSharedEditing/Source/AssetManager/AssetManager.h"
#include "QLXSharedEditing/Source/Model/AssetSegment.h"
#include "QLXSharedEditing/Source/OSG/Media Items/OSGAVPlayerMediaItem.h"
#include "QLXSharedEditing/Source/OSG/OSGEmbeddedRenderer.h"
#include "QLXSharedEditing/Source/OSG/Video/AVOutputPlayer.h"
#include "QLXSharedEditing/Source/OSG/Video/QLXPlayerFactory.h"

#include "tests/Platform/Media/Playback/NumberedClip.h"
#include "tests/QLXShared/Foundation/FoundationLogCapture.h"
#include "tests/QLXSharedEditing/AssetManager/MediaFixtures.h"
#include "tests/support/VkTest.h"

#include <osg/Camera>
#include <osgViewer/GraphicsWindow>
#include <osgViewer/Viewer>

#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <future>

using plat::MediaTime;
using plat::MediaTimeRange;

namespace {

MediaTime videoItemSeconds(double s) { return MediaTime::makeWithSeconds(s, 600000); }

class OSGVideoItemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VK_REQUIRE_DISPLAY();
        viewer = new osgViewer::Viewer;
        ASSERT_TRUE(media_item_test::attachOffscreenTestViewer(*viewer, renderer));

        const QString path = project.inAssets(QStringLiteral("numbered.mp4"));
        const auto clip = numberedclip::make(scratch, "numbered.mp4", "30", 4.0);
        ASSERT_TRUE(clip.video && QFile::copy(clip.path, path));
        asset = project.manager->loadAndWaitForAsset(path);
        ASSERT_TRUE(asset && asset->avasset());
        // Source 1-4 s shown over 0-3 s.
        segment = AssetSegment::segmentWithAsset(asset, MediaTimeRange::make(videoItemSeconds(1), videoItemSeconds(3)),
                                                 MediaTimeRange::make(MediaTime::zero(), videoItemSeconds(3)));
        segment->setSize(ZephroSize::sizeWithPoints(QSizeF(60, 12), 1.0));
        pool.setPlayerMaker([](const std::shared_ptr<BasicSegment> &owner, const plat::MediaAssetTrackPtr &track,
                               plat::ErrorPtr *error) -> AVFPlayerPtr {
            return AVOutputPlayer::outputPlayerForSegment(
                owner, track, error, [](plat::DisplayLink::Callback callback) {
                    return plat::DisplayLink::createManual(60, std::move(callback));
                });
        });
        fixture = std::make_unique<media_item_test::ItemTestProject>(
            segment, [this](const std::shared_ptr<BasicSegment> &owner, const OSGBasicScenePtr &owningScene,
                            const OSGBasicScenePtr &undo, const std::shared_ptr<OSGOpenGLContextMaster> &master) {
                const AVFPlayerPtr player = pool.playerForSegment(owner);
                return OSGAVPlayerMediaItem::osgPlayerMediaItemWithPlayer(player, owner, master, owningScene, undo);
            });
        item = std::dynamic_pointer_cast<OSGAVPlayerMediaItem>(fixture->anyItem);
        ASSERT_TRUE(item);
        player = std::dynamic_pointer_cast<AVOutputPlayer>(item->player());
        ASSERT_TRUE(player);
        ASSERT_TRUE(player->prepareForEncoding(MediaTime::make(1, 30), MediaTime::zero()));
    }
    void TearDown() override
    {
        if (player)
            player->finishedEncoding(false);
        if (viewer)
            viewer->setSceneData(nullptr);
        fixture.reset();
    }

    void draw()
    {
        viewer->setSceneData(fixture->scene->getSceneRoot());
        std::lock_guard lock(fixture->scene->graphLock());
        bool rendered = false;
        ASSERT_TRUE(renderer.performBlockWithCGLContext([&](const plat::GLContextPtr &context) {
            rendered = renderer.renderFrame(context, 2.0);
            osg::State *state = renderer.graphicsWindow()->getState();
            state->applyTextureAttribute(0, renderer.offlineTexture());
            picture->readImageFromCurrentTexture(state->getContextID(), false, GL_UNSIGNED_BYTE);
        }));
        ASSERT_TRUE(rendered);
    }
    // The number the drawn blocks show; -1 when a block is neither black nor white.
    int drawnNumber() const
    {
        int number = 0;
        for (int bit = 0; bit < 10; ++bit) {
            const unsigned char *p = picture->data(2 + 6 * bit + 3, 24);
            const int grey = (p[0] + p[1] + p[2]) / 3;
            if (grey > 200)
                number |= 1 << bit;
            else if (grey > 55)
                return -1;
        }
        return number;
    }
    int brightest() const
    {
        int most = 0;
        for (int x = 0; x < 64; ++x)
            for (int y = 0; y < 48; ++y) {
                const unsigned char *p = picture->data(x, y);
                most = std::max({most, int(p[0]), int(p[1]), int(p[2])});
            }
        return most;
    }

    osg::ref_ptr<osgViewer::Viewer> viewer;
    OSGEmbeddedRenderer renderer;
    osg::ref_ptr<osg::Image> picture = new osg::Image;
    QTemporaryDir scratch;
    assetfixtures::ProjectFolder project;
    AssetPtr asset;
    std::shared_ptr<AssetSegment> segment;
    QLXPlayerFactory pool;
    std::unique_ptr<media_item_test::ItemTestProject> fixture;
    OSGAVPlayerMediaItemPtr item;
    AVOutputPlayerPtr player;
};

} // namespace

TEST_F(OSGVideoItemTest, DrawsTheFrameItsPlayerDecodedForEachPlayheadTime)
{
    EXPECT_EQ(item->trackDimensions(), QSizeF(160, 32)) << "the player's track size";
    EXPECT_EQ(pool.inUsePlayers().size(), 1u);
    // Before any frame nothing is drawn.
    draw();
    EXPECT_LT(brightest(), 40);
    for (const double playhead : {0.0, 0.5, 1.0, 1.5, 2.0}) {
        ASSERT_TRUE(player->syncForwardToTime(videoItemSeconds(playhead)));
        const int expected = int(std::floor((1.0 + playhead) * 30 + 1e-6));
        EXPECT_EQ(item->bufferPresentationTime().seconds() * 30, expected);
        EXPECT_FALSE(item->shouldPaintEmptyFrame());
        draw();
        EXPECT_EQ(drawnNumber(), expected) << "playhead " << playhead;
    }
}

TEST_F(OSGVideoItemTest, OneTexturePerNewFrame)
{
    ASSERT_TRUE(player->syncForwardToTime(videoItemSeconds(0.5)));
    draw();
    const unsigned first = item->lastTexNumVendedFromCache();
    EXPECT_NE(first, 0u);
    draw();
    EXPECT_EQ(item->texturesMade(), 1) << "an unchanged frame is drawn from the texture made last";
    EXPECT_EQ(item->lastTexNumVendedFromCache(), first);
    EXPECT_EQ(drawnNumber(), 45);
    ASSERT_TRUE(player->syncForwardToTime(videoItemSeconds(1.0)));
    draw();
    EXPECT_EQ(item->texturesMade(), 2);
    EXPECT_EQ(drawnNumber(), 60);
}

TEST_F(OSGVideoItemTest, AFrameOutsideTheSourceRangeIsDrawnBlackAndItsRepaintRefused)
{
    ASSERT_TRUE(player->syncForwardToTime(videoItemSeconds(0.5)));
    ASSERT_TRUE(player->syncForwardToTime(videoItemSeconds(1.0)));
    draw();
    ASSERT_EQ(drawnNumber(), 60);
    const plat::SampleBufferPtr frame = item->bufferToBePainted();
    ASSERT_TRUE(frame);
    {
        FoundationLogCapture log(kQLXLogLevelVerbose, kQLXLogLevelVerbose, kLoggingAssetRenderer);
        // Source 0.5 s lies before the segment's source range (1-4 s).
        EXPECT_TRUE(item->playerSeekCompletedFrameAvailable(videoItemSeconds(0.5), frame));
        EXPECT_FALSE(item->bufferToBePainted());
        EXPECT_FALSE(item->bufferPresentationTime().isValid());
        EXPECT_TRUE(item->shouldPaintEmptyFrame());
        EXPECT_FALSE(item->requiresRepaint());
        Logging::flush();
        EXPECT_EQ(log.count("is now ready (black, not visible in STR) - request a redraw"), 1);
        EXPECT_EQ(log.count("No frame available for drawing."), 1);
        EXPECT_EQ(log.count("Will request blank frame because current frame time is invalid"), 1);
        EXPECT_EQ(log.count("but canRedisplay was NO - so not doing so"), 1);
    }
    // Without a buffer the texture provider binds nothing.
    draw();
    EXPECT_EQ(item->currentTextureForOSGItem(), item->lastTexNumVendedFromCache());
}

TEST_F(OSGVideoItemTest, DrawTimeValidationBlanksAFrameWhoseLastSeekLeftTheRange)
{
    ASSERT_TRUE(player->syncForwardToTime(videoItemSeconds(0.5)));
    const plat::SampleBufferPtr frame = item->bufferToBePainted();
    ASSERT_TRUE(frame);
    // Encoding moves no seek: the player's last seek (none yet) is not in
    // the source range, so with validation the frame gives way to black.
    ASSERT_FALSE(player->isTimeVisibleInSourceTimeRange(player->lastScrubbedTime()));
    player->setPerformDrawTimeValidation(true);
    EXPECT_TRUE(item->expectToPaintBlackFrame(frame, frame->presentationTimeStamp()));
    item->setRepaintRequired();
    EXPECT_TRUE(item->shouldPaintEmptyFrame());
    EXPECT_TRUE(item->requiresRepaint()) << "a valid frame time still asks for the (black) repaint";
    player->setPerformDrawTimeValidation(false);
    EXPECT_FALSE(item->expectToPaintBlackFrame(frame, frame->presentationTimeStamp()))
        << "without draw-time validation the last seek does not matter";
    item->setRepaintRequired();
    EXPECT_FALSE(item->shouldPaintEmptyFrame());
}

TEST_F(OSGVideoItemTest, ARemovedItemHoldsNoPlayerAndRefusesRepaints)
{
    ASSERT_TRUE(player->syncForwardToTime(videoItemSeconds(1.0)));
    item->freeResourcesAfterItemRemovedFromOSGGraph();
    EXPECT_FALSE(item->player());
    EXPECT_FALSE(item->bufferToBePainted());
    FoundationLogCapture log(kQLXLogLevelVerbose, kQLXLogLevelVerbose, kLoggingAssetRenderer);
    item->setRepaintRequired();
    item->setRepaintRequired();
    EXPECT_FALSE(item->requiresRepaint());
    Logging::flush();
    EXPECT_EQ(log.count("Ignoring redraw request - we have no player"), 2);
}

TEST_F(OSGVideoItemTest, FramesHandedOverWhileTheSceneDrawsNeverDeadlock)
{
    // A seek thread hands frames over (buffer lock, then the graph lock for
    // the coordinates) while the main thread draws (graph lock, then the
    // buffer lock for the texture).
    ASSERT_TRUE(player->syncForwardToTime(videoItemSeconds(0.5)));
    const plat::SampleBufferPtr first = item->bufferToBePainted();
    ASSERT_TRUE(player->syncForwardToTime(videoItemSeconds(1.0)));
    const plat::SampleBufferPtr second = item->bufferToBePainted();
    ASSERT_TRUE(first && second);
    std::atomic<bool> stop {false};
    auto pusher = std::async(std::launch::async, [&] {
        int handed = 0;
        while (!stop) {
            const plat::SampleBufferPtr &frame = handed % 2 ? first : second;
            item->playerSeekCompletedFrameAvailable(frame->presentationTimeStamp(), frame);
            ++handed;
        }
        return handed;
    });
    for (int i = 0; i < 20; ++i) {
        draw();
        const int shown = drawnNumber();
        EXPECT_TRUE(shown == 45 || shown == 60) << "draw " << i << " showed " << shown;
    }
    stop = true;
    ASSERT_EQ(pusher.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "the seek thread is stuck";
    EXPECT_GT(pusher.get(), 0);
}
