#include "QLXSharedEditing/Source/Mapping/TimelineMapper.h"
#include "QLXSharedEditing/Source/Mapping/UserInterfaceState.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/Model/SegmentMarker.h"

#include "tests/QLXSharedEditing/Model/GroupFixture.h"
#include "tests/QLXSharedEditing/Model/ModelClockFixture.h"
#include "tests/QLXSharedEditing/RedrawNotification/ManualRedrawScheduler.h"

#include "QLXSharedModern/PropertyAnimation/PropertyAnimationProxy.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <utility>

namespace {

using plat::MediaTime;
using plat::MediaTimeRange;

MediaTime secs(int value) { return MediaTime::make(value, 1); }

class UserInterfaceStateTest : public ManualModelClockTest
{
protected:
    void SetUp() override
    {
        ManualModelClockTest::SetUp();
        project = Project::project();
        ASSERT_TRUE(project->addSegment(makeFixtureSegment({"A", 0, 0, 60})));
        state = project->uiState();
        ASSERT_TRUE(state);
    }

    ProjectPtr project;
    std::shared_ptr<UserInterfaceState> state;
};

QString raised(const std::function<void()> &work)
{
    try {
        work();
    } catch (const plat::Exception &exception) {
        return exception.name();
    }
    return QString();
}

} // namespace

TEST_F(UserInterfaceStateTest, MapperConvertsPixelsWithinTheScrollableLength)
{
    const auto mapper = project->timelineMapper();
    ASSERT_TRUE(mapper);
    EXPECT_EQ(mapper->project(), project);
    const MediaTimeRange shown(secs(10), secs(20));
    EXPECT_FALSE(mapper->convertPixelPositionToProjectTime(500, shown).isValid()); // no view width yet
    mapper->setViewWidth(1000);
    state->setTimeRangeBeingVisualized(shown);
    // 60 s of project and half of the 20 s shown.
    EXPECT_EQ(mapper->maximumVirtualTimelineDuration(), secs(70));

    struct Case
    {
        double pixel;
        MediaTime expected;
    };
    const Case cases[] = {
        {500, secs(20)}, {0, secs(10)}, {250.9, MediaTime::make(15, 1)}, {-1000, secs(0)}, {4000, secs(70)}};
    for (const Case &c : cases)
        EXPECT_EQ(mapper->convertPixelPositionToProjectTime(c.pixel, shown), c.expected) << c.pixel;
    EXPECT_EQ(mapper->convertPixelPositionToProjectTimeWithNoClamping(-1000, shown), secs(-10));
    EXPECT_EQ(mapper->durationOfVideoThumbnail(QSizeF(100, 56), shown), secs(2));

    // A frozen bound holds while the project shrinks.
    mapper->setMaximumVirtualTimelineDurationAnimationOverrideToCurrent();
    project->findSegmentWithUID(QStringLiteral("A"))->setTargetTimeRange(secondsRange(0, 30));
    EXPECT_EQ(mapper->maximumVirtualTimelineDuration(), secs(70));
    mapper->resetMaximumVirtualTimelineDurationAnimationOverride();
    EXPECT_EQ(mapper->maximumVirtualTimelineDuration(), secs(40));
}

TEST_F(UserInterfaceStateTest, PlayheadIsKeptOnTheTimelineAndAnnounced)
{
    int announced = 0;
    auto token = state->observe(UserInterfaceState::kPlayheadPositionKey, plat::ObservingOption::New,
                                [&](const plat::KeyValueChange &) { ++announced; });
    EXPECT_EQ(state->playheadPosition(), secs(0));
    EXPECT_TRUE(state->setPlayheadPosition(secs(5)));
    EXPECT_EQ(state->playheadPosition(), secs(5));
    EXPECT_DOUBLE_EQ(state->currentAnimationTime(), 5.0);
    EXPECT_FALSE(state->setPlayheadPosition(secs(5))); // unchanged
    EXPECT_TRUE(state->setPlayheadPosition(secs(500)));
    EXPECT_EQ(state->playheadPosition(), secs(60)); // the project's end (nothing shown yet)
    EXPECT_TRUE(state->setPlayheadPosition(secs(-3)));
    EXPECT_EQ(state->playheadPosition(), secs(0));
    EXPECT_FALSE(state->setPlayheadPosition(MediaTime::invalid()));
    // Every call of the setter is announced, moved or not.
    EXPECT_EQ(announced, 5);
    // Observers may read the announced keys.
    plat::ErrorPtr error;
    EXPECT_EQ(state->valueForKey(UserInterfaceState::kPlayheadPositionKey, &error).value<MediaTime>(), secs(0));
    state->valueForKey(UserInterfaceState::kTimeRangeBeingVisualizedKey, &error);
    EXPECT_FALSE(error);

    EXPECT_EQ(raised([] { UserInterfaceState::stateWithProject(nullptr); }), QStringLiteral("StateError"));
    EXPECT_EQ(raised([] { UserInterfaceState().setProjectFromCoderInit(nullptr); }), QStringLiteral("StateError"));
    state->setTimeRangeBeingVisualized(MediaTimeRange::invalid()); // ignored
    EXPECT_FALSE(state->timeRangeBeingVisualized().isValid());
}

TEST_F(UserInterfaceStateTest, ArchivedWithTheProjectAndShownAfterResolution)
{
    state->setTimeRangeBeingVisualized(MediaTimeRange(secs(5), secs(20)));
    ASSERT_TRUE(state->setPlayheadPosition(secs(12)));
    plat::ErrorPtr error;
    const QByteArray data = plat::KeyedArchiver::archivedDataWithRootObject(project, &error);
    ASSERT_FALSE(data.isEmpty()) << (error ? error->description().toStdString() : "");
    auto decoded = plat::KeyedUnarchiver::unarchivedObjectOfClass<Project>(data, &error);
    ASSERT_TRUE(decoded) << (error ? error->description().toStdString() : "");
    const auto restored = decoded->uiState();
    ASSERT_TRUE(restored);
    EXPECT_NE(restored, state);
    EXPECT_EQ(restored->project(), decoded);
    EXPECT_TRUE(restored->timelineMapper());
    EXPECT_EQ(restored->playheadPosition(), secs(12));
    // The range waits for the project's assets.
    EXPECT_FALSE(restored->timeRangeBeingVisualized().isValid());
    restored->migrateUnarchivedPropertiesAfterProjectResolution();
    EXPECT_EQ(restored->timeRangeBeingVisualized(), MediaTimeRange(secs(5), secs(20)));

    decoded->cleanUp();
    EXPECT_FALSE(decoded->uiState());
    EXPECT_FALSE(restored->project());
    EXPECT_FALSE(restored->timelineMapper());
}

TEST_F(UserInterfaceStateTest, UndoSnapshotsCarryTheVisibleRangeAndPlayhead)
{
    state->setTimeRangeBeingVisualized(MediaTimeRange(secs(5), secs(20)));
    ASSERT_TRUE(state->setPlayheadPosition(secs(7)));
    const auto snapshot = project->prepareUndoState();
    EXPECT_EQ(snapshot.extra.value(QStringLiteral("vizRangeData")).value<MediaTimeRange>(),
              MediaTimeRange(secs(5), secs(20)));
    EXPECT_EQ(snapshot.extra.value(QStringLiteral("playheadPosition")).value<MediaTime>(), secs(7));
    const auto withoutPlayhead = project->prepareUndoState({}, false, {QStringLiteral("playheadPosition")});
    EXPECT_TRUE(withoutPlayhead.extra.contains(QStringLiteral("vizRangeData")));
    EXPECT_FALSE(withoutPlayhead.extra.contains(QStringLiteral("playheadPosition")));

    // Undo shows the range again; the playhead stays where it is.
    state->setTimeRangeBeingVisualized(MediaTimeRange(secs(30), secs(10)));
    ASSERT_TRUE(state->setPlayheadPosition(secs(33)));
    ASSERT_TRUE(project->performUndoUsingPreviousState(snapshot));
    EXPECT_EQ(state->timeRangeBeingVisualized(), MediaTimeRange(secs(5), secs(20)));
    EXPECT_EQ(state->playheadPosition(), secs(33));
}

TEST_F(UserInterfaceStateTest, SegmentsAnimateAndSnapAtThePlayhead)
{
    const auto a = project->findSegmentWithUID(QStringLiteral("A"));
    const auto animator = a->animator();
    ASSERT_TRUE(animator);
    EXPECT_EQ(animator->timeContext(), state);
    EXPECT_EQ(a->animator(), animator);
    EXPECT_FALSE(makeFixtureSegment({"LOOSE", 0, 0, 4})->animator()); // outside a project

    ASSERT_TRUE(state->setPlayheadPosition(MediaTime::make(205, 10))); // 20.5 s
    const MediaTime tolerance = MediaTime::make(1, 1);
    EXPECT_EQ(project->snapTimeToSegmentsAroundThisTimeIncludingPlayhead(secs(20), tolerance, true),
              MediaTime::make(205, 10));
    EXPECT_EQ(project->snapTimeToSegmentsAroundThisTimeIncludingPlayhead(secs(20), tolerance, false), secs(20));
    EXPECT_EQ(project->snapTimeToSegmentsAroundThisTimeIncludingPlayhead(secs(30), tolerance, true), secs(30));

    // A marker on the selected segment at the playhead.
    a->select();
    plat::ErrorPtr error;
    const auto marker = project->addNewMarkerToSegmentAtPlayhead(&error);
    ASSERT_TRUE(marker) << (error ? error->description().toStdString() : "");
    EXPECT_EQ(marker->sourceTimeToProjectTime(), MediaTime::make(205, 10));
}

// An observer that throws before a change must not leave its key announced
// as changing for good: announcements nest per key, so a key left open would
// silence every later change of it.
TEST_F(UserInterfaceStateTest, AThrowingObserverLeavesNoKeyOpen)
{
    struct Case
    {
        QString key;
        std::function<void(int)> set;
    };
    const Case cases[] = {
        {UserInterfaceState::kUiModeKey, [&](int n) { state->setUiMode(n); }},
        {UserInterfaceState::kIsPlayingKey, [&](int n) { state->setIsPlaying(n % 2 == 1); }},
        {kRepaintRequired, [&](int n) { state->setRequiresRepaint(n % 2 == 1); }},
        {kPositionChangedViaMouseDown, [&](int n) { state->setPlayheadPositionMouseDown(secs(n)); }},
        {UserInterfaceState::kHaveSetDefaultVisualizationRangeKey,
         [&](int n) { state->setHaveSetDefaultVisualizationRange(n % 2 == 1); }},
        {UserInterfaceState::kPlayheadPositionKey, [&](int n) { state->modifyPlayheadPosition(secs(n)); }},
        {UserInterfaceState::kPlayheadOverrideTimeKey, [&](int n) { state->setPlayheadOverride(secs(n)); }},
        {UserInterfaceState::kUiZoomLevelKey,
         [&](int n) { state->setTimeRangeBeingVisualized(MediaTimeRange(secs(0), secs(10 + n))); }},
    };
    for (const Case &c : cases) {
        bool throwBefore = true;
        auto thrower = state->observe(c.key, plat::ObservingOption::Prior, [&](const plat::KeyValueChange &change) {
            if (change.isPrior && std::exchange(throwBefore, false))
                throw std::runtime_error("observer failed");
        });
        EXPECT_THROW(c.set(3), std::runtime_error) << c.key.toStdString();
        int heard = 0;
        auto listener = state->observe(c.key, plat::ObservingOption::New,
                                       [&](const plat::KeyValueChange &) { ++heard; });
        c.set(4);
        EXPECT_EQ(heard, 1) << c.key.toStdString();
    }
    // The move that failed did not stay under way: the playhead moves again.
    state->resetPlayheadOverride();
    EXPECT_TRUE(state->setPlayheadPosition(secs(9)));
    EXPECT_EQ(state->playheadPosition(), secs(9));
}
