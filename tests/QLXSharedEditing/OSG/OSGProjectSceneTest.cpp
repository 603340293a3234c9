// The project scene on the test X server's Mesa: the built-in choice of item
// for each segment kind, offline frames rendered at once and read back (the
// quadrant project, one frame behind), the black cover, live nodes under an
// item, and a numbered movie playing against the clock, whose time the
// playhead follows.
#include "OSGSceneViewTestSupport.h"
#include "tests/QLXSharedEditing/OSG/MediaItems/MediaItemTestScene.h"

#include "QLXSharedEditing/Source/AssetManager/AssetManager.h"
#include "QLXSharedEditing/Source/Mapping/UserInterfaceState.h"
#include "QLXSharedEditing/Source/Model/AssetSegment.h"
#include "QLXSharedEditing/Source/Model/AudioVisualSegment.h"
#include "QLXSharedEditing/Source/Model/CropAreaSegment.h"
#include "QLXSharedEditing/Source/Model/GestureSegment.h"
#include "QLXSharedEditing/Source/OSG/Media Items/OSGGestureMediaItem.h"
#include "QLXSharedEditing/Source/Model/KeypressSegment.h"
#include "QLXSharedEditing/Source/Model/PictureSegment.h"
#include "QLXSharedEditing/Source/Model/Realtime/QLXAVFRealtimeSamplerSegment.h"
#include "QLXSharedEditing/Source/Model/TextSegment.h"
#include "QLXSharedEditing/Source/OSG/Media Items/OSGAVPlayerMediaItem.h"
#include "QLXSharedEditing/Source/OSG/Media Items/OSGBitmapImageMediaItem.h"
#include "QLXSharedEditing/Source/OSG/Media Items/OSGKeypressesMediaItem.h"
#include "QLXSharedEditing/Source/OSG/Media Items/OSGSampleBufferOSGItem.h"
#include "QLXSharedEditing/Source/OSG/Media Items/OSGSetCropAreaItem.h"
#include "QLXSharedEditing/Source/OSG/Media Items/OSGShapeMediaItem.h"
#include "QLXSharedEditing/Source/OSG/Media Items/OSGTextMediaItem.h"
#include "QLXSharedEditing/Source/OSG/AudioReconstructionOperation.h"
#include "QLXSharedEditing/Source/OSG/HUD/HUD.h"
#include "QLXSharedEditing/Source/OSG/OSGProjectScene.h"
#include "QLXSharedEditing/Source/OSG/Utils/OSGUtils.h"

#include "QLXSharedModern/Vector/QLXVector3.h"
#include "QLXSharedEditing/Source/OSG/Video/AVFPlayer.h"
#include "QLXSharedEditing/Source/OSG/Video/AVOutputPlayer.h"
#include "QLXSharedEditing/Source/OSG/Video/QLXPlayerFactory.h"

#include "tests/Platform/Audio/HAL/PulseTestModules.h"
#include "tests/Platform/Audio/Units/UnitTestSignals.h"
#include "tests/Platform/Media/Playback/NumberedClip.h"
#include "tests/QLXSharedEditing/AssetManager/MediaFixtures.h"
#include "tests/QLXSharedEditing/Video/InertPlayer.h"
#include "tests/support/VkTest.h"

#include <algorithm>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtTest/QTest>
#include <QtWidgets/QWidget>

#include <osg/Viewport>

#include <gtest/gtest.h>

#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cmath>
#include <cstdio>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

using plat::MediaTime;
using plat::MediaTimeRange;

namespace {

MediaTime projectSceneSeconds(double s) { return MediaTime::makeWithSeconds(s, 600); }

void projectSceneSpin(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

template <class Predicate> bool projectSceneSpinUntil(Predicate done, int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

std::string projectSceneText(const plat::ErrorPtr &error)
{
    return error ? error->localizedDescription().toStdString() : std::string("(no error)");
}

// A 64 x 48 project scene of four quadrants drawn by test items.
class ProjectSceneQuadrants : public QuadrantSceneFixture<OSGProjectScene>
{
public:
    ProjectSceneQuadrants()
        : QuadrantSceneFixture([](const std::shared_ptr<Project> &project, plat::ErrorPtr *error) {
            return OSGProjectScene::initWithProject(project, nullptr, error);
        })
    {}
};

std::array<int, 3> projectScenePixel(const plat::PixelBufferPtr &buffer, int x, int y)
{
    buffer->lockBaseAddress(plat::PixelBuffer::LockFlags::ReadOnly);
    const std::uint8_t *p = buffer->baseAddress() + buffer->bytesPerRow() * std::size_t(y) + std::size_t(x) * 4;
    const std::array<int, 3> rgb = {p[2], p[1], p[0]};
    buffer->unlockBaseAddress(plat::PixelBuffer::LockFlags::ReadOnly);
    return rgb;
}

void projectSceneExpectNear(const std::array<int, 3> &actual, const std::array<int, 3> &expected, const char *where)
{
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(actual[c], expected[c], 2) << where << " channel " << c;
}

class OSGProjectSceneRenderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VK_REQUIRE_DISPLAY();
        fixture = std::make_unique<ProjectSceneQuadrants>();
        ASSERT_TRUE(fixture->controller) << projectSceneText(fixture->error);
        ASSERT_TRUE(fixture->host);
        // The first synchronisation is queued on the main thread.
        ASSERT_TRUE(projectSceneSpinUntil([&] { return fixture->scene->numberOfNodesInScene() == 4; }, 5000));
        ASSERT_TRUE(fixture->scene->setOffline(true, &error)) << projectSceneText(error);
        fixture->host->resize(QSizeF(64, 48));
        fixture->controller->resize(QSizeF(64, 48));
    }
    void TearDown() override { fixture.reset(); }

    // Paints frame k and renders it; the buffer handed out afterwards holds
    // frame k - 1 once the read-back is primed.
    void render(int frame)
    {
        fixture->paintFrame(frame);
        plat::ErrorPtr renderError;
        ASSERT_TRUE(fixture->scene->renderRightNowAtTime(frame, &renderError)) << projectSceneText(renderError);
    }

    void expectQuadrants(const plat::PixelBufferPtr &buffer, int frame)
    {
        ASSERT_TRUE(buffer);
        const auto &q = sceneViewQuadrants();
        const int w = buffer->width(), h = buffer->height();
        projectSceneExpectNear(projectScenePixel(buffer, w / 4, h / 4), sceneViewColour(q[0], frame), "top left");
        projectSceneExpectNear(projectScenePixel(buffer, 3 * w / 4, h / 4), sceneViewColour(q[1], frame), "top right");
        projectSceneExpectNear(projectScenePixel(buffer, w / 4, 3 * h / 4), sceneViewColour(q[2], frame),
                               "bottom left");
        projectSceneExpectNear(projectScenePixel(buffer, 3 * w / 4, 3 * h / 4), sceneViewColour(q[3], frame),
                               "bottom right");
    }

    std::unique_ptr<ProjectSceneQuadrants> fixture;
    plat::ErrorPtr error;
};

} // namespace

TEST_F(OSGProjectSceneRenderTest, AnEncodeReadsBackEachFrameOneBehindAndTheCoverHidesTheSceneUntilRemoved)
{
    OSGProjectScene &scene = *fixture->scene;
    ASSERT_TRUE(scene.sceneCoverVisible());
    EXPECT_FALSE(scene.pboOutputPrimed());
    plat::ErrorPtr noFrame;
    EXPECT_FALSE(scene.createPixelBufferFromLatestFrame(false, &noFrame));
    EXPECT_TRUE(noFrame) << "no frame is an error, never a silent null";

    fixture->project->selectAll();
    ASSERT_TRUE(scene.prepareForEncoding(projectSceneSeconds(2), QSizeF(64, 48), &error)) << projectSceneText(error);
    EXPECT_TRUE(scene.encoding());
    EXPECT_EQ(scene.colourCorrectionMode(), OSGBasicScene::kColourCorrectionRec709);
    EXPECT_TRUE(scene.encodingFBOIsVisible());
    EXPECT_TRUE(fixture->project->selectedSegments().empty());
    EXPECT_EQ(fixture->project->uiState()->playheadPosition().compare(projectSceneSeconds(2)), 0);

    // Under the cover every frame is black.
    for (int frame = 1; frame <= 3; ++frame)
        render(frame);
    ASSERT_TRUE(scene.pboOutputPrimed());
    plat::PixelBufferPtr covered = scene.createPixelBufferFromLatestFrame(false, &error);
    ASSERT_TRUE(covered) << projectSceneText(error);
    projectSceneExpectNear(projectScenePixel(covered, 16, 12), {0, 0, 0}, "covered");

    // The fade sets the cover's opacity; once it is gone the frames show.
    scene.setSceneAlpha(0.5f);
    EXPECT_FLOAT_EQ(scene.sceneCoverColour()[3], 0.5f);
    scene.makeOSGViewVisibleInstantly();
    EXPECT_FALSE(scene.sceneCoverVisible());
    for (int frame = 4; frame <= 8; ++frame) {
        render(frame);
        if (frame >= 6)
            expectQuadrants(scene.createPixelBufferFromLatestFrame(false, &error), frame - 1);
    }

    // Frames rendered without a time are stamped with the playhead's.
    ASSERT_TRUE(scene.renderRightNow(&error)) << projectSceneText(error);
    ASSERT_TRUE(scene.renderRightNow(&error)) << projectSceneText(error);
    EXPECT_EQ(fixture->controller->currentTargetFrameTime(), 2.0);

    // A second preparation changes nothing.
    ASSERT_TRUE(scene.prepareForEncoding(projectSceneSeconds(5), QSizeF(32, 24), &error));
    EXPECT_EQ(fixture->project->uiState()->playheadPosition().compare(projectSceneSeconds(2)), 0);
    render(9);
    EXPECT_EQ(scene.createPixelBufferFromLatestFrame(false, &error)->width(), 64);
    EXPECT_EQ(fixture->controller->currentTargetFrameTime(), 2.0) << "the frame before holds the playhead's time";

    scene.encodingCompleted();
    EXPECT_FALSE(scene.encoding());
    EXPECT_FALSE(scene.encodingFBOIsVisible());
    EXPECT_EQ(scene.colourCorrectionMode(), OSGBasicScene::kColourCorrectionDisplay);
}

// Off screen, an encode's picture is the FBO camera's: the items are drawn
// once a frame, by that camera, and the main camera (whose picture nobody
// sees) draws and clears nothing until the encode ends.
TEST_F(OSGProjectSceneRenderTest, AnEncodeDrawsEachItemOnceAFrameAndTheMainCameraNothing)
{
    class DrawCounter : public osg::Drawable::DrawCallback
    {
    public:
        void drawImplementation(osg::RenderInfo &info, const osg::Drawable *drawable) const override
        {
            ++draws;
            drawable->drawImplementation(info);
        }
        mutable std::atomic<int> draws {0};
    };
    OSGProjectScene &scene = *fixture->scene;
    scene.makeOSGViewVisibleInstantly();
    osg::ref_ptr<DrawCounter> counter = new DrawCounter;
    fixture->quads.begin()->second->setDrawCallback(counter.get());
    osg::Camera *main = fixture->controller->camera();
    const unsigned int ownMask = main->getCullMask();
    const GLbitfield ownClear = main->getClearMask();
    const auto drawsOf = [&](int frame) {
        const int before = counter->draws;
        render(frame);
        return counter->draws - before;
    };

    EXPECT_EQ(drawsOf(1), 1) << "off screen, not encoding: the main camera draws the items";
    ASSERT_TRUE(scene.prepareForEncoding(projectSceneSeconds(0), QSizeF(64, 48), &error)) << projectSceneText(error);
    // Nobody sees the main camera's picture: it draws and clears nothing.
    EXPECT_EQ(main->getCullMask(), 0u);
    EXPECT_EQ(main->getClearMask(), 0u);
    for (int frame = 2; frame <= 5; ++frame)
        EXPECT_EQ(drawsOf(frame), 1) << "frame " << frame;
    // The pictures are still the frames drawn, one behind.
    const plat::PixelBufferPtr buffer = scene.createPixelBufferFromLatestFrame(false, &error);
    ASSERT_TRUE(buffer) << projectSceneText(error);
    expectQuadrants(buffer, 4);

    scene.encodingCompleted();
    EXPECT_EQ(main->getCullMask(), ownMask);
    EXPECT_EQ(main->getClearMask(), ownClear);
    EXPECT_EQ(drawsOf(6), 1);
    // On screen again: the main camera keeps its own mask.
    ASSERT_TRUE(scene.setOffline(false, &error)) << projectSceneText(error);
    ASSERT_TRUE(scene.prepareForEncoding(projectSceneSeconds(0), QSizeF(64, 48), &error)) << projectSceneText(error);
    EXPECT_EQ(main->getCullMask(), ownMask);
    scene.encodingCompleted();
}

TEST_F(OSGProjectSceneRenderTest, SceneAlphaIsClampedAndACameraWithTheWrongTargetFailsTheOfflineCheck)
{
    OSGProjectScene &scene = *fixture->scene;
    struct Case
    {
        float alpha;
        float coverAlpha;
    };
    for (const Case &c : std::vector<Case> {{-0.5f, 1.0f}, {2.0f, 0.0f}, {std::nanf(""), 0.0f}, {0.25f, 0.75f}}) {
        scene.setSceneAlpha(c.alpha);
        EXPECT_FLOAT_EQ(scene.sceneCoverColour()[3], c.coverAlpha) << c.alpha;
    }

    // The fade takes the cover away once it has run.
    scene.makeOSGViewVisible();
    projectSceneSpin(300);
    EXPECT_TRUE(scene.sceneCoverVisible()) << "still fading";
    EXPECT_LT(scene.sceneCoverColour()[3], 1.0f);
    EXPECT_TRUE(projectSceneSpinUntil([&] { return !scene.sceneCoverVisible(); }, 3000));
    // A second fade finds no cover and only animates the value.
    scene.makeOSGViewVisible();
    projectSceneSpin(1200);
    EXPECT_FALSE(scene.sceneCoverVisible());
    EXPECT_EQ(scene.sceneCoverColour()[3], -1.0f) << "no cover is made again";

    osg::ref_ptr<osg::Group> root = new osg::Group;
    osg::ref_ptr<osg::Group> inner = new osg::Group;
    osg::ref_ptr<osg::Camera> window = new osg::Camera;
    window->setName("overlay");
    window->setRenderTargetImplementation(osg::Camera::FRAME_BUFFER);
    root->addChild(inner.get());
    inner->addChild(window.get());
    plat::ErrorPtr checkError;
    EXPECT_FALSE(scene.checkAllCamerasFrom(root.get(), osg::Camera::FRAME_BUFFER_OBJECT, &checkError));
    ASSERT_TRUE(checkError);
    EXPECT_EQ(checkError->localizedDescription(),
              QStringLiteral("Expected Camera::FRAME_BUFFER_OBJECT, camera has Camera::FRAME_BUFFER. Camera "
                             "'overlay' has different RTT implementation"));
    EXPECT_TRUE(scene.checkAllCamerasFrom(root.get(), osg::Camera::FRAME_BUFFER, nullptr));
    window->setName("Shadow Camera 1");
    window->setRenderTargetImplementation(osg::Camera::FRAME_BUFFER_OBJECT);
    EXPECT_TRUE(scene.checkAllCamerasFrom(root.get(), osg::Camera::FRAME_BUFFER, nullptr));
    EXPECT_EQ(OSGProjectScene::stringForCameraType(7), QStringLiteral("Unknown"));

    EXPECT_TRUE(scene.renderableObjectAtIndex(3));
    EXPECT_FALSE(scene.renderableObjectAtIndex(4));
}

TEST_F(OSGProjectSceneRenderTest, ARefusedOutputSizeLeavesTheSceneNotEncoding)
{
    OSGProjectScene &scene = *fixture->scene;
    for (const QSizeF &size : {QSizeF(-64, 48), QSizeF(64, 0), QSizeF(std::nan(""), 48)}) {
        error.reset();
        EXPECT_FALSE(scene.prepareForEncoding(MediaTime::zero(), size, &error)) << size.width();
        EXPECT_TRUE(error);
        EXPECT_FALSE(scene.encoding()) << "a failed preparation must not leave the scene encoding";
    }
    error.reset();
    EXPECT_TRUE(scene.prepareForEncoding(MediaTime::zero(), QSizeF(64, 48), &error)) << projectSceneText(error);
    EXPECT_TRUE(scene.encodingFBOIsVisible());
}

TEST_F(OSGProjectSceneRenderTest, RenderingIsRefusedWithAnErrorWhileOpenGLChangesArePrevented)
{
    OSGProjectScene &scene = *fixture->scene;
    scene.setPreventOpenGLModification(true);
    plat::ErrorPtr refused;
    EXPECT_FALSE(scene.renderRightNow(&refused));
    EXPECT_TRUE(refused);
    scene.setPreventOpenGLModification(false);
}

namespace {

// A project scene of an empty 64 x 48 project (no factories of its own).
struct ProjectSceneEmpty
{
    ProjectSceneEmpty()
    {
        OSGHostView::registerSceneViewInterface();
        project = Project::project();
        project->setProjectCanvasSize(ZephroSize::sizeWithPixels(QSizeF(64, 48), 1.0), false);
        scene = OSGProjectScene::initWithProject(project, nullptr, &error);
    }
    ~ProjectSceneEmpty()
    {
        if (scene)
            scene->cleanUp();
        scene.reset();
        QCoreApplication::processEvents();
    }
    std::shared_ptr<Project> project;
    plat::ErrorPtr error;
    std::shared_ptr<OSGProjectScene> scene;
};

MediaTimeRange projectSceneRange()
{
    return MediaTimeRange::makeFromTimeToTime(MediaTime::zero(), projectSceneSeconds(10));
}

} // namespace

TEST(OSGProjectSceneItemsTest, EachSegmentKindGetsItsItemAndOwnFactoriesComeFirst)
{
    VK_REQUIRE_DISPLAY();
    ProjectSceneEmpty fixture;
    ASSERT_TRUE(fixture.scene->osgViewController()) << projectSceneText(fixture.error);
    OSGProjectScene &scene = *fixture.scene;

    struct Case
    {
        const char *name;
        std::shared_ptr<BasicSegment> segment;
        std::function<bool(const OSGMediaItemPtr &)> expected;
    };
    const auto rectangle = ShapeSegment::shapeSegmentOfType(2, MediaTime::zero(), projectSceneSeconds(5));
    const std::vector<Case> cases = {
        {"crop", BasicSegment::segmentWithTimeRange<SetCropAreaSegment>(projectSceneRange()),
         [](const OSGMediaItemPtr &item) { return bool(std::dynamic_pointer_cast<OSGSetCropAreaItem>(item)); }},
        {"key presses", BasicSegment::segmentWithTimeRange<KeypressSegment>(projectSceneRange()),
         [](const OSGMediaItemPtr &item) { return bool(std::dynamic_pointer_cast<OSGKeypressesMediaItem>(item)); }},
        {"text",
         TextSegment::textSegmentWithString(QStringLiteral("Hi"), QFont(), MediaTime::zero(), projectSceneSeconds(5)),
         [](const OSGMediaItemPtr &item) {
             return std::dynamic_pointer_cast<OSGTextMediaItem>(item)
                    && !std::dynamic_pointer_cast<OSGKeypressesMediaItem>(item);
         }},
        {"rectangle", rectangle,
         [](const OSGMediaItemPtr &item) {
             return std::dynamic_pointer_cast<OSGShapeMediaItem>(item)
                    && !std::dynamic_pointer_cast<OSGTextMediaItem>(item);
         }},
        {"gesture drawn as a rectangle",
         ShapeSegment::shapeSegmentOfType<GestureSegment>(2, MediaTime::zero(), projectSceneSeconds(5)),
         [](const OSGMediaItemPtr &item) { return bool(std::dynamic_pointer_cast<OSGShapeMediaItem>(item)); }},
        {"picture", BasicSegment::segmentWithTimeRange<PictureSegment>(projectSceneRange()),
         [](const OSGMediaItemPtr &item) {
             return std::dynamic_pointer_cast<OSGBitmapImageMediaItem>(item)
                    && !std::dynamic_pointer_cast<OSGShapeMediaItem>(item);
         }},
        {"live screen",
         QLXAVFRealtimeSamplerSegment::segmentWithTrackName<RealtimeScreenSegment>(
             QStringLiteral("Screen"), ZephroSize::sizeWithPixels(QSizeF(64, 48), 1.0)),
         [](const OSGMediaItemPtr &item) {
             return std::dynamic_pointer_cast<OSGSampleBufferOSGItem>(item)
                    && !std::dynamic_pointer_cast<OSGAVPlayerMediaItem>(item);
         }},
        {"plain", BasicSegment::segmentWithTimeRange(projectSceneRange()),
         [](const OSGMediaItemPtr &item) { return !item; }},
    };
    for (const Case &c : cases) {
        plat::ErrorPtr error;
        const OSGMediaItemPtr item = scene._syncConstructOSGObjectForSegment(c.segment, &error);
        EXPECT_TRUE(c.expected(item)) << c.name << ": " << (item ? item->description().toStdString() : "no item");
    }
    // A gesture of its own shape type gets the gesture item.
    EXPECT_TRUE(std::dynamic_pointer_cast<OSGGestureMediaItem>(scene._syncConstructOSGObjectForSegment(
        ShapeSegment::shapeSegmentOfType<GestureSegment>(4, MediaTime::zero(), projectSceneSeconds(5)))));

    // The most derived registration wins; one that answers nothing leaves the
    // built-in choice.
    int textAsked = 0;
    ASSERT_TRUE(scene.registerOSGItemFactoryFor<ShapeSegment>(
        nullptr,
        [](const std::shared_ptr<BasicSegment> &segment, const OSGBasicScenePtr &, const OSGBasicScenePtr &,
           const std::shared_ptr<OSGOpenGLContextMaster> &) { return std::make_shared<SceneTestItem>(segment); }));
    ASSERT_TRUE(scene.registerOSGItemFactoryFor<TextSegment>(
        nullptr, [&textAsked](const std::shared_ptr<BasicSegment> &, const OSGBasicScenePtr &, const OSGBasicScenePtr &,
                              const std::shared_ptr<OSGOpenGLContextMaster> &) {
            ++textAsked;
            return OSGMediaItemPtr();
        }));
    EXPECT_TRUE(std::dynamic_pointer_cast<SceneTestItem>(scene._syncConstructOSGObjectForSegment(rectangle)));
    const OSGMediaItemPtr text = scene._syncConstructOSGObjectForSegment(
        TextSegment::textSegmentWithString(QStringLiteral("Yo"), QFont(), MediaTime::zero(), projectSceneSeconds(5)));
    EXPECT_EQ(textAsked, 1);
    EXPECT_TRUE(std::dynamic_pointer_cast<OSGTextMediaItem>(text));
}

TEST(OSGProjectSceneItemsTest, PreloadingAnEmptyProjectFinishesAtOnce)
{
    VK_REQUIRE_DISPLAY();
    ProjectSceneEmpty fixture;
    std::vector<std::array<int, 3>> calls;
    fixture.scene->preloadAllMediaObjects([&](int total, int completed, bool finished) {
        calls.push_back({total, completed, finished ? 1 : 0});
    });
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], (std::array<int, 3> {0, 0, 1}));
}

TEST(OSGProjectSceneItemsTest, APreloadWaitingForAFirstSynchronisationEndsWhenTheSceneIsCleanedUp)
{
    VK_REQUIRE_DISPLAY();
    ProjectSceneEmpty fixture;
    fixture.project->addSegment(ShapeSegment::shapeSegmentOfType(2, MediaTime::zero(), projectSceneSeconds(5)));
    // Nothing runs the main queue here (so no vktest::waitUntil, which would),
    // so the first synchronisation never comes; the background wait holds the
    // handler while it polls.
    ASSERT_TRUE(fixture.scene->yetToSynchronize());
    const auto token = std::make_shared<int>(0);
    fixture.scene->preloadAllMediaObjects([token](int, int, bool) {});
    fixture.scene->cleanUp();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (token.use_count() > 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(token.use_count(), 1) << "the wait still runs after the clean-up";
}

TEST(OSGProjectSceneItemsTest, LiveNodesHangUnderTheItemUntilTheirTestSaysTheyExpired)
{
    VK_REQUIRE_DISPLAY();
    ProjectSceneEmpty fixture;
    ASSERT_TRUE(fixture.scene->osgViewController()) << projectSceneText(fixture.error);
    OSGProjectScene &scene = *fixture.scene;
    const auto rectangle = ShapeSegment::shapeSegmentOfType(2, MediaTime::zero(), projectSceneSeconds(5));
    rectangle->setSize(ZephroSize::sizeWithPoints(QSizeF(20, 10), 1.0));
    fixture.project->addSegment(rectangle);
    ASSERT_TRUE(scene.synchronizeWithOpenSceneGraphAtTime(projectSceneSeconds(1)));
    const OSGMediaItemPtr item = scene.findOSGMediaItemForSegment(rectangle);
    ASSERT_TRUE(item);
    osg::MatrixTransform *rotate = item->rotateTransform();
    ASSERT_TRUE(rotate);

    plat::ErrorPtr error;
    EXPECT_FALSE(scene.addRealtimeNodeToGraph(nullptr, item, {}, &error));
    EXPECT_EQ(error->localizedDescription(), QStringLiteral("Cannot add a nil node"));
    osg::ref_ptr<osg::Node> node = new osg::Group;
    EXPECT_FALSE(scene.addRealtimeNodeToGraph(node.get(), nullptr, {}, &error));
    EXPECT_EQ(error->localizedDescription(), QStringLiteral("'parent' is mandatory. Cannot add new node."));

    std::atomic<bool> expired {false};
    std::atomic<int> asked {0};
    ASSERT_TRUE(scene.addRealtimeNodeToGraph(node.get(), item, [&] {
        ++asked;
        return expired.load();
    }));
    osg::ref_ptr<osg::Node> untested = new osg::Group;
    ASSERT_TRUE(scene.addRealtimeNodeToGraph(untested.get(), item, {}));
    EXPECT_TRUE(rotate->containsNode(node.get()));
    for (int pass = 0; pass < 3; ++pass)
        scene.expireRealtimeObjectsFromOSGGraph();
    EXPECT_TRUE(rotate->containsNode(node.get()));
    EXPECT_EQ(asked, 3);
    expired = true;
    scene.expireRealtimeObjectsFromOSGGraph();
    EXPECT_FALSE(rotate->containsNode(node.get()));
    EXPECT_TRUE(rotate->containsNode(untested.get())) << "a node without test stays";
    scene.expireRealtimeObjectsFromOSGGraph();
    EXPECT_EQ(asked, 4) << "an expired node is never asked again";
    EXPECT_TRUE(scene.realtimeNodeTracker()->trackedObjects().empty());

    // An item without a rotation node takes nothing, and says yes.
    const auto bare = std::make_shared<SceneTestItem>(rectangle);
    osg::ref_ptr<osg::Node> unused = new osg::Group;
    EXPECT_TRUE(scene.addRealtimeNodeToGraph(unused.get(), bare, [] { return false; }));
    EXPECT_EQ(unused->getNumParents(), 0u);
    EXPECT_TRUE(scene.realtimeNodeTracker()->trackedObjects().empty());
}

namespace {

// Everything the speakers' monitor hears, read on a thread of its own in
// 5 ms blocks. Sample i was heard at anchor + i / rate; the anchor comes from
// the read that returned soonest after its last sample (a loaded machine
// delays some reads, and a late read never makes a sample earlier).
class SpeakersMonitorListener
{
public:
    static constexpr double kRate = 48000;

    bool open(QString *error)
    {
        const pa_sample_spec spec {PA_SAMPLE_FLOAT32LE, quint32(kRate), 1};
        pa_buffer_attr attributes {};
        attributes.maxlength = std::uint32_t(-1);
        attributes.fragsize = std::uint32_t(kRate / 200 * sizeof(float));
        int paError = 0;
        m_monitor = pa_simple_new(nullptr, "vk-tests", PA_STREAM_RECORD, "speakers.monitor", "monitor", &spec, nullptr,
                                  &attributes, &paError);
        if (!m_monitor) {
            *error = QString::fromUtf8(pa_strerror(paError));
            return false;
        }
        m_listener = std::thread([this] {
            std::vector<float> block(std::size_t(kRate / 200));
            int readError = 0;
            while (!m_stop) {
                if (pa_simple_read(m_monitor, block.data(), block.size() * sizeof(float), &readError) < 0)
                    return;
                const double now = plat::HostClock::toSeconds(plat::HostClock::now());
                m_heard.insert(m_heard.end(), block.begin(), block.end());
                m_anchor = std::min(m_anchor, now - double(m_heard.size()) / kRate);
            }
        });
        return true;
    }
    // Stops listening; heard() and anchor() then hold the whole recording.
    void stop()
    {
        m_stop = true;
        if (m_listener.joinable())
            m_listener.join();
        if (m_monitor)
            pa_simple_free(std::exchange(m_monitor, nullptr));
    }
    ~SpeakersMonitorListener() { stop(); }
    const std::vector<float> &heard() const { return m_heard; }
    double anchor() const { return m_anchor; }

private:
    pa_simple *m_monitor = nullptr;
    std::atomic<bool> m_stop {false};
    std::thread m_listener;
    std::vector<float> m_heard;
    double m_anchor = 1e300;
};

// A numbered movie with a tone (30 frames a second, 6 s) filling a 160 x 32
// project.
// Where clicks start in what the speakers' monitor heard (host seconds from
// `anchor`): a loud sample after at least 0.3 s of quiet; with
// `startsQuiet` the recording counts as quiet before its first sample.
std::vector<double> clicksIn(const std::vector<float> &heard, double anchor, bool startsQuiet)
{
    constexpr double kRate = SpeakersMonitorListener::kRate;
    std::vector<double> clicks;
    std::size_t quiet = startsQuiet ? std::size_t(kRate) : 0;
    for (std::size_t i = 0; i < heard.size(); ++i) {
        if (std::abs(heard[i]) <= 0.05f) {
            ++quiet;
            continue;
        }
        if (quiet > std::size_t(kRate * 0.3))
            clicks.push_back(anchor + double(i) / kRate);
        quiet = 0;
    }
    return clicks;
}

class OSGProjectScenePlaybackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VK_REQUIRE_DISPLAY();
        VK_REQUIRE_PULSE();
        OSGHostView::registerSceneViewInterface();
        const QString path = folder.inAssets(QStringLiteral("numbered.mov"));
        ASSERT_TRUE(makeMovie(path));
        asset = folder.manager->loadAndWaitForAsset(path);
        ASSERT_TRUE(asset && asset->avasset());
        project = Project::project();
        project->setAssetManager(folder.manager);
        project->setProjectCanvasSize(ZephroSize::sizeWithPixels(QSizeF(160, 32), 1.0), false);
        project->setInitialRecordedRect(QRectF(0, 0, 160, 32));
        project->setAbsoluteCropRect(ZephroRect::rectWithPoints(QRectF(0, 0, 160, 32), 1.0, 1.0), false);
        // A movie's segment as recordings have them (at full volume).
        segment = AssetSegment::segmentWithAsset<AudioVisualSegment>(
            asset, MediaTimeRange::make(MediaTime::zero(), projectSceneSeconds(6)),
            MediaTimeRange::make(MediaTime::zero(), projectSceneSeconds(6)));
        segment->setSize(ZephroSize::sizeWithPoints(QSizeF(160, 32), 1.0));
        project->addSegment(segment);
        beforeTheSceneIsMade();
        scene = OSGProjectScene::initWithProject(project, nullptr, &error);
        ASSERT_TRUE(scene->osgViewController()) << projectSceneText(error);
        scene->makeOSGViewVisibleInstantly();
        ASSERT_TRUE(projectSceneSpinUntil([&] { return scene->numberOfNodesInScene() == 1; }, 5000));
        item = std::dynamic_pointer_cast<OSGAVPlayerMediaItem>(scene->findOSGMediaItemForSegment(segment));
        ASSERT_TRUE(item) << "an asset segment is drawn by a video item";
        ASSERT_TRUE(projectSceneSpinUntil(
            [&] { return scene->avplayer() && scene->avplayer()->currentItem() != nullptr; }, 10000))
            << "the clock gets the project's sound";
    }
    void TearDown() override
    {
        if (scene)
            scene->cleanUp();
        scene.reset();
        QCoreApplication::processEvents();
    }

    UserInterfaceState &state() { return *project->uiState(); }
    virtual void beforeTheSceneIsMade() {}

    // The 6 s movie the project shows, at `path`.
    // The scene view in a window of 160 x 32, so that the items draw the
    // frames they show; false when the window never became visible.
    bool showSceneIn(QWidget &window)
    {
        window.resize(160, 32);
        OSGHostView *host = scene->osgViewController()->hostView();
        host->setParent(&window);
        host->setGeometry(0, 0, 160, 32);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            return false;
        host->setAlphaValue(1.0);
        return true;
    }

    virtual bool makeMovie(const QString &path)
    {
        const auto clip = numberedclip::make(scratch, "numbered.mov", "30", 6.0, 440);
        return clip.video && clip.audio && QFile::copy(clip.path, path);
    }

    // The number the frame shows (blocks 16 pixels wide, bit 0 at the left);
    // -1 when a block is neither black nor white.
    static int shownNumber(const plat::PixelBufferPtr &buffer)
    {
        int number = 0;
        for (int bit = 0; bit < 10; ++bit) {
            const auto rgb = projectScenePixel(buffer, bit * 16 + 8, 16);
            const int grey = (rgb[0] + rgb[1] + rgb[2]) / 3;
            if (grey > 200)
                number |= 1 << bit;
            else if (grey > 55)
                return -1;
        }
        return number;
    }

    QTemporaryDir scratch;
    assetfixtures::ProjectFolder folder;
    AssetPtr asset;
    std::shared_ptr<Project> project;
    std::shared_ptr<AssetSegment> segment;
    plat::ErrorPtr error;
    std::shared_ptr<OSGProjectScene> scene;
    std::shared_ptr<OSGAVPlayerMediaItem> item;
};

} // namespace

TEST_F(OSGProjectScenePlaybackTest, ThePlayheadFollowsTheClockWhilePlayingAndStopsWithIt)
{
    scene->play();
    ASSERT_TRUE(projectSceneSpinUntil([&] { return state().isPlaying(); }, 5000)) << "the preroll starts the clock";
    EXPECT_TRUE(scene->playing());
    EXPECT_FLOAT_EQ(item->player()->playbackRate(), 1.0f) << "the video player runs beside the clock";
    projectSceneSpin(1500);
    const double playhead = state().playheadPosition().seconds();
    const double clock = scene->avplayer()->currentTime().seconds();
    EXPECT_GT(playhead, 0.8);
    // The observer copies the clock every 1/30 s.
    EXPECT_NEAR(playhead, clock, 2.0 / 30.0);

    // A second play request while playing pauses.
    scene->play();
    ASSERT_TRUE(projectSceneSpinUntil([&] { return !state().isPlaying(); }, 2000));
    EXPECT_FALSE(scene->playing());
    EXPECT_FLOAT_EQ(item->player()->playbackRate(), 0.0f);
    const MediaTime stoppedAt = state().playheadPosition();
    projectSceneSpin(300);
    EXPECT_EQ(state().playheadPosition().compare(stoppedAt), 0);
}

TEST_F(OSGProjectScenePlaybackTest, AHandSetPlayheadAimsThePlayersAndAnOfflineFrameShowsThatFrame)
{
    scene->moveToTime(projectSceneSeconds(2));
    EXPECT_EQ(state().playheadPosition().compare(projectSceneSeconds(2)), 0);
    scene->stepFrames(0);
    EXPECT_EQ(state().playheadPosition().compare(projectSceneSeconds(2)), 0);
    scene->stepFrames(3);
    EXPECT_NEAR(state().playheadPosition().seconds(), 2.1, 1e-6);

    ASSERT_TRUE(scene->setOffline(true, &error)) << projectSceneText(error);
    const auto controller = scene->osgViewController();
    controller->hostView()->resize(QSizeF(160, 32));
    controller->resize(QSizeF(160, 32));
    ASSERT_TRUE(scene->setEncodingOutputFrameSizeInPixels(QSizeF(160, 32), &error)) << projectSceneText(error);
    scene->makeSureEncodingFBOIsVisible();
    // The scrubbed frame arrives from the player's decoder.
    int shown = -1;
    const bool reached = projectSceneSpinUntil(
        [&] {
            plat::ErrorPtr renderError;
            if (!scene->renderRightNow(&renderError))
                return false;
            const plat::PixelBufferPtr frame = scene->pboOutputPrimed()
                                                   ? scene->createPixelBufferFromLatestFrame(false, &renderError)
                                                   : nullptr;
            shown = frame ? shownNumber(frame) : -1;
            return shown == 63;
        },
        8000);
    EXPECT_TRUE(reached) << "last number shown: " << shown;
}

TEST_F(OSGProjectScenePlaybackTest, PlayRestartsAtTheEndReverseStartsAtTheEndAndARangeStopsAtItsEnd)
{
    const double duration = project->durationOfSegments().seconds();
    // At the end, play starts over from zero.
    state().setPlayheadPosition(project->durationOfSegments());
    scene->play();
    EXPECT_EQ(state().playheadPosition().compare(MediaTime::zero()), 0);
    ASSERT_TRUE(projectSceneSpinUntil([&] { return state().isPlaying(); }, 5000));
    scene->stopThenCall({});
    ASSERT_TRUE(projectSceneSpinUntil([&] { return !scene->playing(); }, 2000));

    // At the start, playing backwards begins at the end.
    state().setPlayheadPosition(MediaTime::zero());
    scene->playInReverse();
    EXPECT_NEAR(state().playheadPosition().seconds(), duration, 1e-6);
    ASSERT_TRUE(projectSceneSpinUntil([&] { return scene->playing(); }, 5000));
    EXPECT_LT(scene->avplayer()->rate(), 0.0f);
    scene->stop();
    ASSERT_TRUE(projectSceneSpinUntil([&] { return !scene->playing() && !scene->isPrerolling(); }, 2000));

    // A slow forward rate at the start plays forward from there.
    state().setPlayheadPosition(MediaTime::zero());
    scene->playWithRate(0.5f);
    EXPECT_EQ(state().playheadPosition().compare(MediaTime::zero()), 0);
    ASSERT_TRUE(projectSceneSpinUntil([&] { return scene->playing(); }, 5000));
    EXPECT_FLOAT_EQ(scene->avplayer()->rate(), 0.5f);
    scene->stop();
    ASSERT_TRUE(projectSceneSpinUntil([&] { return !scene->playing() && !scene->isPrerolling(); }, 2000));

    // Steps stay within the project.
    scene->moveToBeginning();
    scene->stepFrames(-1);
    EXPECT_EQ(state().playheadPosition().compare(MediaTime::zero()), 0);

    // A range plays to its end and stops there, the players with it.
    scene->playTimeRange(MediaTimeRange::makeFromTimeToTime(projectSceneSeconds(1), projectSceneSeconds(1.5)));
    ASSERT_TRUE(projectSceneSpinUntil([&] { return state().isPlaying(); }, 5000));
    ASSERT_TRUE(projectSceneSpinUntil([&] { return !state().isPlaying(); }, 4000)) << "the range's end stops it";
    EXPECT_NEAR(state().playheadPosition().seconds(), 1.5, 0.1);
    EXPECT_FLOAT_EQ(item->player()->playbackRate(), 0.0f);
}

TEST_F(OSGProjectScenePlaybackTest, AssetResolutionPausesAndResumesAtTheRateItFound)
{
    scene->play();
    ASSERT_TRUE(projectSceneSpinUntil([&] { return scene->playing(); }, 5000));
    scene->startOrStopPlaybackForAssetResolutionChange(true);
    ASSERT_TRUE(projectSceneSpinUntil([&] { return !scene->playing(); }, 2000));
    scene->startOrStopPlaybackForAssetResolutionChange(false);
    ASSERT_TRUE(projectSceneSpinUntil([&] { return scene->playing(); }, 5000)) << "resumed at rate 1";
    scene->stop();
    ASSERT_TRUE(projectSceneSpinUntil([&] { return !scene->playing() && !scene->isPrerolling(); }, 2000));

    // Stopped when resolution began: it stays stopped, the players prerolled.
    scene->startOrStopPlaybackForAssetResolutionChange(true);
    scene->startOrStopPlaybackForAssetResolutionChange(false);
    ASSERT_TRUE(projectSceneSpinUntil([&] { return !scene->isPrerolling(); }, 5000));
    projectSceneSpin(200);
    EXPECT_FALSE(scene->playing());
}

TEST_F(OSGProjectScenePlaybackTest, SoundRebuildsGroupAndARequestDuringARebuildRunsAfterIt)
{
    ASSERT_TRUE(projectSceneSpinUntil([&] { return scene->audioReconstructionCount() >= 1; }, 5000));
    // The project's own announcements of the set-up (redraw reasons) come
    // through the main queue first.
    projectSceneSpin(500);
    scene->waitForAudioReconstructions();
    const int before = scene->audioReconstructionCount();

    scene->beginGroupingAudioAVReconstructions();
    for (int i = 0; i < 10; ++i)
        scene->reconstructAudioAVComposition();
    scene->waitForAudioReconstructions();
    EXPECT_EQ(scene->audioReconstructionCount(), before) << "nothing while grouping";
    scene->endGroupingOfAudioAVReconstructions();
    scene->waitForAudioReconstructions();
    EXPECT_EQ(scene->audioReconstructionCount(), before + 1);

    // The first starts a rebuild; the next two, made while it runs, one more.
    scene->reconstructAudioAVComposition();
    scene->reconstructAudioAVComposition();
    scene->reconstructAudioAVComposition();
    scene->waitForAudioReconstructions();
    EXPECT_EQ(scene->audioReconstructionCount(), before + 3);

    // A cancelled rebuild changes nothing (the last swap has run first).
    projectSceneSpin(200);
    const plat::PlayerItemPtr itemBefore = scene->avplayer()->currentItem();
    const auto cancelled = AudioReconstructionOperation::reconstructionWith(scene);
    cancelled->cancel();
    EXPECT_FALSE(cancelled->main());
    projectSceneSpin(100);
    EXPECT_EQ(scene->avplayer()->currentItem(), itemBefore);

    const std::optional<QString> dump = scene->dumpAudioToString(&error);
    ASSERT_TRUE(dump) << projectSceneText(error);
    EXPECT_TRUE(dump->startsWith(QStringLiteral("\r\n\r\nAudio Mix:\r\n--------------------------------------\r\n"
                                                " - Param 1: ")))
        << dump->left(120).toStdString();
    EXPECT_TRUE(dump->contains(QStringLiteral("\r\n\rSegment Info:\r\n")));

    // The swap keeps the clock's time.
    scene->moveToTime(projectSceneSeconds(2.5));
    ASSERT_TRUE(projectSceneSpinUntil(
        [&] { return std::abs(scene->avplayer()->currentTime().seconds() - 2.5) < 1.0 / 30; }, 3000));
    scene->forceReconstructionOfAudio();
    scene->waitForAudioReconstructions();
    projectSceneSpin(200);
    EXPECT_NEAR(scene->avplayer()->currentTime().seconds(), 2.5, 1.0 / 30);
}

TEST_F(OSGProjectScenePlaybackTest, APrerollReadiesClockAndPlayersAndASecondRequestOnlyChangesTheRate)
{
    const auto player = std::dynamic_pointer_cast<AVOutputPlayer>(item->player());
    ASSERT_TRUE(player);
    // The end of a scrub prerolls at rate 0: everything ready, nothing plays.
    const int seeksBefore = player->seekCount();
    scene->scrubActionDidEndAtTime(projectSceneSeconds(2));
    EXPECT_TRUE(scene->isPrerolling());
    ASSERT_TRUE(projectSceneSpinUntil([&] { return !scene->isPrerolling(); }, 5000));
    projectSceneSpin(200);
    EXPECT_FALSE(scene->playing());
    EXPECT_NEAR(scene->avplayer()->currentTime().seconds(), 2.0, 1.0 / 30) << "the clock waits at the time";
    EXPECT_GT(player->seekCount(), seeksBefore) << "the video player was sent there too";

    // A request during a preroll keeps the running preroll's time and
    // changes only the rate it starts with.
    state().setPlayheadPosition(projectSceneSeconds(1));
    scene->prerollVideoAndAudioToTime(projectSceneSeconds(1), 0.0f);
    scene->prerollVideoAndAudioToTime(projectSceneSeconds(4), 1.0f);
    ASSERT_TRUE(projectSceneSpinUntil([&] { return scene->playing(); }, 5000)) << "the second request's rate";
    const double started = scene->avplayer()->currentTime().seconds();
    EXPECT_GE(started, 1.0 - 1.0 / 30);
    EXPECT_LT(started, 2.0) << "from the first request's time, not 4 s";
    EXPECT_FLOAT_EQ(player->playbackRate(), 1.0f) << "the video player starts with the clock";
    scene->stop();
    ASSERT_TRUE(projectSceneSpinUntil([&] { return !scene->playing() && !scene->isPrerolling(); }, 2000));
}

TEST_F(OSGProjectScenePlaybackTest, AnEncodeWhosePlayerCannotBePreparedLeavesTheSceneNotEncoding)
{
    // The movie is gone: its player cannot read it frame by frame.
    ASSERT_TRUE(QFile::remove(folder.inAssets(QStringLiteral("numbered.mov"))));
    ASSERT_TRUE(scene->setOffline(true, &error)) << projectSceneText(error);
    error.reset();
    EXPECT_FALSE(scene->prepareForEncoding(MediaTime::zero(), QSizeF(160, 32), &error));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->localizedDescription().contains(QStringLiteral("Could not prepare players for encoding")))
        << projectSceneText(error);
    EXPECT_FALSE(scene->encoding()) << "a failed preparation does not leave the scene encoding";
    EXPECT_FALSE(scene->segmentRenderTracking());
    // The movie is back: the next preparation runs in full.
    const auto clip = numberedclip::make(scratch, "again.mov", "30", 6.0, 440);
    ASSERT_TRUE(QFile::copy(clip.path, folder.inAssets(QStringLiteral("numbered.mov"))));
    error.reset();
    EXPECT_TRUE(scene->prepareForEncoding(MediaTime::zero(), QSizeF(160, 32), &error)) << projectSceneText(error);
    EXPECT_TRUE(scene->encoding());
    EXPECT_TRUE(scene->segmentRenderTracking());
    scene->encodingCompleted();
    EXPECT_FALSE(scene->encoding());
}

TEST_F(OSGProjectScenePlaybackTest, AfterAnEditTheRebuiltSoundIsHeardInStepWithThePictureShown)
{
    ASSERT_EQ(pulsetest::defaultSink(), QStringLiteral("speakers"));
    // The scene view in a window, so that the item draws the frames it shows.
    QWidget window;
    ASSERT_TRUE(showSceneIn(window));

    ASSERT_TRUE(projectSceneSpinUntil([&] { return scene->audioReconstructionCount() >= 1; }, 5000));
    projectSceneSpin(300);
    scene->waitForAudioReconstructions();
    const int rebuildsBefore = scene->audioReconstructionCount();
    // The edit: the movie and its tone move to 1 s; the first second is
    // silent and shows nothing.
    segment->setTargetTimeRange(MediaTimeRange::make(projectSceneSeconds(1), projectSceneSeconds(6)));
    ASSERT_TRUE(projectSceneSpinUntil([&] { return scene->audioReconstructionCount() > rebuildsBefore; }, 5000))
        << "the edit rebuilds the sound";
    scene->waitForAudioReconstructions();
    projectSceneSpin(300); // the new item reaches the clock on the main queue
    scene->moveToBeginning();
    projectSceneSpin(300);

    constexpr double kRate = SpeakersMonitorListener::kRate;
    SpeakersMonitorListener monitor;
    QString monitorError;
    ASSERT_TRUE(monitor.open(&monitorError)) << monitorError.toStdString();
    // The main thread notes the clock and the frame the video item holds.
    struct Sample
    {
        double at;
        double clock;
        MediaTime frame;
    };
    std::vector<Sample> samples;
    const plat::PlayerPtr clock = scene->avplayer();
    scene->play();
    QElapsedTimer timer;
    timer.start();
    // Until the clock is well into the tone (a preroll may take its 3 s).
    while (timer.elapsed() < 10000 && clock->currentTime().seconds() < 2.6) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        samples.push_back({plat::HostClock::toSeconds(plat::HostClock::now()), clock->currentTime().seconds(),
                           item->bufferPresentationTime()});
    }
    monitor.stop();
    const std::vector<float> &heard = monitor.heard();
    const double anchor = monitor.anchor();
    scene->stop();
    ASSERT_TRUE(projectSceneSpinUntil([&] { return !scene->playing() && !scene->isPrerolling(); }, 2000));
    scene->osgViewController()->hostView()->setParent(nullptr);

    // The tone's start: the first loud sample after 0.2 s of silence.
    std::size_t onset = 0;
    std::size_t silent = 0;
    for (std::size_t i = 0; i < heard.size() && !onset; ++i) {
        if (std::abs(heard[i]) <= 0.02f)
            ++silent;
        else if (silent > std::size_t(kRate / 5))
            onset = i;
        else
            silent = 0;
    }
    ASSERT_NE(onset, 0u) << "the tone never reached the speakers";
    ASSERT_GT(heard.size(), onset + std::size_t(kRate));
    // Its pitch, from the second half of its first second, less the
    // silences of a playback stream the machine starved.
    const std::vector<float> tone = unittest::withoutSilentMilliseconds(
        std::vector<float>(heard.begin() + std::ptrdiff_t(onset + kRate / 2),
                           heard.begin() + std::ptrdiff_t(onset + kRate)),
        kRate);
    ASSERT_GT(tone.size(), std::size_t(kRate / 4)) << "the tone was heard for less than a quarter second";
    EXPECT_NEAR(unittest::estimateFrequency(tone, kRate), 440.0, 10.0);
    const double heardAt = anchor + double(onset) / kRate;
    // What the clock and the picture showed then.
    const auto at = [&](double when) {
        const Sample *found = nullptr;
        for (const Sample &s : samples) {
            if (s.at > when)
                break;
            found = &s;
        }
        return found;
    };
    const Sample *then = at(heardAt);
    ASSERT_TRUE(then) << "the tone was heard before playback started";
    const double clockThen = then->clock + (heardAt - then->at);
    std::printf("clock when the tone was heard: %.4f s (the tone starts at 1 s)\n", clockThen);
    EXPECT_NEAR(clockThen, 1.0, 0.05) << "the rebuilt sound starts where the edit put it, heard with the clock";
    // The frame held a frame later is the movie's first or second.
    const Sample *shownThen = at(heardAt + 1.0 / 30);
    ASSERT_TRUE(shownThen && shownThen->frame.isValid()) << "no frame was shown when the tone began";
    std::printf("frame shown then: %.4f s of the movie\n", shownThen->frame.seconds());
    EXPECT_NEAR(shownThen->frame.seconds(), 0.0, 2.0 / 30);
    // From then on every frame shown is within two frames of the clock.
    int compared = 0;
    for (const Sample &s : samples) {
        if (s.clock < 1.2 || !s.frame.isValid())
            continue;
        ++compared;
        ASSERT_NEAR(s.frame.seconds() + 1.0, s.clock, 2.0 / 30) << "at " << s.clock;
    }
    EXPECT_GT(compared, 30);
}

namespace {

// The same project, its sound a 10 ms click every half second.
class OSGProjectSceneClockTest : public OSGProjectScenePlaybackTest
{
protected:
    bool makeMovie(const QString &path) override
    {
        return ffmpegcommand::runOrFail(
            {"-f", "lavfi", "-i", "color=black:size=160x32:rate=30:duration=6", "-f", "lavfi", "-i",
             "aevalsrc=exprs='if(lt(mod(t,0.5),0.01),0.8*sin(2*PI*2000*t),0)':s=48000:d=6", "-c:v", "libx264",
             "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le", "-ac", "2", path});
    }
};

} // namespace

// Over 5 s of playback each click reaches the null sink (heard on its
// monitor) when the scene's clock says the click's own time, within a frame
// (1/30 s), and the playhead copies the clock every frame.
TEST_F(OSGProjectSceneClockTest, TheClockFollowsTheNullSinkWithinAFrameOverFiveSeconds)
{
    ASSERT_EQ(pulsetest::defaultSink(), QStringLiteral("speakers"));
    ASSERT_TRUE(projectSceneSpinUntil([&] { return scene->audioReconstructionCount() >= 1; }, 5000));
    scene->waitForAudioReconstructions();
    projectSceneSpin(300);
    scene->moveToBeginning();
    projectSceneSpin(300);

    SpeakersMonitorListener monitor;
    QString monitorError;
    ASSERT_TRUE(monitor.open(&monitorError)) << monitorError.toStdString();
    struct Sample
    {
        double at;
        double clock;
        double playhead;
    };
    std::vector<Sample> samples;
    const plat::PlayerPtr clock = scene->avplayer();
    scene->play();
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 12000 && clock->currentTime().seconds() < 5.6) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        samples.push_back({plat::HostClock::toSeconds(plat::HostClock::now()), clock->currentTime().seconds(),
                           state().playheadPosition().seconds()});
    }
    projectSceneSpin(200); // the last clicks reach the monitor
    monitor.stop();
    const std::vector<float> &heard = monitor.heard();
    const double anchor = monitor.anchor();
    scene->stop();
    ASSERT_TRUE(projectSceneSpinUntil([&] { return !scene->playing() && !scene->isPrerolling(); }, 2000));

    // The clicks heard.
    const std::vector<double> clicksHeardAt = clicksIn(heard, anchor, false);
    // The clock at a moment, from the samples around it (the clock moves
    // smoothly between them).
    const auto clockAt = [&](double when) -> std::optional<double> {
        for (std::size_t i = 1; i < samples.size(); ++i) {
            if (samples[i].at < when)
                continue;
            const Sample &a = samples[i - 1];
            const Sample &b = samples[i];
            if (a.at > when || b.at <= a.at || a.clock <= 0)
                return std::nullopt;
            return a.clock + (b.clock - a.clock) * (when - a.at) / (b.at - a.at);
        }
        return std::nullopt;
    };
    std::vector<int> clicksFound;
    for (const double when : clicksHeardAt) {
        const std::optional<double> then = clockAt(when);
        if (!then)
            continue;
        const int click = int(std::lround(*then / 0.5));
        std::printf("click %d heard at clock %.4f s\n", click, *then);
        EXPECT_NEAR(*then, click * 0.5, 1.0 / 30) << "click " << click;
        clicksFound.push_back(click);
    }
    // Every click from the first while the clock ran to the one at 5 s.
    ASSERT_FALSE(clicksFound.empty()) << "no click reached the sink while the clock ran";
    EXPECT_LE(clicksFound.front(), 1);
    EXPECT_GE(clicksFound.back(), 10);
    for (std::size_t i = 1; i < clicksFound.size(); ++i)
        EXPECT_EQ(clicksFound[i], clicksFound[i - 1] + 1) << "a click was missed or heard twice";

    // The playhead follows the clock one observer tick behind (a tick every
    // 1/30 s), never ahead of it. The main loop may run a tick late when the
    // machine is busy, so single samples may trail further, but never far,
    // and most trail by no more than the tick.
    std::vector<double> lags;
    for (const Sample &s : samples) {
        if (s.clock < 0.2 || s.clock > 5.5)
            continue;
        const double lag = s.clock - s.playhead;
        EXPECT_GE(lag, -1e-3) << "at " << s.clock;
        EXPECT_LE(lag, 0.25) << "at " << s.clock;
        lags.push_back(lag);
    }
    ASSERT_GT(lags.size(), 100u);
    std::nth_element(lags.begin(), lags.begin() + std::ptrdiff_t(lags.size() / 2), lags.end());
    EXPECT_LE(lags[lags.size() / 2], 2.0 / 30) << "the median lag of the playhead";
}

namespace {

class ProjectSceneFeedbackRecorder : public OSGProjectSceneFeedback
{
public:
    void osgProjectSceneRedrawCompleted() override { ++redraws; }
    void updatePlayheadPositionBasedONAVPlayerPositionChange() override { ++playheadMoves; }
    int redraws = 0;
    int playheadMoves = 0;
};

class ProjectSceneSlideRecorder : public PanZoomSlideFeedback
{
public:
    void panZoomWorkflowStart(const std::shared_ptr<void> &) override { calls.push_back("start"); }
    void panZoomDragBegin() override { calls.push_back("begin"); }
    void panZoomDragPositionChanged() override { calls.push_back("changed"); }
    void panZoomDragEnd() override { calls.push_back("end"); }
    std::vector<std::string> calls;
};

} // namespace

TEST_F(OSGProjectSceneRenderTest, EditingModesCreateAtTheClickSetTheCropAndAdjustPanZoomOnce)
{
    OSGProjectScene &scene = *fixture->scene;
    ASSERT_TRUE(scene.setOffline(false, &error)) << projectSceneText(error);
    const auto feedback = std::make_shared<ProjectSceneFeedbackRecorder>();
    scene.setOsgProjectSceneFeedback(feedback);

    // A click in creation mode places the new object where the ray through
    // the click meets the canvas.
    EXPECT_FALSE(scene.isSceneInCreationMode());
    std::shared_ptr<TextSegment> made;
    scene.prepareToCreateNewObject([&] {
        made = TextSegment::textSegmentWithString(QStringLiteral("New"), QFont(), MediaTime::zero(),
                                                  projectSceneSeconds(5));
        fixture->project->addSegment(made);
        return made;
    });
    EXPECT_TRUE(scene.isSceneInCreationMode());
    ASSERT_TRUE(scene.createNewSegmentAtViewLocation(QPointF(40, 30)));
    ASSERT_TRUE(made);
    const auto translation = made->translation();
    EXPECT_EQ(translation->y(), 0.0);
    osg::Camera *camera = fixture->controller->camera();
    const osg::Vec2d back = OSGUtils::worldToScreen(osg::Vec3d(translation->x(), 0, translation->z()), camera);
    EXPECT_NEAR(back.x(), 40.0, 0.01);
    EXPECT_NEAR(camera->getViewport()->height() - back.y(), 30.0, 0.01) << "window y runs up";
    scene.mouseUpFromOSGView(nullptr);
    scene.prepareToCreateNewObject({});
    EXPECT_FALSE(scene.isSceneInCreationMode());

    // The crop mode adds its segment with a selected item, and ends once.
    const auto crop = scene.beginSettingCropArea(&error);
    ASSERT_TRUE(crop) << projectSceneText(error);
    ASSERT_TRUE(std::dynamic_pointer_cast<OSGSetCropAreaItem>(scene.setCropItem()));
    EXPECT_TRUE(crop->selected());
    fixture->project->removeSegment(crop);
    scene.endSettingCropArea();
    EXPECT_FALSE(scene.setCropItem());
    EXPECT_FALSE(scene.findOSGMediaItemForSegment(crop));
    scene.endSettingCropArea();

    // Pan/zoom adjustment starts once, with the grid.
    const auto slide = std::make_shared<ProjectSceneSlideRecorder>();
    scene.startEditingPanZoom(nullptr, slide);
    EXPECT_FALSE(scene.isAdjustingPanZoomPosition()) << "no subject, no mode";
    const auto subject = std::make_shared<int>(1);
    scene.startEditingPanZoom(subject, slide);
    scene.startEditingPanZoom(subject, slide);
    EXPECT_TRUE(scene.isAdjustingPanZoomPosition());
    // A canvas drag reports its progress; the end reports the last position
    // first.
    scene.panZoomDragBegin();
    scene.panZoomDragPositionChanged();
    scene.panZoomDragEnd();
    EXPECT_EQ(slide->calls, (std::vector<std::string> {"start", "begin", "changed", "changed", "end"}));
    ASSERT_TRUE(scene.hud());
    EXPECT_TRUE(scene.hud()->staticGridIsVisible());
    scene.exitPanZoomAdjustmentMode();
    EXPECT_FALSE(scene.isAdjustingPanZoomPosition());

    // The overlay hangs in the root only while the scene is on line.
    osg::Group *hudRoot = scene.hud()->getHUDRoot();
    EXPECT_TRUE(scene.getSceneRoot()->containsNode(hudRoot));
    ASSERT_TRUE(scene.setOffline(true, &error)) << projectSceneText(error);
    EXPECT_FALSE(scene.getSceneRoot()->containsNode(hudRoot));

    // A finished frame reaches the owner.
    render(1);
    EXPECT_GE(feedback->redraws, 1);
}

TEST_F(OSGProjectScenePlaybackTest, AnEncodeMovesThePlayersFrameByFrameAndReadsBackEachFrame)
{
    ASSERT_TRUE(scene->setOffline(true, &error)) << projectSceneText(error);
    const auto controller = scene->osgViewController();
    controller->hostView()->resize(QSizeF(160, 32));
    controller->resize(QSizeF(160, 32));
    ASSERT_TRUE(scene->prepareForEncoding(projectSceneSeconds(1), QSizeF(160, 32), &error)) << projectSceneText(error);
    ASSERT_TRUE(scene->segmentRenderTracking());
    std::vector<int> shown;
    for (int frame = 30; frame < 40; ++frame) {
        const MediaTime time = MediaTime::make(frame, 30);
        ASSERT_TRUE(scene->setForwardOnlyPlayedPositionOnPlayerLayers(time, &error)) << projectSceneText(error);
        state().setPlayheadPosition(time);
        ASSERT_TRUE(scene->synchronizeWithOpenSceneGraphUsingTime(time));
        ASSERT_TRUE(scene->renderRightNowAtTime(time.seconds(), &error)) << projectSceneText(error);
        if (scene->pboOutputPrimed())
            shown.push_back(shownNumber(scene->createPixelBufferFromLatestFrame(false, &error)));
    }
    // Each buffer holds the frame rendered before it.
    ASSERT_EQ(shown.size(), 8u);
    for (std::size_t i = 0; i < shown.size(); ++i)
        EXPECT_EQ(shown[i], int(31 + i)) << "buffer " << i;
    scene->encodingCompleted();
    EXPECT_FALSE(scene->segmentRenderTracking());
}

namespace {

// Forward moves that wait until the test lets them go, and how many started
// and ended.
struct ForwardMoveGate
{
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    int started = 0;
    int ended = 0;

    void release()
    {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
    bool waitForEnded(int count, std::chrono::seconds timeout)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, timeout, [&] { return ended >= count; });
    }
};

// A video player whose forward moves are held by the gate; everything else
// answers at once.
class HeldForwardPlayer : public InertPlayer
{
public:
    HeldForwardPlayer(const std::shared_ptr<BasicSegment> &owner, std::shared_ptr<ForwardMoveGate> gate)
        : InertPlayer(owner)
        , m_gate(std::move(gate))
    {}
    bool syncForwardToTime(const MediaTime &, plat::ErrorPtr *) override
    {
        std::unique_lock lock(m_gate->mutex);
        ++m_gate->started;
        m_gate->changed.notify_all();
        m_gate->changed.wait(lock, [&] { return m_gate->released; });
        ++m_gate->ended;
        m_gate->changed.notify_all();
        return true;
    }

private:
    std::shared_ptr<ForwardMoveGate> m_gate;
};

// The project's movie shown by a held player.
class OSGProjectSceneForwardMoveTest : public OSGProjectScenePlaybackTest
{
protected:
    void beforeTheSceneIsMade() override
    {
        QLXPlayerFactory::defaultFactory().setPlayerMaker([gate = gate](const std::shared_ptr<BasicSegment> &owner,
                                                                        const plat::MediaAssetTrackPtr &,
                                                                        plat::ErrorPtr *) -> AVFPlayerPtr {
            return std::make_shared<HeldForwardPlayer>(owner, gate);
        });
    }
    void TearDown() override
    {
        gate->release();
        OSGProjectScenePlaybackTest::TearDown();
        QLXPlayerFactory::defaultFactory().setPlayerMaker(nullptr);
    }

    const std::shared_ptr<ForwardMoveGate> gate = std::make_shared<ForwardMoveGate>();
};

} // namespace

TEST_F(OSGProjectSceneForwardMoveTest, AMoveThatNeverEndsFailsAfterItsTimeOutAndTheNextMoveStillRuns)
{
    ASSERT_TRUE(std::dynamic_pointer_cast<HeldForwardPlayer>(item->player()));
    EXPECT_EQ(scene->forwardOnlyTimeout(), std::chrono::seconds(20)) << "the program's own time-out";
    scene->setForwardOnlyTimeout(std::chrono::seconds(1));
    ASSERT_TRUE(scene->setOffline(true, &error)) << projectSceneText(error);
    ASSERT_TRUE(scene->prepareForEncoding(projectSceneSeconds(1), QSizeF(160, 32), &error)) << projectSceneText(error);

    // The move runs on a thread of its own, so that one that never ends
    // fails this test instead of holding it.
    struct Outcome
    {
        bool moved = true;
        plat::ErrorPtr error;
        double seconds = 0;
    };
    std::future<Outcome> move = std::async(std::launch::async, [this] {
        Outcome outcome;
        QElapsedTimer timer;
        timer.start();
        outcome.moved = scene->setForwardOnlyPlayedPositionOnPlayerLayers(MediaTime::make(31, 30), &outcome.error);
        outcome.seconds = double(timer.elapsed()) / 1000.0;
        return outcome;
    });
    const std::future_status status = move.wait_for(std::chrono::seconds(60));
    gate->release();
    ASSERT_EQ(status, std::future_status::ready) << "the move waited for the held player past its time-out";
    const Outcome outcome = move.get();
    EXPECT_FALSE(outcome.moved);
    EXPECT_GE(outcome.seconds, 0.9) << "it waited for the time-out first";
    ASSERT_TRUE(outcome.error);
    const QString text = outcome.error->localizedDescription();
    EXPECT_TRUE(text.startsWith(QStringLiteral("The players did not reach "))
                && text.endsWith(QStringLiteral(" within 1 seconds")))
        << text.toStdString();
    {
        std::lock_guard lock(gate->mutex);
        EXPECT_EQ(gate->started, 1) << "the visible player was asked to move";
    }

    // The held move ends after its caller gave up; the next move (the gate
    // now open) succeeds.
    ASSERT_TRUE(gate->waitForEnded(1, std::chrono::seconds(30)));
    plat::ErrorPtr nextError;
    EXPECT_TRUE(scene->setForwardOnlyPlayedPositionOnPlayerLayers(MediaTime::make(32, 30), &nextError))
        << projectSceneText(nextError);
    EXPECT_FALSE(nextError);
    EXPECT_TRUE(gate->waitForEnded(2, std::chrono::seconds(30)));
    scene->encodingCompleted();
}

namespace {

// The numbered movie (each frame shows its number), its sound a 10 ms click
// every half second: a click at each frame 15k.
class OSGProjectSceneLipSyncTest : public OSGProjectScenePlaybackTest
{
protected:
    bool makeMovie(const QString &path) override
    {
        return ffmpegcommand::runOrFail(
            {"-f", "lavfi", "-i",
             "color=black:size=160x32:rate=30:duration=6,format=yuv420p,"
             "geq=lum='16+219*mod(floor(N/pow(2,floor(X*10/W))),2)':cb=128:cr=128",
             "-f", "lavfi", "-i", "aevalsrc=exprs='if(lt(mod(t,0.5),0.01),0.8*sin(2*PI*2000*t),0)':s=48000:d=6", "-c:v",
             "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le", "-ac", "2", path});
    }
};

// Each frame the video player hands the scene's item (the item paints the
// last one it was handed), noted when it is handed, on the player's thread:
// a main thread held up under load does not make the notes late.
class HandedFrames : public AVFPlayerNotifications
{
public:
    struct Frame
    {
        double at;
        double time;
        int number;
    };
    bool playerSeekCompletedFrameAvailable(const MediaTime &sourceTime, const plat::SampleBufferPtr &buffer) override
    {
        const int number = buffer ? numberedclip::frameNumber(buffer->imageBuffer()) : -1;
        std::lock_guard lock(m_mutex);
        m_frames.push_back({plat::HostClock::toSeconds(plat::HostClock::now()), sourceTime.seconds(), number});
        return false;
    }
    std::vector<Frame> frames() const
    {
        std::lock_guard lock(m_mutex);
        return m_frames;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Frame> m_frames;
};

} // namespace

// Played from the start through the scene, its view in a window, the sound
// to the null sink, which starts a second late: when each click reaches the
// sink (heard on its monitor), the picture the video item was last handed is
// the click's own frame within two frames, from the first click on (the
// pictures wait for the sound to start) to the one at 5 s.
TEST_F(OSGProjectSceneLipSyncTest, EachClickIsHeardWhileItsOwnFrameIsShownFromTheFirstOn)
{
    ASSERT_EQ(pulsetest::defaultSink(), QStringLiteral("speakers"));
    QWidget window;
    ASSERT_TRUE(showSceneIn(window));
    ASSERT_TRUE(projectSceneSpinUntil([&] { return scene->audioReconstructionCount() >= 1; }, 10000));
    scene->waitForAudioReconstructions();
    projectSceneSpin(300); // the clock's item arrives on the main queue
    scene->moveToBeginning();
    projectSceneSpin(300);

    // The sound starts a second late: the sink is suspended when play
    // starts and taken up again a second after the clock's rate is set (as
    // a sound server may take its time to start a stream).
    ASSERT_FALSE(
        pulsetest::pactl({QStringLiteral("suspend-sink"), QStringLiteral("speakers"), QStringLiteral("1")}).isNull());
    SpeakersMonitorListener monitor;
    const auto handed = std::make_shared<HandedFrames>();
    const AVFPlayerPtr player = item->player();
    ASSERT_TRUE(player);
    player->addNotificationTarget(handed);
    // A thread of its own notes the clock every 2 ms (to tell the clicks
    // apart), while the main thread turns.
    struct Sample
    {
        double at;
        double clock;
    };
    std::vector<Sample> samples;
    const plat::PlayerPtr clock = scene->avplayer();
    std::atomic<bool> sampling {true};
    std::thread sampler([&] {
        while (sampling.load()) {
            samples.push_back({plat::HostClock::toSeconds(plat::HostClock::now()), clock->currentTime().seconds()});
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    scene->play();
    QElapsedTimer timer;
    timer.start();
    QElapsedTimer sincePlaying;
    bool resumed = false;
    QString monitorError;
    // A preroll under load may take its whole time-out before the clock runs.
    while (timer.elapsed() < 25000 && clock->currentTime().seconds() < 5.3) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        if (resumed || !scene->playing())
            continue;
        if (!sincePlaying.isValid()) {
            sincePlaying.start();
        } else if (sincePlaying.elapsed() > 1000) {
            // The monitor listens from the moment the sink runs again.
            resumed = true;
            if (!monitor.open(&monitorError))
                break;
            pulsetest::pactl({QStringLiteral("suspend-sink"), QStringLiteral("speakers"), QStringLiteral("0")});
        }
    }
    sampling = false;
    sampler.join();
    pulsetest::pactl({QStringLiteral("suspend-sink"), QStringLiteral("speakers"), QStringLiteral("0")});
    ASSERT_TRUE(resumed) << "the clock was never set going";
    ASSERT_TRUE(monitorError.isEmpty()) << monitorError.toStdString();
    projectSceneSpin(200); // the last clicks reach the monitor
    monitor.stop();
    player->removeNotificationTarget(handed);
    const std::vector<float> &heard = monitor.heard();
    const double anchor = monitor.anchor();
    scene->stop();
    ASSERT_TRUE(projectSceneSpinUntil([&] { return !scene->playing() && !scene->isPrerolling(); }, 5000));
    scene->osgViewController()->hostView()->setParent(nullptr);
    ASSERT_GE(clock->currentTime().seconds(), 5.0) << "the clock did not run through the movie in 20 s";
    const std::vector<HandedFrames::Frame> frames = handed->frames();

    // The clicks heard (the first one follows silence).
    const std::vector<double> clicksHeardAt = clicksIn(heard, anchor, true);
    // Under load a moment can be unfit to judge: the sampling thread was held
    // up (the clock is read only between samples at most 50 ms apart), the
    // player's thread was (the next frame handed over within 50 ms and a
    // frame's time of the moment, the last one recently), or the sound
    // stuttered or the monitor lost a read (a click is judged only half a
    // second after the click before it, or as the first one heard).
    constexpr double kClose = 0.05;
    const auto clockAt = [&](double when) -> std::optional<double> {
        for (std::size_t i = 1; i < samples.size(); ++i) {
            if (samples[i].at < when)
                continue;
            const Sample &a = samples[i - 1];
            const Sample &b = samples[i];
            if (a.at > when || b.at - a.at > kClose || b.at <= a.at)
                return std::nullopt;
            return a.clock + (b.clock - a.clock) * (when - a.at) / (b.at - a.at);
        }
        return std::nullopt;
    };
    // The frame last handed over at a moment (while pictures stand, as at
    // the start, that can be long before it).
    const auto shownAt = [&](double when) -> const HandedFrames::Frame * {
        const HandedFrames::Frame *found = nullptr;
        for (const HandedFrames::Frame &f : frames) {
            if (f.at > when)
                return found && f.at - when <= kClose + 1.0 / 30 ? found : nullptr;
            found = &f;
        }
        return nullptr;
    };
    std::vector<int> judged;
    for (std::size_t k = 0; k < clicksHeardAt.size(); ++k) {
        const double when = clicksHeardAt[k];
        if (k > 0 && std::abs(when - clicksHeardAt[k - 1] - 0.5) > 0.01)
            continue;
        const std::optional<double> then = clockAt(when);
        const HandedFrames::Frame *shown = shownAt(when);
        if (!then || !shown)
            continue;
        // A frame handed over long before is judged only when the clock
        // stood since (as at the start); otherwise the pictures were held up
        // (a frame late, not out of step).
        if (when - shown->at > kClose) {
            const std::optional<double> handedAt = clockAt(shown->at);
            if (!handedAt || *then - *handedAt > 1.0 / 30)
                continue;
        }
        // Which click: the one whose time the clock says (the clock follows
        // what is heard; its own test holds it to a frame).
        const int click = int(std::lround(*then / 0.5));
        const double clickTime = click * 0.5;
        std::printf("click %d (%.1f s) heard; clock %.4f s, frame shown %.4f s (number %d)\n", click, clickTime, *then,
                    shown->time, shown->number);
        EXPECT_NEAR(shown->time, clickTime, 2.0 / 30) << "the picture shown when click " << click << " was heard";
        EXPECT_EQ(shown->number, int(std::lround(shown->time * 30))) << "the frame drawn is the frame of its time";
        judged.push_back(click);
    }
    std::printf("%zu clicks heard, %zu judged\n", clicksHeardAt.size(), judged.size());
    EXPECT_GE(judged.size(), 4u) << "too few moments fit to judge";
    EXPECT_TRUE(std::is_sorted(judged.begin(), judged.end())
                && std::adjacent_find(judged.begin(), judged.end()) == judged.end())
        << "each click judged once, in order";
}
