// The scale, rotate and line-end handles, picked through a camera that maps
// the scene's X-Z plane from (-100, -75) to (100, 75) onto a 640 x 480
// window (window x = (x + 100) * 3.2, y = (z + 75) * 3.2), with picking on
// traversal mask 4 as the scene view picks.
#include "tests/QLXSharedEditing/OSG/MediaItems/MediaItemTestScene.h"

#include "QLXSharedEditing/Source/OSG/Draggers/PlaneHandleDraggers.h"
#include "QLXSharedEditing/Source/OSG/Media Items/DraggerRotateCallback.h"

#include "QLXSharedModern/Vector/QLXVector3.h"

#include <osgManipulator/Command>
#include <osgUtil/LineSegmentIntersector>
#include <osgViewer/View>

#include <gtest/gtest.h>

#include <cmath>

namespace {

osg::Vec2f handleWindow(double x, double z)
{
    return osg::Vec2f(static_cast<float>((x + 100) * 3.2), static_cast<float>((z + 75) * 3.2));
}

// Records the commands a handle reports.
class HandleCommandLog : public osgManipulator::DraggerCallback
{
public:
    bool receive(const osgManipulator::Scale1DCommand &command) override
    {
        stages.push_back(command.getStage());
        scales.emplace_back(command.getScale(), 0);
        return true;
    }
    bool receive(const osgManipulator::Scale2DCommand &command) override
    {
        stages.push_back(command.getStage());
        scales.push_back(command.getScale());
        centres.push_back(command.getScaleCenter());
        return true;
    }
    std::vector<osgManipulator::MotionCommand::Stage> stages;
    std::vector<osg::Vec2d> scales;
    std::vector<osg::Vec2d> centres;
};

// Turns every screen-facing handle towards this camera (looking along +Y, Z
// up), as the view's cull traversal does before the first pick of a frame.
class FaceTheTestCamera : public osg::NodeVisitor
{
public:
    FaceTheTestCamera()
        : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN)
    {}
    void apply(osg::Transform &transform) override
    {
        if (auto *autoTransform = dynamic_cast<osg::AutoTransform *>(&transform))
            autoTransform->setRotation(osg::Quat(M_PI / 2, osg::X_AXIS));
        traverse(transform);
    }
};

class PlaneHandleDraggersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = new osg::Group;
        view = new osgViewer::View;
        osg::Camera *camera = view->getCamera();
        camera->setViewport(0, 0, 640, 480);
        camera->setProjectionMatrixAsOrtho(-100, 100, -75, 75, 1, 2000);
        camera->setViewMatrixAsLookAt(osg::Vec3d(0, -1000, 0), osg::Vec3d(0, 0, 0), osg::Vec3d(0, 0, 1));
        view->setSceneData(root.get());
    }
    bool send(osgManipulator::Dragger &dragger, osgGA::GUIEventAdapter::EventType type, osg::Vec2f at)
    {
        if (type == osgGA::GUIEventAdapter::PUSH) {
            FaceTheTestCamera facing;
            root->accept(facing);
            pointer.reset();
            osg::ref_ptr<osgUtil::LineSegmentIntersector> picker = new osgUtil::LineSegmentIntersector(
                osgUtil::Intersector::WINDOW, at.x(), at.y());
            osgUtil::IntersectionVisitor visitor(picker.get());
            visitor.setTraversalMask(4);
            view->getCamera()->accept(visitor);
            for (const auto &hit : picker->getIntersections())
                pointer.addIntersection(hit.nodePath, hit.getLocalIntersectPoint());
        }
        pointer.setCamera(view->getCamera());
        pointer.setMousePosition(at.x(), at.y());
        osg::ref_ptr<osgGA::GUIEventAdapter> event = new osgGA::GUIEventAdapter;
        event->setEventType(type);
        event->setX(at.x());
        event->setY(at.y());
        return dragger.handle(pointer, *event, *view);
    }
    static float armEnd(const RotatePlaneDragger &dragger)
    {
        return dynamic_cast<const osg::Vec3Array *>(dragger.darkArm()->getVertexArray())->at(1).x();
    }

    osg::ref_ptr<osg::Group> root;
    osg::ref_ptr<osgViewer::View> view;
    osgManipulator::PointerInfo pointer;
};

} // namespace

TEST_F(PlaneHandleDraggersTest, RotateHandleSitsByTheScreenScale)
{
    osg::ref_ptr<RotatePlaneDragger> rotate = new RotatePlaneDragger;
    EXPECT_FALSE(rotate->updateGeometryForCurrentScreen(2.0f, kHandleTypeStandard)) << "before the widget exists";
    const struct
    {
        float scale;
        float used;
        double handleAt;
        float armTo;
    } cases[] = {{1.0f, 1.0f, 67.2, 55.2f},
                 {2.0f, 2.0f, 134.4, 118.4f},
                 {0.5f, 1.0f, 67.2, 55.2f},
                 {std::nanf(""), 1.0f, 67.2, 55.2f}};
    for (const auto &c : cases) {
        rotate->setupDefaultGeometry(c.scale);
        EXPECT_FLOAT_EQ(rotate->handleScale(), c.used) << c.scale;
        EXPECT_NEAR(rotate->handleTransform()->getPosition().x(), c.handleAt, 1e-4) << c.scale;
        EXPECT_NEAR(armEnd(*rotate), c.armTo, 1e-4) << c.scale;
        const auto *arm = dynamic_cast<const osg::Vec3Array *>(rotate->lightArm()->getVertexArray());
        EXPECT_FLOAT_EQ(arm->at(0).x(), 32.0f);
    }
    ASSERT_TRUE(rotate->updateGeometryForCurrentScreen(2.0f, kHandleTypeStandard));
    EXPECT_NEAR(rotate->handleTransform()->getPosition().x(), 134.4, 1e-4);
    EXPECT_NEAR(armEnd(*rotate), 118.4, 1e-4);
    EXPECT_NEAR(dynamic_cast<const osg::Vec3Array *>(rotate->pickDisc()->getVertexArray())->at(0).x(), 150.4, 1e-4);
}

TEST_F(PlaneHandleDraggersTest, RotateHandleTurnsItsItemAndOnlyItsGrabHandleIsPicked)
{
    auto segment = BasicSegment::segmentWithTimeRange(
        plat::MediaTimeRange::makeFromTimeToTime(plat::MediaTime::zero(), plat::MediaTime::makeWithSeconds(10, 600)));
    segment->setSize(ZephroSize::sizeWithPoints(QSizeF(32, 24), 1.0));
    media_item_test::ItemTestProject fixture(segment, [](const std::shared_ptr<BasicSegment> &owner,
                                                         const OSGBasicScenePtr &scene, const OSGBasicScenePtr &undo,
                                                         const std::shared_ptr<OSGOpenGLContextMaster> &master) {
        return BaseOSGMediaItem::mediaItemForSegment<media_item_test::TexturedTestItem>(owner, master, scene, undo);
    });
    segment->select();
    osg::ref_ptr<RotatePlaneDragger> rotate = new RotatePlaneDragger;
    rotate->setupDefaultGeometry(1.0f);
    rotate->addDraggerCallback(new DraggerRotateCallback(fixture.anyItem, fixture.scene));
    root->addChild(rotate.get());
    const double before = segment->draggerRotation()->y();

    // The ring (radius 32) is never picked; the grab handle's disc is.
    EXPECT_FALSE(send(*rotate, osgGA::GUIEventAdapter::PUSH, handleWindow(32, 0)));
    ASSERT_TRUE(send(*rotate, osgGA::GUIEventAdapter::PUSH, handleWindow(67.2, 0)));
    // A quarter turn about the centre.
    EXPECT_TRUE(send(*rotate, osgGA::GUIEventAdapter::DRAG, handleWindow(0, 67.2)));
    EXPECT_NEAR(std::fabs(segment->draggerRotation()->y() - before), 90.0, 1e-3);
    EXPECT_NEAR(rotate->handleTransform()->getPosition().x(), 67.2, 1e-3);
    // Straight out along X: no turn, the handle slides along its arm.
    EXPECT_TRUE(send(*rotate, osgGA::GUIEventAdapter::DRAG, handleWindow(80, 0)));
    EXPECT_NEAR(segment->draggerRotation()->y(), before, 1e-3);
    EXPECT_NEAR(rotate->handleTransform()->getPosition().x(), 80, 1e-3);
    EXPECT_NEAR(armEnd(*rotate), 72, 1e-3);
    EXPECT_TRUE(send(*rotate, osgGA::GUIEventAdapter::RELEASE, handleWindow(80, 0)));
    EXPECT_NEAR(rotate->handleTransform()->getPosition().x(), 67.2, 1e-4);
    EXPECT_NEAR(armEnd(*rotate), 59.2, 1e-4);

    // Disabled (a locked item): nothing is accepted.
    rotate->setEnabled(false);
    EXPECT_FALSE(send(*rotate, osgGA::GUIEventAdapter::PUSH, handleWindow(67.2, 0)));
}

TEST_F(PlaneHandleDraggersTest, LineEndTurnsAndStretchesAboutTheOtherEnd)
{
    osg::ref_ptr<ScaleRotatePlaneDragger> ends = new ScaleRotatePlaneDragger;
    ends->setupDefaultGeometry(osg::Vec2f(40, 10), 1.0f);
    osg::ref_ptr<HandleCommandLog> log = new HandleCommandLog;
    ends->addDraggerCallback(log.get());
    root->addChild(ends.get());
    EXPECT_EQ(ends->leftEnd()->getPosition(), osg::Vec3d(-20, 0, 0));
    EXPECT_EQ(ends->rightEnd()->getPosition(), osg::Vec3d(20, 0, 0));

    // The left end grabbed: the right end is the pivot. Twice as far on the
    // same bearing: ratio 2, no turn.
    ASSERT_TRUE(send(*ends, osgGA::GUIEventAdapter::PUSH, handleWindow(-20, 0)));
    EXPECT_FLOAT_EQ(ends->pivotX(), 20);
    EXPECT_TRUE(send(*ends, osgGA::GUIEventAdapter::DRAG, handleWindow(-60, 0)));
    ASSERT_EQ(log->scales.size(), 2u);
    EXPECT_NEAR(log->scales[1].x(), 0.0, 1e-5);
    EXPECT_NEAR(log->scales[1].y(), 2.0, 1e-4);
    EXPECT_EQ(log->centres[1], osg::Vec2d(20, 0));
    // A quarter turn about the pivot at the same length.
    EXPECT_TRUE(send(*ends, osgGA::GUIEventAdapter::DRAG, handleWindow(20, 40)));
    EXPECT_NEAR(std::fabs(log->scales[2].x()), M_PI / 2, 1e-4);
    EXPECT_NEAR(log->scales[2].y(), 1.0, 1e-4);
    EXPECT_TRUE(send(*ends, osgGA::GUIEventAdapter::RELEASE, handleWindow(20, 40)));
    EXPECT_EQ(log->stages.back(), osgManipulator::MotionCommand::FINISH);

    // The right end grabbed: the left end is the pivot.
    ASSERT_TRUE(send(*ends, osgGA::GUIEventAdapter::PUSH, handleWindow(20, 0)));
    EXPECT_FLOAT_EQ(ends->pivotX(), -20);
    send(*ends, osgGA::GUIEventAdapter::RELEASE, handleWindow(20, 0));

    ends->updateGeometry(osg::Vec2f(60, 10));
    EXPECT_EQ(ends->rightEnd()->getPosition(), osg::Vec3d(30, 0, 0));
    ends->setEnabled(false);
    EXPECT_FALSE(send(*ends, osgGA::GUIEventAdapter::PUSH, handleWindow(30, 0)));
}

TEST_F(PlaneHandleDraggersTest, ScaleHandlesSitOnCornersAndEdgesAndScaleAboutTheOppositeOne)
{
    osg::ref_ptr<ScalePlaneDragger> scale = new ScalePlaneDragger;
    scale->setupDefaultGeometry(osg::Vec2f(40, 20), 1.0f);
    EXPECT_EQ(scale->handleGroup()->getName(), "Dragger Handle");
    const osg::Vec3d expected[8] = {{-20, 0, 10}, {-20, 0, -10}, {20, 0, 10}, {20, 0, -10},
                                    {-20, 0, 0},  {20, 0, 0},    {10, 0, 0},  {-10, 0, 0}};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(scale->handleTransform(i)->getPosition(), expected[i]) << i;
    // The vertical edge handles, in the item's frame, sit below and above the centre.
    const osg::Matrixd turn = scale->verticalEdgeDragger()->getMatrix();
    const osg::Vec3d bottom = scale->handleTransform(6)->getPosition() * turn;
    const osg::Vec3d top = scale->handleTransform(7)->getPosition() * turn;
    EXPECT_NEAR(bottom.z(), -10, 1e-6);
    EXPECT_NEAR(top.z(), 10, 1e-6);
    EXPECT_NEAR(bottom.x(), 0, 1e-6);
    scale->updateGeometry(osg::Vec2f(60, 30));
    EXPECT_EQ(scale->handleTransform(3)->getPosition(), osg::Vec3d(30, 0, -15));

    // The bottom-right corner dragged outwards scales about the top-left one.
    osg::ref_ptr<HandleCommandLog> log = new HandleCommandLog;
    scale->addDraggerCallback(log.get());
    root->addChild(scale.get());
    ASSERT_TRUE(send(*scale, osgGA::GUIEventAdapter::PUSH, handleWindow(30, -15)));
    EXPECT_TRUE(send(*scale, osgGA::GUIEventAdapter::DRAG, handleWindow(90, -45)));
    EXPECT_TRUE(send(*scale, osgGA::GUIEventAdapter::RELEASE, handleWindow(90, -45)));
    ASSERT_GE(log->scales.size(), 2u);
    ASSERT_EQ(log->centres.size(), log->scales.size()) << "corner commands only";
    EXPECT_NEAR(log->scales[1].x(), 2.0, 1e-3);
    EXPECT_NEAR(log->scales[1].y(), 2.0, 1e-3);
    EXPECT_NEAR(log->centres[1].x(), -30, 1e-3);
    EXPECT_NEAR(log->centres[1].y(), 15, 1e-3);
    // Outside every handle: not accepted.
    EXPECT_FALSE(send(*scale, osgGA::GUIEventAdapter::PUSH, handleWindow(0, 40)));

    // A Retina screen: the shared handle (standard whatever kind is asked) doubles.
    ASSERT_TRUE(scale->updateGeometryForCurrentScreen(2.0f, kHandleTypeFlat));
    osg::Geometry *picture = OSGConfig::getGeometryFromNamedNode(scale->handleGroup(), QStringLiteral("handleGeode"),
                                                                 QStringLiteral("handleGeometry"));
    ASSERT_TRUE(picture);
    picture->dirtyBound();
    EXPECT_FLOAT_EQ(picture->getBoundingBox().xMax(), 16);
}
