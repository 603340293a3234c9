// The time ruler: the step that keeps labels 70 pixels apart, the ticks
// drawn (read back from the screen) and playhead drags.
#include "QLXSharedEditing/Source/Mapping/TimelineMapper.h"
#include "QLXSharedEditing/Source/Mapping/UserInterfaceState.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/Track View/Timeline Trackline/TimelineTrackLine.h"
#include "QLXSharedEditing/Source/Track View/Timeline Trackline/TimelineTrackLineController.h"

#include "tests/QLXSharedEditing/Model/GroupFixture.h"
#include "tests/QLXSharedEditing/Model/ModelClockFixture.h"
#include "tests/QLXSharedEditing/Track View/BackingScale.h"

#include "Platform/Foundation/NotificationCenter.h"

#include <QtTest/QTest>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

namespace {

class RulerReceiver : public TimelineTrackLinePlayheadReceiver
{
public:
    void playheadMovedToPixelLocation(int x, bool mouseDown) override { moves.emplace_back(x, mouseDown); }
    void playheadFinishedMovetoPixelLocation(double x) override { finished.push_back(x); }
    int timelineUiMode() const override { return mode; }
    void bladeClickFromRuler(const QPointF &) override { ++bladeClicks; }
    int bladeClicks = 0;
    std::vector<std::pair<int, bool>> moves;
    std::vector<double> finished;
    int mode = 0;
};

plat::MediaTimeRange rulerRange(double start, double duration)
{
    return plat::MediaTimeRange(plat::MediaTime::makeWithSeconds(start, 600),
                                plat::MediaTime::makeWithSeconds(duration, 600));
}

// A 35-day project's mapper (the mapper never answers past its end) at 700 pixels and a ruler 700 pixels wide.
class TimelineTrackLineTest : public ManualModelClockTest
{
protected:
    void SetUp() override
    {
        ManualModelClockTest::SetUp();
        project = Project::project();
        ASSERT_TRUE(project->addSegment(makeFixtureSegment({"A", 0, 0, 3000000})));
        project->uiState()->setViewWidth(700);
        clock->fireAll();
        controller = TimelineTrackLineController::initWithTopLevelViewController(receiver);
        controller->setTimelineMapper(project->uiState()->timelineMapper());
        controller->view()->setParent(&window);
        controller->view()->setGeometry(0, 0, 700, 16);
        window.resize(700, 16);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void show(const plat::MediaTimeRange &range)
    {
        controller->setTimeRangeToVisualize(range);
        QCoreApplication::processEvents();
    }

    ProjectPtr project;
    std::shared_ptr<RulerReceiver> receiver = std::make_shared<RulerReceiver>();
    std::shared_ptr<TimelineTrackLineController> controller;
    QWidget window;
};

} // namespace

TEST_F(TimelineTrackLineTest, StepKeepsLabelsSeventyPixelsApart)
{
    struct Case
    {
        double duration; // 70 pixels cover a tenth of it
        int index;
    } cases[] = {{5, 0}, {10, 0}, {30, 2}, {600, 5}, {3600, 7}, {30 * 86400.0, 16}};
    for (const Case &c : cases) {
        show(rulerRange(0, c.duration));
        EXPECT_EQ(controller->view()->currentIncrementIndex(), c.index) << c.duration;
    }
}

TEST_F(TimelineTrackLineTest, TicksStartAtTheStepBelowTheRangeAndIncludeTheEnd)
{
    show(rulerRange(7.4, 30));
    const auto ticks = controller->view()->tickTimes();
    ASSERT_GE(ticks.size(), 2u);
    EXPECT_NEAR(ticks[0].seconds(), 5, 1e-6);
    EXPECT_NEAR(ticks[1].seconds(), 10, 1e-6);
    EXPECT_NEAR(ticks.back().seconds(), 35, 1e-6);

    // A tick exactly at the end time is drawn.
    show(rulerRange(0, 30));
    EXPECT_NEAR(controller->view()->tickTimes().back().seconds(), 30, 1e-6);

    // Empty and invalid ranges: background only.
    show(rulerRange(3, 0));
    EXPECT_TRUE(controller->view()->tickTimes().empty());
    show(plat::MediaTimeRange::invalid());
    EXPECT_TRUE(controller->view()->tickTimes().empty());
}

// Read back: each tick's column is lighter than the ground beside it, at
// three zooms.
TEST_F(TimelineTrackLineTest, TickLinesOnScreenAtSeveralZooms)
{
    for (double duration : {10.0, 30.0, 120.0}) {
        show(rulerRange(0.5, duration));
        controller->view()->repaint();
        const QImage image = controller->view()->grab().toImage();
        auto mapper = project->uiState()->timelineMapper();
        int checked = 0;
        for (const auto &tick : controller->view()->tickTimes()) {
            const int x = int(mapper->convertTimeToPixelLocation(tick, rulerRange(0.5, duration)));
            if (x < 4 || x >= 696)
                continue;
            const QColor line = image.pixelColor(x, 2);
            const QColor ground = image.pixelColor(x - 3, 2);
            EXPECT_GT(line.red(), ground.red() + 20) << duration << " at " << x;
            ++checked;
        }
        EXPECT_GE(checked, 3) << duration;
    }
}

// The ticks painted on a surface of scale 1 and of scale 2 (as the window's
// backing store is on such a screen): a tick is one point wide, so one
// column at 1 and two at 2, at twice the place, in the same colour, with the
// ground on either side; a ruler painted at 1 and stretched would blend
// both neighbours, one painted at 1 unstretched would put it at half the
// place.
TEST_F(TimelineTrackLineTest, TicksArePaintedAtScalesOneAndTwo)
{
    const auto shown = rulerRange(0.5, 30);
    show(shown);
    auto mapper = project->uiState()->timelineMapper();
    std::vector<int> columns;
    for (const auto &tick : controller->view()->tickTimes()) {
        const int x = int(mapper->convertTimeToPixelLocation(tick, shown));
        if (x >= 4 && x < 690)
            columns.push_back(x);
    }
    ASSERT_GE(columns.size(), 3u);
    auto paintAt = [&](int scale) {
        QImage image(controller->view()->size() * scale, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        image.fill(Qt::black);
        controller->view()->render(&image);
        return image;
    };
    const QImage one = paintAt(1);
    const QImage two = paintAt(2);
    // A row in the middle of the line's height, below any label's top.
    const int row = 4;
    for (const int x : columns) {
        SCOPED_TRACE(x);
        const QColor line = one.pixelColor(x, row);
        const QColor ground = one.pixelColor(x - 2, row);
        ASSERT_GT(line.red(), ground.red() + 20);
        for (const int c : {2 * x, 2 * x + 1}) {
            const QColor at = two.pixelColor(c, 2 * row);
            EXPECT_LE(vktest::colourDistance(at, line), 4) << "tick column " << c;
        }
        EXPECT_LE(vktest::colourDistance(two.pixelColor(2 * x - 1, 2 * row), ground), 4) << "left of the tick";
        EXPECT_LE(vktest::colourDistance(two.pixelColor(2 * x - 4, 2 * row), ground), 4);
    }
}

TEST_F(TimelineTrackLineTest, PressDragAndReleaseMoveThePlayhead)
{
    int clicks = 0;
    auto token = plat::NotificationCenter::defaultCenter().addObserver(
        kUserClickedTimelineNotification, {}, [&clicks](const plat::Notification &) { ++clicks; });
    show(rulerRange(0, 30));
    QTest::mousePress(controller->view(), Qt::LeftButton, {}, QPoint(100, 8));
    QTest::mouseMove(controller->view(), QPoint(150, 8));
    QTest::mouseRelease(controller->view(), Qt::LeftButton, {}, QPoint(200, 8));
    ASSERT_GE(receiver->moves.size(), 2u);
    EXPECT_EQ(receiver->moves.front(), std::make_pair(100, true));
    EXPECT_EQ(receiver->moves.back(), std::make_pair(200, true));
    ASSERT_EQ(receiver->finished.size(), 1u);
    EXPECT_EQ(receiver->finished[0], 200);
    EXPECT_EQ(clicks, 1);

    // In the blade mode the ruler moves nothing.
    receiver->mode = 5;
    receiver->moves.clear();
    QTest::mousePress(controller->view(), Qt::LeftButton, {}, QPoint(100, 8));
    QTest::mouseRelease(controller->view(), Qt::LeftButton, {}, QPoint(100, 8));
    EXPECT_TRUE(receiver->moves.empty());
    EXPECT_EQ(receiver->bladeClicks, 1);
}
