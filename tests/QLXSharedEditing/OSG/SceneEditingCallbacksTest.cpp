// The scene view's editing on the test X server, with real mouse events sent
// to the host view: clicks and Shift-clicks select through the picker (the
// frontmost item, Shift adding and removing, empty canvas clearing, a lasso
// drag, the drag rules of the selection), a corner handle dragged keeps the
// opposite corner in place, and a rectangle and an arrow dragged out in
// creation mode take the dragged geometry as one undo step.
#include "QLXSharedEditing/Source/Model/CropAreaSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/Model/ShapeSegment.h"
#include "QLXSharedEditing/Source/OSG/Draggers/SnappingManager.h"
#include "QLXSharedEditing/Source/OSG/Draggers/TranslateScalePlaneDragger.h"
#include "QLXSharedEditing/Source/OSG/HUD/HUD.h"
#include "QLXSharedEditing/Source/OSG/Media Items/BaseOSGMediaItem.h"
#include "QLXSharedEditing/Source/OSG/OSGHostView.h"
#include "QLXSharedEditing/Source/OSG/OSGProjectScene.h"
#include "QLXSharedEditing/Source/OSG/OSGViewController.h"
#include "QLXSharedEditing/Source/OSG/Picking/MultipleSelectionPicker.h"
#include "QLXSharedEditing/Source/OSG/Picking/MultipleSelectionProcessor.h"
#include "QLXSharedEditing/Source/OSG/Utils/OSGUtils.h"

#include "QLXSharedModern/Vector/QLXVector3.h"
#include "QLXSharedModern/ZephroGeometry/ZephroRect.h"
#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"

#include "Platform/Foundation/UndoManager.h"
#include "Platform/Input/ModifierFlags.h"

#include "tests/support/VkTest.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtTest/QTest>
#include <QtWidgets/QWidget>

#include <osg/Viewport>

#include <gtest/gtest.h>

#include <cmath>

using plat::MediaTime;

namespace {

constexpr int kEditingViewWidth = 320;
constexpr int kEditingViewHeight = 240;

class SceneEditingViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VK_REQUIRE_DISPLAY();
        OSGHostView::registerSceneViewInterface();
        project = Project::project();
        const QSizeF canvas(kEditingViewWidth, kEditingViewHeight);
        project->setProjectCanvasSize(ZephroSize::sizeWithPixels(canvas, 1.0), false);
        project->setInitialRecordedRect(QRectF(QPointF(0, 0), canvas));
        project->setAbsoluteCropRect(ZephroRect::rectWithPoints(QRectF(QPointF(0, 0), canvas), 1.0, 1.0), false);
        project->setUndoManager(undo);
        // Two rectangles overlapping around canvas (0, 0); the second in front.
        for (const auto &[x, z] : std::vector<std::pair<double, double>> {{-40, -20}, {30, 20}}) {
            auto shape = ShapeSegment::shapeSegmentOfType(2, MediaTime::zero(), MediaTime::makeWithSeconds(10, 600));
            shape->setSize(ZephroSize::sizeWithPoints(QSizeF(100, 80), 1.0));
            shape->setScale(QLXVector3::vectorWithX(1, 1, 1));
            shape->setTranslation(QLXVector3::vectorWithX(x, 0, z));
            project->addSegment(shape);
            shapes.push_back(shape);
        }
        ASSERT_LT(shapes[0]->zOrder(), shapes[1]->zOrder());
        scene = OSGProjectScene::initWithProject(project, nullptr, &error);
        ASSERT_TRUE(scene) << (error ? error->localizedDescription().toStdString() : "");
        controller = scene->osgViewController();
        ASSERT_TRUE(controller);
        host = controller->hostView();
        ASSERT_TRUE(host);
        window = std::make_unique<QWidget>();
        window->resize(kEditingViewWidth, kEditingViewHeight);
        host->setParent(window.get());
        host->setGeometry(0, 0, kEditingViewWidth, kEditingViewHeight);
        host->setUndoManager(undo);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        host->setAlphaValue(1.0);
        ASSERT_TRUE(vktest::waitUntil([&] { return host->frameCount() > 0 && scene->numberOfNodesInScene() == 2; }));
        ASSERT_TRUE(scene->multipleSelectionPicker());
        for (const auto &shape : shapes)
            items.push_back(std::dynamic_pointer_cast<BaseOSGMediaItem>(scene->findOSGMediaItemForSegment(shape)));
        ASSERT_TRUE(items[0] && items[1]);
        project->unselectAllSegments();
        settle();
        undo->removeAllActions();
    }
    void TearDown() override
    {
        if (scene)
            scene->cleanUp();
        window.reset();
        controller.reset();
        scene.reset();
        QCoreApplication::processEvents();
    }

    // Lets the view draw, so that the queued events reach the scene graph.
    void settle()
    {
        const int before = host->frameCount();
        host->update();
        vktest::waitUntil([&] { return host->frameCount() > before; });
        QTest::qWait(20);
    }

    // The widget point (y down) showing a canvas point.
    QPoint widgetPoint(double x, double z) const
    {
        const osg::Vec2d screen = OSGUtils::worldToScreen(osg::Vec3d(x, 0, z), controller->camera());
        return QPoint(static_cast<int>(std::lround(screen.x())), static_cast<int>(std::lround(screen.y())));
    }

    void click(double x, double z, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        if (modifiers & Qt::ShiftModifier)
            QTest::keyPress(host, Qt::Key_Shift, Qt::ShiftModifier);
        QTest::mousePress(host, Qt::LeftButton, modifiers, widgetPoint(x, z));
        settle();
        QTest::mouseRelease(host, Qt::LeftButton, modifiers, widgetPoint(x, z));
        settle();
        if (modifiers & Qt::ShiftModifier)
            QTest::keyRelease(host, Qt::Key_Shift, Qt::NoModifier);
    }

    // Press, move in steps, release, with frames in between.
    void drag(const QPoint &from, const QPoint &to)
    {
        QTest::mousePress(host, Qt::LeftButton, Qt::NoModifier, from);
        settle();
        for (int step = 1; step <= 4; ++step) {
            const QPoint at = from + (to - from) * step / 4;
            QMouseEvent move(QEvent::MouseMove, at, host->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QCoreApplication::sendEvent(host, &move);
            settle();
        }
        QTest::mouseRelease(host, Qt::LeftButton, Qt::NoModifier, to);
        settle();
    }

    std::vector<bool> selection() const { return {shapes[0]->selected(), shapes[1]->selected()}; }

    std::shared_ptr<plat::UndoManager> undo = std::make_shared<plat::UndoManager>();
    std::shared_ptr<Project> project;
    std::vector<std::shared_ptr<ShapeSegment>> shapes;
    std::vector<std::shared_ptr<BaseOSGMediaItem>> items;
    plat::ErrorPtr error;
    std::shared_ptr<OSGProjectScene> scene;
    std::shared_ptr<OSGViewController> controller;
    OSGHostView *host = nullptr;
    std::unique_ptr<QWidget> window;
};

} // namespace

TEST_F(SceneEditingViewTest, ClicksPickTheFrontmostItemAndShiftAddsAndRemoves)
{
    // Where the two overlap, the front one is picked alone.
    click(0, 0);
    EXPECT_EQ(selection(), (std::vector<bool> {false, true}));
    // A click on the other one, outside the overlap, selects only it.
    click(-80, -50);
    EXPECT_EQ(selection(), (std::vector<bool> {true, false}));
    // Shift-click adds the front one, Shift-click on it again removes it.
    click(70, 50, Qt::ShiftModifier);
    EXPECT_EQ(selection(), (std::vector<bool> {true, true}));
    click(70, 50, Qt::ShiftModifier);
    EXPECT_EQ(selection(), (std::vector<bool> {true, false}));
    // Shift-click on empty canvas changes nothing; a plain one clears.
    click(140, -100, Qt::ShiftModifier);
    EXPECT_EQ(selection(), (std::vector<bool> {true, false}));
    click(140, -100);
    EXPECT_EQ(selection(), (std::vector<bool> {false, false}));
    // A lasso from empty canvas over the back rectangle's corner selects it.
    drag(widgetPoint(-150, -110), widgetPoint(-70, -45));
    EXPECT_EQ(selection(), (std::vector<bool> {true, false}));
    EXPECT_EQ(scene->multipleSelectionPicker()->lassoGeode()->getNodeMask(), 0u) << "hidden at the release";

    // While the crop area is edited, clicks change no selection.
    const auto crop = scene->beginSettingCropArea(&error);
    ASSERT_TRUE(crop);
    EXPECT_FALSE(scene->multipleSelectionPicker()->selectionEnabled());
    settle();
    click(70, 50);
    EXPECT_EQ(selection(), (std::vector<bool> {false, false}));
    EXPECT_TRUE(crop->selected());
    project->removeSegment(crop);
    scene->endSettingCropArea();
    EXPECT_TRUE(scene->multipleSelectionPicker()->selectionEnabled());
}

TEST_F(SceneEditingViewTest, DraggingACornerHandleKeepsTheOppositeCornerInPlace)
{
    click(-80, -50);
    ASSERT_TRUE(shapes[0]->selected());
    settle();
    // The back rectangle spans x -90..10 and z -60..20; its bottom-left
    // handle goes 50 points further out on both axes.
    const osg::Vec3d topRightBefore(10, 0, 20);
    drag(widgetPoint(-90, -60), widgetPoint(-140, -110));
    const auto scale = shapes[0]->scale();
    const auto translation = shapes[0]->translation();
    EXPECT_NEAR(scale->x(), 1.5, 0.03);
    EXPECT_NEAR(scale->z(), 130.0 / 80.0, 0.03);
    const osg::Vec3d topRight(translation->x() + 50.0 * scale->x(), 0, translation->z() + 40.0 * scale->z());
    EXPECT_NEAR(topRight.x(), topRightBefore.x(), 1e-3);
    EXPECT_NEAR(topRight.z(), topRightBefore.z(), 1e-3);
    // One step undoes the resize.
    ASSERT_TRUE(undo->canUndo());
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Resize"));
    undo->undo();
    EXPECT_EQ(shapes[0]->scale()->x(), 1.0);
    EXPECT_EQ(shapes[0]->translation()->x(), -40.0);
}

TEST_F(SceneEditingViewTest, ARectangleAndAnArrowDraggedOutTakeTheDraggedGeometryAsOneUndoStep)
{
    struct Case
    {
        const char *name;
        int type;
    };
    for (const Case &c : {Case {"rectangle", 2}, Case {"arrow", 1}}) {
        std::shared_ptr<ShapeSegment> made;
        scene->prepareToCreateNewObject([&] {
            made = ShapeSegment::shapeSegmentOfType(c.type, MediaTime::zero(), MediaTime::makeWithSeconds(10, 600));
            made->setSize(ZephroSize::sizeWithPoints(QSizeF(50, 40), 1.0));
            project->addSegment(made);
            return made;
        });
        undo->removeAllActions();
        // From canvas (60, -100) to (140, -40): 80 right and 60 up.
        const QPoint from = widgetPoint(60, -100);
        const QPoint to = widgetPoint(140, -40);
        drag(from, to);
        scene->prepareToCreateNewObject({});
        ASSERT_TRUE(made) << c.name;
        EXPECT_FALSE(scene->creationDragger()) << c.name;
        const auto scale = made->scale();
        const auto translation = made->translation();
        if (c.type == 2) {
            EXPECT_NEAR(scale->x(), 80.0 / 50.0, 0.03) << c.name;
            EXPECT_NEAR(scale->z(), 60.0 / 40.0, 0.03) << c.name;
            EXPECT_NEAR(translation->x(), 100.0, 0.6) << c.name;
            EXPECT_NEAR(translation->z(), -70.0, 0.6) << c.name;
        } else {
            EXPECT_NEAR(scale->x(), 100.0 / 50.0, 0.03) << c.name;
            EXPECT_NEAR(scale->z(), 1.0 / (50.0 / (40.0 * 0.65)), 1e-6) << c.name;
            EXPECT_NEAR(made->draggerRotation()->y(), -std::atan2(60.0, 80.0) * 180.0 / M_PI, 0.5) << c.name;
            EXPECT_NEAR(translation->x(), 100.0, 0.6) << c.name;
            EXPECT_NEAR(translation->z(), -70.0, 0.6) << c.name;
        }
        // One undo step takes the whole gesture back.
        ASSERT_TRUE(undo->canUndo()) << c.name;
        undo->undo();
        EXPECT_FALSE(undo->canUndo()) << c.name;
    }
}

TEST_F(SceneEditingViewTest, ALassoDragSelectsOnlyWhenItStartsWithNothingSelected)
{
    const std::shared_ptr<MultipleSelectionProcessor> processor = scene->multipleSelectionPicker()->processor();
    ASSERT_TRUE(processor);
    const MultipleSelectionProcessor::ItemList both = {items[0], items[1]};
    _ClickState press;
    press.isMouseDown = true;
    press.isSinglePointClick = true;
    _ClickState dragStep;
    dragStep.isMouseDragging = true;
    dragStep.isDragOverThreshold = true;
    // From empty canvas: the drag steps select everything the lasso touches.
    processor->processObjectSelection({}, press);
    EXPECT_EQ(processor->numSelectedObjectsAtMouseDown(), 0);
    processor->processObjectSelection({items[0]}, dragStep);
    EXPECT_EQ(selection(), (std::vector<bool> {true, false}));
    processor->processObjectSelection(both, dragStep);
    EXPECT_EQ(selection(), (std::vector<bool> {true, true}));
    EXPECT_TRUE(processor->lastEventWasAMouseDrag());
    // A press on one of the selected keeps both (ready to move together);
    // the drag that follows leaves the selection alone.
    processor->processObjectSelection({items[0]}, press);
    EXPECT_EQ(selection(), (std::vector<bool> {true, true}));
    EXPECT_EQ(processor->numSelectedObjectsAtMouseDown(), 2);
    processor->processObjectSelection({}, dragStep);
    EXPECT_EQ(selection(), (std::vector<bool> {true, true}));
    // The sorting helpers order by z.
    EXPECT_EQ(MultipleSelectionProcessor::getSegmentsFromItems({items[1], items[0], items[1]}),
              (MultipleSelectionProcessor::SegmentList {shapes[0], shapes[1]}));
    EXPECT_EQ(MultipleSelectionProcessor::sortRectAreasByZOrder({items[1], items[0]}).front(), items[0]);
}

TEST_F(SceneEditingViewTest, ACreationClickGivesTheFullSizeAndAPressHeldOverASecondKeepsTheTinyShape)
{
    struct Case
    {
        const char *name;
        int holdMilliseconds;
        double expectedFraction; // of the shape's creation scale
    };
    for (const Case &c : {Case {"click", 0, 1.0}, Case {"held press", 1200, 0.01}}) {
        std::shared_ptr<ShapeSegment> made;
        scene->prepareToCreateNewObject([&] {
            made = ShapeSegment::shapeSegmentOfType(2, MediaTime::zero(), MediaTime::makeWithSeconds(10, 600));
            made->setSize(ZephroSize::sizeWithPoints(QSizeF(50, 40), 1.0));
            project->addSegment(made);
            return made;
        });
        const QPoint at = widgetPoint(100, -70);
        QTest::mousePress(host, Qt::LeftButton, Qt::NoModifier, at);
        settle();
        ASSERT_TRUE(made) << c.name;
        const QSizeF full = made->scaleWhenObjectCreated();
        // While the press lasts the shape is tiny, its own handles hidden,
        // and the creation dragger sits in the root without stencil test.
        EXPECT_NEAR(made->scale()->x(), 0.01 * full.width(), 1e-9) << c.name;
        EXPECT_NEAR(made->scale()->z(), 0.01 * full.height(), 1e-9) << c.name;
        osgManipulator::Dragger *creation = scene->creationDragger();
        ASSERT_TRUE(creation) << c.name;
        EXPECT_EQ(creation->getName(), "creationDragger");
        EXPECT_EQ(creation->getStateSet()->getBinNumber(), 100);
        EXPECT_EQ(creation->getStateSet()->getMode(GL_STENCIL_TEST),
                  osg::StateAttribute::OFF | osg::StateAttribute::PROTECTED);
        EXPECT_TRUE(scene->getSceneRoot()->containsNode(creation));
        const auto item = std::dynamic_pointer_cast<BaseOSGMediaItem>(scene->findOSGMediaItemForSegment(made));
        ASSERT_TRUE(item && item->getDragger()) << c.name;
        EXPECT_EQ(item->getDragger()->getNodeMask(), 0u) << c.name;
        EXPECT_FALSE(scene->multipleSelectionPicker()->enabled()) << c.name;
        if (c.holdMilliseconds)
            QTest::qWait(c.holdMilliseconds);
        QTest::mouseRelease(host, Qt::LeftButton, Qt::NoModifier, at);
        settle();
        scene->prepareToCreateNewObject({});
        EXPECT_NEAR(made->scale()->x(), c.expectedFraction * full.width(), 1e-9) << c.name;
        EXPECT_NEAR(made->scale()->z(), c.expectedFraction * full.height(), 1e-9) << c.name;
        EXPECT_FALSE(scene->creationDragger()) << c.name;
        EXPECT_NE(item->getDragger()->getNodeMask(), 0u) << c.name;
        EXPECT_TRUE(scene->multipleSelectionPicker()->enabled()) << c.name;
        project->removeSegment(made);
    }
}

TEST_F(SceneEditingViewTest, ArrowKeysNudgeTheSelectionByOneOrTenWithShiftAndEachStepUndoes)
{
    click(60, 45);
    ASSERT_EQ(selection(), (std::vector<bool> {false, true}));
    undo->removeAllActions();
    QTest::keyClick(host, Qt::Key_Right);
    settle();
    EXPECT_EQ(shapes[1]->translation()->x(), 31.0);
    EXPECT_EQ(shapes[0]->translation()->x(), -40.0) << "only the selection moves";
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Move Right"));
    plat::ModifierFlags::overrideCurrent(plat::ModifierFlags::kShift);
    QTest::keyClick(host, Qt::Key_Up, Qt::ShiftModifier);
    settle();
    plat::ModifierFlags::overrideCurrent(std::nullopt);
    EXPECT_EQ(shapes[1]->translation()->z(), 30.0);
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Move Up"));
    QTest::keyClick(host, Qt::Key_Left);
    settle();
    QTest::keyClick(host, Qt::Key_Down);
    settle();
    EXPECT_EQ(shapes[1]->translation()->x(), 30.0);
    EXPECT_EQ(shapes[1]->translation()->z(), 29.0);
    // Each nudge is its own step.
    for (const auto &[x, z] : std::vector<std::pair<double, double>> {{30, 30}, {31, 30}, {31, 20}, {30, 20}}) {
        ASSERT_TRUE(undo->canUndo());
        undo->undo();
        EXPECT_EQ(shapes[1]->translation()->x(), x);
        EXPECT_EQ(shapes[1]->translation()->z(), z);
    }
    EXPECT_FALSE(undo->canUndo());
}

TEST_F(SceneEditingViewTest, EveryItemsMoveHandleSnapsWithTheScenesManagerWhoseTargetsAreTheOtherItems)
{
    SnappingManager *snapping = scene->getSnappingManager();
    ASSERT_TRUE(snapping);
    EXPECT_TRUE(scene->hud()->getHUDRoot()->containsNode(snapping->overlayGraph())) << "its guides on the overlay";
    for (const auto &item : items) {
        auto *handles = dynamic_cast<TranslateScalePlaneDragger *>(item->getDragger());
        ASSERT_TRUE(handles && handles->moveHandle());
        EXPECT_EQ(handles->moveHandle()->snappingManager(), snapping);
    }
    // Pressing on the front rectangle (selected) takes the targets of the
    // back one and of the canvas centre, in window coordinates.
    click(60, 45);
    ASSERT_EQ(selection(), (std::vector<bool> {false, true}));
    QTest::mousePress(host, Qt::LeftButton, Qt::NoModifier, widgetPoint(60, 45));
    settle();
    const auto window = [&](double x, double z) {
        const osg::Vec2d p = OSGUtils::worldToScreen(osg::Vec3d(x, 0, z), controller->camera());
        return osg::Vec2f(float(p.x()), float(kEditingViewHeight - p.y()));
    };
    std::vector<std::pair<float, float>> targets;
    for (std::size_t i = 0; i < snapping->xTargets().size(); ++i)
        targets.emplace_back(snapping->xTargets()[i], snapping->yTargets()[i]);
    for (const osg::Vec2f &expected : {window(-40, -20), window(10, -20), window(-40, 20), window(0, 0)}) {
        const bool found = std::any_of(targets.begin(), targets.end(), [&](const auto &t) {
            return std::abs(t.first - expected.x()) < 0.01f && std::abs(t.second - expected.y()) < 0.01f;
        });
        EXPECT_TRUE(found) << expected.x() << ", " << expected.y();
    }
    EXPECT_EQ(targets.size(), 6u) << "five points of the back rectangle and the canvas centre";
    // Modifier changes refresh the targets (here: after the front one moved away).
    QTest::mouseRelease(host, Qt::LeftButton, Qt::NoModifier, widgetPoint(60, 45));
    settle();
    project->unselectAllSegments();
    settle();
    scene->keyFlagsHaveChanged(nullptr);
    EXPECT_EQ(snapping->xTargets().size(), 11u) << "both rectangles once nothing is selected";
}
