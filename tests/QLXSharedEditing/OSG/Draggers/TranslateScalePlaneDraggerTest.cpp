// The item manipulator over a real scene's item, seen by a camera mapping
// the X-Z plane from (-100, -75) to (100, 75) onto a 640 x 480 window; picks
// go through the camera on traversal mask 4, as the scene view's picker does.
#include "tests/QLXSharedEditing/OSG/MediaItems/MediaItemTestScene.h"

#include "QLXSharedEditing/Source/Model/Realtime/QLXAVFRealtimeSamplerSegment.h"
#include "QLXSharedEditing/Source/OSG/Draggers/TranslateScalePlaneDragger.h"

#include "QLXSharedModern/Vector/QLXVector3.h"

#include <osgManipulator/Command>
#include <osgUtil/LineSegmentIntersector>
#include <osgViewer/View>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

osg::Vec2f manipulatorWindow(double x, double z)
{
    return osg::Vec2f(static_cast<float>((x + 100) * 3.2), static_cast<float>((z + 75) * 3.2));
}

// Which kinds of command reached a handle's callbacks.
class ManipulatorCommandLog : public osgManipulator::DraggerCallback
{
public:
    bool receive(const osgManipulator::Scale2DCommand &) override { return ++scales, true; }
    bool receive(const osgManipulator::TranslateInPlaneCommand &) override { return ++moves, true; }
    bool receive(const osgManipulator::Scale1DCommand &command) override
    {
        lastEdgeScale = command.getScale();
        lastEdgeCentre = command.getScaleCenter();
        return ++edgeScales, true;
    }
    int scales = 0;
    int moves = 0;
    int edgeScales = 0;
    double lastEdgeScale = 0;
    double lastEdgeCentre = 99;
};

// Screen-facing handles turned to this camera, as the view's cull does.
class FaceTheManipulatorCamera : public osg::NodeVisitor
{
public:
    FaceTheManipulatorCamera()
        : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN)
    {}
    void apply(osg::Transform &transform) override
    {
        if (auto *autoTransform = dynamic_cast<osg::AutoTransform *>(&transform))
            autoTransform->setRotation(osg::Quat(M_PI / 2, osg::X_AXIS));
        traverse(transform);
    }
};

struct ManipulatorFixture
{
    explicit ManipulatorFixture(std::shared_ptr<BasicSegment> shown = nullptr)
        : fixture(shown ? shown : plainSegment(), [](const std::shared_ptr<BasicSegment> &owner,
                                                     const OSGBasicScenePtr &scene, const OSGBasicScenePtr &undo,
                                                     const std::shared_ptr<OSGOpenGLContextMaster> &master) {
            return BaseOSGMediaItem::mediaItemForSegment<media_item_test::TexturedTestItem>(owner, master, scene, undo);
        })
    {
        item = std::dynamic_pointer_cast<BaseOSGMediaItem>(fixture.anyItem);
        manipulator = new TranslateScalePlaneDragger(item, fixture.scene);
        manipulator->setupDefaultGeometry(osg::Vec2f(40, 20), 1.0f);
    }
    static std::shared_ptr<BasicSegment> plainSegment()
    {
        auto segment = BasicSegment::segmentWithTimeRange(plat::MediaTimeRange::makeFromTimeToTime(
            plat::MediaTime::zero(), plat::MediaTime::makeWithSeconds(10, 600)));
        segment->setSize(ZephroSize::sizeWithPoints(QSizeF(40, 20), 1.0));
        return segment;
    }
    bool has(const osg::Node *node) const { return manipulator->isChild(node); }

    media_item_test::ItemTestProject fixture;
    std::shared_ptr<BaseOSGMediaItem> item;
    osg::ref_ptr<TranslateScalePlaneDragger> manipulator;
};

} // namespace

TEST(TranslateScalePlaneDragger, HandlesPresentByPermissionLockAndSize)
{
    ManipulatorFixture m;
    auto &t = *m.manipulator;
    EXPECT_TRUE(m.has(t.scaleHandles()));
    EXPECT_TRUE(m.has(t.rotateHandle()));
    EXPECT_TRUE(m.has(t.moveHandle()));
    EXPECT_EQ(t.currentScaleDragger(), t.scaleHandles());

    t.showOrHideDraggers(osg::Vec2f(99.9f, 300));
    EXPECT_FALSE(m.has(t.rotateHandle()));
    t.showOrHideDraggers(osg::Vec2f(100, 100));
    EXPECT_TRUE(m.has(t.rotateHandle()));
    t.showOrHideDraggers(osg::Vec2f(300, 99.9f));
    EXPECT_FALSE(m.has(t.rotateHandle()));

    // Locked: the outline stays, it does not move, nothing else is there.
    t.setLocked(true);
    EXPECT_TRUE(m.has(t.moveHandle()));
    EXPECT_FALSE(t.moveHandle()->draggingEnabled());
    EXPECT_FALSE(m.has(t.scaleHandles()));
    EXPECT_FALSE(m.has(t.rotateHandle()));
    t.showOrHideDraggers(osg::Vec2f(200, 200));
    EXPECT_FALSE(m.has(t.rotateHandle())) << "a locked item gets no rotate handle back by size";
    // Unlocked: scale and rotate handles return; size takes the rotate handle again.
    t.setLocked(false);
    EXPECT_TRUE(m.has(t.scaleHandles()));
    EXPECT_TRUE(m.has(t.rotateHandle()));
    EXPECT_TRUE(t.moveHandle()->draggingEnabled());
    t.showOrHideDraggers(osg::Vec2f(40, 20));
    EXPECT_FALSE(m.has(t.rotateHandle()));

    // A node hung elsewhere is left where it is.
    osg::ref_ptr<osg::Group> elsewhere = new osg::Group;
    osg::ref_ptr<osg::Node> stranger = new osg::Group;
    elsewhere->addChild(stranger.get());
    t.showOrHideChild(stranger.get(), false);
    EXPECT_EQ(stranger->getNumParents(), 1u);
    t.showOrHideChild(nullptr, true);
}

TEST(TranslateScalePlaneDragger, ASegmentThatMayNotTurnHasNoRotateHandle)
{
    auto live = QLXAVFRealtimeSamplerSegment::segmentWithTrackName(QStringLiteral("camera"),
                                                                   ZephroSize::sizeWithPixels(QSizeF(200, 150), 1.0));
    live->setAllowsRotation(false);
    live->setAllowsRescalling(false);
    ManipulatorFixture m(live);
    EXPECT_FALSE(m.has(m.manipulator->rotateHandle()));
    EXPECT_FALSE(m.has(m.manipulator->scaleHandles()));
    EXPECT_TRUE(m.has(m.manipulator->moveHandle()));
    m.manipulator->showOrHideDraggers(osg::Vec2f(200, 150));
    EXPECT_FALSE(m.has(m.manipulator->rotateHandle()));
}

TEST(TranslateScalePlaneDragger, PlacedOverTheItemAndEventsGoToTheHandleUnderThePointer)
{
    ManipulatorFixture m;
    auto &t = *m.manipulator;
    t.updateTransform(osg::Matrixd::translate(10, 0, 5), osg::Matrixd::rotate(osg::PI, osg::Y_AXIS),
                      osg::Vec2f(40, 20));
    const osg::Vec3d placed = osg::Vec3d(1, 0, 0) * t.moveHandle()->getMatrix();
    EXPECT_NEAR(placed.x(), 9, 1e-9) << "rotation first, then translation";
    EXPECT_NEAR(placed.z(), 5, 1e-9);
    EXPECT_EQ(t.rotateHandle()->getMatrix(), t.moveHandle()->getMatrix());
    EXPECT_EQ(t.scaleHandles()->getMatrix(), t.moveHandle()->getMatrix());
    t.updateTransform(osg::Matrixd::identity(), osg::Matrixd::identity(), osg::Vec2f(40, 20));
    t.showOrHideDraggers(osg::Vec2f(40, 20));

    osg::ref_ptr<ManipulatorCommandLog> scaled = new ManipulatorCommandLog;
    osg::ref_ptr<ManipulatorCommandLog> moved = new ManipulatorCommandLog;
    t.scaleHandles()->addDraggerCallback(scaled.get());
    t.moveHandle()->addDraggerCallback(moved.get());
    osg::ref_ptr<osg::Group> root = new osg::Group;
    root->addChild(&t);
    osg::ref_ptr<osgViewer::View> view = new osgViewer::View;
    view->getCamera()->setViewport(0, 0, 640, 480);
    view->getCamera()->setProjectionMatrixAsOrtho(-100, 100, -75, 75, 1, 2000);
    view->getCamera()->setViewMatrixAsLookAt(osg::Vec3d(0, -1000, 0), osg::Vec3d(), osg::Vec3d(0, 0, 1));
    view->setSceneData(root.get());
    FaceTheManipulatorCamera facing;
    root->accept(facing);

    const auto press = [&](osg::Vec2f at) {
        osg::ref_ptr<osgUtil::LineSegmentIntersector> picker = new osgUtil::LineSegmentIntersector(
            osgUtil::Intersector::WINDOW, at.x(), at.y());
        osgUtil::IntersectionVisitor visitor(picker.get());
        visitor.setTraversalMask(4);
        view->getCamera()->accept(visitor);
        if (picker->getIntersections().empty())
            return false;
        const auto &hit = *picker->getIntersections().begin();
        t.setIntersection(hit.nodePath, hit.getLocalIntersectPoint());
        osg::ref_ptr<osgGA::GUIEventAdapter> event = new osgGA::GUIEventAdapter;
        event->setEventType(osgGA::GUIEventAdapter::PUSH);
        event->setX(at.x());
        event->setY(at.y());
        return t.handle(*event, *view);
    };
    const auto follow = [&](osgGA::GUIEventAdapter::EventType type, osg::Vec2f at) {
        osg::ref_ptr<osgGA::GUIEventAdapter> event = new osgGA::GUIEventAdapter;
        event->setEventType(type);
        event->setX(at.x());
        event->setY(at.y());
        return t.handle(*event, *view);
    };

    // A corner, on the outline too, goes to the scale handles.
    ASSERT_TRUE(press(manipulatorWindow(20, -10)));
    EXPECT_TRUE(t.isActive());
    EXPECT_TRUE(follow(osgGA::GUIEventAdapter::DRAG, manipulatorWindow(30, -15)));
    EXPECT_TRUE(follow(osgGA::GUIEventAdapter::RELEASE, manipulatorWindow(30, -15)));
    EXPECT_FALSE(t.isActive());
    EXPECT_EQ(scaled->scales, 3);
    EXPECT_EQ(moved->moves, 0);
    EXPECT_FALSE(follow(osgGA::GUIEventAdapter::DRAG, manipulatorWindow(0, 0))) << "not active after the release";

    // Inside the item, away from the handles: the outline moves it.
    ASSERT_TRUE(press(manipulatorWindow(-11, -5)));
    EXPECT_TRUE(follow(osgGA::GUIEventAdapter::DRAG, manipulatorWindow(-6, -5)));
    EXPECT_TRUE(follow(osgGA::GUIEventAdapter::RELEASE, manipulatorWindow(-6, -5)));
    EXPECT_EQ(moved->moves, 3);

    // Locked: the press is taken (the pick was on the manipulator) but no
    // handle acts.
    t.setLocked(true);
    EXPECT_TRUE(press(manipulatorWindow(-11, -5)));
    follow(osgGA::GUIEventAdapter::DRAG, manipulatorWindow(10, 3));
    follow(osgGA::GUIEventAdapter::RELEASE, manipulatorWindow(10, 3));
    EXPECT_EQ(moved->moves, 3);
    root->removeChild(&t);

    EXPECT_TRUE(t.updateGeometryForCurrentScreen(2.0f, kHandleTypeStandard));
}

TEST(TranslateScalePlaneDragger, LinesAndArrowsSwitchToTheirOwnHandlesForGood)
{
    ManipulatorFixture m;
    auto &t = *m.manipulator;
    t.changeToUseScaleRotatePlaneDragger(true);
    ArrowCompositeDragger *arrow = t.lineAndArrowHandles();
    EXPECT_TRUE(t.usesLineAndArrowHandles());
    EXPECT_EQ(t.currentScaleDragger(), arrow);
    EXPECT_TRUE(m.has(arrow));
    EXPECT_FALSE(m.has(t.scaleHandles()));
    EXPECT_FALSE(m.has(t.rotateHandle()));
    EXPECT_TRUE(arrow->getUseVerticalEdgeDragger());
    t.showOrHideDraggers(osg::Vec2f(300, 300));
    EXPECT_FALSE(m.has(t.rotateHandle())) << "never a rotate handle after the switch";
    t.setLocked(true);
    EXPECT_FALSE(m.has(arrow));
    EXPECT_FALSE(arrow->enabled());
    t.setLocked(false);
    EXPECT_TRUE(m.has(arrow));
    EXPECT_FALSE(m.has(t.rotateHandle()));

    // The arrow's edge handles sit on the middles of the bottom and top edges.
    const osg::Matrixd turn = arrow->edgeDragger()->getMatrix();
    const osg::Vec3d bottom = arrow->edgeHandle(0)->getPosition() * turn;
    const osg::Vec3d top = arrow->edgeHandle(1)->getPosition() * turn;
    EXPECT_NEAR(bottom.z(), -10, 1e-6);
    EXPECT_NEAR(top.z(), 10, 1e-6);
    EXPECT_NEAR(top.x(), 0, 1e-6);
    arrow->setUseVerticalEdgeDragger(true);
    unsigned edges = 0;
    for (unsigned i = 0; i < arrow->getNumChildren(); ++i)
        edges += arrow->getChild(i) == arrow->edgeDragger() ? 1u : 0u;
    EXPECT_EQ(edges, 1u);

    // Dragging the top edge handle scales the height about the centre line.
    osg::ref_ptr<ManipulatorCommandLog> log = new ManipulatorCommandLog;
    arrow->addDraggerCallback(log.get());
    osg::ref_ptr<osg::Group> root = new osg::Group;
    root->addChild(arrow);
    osg::ref_ptr<osgViewer::View> view = new osgViewer::View;
    view->getCamera()->setViewport(0, 0, 640, 480);
    view->getCamera()->setProjectionMatrixAsOrtho(-100, 100, -75, 75, 1, 2000);
    view->getCamera()->setViewMatrixAsLookAt(osg::Vec3d(0, -1000, 0), osg::Vec3d(), osg::Vec3d(0, 0, 1));
    view->setSceneData(root.get());
    FaceTheManipulatorCamera facing;
    root->accept(facing);
    osgManipulator::PointerInfo pointer;
    const auto send = [&](osgGA::GUIEventAdapter::EventType type, osg::Vec2f at) {
        if (type == osgGA::GUIEventAdapter::PUSH) {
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
        return arrow->handle(pointer, *event, *view);
    };
    ASSERT_TRUE(send(osgGA::GUIEventAdapter::PUSH, manipulatorWindow(0, 10)));
    EXPECT_TRUE(send(osgGA::GUIEventAdapter::DRAG, manipulatorWindow(0, 20)));
    EXPECT_TRUE(send(osgGA::GUIEventAdapter::RELEASE, manipulatorWindow(0, 20)));
    EXPECT_GE(log->edgeScales, 2);
    EXPECT_NEAR(log->lastEdgeCentre, 0, 1e-9);
    EXPECT_EQ(log->scales, 0);

    // A locked arrow answers false to everything.
    arrow->setEnabled(false);
    EXPECT_FALSE(send(osgGA::GUIEventAdapter::PUSH, manipulatorWindow(20, 0)));
    EXPECT_TRUE(arrow->updateGeometryForCurrentScreen(2.0f, kHandleTypeStandard));
}

TEST(TranslateScalePlaneDragger, ALineHasNoEdgeHandles)
{
    ManipulatorFixture m;
    m.manipulator->changeToUseScaleRotatePlaneDragger(false);
    EXPECT_FALSE(m.manipulator->lineAndArrowHandles()->getUseVerticalEdgeDragger());
    m.manipulator->lineAndArrowHandles()->setUseVerticalEdgeDragger(false);
    EXPECT_FALSE(m.manipulator->lineAndArrowHandles()->getUseVerticalEdgeDragger());
}

TEST(TranslateScalePlaneDragger, AnItemsOwnHandlesMoveItThroughItsCallbacks)
{
    auto segment = ManipulatorFixture::plainSegment();
    media_item_test::ItemTestProject fixture(segment, [](const std::shared_ptr<BasicSegment> &owner,
                                                         const OSGBasicScenePtr &scene, const OSGBasicScenePtr &undo,
                                                         const std::shared_ptr<OSGOpenGLContextMaster> &master) {
        return BaseOSGMediaItem::mediaItemForSegment<media_item_test::TexturedTestItem>(owner, master, scene, undo);
    });
    const auto item = std::dynamic_pointer_cast<BaseOSGMediaItem>(fixture.anyItem);
    ASSERT_TRUE(item);
    auto *handles = dynamic_cast<TranslateScalePlaneDragger *>(item->getDragger());
    ASSERT_TRUE(handles) << "the item made its manipulator";
    segment->select();
    item->makeObjectSelectedInOSG();

    osg::ref_ptr<osgViewer::View> view = new osgViewer::View;
    view->getCamera()->setViewport(0, 0, 640, 480);
    view->getCamera()->setProjectionMatrixAsOrtho(-100, 100, -75, 75, 1, 2000);
    view->getCamera()->setViewMatrixAsLookAt(osg::Vec3d(0, -1000, 0), osg::Vec3d(), osg::Vec3d(0, 0, 1));
    view->setSceneData(item->root());
    FaceTheManipulatorCamera facing;
    item->root()->accept(facing);
    const auto event = [&](osgGA::GUIEventAdapter::EventType type, osg::Vec2f at) {
        osg::ref_ptr<osgGA::GUIEventAdapter> e = new osgGA::GUIEventAdapter;
        e->setEventType(type);
        e->setX(at.x());
        e->setY(at.y());
        return handles->handle(*e, *view);
    };
    const osg::Vec2f grab = manipulatorWindow(-11, -5);
    osg::ref_ptr<osgUtil::LineSegmentIntersector> picker = new osgUtil::LineSegmentIntersector(
        osgUtil::Intersector::WINDOW, grab.x(), grab.y());
    osgUtil::IntersectionVisitor visitor(picker.get());
    visitor.setTraversalMask(4);
    view->getCamera()->accept(visitor);
    // The scene's picker hands the manipulator the first hit on its handles.
    const osgUtil::LineSegmentIntersector::Intersection *onHandles = nullptr;
    for (const auto &hit : picker->getIntersections())
        if (!onHandles && std::find(hit.nodePath.begin(), hit.nodePath.end(), handles) != hit.nodePath.end())
            onHandles = &hit;
    ASSERT_TRUE(onHandles) << "the selected item's handles are picked";
    handles->setIntersection(onHandles->nodePath, onHandles->getLocalIntersectPoint());
    const double before = segment->translation()->x();
    ASSERT_TRUE(event(osgGA::GUIEventAdapter::PUSH, grab));
    EXPECT_TRUE(event(osgGA::GUIEventAdapter::DRAG, manipulatorWindow(-1, -5)));
    EXPECT_TRUE(event(osgGA::GUIEventAdapter::RELEASE, manipulatorWindow(-1, -5)));
    EXPECT_NEAR(segment->translation()->x(), before + 10, 1e-4);
}
