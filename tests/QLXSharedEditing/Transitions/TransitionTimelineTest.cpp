// Transitions on the real timeline (container, track groups, segment layers
// and the top view) on the test X server: dropping one dragged in, refusing
// a drop that fits nowhere, the layer following its segments and leaving
// with them.
#include "QLXSharedEditing/Source/Dragging/SegmentDragState.h"
#include "QLXSharedEditing/Source/Dragging/TrackDragManager.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawFlags.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueue.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawReason.h"
#include "QLXSharedEditing/Source/Track Grouping/TrackGroupingController.h"
#include "QLXSharedEditing/Source/Track View/Segment Layers/TransitionSegmentLayer.h"
#include "QLXSharedEditing/Source/Track View/Timeline/TimelinesContainerViewController.h"
#include "QLXSharedEditing/Source/Track View/Top Level/TopLevelTrackView.h"
#include "QLXSharedEditing/Source/Track View/Top Level/TopLevelTrackViewController.h"
#include "QLXSharedEditing/Source/Transitions/TransitionSegment.h"

#include "tests/QLXSharedEditing/Model/GroupFixture.h"
#include "tests/QLXSharedEditing/Model/ModelClockFixture.h"
#include "tests/QLXSharedEditing/Track View/Top Level/TimelineControllerFixture.h"

#include "Platform/Foundation/UndoManager.h"
#include "Platform/Layers/LayerHostWidget.h"

#include <QtCore/QCoreApplication>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

using plat::MediaTime;
using plat::MediaTimeRange;

MediaTime timelineSeconds(double value) { return MediaTime::makeWithSeconds(value, 600); }

// Folds empty undo groups away, as the editor's undo manager does.
class TransitionTimelineUndoManager final : public plat::UndoManager
{
protected:
    void didCloseOutermostUndoGroup(bool isEmpty) override
    {
        if (isEmpty)
            discardTopUndoGroup();
    }
};

// A project with A (0-20 s) and B (20-40 s) touching on row 0 and a short
// C (10-10.05 s) alone on row 1, shown by the timeline the editing window
// makes, 1000 pixels wide.
class TransitionTimelineTest : public ManualModelClockTest
{
protected:
    void SetUp() override
    {
        ManualModelClockTest::SetUp();
        project = Project::project();
        undo->setGroupsByEvent(false);
        project->setUndoManager(undo);
        ASSERT_TRUE(project->addSegment(makeFixtureSegment({"A", 0, 0, 20})));
        ASSERT_TRUE(project->addSegment(makeFixtureSegment({"B", 0, 20, 40})));
        auto tiny = BasicSegment::segmentWithTimeRange(MediaTimeRange(timelineSeconds(10), MediaTime::make(50, 1000)));
        tiny->setUid(QStringLiteral("C"));
        tiny->setZOrderWithoutNotification(1);
        ASSERT_TRUE(project->addSegment(tiny));
        undo->removeAllActions();
        container = TimelinesContainerViewController::create();
        controller = TopLevelTrackViewController::create(
            container,
            [](SelectionViewControlling::Kind kind, const std::weak_ptr<SelectionViewDepedentInformation> &) {
                return std::make_shared<RecordingSelector>(kind);
            });
        controller->loadView();
        window.resize(1000, 300);
        controller->view()->setParent(&window);
        controller->view()->setGeometry(0, 0, 1000, 300);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        controller->setMediaGroup(project, project->uiState(), &window, [] {});
        settle();
        controller->initializeDefaultState();
        settle();
        // 0-60 s across the view, so moved segments stay in sight.
        project->uiState()->setTimeRangeBeingVisualized(MediaTimeRange(timelineSeconds(0), timelineSeconds(60)));
        settle();
        edits = std::dynamic_pointer_cast<TrackGroupingController>(container->editsGroup());
        ASSERT_TRUE(edits);
        view = controller->topLevelTrackView();
        ASSERT_TRUE(view);
        ASSERT_TRUE(layerOf(seg("A")) && layerOf(seg("B")));
    }
    void TearDown() override
    {
        controller->cleanUp();
        controller.reset();
        settle();
        ManualModelClockTest::TearDown();
    }
    void settle()
    {
        for (int round = 0; round < 5; ++round) {
            QCoreApplication::processEvents();
            clock->fireAll();
        }
        QCoreApplication::processEvents();
    }
    std::shared_ptr<BasicSegment> seg(const char *uid) const
    {
        return project->findSegmentWithUID(QString::fromUtf8(uid));
    }
    std::shared_ptr<SegmentLayer> layerOf(const std::shared_ptr<BasicSegment> &segment) const
    {
        return std::dynamic_pointer_cast<SegmentLayer>(edits->layerForSegment(segment));
    }
    // The edits group layer's x of a time, read off A's layer (0-20 s).
    double xOf(double secondsValue) const
    {
        const QRectF a = layerOf(seg("A"))->frame();
        return a.x() + a.width() * secondsValue / 20.0;
    }
    // The view's point of a time in the middle of a segment's row.
    QPoint at(double secondsValue, const char *onRowOf) const
    {
        const QRectF row = layerOf(seg(onRowOf))->frame();
        return view->widgetPointFromLayerPoint(QPointF(xOf(secondsValue), row.center().y()), edits->layer().get())
            .toPoint();
    }
    // Every segment as "uid start-end@z", and the transitions.
    QStringList projectState() const
    {
        QStringList lines;
        for (const auto &segment : project->segments()) {
            const MediaTimeRange range = segment->targetTimeRange();
            lines << QStringLiteral("%1 %2-%3@%4 %5")
                         .arg(segment->segmentClassName(), QString::number(range.start().seconds()),
                              QString::number(range.end().seconds()), QString::number(segment->zOrder()),
                              segment->uid());
        }
        lines.sort();
        return lines;
    }
    // Every transition layer shown anywhere in the timeline.
    std::vector<std::shared_ptr<TransitionSegmentLayer>> transitionLayers() const
    {
        std::vector<std::shared_ptr<TransitionSegmentLayer>> found;
        std::function<void(const plat::LayerPtr &)> walk = [&](const plat::LayerPtr &layer) {
            if (auto transition = std::dynamic_pointer_cast<TransitionSegmentLayer>(layer))
                found.push_back(transition);
            for (const auto &sublayer : layer->sublayers())
                walk(sublayer);
        };
        walk(controller->trackHostView()->rootLayer());
        return found;
    }
    // A transition dragged in from outside the timeline, dropped at the point.
    std::shared_ptr<DraggedTransitionSegment> dragIn(QPoint dropAt,
                                                     const std::function<void(TransitionSegmentLayer &)> &whileDragged)
    {
        auto placeholder = DraggedTransitionSegment::draggedTransitionSegmentWithType(QStringLiteral("crossfade"));
        placeholder->setZOrderWithoutNotification(0);
        EXPECT_TRUE(project->addSegment(placeholder));
        placeholder->setZOrderWithoutNotification(0);
        settle();
        view->startDragWithTransitionSegment(placeholder);
        settle();
        auto shown = std::dynamic_pointer_cast<TransitionSegmentLayer>(layerOf(placeholder));
        EXPECT_TRUE(shown);
        if (shown) {
            EXPECT_TRUE(shown->isHidden()) << "shown before the drag moved";
        }
        view->processDragWithTransitionSegmentAtLocation(view->windowPointFromWidgetPoint(dropAt));
        settle();
        if (shown) {
            EXPECT_FALSE(shown->isHidden());
            whileDragged(*shown);
        }
        QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, dropAt);
        settle();
        return placeholder;
    }

    std::shared_ptr<plat::UndoManager> undo = std::make_shared<TransitionTimelineUndoManager>();
    ProjectPtr project;
    std::shared_ptr<TimelinesContainerViewController> container;
    std::shared_ptr<TopLevelTrackViewController> controller;
    std::shared_ptr<TrackGroupingController> edits;
    TopLevelTrackView *view = nullptr;
    QWidget window;
};

} // namespace

// Dragged in near the cut of A and B, a transition lands across the cut in
// one undo step, valid, its layer drawn above the two segments there.
TEST_F(TransitionTimelineTest, ATransitionDraggedInLandsAcrossTheCut)
{
    undo->beginUndoGrouping();
    const auto placeholder = dragIn(at(20, "A"), [&](TransitionSegmentLayer &shown) {
        const auto state = shown.segment()->dragState();
        EXPECT_TRUE(state->snappedDraggingValid());
        EXPECT_EQ(state->snappedTransitionFrom(), seg("A"));
        EXPECT_EQ(state->snappedTransitionTo(), seg("B"));
        EXPECT_EQ(state->snappedTargetTimeRange(), MediaTimeRange(timelineSeconds(19), timelineSeconds(2)));
        // The outline marks the place, 2 points inside the snapped rectangle.
        EXPECT_EQ(shown.dragTargetFrame(), shown.snappedRect().adjusted(2, 2, -2, -2));
    });
    undo->endUndoGrouping();

    EXPECT_FALSE(project->findSegmentWithUID(placeholder->uid()));
    const auto landed = std::dynamic_pointer_cast<TransitionSegment>(seg("A")->outTransition());
    ASSERT_TRUE(landed);
    EXPECT_EQ(landed->toSegment(), seg("B"));
    EXPECT_EQ(seg("B")->inTransition(), landed);
    EXPECT_TRUE(landed->isValid());
    EXPECT_EQ(landed->targetTimeRange(), MediaTimeRange(timelineSeconds(19), timelineSeconds(2)));
    EXPECT_EQ(landed->transitionType(), QStringLiteral("crossfade"));

    const auto layer = std::dynamic_pointer_cast<TransitionSegmentLayer>(layerOf(landed));
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->transitionSegment(), landed);
    EXPECT_EQ(layer->zPosition(), 15);
    EXPECT_GT(layer->zPosition(), layerOf(seg("A"))->zPosition());
    EXPECT_EQ(layer->trackLayer()->cornerRadius(), 0);
    const QRectF frame = layer->frame();
    const QRectF rowA = layerOf(seg("A"))->frame();
    EXPECT_NEAR(frame.center().x(), xOf(20), 1.0);
    EXPECT_NEAR(frame.width(), xOf(21) - xOf(19), 1.0); // both sides: no edge pulled in
    EXPECT_NEAR(frame.y(), rowA.y() + 2, 0.5);
    EXPECT_NEAR(frame.height(), rowA.height() - 4, 0.5);
    EXPECT_EQ(transitionLayers().size(), 1u);

    // Drawn: dark in the upper right of the strip, the segments' look below
    // its diagonal at the lower left.
    plat::LayerHostWidget *host = controller->trackHostView();
    host->flushPendingChanges();
    const plat::LayerPtr root = host->rootLayer();
    const QImage shot = root->renderToImage(1.0);
    auto pixel = [&](double x, double y) {
        const QPointF inRoot = root->convertPointFromLayer(QPointF(x, y), edits->layer().get());
        return shot.pixelColor(int(inRoot.x()), shot.height() - 1 - int(inRoot.y()));
    };
    const QColor upperRight = pixel(frame.right() - 4, frame.bottom() - 4);
    const QColor lowerLeft = pixel(frame.left() + 4, frame.top() + 4);
    EXPECT_LT(upperRight.lightnessF(), 0.12) << upperRight.name().toStdString();
    EXPECT_GT(std::abs(lowerLeft.lightnessF() - upperRight.lightnessF()), 0.05) << lowerLeft.name().toStdString();

    // One step takes it all back.
    ASSERT_TRUE(undo->canUndo());
    undo->undo();
    settle();
    EXPECT_FALSE(undo->canUndo());
    EXPECT_FALSE(seg("A")->outTransition());
    EXPECT_FALSE(seg("B")->inTransition());
    for (const auto &segment : project->segments())
        EXPECT_FALSE(std::dynamic_pointer_cast<TransitionSegment>(segment)) << segment->uid().toStdString();
    EXPECT_TRUE(transitionLayers().empty());
}

// Dragged onto the row of a segment too short for any transition, the drop
// is refused: the placeholder goes and the project is as it was.
TEST_F(TransitionTimelineTest, ADropWhereNoTransitionFitsChangesNothing)
{
    const QStringList before = projectState();
    undo->beginUndoGrouping();
    const auto placeholder = dragIn(at(10, "C"), [&](TransitionSegmentLayer &shown) {
        const auto state = shown.segment()->dragState();
        // Row 1 (moved up one row) holds only C, which is too short.
        EXPECT_EQ(state->draggingOffsetInPixels().height(),
                  layerOf(seg("C"))->frame().y() - layerOf(seg("A"))->frame().y());
        EXPECT_FALSE(state->snappedDraggingValid());
        EXPECT_FALSE(state->snappedTransitionFrom());
        EXPECT_FALSE(state->snappedTransitionTo());
        // No place: the outline stays with the layer.
        const QSizeF offset = state->draggingOffsetInPixels();
        EXPECT_EQ(shown.dragTargetFrame(),
                  QRectF(QPointF(-offset.width(), -offset.height()), shown.frame().size()).adjusted(2, 2, -2, -2));
    });
    undo->endUndoGrouping();
    EXPECT_FALSE(project->findSegmentWithUID(placeholder->uid()));
    EXPECT_EQ(projectState(), before);
    EXPECT_FALSE(seg("C")->hasAnyTransitions());
    EXPECT_TRUE(transitionLayers().empty());
}

// A fade at B's end: its layer is pulled in on the right (no to-segment),
// follows B when B is moved and B's end when B is trimmed, and goes when B
// is deleted.
TEST_F(TransitionTimelineTest, TheLayerFollowsItsSegmentAndLeavesWithIt)
{
    const auto fade = project->addTransitionOutFromSegment(seg("B"), timelineSeconds(2));
    ASSERT_TRUE(fade);
    // The editor asks for a redraw after adding one.
    RedrawQueue::defaultRedrawQueue()->queueRedrawNotificationWithReason(QLX_REDRAW_REASON(kRedrawSegmentInsertedNew));
    settle();
    auto layer = std::dynamic_pointer_cast<TransitionSegmentLayer>(layerOf(fade));
    ASSERT_TRUE(layer);
    auto expectAt = [&](double start, double end, const char *when) {
        const auto shown = layerOf(fade);
        ASSERT_TRUE(shown) << when;
        const QRectF frame = shown->frame();
        EXPECT_NEAR(frame.left(), xOf(start), 1.5) << when;
        EXPECT_NEAR(frame.right(), xOf(end), 1.5) << when;
        // Pulled in from B's end, where it has no to-segment.
        EXPECT_DOUBLE_EQ(frame.right(), layerOf(seg("B"))->frame().right() - 2) << when;
    };
    expectAt(38, 40, "added");
    EXPECT_NEAR(layer->frame().height(), layerOf(seg("B"))->frame().height() - 4, 0.5);

    // B (with its fade) dragged 6 s to the right with the mouse.
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, at(28, "B"));
    QTest::mouseMove(view, at(29, "B"));
    settle();
    QTest::mouseMove(view, at(34, "B"));
    settle();
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, at(34, "B"));
    settle();
    ASSERT_EQ(seg("B")->targetTimeRange().start(), timelineSeconds(26)) << projectState().join(' ').toStdString();
    EXPECT_EQ(seg("B")->outTransition(), fade);
    EXPECT_EQ(fade->targetTimeRange(), MediaTimeRange(timelineSeconds(44), timelineSeconds(2)));
    expectAt(44, 46, "moved");

    // B's end trimmed back by 4 s through the view's drag manager, as its
    // end handle does.
    const auto manager = view->dragManager();
    ASSERT_TRUE(manager);
    QPointF pointer = view->windowPointFromWidgetPoint(at(46, "B"));
    manager->setPointerLocationSource([&pointer] { return pointer; });
    undo->beginUndoGrouping();
    manager->dragStarted(pointer, timelineSeconds(46), {seg("B")}, TrackDragManager::kDragModeEndEdge,
                         project->segments());
    pointer = view->windowPointFromWidgetPoint(at(42, "B"));
    ASSERT_TRUE(manager->snapToTime(timelineSeconds(42), pointer));
    manager->dragEnded(true);
    undo->endUndoGrouping();
    settle();
    EXPECT_EQ(seg("B")->targetTimeRange().end(), timelineSeconds(42));
    EXPECT_EQ(fade->targetTimeRange(), MediaTimeRange(timelineSeconds(40), timelineSeconds(2)));
    expectAt(40, 42, "trimmed");
    EXPECT_EQ(layerOf(fade), layer);

    // Deleting B takes the fade and its layer along.
    project->cutSegments({seg("B")});
    settle();
    EXPECT_FALSE(project->findSegmentWithUID(fade->uid()));
    EXPECT_FALSE(layerOf(fade));
    EXPECT_TRUE(transitionLayers().empty());
}

// A transition added through the model (not dragged in) is shown by the
// next redraw, across the cut.
TEST_F(TransitionTimelineTest, ATransitionAddedThroughTheModelIsShown)
{
    ASSERT_TRUE(transitionLayers().empty());
    plat::ErrorPtr error;
    auto transition = project->addTransitionFromSegment(seg("A"), seg("B"), timelineSeconds(2), false, false, &error);
    ASSERT_TRUE(transition) << (error ? error->localizedDescription().toStdString() : std::string());
    settle();
    const auto shown = transitionLayers();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->segment(), transition);
    EXPECT_FALSE(shown[0]->isHidden());
    const QRectF a = layerOf(seg("A"))->frame();
    EXPECT_NEAR(shown[0]->frame().center().x(), a.right(), 2.0);
}
