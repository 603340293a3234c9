#include "QLXSharedEditing/Source/Mapping/TrackLayoutManager.h"
#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/Model/GapSegment.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawFlags.h"

#include "tests/QLXSharedEditing/Model/GroupFixture.h"
#include "tests/QLXSharedEditing/Model/ModelClockFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace {

RedrawReasonPtr layoutReason(RedrawFlags flags) { return RedrawReason::reasonWithFlags(flags); }

// A manager of an empty group; segments are made loose ({uid, z, start, end}
// in seconds) and handed to it as the container does.
class TrackLayoutManagerTest : public ManualModelClockTest
{
protected:
    void SetUp() override
    {
        ManualModelClockTest::SetUp();
        group = makeFixtureGroup({});
        manager = TrackLayoutManager::layoutWithGroup(group, 0);
    }
    void TearDown() override
    {
        group->removeMediaGroupObserver(manager);
        ManualModelClockTest::TearDown();
    }
    std::shared_ptr<BasicSegment> make(const GroupFixtureMember &member)
    {
        auto segment = makeFixtureSegment(member);
        made[QString::fromUtf8(member.uid)] = segment;
        return segment;
    }
    std::shared_ptr<BasicSegment> seg(const char *uid) { return made.at(QString::fromUtf8(uid)); }
    // The track holding the segment, or trackNotFoundID.
    qint64 rowOf(const char *uid)
    {
        const auto track = manager->mapping()->getTrackWithSegmentUID(QString::fromUtf8(uid));
        return track ? track->trackID() : TrackMapping::trackNotFoundID();
    }

    GroupSegmentPtr group;
    std::shared_ptr<TrackLayoutManager> manager;
    std::map<QString, std::shared_ptr<BasicSegment>> made;
};

} // namespace

TEST_F(TrackLayoutManagerTest, InvisibleSegmentsChangeNothing)
{
    auto gap = BasicSegment::segmentWithTimeRange<GapSegment>(secondsRange(0, 5));
    ASSERT_TRUE(manager->addSegments({gap}, false, false, layoutReason(kRedrawSegmentInsertedInitial)));
    EXPECT_TRUE(manager->tracks().empty());
    EXPECT_FALSE(manager->mapping()->ignoreExternalZOrderChanges());
    EXPECT_EQ(manager->numberOfDiscreteTracks(), 0);
}

TEST_F(TrackLayoutManagerTest, TheInitialLoadSeparatesOverlappingRows)
{
    const TrackMapping::SegmentList load = {make({"A", 0, 0, 10}), make({"B", 0, 5, 15}), make({"C", 3, 0, 10})};
    ASSERT_TRUE(manager->addSegments(load, false, false, layoutReason(kRedrawSegmentInsertedInitial)));
    EXPECT_EQ(std::set<qint64>({rowOf("A"), rowOf("B")}), std::set<qint64>({0, 1}));
    EXPECT_EQ(rowOf("C"), 2);
    EXPECT_EQ(seg("C")->zOrder(), 2);
    for (const char *uid : {"A", "B", "C"})
        EXPECT_EQ(seg(uid)->zOrder(), rowOf(uid)) << uid;
    EXPECT_EQ(manager->numberOfDiscreteTracks(), 3);
    EXPECT_FALSE(manager->mapping()->doAnySegmentsOverlapInTheirOwnTrack());
}

TEST_F(TrackLayoutManagerTest, NewSegmentsAreStackedOntoTheRows)
{
    ASSERT_TRUE(
        manager->addSegments({make({"BASE", 0, 0, 10})}, false, false, layoutReason(kRedrawSegmentInsertedInitial)));
    // Meets BASE: one row up.
    ASSERT_TRUE(manager->addSegments({make({"NEW", 0, 5, 8})}, false, false, layoutReason(0)));
    EXPECT_EQ(rowOf("NEW"), 1);
    EXPECT_EQ(seg("NEW")->zOrder(), 1);
    // Below the starting row: coalesced from it first, never below it.
    ASSERT_TRUE(manager->addSegments({make({"LOW", -4, 20, 30})}, false, false, layoutReason(0)));
    EXPECT_EQ(rowOf("LOW"), 0);
    EXPECT_EQ(seg("LOW")->zOrder(), 0);
    // Free at its own row: stays there.
    ASSERT_TRUE(manager->addSegments({make({"FREE", 7, 40, 50})}, false, false, layoutReason(0)));
    EXPECT_EQ(rowOf("FREE"), 7);

    // Inserting opens a gap as tall as the block at the row.
    ASSERT_TRUE(manager->addSegments({make({"INS", 0, 0, 3})}, 1, false, true, layoutReason(0)));
    EXPECT_EQ(rowOf("INS"), 1);
    EXPECT_EQ(rowOf("NEW"), 2);
    EXPECT_EQ(rowOf("FREE"), 8);
    EXPECT_EQ(rowOf("BASE"), 0);

    manager->removeSegments({seg("FREE")});
    EXPECT_EQ(rowOf("FREE"), TrackMapping::trackNotFoundID());
    EXPECT_EQ(manager->mapping()->maxTrackID(), 2);
}

TEST_F(TrackLayoutManagerTest, UndoneSegmentsThatMeetOthersAreStackedAboveThem)
{
    ASSERT_TRUE(manager->addSegments({make({"KEPT", 0, 0, 10}), make({"UPPER", 1, 0, 10})}, false, false,
                                     layoutReason(kRedrawSegmentInsertedInitial)));
    // Undo brings back a segment on row 0 at a time KEPT holds, and rows 1 is
    // taken too: it goes to row 2, where it can be seen and selected.
    ASSERT_TRUE(manager->addSegments({make({"BACK", 0, 5, 8})}, false, false, layoutReason(kRedrawUndo)));
    EXPECT_EQ(rowOf("BACK"), 2);
    EXPECT_EQ(seg("BACK")->zOrder(), 2);
    EXPECT_FALSE(manager->mapping()->doAnySegmentsOverlapInTheirOwnTrack());
    // One that fits goes back to its own row.
    ASSERT_TRUE(manager->addSegments({make({"FITS", 1, 20, 30})}, false, false, layoutReason(kRedrawUndo)));
    EXPECT_EQ(rowOf("FITS"), 1);
}

TEST_F(TrackLayoutManagerTest, ZOrderReportsFromAnotherThreadAreAppliedOnTheMainThreadInOrder)
{
    ASSERT_TRUE(
        manager->addSegments({make({"A", 0, 0, 10})}, false, false, layoutReason(kRedrawSegmentInsertedInitial)));
    // The group reports from its own thread; the report is not waited for.
    seg("A")->setZOrderWithNoValidation(4);
    auto first = std::async(std::launch::async,
                            [&] { manager->mediaGroupSegmentZOrderModified({seg("A")}, group, layoutReason(0)); });
    ASSERT_EQ(first.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(rowOf("A"), 0); // not yet
    auto second = std::async(std::launch::async, [&] {
        seg("A")->setZOrderWithNoValidation(6);
        manager->mediaGroupSegmentZOrderModified({seg("A")}, group, layoutReason(0));
    });
    ASSERT_EQ(second.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    clock->fireMain();
    EXPECT_EQ(rowOf("A"), 6);
    EXPECT_EQ(manager->mapping()->minTrackID(), 6);

    // On the main thread a report is applied at once.
    seg("A")->setZOrderWithNoValidation(2);
    manager->mediaGroupSegmentZOrderModified({seg("A")}, group, layoutReason(0));
    EXPECT_EQ(rowOf("A"), 2);
}
