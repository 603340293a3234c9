// The timeline state's playhead override, zoom steps, visualised range,
// modes, notifications and archive.
#include "QLXSharedEditing/Source/Mapping/TimelineMapper.h"
#include "QLXSharedEditing/Source/Mapping/UserInterfaceState.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawFlags.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueueObserver.h"

#include "tests/QLXSharedEditing/Model/GroupFixture.h"
#include "tests/QLXSharedEditing/Model/ModelClockFixture.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Media/MediaTimeCoding.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <thread>

namespace {

using plat::MediaTime;
using plat::MediaTimeRange;

MediaTime viewSeconds(int value) { return MediaTime::make(value, 1); }
MediaTimeRange viewRange(int start, int duration) { return MediaTimeRange(viewSeconds(start), viewSeconds(duration)); }

struct StateFlagsObserver : RedrawQueueObserver
{
    void redrawQueueNotification(const RedrawReasonPtr &reason) override { flags |= reason->redrawFlags(); }
    std::atomic<RedrawFlags> flags {0};
};

// A 60 s project shown 1000 pixels wide at the default ratio (10 pixels per
// frame: 100 frames, 3.333 s at the highest zoom).
class UserInterfaceStateViewTest : public ManualModelClockTest
{
protected:
    void SetUp() override
    {
        ManualModelClockTest::SetUp();
        RedrawQueue::defaultRedrawQueue()->registerObserver(redraws, kRedrawAll, 1);
        m_savedRatio = plat::UserDefaults::standardUserDefaults().objectForKey(TimelineMapper::kMaximumUIZoom);
        plat::UserDefaults::standardUserDefaults().setFloat(10, TimelineMapper::kMaximumUIZoom);
        project = Project::project();
        ASSERT_TRUE(project->addSegment(makeFixtureSegment({"A", 0, 0, 40})));
        ASSERT_TRUE(project->addSegment(makeFixtureSegment({"B", 1, 40, 60})));
        state = project->uiState();
        state->setViewWidth(1000);
        clock->fireAll();
        redraws->flags = 0;
    }
    void TearDown() override
    {
        plat::UserDefaults::standardUserDefaults().setObject(m_savedRatio, TimelineMapper::kMaximumUIZoom);
        clock->fireAll();
        ManualModelClockTest::TearDown();
    }
    // Counts the announcements of a key.
    plat::ObservationToken count(const QString &key, int *counter)
    {
        return state->observe(key, plat::ObservingOption::New, [counter](const plat::KeyValueChange &) { ++*counter; });
    }
    // Counts the notifications of that name the state posts.
    plat::ObservationToken countPosts(const QString &name, int *counter)
    {
        return plat::NotificationCenter::defaultCenter().addObserver(
            name, state, [counter](const plat::Notification &) { ++*counter; });
    }

    std::shared_ptr<StateFlagsObserver> redraws = std::make_shared<StateFlagsObserver>();
    ProjectPtr project;
    std::shared_ptr<UserInterfaceState> state;

private:
    QVariant m_savedRatio;
};

QByteArray archivedState(const MediaTime &playhead, const MediaTimeRange &range, double zoom)
{
    plat::KeyedArchiver coder;
    plat::encodeMediaTime(coder, playhead, QStringLiteral("playheadPosition"));
    coder.encodeDouble(zoom, QStringLiteral("zoomLevel"));
    plat::encodeMediaTimeRange(coder, range, QStringLiteral("timeRangeBeingVisualized"));
    coder.encodeBool(true, QStringLiteral("haveSetDefaultVisualizationRange"));
    return coder.finishEncoding();
}

// A state decoded from the keys of an archive.
std::shared_ptr<UserInterfaceState> decodedState(const QByteArray &data)
{
    auto decoded = std::make_shared<UserInterfaceState>();
    plat::KeyedUnarchiver coder(data);
    return decoded->initWithCoder(coder) ? decoded : nullptr;
}

} // namespace

TEST_F(UserInterfaceStateViewTest, DecodedPlayheadsAndRanges)
{
    struct Case
    {
        const char *name;
        MediaTime playhead;
        MediaTimeRange range;
        MediaTime decodedPlayhead;
        bool rangeWaits;
    };
    const Case cases[] = {
        {"invalid playhead", MediaTime::invalid(), viewRange(5, 10), MediaTime::make(0, 30), true},
        {"negative playhead", viewSeconds(-4), viewRange(5, 10), MediaTime::make(0, 30), true},
        {"kept playhead", MediaTime::make(9, 2), MediaTimeRange::invalid(), MediaTime::make(9, 2), false},
    };
    for (const Case &c : cases) {
        auto decoded = decodedState(archivedState(c.playhead, c.range, 0.25));
        ASSERT_TRUE(decoded) << c.name;
        EXPECT_EQ(decoded->playheadPosition(), c.decodedPlayhead) << c.name;
        EXPECT_EQ(decoded->playheadPosition().timescale(), c.decodedPlayhead.timescale()) << c.name;
        EXPECT_EQ(decoded->uiZoomLevel(), 0.25) << c.name;
        EXPECT_TRUE(decoded->haveSetDefaultVisualizationRange()) << c.name;
        EXPECT_EQ(decoded->uiMode(), 0) << c.name;
        EXPECT_FALSE(decoded->timeRangeBeingVisualized().isValid()) << c.name;
        EXPECT_FALSE(decoded->timelineMapper()) << c.name;
        EXPECT_EQ(decoded->rangeToVisualizeWhenProjectIsSet().isValid(), c.rangeWaits) << c.name;
        decoded->setProjectFromCoderInit(project);
        EXPECT_TRUE(decoded->timelineMapper()) << c.name;
        decoded->migrateUnarchivedPropertiesAfterProjectResolution();
        EXPECT_EQ(decoded->timeRangeBeingVisualized().isValid(), c.rangeWaits) << c.name;
        EXPECT_FALSE(decoded->rangeToVisualizeWhenProjectIsSet().isValid()) << c.name;
        decoded->cleanUp();
    }
}

TEST_F(UserInterfaceStateViewTest, TheOverrideIsShownInsteadOfTheStoredPlayhead)
{
    state->setTimeRangeBeingVisualized(viewRange(0, 60)); // 90 s of scrollable length
    ASSERT_TRUE(state->setPlayheadPosition(viewSeconds(10)));
    int playheadHeard = 0;
    int repaintHeard = 0;
    auto playheadToken = count(UserInterfaceState::kPlayheadPositionKey, &playheadHeard);
    auto repaintToken = count(kRepaintRequired, &repaintHeard);

    state->setPlayheadOverride(viewSeconds(25));
    EXPECT_EQ(state->playheadPosition(), viewSeconds(25));
    EXPECT_DOUBLE_EQ(state->currentAnimationTime(), 25.0);
    EXPECT_EQ(state->playheadDrawPosition(), viewSeconds(10));
    EXPECT_EQ(playheadHeard, 1);
    EXPECT_TRUE(state->requiresRepaint());

    // The time already shown is not a move; beyond the end gives the end.
    EXPECT_FALSE(state->modifyPlayheadPosition(viewSeconds(25)));
    EXPECT_TRUE(state->modifyPlayheadPosition(viewSeconds(200)));
    EXPECT_EQ(state->playheadDrawPosition(), viewSeconds(90));
    EXPECT_FALSE(state->modifyPlayheadPosition(MediaTime::invalid()));
    EXPECT_EQ(state->playheadDrawPosition(), viewSeconds(90));

    // Archived as shown.
    auto copied = state->copy();
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->playheadPosition(), viewSeconds(25));
    EXPECT_FALSE(copied->project());

    const int before = playheadHeard;
    repaintHeard = 0;
    state->resetPlayheadOverride();
    EXPECT_EQ(playheadHeard, before + 1);
    EXPECT_EQ(repaintHeard, 1);
    EXPECT_EQ(state->playheadPosition(), viewSeconds(90));
}

TEST_F(UserInterfaceStateViewTest, ClicksOnTheTimelineMoveThePlayheadAndOnlyTheDownAsksForASave)
{
    state->setTimeRangeBeingVisualized(viewRange(0, 60));
    int saves = 0;
    auto saveToken = countPosts(kProjectStateChangedPleaseAutoSave, &saves);
    state->mouseDownOnTimeLineAt(viewSeconds(12));
    EXPECT_EQ(state->playheadPositionMouseDown(), viewSeconds(12));
    EXPECT_EQ(state->playheadPosition(), viewSeconds(12));
    EXPECT_EQ(saves, 0); // posted on the main thread
    clock->fireMain();
    EXPECT_EQ(saves, 1);
    state->mouseUpOnTimeLineAt(viewSeconds(14));
    EXPECT_EQ(state->playheadPositionMouseUp(), viewSeconds(14));
    EXPECT_EQ(state->playheadPosition(), viewSeconds(14));
    clock->fireAll();
    EXPECT_EQ(saves, 1);
}

TEST_F(UserInterfaceStateViewTest, ZoomLevelsAreKeptBetweenZeroAndOne)
{
    struct Case
    {
        double level;
        double stored;
    };
    const Case cases[] = {{1.7, 1.0}, {-0.2, 0.0}, {std::nan(""), 0.0}, {0.5, 0.5}};
    for (const Case &c : cases) {
        state->setUiZoomLevelAlways(0.3, 0, QPointF(), true);
        state->setUiZoomLevelAlways(c.level, 0, QPointF(), false);
        EXPECT_EQ(state->uiZoomLevel(), c.stored) << c.level;
    }
}

TEST_F(UserInterfaceStateViewTest, AZoomStepKeepsTheCentreAndAsksForARelayout)
{
    // 3.333 s at level 1, 120 s at level 0: the level of a 4 s and of a 10 s
    // visible duration.
    const auto mapper = state->timelineMapper();
    const MediaTime atMaximum = mapper->visibleDurationAtMaximumZoom();
    ASSERT_EQ(atMaximum, MediaTime::make(100000, 30000));
    auto levelFor = [&](const MediaTime &visible) {
        return 1.0 - (visible - atMaximum).seconds() / (viewSeconds(120) - atMaximum).seconds();
    };
    state->setUIZoomLevelToFitTimeRange(viewRange(20, 10));
    ASSERT_NEAR(state->uiZoomLevel(), levelFor(viewSeconds(10)), 1e-9);
    const MediaTimeRange ten = state->timeRangeBeingVisualized();
    ASSERT_NEAR(ten.start().seconds(), 20.0, 1e-3);
    ASSERT_NEAR(ten.duration().seconds(), 10.0, 1e-3);
    clock->fireAll();
    redraws->flags = 0;

    int zoomHeard = 0;
    int rangeHeard = 0;
    int rangePosts = 0;
    auto zoomToken = count(UserInterfaceState::kUiZoomLevelKey, &zoomHeard);
    auto rangeToken = count(UserInterfaceState::kTimeRangeBeingVisualizedKey, &rangeHeard);
    auto postToken = countPosts(kTimeRangeBeingVisualizedChangedNotification, &rangePosts);
    state->setUiZoomLevelAlways(levelFor(viewSeconds(4)), 2, QPointF(), false);
    const MediaTimeRange four = state->timeRangeBeingVisualized();
    EXPECT_NEAR(four.duration().seconds(), 4.0, 1e-3);
    EXPECT_NEAR(four.start().seconds(), 23.0, 1e-3);
    EXPECT_EQ(zoomHeard, 1);
    EXPECT_EQ(rangeHeard, 1);
    clock->fireAll();
    EXPECT_EQ(rangePosts, 1);
    EXPECT_EQ(redraws->flags.load() & (kRedrawTimelineScaled | kRedrawRelayoutTracks),
              kRedrawTimelineScaled | kRedrawRelayoutTracks);

    state->setUiZoomLevelAlways(levelFor(viewSeconds(10)), 2, QPointF(), false);
    EXPECT_NEAR(state->timeRangeBeingVisualized().start().seconds(), 20.0, 1e-3);
    EXPECT_NEAR(state->timeRangeBeingVisualized().duration().seconds(), 10.0, 1e-3);

    // Any other centring keeps the start.
    state->setUiZoomLevelAlways(levelFor(viewSeconds(4)), 0, QPointF(), false);
    EXPECT_NEAR(state->timeRangeBeingVisualized().start().seconds(), 20.0, 1e-3);

    // The same level again does nothing unless forced.
    clock->fireAll();
    redraws->flags = 0;
    zoomHeard = 0;
    state->setUiZoomLevelAlways(state->uiZoomLevel(), 2, QPointF(), false);
    EXPECT_EQ(zoomHeard, 0);
    clock->fireAll();
    EXPECT_EQ(redraws->flags.load(), 0u);
}

TEST_F(UserInterfaceStateViewTest, RangesAreClampedToTheTimeline)
{
    // Twice the 60 s project.
    struct Case
    {
        MediaTimeRange requested;
        MediaTimeRange clamped;
    };
    const Case cases[] = {
        {viewRange(100, 23), viewRange(97, 23)}, // 3 s past the end
        {viewRange(-5, 10), viewRange(0, 10)},
        {viewRange(-5, 200), viewRange(0, 200)}, // longer than the timeline: from zero
        {viewRange(30, 10), viewRange(30, 10)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(state->clampTimeRangeToMaximumVirtualTimeline(c.requested), c.clamped)
            << c.requested.description().toStdString();

    state->setTimeRangeBeingVisualized(viewRange(10, 20));
    state->moveVisualizationRangeLeftBy(viewSeconds(-105));
    EXPECT_EQ(state->timeRangeBeingVisualized(), viewRange(100, 20));
    state->moveVisualizedTimeRangeTo(viewSeconds(-3));
    EXPECT_EQ(state->timeRangeBeingVisualized(), viewRange(0, 20));
    EXPECT_EQ(state->zeroedTimeRangeBeingVisualized(), viewRange(0, 20));
}

TEST_F(UserInterfaceStateViewTest, FittingTheZoomToTheProjectSelectionOrRange)
{
    state->setUIZoomLevelToFitProject();
    const MediaTimeRange fitted = state->timeRangeBeingVisualized();
    EXPECT_NEAR(fitted.start().seconds(), 0.0, 1e-3);
    EXPECT_NEAR(fitted.duration().seconds(), 60.0, 1e-3);

    // Nothing selected: nothing changes.
    const double level = state->uiZoomLevel();
    state->setUIZoomLevelToFitSelection();
    EXPECT_EQ(state->timeRangeBeingVisualized(), fitted);
    EXPECT_EQ(state->uiZoomLevel(), level);

    project->findSegmentWithUID(QStringLiteral("B"))->select();
    state->setUIZoomLevelToFitSelection();
    EXPECT_NEAR(state->timeRangeBeingVisualized().start().seconds(), 40.0, 1e-3);
    EXPECT_NEAR(state->timeRangeBeingVisualized().duration().seconds(), 20.0, 1e-3);
    EXPECT_GT(state->uiZoomLevel(), level);

    // A range of no length zooms all the way out.
    state->setUIZoomLevelToFitTimeRange(viewRange(5, 0));
    EXPECT_EQ(state->uiZoomLevel(), 0.0);
    EXPECT_EQ(state->timeRangeBeingVisualized().duration(), viewSeconds(120));
}

TEST_F(UserInterfaceStateViewTest, TheDefaultRangeIsAppliedOnce)
{
    int rangeHeard = 0;
    auto token = count(UserInterfaceState::kTimeRangeBeingVisualizedKey, &rangeHeard);
    state->setVisualizationRangeToSensibleDefault();
    EXPECT_EQ(state->timeRangeBeingVisualized(), viewRange(0, 60));
    EXPECT_TRUE(state->haveSetDefaultVisualizationRange());
    state->setTimeRangeBeingVisualized(viewRange(10, 5));
    rangeHeard = 0;
    state->setVisualizationRangeToSensibleDefault();
    EXPECT_EQ(state->timeRangeBeingVisualized(), viewRange(10, 5));
    EXPECT_EQ(rangeHeard, 1);

    auto loose = std::make_shared<UserInterfaceState>();
    try {
        loose->setVisualizationRangeToSensibleDefault();
        ADD_FAILURE() << "no exception";
    } catch (const plat::Exception &exception) {
        EXPECT_EQ(exception.name(), UserInterfaceState::kStateErrorException);
    }
}

TEST_F(UserInterfaceStateViewTest, ObserversHearEveryKeyOnce)
{
    std::vector<QString> heard;
    int marker = 0;
    state->addObjectAsObserverOfProperties(
        &marker, [&](const plat::KeyValueChange &change) { heard.push_back(change.keyPath); });
    state->setUiMode(8);
    state->setUiMode(8); // unchanged, still announced
    state->setIsPlaying(true);
    state->setRequiresRepaint(false);
    state->setPlayheadPositionMouseDown(viewSeconds(1));
    state->setPlayheadPositionMouseUp(viewSeconds(2));
    state->setViewWidth(900);
    state->setTimeRangeBeingVisualizedAnimated(viewRange(0, 30));
    const std::vector<QString> expected = {
        UserInterfaceState::kUiModeKey, UserInterfaceState::kUiModeKey, UserInterfaceState::kIsPlayingKey,
        kRepaintRequired, kPositionChangedViaMouseDown, kPositionChangedViaMouseUp, UserInterfaceState::kViewWidthKey,
        // A new duration is a change of the zoom (and with it the range).
        UserInterfaceState::kTimeRangeBeingVisualizedKey, UserInterfaceState::kUiZoomLevelKey,
        kTimeRangeBeingVisualizedAnimated};
    EXPECT_EQ(heard, expected);
    EXPECT_EQ(state->uiMode(), 8);
    EXPECT_TRUE(state->isPlaying());
    EXPECT_EQ(state->viewWidth(), 900);

    // The animated setter posts nothing.
    int posts = 0;
    auto postToken = countPosts(kTimeRangeBeingVisualizedChangedNotification, &posts);
    clock->fireAll();
    EXPECT_EQ(posts, 0);

    heard.clear();
    state->removeObjectAsObserverOfProperties(&marker);
    state->setUiMode(0);
    EXPECT_TRUE(heard.empty());
}

TEST_F(UserInterfaceStateViewTest, ColourCorrectionFollowsItsUserDefault)
{
    auto &defaults = plat::UserDefaults::standardUserDefaults();
    const QVariant saved = defaults.objectForKey(kEnableColorCorrection);
    defaults.setBool(true, kEnableColorCorrection);
    clock->fireAll();
    int heard = 0;
    auto token = count(kUseColourCorrection, &heard);
    state->toggleColourCorrection();
    EXPECT_FALSE(state->useColourCorrection());
    EXPECT_EQ(heard, 1); // the setter
    clock->fireMain();
    EXPECT_EQ(heard, 2); // the default changed from YES to NO
    defaults.setBool(false, kEnableColorCorrection);
    clock->fireAll();
    EXPECT_EQ(heard, 2); // unchanged: not announced
    defaults.setObject(saved, kEnableColorCorrection);
    clock->fireAll();
}

TEST_F(UserInterfaceStateViewTest, TheEncoderMovesThePlayheadOfAStateNeverShown)
{
    // The offline encoder's project: no view width, no visualised range. Its
    // queue moves the playhead frame by frame while the main thread reads.
    ASSERT_FALSE(state->timeRangeBeingVisualized().isValid());
    std::atomic<bool> done {false};
    auto encoder = std::async(std::launch::async, [&] {
        int moved = 0;
        for (int frame = 1; frame <= 1800; ++frame)
            moved += state->setPlayheadPosition(MediaTime::make(frame, 30)) ? 1 : 0;
        done = true;
        return moved;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done && std::chrono::steady_clock::now() < deadline) {
        const MediaTime shown = state->playheadPosition();
        ASSERT_TRUE(shown.isNumeric());
        ASSERT_LE(shown, viewSeconds(60));
    }
    ASSERT_EQ(encoder.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(encoder.get(), 1800);
    EXPECT_EQ(state->playheadPosition(), viewSeconds(60));
    EXPECT_FALSE(state->setPlayheadPosition(viewSeconds(61))); // the end already
}

TEST_F(UserInterfaceStateViewTest, ACopyBoundToTheProjectShowsTheRange)
{
    state->setTimeRangeBeingVisualized(viewRange(3, 9));
    state->setUiZoomLevelAlways(0.4, 0, QPointF(), true);
    auto copied = state->copyAndSetProjectFromSelf();
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->project(), project);
    EXPECT_FALSE(copied->timelineMapper());
    EXPECT_TRUE(copied->scrollingManager());
    EXPECT_EQ(copied->timeRangeBeingVisualized(), state->timeRangeBeingVisualized());
    EXPECT_EQ(copied->uiZoomLevel(), state->uiZoomLevel());
    copied->cleanUp();
    EXPECT_FALSE(copied->scrollingManager());
}
