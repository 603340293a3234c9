#include "QLXSharedEditing/Source/Model/LineSegment.h"
#include "QLXSharedEditing/Source/OSG/Categories/QLXVector3OSG.h"
#include "QLXSharedEditing/Source/OSG/Draggers/LineDragger.h"

#include "QLXSharedModern/Vector/QLXVector3.h"

#include <osgManipulator/Command>

#include <gtest/gtest.h>

namespace {

std::shared_ptr<Line> threePointLine()
{
    auto line = std::make_shared<Line>();
    line->addPoint(QLXVector3::vectorWithX(0, 0, 0));
    line->addPoint(QLXVector3::vectorWithX(10, 0, 5));
    line->addPoint(QLXVector3::vectorWithX(30, 0, 10));
    return line;
}

osg::ref_ptr<osgManipulator::TranslateInPlaneCommand> lineCommand(osgManipulator::MotionCommand::Stage stage,
                                                                  const osg::Vec3d &offset = {})
{
    osg::ref_ptr<osgManipulator::TranslateInPlaneCommand> command = new osgManipulator::TranslateInPlaneCommand(
        osg::Plane(0, 1, 0, 0));
    command->setStage(stage);
    command->setTranslation(offset);
    return command;
}

osg::Vec3f linePoint(const Line &line, unsigned index) { return QLXVector3OSG::asOSGVec3(*line.pointAtIndex(index)); }

} // namespace

TEST(LineDragger, HandlesSitOnTheEndPointsJoinedByALine)
{
    osg::ref_ptr<LineDragger> dragger = new LineDragger;
    dragger->setupDefaultGeometry(1.0f);
    EXPECT_EQ(dragger->firstPointHandle()->handleGroup()->getName(), "Simple Single Node Handle");
    // Without a provider nothing moves and no line is drawn.
    dragger->updateGeometry();
    EXPECT_EQ(dragger->firstPointHandle()->getMatrix().getTrans(), osg::Vec3d());
    EXPECT_FALSE(dragger->line()->getVertexArray());

    const auto line = threePointLine();
    dragger->setLineProvider(line);
    EXPECT_EQ(dragger->firstPointHandle()->getMatrix().getTrans(), osg::Vec3d(0, 0, 0));
    EXPECT_EQ(dragger->lastPointHandle()->getMatrix().getTrans(), osg::Vec3d(30, 0, 10));
    const auto *vertices = dynamic_cast<const osg::Vec3Array *>(dragger->line()->getVertexArray());
    ASSERT_TRUE(vertices && vertices->size() == 2);
    EXPECT_EQ((*vertices)[1], osg::Vec3f(30, 0, 10));
    const auto *shadow = dynamic_cast<const osg::Vec4Array *>(dragger->lineShadow()->getColorArray());
    ASSERT_TRUE(shadow && shadow->size() == 2);
    EXPECT_EQ((*shadow)[0], osg::Vec4(0, 1, 0, 0.5f));
    EXPECT_EQ((*shadow)[1], osg::Vec4(1, 0, 0, 0.5f));
    EXPECT_EQ(dragger->line()->getNumPrimitiveSets(), 1u);
    EXPECT_TRUE(dragger->updateGeometryForCurrentScreen(2.0f, kHandleTypeStandard));
}

TEST(LineDragger, ADragMovesItsPointFromWhereItWasAtTheStart)
{
    osg::ref_ptr<LineDragger> dragger = new LineDragger;
    dragger->setupDefaultGeometry(1.0f);
    const auto line = threePointLine();
    dragger->setLineProvider(line);

    const auto moveSecond = dragger->createHandler(1);
    moveSecond(*lineCommand(osgManipulator::MotionCommand::START));
    moveSecond(*lineCommand(osgManipulator::MotionCommand::MOVE, {4, 0, 2}));
    moveSecond(*lineCommand(osgManipulator::MotionCommand::MOVE, {10, 0, 5}));
    EXPECT_EQ(linePoint(*line, 1), osg::Vec3f(20, 0, 10)) << "from the start, not accumulated";

    // A movement before any start for that point changes nothing.
    const auto moveThird = dragger->createHandler(2);
    moveThird(*lineCommand(osgManipulator::MotionCommand::MOVE, {10, 0, 5}));
    EXPECT_EQ(linePoint(*line, 2), osg::Vec3f(30, 0, 10));

    // Through the handles' callbacks: both end points follow a forwarded drag.
    dragger->setUndoSupport(nullptr, QStringLiteral("Move Point"));
    dragger->forwardMotionCommandToAllPoints(*lineCommand(osgManipulator::MotionCommand::START));
    dragger->forwardMotionCommandToAllPoints(*lineCommand(osgManipulator::MotionCommand::MOVE, {1, 0, 1}));
    EXPECT_EQ(linePoint(*line, 0), osg::Vec3f(1, 0, 1));
    EXPECT_EQ(linePoint(*line, 1), osg::Vec3f(21, 0, 11));
}
