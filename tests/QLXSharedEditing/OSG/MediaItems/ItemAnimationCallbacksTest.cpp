// The item-bound animation callbacks on a real scene's items, driven by
// update traversals whose simulation time is the playhead: a touch path
// plays in the gesture segment's time, stretched to the segment and
// following its moves without being rebuilt; other items play their path
// unscaled from the segment's start; block callbacks run their blocks and
// traverse; the block dragger callback keeps one undo step per drag.
#include "MediaItemTestScene.h"

#include "tests/QLXSharedEditing/Gestures/GestureDataFolder.h"

#include "QLXSharedEditing/Source/Model/GestureSegment.h"
#include "QLXSharedEditing/Source/OSG/Callbacks/AnimationTimelineUpdateCallback.h"
#include "QLXSharedEditing/Source/OSG/Callbacks/BlockUpdateCallback.h"
#include "QLXSharedEditing/Source/OSG/Callbacks/UpdateCallbackForOSGMediaItem.h"
#include "QLXSharedEditing/Source/OSG/PointerToNSObject.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueue.h"

#include "Platform/Foundation/UndoManager.h"

#include <osg/FrameStamp>
#include <osg/MatrixTransform>
#include <osgManipulator/Command>
#include <osgUtil/UpdateVisitor>

#include <gtest/gtest.h>

#include <cfloat>

using namespace media_item_test;

namespace {

// One update traversal of `node` at playhead `seconds`.
void animationUpdateAt(osg::Node &node, double seconds)
{
    osg::ref_ptr<osg::FrameStamp> stamp = new osg::FrameStamp;
    stamp->setSimulationTime(seconds);
    osg::ref_ptr<osgUtil::UpdateVisitor> visitor = new osgUtil::UpdateVisitor;
    visitor->setFrameStamp(stamp.get());
    node.accept(*visitor);
}

// x moves from 0 to 20 over the path's 2 s.
osg::AnimationPath *animationTestPath()
{
    auto *path = new osg::AnimationPath;
    path->setLoopMode(osg::AnimationPath::NO_LOOPING);
    path->insert(0.0, osg::AnimationPath::ControlPoint(osg::Vec3d(0, 0, 0)));
    path->insert(2.0, osg::AnimationPath::ControlPoint(osg::Vec3d(20, 0, 0)));
    return path;
}

// A touch gesture lasting `seconds`.
GesturePtr animationTestGesture(double seconds)
{
    const QString view = QStringLiteral("{{0, 0}, {1000, 1000}}");
    return Gesture::gestureFromRecordedData(
        {QVariantMap {{QStringLiteral("t"), 0.0},
                      {QStringLiteral("loc"), QStringList {QStringLiteral("{10, 10}")}},
                      {QStringLiteral("viewSize"), view}},
         QVariantMap {{QStringLiteral("t"), seconds},
                      {QStringLiteral("loc"), QStringList {QStringLiteral("{110, 110}")}},
                      {QStringLiteral("viewSize"), view}}},
        QStringLiteral("Stroke"));
}

OSGCustomItemFactory::Factory animationTestFactory()
{
    return [](const std::shared_ptr<BasicSegment> &owner, const OSGBasicScenePtr &scene, const OSGBasicScenePtr &undo,
              const std::shared_ptr<OSGOpenGLContextMaster> &master) {
        return BaseOSGMediaItem::mediaItemForSegment<TexturedTestItem>(owner, master, scene, undo);
    };
}

class ItemAnimationCallbacksTest : public GestureDataFolderTest
{
protected:
    void TearDown() override
    {
        GestureDataFolderTest::TearDown();
        RedrawQueue::defaultRedrawQueue()->drainAllPendingOperationsAndRemoveAllObservers();
    }
    static double xOf(const osg::MatrixTransform &node) { return node.getMatrix().getTrans().x(); }
};

plat::MediaTime animationSeconds(double s) { return plat::MediaTime::makeWithSeconds(s, 600); }

} // namespace

TEST_F(ItemAnimationCallbacksTest, TouchPathPlaysInTheGestureSegmentsTime)
{
    const GesturePtr gesture = animationTestGesture(2.0);
    ASSERT_TRUE(gesture);
    ASSERT_DOUBLE_EQ(gesture->duration(), 2.0);
    // From 1 s for 4 s (the fixture's scene is synchronised at 2 s).
    auto segment = GestureSegment::gestureSegmentAtStartTime(animationSeconds(1), gesture);
    ASSERT_TRUE(segment->setTargetDuration(animationSeconds(4)));
    ItemTestProject fixture(segment, animationTestFactory());
    const auto item = std::dynamic_pointer_cast<BaseOSGMediaItem>(fixture.anyItem);
    ASSERT_TRUE(item);

    osg::ref_ptr<MotionAnimationPathCallback> callback = new MotionAnimationPathCallback(animationTestPath(), 0.0, 1.0,
                                                                                         item);
    EXPECT_DOUBLE_EQ(callback->getTargetTimeMultplier(), 2.0);
    EXPECT_DOUBLE_EQ(callback->getTargetTimeRangeOffsetForSegment(), 1.0);
    osg::ref_ptr<osg::MatrixTransform> touch = new osg::MatrixTransform;
    touch->setUpdateCallback(callback.get());

    const struct
    {
        double playhead;
        double x;
    } stretched[] = {{1.0, 0.0}, {2.0, 5.0}, {3.0, 10.0}, {5.0, 20.0}};
    for (const auto &c : stretched) {
        animationUpdateAt(*touch, c.playhead);
        EXPECT_NEAR(xOf(*touch), c.x, 1e-6) << "playhead " << c.playhead;
    }
    EXPECT_DOUBLE_EQ(callback->getAnimationTime(), 2.0);

    // Moved later and stretched further: followed at the next frame.
    plat::ErrorPtr error;
    ASSERT_TRUE(segment->setTargetTimeRange(plat::MediaTimeRange(animationSeconds(5), animationSeconds(4)), &error))
        << error->localizedDescription().toStdString();
    animationUpdateAt(*touch, 6.0);
    EXPECT_NEAR(xOf(*touch), 5.0, 1e-6);
    ASSERT_TRUE(segment->setTargetDuration(animationSeconds(8)));
    animationUpdateAt(*touch, 9.0);
    EXPECT_NEAR(xOf(*touch), 10.0, 1e-6);

    // A traversal without a frame stamp leaves the touch where it is.
    osg::ref_ptr<osgUtil::UpdateVisitor> unstamped = new osgUtil::UpdateVisitor;
    touch->accept(*unstamped);
    EXPECT_NEAR(xOf(*touch), 10.0, 1e-6);
}

TEST_F(ItemAnimationCallbacksTest, OtherItemsPlayTheirPathUnscaledAndGoneItemsAsIs)
{
    auto segment = BasicSegment::segmentWithTimeRange(
        plat::MediaTimeRange::makeFromTimeToTime(animationSeconds(1), animationSeconds(9)));
    ItemTestProject fixture(segment, animationTestFactory());
    auto item = std::dynamic_pointer_cast<BaseOSGMediaItem>(fixture.anyItem);
    ASSERT_TRUE(item);
    osg::ref_ptr<MotionAnimationPathCallback> callback = new MotionAnimationPathCallback(animationTestPath(), 0.0, 1.0,
                                                                                         item);
    EXPECT_DOUBLE_EQ(callback->getTargetTimeMultplier(), 1.0);
    osg::ref_ptr<osg::MatrixTransform> node = new osg::MatrixTransform;
    node->setUpdateCallback(callback.get());
    animationUpdateAt(*node, 2.5);
    EXPECT_NEAR(xOf(*node), 15.0, 1e-6);

    // The base conversion: target over source duration, start in seconds.
    osg::ref_ptr<UpdateCallbackForOSGMediaItem> plain = new UpdateCallbackForOSGMediaItem(item);
    EXPECT_DOUBLE_EQ(plain->getTargetTimeRangeOffsetForSegment(), 1.0);
    EXPECT_DOUBLE_EQ(plain->getTargetTimeMultplier(), 1.0);
    EXPECT_STREQ(plain->className(), "UpdateCallbackForOSGMediaItem");
    EXPECT_STREQ(plain->libraryName(), "qlx");
    osg::ref_ptr<UpdateCallbackForOSGMediaItem> copy = dynamic_cast<UpdateCallbackForOSGMediaItem *>(
        plain->clone(osg::CopyOp::SHALLOW_COPY));
    ASSERT_TRUE(copy);
    EXPECT_FALSE(copy->item()) << "a copy is made without the item";

    // Once the item is gone: no scaling, no offset.
    fixture.scene->cleanUp();
    fixture.scene.reset();
    fixture.anyItem.reset();
    item.reset();
    EXPECT_FALSE(callback->item());
    EXPECT_DOUBLE_EQ(plain->getTargetTimeMultplier(), 1.0);
    EXPECT_DOUBLE_EQ(plain->getTargetTimeRangeOffsetForSegment(), 0.0);
    animationUpdateAt(*node, 0.5);
    EXPECT_NEAR(xOf(*node), 5.0, 1e-6);

    callback->reset();
    EXPECT_DOUBLE_EQ(callback->firstTime(), 0.0);
    EXPECT_DOUBLE_EQ(callback->pauseTime(), DBL_MAX);
}

TEST_F(ItemAnimationCallbacksTest, BlockAndTimelineCallbacksTraverse)
{
    // A child whose own update callback counts the traversals that reach it.
    int childUpdates = 0;
    osg::ref_ptr<osg::Group> child = new osg::Group;
    child->setUpdateCallback(new BlockUpdateCallback([&](osg::Node *node, osg::NodeVisitor *visitor) {
        EXPECT_EQ(node, child.get());
        EXPECT_TRUE(visitor && visitor->getFrameStamp());
        ++childUpdates;
    }));
    osg::ref_ptr<osg::Group> root = new osg::Group;
    root->addChild(child.get());

    root->setUpdateCallback(new BlockUpdateCallback(nullptr)); // no block: only traverses
    animationUpdateAt(*root, 1.0);
    EXPECT_EQ(childUpdates, 1);

    // User data that is not a wrapped timeline: only traversed.
    root->setUpdateCallback(new AnimationTimelineUpdateCallback(nullptr));
    root->setUserData(new PointerToNSObject(std::make_shared<QString>(QStringLiteral("not a timeline"))));
    animationUpdateAt(*root, 2.0);
    root->setUserData(nullptr);
    animationUpdateAt(*root, 3.0);
    EXPECT_EQ(childUpdates, 3);
}

TEST_F(ItemAnimationCallbacksTest, BlockDraggerCallbackKeepsOneUndoStepPerDragAndAlwaysRunsItsBlock)
{
    auto segment = BasicSegment::segmentWithTimeRange(
        plat::MediaTimeRange::makeFromTimeToTime(animationSeconds(0), animationSeconds(10)));
    segment->setName(QStringLiteral("line"));
    ItemTestProject fixture(segment, animationTestFactory());
    const auto undo = std::make_shared<plat::UndoManager>();
    fixture.project->setUndoManager(undo);
    segment->select();
    undo->removeAllActions();

    std::vector<osgManipulator::MotionCommand::Stage> seen;
    osg::ref_ptr<BlockDraggerTransformCallback> callback = new BlockDraggerTransformCallback(
        fixture.scene, QStringLiteral("Lengthen"),
        [&](const osgManipulator::MotionCommand &command) { seen.push_back(command.getStage()); });
    const auto send = [&](osgManipulator::MotionCommand::Stage stage) {
        osg::ref_ptr<osgManipulator::TranslateInLineCommand> command = new osgManipulator::TranslateInLineCommand;
        command->setStage(stage);
        return callback->receive(*command);
    };
    // A click without movement: no step. (No transform is attached, so the
    // scene-graph base answers false to every command.)
    send(osgManipulator::MotionCommand::START);
    send(osgManipulator::MotionCommand::FINISH);
    EXPECT_FALSE(undo->canUndo());
    // Two drags: two steps, each named after the action.
    for (int drag = 0; drag < 2; ++drag) {
        send(osgManipulator::MotionCommand::START);
        send(osgManipulator::MotionCommand::MOVE);
        send(osgManipulator::MotionCommand::MOVE);
        send(osgManipulator::MotionCommand::FINISH);
    }
    EXPECT_EQ(seen.size(), 10u);
    ASSERT_TRUE(undo->canUndo());
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Lengthen"));
    undo->undo();
    EXPECT_TRUE(undo->canUndo());
    undo->undo();
    EXPECT_FALSE(undo->canUndo());

    // The undo target gone: false, nothing registered, the block still runs.
    osg::ref_ptr<BlockDraggerTransformCallback> orphan = new BlockDraggerTransformCallback(
        nullptr, QStringLiteral("Lengthen"),
        [&](const osgManipulator::MotionCommand &command) { seen.push_back(command.getStage()); });
    osg::ref_ptr<osgManipulator::TranslateInLineCommand> move = new osgManipulator::TranslateInLineCommand;
    move->setStage(osgManipulator::MotionCommand::MOVE);
    EXPECT_FALSE(orphan->receive(*move));
    EXPECT_EQ(seen.size(), 11u);
    EXPECT_FALSE(undo->canUndo());
}
