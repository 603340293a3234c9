// The handles' callbacks fed synthetic START / MOVE / FINISH commands on a
// real scene: moving several items as one undo step that restores them
// exactly, locked and unselected items left alone, rotating back exactly,
// the single-item setting, a crop area not rotated, a line turned and
// lengthened about its anchor, and corners and edges resized about the
// opposite handle, read back from the item's transforms.
#include "MediaItemTestScene.h"

#include "QLXSharedEditing/Source/Mapping/UserInterfaceState.h"
#include "QLXSharedEditing/Source/Model/CropAreaSegment.h"
#include "QLXSharedEditing/Source/OSG/Media Items/DraggerRotateCallback.h"
#include "QLXSharedEditing/Source/OSG/Draggers/TranslateScalePlaneDragger.h"
#include "QLXSharedEditing/Source/OSG/Media Items/DraggerScaleCallback.h"
#include "QLXSharedEditing/Source/OSG/Media Items/DraggerScaleRotateCallback.h"
#include "QLXSharedEditing/Source/OSG/Media Items/ShapeCreationDraggerCallbacks.h"
#include "QLXSharedEditing/Source/OSG/Media Items/DraggerTranslateCallback.h"

#include "QLXSharedModern/Vector/QLXVector3.h"

#include "Platform/Foundation/UndoManager.h"

#include <osg/Plane>

#include <gtest/gtest.h>

using namespace media_item_test;

namespace {

using Stage = osgManipulator::MotionCommand::Stage;

// A project of four items (a, b, c, d) with an undo manager.
struct CallbackTestScene
{
    CallbackTestScene()
    {
        project = Project::project();
        project->setProjectCanvasSize(ZephroSize::sizeWithPixels(QSizeF(64, 48), 1.0), false);
        project->setUndoManager(undo);
        for (const char *name : {"a", "b", "c", "d"}) {
            auto segment = BasicSegment::segmentWithTimeRange(plat::MediaTimeRange::makeFromTimeToTime(
                plat::MediaTime::zero(), plat::MediaTime::makeWithSeconds(10, 600)));
            segment->setName(QString::fromLatin1(name));
            segment->setSize(ZephroSize::sizeWithPoints(QSizeF(32, 24), 1.0));
            segment->setTranslation(QLXVector3::vectorWithX(segments.size() * 3.5, 0, -1.25));
            segment->setDraggerRotation(QLXVector3::vectorWithX(0, 10.0 * segments.size(), 0));
            project->addSegment(segment);
            segments.push_back(segment);
        }
        scene = OSGBasicScene::initWithProject<RecordingTestScene>(project, nullptr);
        scene->registerOSGItemFactoryFor<BasicSegment>(
            nullptr, [](const std::shared_ptr<BasicSegment> &owner, const OSGBasicScenePtr &owningScene,
                        const OSGBasicScenePtr &undoTarget, const std::shared_ptr<OSGOpenGLContextMaster> &master) {
                return BaseOSGMediaItem::mediaItemForSegment<TexturedTestItem>(owner, master, owningScene, undoTarget);
            });
        scene->synchronizeWithOpenSceneGraphAtTime(plat::MediaTime::makeWithSeconds(2, 600));
        for (const auto &segment : segments)
            items.push_back(std::dynamic_pointer_cast<BaseOSGMediaItem>(scene->findOSGMediaItemForSegment(segment)));
        undo->removeAllActions();
    }
    ~CallbackTestScene() { scene->cleanUp(); }

    std::shared_ptr<plat::UndoManager> undo = std::make_shared<plat::UndoManager>();
    std::shared_ptr<Project> project;
    std::vector<std::shared_ptr<BasicSegment>> segments;
    std::shared_ptr<RecordingTestScene> scene;
    std::vector<std::shared_ptr<BaseOSGMediaItem>> items;
};

osg::Vec3d callbackTestVector(const std::shared_ptr<QLXVector3> &vector)
{
    return osg::Vec3d(vector->x(), vector->y(), vector->z());
}

template <class Command> osg::ref_ptr<Command> callbackTestCommand(Stage stage)
{
    osg::ref_ptr<Command> command = new Command;
    command->setStage(stage);
    return command;
}

osg::ref_ptr<osgManipulator::TranslateInPlaneCommand> callbackTestMove(Stage stage, const osg::Vec3d &offset)
{
    osg::ref_ptr<osgManipulator::TranslateInPlaneCommand> command = new osgManipulator::TranslateInPlaneCommand(
        osg::Plane(0, 1, 0, 0));
    command->setStage(stage);
    command->setTranslation(offset);
    return command;
}

} // namespace

TEST(DraggerCallbacks, MovingSelectedItemsIsOneUndoStepThatRestoresThem)
{
    CallbackTestScene fixture;
    ASSERT_EQ(fixture.items.size(), 4u);
    auto &s = fixture.segments;
    s[0]->select();
    s[1]->select();
    s[2]->select();
    s[2]->setLocked(true);
    fixture.undo->removeAllActions();
    std::vector<osg::Vec3d> before;
    for (const auto &segment : s)
        before.push_back(callbackTestVector(segment->translation()));
    osg::ref_ptr<DraggerTranslateCallback> move = new DraggerTranslateCallback(fixture.items[0], fixture.scene);
    EXPECT_EQ(move->undoActionName(), QStringLiteral("Move"));

    // A press and release without movement: nothing changes, nothing to undo.
    EXPECT_TRUE(move->receive(*callbackTestMove(osgManipulator::MotionCommand::START, {})));
    EXPECT_FALSE(move->receive(*callbackTestMove(osgManipulator::MotionCommand::FINISH, {})));
    EXPECT_FALSE(fixture.undo->canUndo());

    EXPECT_TRUE(move->receive(*callbackTestMove(osgManipulator::MotionCommand::START, {})));
    EXPECT_TRUE(move->receive(*callbackTestMove(osgManipulator::MotionCommand::MOVE, {10, 0, 5})));
    EXPECT_TRUE(move->receive(*callbackTestMove(osgManipulator::MotionCommand::MOVE, {20.25, 0, -4.5})));
    EXPECT_FALSE(move->receive(*callbackTestMove(osgManipulator::MotionCommand::FINISH, {})));
    EXPECT_EQ(callbackTestVector(s[0]->translation()), before[0] + osg::Vec3d(20.25, 0, -4.5));
    EXPECT_EQ(callbackTestVector(s[1]->translation()), before[1] + osg::Vec3d(20.25, 0, -4.5));
    EXPECT_EQ(callbackTestVector(s[2]->translation()), before[2]); // locked
    EXPECT_EQ(callbackTestVector(s[3]->translation()), before[3]); // not selected
    // The items followed.
    EXPECT_EQ(fixture.items[1]->translateTransform()->getMatrix().getTrans(), before[1] + osg::Vec3d(20.25, 0, -4.5));

    ASSERT_TRUE(fixture.undo->canUndo());
    EXPECT_EQ(fixture.undo->undoActionName(), QStringLiteral("Move"));
    fixture.undo->undo();
    for (std::size_t i = 0; i < s.size(); ++i)
        EXPECT_EQ(callbackTestVector(s[i]->translation()), before[i]) << i;
    EXPECT_FALSE(fixture.undo->canUndo());

    // Two drags, two steps.
    for (int drag = 0; drag < 2; ++drag) {
        move->receive(*callbackTestMove(osgManipulator::MotionCommand::START, {}));
        move->receive(*callbackTestMove(osgManipulator::MotionCommand::MOVE, {1, 0, 1}));
        move->receive(*callbackTestMove(osgManipulator::MotionCommand::FINISH, {}));
    }
    fixture.undo->undo();
    EXPECT_TRUE(fixture.undo->canUndo());
    fixture.undo->undo();
    EXPECT_EQ(callbackTestVector(s[0]->translation()), before[0]);
}

TEST(DraggerCallbacks, RotationReturnsExactlyAndFollowsTheSingleItemSetting)
{
    CallbackTestScene fixture;
    auto &s = fixture.segments;
    s[0]->select();
    s[1]->select();
    osg::ref_ptr<DraggerRotateCallback> rotate = new DraggerRotateCallback(fixture.items[0], fixture.scene);
    const double a0 = s[0]->draggerRotation()->y();
    const double b0 = s[1]->draggerRotation()->y();
    auto turn = [&](Stage stage, double radians) {
        auto command = callbackTestCommand<osgManipulator::Scale1DCommand>(stage);
        command->setScale(radians);
        return rotate->receive(*command);
    };
    EXPECT_TRUE(turn(osgManipulator::MotionCommand::START, 0));
    EXPECT_TRUE(turn(osgManipulator::MotionCommand::MOVE, 3.141592653589793 / 2));
    EXPECT_DOUBLE_EQ(s[0]->draggerRotation()->y(), a0 + 90.0);
    EXPECT_DOUBLE_EQ(s[1]->draggerRotation()->y(), b0 + 90.0);
    EXPECT_DOUBLE_EQ(s[2]->draggerRotation()->y(), 20.0);
    EXPECT_TRUE(turn(osgManipulator::MotionCommand::MOVE, 0.0));
    EXPECT_EQ(s[0]->draggerRotation()->y(), a0);
    EXPECT_EQ(s[1]->draggerRotation()->y(), b0);
    EXPECT_FALSE(turn(osgManipulator::MotionCommand::FINISH, 0.0));
    EXPECT_EQ(fixture.undo->undoActionName(), QStringLiteral("Rotate"));

    // Actions on a single item: only the dragged item turns.
    fixture.scene->setMulitipleSelectionActionsAppliesToSingleItem(true);
    turn(osgManipulator::MotionCommand::START, 0);
    turn(osgManipulator::MotionCommand::MOVE, 0.5);
    EXPECT_NEAR(s[0]->draggerRotation()->y(), a0 + 0.5 * 180 / 3.141592653589793, 1e-9);
    EXPECT_EQ(s[1]->draggerRotation()->y(), b0);
    turn(osgManipulator::MotionCommand::FINISH, 0);
    fixture.scene->setMulitipleSelectionActionsAppliesToSingleItem(false);

    // Once the scene is gone the callback refuses.
    osg::ref_ptr<DraggerRotateCallback> orphan = new DraggerRotateCallback(fixture.items[0], nullptr);
    EXPECT_FALSE(
        orphan->receive(*callbackTestCommand<osgManipulator::Scale1DCommand>(osgManipulator::MotionCommand::START)));
}

TEST(DraggerCallbacks, ACropAreaIsNeitherRotatedNorReported)
{
    CallbackTestScene fixture;
    auto crop = BasicSegment::segmentWithTimeRange<SetCropAreaSegment>(
        plat::MediaTimeRange::makeFromTimeToTime(plat::MediaTime::zero(), plat::MediaTime::makeWithSeconds(10, 600)));
    crop->setDraggerRotation(QLXVector3::vectorWithX(0, 0, 0));
    auto item = BaseOSGMediaItem::mediaItemForSegment<TexturedTestItem>(crop, fixture.scene->openGLMaster(),
                                                                        fixture.scene, fixture.scene);
    crop->select();
    // Acting on the dragged item alone, so the crop area is in the list.
    fixture.scene->setMulitipleSelectionActionsAppliesToSingleItem(true);
    osg::ref_ptr<DraggerRotateCallback> rotate = new DraggerRotateCallback(item, fixture.scene);
    auto command = callbackTestCommand<osgManipulator::Scale1DCommand>(osgManipulator::MotionCommand::START);
    rotate->receive(*command);
    command->setStage(osgManipulator::MotionCommand::MOVE);
    command->setScale(1.0);
    rotate->receive(*command);
    EXPECT_EQ(crop->draggerRotation()->y(), 0.0);
}

TEST(DraggerCallbacks, ALineTurnsAndLengthensAboutItsAnchor)
{
    CallbackTestScene fixture;
    auto &line = fixture.segments[0];
    line->setDraggerRotation(QLXVector3::vectorWithX(0, 30, 0));
    line->setScale(QLXVector3::vectorWithX(1.5, 0.29, 0.5));
    osg::ref_ptr<DraggerScaleRotateCallback> handle = new DraggerScaleRotateCallback(fixture.items[0], fixture.scene);
    const double cx = -16.0;
    // The anchor in the canvas: translation + the turned offset along x.
    auto anchor = [&](double offset) {
        const osg::Vec3d rotation = callbackTestVector(line->draggerRotation()) * (3.141592653589793 / 180);
        const osg::Matrixd turn = osg::Matrixd::rotate(osg::Quat(rotation.y(), osg::Vec3d(0, 1, 0)));
        return callbackTestVector(line->translation()) + osg::Vec3d(offset, 0, 0) * turn;
    };
    const osg::Vec3d anchorBefore = anchor(cx);
    auto drag = [&](Stage stage, double radians, double ratio) {
        auto command = callbackTestCommand<osgManipulator::Scale2DCommand>(stage);
        command->setScale(osg::Vec2d(radians, ratio));
        command->setScaleCenter(osg::Vec2d(cx, 0));
        return handle->receive(*command);
    };
    EXPECT_TRUE(drag(osgManipulator::MotionCommand::START, 0, 1));
    EXPECT_TRUE(drag(osgManipulator::MotionCommand::MOVE, 0.7, 2.0));
    EXPECT_NEAR(line->scale()->x(), 3.0, 1e-6);
    EXPECT_EQ(line->scale()->y(), 1.0);
    EXPECT_NEAR(line->scale()->z(), 0.5, 1e-6);
    EXPECT_NEAR(line->draggerRotation()->y(), 30 + 0.7 * 180 / 3.141592653589793, 1e-9);
    EXPECT_NEAR((anchor(cx * 2.0) - anchorBefore).length(), 0.0, 1e-3);
    // Back to the start: the line is where it began (y scale now 1).
    EXPECT_TRUE(drag(osgManipulator::MotionCommand::MOVE, 0.0, 1.0));
    EXPECT_NEAR((anchor(cx) - anchorBefore).length(), 0.0, 1e-3);
    EXPECT_NEAR(line->draggerRotation()->y(), 30.0, 1e-9);
    EXPECT_FALSE(drag(osgManipulator::MotionCommand::FINISH, 0, 1));
    EXPECT_EQ(fixture.undo->undoActionName(), QStringLiteral("Rotation"));

    // The thickness handle scales the height from its start.
    auto thicken = [&](Stage stage, double factor) {
        auto command = callbackTestCommand<osgManipulator::Scale1DCommand>(stage);
        command->setScale(factor);
        return handle->receive(*command);
    };
    thicken(osgManipulator::MotionCommand::START, 1);
    thicken(osgManipulator::MotionCommand::MOVE, 3);
    thicken(osgManipulator::MotionCommand::MOVE, 1.5);
    EXPECT_NEAR(line->scale()->z(), 0.75, 1e-6);
    EXPECT_NEAR(line->scale()->x(), 1.5, 1e-6);
}

TEST(DraggerCallbacks, TheSceneNamesTheItemsAHandleActsOn)
{
    CallbackTestScene fixture;
    auto &s = fixture.segments;
    s[1]->select();
    s[3]->select();
    EXPECT_EQ(fixture.scene->allOSGMediaItems().size(), 4u);
    const auto selected = fixture.scene->selectedOSGMediaItems();
    ASSERT_EQ(selected.size(), 2u);
    for (const auto &item : selected)
        EXPECT_TRUE(item->segment() == s[1] || item->segment() == s[3]);
    EXPECT_EQ(fixture.scene->allOSGMediaItemsOrSingleItem(fixture.items[2]).size(), 4u);
    fixture.scene->setMulitipleSelectionActionsAppliesToSingleItem(true);
    const auto single = fixture.scene->allOSGMediaItemsOrSingleItem(fixture.items[2]);
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(single[0], fixture.items[2]);
    // Under the playhead: all four at 2 s; none at 12 s.
    fixture.project->uiState()->setPlayheadPosition(plat::MediaTime::makeWithSeconds(2, 600));
    EXPECT_EQ(fixture.scene->osgMediaItemsOverPlayheadIncludingTransitions().size(), 4u);
    fixture.project->uiState()->setPlayheadPosition(plat::MediaTime::makeWithSeconds(12, 600));
    EXPECT_TRUE(fixture.scene->osgMediaItemsOverPlayheadIncludingTransitions().empty());
    // One group of the selected segments' visual state, named by the action.
    const osg::Vec3d before = callbackTestVector(s[1]->translation());
    fixture.scene->registerUndoForSelectedItems(QStringLiteral("Nudge"));
    s[1]->setTranslation(QLXVector3::vectorWithX(40, 0, 40));
    EXPECT_EQ(fixture.undo->undoActionName(), QStringLiteral("Nudge"));
    fixture.undo->undo();
    EXPECT_EQ(callbackTestVector(s[1]->translation()), before);
    EXPECT_EQ(fixture.scene->undoManager(), fixture.undo);
}

namespace {

// The canvas position of an item's corner (sx, sz: -1 or +1) from its
// transforms and its segment's scale.
osg::Vec3d callbackTestCorner(const std::shared_ptr<BaseOSGMediaItem> &item, int sx, int sz)
{
    const auto scale = item->segment()->scale();
    const osg::Vec3d local(sx * 16.0 * scale->x(), 0, sz * 12.0 * scale->z());
    return local * item->rotateTransform()->getMatrix() * item->translateTransform()->getMatrix();
}

osg::ref_ptr<osgManipulator::Scale2DCommand> callbackTestCorner2D(Stage stage, const osg::Vec2d &reference,
                                                                  const osg::Vec2d &scale)
{
    auto command = callbackTestCommand<osgManipulator::Scale2DCommand>(stage);
    command->setReferencePoint(reference);
    command->setScaleCenter(-reference);
    command->setScale(scale);
    return command;
}

void callbackTestExpectNear(const osg::Vec3d &actual, const osg::Vec3d &expected, const std::string &what)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-3) << what << " axis " << i;
}

} // namespace

TEST(DraggerCallbacks, ACornerDragKeepsTheOppositeCornerInPlaceOnPlainAndTurnedItems)
{
    CallbackTestScene fixture;
    auto &s = fixture.segments;
    // Item 0 is not turned, item 1 is turned by 10 degrees; each alone.
    for (int index : {0, 1}) {
        for (const auto &[rx, rz] : std::vector<std::pair<int, int>> {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}}) {
            for (bool uniform : {false, true}) {
                const std::string what = "item " + std::to_string(index) + " corner " + std::to_string(rx) + ","
                                         + std::to_string(rz) + (uniform ? " uniform" : " free");
                fixture.project->unselectAllSegments();
                s[index]->setScale(QLXVector3::vectorWithX(1.0, 0.5, 1.0));
                s[index]->select();
                fixture.undo->removeAllActions();
                const auto item = fixture.items[index];
                ASSERT_TRUE(dynamic_cast<TranslateScalePlaneDragger *>(item->getDragger()));
                const osg::Vec3d fixedBefore = callbackTestCorner(item, -rx, -rz);
                const osg::Vec3d startTranslation = callbackTestVector(s[index]->translation());
                DraggerScaleCallback::setUseUniformScale(uniform);
                osg::ref_ptr<DraggerScaleCallback> resize = new DraggerScaleCallback(item, fixture.scene);
                EXPECT_EQ(resize->undoActionName(), QStringLiteral("Resize"));
                const osg::Vec2d reference(16.0 * rx, 12.0 * rz);
                EXPECT_TRUE(
                    resize->receive(*callbackTestCorner2D(osgManipulator::MotionCommand::START, reference, {})));
                const DraggerScaleCallback::ItemReference *entry = resize->referenceFor(item);
                ASSERT_TRUE(entry) << what;
                EXPECT_EQ(entry->scaleCenter, osg::Vec3f(-16.0f * rx, 0, -12.0f * rz)) << what;
                EXPECT_TRUE(
                    resize->receive(*callbackTestCorner2D(osgManipulator::MotionCommand::MOVE, reference, {3.0, 2.5})));
                EXPECT_TRUE(
                    resize->receive(*callbackTestCorner2D(osgManipulator::MotionCommand::MOVE, reference, {2.0, 1.5})));
                const auto scale = s[index]->scale();
                EXPECT_DOUBLE_EQ(scale->x(), uniform ? 1.5 : 2.0) << what;
                EXPECT_EQ(scale->y(), 1.0) << what;
                EXPECT_DOUBLE_EQ(scale->z(), 1.5) << what;
                callbackTestExpectNear(callbackTestCorner(item, -rx, -rz), fixedBefore, what + " fixed corner");
                EXPECT_FALSE(
                    resize->receive(*callbackTestCorner2D(osgManipulator::MotionCommand::FINISH, reference, {})));
                // The other items did not move.
                const int other = 1 - index;
                EXPECT_EQ(s[other]->scale()->x(), 1.0);
                // One undo step restores the start.
                ASSERT_TRUE(fixture.undo->canUndo()) << what;
                EXPECT_EQ(fixture.undo->undoActionName(), QStringLiteral("Resize"));
                fixture.undo->undo();
                EXPECT_EQ(callbackTestVector(s[index]->translation()), startTranslation) << what;
                EXPECT_EQ(s[index]->scale()->x(), 1.0) << what;
                EXPECT_FALSE(fixture.undo->canUndo()) << what;
            }
        }
    }
    DraggerScaleCallback::setUseUniformScale(false);
}

TEST(DraggerCallbacks, AnEdgeDragChangesOneAxisAndABackDragRestoresTheStart)
{
    CallbackTestScene fixture;
    auto &s = fixture.segments;
    s[0]->select();
    const auto item = fixture.items[0];
    const osg::Vec3d start = callbackTestVector(s[0]->translation());
    const osg::Vec3d rightBefore = callbackTestCorner(item, 1, 1);
    osg::ref_ptr<DraggerScaleCallback> resize = new DraggerScaleCallback(item, fixture.scene);
    auto edge = [&](Stage stage, double centre, double scale) {
        auto command = callbackTestCommand<osgManipulator::Scale1DCommand>(stage);
        command->setScaleCenter(centre);
        command->setReferencePoint(-centre);
        command->setScale(scale);
        return resize->receive(*command);
    };
    // The left edge dragged: the right edge holds.
    EXPECT_TRUE(edge(osgManipulator::MotionCommand::START, 16.0, 1.0));
    ASSERT_TRUE(resize->referenceFor(item));
    EXPECT_EQ(resize->referenceFor(item)->scaleCenter, osg::Vec3f(0, -1, 0)) << "computed at the first move";
    EXPECT_TRUE(edge(osgManipulator::MotionCommand::MOVE, 16.0, 1.75));
    EXPECT_EQ(resize->referenceFor(item)->scaleCenter, osg::Vec3f(16, 0, 0));
    EXPECT_DOUBLE_EQ(s[0]->scale()->x(), 1.75);
    EXPECT_DOUBLE_EQ(s[0]->scale()->z(), 1.0);
    EXPECT_DOUBLE_EQ(s[0]->translation()->z(), start.z()) << "only x moves";
    callbackTestExpectNear(callbackTestCorner(item, 1, 1), rightBefore, "right edge");
    // Back to where it started.
    EXPECT_TRUE(edge(osgManipulator::MotionCommand::MOVE, 16.0, 1.0));
    EXPECT_EQ(callbackTestVector(s[0]->translation()), start);
    EXPECT_EQ(s[0]->scale()->x(), 1.0);
    EXPECT_EQ(s[0]->scale()->z(), 1.0);
    EXPECT_FALSE(edge(osgManipulator::MotionCommand::FINISH, 16.0, 1.0));

    // Uniform: both axes take the edge's factor about the fixed edge.
    DraggerScaleCallback::setUseUniformScale(true);
    EXPECT_TRUE(edge(osgManipulator::MotionCommand::START, -16.0, 1.0));
    EXPECT_TRUE(edge(osgManipulator::MotionCommand::MOVE, -16.0, 2.0));
    DraggerScaleCallback::setUseUniformScale(false);
    EXPECT_DOUBLE_EQ(s[0]->scale()->x(), 2.0);
    EXPECT_DOUBLE_EQ(s[0]->scale()->z(), 2.0);
    EXPECT_NEAR(s[0]->translation()->x(), start.x() + (-16.0 + 32.0), 1e-4) << "the left edge holds";

    // Gone items refuse before anything else.
    osg::ref_ptr<DraggerScaleCallback> orphan = new DraggerScaleCallback(nullptr, fixture.scene);
    EXPECT_FALSE(
        orphan->receive(*callbackTestCommand<osgManipulator::Scale1DCommand>(osgManipulator::MotionCommand::START)));
}

TEST(DraggerCallbacks, AnArrowTurnsTowardsTheDragDirection)
{
    struct Case
    {
        const char *name;
        osg::Vec3d drag;
        float angle;
        float length;
    };
    const float pi = 3.1415927f;
    for (const Case &c : {Case {"along +x", {10, 0, 0}, 0.0f, 10.0f}, Case {"along +z", {0, 0, 4}, -pi / 2, 4.0f},
                          Case {"along -z", {0, 0, -4}, pi / 2, 4.0f}, Case {"along -x", {-3, 0, 0}, pi, 3.0f},
                          Case {"no drag", {0, 0, 0}, pi / 2, 0.0f}}) {
        const osg::Vec2f turn = ArrowCreationDraggerCallback::computeRotationAndScale(c.drag);
        EXPECT_NEAR(turn.x(), c.angle, 1e-6) << c.name;
        EXPECT_FLOAT_EQ(turn.y(), c.length) << c.name;
    }
}

TEST(DraggerCallbacks, CreationCallbacksRefuseOnceTheItemIsGoneAndLeaveOtherItemsUnsized)
{
    CallbackTestScene fixture;
    auto &s = fixture.segments;
    const osg::Vec3d before = callbackTestVector(s[0]->translation());
    // A plain item is no shape: nothing is written, but the move is taken.
    for (bool arrow : {false, true}) {
        osg::ref_ptr<UndoAwareDraggerTransformCallback> creation =
            arrow ? static_cast<UndoAwareDraggerTransformCallback *>(
                new ArrowCreationDraggerCallback(fixture.items[0], fixture.scene))
                  : new ShapeCreationDraggerCallback(fixture.items[0], fixture.scene);
        EXPECT_EQ(creation->undoActionName(), arrow ? QStringLiteral("Create Arrow") : QStringLiteral("Create Shape"));
        auto command = callbackTestCommand<osgManipulator::Scale2DCommand>(osgManipulator::MotionCommand::START);
        EXPECT_TRUE(creation->receive(*command));
        command->setStage(osgManipulator::MotionCommand::MOVE);
        command->setScale(osg::Vec2d(40, 30));
        command->setScaleCenter(osg::Vec2d(20, 15));
        EXPECT_TRUE(creation->receive(*command));
        command->setStage(osgManipulator::MotionCommand::FINISH);
        EXPECT_FALSE(creation->receive(*command));
        EXPECT_EQ(callbackTestVector(s[0]->translation()), before);
        EXPECT_EQ(s[0]->scale()->x(), 1.0);
    }
    osg::ref_ptr<ShapeCreationDraggerCallback> orphan = new ShapeCreationDraggerCallback(nullptr, fixture.scene);
    EXPECT_FALSE(
        orphan->receive(*callbackTestCommand<osgManipulator::Scale2DCommand>(osgManipulator::MotionCommand::START)));
}
