// The scene view controller without drawing: construction and its errors,
// the off-screen cameras' life cycle, the canvas arithmetic (aspects, the
// FBO frustum, encoding rectangles, crop edges), target-buffer pools, the
// OpenGL view's reshape rules, and the pan/zoom frusta.
#include "OSGSceneViewTestSupport.h"

#include "QLXSharedEditing/Source/OSG/Callbacks/PanZoomAnimationPathCallback.h"

#include "QLXSharedModern/Keyframing/Keyframe.h"
#include "QLXSharedModern/Vector/PositionAndScale.h"

#include "QLXShared/Source/Localization/NibRegistry.h"
#include "QLXShared/Source/Video/PixelBufferPool.h"

#include "Platform/Foundation/Exception.h"

#include "tests/QLXShared/Foundation/FoundationLogCapture.h"
#include "tests/support/VkTest.h"

#include <QtTest/QTest>

#include <osg/FrameStamp>
#include <osg/Uniform>
#include <osgUtil/UpdateVisitor>
#include <osgViewer/Viewer>

#include <gtest/gtest.h>

#include <cmath>

namespace {

class OSGViewControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VK_REQUIRE_DISPLAY();
        fixture = std::make_unique<SceneViewFixture>();
        ASSERT_TRUE(fixture->controller) << (fixture->error ? fixture->error->localizedDescription().toStdString()
                                                            : "");
    }
    void TearDown() override { fixture.reset(); }

    OSGViewController &controller() { return *fixture->controller; }

    // The canvas in points and a view of the size in pixels.
    void sizeViewFor(const QSizeF &canvas, const QSizeF &view)
    {
        fixture->project->setProjectCanvasSize(ZephroSize::sizeWithPixels(canvas, 1.0), false);
        fixture->host->resize(view);
        controller().resize(view);
    }

    std::unique_ptr<SceneViewFixture> fixture;
};

TEST_F(OSGViewControllerTest, ConstructionNeedsTheSceneViewAndAProject)
{
    EXPECT_THROW(OSGViewController::initWithProjectScene(nullptr), plat::Exception);
    EXPECT_TRUE(controller().openGLMaster());
    EXPECT_EQ(fixture->scene->OSGBasicScene::openGLMaster().get(),
              static_cast<OSGOpenGLContextMaster *>(fixture->host));
    EXPECT_EQ(controller().camera()->getName(), OSGViewController::kMainCameraName);
    EXPECT_TRUE(controller().setupCamerasPending());
    // The first synchronisation builds the scene root and shows it.
    ASSERT_TRUE(fixture->scene->synchronizeWithOpenSceneGraphAtTime(plat::MediaTime::makeWithSeconds(2, 600)));
    EXPECT_EQ(controller().camera()->getName(), OSGViewController::kSceneCameraName);
    EXPECT_EQ(controller().viewer()->getSceneData(), fixture->scene->getSceneRoot());
    EXPECT_EQ(controller().backgroundProjection()->getParent(0), fixture->scene->getSceneRoot());

    NibRegistry::unregisterNib(OSGViewController::kSceneViewNibName);
    plat::ErrorPtr error;
    auto scene = OSGBasicScene::initWithProject<RecordingTestScene>(fixture->project, nullptr, &error);
    ASSERT_TRUE(scene) << "the scene works on without a view";
    EXPECT_FALSE(scene->osgViewController());
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->localizedDescription().startsWith(QStringLiteral("Cant find OSGSceneView in app")));
    scene->cleanUp();
}

TEST_F(OSGViewControllerTest, OffScreenCamerasComeHiddenAndAreRebuiltAfterALostContext)
{
    EXPECT_FALSE(controller().fboIsVisible());
    osg::ref_ptr<osg::Camera> fbo = controller().fboRenderCamera();
    osg::ref_ptr<OSGPostRenderCamera> post = controller().postRenderCamera();
    ASSERT_TRUE(fbo && post);
    EXPECT_EQ(fbo->getNodeMask(), 0u);
    EXPECT_EQ(post->camera()->getNodeMask(), 0u);
    EXPECT_EQ(fbo->getCullMask(), 0xFFFFFFEFu) << "the background is never drawn into the canvas texture";
    bool useAlpha = true;
    ASSERT_TRUE(fbo->getStateSet()->getUniform(OSGViewController::kUseAlphaOffCanvasUniform));
    fbo->getStateSet()->getUniform(OSGViewController::kUseAlphaOffCanvasUniform)->get(useAlpha);
    EXPECT_FALSE(useAlpha);
    EXPECT_EQ(controller().viewer()->getNumSlaves(), 2u);

    // Encoding the canvas at its own size reads the canvas directly: the
    // post pass stays hidden. Another size needs the post pass.
    controller().setFBOVisibility(true);
    EXPECT_TRUE(controller().fboIsVisible());
    EXPECT_EQ(fbo->getNodeMask(), 0xFFFFu);
    EXPECT_EQ(post->camera()->getNodeMask(), 0u) << "the canvas is read without the post pass";
    controller().toggleFBOVisibility();
    EXPECT_FALSE(controller().fboIsVisible());
    EXPECT_EQ(post->camera()->getNodeMask(), 0u);
    controller().setEncodingOutputFrameSizeInPixelsValue(QSizeF(128, 96));
    controller().setFBOVisibility(true);
    EXPECT_EQ(fbo->getNodeMask(), 0xFFFFu);
    EXPECT_EQ(post->camera()->getNodeMask(), 0xFFFFu) << "a scaled picture goes through the post pass";
    controller().setFBOVisibility(false);
    controller().setEncodingOutputFrameSizeInPixelsValue(QSizeF());

    controller().setupOrRecreateOpenGLResources();
    EXPECT_EQ(controller().fboRenderCamera(), fbo.get()) << "nothing to do while both exist";
    controller().openGLContextMasterIsBeingReleased(*fixture->host);
    EXPECT_FALSE(controller().fboRenderCamera());
    EXPECT_FALSE(controller().postRenderCamera());
    EXPECT_EQ(controller().viewer()->getNumSlaves(), 0u);
    EXPECT_FALSE(controller().pboOutputPrimed());
    EXPECT_FALSE(controller().currentTargetPixelBuffer());
    EXPECT_TRUE(controller().setNextTargetPixelBuffer()) << "nothing to hand a buffer to";
    controller().setupOrRecreateOpenGLResources();
    EXPECT_TRUE(controller().fboRenderCamera());
    EXPECT_NE(controller().fboRenderCamera(), fbo.get());
    EXPECT_EQ(controller().viewer()->getNumSlaves(), 2u);
}

TEST_F(OSGViewControllerTest, TheBackgroundProjectionFollowsTheShownRoot)
{
    osg::ref_ptr<osg::Group> first = new osg::Group;
    osg::ref_ptr<osg::Group> second = new osg::Group;
    osg::Projection *background = controller().backgroundProjection();
    EXPECT_EQ(background->getNodeMask(), 16u);
    controller().showScene(first.get());
    controller().showScene(second.get());
    ASSERT_EQ(background->getNumParents(), 1u);
    EXPECT_EQ(background->getParent(0), second.get());
    EXPECT_EQ(controller().viewer()->getSceneData(), second.get());
    controller().showScene(nullptr);
    EXPECT_EQ(background->getNumParents(), 0u);
    EXPECT_FALSE(controller().viewer()->getSceneData());
}

TEST_F(OSGViewControllerTest, TheCanvasFitsTheViewAndTheBackgroundMatches)
{
    struct Case
    {
        QSizeF canvas, view;
        bool widened;
        double halfWidth, halfHeight;
    };
    for (const Case &c : std::vector<Case> {{{200, 100}, {100, 100}, true, 100, 100},
                                            {{100, 100}, {200, 100}, false, 100, 50},
                                            {{64, 48}, {64, 48}, false, 32, 24}}) {
        SCOPED_TRACE(c.canvas.width());
        sizeViewFor(c.canvas, c.view);
        if (c.widened)
            EXPECT_GT(controller().defaultFovy(), 40.0);
        else
            EXPECT_NEAR(controller().defaultFovy(), 40.0, 1e-9);
        EXPECT_NEAR(controller().defaultAR(), c.view.width() / c.view.height(), 1e-6);
        double left = 0, right = 0, bottom = 0, top = 0, zNear = 0, zFar = 0;
        ASSERT_TRUE(controller().backgroundProjection()->getMatrix().getOrtho(left, right, bottom, top, zNear, zFar));
        EXPECT_NEAR(right, c.halfWidth, 1e-4);
        EXPECT_NEAR(left, -c.halfWidth, 1e-4);
        EXPECT_NEAR(top, c.halfHeight, 1e-4);
        EXPECT_NEAR(bottom, -c.halfHeight, 1e-4);
    }
}

TEST_F(OSGViewControllerTest, TheCanvasUniformsHoldTheCanvasInWindowPixels)
{
    ASSERT_TRUE(fixture->scene->synchronizeWithOpenSceneGraphAtTime(plat::MediaTime::makeWithSeconds(2, 600)));
    // A view twice as wide as the canvas: the canvas in its middle.
    fixture->host->resize(QSizeF(128, 48));
    controller().resize(QSizeF(128, 48));
    const osg::Vec4f canvas = fixture->scene->outsideOfCanvasUniformSize();
    EXPECT_NEAR(canvas[0], 32.0f, 1e-3);
    EXPECT_NEAR(canvas[1], 96.0f, 1e-3);
    EXPECT_NEAR(canvas[2], 0.0f, 1e-3);
    EXPECT_NEAR(canvas[3], 48.0f, 1e-3);
}

TEST_F(OSGViewControllerTest, TheFBOFrustumKeepsTheCanvasAspect)
{
    for (const QSizeF view : {QSizeF(128, 48), QSizeF(64, 96)}) {
        SCOPED_TRACE(view.width());
        sizeViewFor(QSizeF(64, 48), view);
        controller().setupOriginalCameraViewMatrix();
        const int summaries = controller().canvasSummaryCount();
        controller().updateProjectCanvas();
        controller().updateProjectCanvas();
        EXPECT_EQ(controller().canvasSummaryCount(), summaries + 1) << "the full reset is logged once";
        double l = 0, r = 0, b = 0, t = 0, n = 0, f = 0;
        controller().camera()->getProjectionMatrixAsFrustum(l, r, b, t, n, f);
        double fl = 0, fr = 0, fb = 0, ft = 0, fn = 0, ff = 0;
        controller().fboRenderCamera()->getProjectionMatrixAsFrustum(fl, fr, fb, ft, fn, ff);
        EXPECT_NEAR((fr - fl) / (ft - fb), 64.0 / 48.0, 1e-6);
        EXPECT_NEAR((fl + fr) / 2, (l + r) / 2, 1e-9);
        EXPECT_NEAR((fb + ft) / 2, (b + t) / 2, 1e-9);
        if (view.width() / view.height() > 64.0 / 48.0) {
            EXPECT_NEAR(fb, b, 1e-9);
            EXPECT_NEAR(ft, t, 1e-9);
        } else {
            EXPECT_NEAR(fl, l, 1e-9);
            EXPECT_NEAR(fr, r, 1e-9);
        }
        EXPECT_EQ(controller().fboRenderCamera()->getViewMatrix(), controller().camera()->getViewMatrix());
    }
}

TEST_F(OSGViewControllerTest, EncodingRectanglesCropEdgesAndPools)
{
    EXPECT_EQ(controller().encodingRect()->rectInPixels(), QRectF(0, 0, 64, 48));
    controller().setEncodingOutputFrameSizeInPixelsValue(QSizeF(1280, 720));
    EXPECT_EQ(controller().encodingRect()->rectInPixels(), QRectF(0, 0, 1280, 720));
    controller().setEncodingOutputFrameSizeInPixelsValue(QSizeF());

    const osg::Vec4f full = controller().croppedCanvasSizeNormalized();
    EXPECT_EQ(full, osg::Vec4f(-0.5f, 0.5f, -0.5f, 0.5f));
    // A crop larger than the canvas, centred: the canvas edges.
    const auto larger = ZephroRect::rectWithPoints(QRectF(0, 0, 200, 100), 1.0, 1.0);
    EXPECT_EQ(controller().croppedCanvasSizeInWindowPixels(*larger, false, false, false),
              osg::Vec4f(-32.0f, 32.0f, -24.0f, 24.0f));

    const auto pool = controller().poolWithSize(QSizeF(64, 48));
    ASSERT_TRUE(pool);
    EXPECT_EQ(controller().lastPoolReason(), QStringLiteral("its empty and needs construction"));
    EXPECT_EQ(controller().poolWithSize(QSizeF(64, 48)), pool);
    const auto other = controller().poolWithSize(QSizeF(32, 24));
    EXPECT_NE(other, pool);
    EXPECT_EQ(other->sizeOfBuffersInPool(), QSizeF(32, 24));
    EXPECT_EQ(controller().lastPoolReason(), QStringLiteral("its size has changed from {64, 48} to {32, 24}"));
}

struct PanZoomDragCalls : public PanZoomEditingDelegate
{
    void panZoomDragBegin() override { calls.push_back("begin"); }
    void panZoomDragPositionChanged() override { calls.push_back("changed"); }
    void panZoomDragEnd() override { calls.push_back("end"); }
    std::vector<std::string> calls;
};

TEST_F(OSGViewControllerTest, DraggingThePictureMovesThePanZoomPosition)
{
    sizeViewFor(QSizeF(64, 48), QSizeF(64, 48));
    const auto value = PositionAndScale::positionWithScale(QPointF(0, 0), 1.0);
    controller().editPanZoomWithPositionAndScale(value);
    ASSERT_TRUE(controller().originalPositionAndScaleCopy());
    EXPECT_NE(controller().originalPositionAndScaleCopy(), value) << "a copy";
    auto delegate = std::make_shared<PanZoomDragCalls>();
    controller().startEditingPanZoom(delegate);
    const auto handler = fixture->host->pixelOffsetDragHandler();
    ASSERT_TRUE(handler);
    // A drag to the right over the viewport's whole width at scale 1: the
    // position moves by the width of the plane at distance 1, leftwards.
    handler(0, QPointF(10, 10), QPointF(10, 10));
    handler(1, QPointF(10, 10), QPointF(74, 10));
    const double plane = 2.0 * (64.0 / 48.0) * std::tan(40.0 * M_PI / 360.0);
    EXPECT_NEAR(value->position().x(), -plane, 1e-5);
    EXPECT_NEAR(value->position().y(), 0.0, 1e-9);
    // Upwards by half the height at scale 2: a quarter of the plane's
    // height, downwards (as a drag to the right moves x leftwards).
    value->setScale(2.0);
    handler(1, QPointF(10, 30), QPointF(10, 6));
    EXPECT_NEAR(value->position().y(), -0.5 * 2.0 * std::tan(40.0 * M_PI / 360.0) * 0.5, 1e-5);
    EXPECT_NEAR(value->position().x(), 0.0, 1e-9) << "offsets are from the original position";
    handler(2, QPointF(10, 30), QPointF(10, 6));
    EXPECT_EQ(delegate->calls, (std::vector<std::string> {"begin", "changed", "changed", "end"}));
    EXPECT_TRUE(controller().originalPositionAndScaleCopy()->isEqual(value.get()));

    // The same value again changes nothing until editing ended.
    const auto original = controller().originalPositionAndScaleCopy();
    controller().editPanZoomWithPositionAndScale(value);
    EXPECT_EQ(controller().originalPositionAndScaleCopy(), original);
    controller().endEditingOfPanZoom();
    controller().editPanZoomWithPositionAndScale(value);
    EXPECT_NE(controller().originalPositionAndScaleCopy(), original);

    // Each drag step is written to the log for diagnosis only: nothing at
    // the warning and error levels, however long the drag.
    {
        FoundationLogCapture warnings(kQLXLogLevelWarnings, kQLXLogLevelWarnings);
        for (int step = 0; step < 5; ++step)
            handler(1, QPointF(10, 10), QPointF(12 + step, 10));
        EXPECT_EQ(warnings.count(QStringLiteral("Changing POS")), 0);
    }
    {
        FoundationLogCapture verbose;
        handler(1, QPointF(10, 10), QPointF(20, 10));
        EXPECT_EQ(verbose.count(QStringLiteral("Changing POS")), 1) << "the step's line at the verbose level";
    }
    controller().cancelContextUI();
    EXPECT_FALSE(fixture->host->pixelOffsetDragHandler());
}

// Counts the sizes the view hands on after a reshape.
class ReshapeCountingView : public OSGOpenGLView
{
public:
    std::vector<QSizeF> sizes;

protected:
    void afterPerformReshape(const QSizeF &size) override { sizes.push_back(size); }
};

TEST(OSGOpenGLViewTest, ReshapesWithinTwoPixelsAreIgnoredAndDelayedOnesCoalesce)
{
    VK_REQUIRE_DISPLAY();
    ReshapeCountingView view;
    osg::ref_ptr<osgViewer::Viewer> viewer = new osgViewer::Viewer;
    EXPECT_FALSE(view.attachToViewer(nullptr));
    ASSERT_TRUE(view.attachToViewer(viewer.get()));
    view.setOSGViewer(viewer.get());
    view.QWidget::resize(800, 600);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_TRUE(vktest::waitUntil([&] { return !view.renderChangeInProgress() && !view.sizes.empty(); }));
    EXPECT_EQ(view.sizes.back(), QSizeF(800, 600));
    EXPECT_EQ(viewer->getCamera()->getViewport()->width(), 800);

    struct Case
    {
        QSize size;
        bool forced;
        bool resizes;
    };
    for (const Case &c :
         std::vector<Case> {{{801, 602}, false, false}, {{803, 600}, false, true}, {{803, 600}, true, true}}) {
        SCOPED_TRACE(c.size.width());
        const std::size_t before = view.sizes.size();
        view.QWidget::resize(c.size);
        QCoreApplication::processEvents();
        if (c.forced)
            view.performReshape(true, true);
        EXPECT_EQ(view.sizes.size(), before + (c.resizes ? 1u : 0u));
    }

    // Prevented: postponed until the flag is cleared, then once.
    view.setPreventOpenGLModification(true);
    const std::size_t before = view.sizes.size();
    view.QWidget::resize(700, 500);
    QCoreApplication::processEvents();
    EXPECT_EQ(view.sizes.size(), before);
    EXPECT_TRUE(view.pendingReshape());
    view.setPreventOpenGLModification(false);
    ASSERT_TRUE(vktest::waitUntil([&] { return view.sizes.size() == before + 1; }));
    EXPECT_EQ(view.sizes.back(), QSizeF(700, 500));

    // A delayed request reshapes 1/30 s later.
    view.setPreventOpenGLModification(true);
    view.QWidget::resize(600, 400);
    QCoreApplication::processEvents();
    const std::size_t delayed = view.sizes.size();
    view.insertDelayedReshape();
    view.insertDelayedReshape();
    QTest::qWait(100);
    EXPECT_EQ(view.sizes.size(), delayed) << "still prevented";
    view.setPreventOpenGLModification(false);
    ASSERT_TRUE(vktest::waitUntil([&] { return view.sizes.size() == delayed + 1; }));
    QTest::qWait(100);
    EXPECT_EQ(view.sizes.size(), delayed + 1);
    EXPECT_EQ(view.sizes.back(), QSizeF(600, 400));
}

TEST(OSGOpenGLViewTest, ContextRecreationsForTheSameScreenOnlyWhenForced)
{
    VK_REQUIRE_DISPLAY();
    OSGOpenGLView view;
    int recreations = 0;
    view.setOpenGLContextCreationHandler([&] { ++recreations; });
    view.QWidget::resize(64, 48);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_TRUE(vktest::waitUntil([&] { return recreations == 1; }));
    ASSERT_TRUE(view.screen());
    EXPECT_FALSE(view.renderChangeInProgress());
    EXPECT_TRUE(view.widgetContext());
    bool handled = false;
    view.queueRendererChange(false, view.screen(), [&] { handled = true; });
    ASSERT_TRUE(vktest::waitUntil([&] { return handled; }));
    EXPECT_EQ(recreations, 1);
    view.queueRendererChange(true, view.screen());
    ASSERT_TRUE(vktest::waitUntil([&] { return recreations == 2; }));
    EXPECT_TRUE(view.lastSizeFromReshape().isEmpty()) << "no viewer: nothing is sized";
}

TEST(OSGOpenGLViewTest, BlocksAreRefusedWhileTheContextIsReplaced)
{
    VK_REQUIRE_DISPLAY();
    OSGOpenGLView view;
    EXPECT_TRUE(view.renderChangeInProgress()) << "until the first context";
    plat::ErrorPtr error;
    bool ran = false;
    EXPECT_FALSE(view.performBlockWithCGLContext([&](const plat::GLContextPtr &) { ran = true; }, &error));
    EXPECT_FALSE(ran);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), OSGOpenGLView::kRenderChangeInProgress);
    EXPECT_EQ(view.frameCount(), 0);
}

TEST(PanZoomAnimationPathTest, FrustaEaseBetweenKeyframes)
{
    osg::ref_ptr<PanZoomAnimationPath> path = new PanZoomAnimationPath;
    osg::Vec4f frustum(9, 9, 9, 9);
    EXPECT_FALSE(path->getInterpolatedProjection(0.0, frustum));
    EXPECT_EQ(frustum, osg::Vec4f(9, 9, 9, 9));
    const osg::Vec4f base(-0.6f, 0.6f, -0.4f, 0.4f);
    path->setDefaultProjection(base);
    using Point = osg::AnimationPath::ControlPoint;
    path->insert(0.0, Point(osg::Vec3d(0, 0, 0), osg::Quat(), osg::Vec3d(1, 0, 0)));
    path->insert(2.0, Point(osg::Vec3d(0, 0, 0), osg::Quat(), osg::Vec3d(2, 0, 0)));
    struct Case
    {
        double time;
        float factor;
    };
    for (const Case &c :
         std::vector<Case> {{-1, 1.0f}, {0, 1.0f}, {0.5, 1.0f - 0.0625f / 2}, {1, 0.75f}, {2, 0.5f}, {5, 0.5f}}) {
        SCOPED_TRACE(c.time);
        ASSERT_TRUE(path->getInterpolatedProjection(c.time, frustum));
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(frustum[i], base[i] * c.factor, 1e-6);
    }
    // The position moves the frustum's centre.
    path->insert(3.0, Point(osg::Vec3d(0.25, -0.5, 0), osg::Quat(), osg::Vec3d(1, 0, 0)));
    ASSERT_TRUE(path->getInterpolatedProjection(3.0, frustum));
    EXPECT_NEAR(frustum[0], -0.35f, 1e-6);
    EXPECT_NEAR(frustum[3], -0.1f, 1e-6);
}

TEST(PanZoomAnimationPathTest, TheCallbackSetsTheDefaultFrustumWithoutZooms)
{
    auto project = Project::project();
    osg::ref_ptr<PanZoomAnimationPathCallback> callback = new PanZoomAnimationPathCallback(project);
    callback->setDefaultProjection(40.0f, 1.5f);
    const double t = std::tan(static_cast<double>(40.0f * 3.1415927f / 180.0f) * 0.5);
    EXPECT_NEAR(callback->defaultTop(), t, 1e-12);
    EXPECT_NEAR(callback->defaultRight(), 1.5 * t, 1e-12);
    osg::ref_ptr<osg::Camera> camera = new osg::Camera;
    camera->setUpdateCallback(callback.get());
    osgUtil::UpdateVisitor visitor;
    osg::ref_ptr<osg::FrameStamp> stamp = new osg::FrameStamp;
    visitor.setFrameStamp(stamp.get());
    camera->accept(visitor);
    EXPECT_FALSE(callback->needsRebuild());
    double l = 0, r = 0, b = 0, tp = 0, n = 0, f = 0;
    ASSERT_TRUE(camera->getProjectionMatrixAsFrustum(l, r, b, tp, n, f));
    EXPECT_NEAR(tp, t, 1e-6);
    EXPECT_NEAR(r, 1.5 * t, 1e-6);
    EXPECT_NEAR(n, 1.0, 1e-9);
    EXPECT_NEAR(f, 1000.0, 1e-6);

    // Disabled: the camera keeps what it has.
    callback->setDisabled(true);
    camera->setProjectionMatrixAsFrustum(-1, 1, -1, 1, 2, 20);
    camera->accept(visitor);
    ASSERT_TRUE(camera->getProjectionMatrixAsFrustum(l, r, b, tp, n, f));
    EXPECT_NEAR(n, 2.0, 1e-9);

    // A keyframe that is no framing cannot become a control point.
    EXPECT_THROW(PanZoomAnimationPathCallback::createControlPointFromKeyframe(Keyframe(QVariant(2.0), 0.0)),
                 plat::Exception);
}

} // namespace
