// The timeline controller with the library's own range selectors (not the
// recording doubles of the controller's tests), over a real project shown
// 1000 pixels wide on the test X server.
#include "QLXSharedEditing/Source/Track View/Selection/RippleDeleteRangeViewController.h"
#include "QLXSharedEditing/Source/Track View/Selection/SelectionView.h"
#include "QLXSharedEditing/Source/Track View/Selection/SelectionViewController.h"

#include "tests/QLXSharedEditing/Track View/Top Level/TimelineControllerFixture.h"

namespace {

class SelectionOverTimelineTest : public ManualModelClockTest
{
protected:
    void SetUp() override
    {
        ManualModelClockTest::SetUp();
        m_savedRatio = plat::UserDefaults::standardUserDefaults().objectForKey(TimelineMapper::kMaximumUIZoom);
        plat::UserDefaults::standardUserDefaults().setFloat(10, TimelineMapper::kMaximumUIZoom);
        project = Project::project();
        project->setUndoManager(undo);
        ASSERT_TRUE(project->addSegment(makeFixtureSegment({"A", 0, 0, 40})));
        ASSERT_TRUE(project->addSegment(makeFixtureSegment({"B", 1, 40, 60})));
        state = project->uiState();
        container = std::make_shared<TestTimelinesContainer>();
        controller = TopLevelTrackViewController::create(container); // the library's selectors
        controller->loadView();
        window.resize(1000, 300);
        controller->view()->setParent(&window);
        controller->view()->setGeometry(0, 0, 1000, 300);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        controller->setTrimFeedback(host);
        controller->setMediaGroup(project, state, &window, [] {});
        settle();
        controller->initializeDefaultState();
        settle();
    }
    void TearDown() override
    {
        controller->cleanUp();
        controller.reset();
        settle();
        plat::UserDefaults::standardUserDefaults().setObject(m_savedRatio, TimelineMapper::kMaximumUIZoom);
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
    QPoint inWindow(QWidget *view, const QPointF &point) const { return view->mapTo(&window, point.toPoint()); }

    std::shared_ptr<plat::UndoManager> undo = std::make_shared<plat::UndoManager>();
    ProjectPtr project;
    std::shared_ptr<UserInterfaceState> state;
    std::shared_ptr<TestTimelinesContainer> container;
    std::shared_ptr<RecordingHost> host = std::make_shared<RecordingHost>();
    std::shared_ptr<TopLevelTrackViewController> controller;
    QWidget window; // pointer events go through its window, which picks and grabs as the server's would

private:
    QVariant m_savedRatio;
};

} // namespace

TEST_F(SelectionOverTimelineTest, TheTrimSelectorLiesOverTheTracksAndReportsToTheHost)
{
    const auto trim = std::dynamic_pointer_cast<SelectionViewController>(controller->trimSelectionController());
    ASSERT_TRUE(trim);
    QWidget *view = trim->view();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->parentWidget(), controller->view());
    QWidget *tracks = controller->trackHostView();
    EXPECT_EQ(view->geometry().size(), tracks->size());
    // The tracks keep the open middle; the handles are the selector's.
    const QPoint middle = inWindow(tracks, QPointF(tracks->width() / 2.0, tracks->height() / 2.0));
    EXPECT_NE(window.childAt(middle), view);
    const QPoint handle = inWindow(view, QPointF(5, view->height() / 2.0));
    EXPECT_EQ(window.childAt(handle), view);

    QTest::mousePress(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, handle);
    QTest::mouseMove(window.windowHandle(), handle + QPoint(100, 0));
    QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, handle + QPoint(100, 0));
    ASSERT_FALSE(host->tracked.empty());
    EXPECT_EQ(host->tracked.back().handle, 0);
    EXPECT_EQ(host->ended, 1);
    EXPECT_GT(host->tracked.back().range.start().seconds(), 0.0);
}

// In the ripple-delete mode a drag on the tracks makes the red selector,
// whose right handle takes over the drag: the controller keeps the range.
TEST_F(SelectionOverTimelineTest, ARippleDeleteRangeIsDraggedOutOfTheTracks)
{
    state->setUiMode(8);
    settle();
    QWidget *tracks = controller->trackHostView();
    const double x0 = 300;
    const double hostX = x0 + controller->viewShowingAllTracks()->frame().x();
    const QPoint start = inWindow(tracks, QPointF(hostX, 40));
    QTest::mousePress(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, start);
    const QPointF global = tracks->mapToGlobal(QPointF(hostX, 40));
    QMouseEvent drag(QEvent::MouseMove, QPointF(hostX, 40), QPointF(start), global, Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    controller->processMouseDragOnTimeline(QRectF(x0, 0, 1, 20), false, &drag);
    const auto ripple = std::dynamic_pointer_cast<RippleDeleteRangeViewController>(
        controller->rippleDeleteRangeSelectionController());
    ASSERT_TRUE(ripple);
    ASSERT_TRUE(ripple->selectionView()->inDrag());
    EXPECT_FALSE(ripple->selectionView()->isLeftHandle());

    QTest::mouseMove(window.windowHandle(), start + QPoint(200, 0));
    QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, start + QPoint(200, 0));
    const auto mapper = state->timelineMapper();
    const plat::MediaTimeRange visible = state->timeRangeBeingVisualized();
    const double from = mapper->convertPixelPositionToProjectTime(x0, visible).seconds();
    // The handle was taken half a handle in from the pointer, so its inner
    // edge trails the pointer by that much.
    const int moved = 200 - ripple->dragHandleWidth() / 2;
    const double to = mapper->convertPixelPositionToProjectTime(x0 + moved, visible).seconds();
    const plat::MediaTimeRange chosen = controller->lastRippleDeleteRange();
    ASSERT_TRUE(chosen.isValid());
    const double pixel = mapper->convertPixelPositionToProjectTime(1, visible).seconds();
    EXPECT_NEAR(chosen.start().seconds(), from, 2 * pixel);
    EXPECT_NEAR(chosen.end().seconds(), to, 2 * pixel);
    EXPECT_FALSE(host->tracked.empty());
    // The handles stay where the drag left them.
    EXPECT_EQ(ripple->selectionLayoutManager()->rightHandlePixelOffset(),
              int(controller->viewShowingAllTracks()->bounds().width() - x0 - moved));
    controller->closeRippleDeleteRangeContextInterface();
    EXPECT_FALSE(controller->rippleDeleteRangeSelectionController());
}
