#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/Model/SegmentMarker.h"
#include "QLXSharedEditing/Source/Snapping/TimelineSnapper.h"
#include "QLXSharedEditing/Source/Track View/Timeline Trackline/Markers/TrackMarker.h"

#include "tests/QLXSharedEditing/Model/GroupFixture.h"
#include "tests/QLXSharedEditing/Model/ModelClockFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

namespace {

using plat::MediaTime;

MediaTime snapMillis(int millis) { return MediaTime::make(millis, 1000); }

// A project of segments given as {uid, z, start, end} in seconds.
class TimelineSnapperTest : public ManualModelClockTest
{
protected:
    void build(std::initializer_list<GroupFixtureMember> members)
    {
        project = Project::project();
        for (const GroupFixtureMember &member : members)
            ASSERT_TRUE(project->addSegment(makeFixtureSegment(member)));
    }
    std::shared_ptr<BasicSegment> segment(const char *uid)
    {
        return project->findSegmentWithUID(QString::fromUtf8(uid));
    }
    void drag(const char *uid) { segment(uid)->setSegmentIsBeingDragged(true); }

    ProjectPtr project;
};

} // namespace

TEST_F(TimelineSnapperTest, AMoveSnapsWithinTheThresholdOnly)
{
    build({{"MOVED", 0, 10, 12}, {"OTHER", 1, 0, 15}});
    drag("MOVED");
    auto snapper = TimelineSnapper::snapperWithProject(project, 0);
    snapper->setThreshold(snapMillis(200));

    struct Case
    {
        int offsetMillis;
        bool snaps;
        int resultMillis; // the winner's offset, or the offset left as it was
    };
    // The moved start (10 s) lands near the other's end (15 s) at 4.9 s;
    // 4.8 s is exactly the threshold away; 4.7 s is beyond it.
    const Case cases[] = {{4900, true, 5000}, {4800, true, 5000}, {5200, true, 5000}, {4700, false, 4700}};
    for (const Case &c : cases) {
        const auto winner = snapper->snapTime(snapMillis(c.offsetMillis));
        EXPECT_EQ(bool(winner), c.snaps) << c.offsetMillis;
        const auto target = snapper->timesToSnap().front();
        EXPECT_EQ(target->snapOffset(), snapMillis(c.resultMillis)) << c.offsetMillis;
        if (winner) {
            EXPECT_EQ(winner->segment(), segment("MOVED"));
        }
    }
    // The moved segment is never its own candidate.
    const auto candidates = snapper->candidateTimes(MediaTime::invalid());
    EXPECT_EQ(candidates, (std::vector<MediaTime> {MediaTime::make(0, 1), MediaTime::make(15, 1)}));
}

TEST_F(TimelineSnapperTest, EqualDistancesKeepTheFirstCandidate)
{
    // A global marker, an edge and the playhead, each 0.1 s from the moved
    // start's landing place (20 s).
    build({{"MOVED", 0, 0, 2}, {"EDGE", 1, 30, 40}});
    drag("MOVED");
    project->setGlobalMarkers({TrackMarker::trackMarkerAtTime(snapMillis(20100))});
    segment("EDGE")->setTargetTimeRange(plat::MediaTimeRange(snapMillis(19900), MediaTime::make(10, 1)));
    auto snapper = TimelineSnapper::snapperWithProject(project, 0);
    snapper->setThreshold(snapMillis(200));

    struct Case
    {
        MediaTime playhead;
        int expectedMillis;
    };
    const Case cases[] = {
        {MediaTime::invalid(), 20100}, // the marker, listed first, before the edge at 19.9 s
        {snapMillis(20100), 20100},
    };
    for (const Case &c : cases) {
        const auto winner = snapper->snapTime(MediaTime::make(20, 1), c.playhead);
        ASSERT_TRUE(winner);
        EXPECT_EQ(winner->snapOffset(), snapMillis(c.expectedMillis));
    }
    // Without the marker the edge comes before the playhead.
    project->setGlobalMarkers({});
    auto winner = snapper->snapTime(MediaTime::make(20, 1), snapMillis(20100));
    ASSERT_TRUE(winner);
    EXPECT_EQ(winner->snapOffset(), snapMillis(19900));
    // A nearer candidate wins over an earlier one.
    winner = snapper->snapTime(MediaTime::make(20, 1), snapMillis(20050));
    ASSERT_TRUE(winner);
    EXPECT_EQ(winner->snapOffset(), snapMillis(20050));
}

TEST_F(TimelineSnapperTest, AmongSnappingTargetsTheSmallestOffsetWins)
{
    // Two dragged segments: FIRST's start snaps to 30 s needing 30 s, SECOND's
    // start to 40.05 s needing 30.05 s; with the candidates moved, the
    // magnitudes tie and the first stays.
    build({{"FIRST", 0, 0, 1}, {"SECOND", 1, 10, 11}, {"A", 2, 30, 35}, {"B", 3, 40, 45}});
    drag("FIRST");
    drag("SECOND");
    auto snapper = TimelineSnapper::snapperWithProject(project, 0);
    snapper->setThreshold(snapMillis(200));
    segment("B")->setTargetTimeRange(plat::MediaTimeRange(snapMillis(40050), MediaTime::make(5, 1)));
    auto winner = snapper->snapTime(MediaTime::make(30, 1) + snapMillis(20));
    ASSERT_TRUE(winner);
    EXPECT_EQ(winner->segment(), segment("FIRST"));
    EXPECT_EQ(winner->snapOffset(), MediaTime::make(30, 1));

    segment("B")->setTargetTimeRange(plat::MediaTimeRange(snapMillis(39950), MediaTime::make(5, 1)));
    winner = snapper->snapTime(MediaTime::make(30, 1) + snapMillis(-20));
    ASSERT_TRUE(winner);
    EXPECT_EQ(winner->segment(), segment("SECOND"));
    EXPECT_EQ(winner->snapOffset(), snapMillis(29950));

    segment("B")->setTargetTimeRange(plat::MediaTimeRange(MediaTime::make(40, 1), MediaTime::make(5, 1)));
    winner = snapper->snapTime(MediaTime::make(30, 1));
    ASSERT_TRUE(winner);
    EXPECT_EQ(winner->segment(), segment("FIRST")); // equal magnitudes: the first
}

TEST_F(TimelineSnapperTest, EdgeModesSnapOnlyTheirEdgeAndMarkersOnlyWhenMoving)
{
    build({{"SEL", 0, 10, 20}, {"OTHER", 1, 40, 50}});
    const auto selected = segment("SEL");
    selected->select();
    selected->setSegmentIsBeingDragged(true);
    plat::ErrorPtr error;
    ASSERT_TRUE(selected->addSegmentMarkerAtTargetTime(MediaTime::make(15, 1), &error));
    ASSERT_TRUE(segment("OTHER")->addSegmentMarkerAtTargetTime(MediaTime::make(45, 1), &error));

    struct Case
    {
        int mode;
        std::vector<MediaTime> own;
    };
    const Case cases[] = {
        {0, {MediaTime::make(10, 1), MediaTime::make(20, 1), MediaTime::make(15, 1)}},
        {1, {MediaTime::make(10, 1)}},
        {2, {MediaTime::make(20, 1)}},
    };
    for (const Case &c : cases) {
        auto snapper = TimelineSnapper::snapperWithProject(project, c.mode);
        ASSERT_EQ(snapper->timesToSnap().size(), 1u) << c.mode;
        EXPECT_EQ(snapper->timesToSnap().front()->timesToConsider(), c.own) << c.mode;
        // The other segment's marker is a candidate in every mode.
        EXPECT_EQ(snapper->candidateTimes(MediaTime::invalid()),
                  (std::vector<MediaTime> {MediaTime::make(40, 1), MediaTime::make(50, 1), MediaTime::make(45, 1)}))
            << c.mode;
    }

    // The held targets stay until the cache is dropped.
    auto snapper = TimelineSnapper::snapperWithProject(project, 1);
    selected->unselect();
    EXPECT_EQ(snapper->timesToSnap().size(), 1u);
    snapper->invalidateTimesToSnapCache();
    EXPECT_TRUE(snapper->timesToSnap().empty());
    EXPECT_FALSE(snapper->snapTime(MediaTime::make(1, 1)));
}

TEST_F(TimelineSnapperTest, GlobalMarkerTargetsAndRowRecords)
{
    build({{"A", 0, 0, 10}});
    project->setGlobalMarkers(
        {TrackMarker::trackMarkerAtTime(MediaTime::make(3, 1)), TrackMarker::trackMarkerAtTime(MediaTime::make(7, 1))});
    auto markers = SnapTimeGlobalMarkersTarget::targetWithProject(project);
    EXPECT_EQ(markers->timesToConsider(), (std::vector<MediaTime> {MediaTime::make(3, 1), MediaTime::make(7, 1)}));
    EXPECT_TRUE(markers->offsetWithinThresholdOfAnythingIn(snapMillis(100), snapMillis(200), {MediaTime::make(7, 1)}));
    EXPECT_EQ(markers->snapOffset(), MediaTime::zero());
    EXPECT_TRUE(SnapTimeGlobalMarkersTarget::targetWithProject(nullptr)->timesToConsider().empty());

    const SnapInfo row {4, 32, 100};
    const SnapInfo sameRow {4, 64, 300};
    const SnapInfo otherRow {5, 32, 100};
    EXPECT_EQ(row, sameRow);
    EXPECT_FALSE(row == otherRow);
    EXPECT_EQ(row.description(), QStringLiteral("SnapToZ: 4"));
}

// The sorted search answers as the plain one over every candidate: equal
// times, mixed timescales, ties between both sides and the playhead last.
TEST(SnapCandidatesTest, SortedSearchAnswersAsThePlainOne)
{
    std::mt19937 random(1214);
    const auto anyTime = [&] {
        const std::int32_t scales[] = {1, 2, 10, 600};
        const std::int32_t scale = scales[random() % 4];
        return plat::MediaTime::make(std::int64_t(random() % 60) * scale / 4, scale);
    };
    for (int round = 0; round < 400; ++round) {
        std::vector<plat::MediaTime> times;
        for (int i = int(random() % 12); i > 0; --i)
            times.push_back(anyTime());
        if (random() % 5 == 0)
            times.push_back(plat::MediaTime::positiveInfinity());
        const plat::MediaTime playhead = random() % 2 ? anyTime() : plat::MediaTime::invalid();
        SnapTimeTarget plain;
        SnapTimeTarget sorted;
        std::vector<plat::MediaTime> own;
        for (int i = 1 + int(random() % 3); i > 0; --i)
            own.push_back(anyTime());
        plain.setTimesToConsider(own);
        sorted.setTimesToConsider(own);
        const plat::MediaTime offset = anyTime() - plat::MediaTime::make(7, 1);
        const plat::MediaTime threshold = plat::MediaTime::make(std::int64_t(random() % 8), 2);
        std::vector<plat::MediaTime> all = times;
        if (playhead.isValid())
            all.push_back(playhead);
        const bool plainFound = plain.offsetWithinThresholdOfAnythingIn(offset, threshold, all);
        const bool sortedFound = sorted.offsetWithinThresholdOfAnythingIn(offset, threshold, SnapCandidates(times),
                                                                          playhead);
        ASSERT_EQ(plainFound, sortedFound) << round;
        ASSERT_EQ(plain.snapOffset(), sorted.snapOffset()) << round;
        ASSERT_EQ(plain.snapOffset().timescale(), sorted.snapOffset().timescale()) << round;
    }
}
