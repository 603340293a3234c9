// The zoom arithmetic and the conversions between pixels and project time.
#include "QLXSharedEditing/Source/Mapping/TimelineMapper.h"
#include "QLXSharedEditing/Source/Mapping/UserInterfaceState.h"
#include "QLXSharedEditing/Source/Model/Project.h"

#include "QLXSharedEditing/Source/RedrawNotification/RedrawFlags.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueueObserver.h"

#include "tests/QLXSharedEditing/Model/GroupFixture.h"
#include "tests/QLXSharedEditing/Model/ModelClockFixture.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace {

using plat::MediaTime;
using plat::MediaTimeRange;

MediaTime mapperSeconds(int value) { return MediaTime::make(value, 1); }

// A project of one segment lasting `seconds`, at 30 frames per second; the
// ratio default is restored afterwards.
class TimelineMapperTest : public ManualModelClockTest
{
protected:
    void SetUp() override
    {
        ManualModelClockTest::SetUp();
        m_savedRatio = plat::UserDefaults::standardUserDefaults().objectForKey(TimelineMapper::kMaximumUIZoom);
    }
    void TearDown() override
    {
        plat::UserDefaults::standardUserDefaults().setObject(m_savedRatio, TimelineMapper::kMaximumUIZoom);
        clock->fireAll();
        ManualModelClockTest::TearDown();
    }
    void makeProject(int seconds)
    {
        project = Project::project();
        ASSERT_TRUE(project->addSegment(makeFixtureSegment({"M", 0, 0, seconds})));
        mapper = project->timelineMapper();
        ASSERT_TRUE(mapper);
    }
    static void setRatio(float ratio)
    {
        plat::UserDefaults::standardUserDefaults().setFloat(ratio, TimelineMapper::kMaximumUIZoom);
    }
    // Sets the state's level directly through a forced zoom step.
    void setLevel(double level)
    {
        project->uiState()->setUiZoomLevelAlways(level, 0, QPointF(), true);
        ASSERT_DOUBLE_EQ(project->uiState()->uiZoomLevel(), level);
    }

    ProjectPtr project;
    std::shared_ptr<TimelineMapper> mapper;

private:
    QVariant m_savedRatio;
};

QString mapperRaised(const std::function<void()> &work)
{
    try {
        work();
    } catch (const plat::Exception &exception) {
        return exception.name();
    }
    return QString();
}

} // namespace

TEST_F(TimelineMapperTest, VisibleDurationsAtTheZoomLevels)
{
    makeProject(60);
    setRatio(10);
    mapper->setViewWidth(800);
    // 80 frames at 30 fps, kept at a thousand times the precision.
    EXPECT_EQ(mapper->visibleDurationAtMaximumZoom(), MediaTime::make(80000, 30000));
    EXPECT_EQ(mapper->visibleDurationAtMaximumZoom().timescale(), 30000);
    EXPECT_EQ(mapper->visibleDurationAtMinimumZoom(), mapperSeconds(120));

    // 60 frames at 30 fps: 2 s at the highest zoom.
    mapper->setViewWidth(600);
    struct Case
    {
        double level;
        MediaTime visible;
    };
    const Case cases[] = {{0.0, mapperSeconds(120)}, {0.5, mapperSeconds(61)}, {1.0, mapperSeconds(2)}};
    for (const Case &c : cases) {
        setLevel(c.level);
        EXPECT_EQ(mapper->visibleDurationForCurrentZoomLevel(), c.visible) << c.level;
    }

    // 600 frames: 20 s at the highest zoom; the latest start leaves 20 s of
    // a 70 s scrollable length.
    setRatio(1);
    project->uiState()->setTimeRangeBeingVisualized(MediaTimeRange(mapperSeconds(0), mapperSeconds(20)));
    setLevel(1.0);
    EXPECT_EQ(mapper->maximumVirtualTimelineDuration(), mapperSeconds(70));
    EXPECT_EQ(mapper->maximumOffsetTime(), mapperSeconds(50));
}

TEST_F(TimelineMapperTest, AShortProjectShowsTwiceItsLengthAtEveryLevel)
{
    makeProject(1);
    setRatio(10);
    mapper->setViewWidth(800); // 2.667 s at the highest zoom, more than twice the project
    for (double level : {0.0, 0.3, 1.0}) {
        setLevel(level);
        EXPECT_EQ(mapper->visibleDurationForCurrentZoomLevel(), mapperSeconds(2)) << level;
    }
    EXPECT_TRUE(mapper->projectFitsInsideViewWidth());
}

TEST_F(TimelineMapperTest, ARatioThatIsNotPositiveCountsAsTen)
{
    makeProject(60);
    mapper->setViewWidth(800);
    for (float ratio : {0.0f, -4.0f}) {
        setRatio(ratio);
        EXPECT_FLOAT_EQ(mapper->maximumZoomPixelToFramesRatio(), 10.0f) << ratio;
        EXPECT_EQ(mapper->visibleDurationAtMaximumZoom(), MediaTime::make(80000, 30000)) << ratio;
    }
    plat::UserDefaults::standardUserDefaults().removeObjectForKey(TimelineMapper::kMaximumUIZoom);
    EXPECT_FLOAT_EQ(mapper->maximumZoomPixelToFramesRatio(), 10.0f); // the registered default
    setRatio(4);
    EXPECT_FLOAT_EQ(mapper->maximumZoomPixelToFramesRatio(), 4.0f);
}

TEST_F(TimelineMapperTest, PixelsAndTimesConvertBothWays)
{
    makeProject(60);
    mapper->setViewWidth(1000);
    const MediaTimeRange shown(mapperSeconds(10), mapperSeconds(20));
    project->uiState()->setTimeRangeBeingVisualized(shown);

    struct TimeCase
    {
        MediaTime time;
        double pixel;
    };
    const TimeCase toPixels[] = {
        {mapperSeconds(15), 250},          {mapperSeconds(5), -250},
        {mapperSeconds(30), 1000},         {MediaTime::make(1001, 100), 1}, // half a pixel rounds away from zero
        {MediaTime::make(10008, 1000), 0}, {MediaTime::make(999, 100), -1}};
    for (const TimeCase &c : toPixels)
        EXPECT_EQ(mapper->convertTimeToPixelLocation(c.time, shown), c.pixel) << c.time.description().toStdString();
    EXPECT_EQ(mapper->convertPixelPositionToProjectTime(500, shown), mapperSeconds(20));
    EXPECT_EQ(mapper->convertPixelPositionToProjectTime(-30, shown), MediaTime::make(94, 10));
    EXPECT_EQ(mapper->convertPixelPositionToProjectTime(-600, shown), MediaTime::zero()); // before time zero
    EXPECT_EQ(mapper->convertPixelPositionToProjectTime(5000, shown), mapperSeconds(70));
    EXPECT_EQ(mapper->convertPixelsToProjectTime(100, shown), mapperSeconds(2));

    // A segment from 15 s to 35 s; one that starts and ends on one pixel.
    const QRectF rect = mapper->convertSegmentToPixels(MediaTimeRange(mapperSeconds(15), mapperSeconds(20)), 32, shown);
    EXPECT_EQ(rect, QRectF(250, 0, 1000, 32));
    const QRectF thin = mapper->convertSegmentInProjectTimeToPixelTime(
        MediaTimeRange(mapperSeconds(15), MediaTime::make(1, 1000)), shown);
    EXPECT_EQ(thin, QRectF(250, 0, 0.25, 0));

    // Nothing to convert without a range or a width.
    EXPECT_EQ(mapper->convertTimeToPixelLocation(mapperSeconds(15), MediaTimeRange::invalid()), 0.0);
    EXPECT_FALSE(mapper->convertPixelPositionToProjectTime(10, MediaTimeRange::invalid()).isValid());
}

// A scroll (the shown range keeps its duration) moves every time by one
// and the same whole number of pixels, whatever fraction of a pixel the
// range starts or moves by: the track view moves its picture by that much.
TEST_F(TimelineMapperTest, AScrollMovesEveryTimeByTheSameWholePixels)
{
    makeProject(7200);
    mapper->setViewWidth(1913);
    const MediaTime duration = MediaTime::make(72029, 10); // 3.7653 s a pixel
    struct Scroll
    {
        MediaTime from; // the range start before and after
        MediaTime to;
    };
    const Scroll scrolls[] = {
        {MediaTime::make(1000, 1), MediaTime::make(1000, 1) + MediaTime::make(72029, 100)}, // a tenth
        {MediaTime::make(12345, 7), MediaTime::make(12345, 7) - MediaTime::make(72029, 100)},
        {MediaTime::make(3, 1), MediaTime::make(3, 1) + MediaTime::make(1, 3)}, // under a pixel
    };
    for (const Scroll &scroll : scrolls) {
        SCOPED_TRACE(scroll.from.description().toStdString() + " to " + scroll.to.description().toStdString());
        const MediaTimeRange before(scroll.from, duration);
        const MediaTimeRange after(scroll.to, duration);
        std::optional<double> moved;
        for (int i = 0; i < 500; ++i) {
            // Segment edges 14.4 s apart, off by a third of a second a row.
            const MediaTime time = MediaTime::make(i * 144 + (i % 5) * 3, 10);
            const double by = mapper->convertTimeToPixelLocation(time, after)
                              - mapper->convertTimeToPixelLocation(time, before);
            if (!moved)
                moved = by;
            ASSERT_EQ(by, *moved) << time.description().toStdString();
        }
        EXPECT_EQ(*moved, std::round(*moved));
    }
}

TEST_F(TimelineMapperTest, ScrollerPositionAndTheFrozenBound)
{
    makeProject(60);
    mapper->setViewWidth(1000);
    const auto state = project->uiState();
    state->setTimeRangeBeingVisualized(MediaTimeRange(mapperSeconds(0), mapperSeconds(60)));
    // 60 + 30: a range as long as the scrollable length cannot scroll.
    EXPECT_EQ(mapper->scrollerValueForVisualizationRange(MediaTimeRange(mapperSeconds(0), mapperSeconds(90))), 0.0);
    EXPECT_DOUBLE_EQ(mapper->scrollerValueForVisualizationRange(MediaTimeRange(mapperSeconds(15), mapperSeconds(60))),
                     0.5);

    mapper->setMaximumVirtualTimelineDurationAnimationOverrideToCurrent();
    EXPECT_EQ(mapper->maximumVirtualTimelineDurationAnimationOverride(), mapperSeconds(90));
    project->findSegmentWithUID(QStringLiteral("M"))->setTargetTimeRange(secondsRange(0, 30));
    EXPECT_EQ(mapper->visibleDurationAtMinimumZoom(), mapperSeconds(90));
    mapper->resetMaximumVirtualTimelineDurationAnimationOverride();
    EXPECT_EQ(mapper->visibleDurationAtMinimumZoom(), mapperSeconds(60));
}

TEST_F(TimelineMapperTest, ComputingAZoomNeedsAWidthAndAProject)
{
    makeProject(60);
    const auto state = project->uiState();
    EXPECT_FALSE(mapper->isInValidState());
    // Level 0 needs neither.
    EXPECT_EQ(mapper->visibleDurationForCurrentZoomLevel(), mapperSeconds(120));
    // The project's own life cycle: a stored level before the view is laid
    // out changes nothing and raises nothing.
    state->setUiZoomLevel(0.5);
    EXPECT_EQ(state->uiZoomLevel(), 0.0);
    EXPECT_FALSE(state->timeRangeBeingVisualized().isValid());
    EXPECT_EQ(mapperRaised([&] { mapper->validateObjectState(); }), TimelineMapper::kInvalidViewWidthException);
    mapper->setViewWidth(800);
    EXPECT_TRUE(mapper->isInValidState());
    EXPECT_EQ(mapperRaised([&] { mapper->validateObjectState(); }), QString());

    auto loose = std::make_shared<TimelineMapper>();
    loose->setViewWidth(800);
    EXPECT_EQ(mapperRaised([&] { loose->validateObjectState(); }), TimelineMapper::kInvalidProjectException);
    EXPECT_FALSE(loose->visibleDurationAtMaximumZoom().isValid());
    EXPECT_EQ(loose->visibleDurationAtMinimumZoom(), MediaTime::zero());
    EXPECT_EQ(loose->scrollerValueForVisualizationRange(MediaTimeRange(mapperSeconds(1), mapperSeconds(2))), 0.0);
}

TEST_F(TimelineMapperTest, RoundedProductsAreReported)
{
    EXPECT_EQ(TimelineMapper::multiplyTime(mapperSeconds(3), 0.5), MediaTime::make(2, 1));
    EXPECT_TRUE(TimelineMapper::multiplyTime(mapperSeconds(3), 0.5).hasBeenRounded());
    EXPECT_FALSE(TimelineMapper::multiplyTime(MediaTime::make(30, 10), 0.5).hasBeenRounded());
}

TEST_F(TimelineMapperTest, AChangedRatioAsksTheTimelineToRecomputeItsDuration)
{
    makeProject(60);
    struct DurationFlagsObserver : RedrawQueueObserver
    {
        void redrawQueueNotification(const RedrawReasonPtr &reason) override { flags |= reason->redrawFlags(); }
        std::atomic<RedrawFlags> flags {0};
    };
    const auto observer = std::make_shared<DurationFlagsObserver>();
    RedrawQueue::defaultRedrawQueue()->registerObserver(observer, kRedrawAll, 1);
    int ratioAnnounced = 0;
    auto token = mapper->observe(TimelineMapper::kMaximumZoomPixelToFramesRatioKey, plat::ObservingOption::New,
                                 [&](const plat::KeyValueChange &) { ++ratioAnnounced; });
    setRatio(7);
    // Announced on the main thread, not inside the default's setter.
    EXPECT_EQ(ratioAnnounced, 0);
    clock->fireAll();
    EXPECT_EQ(ratioAnnounced, 1);
    EXPECT_NE(observer->flags.load() & kRedrawTimelineDurationChanged, 0u);

    // A state torn down stops listening.
    observer->flags = 0;
    project->cleanUp();
    setRatio(8);
    clock->fireAll();
    EXPECT_EQ(observer->flags.load() & kRedrawTimelineDurationChanged, 0u);
}
