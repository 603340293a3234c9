// The timeline's top view with real events on the test X server: clicks,
// segment drags through the real drag manager (snapping switched on and off
// during one), the rubber band, the undo group of each gesture, wheel swipes
// and vertical scrolling, pinches, the drag hint, the context menu and
// drops; and the controller's calls that pass to it.
#include "tests/QLXSharedEditing/Track View/Top Level/TimelineControllerFixture.h"
#include "tests/QLXSharedEditing/Track View/BackingScale.h"

#include "QLXSharedEditing/Source/AssetManager/AssetManager.h"
#include "QLXSharedEditing/Source/Dragging/SegmentDragState.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueue.h"
#include "QLXSharedEditing/Source/Track View/Top Level/TimelineMediaDropDestination.h"
#include "QLXSharedEditing/Source/Track View/Top Level/TopLevelScrollView.h"
#include "tests/QLXSharedEditing/AssetManager/MediaFixtures.h"
#include "QLXSharedEditing/Source/Track View/Top Level/TopLevelTrackView.h"
#include "QLXSharedEditing/Source/Transitions/TransitionSegment.h"
#include "QLXSharedEditing/Source/UI/KeyModifiers.h"

#include "QLXShared/Source/Layers/CALayerWithEvents.h"
#include "QLXSharedModern/UI/MenuChecker.h"

#include "Platform/Input/ModifierFlags.h"

#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtGui/QDropEvent>
#include <QtGui/QNativeGestureEvent>
#include <QtGui/QPointingDevice>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>

#include <cmath>

#include <gtest/gtest.h>

namespace {

// A layer button at a rectangle of the root that takes presses or
// releases, as told.
class TopViewButtonLayer : public CALayerWithEvents
{
public:
    bool takesDown = true;
    bool takesUp = false;
    int downs = 0;
    int ups = 0;
    bool mouseDown(const QMouseEvent &event) override
    {
        if (!takesDown || !eventWithinLayerFrame(event))
            return false;
        ++downs;
        return true;
    }
    bool mouseUp(const QMouseEvent &event) override
    {
        if (!takesUp || !eventWithinLayerFrame(event))
            return false;
        ++ups;
        return true;
    }
};

class TopViewReceivers : public SegmentDoubleClickNotification,
                         public TrackTrimmingNotifications,
                         public SelectionViewFeedback
{
public:
    void segmentWasDoubleClickedOn(const std::shared_ptr<BasicSegment> &segment) override
    {
        doubleClicked.push_back(segment);
    }
    void startedDragOfSegments(const SegmentList &, const plat::MediaTime &, int) override {}
    void endedDragOfSegments(const SegmentList &, const plat::MediaTime &, int) override { ++dragEnds; }
    void segmentsDragged(const SegmentList &, const plat::MediaTime &, int) override {}
    void selectionViewMouseDown(QWidget *) override { ++downs; }
    void selectionViewMouseUp(QWidget *) override { ++ups; }
    std::vector<std::shared_ptr<BasicSegment>> doubleClicked;
    int dragEnds = 0;
    int downs = 0;
    int ups = 0;
};

class RecordingDropTarget : public TimelineDraggingDestination
{
public:
    Qt::DropAction draggingEntered(const QMimeData &, QPointF) override { return Qt::CopyAction; }
    Qt::DropAction draggingUpdated(const QMimeData &, QPointF) override { return Qt::CopyAction; }
    bool prepareForDragOperation(const QMimeData &, QPointF) override { return true; }
    bool performDragOperation(const QMimeData &data, QPointF point) override
    {
        dropped = data.urls();
        at = point;
        return true;
    }
    QList<QUrl> dropped;
    QPointF at;
};

} // namespace

class TopLevelTrackViewTest : public TimelineControllerTest
{
protected:
    void SetUp() override
    {
        TimelineControllerTest::SetUp();
        m_savedSnapping = plat::UserDefaults::standardUserDefaults().objectForKey(kSegmentSnappingEnabled);
        m_savedHints = plat::UserDefaults::standardUserDefaults().objectForKey(
            TopLevelTrackView::kSegmentTrackDragPopoverHintsRemaining);
        plat::UserDefaults::standardUserDefaults().setBool(false, kSegmentSnappingEnabled);
        plat::UserDefaults::standardUserDefaults().setInteger(
            0, TopLevelTrackView::kSegmentTrackDragPopoverHintsRemaining);
        view = controller->topLevelTrackView();
        ASSERT_TRUE(view);
        state->setTimeRangeBeingVisualized(range(0, 60));
        settle();
        // Both segments on their rows: 0-40 s on row 0, 40-60 s on row 1.
        auto rows = container->editsMappingView();
        ASSERT_TRUE(rows);
        container->place(first, QRectF(0, rows->yPixelOfZOrder(0), xOf(40), 32));
        container->place(second, QRectF(xOf(40), rows->yPixelOfZOrder(1), xOf(60) - xOf(40), 32));
        container->documentHeight = 200;
        controller->invalidateIntrinsicContentSizeOnTrackAndSelection();
        settle();
    }
    void TearDown() override
    {
        plat::ModifierFlags::overrideCurrent(std::nullopt);
        plat::UserDefaults::standardUserDefaults().setObject(m_savedSnapping, kSegmentSnappingEnabled);
        plat::UserDefaults::standardUserDefaults().setObject(m_savedHints,
                                                             TopLevelTrackView::kSegmentTrackDragPopoverHintsRemaining);
        TimelineControllerTest::TearDown();
    }
    // The container's x of a time (the timeline shows 0-60 s).
    double xOf(double secondsValue) const
    {
        return state->timelineMapper()->convertTimeToPixelLocation(seconds(secondsValue),
                                                                   state->timeRangeBeingVisualized());
    }
    // The view's point of a time on a row (its middle).
    QPoint at(double secondsValue, int row) const
    {
        auto rows = container->editsMappingView();
        const QPointF containerPoint(xOf(secondsValue), rows->yPixelOfZOrder(row) + 16);
        return view->widgetPointFromLayerPoint(containerPoint, container->documentLayer().get()).toPoint();
    }
    void press(QPoint point, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        plat::ModifierFlags::overrideCurrent(plat::ModifierFlags::fromQt(modifiers));
        QTest::mousePress(view, Qt::LeftButton, modifiers, point);
    }
    void dragTo(QPoint point)
    {
        QMouseEvent move(QEvent::MouseMove, QPointF(point), QPointF(view->mapTo(view->window(), point)),
                         QPointF(view->mapToGlobal(point)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &move);
    }
    void release(QPoint point)
    {
        QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, point);
        plat::ModifierFlags::overrideCurrent(std::nullopt);
    }
    void click(QPoint point, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        press(point, modifiers);
        release(point);
    }
    void wheel(QPointF pixelDelta, Qt::ScrollPhase phase)
    {
        const QPointF position(view->width() / 2.0, view->height() / 2.0);
        QWheelEvent event(position, view->mapToGlobal(position), pixelDelta.toPoint(), pixelDelta.toPoint() * 4,
                          Qt::NoButton, Qt::NoModifier, phase, false);
        QApplication::sendEvent(view, &event);
    }

    TopLevelTrackView *view = nullptr;

private:
    QVariant m_savedSnapping;
    QVariant m_savedHints;
};

// Clicks select (Shift adds, a click on empty rows empties); every gesture
// opens one undo group and closes it at its release.
TEST_F(TopLevelTrackViewTest, ClicksSelectAndEachGestureIsOneClosedUndoGroup)
{
    click(at(10, 0));
    EXPECT_TRUE(first->selected());
    EXPECT_FALSE(second->selected());
    EXPECT_EQ(undo->groupingLevel(), 0);

    click(at(50, 1), Qt::ShiftModifier);
    EXPECT_TRUE(first->selected());
    EXPECT_TRUE(second->selected());

    press(at(20, 6));
    EXPECT_EQ(undo->groupingLevel(), 1);
    EXPECT_TRUE(view->performEndUndoOnMouseUp());
    release(at(20, 6));
    EXPECT_FALSE(first->selected());
    EXPECT_FALSE(second->selected());
    EXPECT_EQ(undo->groupingLevel(), 0);
    EXPECT_FALSE(view->performEndUndoOnMouseUp());
}

// A press on a selected segment leaves the selection to the release, and
// only when the pointer never moved.
TEST_F(TopLevelTrackViewTest, PressOnSelectedSegmentDecidesAtReleaseOnlyWithoutMovement)
{
    struct Case
    {
        int moveBy;
        bool selectedAfter;
    } cases[] = {{0, false}, {1, true}};
    for (const Case &c : cases) {
        project->unselectAllSegments();
        first->select();
        second->select();
        // Shift-click on a selected segment: the controller unselects it,
        // but only at the release.
        press(at(10, 0), Qt::ShiftModifier);
        EXPECT_TRUE(view->processMouseDownSelectionInMouseUp());
        EXPECT_TRUE(first->selected());
        if (c.moveBy) {
            dragTo(at(10, 0) + QPoint(c.moveBy, 0));
            // The first moving step only starts the drag.
            ASSERT_TRUE(view->dragManager());
            EXPECT_TRUE(view->dragManager()->isDragging());
        }
        plat::ModifierFlags::overrideCurrent(plat::ModifierFlags::fromQt(Qt::ShiftModifier));
        QTest::mouseRelease(view, Qt::LeftButton, Qt::ShiftModifier, at(10, 0) + QPoint(c.moveBy, 0));
        plat::ModifierFlags::overrideCurrent(std::nullopt);
        EXPECT_EQ(first->selected(), c.selectedAfter) << c.moveBy;
        EXPECT_EQ(undo->groupingLevel(), 0);
        if (c.moveBy)
            undo->undo();
    }
}

// A drag of the selection moves it through the drag manager: one undo step
// "Dragging", the playhead back where it was when the drag started.
TEST_F(TopLevelTrackViewTest, SegmentDragIsOneUndoStepAndPutsThePlayheadBack)
{
    state->setPlayheadPosition(seconds(5));
    click(at(10, 0));
    ASSERT_TRUE(first->selected());

    press(at(10, 0));
    dragTo(at(11, 0));
    ASSERT_TRUE(view->dragManager()->isDragging());
    ASSERT_TRUE(view->timelineSnapper());
    EXPECT_NEAR(view->dragStartTime().seconds(), 10, 0.05);
    EXPECT_NEAR(view->playheadPositionAtTimeOfEdgeDragging().seconds(), 5, 1e-6);
    dragTo(at(20, 0));
    state->setPlayheadPosition(seconds(33));
    release(at(20, 0));
    settle();

    EXPECT_FALSE(view->dragManager()->isDragging());
    EXPECT_NEAR(first->targetTimeRangeStart().seconds(), 10, 0.1);
    EXPECT_NEAR(state->playheadPosition().seconds(), 5, 1e-6);
    EXPECT_FALSE(view->playheadPositionAtTimeOfEdgeDragging().isValid());
    EXPECT_FALSE(view->timelineSnapper());
    EXPECT_EQ(undo->groupingLevel(), 0);
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Dragging"));
    undo->undo();
    EXPECT_NEAR(first->targetTimeRangeStart().seconds(), 0, 1e-6);
}

// Snapping follows its switch all through a drag: with segment snapping on,
// the dragged start lands exactly on the playhead 4 pixels away (within the
// 8-pixel threshold); holding Control turns it off, the key alone re-running
// the step at the pointer, and letting go turns it on again; with snapping
// switched off Control turns it on. The release keeps the last placement.
TEST_F(TopLevelTrackViewTest, SnappingFollowsItsSwitchAndControlDuringADrag)
{
    struct Case
    {
        const char *name;
        QVariant enabled;
        bool snapsWithoutControl;
    } cases[] = {{"switched on", true, true}, {"switched off", false, false}, {"never set", QVariant(), true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        plat::UserDefaults::standardUserDefaults().setObject(c.enabled, kSegmentSnappingEnabled);
        project->unselectAllSegments();
        state->setPlayheadPosition(seconds(5));
        click(at(10, 0));
        ASSERT_TRUE(first->selected());
        const QPoint near = at(15, 0) - QPoint(4, 0);
        const auto start = [&] { return first->dragState()->snappedTargetTimeRangeStart().seconds(); };
        const auto expectSnapped = [&](bool snapped, const char *step) {
            if (snapped) {
                EXPECT_NEAR(start(), 5, 1e-9) << step;
            } else {
                EXPECT_GT(std::abs(start() - 5), 0.1) << step;
                EXPECT_NEAR(start(), 5, 0.5) << step;
            }
        };
        // The key's step runs where the pointer is, and other programs on
        // the X server may move it: the step runs again until the pointer
        // stayed at the drag's point throughout (a step at a point gives the
        // same placement however often it runs).
        const auto changeModifiers = [&](Qt::KeyboardModifiers modifiers, QEvent::Type type) {
            plat::ModifierFlags::overrideCurrent(plat::ModifierFlags::fromQt(modifiers));
            QKeyEvent key(type, Qt::Key_Control, modifiers);
            const QPoint pointer = view->mapToGlobal(near);
            for (int attempt = 0; attempt < 50; ++attempt) {
                QCursor::setPos(pointer);
                if (QCursor::pos() != pointer)
                    continue;
                controller->flagsChanged(&key);
                if (QCursor::pos() == pointer)
                    return;
            }
            ADD_FAILURE() << "the pointer never stayed at the drag's point";
        };

        press(at(10, 0));
        dragTo(at(11, 0));
        ASSERT_TRUE(view->dragManager()->isDragging());
        dragTo(near);
        expectSnapped(c.snapsWithoutControl, "moved");
        changeModifiers(Qt::ControlModifier, QEvent::KeyPress);
        expectSnapped(!c.snapsWithoutControl, "Control pressed at rest");
        dragTo(near + QPoint(1, 0));
        expectSnapped(!c.snapsWithoutControl, "moved with Control held");
        changeModifiers(Qt::NoModifier, QEvent::KeyRelease);
        expectSnapped(c.snapsWithoutControl, "Control released at rest");
        const double placed = start();
        release(near);
        settle();
        EXPECT_NEAR(first->targetTimeRangeStart().seconds(), placed, 1e-9);
        EXPECT_EQ(undo->groupingLevel(), 0);
        EXPECT_EQ(undo->undoActionName(), QStringLiteral("Dragging"));
        undo->undo();
        EXPECT_NEAR(first->targetTimeRangeStart().seconds(), 0, 1e-6);
    }
}

// The end handle under the press decides between a trim and a move; an
// operation reported only after the press does not turn the drag into a
// trim.
TEST_F(TopLevelTrackViewTest, EndHandleAtThePressTrimsAStaleOneDoesNot)
{
    struct Case
    {
        int atPress;
        int afterPress;
        double start;
        double end;
    } cases[] = {{2, 2, 0, 46}, {0, 2, 6, 46}};
    for (const Case &c : cases) {
        project->unselectAllSegments();
        first->select();
        container->resizeOperation = c.atPress;
        press(at(40, 0) - QPoint(1, 0));
        container->resizeOperation = c.afterPress;
        dragTo(at(40, 0));
        dragTo(at(46, 0) - QPoint(1, 0));
        release(at(46, 0) - QPoint(1, 0));
        settle();
        EXPECT_NEAR(first->targetTimeRangeStart().seconds(), c.start, 0.15) << c.atPress;
        EXPECT_NEAR(first->targetTimeRange().end().seconds(), c.end, 0.15) << c.atPress;
        EXPECT_EQ(undo->undoActionName(), QStringLiteral("Dragging"));
        EXPECT_EQ(undo->groupingLevel(), 0);
        undo->undo();
        EXPECT_NEAR(first->targetTimeRange().end().seconds(), 40, 1e-6);
        container->resizeOperation = 0;
    }
}

// A new transition dragged in from elsewhere: its drag starts at its middle
// on its row, follows the location, and a cancel commits nothing, puts the
// playhead back and leaves the view idle without an undo group.
TEST_F(TopLevelTrackViewTest, TransitionDraggedInAndCancelledCommitsNothing)
{
    auto transition = TransitionSegment::transitionSegmentFrom(first, nullptr, range(30, 2));
    state->setPlayheadPosition(seconds(7));
    view->startDragWithTransitionSegment(transition);
    ASSERT_TRUE(view->dragManager());
    EXPECT_TRUE(view->dragManager()->isDragging());
    EXPECT_TRUE(view->draggingNewTransitionSegment());
    EXPECT_TRUE(view->clickedOverASegment());
    EXPECT_NEAR(view->startOfDrag().x(), xOf(31), 1.0);
    EXPECT_NEAR(view->dragStartTime().seconds(), 31, 0.1);
    EXPECT_EQ(undo->groupingLevel(), 0);

    view->processDragWithTransitionSegmentAtLocation(view->windowPointFromWidgetPoint(at(20, 0)));
    state->setPlayheadPosition(seconds(12));
    view->cancelDraggingTransitionSegment();
    settle();
    EXPECT_FALSE(view->dragManager()->isDragging());
    EXPECT_FALSE(view->draggingNewTransitionSegment());
    EXPECT_FALSE(view->timelineSnapper());
    EXPECT_NEAR(state->playheadPosition().seconds(), 7, 1e-6);
    EXPECT_EQ(undo->groupingLevel(), 0);
    const auto segments = project->segments();
    EXPECT_EQ(std::find(segments.begin(), segments.end(), transition), segments.end());
    EXPECT_NEAR(first->targetTimeRangeStart().seconds(), 0, 1e-6);
}

// A sweep on empty rows selects on every step; the rubber band shows past 3
// points, stays when the pointer comes back and goes at the release.
TEST_F(TopLevelTrackViewTest, RubberBandBeyondThreePointsSelectsAndIsDrawn)
{
    press(at(25, 3));
    dragTo(at(25, 3) + QPoint(3, 3));
    EXPECT_FALSE(view->selectionLayer());
    dragTo(at(25, 3) + QPoint(0, -4));
    EXPECT_TRUE(view->selectionLayer()) << "4 points away";
    // Down over the first segment's row: it is selected while the band grows.
    dragTo(at(35, 0));
    ASSERT_TRUE(view->selectionLayer());
    EXPECT_TRUE(first->selected());
    EXPECT_FALSE(second->selected());
    // On screen: the band is lighter than the track background beside it.
    view->flushPendingChanges();
    const QImage image = view->rootLayer()->renderToImage(1.0);
    const QPoint inside = at(28, 1);
    const QPoint outside = at(15, 4);
    EXPECT_GT(qGray(image.pixel(inside)), qGray(image.pixel(outside)) + 10);
    dragTo(at(25, 3));
    EXPECT_TRUE(view->selectionLayer()) << "back near the press";
    release(at(25, 3));
    EXPECT_FALSE(view->selectionLayer());
    EXPECT_EQ(undo->groupingLevel(), 0);
}

// The rubber band at scales 1 and 2, as the host draws it: along the
// middle of its left edge, its 1-point rim (two pixels at 2), its fill, and
// the timeline outside; the same colours at both scales, at twice the place.
TEST_F(TopLevelTrackViewTest, TheRubberBandIsDrawnAtScalesOneAndTwo)
{
    press(at(25, 3));
    dragTo(at(35, 0));
    const plat::LayerPtr band = view->selectionLayer();
    ASSERT_TRUE(band);
    auto root = view->rootLayer();
    const QRectF frame = root->convertRectFromLayer(band->frame(), band->superlayer().get());
    ASSERT_GT(frame.width(), 40);
    ASSERT_GT(frame.height(), 40);
    QColor rimAtOne;
    QColor fillAtOne;
    QColor outsideAtOne;
    for (const int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        vktest::offerBackingScale(*root, scale, view);
        view->flushPendingChanges();
        const QImage image = root->renderToImage(scale);
        ASSERT_EQ(image.width(), view->width() * scale);
        // The band's middle row (y up in the root) and left edge, in pixels.
        const int y = image.height() - 1 - int(frame.center().y() * scale);
        const int left = int(std::lround(frame.x() * scale));
        const QColor outside = image.pixelColor(left - 1, y);
        const QColor rim = image.pixelColor(left, y);
        const QColor fill = image.pixelColor(left + 2 * scale, y);
        EXPECT_GT(vktest::colourDistance(rim, fill), 20);
        EXPECT_GT(vktest::colourDistance(rim, outside), 20);
        EXPECT_GT(vktest::colourDistance(fill, outside), 8);
        // The rim is one point: every pixel of it, then the fill.
        for (int c = 0; c < scale; ++c)
            EXPECT_EQ(image.pixelColor(left + c, y), rim) << "rim column " << c;
        EXPECT_EQ(image.pixelColor(left + scale, y), fill);
        // The far edge: at twice the place at scale 2.
        const int right = int(std::lround(frame.right() * scale));
        EXPECT_EQ(image.pixelColor(right - 1, y), rim);
        EXPECT_EQ(image.pixelColor(right - scale, y), rim);
        EXPECT_EQ(image.pixelColor(right - scale - 1, y), fill);
        EXPECT_EQ(image.pixelColor(right, y), outside);
        if (scale == 1) {
            rimAtOne = rim;
            fillAtOne = fill;
            outsideAtOne = outside;
        } else {
            EXPECT_LE(vktest::colourDistance(rim, rimAtOne), 1);
            EXPECT_LE(vktest::colourDistance(fill, fillAtOne), 1);
            EXPECT_LE(vktest::colourDistance(outside, outsideAtOne), 1);
        }
    }
    vktest::offerBackingScale(*root, 1, view);
    release(at(35, 0));
}

// In the range modes the press closes its undo group at once.
TEST_F(TopLevelTrackViewTest, RangeModesCloseTheUndoGroupAtThePress)
{
    for (int mode : {8, 10}) {
        state->setUiMode(mode);
        settle();
        press(at(20, 4));
        EXPECT_EQ(undo->groupingLevel(), 0) << mode;
        EXPECT_FALSE(view->performEndUndoOnMouseUp());
        release(at(20, 4));
        EXPECT_EQ(undo->groupingLevel(), 0);
        state->setUiMode(0);
        settle();
    }
}

// Double clicks reach the receiver only over a segment; the receivers are
// set by the controller for the roles the host adopts, and cleared.
TEST_F(TopLevelTrackViewTest, DoubleClicksAndTheControllersDelegates)
{
    auto receivers = std::make_shared<TopViewReceivers>();
    controller->setMillionsOfDelegates(receivers);
    controller->setTrimFeedback(receivers);
    EXPECT_EQ(view->segmentDoubleClickNotification(), receivers);
    EXPECT_EQ(view->trackTrimNotifications(), receivers);
    EXPECT_FALSE(view->audioGroupingDelegate());

    // The test library's double click is the double-click press alone;
    // the release follows.
    for (const QPoint where : {at(10, 0), at(10, 5)}) {
        QTest::mouseDClick(view, Qt::LeftButton, Qt::NoModifier, where);
        release(where);
        EXPECT_EQ(undo->groupingLevel(), 0);
    }
    ASSERT_EQ(receivers->doubleClicked.size(), 1u);
    EXPECT_EQ(receivers->doubleClicked[0], first);
    EXPECT_EQ(receivers->downs, 2);
    EXPECT_EQ(receivers->ups, 2);

    controller->clearMillionsOfDelegates();
    EXPECT_FALSE(view->segmentDoubleClickNotification());
    EXPECT_FALSE(view->trackTrimNotifications());
}

// A layer button takes the press: no undo group, no selection. A layer that
// takes only the release still lets the gesture's undo group close.
TEST_F(TopLevelTrackViewTest, LayerButtonsTakePressesAndReleasesCloseTheGroup)
{
    auto button = std::make_shared<TopViewButtonLayer>();
    const QPoint where = at(10, 0);
    button->setFrame(QRectF(view->layerPointFromWidgetPoint(where) - QPointF(5, 5), QSizeF(10, 10)));
    view->rootLayer()->addSublayer(button);

    click(where);
    EXPECT_EQ(button->downs, 1);
    EXPECT_FALSE(first->selected());
    EXPECT_EQ(undo->groupingLevel(), 0);

    button->takesDown = false;
    button->takesUp = true;
    press(where);
    EXPECT_EQ(undo->groupingLevel(), 1);
    release(where);
    EXPECT_EQ(button->ups, 1);
    EXPECT_EQ(undo->groupingLevel(), 0);
}

// A horizontal swipe feeds the controller and coasts when the fingers lift;
// a new swipe stops the old one first; a vertical one scrolls the rows.
TEST_F(TopLevelTrackViewTest, WheelSwipesScrollInTimeAndVerticalWheelScrollsRows)
{
    state->setUiZoomLevel(0.5);
    settle();
    const double before = state->timeRangeBeingVisualized().start().seconds();
    wheel(QPointF(0, 0), Qt::ScrollBegin);
    EXPECT_TRUE(view->amTrackingHoritonzalScrollEvents());
    wheel(QPointF(-40, 0), Qt::ScrollUpdate);
    wheel(QPointF(-40, 0), Qt::ScrollUpdate);
    settle();
    EXPECT_GT(state->timeRangeBeingVisualized().start().seconds(), before);
    wheel(QPointF(0, 0), Qt::ScrollEnd);
    settle();
    EXPECT_TRUE(view->swipeEndReached());
    EXPECT_TRUE(view->swipeBallisticsStarted());
    EXPECT_TRUE(controller->isCoasting());
    // The next swipe cancels the coasting before it starts.
    wheel(QPointF(0, 0), Qt::ScrollBegin);
    EXPECT_FALSE(controller->isCoasting());
    EXPECT_FALSE(view->swipeBallisticsStarted());
    wheel(QPointF(0, 0), Qt::ScrollEnd);

    // Vertical: the rows scroll within the document, clamped.
    container->documentHeight = 2000;
    controller->invalidateIntrinsicContentSizeOnTrackAndSelection();
    auto scroll = controller->trackScrollView();
    ASSERT_TRUE(scroll);
    wheel(QPointF(0, 0), Qt::ScrollBegin);
    wheel(QPointF(0, 90), Qt::ScrollUpdate);
    wheel(QPointF(0, 0), Qt::ScrollEnd);
    EXPECT_NEAR(scroll->visibleY(), 90, 1e-6);
    EXPECT_FALSE(view->amTrackingHoritonzalScrollEvents());
    EXPECT_TRUE(scroll->verticalScroller()->isVisible());
    wheel(QPointF(0, -500), Qt::NoScrollPhase);
    EXPECT_EQ(scroll->visibleY(), 0);
    wheel(QPointF(0, 5000), Qt::NoScrollPhase);
    EXPECT_NEAR(scroll->visibleY(), 2000 - scroll->documentVisibleRect().height(), 1e-6);
}

// The document is as wide as the clip and as tall as the groups; a change
// of the track heights lays it out again, keeping the shown part inside.
TEST_F(TopLevelTrackViewTest, ScrollViewFollowsTrackHeightsAndTheClipWidth)
{
    auto scroll = controller->trackScrollView();
    ASSERT_TRUE(scroll);
    EXPECT_FALSE(TopLevelScrollView::wantsScrollEventsForSwipeTrackingOnAxis(Qt::Horizontal));
    EXPECT_TRUE(TopLevelTrackView::wantsScrollEventsForSwipeTrackingOnAxis(Qt::Horizontal));
    const double visible = scroll->documentVisibleRect().height();
    container->documentHeight = 1000;
    RedrawQueue::defaultRedrawQueue()->queueRedrawNotificationWithReason(
        RedrawReason::reasonWithFlags(kRedrawRelayoutTracks));
    settle();
    auto document = container->documentLayer();
    EXPECT_EQ(document->frame().height(), 1000);
    EXPECT_EQ(document->frame().width(), scroll->clipLayer()->bounds().width());
    EXPECT_EQ(scroll->intrinsicContentSize().height(), 1000);
    EXPECT_EQ(scroll->minimumHeight(), 96);
    EXPECT_TRUE(scroll->verticalScroller()->isVisible());
    scroll->setDocumentOffset(1000);
    EXPECT_NEAR(scroll->visibleY(), 1000 - visible, 1e-6);

    // The rows shrink: the shown part comes back inside, the scroller hides.
    container->documentHeight = 50;
    RedrawQueue::defaultRedrawQueue()->queueRedrawNotificationWithReason(
        RedrawReason::reasonWithFlags(kRedrawSegmentRemoved));
    settle();
    EXPECT_EQ(scroll->visibleY(), 0);
    EXPECT_FALSE(scroll->verticalScroller()->isVisible());

    // A narrower window: the document follows the clip.
    window.resize(700, 300);
    controller->view()->setGeometry(0, 0, 700, 300);
    settle();
    EXPECT_EQ(document->frame().width(), scroll->clipLayer()->bounds().width());
    EXPECT_LT(document->frame().width(), 701);
}

TEST_F(TopLevelTrackViewTest, PhaseNamesAndPinchZoom)
{
    EXPECT_EQ(TopLevelTrackView::describePhase(0), QStringLiteral("none"));
    EXPECT_EQ(TopLevelTrackView::describePhase(1 | 4), QStringLiteral("began, changed"));
    EXPECT_EQ(TopLevelTrackView::describePhase(8 | 16), QStringLiteral("ended, cancelled"));

    state->setUiZoomLevel(0.3);
    settle();
    const QPointF position(300, view->height() / 2.0);
    QNativeGestureEvent pinch(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, position, position,
                              view->mapToGlobal(position), 0.5, QPointF(), 0);
    QApplication::sendEvent(view, &pinch);
    settle();
    EXPECT_NEAR(state->uiZoomLevel(), 0.4, 1e-4);
}

// The hint shows once per drag while hints remain, counts down, and goes
// after its delay or at the release; never outside the select mode.
TEST_F(TopLevelTrackViewTest, DragHintShowsOncePerDragAndCountsDown)
{
    plat::UserDefaults::standardUserDefaults().setInteger(1, TopLevelTrackView::kSegmentTrackDragPopoverHintsRemaining);
    click(at(10, 0));
    press(at(10, 0));
    dragTo(at(11, 0));
    dragTo(at(12, 0));
    QCoreApplication::processEvents();
    ASSERT_TRUE(view->dragHintPopover());
    EXPECT_TRUE(view->dragHintPopover()->isVisible());
    EXPECT_EQ(plat::UserDefaults::standardUserDefaults().integerForKey(
                  TopLevelTrackView::kSegmentTrackDragPopoverHintsRemaining),
              0);
    // The delay ends: hidden, and not shown again in this drag.
    clock->fireMain();
    EXPECT_FALSE(view->dragHintPopover()->isVisible());
    dragTo(at(13, 0));
    QCoreApplication::processEvents();
    EXPECT_FALSE(view->dragHintPopover()->isVisible());
    release(at(13, 0));
    EXPECT_FALSE(view->haveShownThisDrag());
    undo->undo();

    // No hints left: never; hints left but another mode: never.
    press(at(10, 0));
    dragTo(at(12, 0));
    QCoreApplication::processEvents();
    EXPECT_FALSE(view->dragHintPopover()->isVisible());
    release(at(12, 0));
    plat::UserDefaults::standardUserDefaults().setInteger(3, TopLevelTrackView::kSegmentTrackDragPopoverHintsRemaining);
    state->setUiMode(5);
    view->showDraggingHint();
    QCoreApplication::processEvents();
    EXPECT_FALSE(view->dragHintPopover()->isVisible());
    state->setUiMode(0);
}

// A right click adjusts the selection and opens the context menu.
TEST_F(TopLevelTrackViewTest, RightClicksSelectAndOpenTheMenu)
{
    QMenu menu;
    QAction *cut = menu.addAction(QStringLiteral("Cut"));
    MenuChecker::setTagOfItem(cut, 10);
    QMenu *more = menu.addMenu(QStringLiteral("More"));
    QAction *deep = more->addAction(QStringLiteral("Deep"));
    MenuChecker::setTagOfItem(deep, 20);
    controller->setCustomRightClickContextMenu(&menu);
    controller->setCustomRightClickContextMenu(nullptr);
    EXPECT_EQ(view->menuForContext(), &menu);

    struct Case
    {
        std::vector<SegmentPtr> selectedBefore;
        QPoint where;
        bool firstAfter;
        bool secondAfter;
    } cases[] = {
        {{first, second}, at(10, 0), true, true}, // on a selected one: kept
        {{second}, at(10, 0), true, false}, // on an unselected one: only it
        {{first, second}, at(30, 5), false, false}, // on empty rows: none
    };
    for (const Case &c : cases) {
        project->unselectAllSegments();
        for (const auto &segment : c.selectedBefore)
            segment->select();
        QTest::mousePress(view, Qt::RightButton, Qt::NoModifier, c.where);
        EXPECT_TRUE(menu.isVisible());
        menu.hide();
        QTest::mouseRelease(view, Qt::RightButton, Qt::NoModifier, c.where);
        EXPECT_EQ(first->selected(), c.firstAfter);
        EXPECT_EQ(second->selected(), c.secondAfter);
    }

    // New items go before the tagged one, also inside a submenu.
    int calls = 0;
    const auto make = [&](const QVariantMap &) {
        ++calls;
        return new QAction(QStringLiteral("New"), &menu);
    };
    controller->addToContextMenu({{TopLevelTrackView::kAddToMenu_AddBeforeTag, 10}}, make);
    EXPECT_EQ(menu.actions().indexOf(cut), 1);
    controller->addToContextMenu({{TopLevelTrackView::kAddToMenu_AddBeforeTag, 20}}, make);
    EXPECT_EQ(more->actions().indexOf(deep), 1);
    controller->addToContextMenu({{TopLevelTrackView::kAddToMenu_AddBeforeTag, 99}}, make);
    EXPECT_EQ(calls, 2);
}

// Drops go to the dragging delegate; without one nothing is accepted.
TEST_F(TopLevelTrackViewTest, DropsReachTheDelegateOnlyWhenSet)
{
    auto mime = std::make_unique<QMimeData>();
    mime->setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/clip.mov"))});
    const QPointF where(200, 40);
    {
        QDropEvent drop(where, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &drop);
        EXPECT_FALSE(drop.isAccepted());
    }
    auto target = std::make_shared<RecordingDropTarget>();
    view->setDraggingDelegate(target);
    EXPECT_EQ(view->registeredDraggedTypes(),
              (QStringList {QStringLiteral("com.quillobrantex.AssetReference"), QStringLiteral("text/uri-list"),
                            QStringLiteral("com.quillobrantex.arrayOfSegments")}));
    EXPECT_TRUE(view->acceptDrops());
    QDragEnterEvent enter(where.toPoint(), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(where, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &drop);
    EXPECT_TRUE(drop.isAccepted());
    ASSERT_EQ(target->dropped.size(), 1);
    EXPECT_EQ(target->dropped[0].toLocalFile(), QStringLiteral("/tmp/clip.mov"));
    EXPECT_EQ(target->at, where);

    // Text alone is not a registered type.
    QMimeData text;
    text.setText(QStringLiteral("words"));
    QDragEnterEvent other(where.toPoint(), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &other);
    EXPECT_FALSE(other.isAccepted());
    view->setDraggingDelegate({});
    EXPECT_FALSE(view->acceptDrops());
}

// A movie dropped on the track area becomes a segment at the time under
// the drop, in one undo step; text and missing files are refused.
TEST_F(TopLevelTrackViewTest, DroppedMovieIsAddedToTheProjectAtTheDropTime)
{
    assetfixtures::ProjectFolder folder;
    project->setAssetManager(folder.manager);
    const QString movie = assetfixtures::makeRecording(folder.inAssets(QStringLiteral("dropped.mov")));
    auto destination = controller->mediaDropDestination();
    ASSERT_TRUE(destination);
    EXPECT_EQ(view->draggingDelegate(), destination);
    std::vector<std::shared_ptr<BasicSegment>> added;
    bool done = false;
    destination->setCompletion([&](const auto &segments) {
        added = segments;
        done = true;
    });

    QMimeData missing;
    missing.setUrls({QUrl::fromLocalFile(folder.inAssets(QStringLiteral("absent.mov")))});
    QDragEnterEvent refused(at(30, 0), Qt::CopyAction, &missing, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &refused);
    EXPECT_FALSE(refused.isAccepted());

    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(movie)});
    QDragEnterEvent enter(at(30, 0), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at(30, 0)), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &drop);
    EXPECT_TRUE(drop.isAccepted());
    for (int i = 0; i < 200 && !done; ++i) {
        QTest::qWait(25);
        clock->fireAll();
    }
    ASSERT_TRUE(done);
    ASSERT_EQ(added.size(), 1u);
    const auto segments = project->segments();
    EXPECT_NE(std::find(segments.begin(), segments.end(), added[0]), segments.end());
    EXPECT_NEAR(added[0]->targetTimeRangeStart().seconds(), 30, 0.1);
    EXPECT_NEAR(added[0]->targetTimeRange().duration().seconds(), 2, 0.1);
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Add Media"));
    undo->undo();
    const auto after = project->segments();
    EXPECT_EQ(std::find(after.begin(), after.end(), added[0]), after.end());
}

// The zoom buttons step the zoom level; a modifier change re-runs the drag
// step at the pointer.
TEST_F(TopLevelTrackViewTest, ZoomButtonsAndModifierChanges)
{
    state->setUiZoomLevel(0.5);
    settle();
    QTest::mouseClick(controller->leftZoomButton(), Qt::LeftButton);
    EXPECT_NEAR(state->uiZoomLevel(), 0.6, 1e-3);
    QTest::mouseClick(controller->rightZoomButton(), Qt::LeftButton);
    QTest::mouseClick(controller->rightZoomButton(), Qt::LeftButton);
    EXPECT_NEAR(state->uiZoomLevel(), 0.4, 1e-3);

    state->setUiZoomLevel(0);
    state->setTimeRangeBeingVisualized(range(0, 60));
    settle();
    click(at(10, 0));
    press(at(10, 0));
    dragTo(at(11, 0));
    ASSERT_TRUE(view->dragManager()->isDragging());
    QCursor::setPos(view->mapToGlobal(at(25, 0)));
    QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
    controller->flagsChanged(&shift);
    release(at(25, 0));
    settle();
    // The modifier step moved the drag before the release committed it.
    EXPECT_GT(first->targetTimeRangeStart().seconds(), 5);
}

// A press over the rows goes to their container first: one it takes never
// reaches the top view (no selection, no undo group); one it declines goes
// on as usual. Every release tells the container.
TEST_F(TopLevelTrackViewTest, PressesOverTheRowsReachTheContainerFirst)
{
    container->takesPresses = true;
    click(at(10, 0));
    ASSERT_EQ(container->presses.size(), 1u);
    EXPECT_NEAR(container->presses[0].x(), xOf(10), 1.0);
    EXPECT_FALSE(first->selected());
    EXPECT_EQ(undo->groupingLevel(), 0);
    EXPECT_FALSE(view->performEndUndoOnMouseUp());
    EXPECT_EQ(container->releases, 1);

    container->takesPresses = false;
    click(at(10, 0));
    EXPECT_EQ(container->presses.size(), 2u);
    EXPECT_TRUE(first->selected());
    EXPECT_EQ(container->releases, 2);
}
