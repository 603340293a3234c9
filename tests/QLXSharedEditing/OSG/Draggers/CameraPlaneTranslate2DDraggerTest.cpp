// The move handle over a real scene: the dragged item (8 x 8 points at
// (-20, -10), selected) and a target item (16 x 8 at (8, 4)) seen by a camera
// mapping the 64 x 48 point canvas onto a 640 x 480 window (window x =
// (x + 32) * 10, y = (z + 24) * 10). The handle is picked through the camera
// and its commands reach the item's real move callback.
#include "tests/QLXSharedEditing/OSG/MediaItems/MediaItemTestScene.h"

#include "tests/Platform/Input/XTestInjector.h"

#include "QLXSharedEditing/Source/OSG/Draggers/CameraPlaneTranslate2DDragger.h"
#include "QLXSharedEditing/Source/OSG/Draggers/SnappingManager.h"
#include "QLXSharedEditing/Source/OSG/Media Items/DraggerTranslateCallback.h"
#include "QLXSharedEditing/Source/OSG/OSGHostView.h"
#include "QLXSharedEditing/Source/UI/KeyModifiers.h"

#include "QLXSharedModern/Vector/QLXVector3.h"

#include "Platform/Foundation/UndoManager.h"

#include "tests/support/VkTest.h"

#include <osg/PolygonMode>
#include <osg/Stencil>
#include <osgUtil/LineSegmentIntersector>
#include <osgViewer/View>

#include <gtest/gtest.h>

namespace {

constexpr std::uint8_t kMoveControlKey = 37; // X key code on the test server

class CameraPlaneTranslate2DDraggerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VK_REQUIRE_DISPLAY();
        project = Project::project();
        project->setProjectCanvasSize(ZephroSize::sizeWithPixels(QSizeF(64, 48), 1.0), false);
        project->setUndoManager(undo);
        target = addSegment("target", QSizeF(16, 8), 8, 4);
        moving = addSegment("moving", QSizeF(8, 8), -20, -10);
        scene = OSGBasicScene::initWithProject<RecordingTestScene>(project, nullptr);
        scene->registerOSGItemFactoryFor<BasicSegment>(
            nullptr, [](const std::shared_ptr<BasicSegment> &owner, const OSGBasicScenePtr &owningScene,
                        const OSGBasicScenePtr &undoTarget, const std::shared_ptr<OSGOpenGLContextMaster> &master) {
                return BaseOSGMediaItem::mediaItemForSegment<media_item_test::TexturedTestItem>(
                    owner, master, owningScene, undoTarget);
            });
        scene->synchronizeWithOpenSceneGraphAtTime(plat::MediaTime::makeWithSeconds(2, 600));
        moving->select();
        undo->removeAllActions();
        const auto item = std::dynamic_pointer_cast<BaseOSGMediaItem>(scene->findOSGMediaItemForSegment(moving));
        ASSERT_TRUE(item);

        dragger = new CameraPlaneTranslate2DDragger;
        dragger->setupDefaultGeometry(osg::Vec2f(8, 8));
        dragger->setMatrix(osg::Matrixd::translate(-20, 0, -10));
        dragger->addDraggerCallback(new DraggerTranslateCallback(item, scene));
        root = new osg::Group;
        root->addChild(dragger.get());

        view = new osgViewer::View;
        osg::Camera *camera = view->getCamera();
        camera->setViewport(0, 0, 640, 480);
        camera->setProjectionMatrixAsOrtho(-32, 32, -24, 24, 1, 2000);
        camera->setViewMatrixAsLookAt(osg::Vec3d(0, -1000, 0), osg::Vec3d(0, 0, 0), osg::Vec3d(0, 0, 1));
        view->setSceneData(root.get());
    }
    void TearDown() override
    {
        if (scene)
            scene->cleanUp();
    }

    std::shared_ptr<BasicSegment> addSegment(const char *name, QSizeF size, double x, double z)
    {
        auto segment = BasicSegment::segmentWithTimeRange(plat::MediaTimeRange::makeFromTimeToTime(
            plat::MediaTime::zero(), plat::MediaTime::makeWithSeconds(10, 600)));
        segment->setName(QString::fromLatin1(name));
        segment->setSize(ZephroSize::sizeWithPoints(size, 1.0));
        segment->setTranslation(QLXVector3::vectorWithX(x, 0, z));
        project->addSegment(segment);
        return segment;
    }
    // A press picks through the camera; later events keep the press's hits
    // and move the pointer, as the manipulator feeds its handles.
    bool send(osgGA::GUIEventAdapter::EventType type, float x, float y)
    {
        if (type == osgGA::GUIEventAdapter::PUSH) {
            pointer.reset();
            osg::ref_ptr<osgUtil::LineSegmentIntersector> picker = new osgUtil::LineSegmentIntersector(
                osgUtil::Intersector::WINDOW, x, y);
            osgUtil::IntersectionVisitor visitor(picker.get());
            view->getCamera()->accept(visitor);
            for (const auto &hit : picker->getIntersections())
                pointer.addIntersection(hit.nodePath, hit.getLocalIntersectPoint());
        }
        pointer.setCamera(view->getCamera());
        pointer.setMousePosition(x, y);
        osg::ref_ptr<osgGA::GUIEventAdapter> event = new osgGA::GUIEventAdapter;
        event->setEventType(type);
        event->setX(x);
        event->setY(y);
        return dragger->handle(pointer, *event, *view);
    }
    osg::Vec3d translation() const
    {
        const auto t = moving->translation();
        return osg::Vec3d(t->x(), t->y(), t->z());
    }

    std::shared_ptr<plat::UndoManager> undo = std::make_shared<plat::UndoManager>();
    std::shared_ptr<Project> project;
    std::shared_ptr<BasicSegment> target;
    std::shared_ptr<BasicSegment> moving;
    std::shared_ptr<RecordingTestScene> scene;
    osg::ref_ptr<CameraPlaneTranslate2DDragger> dragger;
    osg::ref_ptr<osg::Group> root;
    osg::ref_ptr<osgViewer::View> view;
    osgManipulator::PointerInfo pointer;
};

void expectVecNear(const osg::Vec3d &actual, const osg::Vec3d &wanted, const char *what)
{
    EXPECT_NEAR(actual.x(), wanted.x(), 1e-4) << what;
    EXPECT_NEAR(actual.y(), wanted.y(), 1e-4) << what;
    EXPECT_NEAR(actual.z(), wanted.z(), 1e-4) << what;
}

} // namespace

TEST_F(CameraPlaneTranslate2DDraggerTest, OutlineIsGrabbedInsideAndKeptAwayFromHandles)
{
    EXPECT_EQ(dragger->extents(), osg::Vec4f(-4, -4, 4, 4));
    ASSERT_TRUE(dragger->getShowGeometry());
    const osg::StateSet *state = dragger->outlineGroup()->getStateSet();
    const auto *stencil = dynamic_cast<const osg::Stencil *>(state->getAttribute(osg::StateAttribute::STENCIL));
    ASSERT_TRUE(stencil);
    EXPECT_EQ(stencil->getFunction(), osg::Stencil::NOTEQUAL);
    EXPECT_EQ(stencil->getFunctionRef(), 4);
    EXPECT_TRUE(state->getAttribute(osg::StateAttribute::POLYGONMODE));
    dragger->updateGeometry(osg::Vec2f(10, 6));
    EXPECT_EQ(dragger->extents(), osg::Vec4f(-5, -3, 5, 3));
    dragger->setShowGeometry(false);
    EXPECT_FALSE(dragger->getShowGeometry());
    dragger->setShowGeometry(true);

    // The middle of the outline (window 120, 140) is grabbed; outside it is not.
    EXPECT_TRUE(send(osgGA::GUIEventAdapter::PUSH, 120, 140));
    EXPECT_TRUE(send(osgGA::GUIEventAdapter::RELEASE, 120, 140));
    EXPECT_FALSE(send(osgGA::GUIEventAdapter::PUSH, 200, 140));
}

TEST_F(CameraPlaneTranslate2DDraggerTest, DraggingMovesTheItemExactlyByThePointersMotionAsOneUndoStep)
{
    ASSERT_TRUE(send(osgGA::GUIEventAdapter::PUSH, 125, 145));
    EXPECT_TRUE(send(osgGA::GUIEventAdapter::DRAG, 150, 145));
    EXPECT_TRUE(send(osgGA::GUIEventAdapter::DRAG, 175, 115));
    expectVecNear(translation(), osg::Vec3d(-15, 0, -13), "moved by 50 and -30 pixels");
    EXPECT_TRUE(send(osgGA::GUIEventAdapter::RELEASE, 175, 115));
    ASSERT_TRUE(undo->canUndo());
    undo->undo();
    EXPECT_FALSE(undo->canUndo()) << "one step for the drag";
    expectVecNear(translation(), osg::Vec3d(-20, 0, -10), "undone");

    // Locked: drags are refused and nothing moves; press and release still answer.
    dragger->setDraggingEnabled(false);
    EXPECT_TRUE(send(osgGA::GUIEventAdapter::PUSH, 120, 140));
    EXPECT_FALSE(send(osgGA::GUIEventAdapter::DRAG, 170, 140));
    EXPECT_TRUE(send(osgGA::GUIEventAdapter::RELEASE, 170, 140));
    expectVecNear(translation(), osg::Vec3d(-20, 0, -10), "locked");
}

TEST_F(CameraPlaneTranslate2DDraggerTest, AnEdgeSnapsOntoAGuideAndStaysThere)
{
    vktest::XTestInjector injector;
    ASSERT_TRUE(injector.isValid()) << "the test X server has no test extension";
    OSGHostView hostView;
    osg::ref_ptr<SnappingManager> snapping = new SnappingManager;
    snapping->setCamera(view->getCamera());
    snapping->setupWithProjectScene(scene, &hostView);
    dragger->setSnappingManager(snapping.get());

    injector.keyDown(kMoveControlKey);
    ASSERT_TRUE(vktest::waitUntil([] { return KeyModifiers::isSnappingActive(); }, 3000));
    // The right edge (window 160) is dragged to 315: it lands on the target
    // item's left edge and the canvas centre at 320.
    ASSERT_TRUE(send(osgGA::GUIEventAdapter::PUSH, 120, 140));
    EXPECT_TRUE(send(osgGA::GUIEventAdapter::DRAG, 275, 140));
    expectVecNear(translation(), osg::Vec3d(-4, 0, -10), "snapped");
    EXPECT_TRUE(snapping->guideGeode(SnappingManager::kVerticalGuide)->getNodeMask() != 0);
    EXPECT_TRUE(send(osgGA::GUIEventAdapter::DRAG, 278, 140));
    expectVecNear(translation(), osg::Vec3d(-4, 0, -10), "still on the guide");
    // Out of reach: follows the mouse again.
    EXPECT_TRUE(send(osgGA::GUIEventAdapter::DRAG, 220, 140));
    expectVecNear(translation(), osg::Vec3d(-10, 0, -10), "released from the guide");
    EXPECT_TRUE(send(osgGA::GUIEventAdapter::RELEASE, 220, 140));
    EXPECT_EQ(snapping->guideGeode(SnappingManager::kVerticalGuide)->getNodeMask(), 0u);
    injector.keyUp(kMoveControlKey);

    // Without Control: no snapping. (The manipulator places the handle over
    // its item again after a move.)
    ASSERT_TRUE(vktest::waitUntil([] { return !KeyModifiers::isSnappingActive(); }, 3000));
    dragger->setMatrix(osg::Matrixd::translate(-10, 0, -10));
    ASSERT_TRUE(send(osgGA::GUIEventAdapter::PUSH, 220, 140));
    EXPECT_TRUE(send(osgGA::GUIEventAdapter::DRAG, 375, 140));
    expectVecNear(translation(), osg::Vec3d(5.5, 0, -10), "not snapped");
    send(osgGA::GUIEventAdapter::RELEASE, 375, 140);
}
