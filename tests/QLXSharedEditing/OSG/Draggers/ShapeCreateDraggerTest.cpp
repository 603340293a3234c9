// The creation dragger placed at a clicked point (10, 5) of the X-Z plane,
// seen by a camera at one window pixel a unit (window = (x + 320, z + 240)),
// fed events through its event entry with the pick the scene records.
#include "QLXSharedEditing/Source/OSG/Draggers/ShapeCreateDragger.h"

#include <osgManipulator/Command>
#include <osgViewer/View>

#include <gtest/gtest.h>

namespace {

class CreationCommandLog : public osgManipulator::DraggerCallback
{
public:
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

} // namespace

TEST(ShapeCreateDragger, ReportsTheSpannedRectanglesExtentAndCentre)
{
    osg::ref_ptr<ShapeCreateDragger> creation = new ShapeCreateDragger(0.0f);
    creation->setMatrix(osg::Matrixd::translate(10, 0, 5));
    osg::ref_ptr<CreationCommandLog> log = new CreationCommandLog;
    creation->addDraggerCallback(log.get());
    osg::ref_ptr<osg::Group> root = new osg::Group;
    root->addChild(creation.get());
    osg::ref_ptr<osgViewer::View> view = new osgViewer::View;
    view->getCamera()->setViewport(0, 0, 640, 480);
    view->getCamera()->setProjectionMatrixAsOrtho(-320, 320, -240, 240, 1, 2000);
    view->getCamera()->setViewMatrixAsLookAt(osg::Vec3d(0, -1000, 0), osg::Vec3d(), osg::Vec3d(0, 0, 1));
    view->setSceneData(root.get());
    const auto send = [&](osgGA::GUIEventAdapter::EventType type, float x, float z) {
        osg::ref_ptr<osgGA::GUIEventAdapter> event = new osgGA::GUIEventAdapter;
        event->setEventType(type);
        event->setX(x + 320);
        event->setY(z + 240);
        return creation->handle(*event, *view);
    };

    EXPECT_FALSE(send(osgGA::GUIEventAdapter::DRAG, 50, 50)) << "not active before a press";
    // A pick elsewhere does not activate it.
    creation->setIntersection(osg::NodePath {root.get()}, osg::Vec3f());
    EXPECT_FALSE(send(osgGA::GUIEventAdapter::PUSH, 10, 5));
    EXPECT_FALSE(creation->isActive());

    creation->setIntersection(osg::NodePath {root.get(), creation.get()}, osg::Vec3f());
    ASSERT_TRUE(send(osgGA::GUIEventAdapter::PUSH, 10, 5));
    EXPECT_TRUE(creation->isActive());
    EXPECT_TRUE(send(osgGA::GUIEventAdapter::DRAG, 110, -45));
    EXPECT_TRUE(send(osgGA::GUIEventAdapter::DRAG, 210, -95));
    ASSERT_EQ(log->stages.size(), 3u);
    EXPECT_EQ(log->stages[0], osgManipulator::MotionCommand::START);
    EXPECT_NEAR(log->scales[2].x(), 200, 1e-3);
    EXPECT_NEAR(log->scales[2].y(), -100, 1e-3);
    EXPECT_NEAR(log->centres[2].x(), 100, 1e-3);
    EXPECT_NEAR(log->centres[2].y(), -50, 1e-3);
    EXPECT_NEAR(creation->endHandle()->getPosition().x(), 200, 1e-3);
    EXPECT_NEAR(creation->startHandle()->getPosition().x(), 0, 1e-3);
    // Back over the clicked point: no extent.
    EXPECT_TRUE(send(osgGA::GUIEventAdapter::DRAG, 10, 5));
    EXPECT_NEAR(log->scales.back().x(), 0, 1e-3);
    EXPECT_NEAR(log->scales.back().y(), 0, 1e-3);
    EXPECT_TRUE(send(osgGA::GUIEventAdapter::RELEASE, 10, 5));
    EXPECT_EQ(log->stages.back(), osgManipulator::MotionCommand::FINISH);
    EXPECT_FALSE(creation->isActive());
    EXPECT_FALSE(send(osgGA::GUIEventAdapter::DRAG, 50, 50)) << "inactive after the release";
}
