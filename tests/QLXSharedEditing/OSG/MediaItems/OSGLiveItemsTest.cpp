// The live items drawn for real (Xvfb + Mesa) through the embedded renderer
// and read back: frames handed to the sampled item show in the picture and
// follow each new frame with one texture each, the texture coordinates
// follow the frames' pixel size; the live screen item draws the server's
// real pointer (sampled by the live input recorder) where its data source
// places it, and its grey cover hides the part of the picture asked for.
// The canvas is 64 x 48 points at one pixel a point; the item is 32 x 24
// points at the centre (pixels 16-47 by 12-35, rows bottom first).
#include "MediaItemTestScene.h"

#include "tests/Platform/Input/XTestInjector.h"

#include "QLXSharedEditing/Source/Model/Realtime/QLXAVFRealtimeSamplerSegment.h"
#include "QLXSharedEditing/Source/OSG/Media Items/OSGRealtimeScreenMediaItem.h"
#include "QLXSharedEditing/Source/OSG/Media Items/OSGSampleBufferOSGItem.h"
#include "QLXSharedEditing/Source/OSG/Media Items/TexelAlignedSampling.h"
#include "QLXSharedEditing/Source/OSG/OSGViewController.h"
#include "QLXSharedEditing/Source/Visualization/MouseCursorDataSource.h"
#include "QLXSharedEditing/Source/Visualization/RealtimeMouseCursorManager.h"

#include "QLXSharedModern/MetadataRecorder/RealtimeMetadataRecorder.h"

#include "Platform/GL/GLFunctions.h"
#include "Platform/Input/CursorImage.h"
#include "Platform/Media/PixelBuffer.h"
#include "Platform/Media/SampleBuffer.h"

#include "tests/support/BottomFirstPicture.h"
#include "tests/support/VkTest.h"

#include <osg/Geometry>
#include <osgViewer/GraphicsWindow>

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace {

using LiveRgb = std::array<int, 3>;
constexpr double kLiveDrawSeconds = 0.5; // inside every live segment's 0-1 s

// A BGRA frame of w x h pixels coloured by `paint` (x, y from the top left);
// a 'BGRX' frame has 0 in every fourth byte.
plat::SampleBufferPtr liveFrame(int w, int h, const std::function<LiveRgb(int, int)> &paint, int number = 0,
                                std::uint32_t format = plat::kPixelFormat32BGRA)
{
    const plat::PixelBufferPtr pixels = plat::PixelBuffer::create(w, h, format);
    EXPECT_TRUE(pixels);
    if (!pixels)
        return nullptr;
    pixels->lockBaseAddress();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const LiveRgb rgb = paint(x, y);
            std::uint8_t *p = pixels->baseAddress() + y * pixels->bytesPerRow() + 4 * x;
            p[0] = std::uint8_t(rgb[2]);
            p[1] = std::uint8_t(rgb[1]);
            p[2] = std::uint8_t(rgb[0]);
            p[3] = format == plat::kPixelFormat32BGRX ? 0 : 255;
        }
    pixels->unlockBaseAddress();
    return plat::SampleBuffer::createForImageBuffer(
        pixels, {plat::MediaTime::make(1, 30), plat::MediaTime::make(number, 30), plat::MediaTime::invalid()});
}

plat::SampleBufferPtr solidFrame(int w, int h, LiveRgb rgb, int number = 0)
{
    return liveFrame(
        w, h, [rgb](int, int) { return rgb; }, number);
}

// Left half red, right half green; the top quarter blue.
plat::SampleBufferPtr splitFrame(int w, int h)
{
    return liveFrame(w, h, [w, h](int x, int y) -> LiveRgb {
        if (y < h / 4)
            return {0, 0, 255};
        return x < w / 2 ? LiveRgb {255, 0, 0} : LiveRgb {0, 255, 0};
    });
}

// The unit-0 coordinate of vertex 1 of the item's picture: (w, h) of the
// pixels the texture coordinates span.
QSizeF liveTexSpan(const OSGSampleBufferOSGItem &item)
{
    const osg::Geometry *geometry = item.visibleObject()->getDrawable(0)->asGeometry();
    const auto *unit0 = dynamic_cast<const osg::Vec2Array *>(geometry->getTexCoordArray(0));
    return unit0 ? QSizeF((*unit0)[1].x(), (*unit0)[1].y()) : QSizeF();
}

// A project of one live segment of 32 x 24 pixels, its scene (drawn at
// 0.5 s) and the segment's item.
template <class Item, class Segment> struct LiveItemProject
{
    explicit LiveItemProject(const QString &track)
    {
        project = Project::project();
        project->setProjectCanvasSize(ZephroSize::sizeWithPixels(QSizeF(64, 48), 1.0), false);
        segment = QLXAVFRealtimeSamplerSegment::segmentWithTrackName<Segment>(
            track, ZephroSize::sizeWithPixels(QSizeF(32, 24), 1.0));
        project->addSegment(segment);
        scene = OSGBasicScene::initWithProject<RecordingTestScene>(project, nullptr);
        scene->registerOSGItemFactoryFor<QLXAVFRealtimeSamplerSegment>(
            nullptr, [](const std::shared_ptr<BasicSegment> &owner, const OSGBasicScenePtr &owningScene,
                        const OSGBasicScenePtr &undo, const std::shared_ptr<OSGOpenGLContextMaster> &master) {
                return OSGSampleBufferOSGItem::sampleBufferItemForSegment<Item>(owner, master, owningScene, undo);
            });
        scene->synchronizeWithOpenSceneGraphAtTime(plat::MediaTime::makeWithSeconds(kLiveDrawSeconds, 600));
        item = std::dynamic_pointer_cast<Item>(scene->findOSGMediaItemForSegment(segment));
    }
    ~LiveItemProject()
    {
        if (scene)
            scene->cleanUp();
    }

    std::shared_ptr<Project> project;
    std::shared_ptr<Segment> segment;
    std::shared_ptr<RecordingTestScene> scene;
    std::shared_ptr<Item> item;
};

using SamplerProject = LiveItemProject<OSGSampleBufferOSGItem, QLXAVFRealtimeSamplerSegment>;
using ScreenProject = LiveItemProject<OSGRealtimeScreenMediaItem, RealtimeScreenSegment>;

class OSGLiveItemsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VK_REQUIRE_DISPLAY();
        viewer = new osgViewer::Viewer;
        ASSERT_TRUE(media_item_test::attachOffscreenTestViewer(*viewer, renderer));
    }
    void TearDown() override
    {
        if (viewer)
            viewer->setSceneData(nullptr);
    }

    void draw(OSGBasicScene &scene)
    {
        viewer->setSceneData(scene.getSceneRoot());
        std::lock_guard lock(scene.graphLock());
        bool rendered = false;
        ASSERT_TRUE(renderer.performBlockWithCGLContext([&](const plat::GLContextPtr &context) {
            rendered = renderer.renderFrame(context, kLiveDrawSeconds);
            osg::State *state = renderer.graphicsWindow()->getState();
            GLint driverUnit = 0;
            glGetIntegerv(GL_ACTIVE_TEXTURE, &driverUnit);
            driverUnitAfterFrame = driverUnit - GL_TEXTURE0;
            stateUnitAfterFrame = int(state->getActiveTextureUnit());
            if (afterFrame)
                afterFrame();
            state->applyTextureAttribute(0, renderer.offlineTexture());
            picture->readImageFromCurrentTexture(state->getContextID(), false, GL_UNSIGNED_BYTE);
        }));
        ASSERT_TRUE(rendered);
    }
    LiveRgb at(int x, int y) const
    {
        const unsigned char *p = picture->data(x, y);
        return {p[0], p[1], p[2]};
    }
    static bool near(const LiveRgb &a, const LiveRgb &b, int tolerance = 12)
    {
        for (int i = 0; i < 3; ++i)
            if (std::abs(a[i] - b[i]) > tolerance)
                return false;
        return true;
    }
    // Canvas pixels whose first `bytes` bytes differ from `reference`'s.
    int pixelsDifferingFrom(const osg::Image &reference, int bytes) const
    {
        int differing = 0;
        for (int y = 0; y < picture->t(); ++y)
            for (int x = 0; x < picture->s(); ++x)
                differing += std::memcmp(picture->data(x, y), reference.data(x, y), std::size_t(bytes)) == 0 ? 0 : 1;
        return differing;
    }
    // Neighbours inside the 32 x 24 item that differ: many where a noise
    // picture is drawn.
    int changesInsideTheItem() const
    {
        int changes = 0;
        for (int y = 13; y < 35; ++y)
            for (int x = 17; x < 46; ++x)
                changes += near(at(x, y), at(x + 1, y), 2) ? 0 : 1;
        return changes;
    }
    // Pixels of the box (inclusive, rows bottom first) not of `colour`.
    int othersIn(int x0, int y0, int x1, int y1, const LiveRgb &colour) const
    {
        int count = 0;
        for (int y = std::max(0, y0); y <= std::min(47, y1); ++y)
            for (int x = std::max(0, x0); x <= std::min(63, x1); ++x)
                count += near(at(x, y), colour) ? 0 : 1;
        return count;
    }

    osg::ref_ptr<osgViewer::Viewer> viewer;
    OSGEmbeddedRenderer renderer;
    // The active texture unit the driver and the scene graph's state report
    // once a frame is drawn, and work run then with the context current.
    int driverUnitAfterFrame = -1;
    int stateUnitAfterFrame = -2;
    std::function<void()> afterFrame;
    osg::ref_ptr<osg::Image> picture = new osg::Image;
};

std::string rgbText(const LiveRgb &rgb)
{
    return "drawn " + std::to_string(rgb[0]) + "," + std::to_string(rgb[1]) + "," + std::to_string(rgb[2]) + " ";
}

constexpr LiveRgb kLiveRed {255, 0, 0};
constexpr LiveRgb kLiveGreen {0, 255, 0};
constexpr LiveRgb kLiveBlue {0, 0, 255};
constexpr LiveRgb kLiveBlack {0, 0, 0};

} // namespace

TEST_F(OSGLiveItemsTest, HandedFramesShowInTheDrawnPictureOneTextureEach)
{
    SamplerProject live(QStringLiteral("camera"));
    ASSERT_TRUE(live.item);
    EXPECT_EQ(live.item->trackDimensions(), QSizeF(32, 24));
    EXPECT_EQ(liveTexSpan(*live.item), QSizeF(32, 24));

    // Before the first frame no picture is bound.
    draw(*live.scene);
    EXPECT_EQ(live.item->lastTexNumVendedFromCache(), 0u);
    EXPECT_FALSE(live.item->bufferPresentationTime().isValid());

    live.item->setBufferToBePainted(splitFrame(32, 24));
    draw(*live.scene);
    EXPECT_NE(live.item->lastTexNumVendedFromCache(), 0u);
    EXPECT_TRUE(near(at(20, 16), kLiveRed)) << rgbText(at(20, 16)) << "bottom left of the frame";
    EXPECT_TRUE(near(at(44, 16), kLiveGreen)) << rgbText(at(44, 16)) << "bottom right of the frame";
    EXPECT_TRUE(near(at(24, 34), kLiveBlue)) << rgbText(at(24, 34)) << "top of the frame";
    EXPECT_TRUE(near(at(8, 6), kLiveBlack)) << rgbText(at(8, 6)) << "outside the item";

    // An unchanged frame is drawn again from the texture made last.
    draw(*live.scene);
    EXPECT_EQ(live.item->texturesMade(), 1);
    EXPECT_TRUE(near(at(20, 16), kLiveRed)) << rgbText(at(20, 16));

    live.item->setBufferToBePainted(solidFrame(32, 24, kLiveBlue, 7));
    EXPECT_EQ(live.item->bufferPresentationTime(), plat::MediaTime::make(7, 30));
    draw(*live.scene);
    EXPECT_EQ(live.item->texturesMade(), 2);
    EXPECT_TRUE(near(at(20, 16), kLiveBlue)) << rgbText(at(20, 16));
    EXPECT_TRUE(near(at(44, 30), kLiveBlue)) << rgbText(at(44, 30));

    // Null clears the source: the buffer is let go.
    live.item->setBufferToBePainted(nullptr);
    EXPECT_FALSE(live.item->bufferToBePainted());
    EXPECT_FALSE(live.item->bufferPresentationTime().isValid());
}

// The screen grab's frames ('BGRX', the fourth byte as the X server leaves
// it) show frame after frame with their own colours, the right way up and
// opaque over the black canvas, while the item's textures take turns.
TEST_F(OSGLiveItemsTest, ScreenGrabFramesShowTheirColoursTheRightWayUpFrameAfterFrame)
{
    ScreenProject live(QStringLiteral("screen"));
    ASSERT_TRUE(live.item);
    // Colours whose red and blue differ, so a swap shows.
    const LiveRgb red {220, 30, 10};
    const LiveRgb blue {10, 60, 230};
    const LiveRgb green {20, 200, 40};
    const LiveRgb orange {240, 150, 20};
    struct Quadrants
    {
        LiveRgb topLeft, topRight, bottomLeft, bottomRight;
    };
    const Quadrants frames[] = {
        {red, blue, green, orange},
        {blue, orange, red, green},
        {orange, green, blue, red},
        {red, blue, green, orange},
    };
    int number = 0;
    for (const Quadrants &q : frames) {
        SCOPED_TRACE("frame " + std::to_string(number));
        live.item->setBufferToBePainted(liveFrame(
            32, 24,
            [&q](int x, int y) {
                if (y < 12)
                    return x < 16 ? q.topLeft : q.topRight;
                return x < 16 ? q.bottomLeft : q.bottomRight;
            },
            number++, plat::kPixelFormat32BGRX));
        draw(*live.scene);
        // The frame's top rows are the picture's upper half (rows bottom first:
        // 24-35), its left columns the left half (16-31); a pixel's margin
        // along the inner edges.
        EXPECT_EQ(othersIn(16, 25, 30, 35, q.topLeft), 0) << rgbText(at(20, 30));
        EXPECT_EQ(othersIn(33, 25, 47, 35, q.topRight), 0) << rgbText(at(40, 30));
        EXPECT_EQ(othersIn(16, 12, 30, 22, q.bottomLeft), 0) << rgbText(at(20, 16));
        EXPECT_EQ(othersIn(33, 12, 47, 22, q.bottomRight), 0) << rgbText(at(40, 16));
        EXPECT_TRUE(near(at(8, 6), kLiveBlack)) << rgbText(at(8, 6)) << "outside the item";
    }
    EXPECT_EQ(live.item->texturesMade(), 4);
}

TEST_F(OSGLiveItemsTest, TextureCoordinatesFollowTheFramesPixelSize)
{
    SamplerProject live(QStringLiteral("iOSVideo"));
    ASSERT_TRUE(live.item);
    // Within a pixel of the segment's size the coordinates stay.
    live.item->setBufferToBePainted(splitFrame(33, 24));
    EXPECT_EQ(liveTexSpan(*live.item), QSizeF(32, 24));
    // A frame twice as large spans the whole item all the same.
    live.item->setBufferToBePainted(splitFrame(64, 48));
    EXPECT_EQ(liveTexSpan(*live.item), QSizeF(64, 48));
    draw(*live.scene);
    EXPECT_TRUE(near(at(18, 14), kLiveRed)) << rgbText(at(18, 14));
    EXPECT_TRUE(near(at(45, 14), kLiveGreen)) << rgbText(at(45, 14));
    EXPECT_TRUE(near(at(18, 34), kLiveBlue)) << rgbText(at(18, 34));
    EXPECT_TRUE(near(at(45, 34), kLiveBlue)) << rgbText(at(45, 34));
    // The geometry keeps the segment's size.
    EXPECT_TRUE(near(at(14, 20), kLiveBlack)) << rgbText(at(14, 20));
    EXPECT_TRUE(near(at(49, 20), kLiveBlack)) << rgbText(at(49, 20));
    // A new segment size reaches the coordinates at once.
    live.segment->setSize(ZephroSize::sizeWithPixels(QSizeF(40, 30), 1.0));
    EXPECT_EQ(live.item->trackDimensions(), QSizeF(40, 30));
    EXPECT_EQ(liveTexSpan(*live.item), QSizeF(40, 30));
}

TEST_F(OSGLiveItemsTest, CoverHidesThePartAskedForCutAtTheItemsEdges)
{
    ScreenProject live(QStringLiteral("screen"));
    ASSERT_TRUE(live.item);
    live.item->setBufferToBePainted(solidFrame(32, 24, kLiveGreen));

    live.item->hideCover(); // before any showCover: nothing
    EXPECT_FALSE(live.item->coverGeode());
    live.item->showCover();
    live.item->showCover();
    ASSERT_TRUE(live.item->coverGeode());
    unsigned attached = 0;
    for (unsigned i = 0; i < live.item->rotateTransform()->getNumChildren(); ++i)
        attached += live.item->rotateTransform()->getChild(i) == live.item->coverGeode() ? 1u : 0u;
    EXPECT_EQ(attached, 1u);
    EXPECT_EQ(live.item->coverGeode()->getName(), "screen-cover-geode");
    EXPECT_EQ(live.item->coverDrawable()->getName(), "screen-cover-drawable");

    const LiveRgb grey {74, 74, 74};
    // 8 x 6 points from (4, 2) of the captured area: pixels 20-27 by 14-19.
    live.item->updateCoverPositionForPreviewPosition(QRectF(4, 2, 8, 6));
    draw(*live.scene);
    EXPECT_TRUE(near(at(23, 16), grey, 4)) << rgbText(at(23, 16));
    EXPECT_TRUE(near(at(30, 16), kLiveGreen)) << rgbText(at(30, 16));
    EXPECT_TRUE(near(at(23, 22), kLiveGreen)) << rgbText(at(23, 22));

    // Partly outside: cut at the item's right and top edges.
    live.item->updateCoverPositionForPreviewPosition(QRectF(28, 20, 20, 20));
    draw(*live.scene);
    EXPECT_TRUE(near(at(46, 34), grey, 4)) << rgbText(at(46, 34));
    EXPECT_TRUE(near(at(50, 38), kLiveBlack)) << rgbText(at(50, 38)) << "the cover reaches beyond the item";
    EXPECT_TRUE(near(at(42, 30), kLiveGreen)) << rgbText(at(42, 30));
    // Wholly outside: collapsed onto the edge, nothing covered.
    live.item->updateCoverPositionForPreviewPosition(QRectF(100, 100, 10, 10));
    const auto *vertices = dynamic_cast<const osg::Vec3Array *>(live.item->coverDrawable()->getVertexArray());
    ASSERT_TRUE(vertices);
    EXPECT_EQ((*vertices)[0], osg::Vec3f(16, 0, 12));
    EXPECT_EQ((*vertices)[2], osg::Vec3f(16, 0, 12));
    draw(*live.scene);
    EXPECT_EQ(othersIn(16, 12, 47, 35, kLiveGreen), 0);

    // Hidden, then shown again by a new position.
    live.item->updateCoverPositionForPreviewPosition(QRectF(0, 0, 32, 24));
    live.item->hideCover();
    EXPECT_FALSE(live.item->coverIsShown());
    draw(*live.scene);
    EXPECT_EQ(othersIn(16, 12, 47, 35, kLiveGreen), 0);
    live.item->updateCoverPositionForPreviewPosition(QRectF(0, 0, 32, 24));
    EXPECT_TRUE(live.item->coverIsShown());
    draw(*live.scene);
    EXPECT_EQ(othersIn(16, 12, 47, 35, grey), 0);
}

namespace {

// The recording side of the live screen: the live recorder's manager, the
// captured area root pixels 100-420 by 100-340 (y down) shown by the 32 x 24
// point item, a tenth of a point a pixel, the pointer drawn at half size.
class LivePointerSource : public MouseCursorDataSource
{
public:
    LivePointerSource(std::shared_ptr<RealtimeMetadataRecorder> recorder, int rootHeight)
        : manager(std::make_shared<RealtimeMouseCursorManager>(std::move(recorder)))
        , m_rootHeight(rootHeight)
    {}
    // Desktop points (y up from the bottom of the root) into item points.
    QPointF convertPointFromGlobalToScreencastCoords(QPointF p, double) const override
    {
        const double rootY = m_rootHeight - p.y();
        return QPointF((p.x() - 100) * 0.1 - 16, 12 - (rootY - 100) * 0.1);
    }
    double currentCursorTimeInSeconds() const override { return 0; }
    plat::MediaTime currentAbsoluteCursorTimeFromLastVideoFrame() const override { return plat::MediaTime::invalid(); }
    std::shared_ptr<MouseCursorManager> cursorManager() const override { return manager; }
    bool cursorVisible() const override { return true; }
    float cursorOpacity() const override { return 1.0f; }
    double recordingScaleFactor() const override { return 0.5; }

    std::shared_ptr<RealtimeMouseCursorManager> manager;

private:
    int m_rootHeight;
};

} // namespace

TEST_F(OSGLiveItemsTest, LivePointerDrawnWhereTheServersPointerIs)
{
    vktest::XTestInjector injector;
    ASSERT_TRUE(injector.isValid()) << "the test X server has no test extension";
    ScreenProject live(QStringLiteral("screen"));
    ASSERT_TRUE(live.item);
    ASSERT_TRUE(live.item->cursorTransform());
    live.item->setBufferToBePainted(solidFrame(32, 24, kLiveGreen));

    auto recorder = std::make_shared<RealtimeMetadataRecorder>();
    auto source = std::make_shared<LivePointerSource>(recorder, injector.rootHeight());
    EXPECT_TRUE(source->manager->hasMouseEvents());
    EXPECT_EQ(source->manager->realtimeMetadata(), recorder);
    EXPECT_FALSE(source->manager->cursorForTime(0)) << "no pointer sample yet";
    live.item->setMouseCursorDataSource(source);

    // Without a sample nothing is drawn over the picture.
    draw(*live.scene);
    EXPECT_EQ(othersIn(16, 12, 47, 35, kLiveGreen), 0);

    // At root (180, 160) the pointer's top left lies at item (-8, 6), pixel (24, 30).
    injector.moveTo(180, 160);
    ASSERT_TRUE(vktest::waitUntil([] { return plat::CursorImage::current() != nullptr; }, 8000))
        << "the server shows no pointer";
    recorder->captureNewCursorData();
    const MetadataRecorderCursorEventPtr first = source->manager->cursorForTime(1234.0);
    ASSERT_TRUE(first && first->cursor());
    EXPECT_EQ(first, recorder->mostRecentCursorEvent()) << "the newest sample, whatever the time asked";
    draw(*live.scene);
    const int firstPointer = othersIn(22, 18, 34, 32, kLiveGreen);
    EXPECT_GT(firstPointer, 3) << "no pointer near pixel (24, 30)";
    EXPECT_EQ(othersIn(36, 12, 47, 22, kLiveGreen), 0) << "pointer drawn away from its place";

    // Moved to root (320, 290): item (6, -7), pixel (38, 17).
    injector.moveTo(320, 290);
    ASSERT_TRUE(vktest::waitUntil(
        [&] {
            recorder->captureNewCursorData();
            const auto latest = recorder->mostRecentCursorEvent();
            return latest && latest != first;
        },
        8000));
    draw(*live.scene);
    EXPECT_GT(othersIn(36, 5, 48, 19, kLiveGreen), 3) << "no pointer near pixel (38, 17)";
    EXPECT_EQ(othersIn(18, 24, 30, 35, kLiveGreen), 0) << "the pointer stayed at its old place";

    // The data source gone: the pointer is no longer placed or drawn anew,
    // and nothing crashes.
    source.reset();
    draw(*live.scene);
}

TEST(TexelAlignedSampling, OnlyAPlacementOfOneTexelAPixelOnTexelCentresIsFound)
{
    using V = osg::Vec2d;
    // Corners in the quad's order: bottom left, bottom right, top right, top left.
    const V window[4] = {V(16, 12), V(48, 12), V(48, 36), V(16, 36)};
    struct Case
    {
        const char *name;
        std::array<V, 4> texels;
        bool texelForPixel;
    };
    const Case cases[] = {
        {"the rows reversed (a grab, top row first)", {V(0, 24), V(32, 24), V(32, 0), V(0, 0)}, true},
        {"as it is", {V(0, 0), V(32, 0), V(32, 24), V(0, 24)}, true},
        {"moved by whole texels", {V(5, 3), V(37, 3), V(37, 27), V(5, 27)}, true},
        {"columns reversed", {V(32, 0), V(0, 0), V(0, 24), V(32, 24)}, true},
        {"moved by half a texel", {V(0.5, 0), V(32.5, 0), V(32.5, 24), V(0.5, 24)}, false},
        {"twice the texels", {V(0, 48), V(64, 48), V(64, 0), V(0, 0)}, false},
        {"one texel more across", {V(0, 24), V(33, 24), V(33, 0), V(0, 0)}, false},
        {"turned a quarter", {V(0, 0), V(0, 32), V(24, 32), V(24, 0)}, false},
        {"a fourth corner off the map", {V(0, 24), V(32, 24), V(31, 0), V(0, 0)}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TexelAlignedSampling::mapsTexelForPixel(window, c.texels.data()), c.texelForPixel) << c.name;
    // The window placed half a pixel off: centres fall between texels.
    const V offset[4] = {V(16.5, 12), V(48.5, 12), V(48.5, 36), V(16.5, 36)};
    const V texels[4] = {V(0, 24), V(32, 24), V(32, 0), V(0, 0)};
    EXPECT_FALSE(TexelAlignedSampling::mapsTexelForPixel(offset, texels));
}

// Noise frames of several sizes through the live screen item: a frame of the
// item's own size (32 x 24 on a 32 x 24 point item at one pixel a point) is
// sampled nearest, other sizes are not, and every canvas pixel is the one
// the same frame draws with linear sampling. After each frame the scene
// graph's record of the active texture unit is the driver's and the
// picture's texture keeps its own filters.
TEST_F(OSGLiveItemsTest, AScreenPictureDrawnTexelForPixelIsSampledNearestWithTheSamePixels)
{
    ScreenProject live(QStringLiteral("screen"));
    ASSERT_TRUE(live.item);
    osg::Geometry *quad = live.item->visibleObject()->getDrawable(0)->asGeometry();
    ASSERT_TRUE(quad);
    osg::ref_ptr<const TexelAlignedSampling> sampling = dynamic_cast<const TexelAlignedSampling *>(
        quad->getDrawCallback());
    ASSERT_TRUE(sampling) << "the picture's quad samples nearest where it can";
    EXPECT_FALSE(quad->getUseDisplayList()) << "a display list would replay the first draw's choice";

    // A first frame sets the viewer's cameras up.
    live.item->setBufferToBePainted(solidFrame(32, 24, kLiveGreen));
    draw(*live.scene);

    std::mt19937 random(41);
    std::uniform_int_distribution<int> level(0, 255);
    struct Case
    {
        int width, height;
        bool nearest;
    };
    const Case cases[] = {{32, 24, true}, {64, 48, false}, {33, 25, false}, {28, 20, false}, {32, 24, true}};
    int number = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        std::vector<LiveRgb> noise(std::size_t(c.width) * std::size_t(c.height));
        for (LiveRgb &rgb : noise)
            rgb = {level(random), level(random), level(random)};
        const plat::SampleBufferPtr frame = liveFrame(
            c.width, c.height, [&](int x, int y) { return noise[std::size_t(y * c.width + x)]; }, number++,
            plat::kPixelFormat32BGRX);
        std::array<GLint, 2> filters {0, 0};
        afterFrame = [&] {
            // The screen's pictures are 2D textures.
            const GLuint texture = live.item->lastTexNumVendedFromCache();
            GLint previous = 0;
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
            glBindTexture(GL_TEXTURE_2D, texture);
            glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filters[0]);
            glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &filters[1]);
            glBindTexture(GL_TEXTURE_2D, GLuint(previous));
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        };

        // The reference: the same frame drawn without the callback.
        quad->setDrawCallback(nullptr);
        live.item->setBufferToBePainted(frame);
        draw(*live.scene);
        const osg::ref_ptr<osg::Image> linear = new osg::Image(*picture, osg::CopyOp::DEEP_COPY_ALL);

        quad->setDrawCallback(const_cast<TexelAlignedSampling *>(sampling.get()));
        const unsigned long before = sampling->nearestDraws();
        live.item->setBufferToBePainted(frame);
        draw(*live.scene);
        EXPECT_EQ(sampling->nearestDraws() - before, c.nearest ? 1u : 0u);
        EXPECT_EQ(driverUnitAfterFrame, stateUnitAfterFrame) << "the scene graph's state lost track of the driver";
        EXPECT_EQ(filters[0], GL_LINEAR);
        EXPECT_EQ(filters[1], GL_LINEAR);
        EXPECT_EQ(pixelsDifferingFrom(*linear, 3), 0) << "canvas pixels differ from the linear draw";
        // The noise is really drawn: neighbours inside the item differ.
        EXPECT_GT(changesInsideTheItem(), 300) << "no noise picture in the item";
    }
    afterFrame = nullptr;
}

namespace {

// The live screen's item drawing its pictures through a rectangle texture
// whose alpha swizzle gives one, as every sample-buffer item does.
class RectangleScreenItem : public OSGRealtimeScreenMediaItem
{
public:
    using OSGRealtimeScreenMediaItem::OSGRealtimeScreenMediaItem;
    bool showsPicturesIn2DTexture() const override { return false; }
};

} // namespace

TEST_F(OSGLiveItemsTest, TheScreensPictureThroughA2DTextureGivesTheRectangleTexturesBytes)
{
    ScreenProject plain(QStringLiteral("screen"));
    LiveItemProject<RectangleScreenItem, RealtimeScreenSegment> rectangle(QStringLiteral("screen"));
    ASSERT_TRUE(plain.item);
    ASSERT_TRUE(rectangle.item);
    const auto *sampling = dynamic_cast<const TexelAlignedSampling *>(
        plain.item->visibleObject()->getDrawable(0)->asGeometry()->getDrawCallback());
    ASSERT_TRUE(sampling);
    // Drawn as a recording's canvas is: nothing dimmed off the canvas.
    for (OSGBasicScene *scene :
         {static_cast<OSGBasicScene *>(plain.scene.get()), static_cast<OSGBasicScene *>(rectangle.scene.get())})
        scene->getSceneRoot()->getOrCreateStateSet()->setDefine(
            OSGViewController::kCanvasOnlyDefine, osg::StateAttribute::ON | osg::StateAttribute::OVERRIDE);
    // A first frame sets the viewer's cameras up.
    plain.item->setBufferToBePainted(solidFrame(32, 24, kLiveGreen));
    draw(*plain.scene);

    std::mt19937 random(4141);
    std::uniform_int_distribution<int> level(0, 255);
    struct Case
    {
        int width, height;
        std::uint32_t format;
        bool taggedOpaque; // 'BGRA' tagged plat::kPixelBufferOpaqueAlphaKey
        bool opaqueCopy; // drawn texel for pixel as a plain copy without blending
        bool bottomFirst = false; // the picture stored bottom row first
    };
    const Case cases[] = {
        {32, 24, plat::kPixelFormat32BGRX, false, true},       {32, 24, plat::kPixelFormat32BGRA, false, false},
        {32, 24, plat::kPixelFormat32BGRA, true, true},        {32, 24, plat::kPixelFormat422YpCbCr8, false, true},
        {32, 24, plat::kPixelFormat32BGRA, true, true, true},  {32, 24, plat::kPixelFormat32BGRA, false, false, true},
        {32, 24, plat::kPixelFormat32BGRX, false, true, true}, {64, 48, plat::kPixelFormat32BGRX, false, false},
        {33, 25, plat::kPixelFormat32BGRX, false, false}};
    int number = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " "
                     + plat::PixelBuffer::pixelFormatName(c.format).toStdString()
                     + (c.taggedOpaque ? ", tagged opaque" : "") + (c.bottomFirst ? ", stored bottom row first" : ""));
        std::vector<LiveRgb> noise(std::size_t(c.width) * std::size_t(c.height));
        for (LiveRgb &rgb : noise)
            rgb = {level(random), level(random), level(random)};
        // 'BGRX' frames carry 0 in every fourth byte; 'BGRA' ones 255; a
        // '2vuy' one (a movie's preview picture) is the 'BGRA' one converted.
        const bool packed = c.format == plat::kPixelFormat422YpCbCr8;
        plat::SampleBufferPtr frame = liveFrame(
            c.width, c.height, [&](int x, int y) { return noise[std::size_t(y * c.width + x)]; }, number++,
            packed ? plat::kPixelFormat32BGRA : c.format);
        ASSERT_TRUE(frame);
        if (packed) {
            const plat::PixelBufferPtr converted = frame->imageBuffer()->copyConverted(c.format);
            ASSERT_TRUE(converted);
            frame = plat::SampleBuffer::createForImageBuffer(
                converted, {plat::MediaTime::make(1, 30), frame->presentationTimeStamp(), plat::MediaTime::invalid()});
        }
        if (c.bottomFirst) {
            // The same picture stored the other way draws what it draws.
            rectangle.item->setBufferToBePainted(frame);
            draw(*rectangle.scene);
            const osg::ref_ptr<osg::Image> topFirst = new osg::Image(*picture, osg::CopyOp::DEEP_COPY_ALL);
            const plat::PixelBufferPtr stored = vktest::bottomFirstCopy(*frame->imageBuffer());
            ASSERT_TRUE(stored);
            frame = plat::SampleBuffer::createForImageBuffer(
                stored, {plat::MediaTime::make(1, 30), frame->presentationTimeStamp(), plat::MediaTime::invalid()});
            rectangle.item->setBufferToBePainted(frame);
            draw(*rectangle.scene);
            EXPECT_EQ(pixelsDifferingFrom(*topFirst, 4), 0) << "the rectangle texture's picture is upside down";
        }
        if (c.taggedOpaque)
            frame->imageBuffer()->setAttachment(plat::kPixelBufferOpaqueAlphaKey, true,
                                                plat::PixelBuffer::AttachmentMode::ShouldNotPropagate);

        rectangle.item->setBufferToBePainted(frame);
        draw(*rectangle.scene);
        const osg::ref_ptr<osg::Image> reference = new osg::Image(*picture, osg::CopyOp::DEEP_COPY_ALL);

        const unsigned long opaqueBefore = sampling->opaqueCopies();
        const unsigned long rowsBefore = sampling->rowCopies();
        plain.item->setBufferToBePainted(frame);
        draw(*plain.scene);
        EXPECT_EQ(sampling->opaqueCopies() - opaqueBefore, c.opaqueCopy ? 1u : 0u);
        // Pictures the texture keeps bottom row first are copied row for
        // row; a 'BGRA' one stored top row first keeps it first and is drawn.
        EXPECT_EQ(sampling->rowCopies() - rowsBefore,
                  c.opaqueCopy && (c.format != plat::kPixelFormat32BGRA || c.bottomFirst) ? 1u : 0u);
        ASSERT_EQ(picture->getTotalSizeInBytes(), reference->getTotalSizeInBytes());
        EXPECT_EQ(pixelsDifferingFrom(*reference, 4), 0) << "canvas bytes differ from the rectangle texture's";
        // The picture is really drawn, opaque: neighbours inside the item
        // differ, and its alpha is one.
        EXPECT_GT(changesInsideTheItem(), 300) << "no noise picture in the item";
        EXPECT_EQ(picture->data(30, 24)[3], 255);
    }
}

// The canvas's clear goes to the first picture drawn: one drawn opaque and
// texel for pixel over the whole canvas is copied row for row and the clear
// is left out, every canvas byte the picture's; one that leaves part of the
// canvas clears it first, so nothing of the frame before stays around it.
TEST_F(OSGLiveItemsTest, APictureFirstOverTheWholeCanvasLeavesOutTheClearAndOnlyThen)
{
    ScreenProject live(QStringLiteral("screen"));
    ASSERT_TRUE(live.item);
    const auto *sampling = dynamic_cast<const TexelAlignedSampling *>(
        live.item->visibleObject()->getDrawable(0)->asGeometry()->getDrawCallback());
    ASSERT_TRUE(sampling);
    live.scene->getSceneRoot()->getOrCreateStateSet()->setDefine(
        OSGViewController::kCanvasOnlyDefine, osg::StateAttribute::ON | osg::StateAttribute::OVERRIDE);
    osg::Camera &camera = *viewer->getCamera();
    camera.setClearMask(GL_COLOR_BUFFER_BIT);
    TexelAlignedSampling::leaveOutClearsBeforeFullCopies(camera);

    std::mt19937 random(77);
    std::uniform_int_distribution<int> level(0, 255);
    const auto noiseFrame = [&](int width, int height, int number, std::vector<LiveRgb> *noise) {
        noise->assign(std::size_t(width) * std::size_t(height), LiveRgb {});
        for (LiveRgb &rgb : *noise)
            rgb = {level(random), level(random), level(random)};
        return liveFrame(
            width, height, [&](int x, int y) { return (*noise)[std::size_t(y * width + x)]; }, number,
            plat::kPixelFormat32BGRX);
    };
    std::vector<LiveRgb> noise;
    // No shadow under the picture (drawn before it, it would need the
    // clear), as a recording's screen has none.
    live.segment->setShadowRadius(0);
    live.segment->setSize(ZephroSize::sizeWithPixels(QSizeF(64, 48), 1.0));
    for (int number = 0; number < 2; ++number) {
        SCOPED_TRACE("whole canvas, frame " + std::to_string(number));
        const unsigned long leftOutBefore = sampling->stageClearsLeftOut();
        const unsigned long rowsBefore = sampling->rowCopies();
        live.item->setBufferToBePainted(noiseFrame(64, 48, number, &noise));
        draw(*live.scene);
        EXPECT_EQ(sampling->stageClearsLeftOut() - leftOutBefore, 1u);
        EXPECT_EQ(sampling->rowCopies() - rowsBefore, 1u);
        int differing = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) {
                // Canvas rows run bottom first, the picture's top first.
                const LiveRgb &shown = noise[std::size_t((47 - y) * 64 + x)];
                differing += at(x, y) == shown && picture->data(x, y)[3] == 255 ? 0 : 1;
            }
        EXPECT_EQ(differing, 0) << "canvas pixels that are not the picture's";
    }

    // The picture leaves a band around it: cleared, not the noise before.
    live.segment->setSize(ZephroSize::sizeWithPixels(QSizeF(32, 24), 1.0));
    const unsigned long leftOutBefore = sampling->stageClearsLeftOut();
    const unsigned long rowsBefore = sampling->rowCopies();
    live.item->setBufferToBePainted(noiseFrame(32, 24, 2, &noise));
    draw(*live.scene);
    EXPECT_EQ(sampling->stageClearsLeftOut(), leftOutBefore);
    EXPECT_EQ(sampling->rowCopies() - rowsBefore, 1u);
    EXPECT_EQ(othersIn(0, 0, 63, 11, kLiveBlack) + othersIn(0, 36, 63, 47, kLiveBlack)
                  + othersIn(0, 12, 15, 35, kLiveBlack) + othersIn(48, 12, 63, 35, kLiveBlack),
              0)
        << "pixels around the picture left from the frame before";
    EXPECT_EQ(at(16, 12), noise[std::size_t(23 * 32)]) << "the picture's bottom left pixel";
}
