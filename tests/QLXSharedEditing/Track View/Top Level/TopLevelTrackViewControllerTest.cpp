// The timeline controller: binding, playhead paging, scroller, swipes,
// vertical rows, modes and range selectors, on the test X server.
#include "tests/QLXSharedEditing/Track View/Top Level/TimelineControllerFixture.h"
#include "tests/QLXSharedEditing/Track View/BackingScale.h"
#include "tests/support/VkTest.h"

#include "QLXSharedEditing/Source/Model/PanZoomSegment.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawFlags.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawReason.h"
#include "QLXSharedEditing/Source/Track View/Playback/PlayheadView.h"

#include "QLXSharedModern/BlackWindow/Views/BlackViews.h"

#include "Platform/Foundation/Exception.h"

#include <QtGui/QMouseEvent>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <thread>

namespace {

QString exceptionName(const std::function<void()> &call)
{
    try {
        call();
    } catch (const plat::Exception &exception) {
        return exception.name();
    }
    return {};
}

} // namespace

TEST_F(TimelineControllerTest, BindingOrderSameValuesAndNilGroup)
{
    EXPECT_EQ(firstShows, 1);
    ASSERT_TRUE(controller->timelineController());
    ASSERT_TRUE(controller->playheadLayer());
    EXPECT_EQ(controller->playheadLayer()->superlayer(), controller->viewHostingPlayheadLayers());

    // The same group again: no new ruler controller, no new binding.
    const auto ruler = controller->timelineController();
    const int calls = container->mediaGroupCalls;
    controller->setMediaGroup(project);
    EXPECT_EQ(controller->timelineController(), ruler);
    EXPECT_EQ(container->mediaGroupCalls, calls);

    // A nil group drops the lines and keeps the ruler controller.
    controller->setMediaGroup(nullptr);
    EXPECT_FALSE(controller->playheadLayer());
    EXPECT_FALSE(controller->otherOperationIndicatorLayer());
    EXPECT_EQ(controller->timelineController(), ruler);

    // A group before a state is refused.
    auto unbound = TopLevelTrackViewController::create(std::make_shared<TestTimelinesContainer>(), [](auto, auto) {
        return std::make_shared<RecordingSelector>(SelectionViewControlling::Kind::Trim);
    });
    EXPECT_EQ(exceptionName([&] { unbound->setTrimFeedback(host); }), QStringLiteral("NoTrimController"));
    EXPECT_EQ(exceptionName([&] { unbound->setTrimFeedback(nullptr); }), QString());
    unbound->loadView();
    EXPECT_EQ(exceptionName([&] { unbound->setMediaGroup(project); }), QStringLiteral("BadSetup"));
    EXPECT_EQ(exceptionName([&] { unbound->userInterfaceState(); }), QStringLiteral("StateError"));
    EXPECT_EQ(exceptionName([&] { unbound->setToolsSubview(nullptr); }), QStringLiteral("CantAddTools"));
    EXPECT_EQ(exceptionName([&] { unbound->setSharingSubview(nullptr); }), QStringLiteral("CantAddSharingTools"));
    unbound->cleanUp();
    EXPECT_EQ(unbound->userInterfaceState(), nullptr);
}

TEST_F(TimelineControllerTest, ToolsSubviewTwiceKeepsBothAndPinsTheSecond)
{
    auto *one = new QWidget();
    auto *two = new QWidget();
    controller->setToolsSubview(one);
    controller->setToolsSubview(two);
    EXPECT_EQ(one->parentWidget(), controller->toolsView());
    EXPECT_EQ(two->parentWidget(), controller->toolsView());
    ASSERT_TRUE(controller->toolsView()->layout());
    EXPECT_EQ(controller->toolsView()->layout()->indexOf(two), 0);
    EXPECT_EQ(controller->toolsView()->layout()->indexOf(one), -1);
}

// The visible range pages by a third of its width towards the playhead,
// never before zero nor past the project's end less the visible duration.
TEST_F(TimelineControllerTest, PlayheadPagingTable)
{
    struct Case
    {
        double playhead;
        double start;
        double duration;
        double expectedStart;
    } cases[] = {
        {0, 10, 9, 0}, // 10 -> 7.03 -> 4.06 -> 1.09 -> 0
        {55, 10, 9, 10 + 13 * 2.97}, // right in steps of 2.97 until 55 is in view
        {59.5, 40, 9, 51}, // stops at 60 - 9
        {15, 10, 9, 10}, // inside: nothing
    };
    for (const Case &c : cases) {
        state->setTimeRangeBeingVisualized(range(c.start, c.duration));
        state->setPlayheadPosition(seconds(c.playhead));
        controller->updatePlayheadPositionBasedOnModel();
        EXPECT_NEAR(state->timeRangeBeingVisualized().start().seconds(), c.expectedStart, 0.02) << c.playhead;
        EXPECT_NEAR(state->timeRangeBeingVisualized().duration().seconds(), c.duration, 0.01) << c.playhead;
    }
}

TEST_F(TimelineControllerTest, ZoomLevelDrivesScrollerKnobAndRangeHandles)
{
    state->setUiZoomLevel(0);
    settle();
    EXPECT_FALSE(controller->scroller()->isVisible());
    auto trim = selectorOf(SelectionViewControlling::Kind::Trim);
    ASSERT_TRUE(trim);
    EXPECT_TRUE(trim->leftShown);
    EXPECT_TRUE(trim->rightShown);

    state->setUiZoomLevel(0.5);
    settle();
    EXPECT_TRUE(controller->scroller()->isVisible());
    EXPECT_NEAR(controller->scrollerKnobProportion(), 0.5, 1e-6);

    // Scrolled into the middle: neither end of the project is in view.
    const auto visible = state->timeRangeBeingVisualized();
    state->setTimeRangeBeingVisualized(plat::MediaTimeRange(seconds(10), visible.duration()));
    controller->showOrHideTrimHandles();
    EXPECT_FALSE(trim->leftShown);
    state->setTimeRangeBeingVisualized(plat::MediaTimeRange(plat::MediaTime::zero(), visible.duration()));
    controller->showOrHideTrimHandles();
    EXPECT_TRUE(trim->leftShown);
}

TEST_F(TimelineControllerTest, PageClicksMoveByTheVisibleDurationAndStayInTheTimeline)
{
    state->setTimeRangeBeingVisualized(range(10, 9));
    controller->scrollerMoved(3);
    EXPECT_NEAR(state->timeRangeBeingVisualized().start().seconds(), 19, 1e-3);
    controller->scrollerMoved(1);
    controller->scrollerMoved(1);
    EXPECT_NEAR(state->timeRangeBeingVisualized().start().seconds(), 1, 1e-3);
    controller->scrollerMoved(1);
    // Never before zero.
    EXPECT_NEAR(state->timeRangeBeingVisualized().start().seconds(), 0, 1e-3);
    for (int i = 0; i < 20; ++i)
        controller->scrollerMoved(3);
    // Never past twice the project.
    EXPECT_LE(state->timeRangeBeingVisualized().end().seconds(), 120 + 1e-3);
    EXPECT_NEAR(state->timeRangeBeingVisualized().duration().seconds(), 9, 1e-3);
}

TEST_F(TimelineControllerTest, SwipeAmountsAndCoasting)
{
    struct Case
    {
        double zoom;
        float swipe;
        float amount;
    } cases[] = {{0, 0.1f, -1.0f}, {0.995, 0.1f, -0.01f}, {0.5, 0.2f, -1.0f}};
    for (const Case &c : cases) {
        state->setUiZoomLevel(c.zoom);
        settle();
        controller->startSwipe();
        controller->swipedBy(c.swipe);
        EXPECT_NEAR(controller->previousSwipeAmount(), c.amount, 1e-4) << c.zoom;
        controller->endSwipe();
    }

    // Fingers lifted at once: the view coasts; 0.2 s later: it does not.
    state->setUiZoomLevel(0.5);
    settle();
    controller->startSwipe();
    controller->swipedBy(0.01f);
    controller->swipedBy(0.02f);
    controller->beginBallistics();
    EXPECT_TRUE(controller->isCoasting());
    controller->cancelSwipeBallisticsOperation();
    controller->endSwipe();
    EXPECT_FALSE(controller->isCoasting());

    controller->startSwipe();
    controller->swipedBy(0.01f);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    controller->beginBallistics();
    EXPECT_FALSE(controller->isCoasting());
}

TEST_F(TimelineControllerTest, CoastingStepsMoveTheScrollerAndCompletionEndsTheSwipe)
{
    state->setUiZoomLevel(0.5);
    state->setTimeRangeBeingVisualized(range(5, state->timeRangeBeingVisualized().duration().seconds()));
    settle();
    controller->startSwipe();
    controller->swipedBy(-0.001f);
    controller->swipedBy(-0.002f);
    controller->swipedBy(-0.003f);
    settle();
    const double before = controller->scrollerValue();
    controller->beginBallistics();
    settle();
    controller->ballisticsAnimation(0.25);
    settle();
    // The average delta (+0.005 per step) keeps moving the knob right.
    EXPECT_GT(controller->scrollerValue(), before);
    controller->ballisticsAnimationComplete();
    settle();
    EXPECT_FALSE(controller->isCoasting());
    EXPECT_EQ(controller->currentScrollerKnobValue(), 0.0f);
}

TEST_F(TimelineControllerTest, RedrawWithOnlyPlayheadMovedMovesTheLineExceptInSplitMode)
{
    state->setTimeRangeBeingVisualized(range(0, 60));
    settle();
    const auto rulerRange = controller->timelineController()->timeRangeToVisualize();
    state->setPlayheadPosition(seconds(30));
    controller->redrawQueueNotification(RedrawReason::reasonWithFlags(kRedrawPlayheadMoved));
    settle();
    const double at30 = controller->playheadLayer()->frame().center().x();
    EXPECT_NEAR(at30, hostXOfTime(30) - controller->viewShowingAllTracks()->frame().x(), 2.0);
    EXPECT_EQ(controller->timelineController()->timeRangeToVisualize(), rulerRange);

    state->setUiMode(5);
    settle();
    state->setPlayheadPosition(seconds(10));
    const double before = controller->playheadLayer()->frame().x();
    controller->redrawQueueNotification(RedrawReason::reasonWithFlags(kRedrawPlayheadMoved));
    settle();
    EXPECT_EQ(controller->playheadLayer()->frame().x(), before);
    state->setUiMode(0);
    settle();
}

// The playhead line on screen: grey 3 points wide with a light line in the
// middle, at the pixel of the playhead's time.
TEST_F(TimelineControllerTest, PlayheadLinePixels)
{
    state->setTimeRangeBeingVisualized(range(0, 60));
    state->setPlayheadPosition(seconds(15));
    controller->movePlayheadLayerIntoPosition();
    settle();
    auto *host = controller->trackHostView();
    host->flushPendingChanges();
    // The whole tree as the host draws it (widget coordinates).
    const QImage image = host->rootLayer()->renderToImage(1.0);
    const int x = int(std::lround(hostXOfTime(15)));
    const int y = host->height() / 2;
    const QColor centre = image.pixelColor(x, y);
    const QColor away = image.pixelColor(x + 10, y);
    EXPECT_GT(centre.red(), 150) << x;
    EXPECT_LT(away.red(), 80);
    // Inner line width by backing scale: 1 point at scale 1.
    QImage rendered = controller->playheadLayer()->renderToImage(1.0);
    ASSERT_FALSE(rendered.isNull());
    EXPECT_EQ(rendered.width(), 3);
    EXPECT_GT(rendered.pixelColor(1, 5).red(), rendered.pixelColor(0, 5).red());
}

// The playhead and the split line as the track area's host draws them on a
// screen of scale 1 and then of scale 2. At 2 every point is two pixels: the
// grey line 6 columns wide, the inner line 0.75 points (1.5 pixels, so two
// whole columns) in its middle, at twice the place; a line drawn for scale
// 1 and stretched would blend the columns beside its inner line.
TEST_F(TimelineControllerTest, ThePlayheadAndSplitLinesAreDrawnAtScalesOneAndTwo)
{
    state->setTimeRangeBeingVisualized(range(0, 60));
    state->setPlayheadPosition(seconds(15));
    controller->movePlayheadLayerIntoPosition();
    settle();
    auto *trackHost = controller->trackHostView();
    auto root = trackHost->rootLayer();
    const QColor grey = QColor::fromRgbF(0.5f, 0.5f, 0.5f, 1.0f);
    const QColor light = QColor::fromRgbF(0.8f, 0.8f, 0.8f, 1.0f);
    const QColor red = QColor::fromRgbF(1.0f, 0.1f, 0.1f, 1.0f);
    struct Line
    {
        const char *name;
        std::function<plat::LayerPtr()> layer;
        QColor inner;
    };
    const Line lines[] = {{"playhead", [&] { return controller->playheadLayer(); }, light},
                          {"split", [&] { return controller->otherOperationIndicatorLayer(); }, red}};
    // A split line at 45 s, over empty space: the playhead's layer stays at 15.
    auto enterSplitMode = [&] {
        state->setUiMode(5);
        settle();
        auto over = pressAt(QPointF(hostXOfTime(45), 5), QEvent::MouseMove);
        controller->mouseMoved(over.get());
        settle();
    };
    // The host offers the scale (a move to a screen of that scale), unless
    // told it already did.
    auto check = [&](int scale, bool offer = true) {
        if (offer)
            vktest::offerBackingScale(*root, scale, trackHost);
        trackHost->flushPendingChanges();
        const QImage image = root->renderToImage(scale);
        ASSERT_EQ(image.width(), trackHost->width() * scale);
        const int y = image.height() / 2;
        for (const Line &line : lines) {
            SCOPED_TRACE(QStringLiteral("%1 at scale %2").arg(QLatin1String(line.name)).arg(scale).toStdString());
            const plat::LayerPtr layer = line.layer();
            ASSERT_TRUE(layer && layer->superlayer());
            EXPECT_EQ(layer->contents().width(), 3 * scale) << "drawn for the scale";
            const QRectF frame = root->convertRectFromLayer(layer->frame(), layer->superlayer().get());
            ASSERT_EQ(frame.width(), 3.0);
            // The frame starts half way into a pixel at scale 1 (the line is
            // centred on the playhead's pixel edge); it is drawn from the next.
            const int left = int(std::lround(frame.x() * scale));
            // Columns of the line: grey, the inner line, grey.
            std::vector<QColor> expected(3 * scale, grey);
            for (int c = scale == 1 ? 1 : 2; c <= (scale == 1 ? 1 : 3); ++c)
                expected[c] = line.inner;
            for (int c = 0; c < 3 * scale; ++c)
                EXPECT_LE(vktest::colourDistance(image.pixelColor(left + c, y), expected[c]), 1)
                    << "column " << c << " of the line at " << left << ": "
                    << image.pixelColor(left + c, y).name(QColor::HexArgb).toStdString();
            // The timeline on either side.
            EXPECT_GT(vktest::colourDistance(image.pixelColor(left - 1, y), grey), 8);
            EXPECT_GT(vktest::colourDistance(image.pixelColor(left + 3 * scale, y), grey), 8);
        }
    };
    enterSplitMode();
    check(1);
    check(2);
    // Back at scale 1, then moved to scale 2 while the split line is put
    // away: it comes back drawn for the scale it is shown at.
    check(1);
    state->setUiMode(0);
    settle();
    ASSERT_FALSE(controller->otherOperationIndicatorLayer()->superlayer());
    vktest::offerBackingScale(*root, 2, trackHost);
    enterSplitMode();
    check(2, false);
    state->setUiMode(0);
    settle();
}

// The view starts transparent for its host to fade in: the window shows
// nothing of it until then, and the playhead at its pixel once it is opaque.
// Opaque, the fade no longer stands between the view and the screen (it
// would make every change repaint the whole view into its picture).
TEST_F(TimelineControllerTest, TheTimelineShowsOnceItsHostHasFadedItIn)
{
    state->setTimeRangeBeingVisualized(range(0, 60));
    state->setPlayheadPosition(seconds(15));
    controller->movePlayheadLayerIntoPosition();
    settle();
    auto *fade = qobject_cast<QGraphicsOpacityEffect *>(controller->view()->graphicsEffect());
    ASSERT_TRUE(fade);
    auto *host = controller->trackHostView();
    const QPoint line = host->mapTo(&window, QPoint(int(std::lround(hostXOfTime(15))), host->height() / 2));
    const QPoint beside = line + QPoint(10, 0);
    const auto grabbed = [&] {
        settle();
        // A picture taken while a layer still animates (a loaded machine
        // takes long between two) would show it on the way.
        EXPECT_TRUE(vktest::waitUntil([&] { return !layersAnimate(); }));
        host->flushPendingChanges();
        settle();
        return window.grab().toImage();
    };
    // How far the playhead stands out from the timeline 10 px beside it
    // (the light and dark appearances colour both differently; the line is
    // looked for within two pixels of where it belongs).
    const auto contrast = [&](const QImage &image) {
        const QColor away = image.pixelColor(beside);
        int most = 0;
        for (int dx = -2; dx <= 2; ++dx) {
            const QColor at = image.pixelColor(line + QPoint(dx, 0));
            most = std::max(most, std::abs(at.red() - away.red()) + std::abs(at.green() - away.green())
                                      + std::abs(at.blue() - away.blue()));
        }
        return most;
    };
    const QImage hidden = grabbed();
    EXPECT_EQ(contrast(hidden), 0) << "nothing of the timeline shows before it is faded in";

    fade->setOpacity(1.0);
    EXPECT_FALSE(fade->isEnabled());
    const QImage shown = grabbed();
    EXPECT_GT(contrast(shown), 60) << "the playhead shows once the timeline is opaque";

    // Fading out again goes through the effect.
    fade->setOpacity(0.5);
    EXPECT_TRUE(fade->isEnabled());
    const QImage half = grabbed();
    EXPECT_GT(contrast(half), 0);
    EXPECT_LT(contrast(half), contrast(shown));
    fade->setOpacity(1.0);
}

// The first showing lays the timeline out in place: the track area, its
// document, the playhead and the read-out are where they belong at once (none
// slides there from where it was made), and so is the document when the rows
// grow.
TEST_F(TimelineControllerTest, TheTimelineIsLaidOutInPlaceAtOnce)
{
    EXPECT_EQ(animatingLayers().join(QStringLiteral(", ")).toStdString(), "") << "after the first showing";
    // The first showing's animations would have ended by the next check.
    ASSERT_TRUE(vktest::waitUntil([&] { return !layersAnimate(); }));
    // Rows came: the document grows with them.
    container->documentHeight = 400;
    controller->invalidateIntrinsicContentSizeOnTrackAndSelection();
    settle();
    controller->trackHostView()->flushPendingChanges();
    EXPECT_EQ(container->documentLayer()->frame().height(), 400);
    EXPECT_EQ(animatingLayers().join(QStringLiteral(", ")).toStdString(), "") << "after rows came";
}

TEST_F(TimelineControllerTest, RulerDragMovesThePlayheadAndReportsTheScrubEnd)
{
    state->setTimeRangeBeingVisualized(range(0, 60));
    controller->playheadMovedToPixelLocation(500, true);
    EXPECT_NEAR(state->playheadPosition().seconds(), 30, 0.1);
    controller->playheadFinishedMovetoPixelLocation(250);
    ASSERT_EQ(host->scrubEnds.size(), 1u);
    EXPECT_NEAR(host->scrubEnds[0].seconds(), 15, 0.1);
}

// A short track area over taller rows: the row whose top the view's top
// edge cuts does not count as visible.
TEST_F(TimelineControllerTest, VerticalRowsVisibleAndScrolling)
{
    std::vector<SegmentPtr> more;
    int row = 2;
    for (const char *uid : {"C", "D", "E", "F"}) {
        more.push_back(makeFixtureSegment({uid, row++, 0, 10}));
        ASSERT_TRUE(project->addSegment(more.back()));
    }
    container->addToRows(more);
    window.resize(1000, 100);
    controller->view()->setGeometry(0, 0, 1000, 100);
    settle();
    auto mapping = container->trackMapping();
    ASSERT_TRUE(mapping);
    auto view = container->editsMappingView();
    const int topRow = view->maxTrackIDThroughView();
    const int rowsTop = view->yPixelOfZOrder(topRow) + int(mapping->preferredHeightOfTrackWithID(topRow));
    container->documentHeight = rowsTop;
    controller->invalidateIntrinsicContentSizeOnTrackAndSelection();
    const double visibleHeight = controller->documentVisibleRect().height();
    ASSERT_GT(visibleHeight, 20);
    ASSERT_LT(visibleHeight, rowsTop);

    // All the way up: the top row shows whole.
    EXPECT_TRUE(
        controller->scrollTrackContentToDocumentBasedRect(QRectF(0, rowsTop - visibleHeight, 10, visibleHeight)));
    EXPECT_EQ(controller->maxTrackCurrentVisible(), topRow);
    // Ten points lower: its top is cut off.
    controller->scrollTrackContentToDocumentBasedRect(QRectF(0, rowsTop - 10 - visibleHeight, 10, 1));
    EXPECT_NEAR(controller->documentVisibleRect().top(), rowsTop - 10 - visibleHeight, 1e-6);
    EXPECT_EQ(controller->maxTrackCurrentVisible(), topRow - 1);

    // Scrolling up one row (the mapping may grow during a drag) reaches the
    // top row again.
    mapping->setMaximumTrackIDWhenGrowing(100);
    EXPECT_TRUE(controller->scrollTrackContentUpAndCreateNewTrackIfNeeded(false));
    EXPECT_EQ(controller->maxTrackCurrentVisible(), topRow);

    // At the mapping's growth limit nothing scrolls and no row is made.
    mapping->setMaximumTrackIDWhenGrowing(topRow);
    EXPECT_FALSE(controller->scrollTrackContentUpAndCreateNewTrackIfNeeded(true));
    EXPECT_EQ(container->insertedAtTop, 0);
}

TEST_F(TimelineControllerTest, RubberBandSelectionTable)
{
    container->place(first, QRectF(0, 0, 100, 32));
    container->place(second, QRectF(200, 0, 100, 32));
    auto press = pressAt(QPointF(10, 10));
    auto drag = pressAt(QPointF(10, 10), QEvent::MouseMove);

    // A rectangle over the first selects it alone.
    controller->processMouseDragOnTimeline(QRectF(0, 0, 50, 10), false, drag.get());
    EXPECT_TRUE(first->selected());
    EXPECT_FALSE(second->selected());
    // Add over the second: both.
    controller->processMouseDragOnTimeline(QRectF(210, 0, 20, 10), true, drag.get());
    EXPECT_TRUE(first->selected());
    EXPECT_TRUE(second->selected());
    // Add with a single click on a selected one: it goes.
    controller->processMouseDragOnTimeline(QRectF(210, 0, 1, 1), true, press.get());
    EXPECT_FALSE(second->selected());
    EXPECT_TRUE(first->selected());
    // Without add over nothing: everything goes.
    controller->processMouseDragOnTimeline(QRectF(500, 0, 10, 10), false, drag.get());
    EXPECT_FALSE(first->selected());
    EXPECT_FALSE(second->selected());
    EXPECT_TRUE(controller->allowSelectionRectangleMode());
}

TEST_F(TimelineControllerTest, PanZoomCreationByClickDragAndUndo)
{
    state->setTimeRangeBeingVisualized(range(0, 60));
    state->setUiMode(2);
    settle();
    ASSERT_TRUE(project->addPanZoomSegment(range(20, 5)));
    const int before = int(project->segments().size());

    // A click 2 s before the next pan/zoom segment makes a 2-second one.
    undo->beginUndoGrouping();
    auto down = pressAt(QPointF(hostXOfTime(18), 10));
    controller->processMouseDown(down.get());
    auto up = pressAt(QPointF(hostXOfTime(18), 10), QEvent::MouseButtonRelease);
    plat::ErrorPtr error;
    ASSERT_TRUE(controller->processMouseUp(up.get(), &error));
    undo->endUndoGrouping();
    ASSERT_EQ(host->created.size(), 1u);
    EXPECT_NEAR(host->created[0]->targetTimeRange().duration().seconds(), 2.0, 0.15);
    EXPECT_EQ(int(project->segments().size()), before + 1);

    // With nothing to the right: 4 s.
    undo->beginUndoGrouping();
    auto down2 = pressAt(QPointF(hostXOfTime(40), 10));
    controller->processMouseDown(down2.get());
    auto up2 = pressAt(QPointF(hostXOfTime(40), 10), QEvent::MouseButtonRelease);
    ASSERT_TRUE(controller->processMouseUp(up2.get(), &error));
    undo->endUndoGrouping();
    ASSERT_EQ(host->created.size(), 2u);
    EXPECT_NEAR(host->created[1]->targetTimeRange().duration().seconds(), 4.0, 1e-3);

    // A drag: left of the start keeps one pixel, past the next pan/zoom
    // segment stops at its start.
    undo->beginUndoGrouping();
    auto down3 = pressAt(QPointF(hostXOfTime(10), 10));
    controller->processMouseDown(down3.get());
    auto move1 = pressAt(QPointF(hostXOfTime(10), 10), QEvent::MouseMove);
    ASSERT_TRUE(controller->processMouseDragOnTimeline(QRectF(), false, move1.get(), &error));
    auto dragged = controller->segmentBeingCreated();
    ASSERT_TRUE(dragged);
    auto move2 = pressAt(QPointF(hostXOfTime(5), 10), QEvent::MouseMove);
    ASSERT_TRUE(controller->processMouseDragOnTimeline(QRectF(), false, move2.get(), &error));
    const double onePixel = state->convertPixelsToProjectTime(1).seconds();
    EXPECT_NEAR(dragged->targetTimeRange().duration().seconds(), onePixel, onePixel * 0.5);
    auto move3 = pressAt(QPointF(hostXOfTime(30), 10), QEvent::MouseMove);
    ASSERT_TRUE(controller->processMouseDragOnTimeline(QRectF(), false, move3.get(), &error));
    EXPECT_LE(dragged->targetTimeRange().end().seconds(), 18.0 + 1e-3);
    auto up3 = pressAt(QPointF(hostXOfTime(30), 10), QEvent::MouseButtonRelease);
    ASSERT_TRUE(controller->processMouseUp(up3.get(), &error));
    undo->endUndoGrouping();
    EXPECT_FALSE(controller->allowCreationOfNewSegment());
    const int withAll = int(project->segments().size());

    // Undo removes the last creation and registers the redo.
    undo->undo();
    settle();
    EXPECT_EQ(int(project->segments().size()), withAll - 1);
    EXPECT_TRUE(undo->canRedo());
    undo->redo();
    settle();
    EXPECT_EQ(int(project->segments().size()), withAll);
    state->setUiMode(0);
    settle();
}

TEST_F(TimelineControllerTest, SplitModeIndicatorFollowsThePointerAndTheRow)
{
    state->setTimeRangeBeingVisualized(range(0, 60));
    state->setPlayheadPosition(seconds(12));
    container->place(first, QRectF(0, 40, 600, 32));
    state->setUiMode(5);
    settle();
    auto indicator = controller->otherOperationIndicatorLayer();
    ASSERT_TRUE(indicator);
    EXPECT_EQ(indicator->superlayer(), controller->viewShowingAllTracks());
    EXPECT_NEAR(controller->playheadTimeBeforeModeChange().seconds(), 12, 1e-3);

    // Over empty space the line spans the whole height.
    auto overNothing = pressAt(QPointF(hostXOfTime(50), 5), QEvent::MouseMove);
    controller->mouseMoved(overNothing.get());
    EXPECT_NEAR(state->playheadPosition().seconds(), 50, 0.2);
    EXPECT_NEAR(indicator->frame().height(), controller->viewShowingAllTracks()->frame().height(), 1e-6);

    // Over the segment: only its row.
    const QPointF inside = controller->trackHostView()->widgetPointFromLayerPoint(QPointF(hostXOfTime(20), 50),
                                                                                  container->documentLayer().get());
    auto overSegment = pressAt(inside, QEvent::MouseMove);
    controller->mouseMoved(overSegment.get());
    EXPECT_NEAR(indicator->frame().height(), 32, 1e-6);

    // Leaving restores the playhead and hides the line.
    state->setUiMode(0);
    settle();
    EXPECT_NEAR(state->playheadPosition().seconds(), 12, 1e-3);
    EXPECT_FALSE(indicator->superlayer());
    EXPECT_FALSE(controller->playheadTimeBeforeModeChange().isValid());
}

TEST_F(TimelineControllerTest, RippleDeleteSelectorShowsMovesAndCloses)
{
    state->setTimeRangeBeingVisualized(range(0, 60));
    auto trim = selectorOf(SelectionViewControlling::Kind::Trim);
    controller->putSelectionViewIntoRippleDeleteRangeMode();
    EXPECT_TRUE(trim->unobtrusive);

    controller->setRippleDeleteRangeSelection(range(15, 15));
    auto ripple = selectorOf(SelectionViewControlling::Kind::RippleDelete);
    ASSERT_TRUE(ripple);
    EXPECT_FALSE(ripple->returnsHandles);
    ASSERT_EQ(ripple->offsets.size(), 1u);
    const int width = state->timelineMapper()->viewWidth();
    EXPECT_EQ(ripple->offsets[0], std::make_pair(width / 4, width - width / 2));

    // Again on the open context: the same selector, handles moved.
    controller->setRippleDeleteRangeSelection(range(30, 15));
    EXPECT_EQ(selectorOf(SelectionViewControlling::Kind::RippleDelete), ripple);
    ASSERT_EQ(ripple->offsets.size(), 2u);
    EXPECT_EQ(ripple->offsets[1].first, width / 2);

    // A scroll re-applies the range.
    state->setTimeRangeBeingVisualized(range(10, 60));
    settle();
    EXPECT_GE(ripple->offsets.size(), 3u);

    controller->closeRippleDeleteRangeContextInterface();
    EXPECT_FALSE(controller->rippleDeleteRangeSelectionController());
    EXPECT_FALSE(controller->lastRippleDeleteRange().isValid());
    EXPECT_FALSE(trim->unobtrusive);
    // Closing with none open still brings the main selector back.
    controller->putSelectionViewIntoRippleDeleteRangeMode();
    controller->closeRippleDeleteRangeContextInterface();
    EXPECT_FALSE(trim->unobtrusive);
}

TEST_F(TimelineControllerTest, RippleDeleteDragHandsOverOnceAndTrimsRelay)
{
    state->setUiMode(8);
    settle();
    auto trim = selectorOf(SelectionViewControlling::Kind::Trim);
    auto drag = pressAt(QPointF(300, 20), QEvent::MouseMove);
    controller->processMouseDragOnTimeline(QRectF(300, 0, 40, 20), false, drag.get());
    controller->processMouseDragOnTimeline(QRectF(300, 0, 80, 20), false, drag.get());
    int made = 0;
    for (const auto &selector : selectors)
        made += selector->kind == SelectionViewControlling::Kind::RippleDelete;
    EXPECT_EQ(made, 1);
    auto ripple = selectorOf(SelectionViewControlling::Kind::RippleDelete);
    ASSERT_EQ(ripple->takeOvers.size(), 1u);
    const QPointF expected = ripple->view()->mapFromGlobal(drag->globalPosition());
    EXPECT_NEAR(ripple->takeOvers[0].x(), expected.x() + std::trunc(ripple->handleWidth / 2.0), 1e-6);
    EXPECT_EQ(ripple->offsets.at(0).first, 300);

    // A tracked trim updates the range and reaches the host; a final one
    // only updates it.
    controller->selectionViewTrackingTrim(1, seconds(3), range(3, 4));
    ASSERT_EQ(host->tracked.size(), 1u);
    EXPECT_EQ(host->tracked[0].range, range(3, 4));
    EXPECT_EQ(controller->lastRippleDeleteRange(), range(3, 4));
    controller->selectionViewEndedTrim(1, range(3, 5));
    EXPECT_EQ(controller->lastRippleDeleteRange(), range(3, 5));
    EXPECT_EQ(host->tracked.size(), 1u);
    EXPECT_EQ(host->ended, 0);

    // With both context selectors only the ripple-delete range follows.
    controller->setExportRangeSelection(range(1, 1));
    controller->selectionViewTrackingTrim(0, seconds(7), range(7, 1));
    EXPECT_EQ(controller->lastRippleDeleteRange(), range(7, 1));
    EXPECT_EQ(controller->lastExportRange(), range(1, 1));
    controller->closeRippleDeleteRangeContextInterface();
    controller->closeExportRangeContextInterface();
    // With neither, tracking is dropped.
    controller->selectionViewTrackingTrim(0, seconds(9), range(9, 1));
    EXPECT_EQ(host->tracked.size(), 2u);
    EXPECT_FALSE(trim->unobtrusive);
    state->setUiMode(0);
    settle();
}

TEST_F(TimelineControllerTest, ReadOutFollowsThePlayhead)
{
    state->setPlayheadPosition(seconds(75.5));
    settle();
    EXPECT_NEAR(controller->playheadView()->playheadTime().seconds(), 75.5, 1e-3);
    controller->forcePlayheadViewToTime(seconds(3));
    EXPECT_NEAR(controller->playheadView()->playheadTime().seconds(), 3, 1e-3);
    EXPECT_NEAR(state->playheadPosition().seconds(), 75.5, 1e-3);
}
