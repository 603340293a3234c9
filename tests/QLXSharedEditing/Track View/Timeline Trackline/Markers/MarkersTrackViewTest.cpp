// The global-marker strip over a real ruler, for a project whose timeline is
// 1000 pixels wide and shows 0-10 s; delayed deselection runs on the manual
// model clock.
#include "QLXSharedEditing/Source/Mapping/TimelineMapper.h"
#include "QLXSharedEditing/Source/Mapping/UserInterfaceState.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/Model/SegmentMarker.h"
#include "QLXSharedEditing/Source/Track View/Timeline Trackline/Markers/MarkerView.h"
#include "QLXSharedEditing/Source/Track View/Timeline Trackline/Markers/MarkersTrackView.h"
#include "QLXSharedEditing/Source/Track View/Timeline Trackline/Markers/SegmentMarkerLayer.h"
#include "QLXSharedEditing/Source/Track View/Timeline Trackline/Markers/TrackMarker.h"
#include "QLXSharedEditing/Source/Track View/Timeline Trackline/TimelineTrackLine.h"
#include "QLXSharedEditing/Source/Track View/Timeline Trackline/TimelineTrackLineController.h"

#include "tests/QLXSharedEditing/Model/GroupFixture.h"
#include "tests/QLXSharedEditing/Model/ModelClockFixture.h"

#include "QLXSharedModern/BlackWindow/QLXWindowTheme.h"

#include "Platform/Foundation/UndoManager.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Layers/ShapeLayer.h"

#include <QtCore/QCoreApplication>
#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QWidget>

namespace {

plat::MediaTime markerSeconds(double value) { return plat::MediaTime::makeWithSeconds(value, 600); }

class MarkersTrackViewTest : public ManualModelClockTest
{
protected:
    void SetUp() override
    {
        ManualModelClockTest::SetUp();
        m_savedRatio = plat::UserDefaults::standardUserDefaults().objectForKey(TimelineMapper::kMaximumUIZoom);
        plat::UserDefaults::standardUserDefaults().setFloat(10, TimelineMapper::kMaximumUIZoom);
        project = Project::project();
        project->setUndoManager(undo);
        ASSERT_TRUE(project->addSegment(makeFixtureSegment({"A", 0, 0, 60})));
        state = project->uiState();
        state->setViewWidth(1000);
        ruler = TimelineTrackLineController::initWithTopLevelViewController({});
        ruler->view()->setParent(&window);
        ruler->view()->setGeometry(0, 0, 1000, 16);
        other = new QLineEdit(&window);
        other->setGeometry(0, 30, 100, 20);
        window.resize(1000, 60);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        ruler->setTimelineMapper(state->timelineMapper());
        showRange(0, 10);
    }
    void TearDown() override
    {
        ruler.reset();
        plat::UserDefaults::standardUserDefaults().setObject(m_savedRatio, TimelineMapper::kMaximumUIZoom);
        ManualModelClockTest::TearDown();
    }
    void showRange(double start, double duration)
    {
        const plat::MediaTimeRange range(markerSeconds(start), markerSeconds(duration));
        state->setTimeRangeBeingVisualized(range);
        ruler->setTimeRangeToVisualize(range);
        QCoreApplication::processEvents();
    }
    MarkersTrackView *strip() const { return ruler->markersTrackView(); }
    MarkerView *viewOf(const std::shared_ptr<TrackMarker> &marker) const
    {
        for (MarkerView *view : strip()->markerViews())
            if (view->marker() == marker)
                return view;
        return nullptr;
    }

    std::shared_ptr<plat::UndoManager> undo = std::make_shared<plat::UndoManager>();
    ProjectPtr project;
    std::shared_ptr<UserInterfaceState> state;
    std::shared_ptr<TimelineTrackLineController> ruler;
    QWidget window;
    QLineEdit *other = nullptr;

private:
    QVariant m_savedRatio;
};

} // namespace

TEST_F(MarkersTrackViewTest, MarkerViewsFollowTheVisibleMarkersAndSitAtTheirTimes)
{
    ASSERT_TRUE(strip());
    EXPECT_EQ(strip()->parentWidget(), ruler->view());
    EXPECT_EQ(strip()->geometry(), ruler->view()->rect());
    EXPECT_EQ(strip()->project(), project);
    const auto inside = TrackMarker::trackMarkerAtTime(markerSeconds(2.5));
    const auto outside = TrackMarker::trackMarkerAtTime(markerSeconds(15));
    project->addTrackMarker(inside);
    project->addTrackMarker(outside);
    QCoreApplication::processEvents();
    ASSERT_EQ(strip()->markerViews().size(), 1u);
    MarkerView *shown = viewOf(inside);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->markerFrame(), QRectF(246.5, 0, 7, 12));
    EXPECT_FALSE(viewOf(outside));

    // Scrolled: the view is reused while its marker stays in range, the
    // other marker gets one, then scrolled away both go.
    showRange(2, 20);
    EXPECT_EQ(viewOf(inside), shown);
    ASSERT_TRUE(viewOf(outside));
    EXPECT_NEAR(shown->markerFrame().x(), 25 - 3.5, 1e-9);
    EXPECT_NEAR(viewOf(outside)->markerFrame().x(), 650 - 3.5, 1e-9);
    showRange(30, 10);
    EXPECT_TRUE(strip()->markerViews().empty());
    showRange(0, 10);
    shown = viewOf(inside);
    ASSERT_TRUE(shown);

    // Drawn where it belongs: the flag's fill at its centre, the ruler
    // beside it.
    window.repaint();
    const QImage image = window.grab().toImage();
    const QColor fill = QLXWindowTheme::theme()->texturedButtonHighlightedBorderColor();
    const QColor centre = image.pixelColor(250, 4);
    EXPECT_NEAR(centre.red(), fill.red(), 2);
    EXPECT_NEAR(centre.green(), fill.green(), 2);
    EXPECT_NEAR(centre.blue(), fill.blue(), 2);
    EXPECT_NE(image.pixelColor(270, 4), centre);

    // Only the flags take the pointer: the ruler keeps the rest.
    EXPECT_EQ(window.childAt(QPoint(250, 6)), shown);
    EXPECT_NE(window.childAt(QPoint(500, 6)), strip());

    // An undone addition removes the view at the next synchronisation.
    undo->undo();
    QCoreApplication::processEvents();
    EXPECT_FALSE(viewOf(outside));
    undo->undo();
    QCoreApplication::processEvents();
    EXPECT_TRUE(strip()->markerViews().empty());
}

TEST_F(MarkersTrackViewTest, SelectingAndDeletingAMarker)
{
    const auto marker = TrackMarker::trackMarkerAtTime(markerSeconds(5));
    project->addTrackMarker(marker);
    QCoreApplication::processEvents();
    MarkerView *view = viewOf(marker);
    ASSERT_TRUE(view);

    // Delete with no marker view focused changes nothing.
    other->setFocus();
    QCoreApplication::processEvents();
    strip()->deleteCommand();
    EXPECT_EQ(project->globalMarkers().size(), 1u);

    // A selected segment marker is deselected by selecting the view.
    auto segment = project->segments().front();
    plat::ErrorPtr error;
    auto segmentMarker = SegmentMarker::segmentMarkerForTargetTime(markerSeconds(1), segment, &error);
    ASSERT_TRUE(segmentMarker);
    auto flag = SegmentMarkerLayer::markerLayerWithMarker(segmentMarker);
    flag->setSelected(true);
    ASSERT_TRUE(segmentMarker->selected());

    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(3, 6));
    QCoreApplication::processEvents();
    EXPECT_TRUE(view->hasFocus());
    EXPECT_TRUE(marker->selected());
    EXPECT_EQ(view->shapeLayer()->lineWidth(), 1);
    EXPECT_FALSE(flag->selected());
    EXPECT_FALSE(segmentMarker->selected());

    // Focus elsewhere clears the selection 0.1 s later.
    other->setFocus();
    QCoreApplication::processEvents();
    EXPECT_TRUE(marker->selected());
    EXPECT_EQ(clock->lastDelay(), MarkerView::kDeselectDelay);
    clock->fireAll();
    EXPECT_FALSE(marker->selected());
    EXPECT_EQ(view->shapeLayer()->lineWidth(), 0);

    // The delete key on the selected view removes its marker, undoably.
    view->setFocus();
    QCoreApplication::processEvents();
    QTest::keyClick(view, Qt::Key_Delete);
    QCoreApplication::processEvents();
    EXPECT_TRUE(project->globalMarkers().empty());
    EXPECT_TRUE(strip()->markerViews().empty());
    undo->undo();
    QCoreApplication::processEvents();
    EXPECT_EQ(project->globalMarkers().size(), 1u);
    EXPECT_EQ(strip()->markerViews().size(), 1u);
}

TEST_F(MarkersTrackViewTest, ASegmentMarkerFlagGetsItsShapeOnce)
{
    auto segment = project->segments().front();
    auto marker = SegmentMarker::segmentMarkerForTargetTime(markerSeconds(2), segment);
    ASSERT_TRUE(marker);
    auto flag = SegmentMarkerLayer::markerLayerWithMarker(marker);
    EXPECT_TRUE(flag->sublayers().empty());
    flag->setMarkerPosition(100);
    ASSERT_EQ(flag->sublayers().size(), 1u);
    const auto shape = std::dynamic_pointer_cast<plat::ShapeLayer>(flag->sublayers().front());
    ASSERT_TRUE(shape);
    EXPECT_EQ(shape->fillColor(), QColor(255, 128, 0));
    EXPECT_EQ(shape->strokeColor(), QColor(255, 255, 0));
    EXPECT_EQ(flag->frame(), QRectF(96.5, 0, 7, 12));
    flag->setMarkerPosition(40);
    ASSERT_EQ(flag->sublayers().size(), 1u);
    EXPECT_EQ(flag->sublayers().front(), shape);
    EXPECT_EQ(flag->frame(), QRectF(36.5, 0, 7, 12));
}
