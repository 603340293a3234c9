// Where a transition dragged on its own may land: the places of one track,
// their ranges, validity and distances, and the search that picks one and
// writes it into the transition's drag state.
#include "QLXSharedEditing/Source/Dragging/SegmentDragState.h"
#include "QLXSharedEditing/Source/Dragging/SegmentDraggingMapping.h"
#include "QLXSharedEditing/Source/Mapping/TrackMapping.h"
#include "QLXSharedEditing/Source/Mapping/TransitionSegmentDraggingSolution.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/Transitions/TransitionSegment.h"

#include "tests/QLXSharedEditing/Model/GroupFixture.h"
#include "tests/QLXSharedEditing/Model/ModelClockFixture.h"

#include <gtest/gtest.h>

namespace {

using plat::MediaTime;
using plat::MediaTimeRange;

MediaTime dropMs(qint64 milliseconds) { return MediaTime::make(milliseconds, 1000); }
MediaTimeRange dropRange(qint64 startMs, qint64 endMs)
{
    return MediaTimeRange(dropMs(startMs), dropMs(endMs - startMs));
}

// A project of {uid, z, start, end} segments and a transition being dragged
// on track 0, the way the drag machinery holds it.
class TransitionDropSearchTest : public ManualModelClockTest
{
protected:
    void build(std::initializer_list<GroupFixtureMember> members, qint64 draggedStartMs = 0,
               qint64 draggedLengthMs = 3000)
    {
        project = Project::project();
        for (const GroupFixtureMember &member : members)
            ASSERT_TRUE(project->addSegment(makeFixtureSegment(member)));
        dragged = BasicSegment::segmentWithTimeRange<DraggedTransitionSegment>(
            dropRange(draggedStartMs, draggedStartMs + draggedLengthMs));
        dragged->setZOrderWithoutNotification(0);
        ASSERT_TRUE(project->addSegment(dragged));
        dragged->setZOrderWithoutNotification(0);
        dragged->setSegmentIsBeingDragged(true);
        remap();
    }
    // Rows made again after the project changed.
    void remap()
    {
        mapping = TrackMapping::mappingWithSegments(project->segments());
        ASSERT_TRUE(mapping);
        for (const auto &track : mapping->tracks())
            track->constructSegmentsExcludingThoseBeingDraggedUsing({dragged});
        search = SegmentDraggingMapping::dragMappingFor({dragged}, dragged->targetTimeRange().start(), mapping);
    }
    std::shared_ptr<BasicSegment> seg(const char *uid) const
    {
        return project->findSegmentWithUID(QString::fromUtf8(uid));
    }
    std::shared_ptr<TransitionSegmentDraggingSolution> at(const char *from, const char *to) const
    {
        return TransitionSegmentDraggingSolution::solutionForTransitionSegment(dragged, from ? seg(from) : nullptr,
                                                                               to ? seg(to) : nullptr);
    }
    // The range the search puts the transition on for a drag to that start.
    MediaTimeRange landingFor(qint64 startMs)
    {
        const MediaTime delta = search->computeSnapTimeForTransition(dragged, dropMs(startMs)
                                                                                  - dragged->targetTimeRange().start());
        if (!delta.isValid())
            return MediaTimeRange::invalid();
        return MediaTimeRange(dragged->targetTimeRange().start() + delta,
                              dragged->dragState()->snappedDraggingDuration());
    }

    ProjectPtr project;
    std::shared_ptr<DraggedTransitionSegment> dragged;
    std::shared_ptr<TrackMapping> mapping;
    std::shared_ptr<SegmentDraggingMapping> search;
};

} // namespace

// Two touching segments: the dragged 3 s transition lands on the place it
// overlaps most, else on the nearest; the chosen place goes into its drag
// state.
TEST_F(TransitionDropSearchTest, TheNearestValidPlaceWinsAndIsRecorded)
{
    build({{"A", 0, 0, 10}, {"B", 0, 10, 20}, {"OTHER", 1, 0, 30}}, 40000);
    struct Case
    {
        qint64 draggedStartMs;
        const char *from;
        const char *to;
        MediaTimeRange landing;
    };
    const Case cases[] = {
        {9000, "A", "B", dropRange(8500, 11500)}, // across the cut, 1.5 s before it
        {1000, nullptr, "A", dropRange(0, 3000)}, // A's start
        {16500, "B", nullptr, dropRange(17000, 20000)}, // B's end
        {6000, "A", nullptr, dropRange(7000, 10000)}, // 2 s on A's end beat 0.5 s across the cut
        {40000, "B", nullptr, dropRange(17000, 20000)}, // far away: the nearest edge
    };
    for (const Case &c : cases) {
        EXPECT_EQ(landingFor(c.draggedStartMs), c.landing) << c.draggedStartMs;
        const auto state = dragged->dragState();
        EXPECT_EQ(state->snappedTransitionFrom(), c.from ? seg(c.from) : nullptr) << c.draggedStartMs;
        EXPECT_EQ(state->snappedTransitionTo(), c.to ? seg(c.to) : nullptr) << c.draggedStartMs;
        EXPECT_FALSE(state->snappedExistingSegment()) << c.draggedStartMs;
    }
    // The other track's segment is never a place.
    EXPECT_EQ(SegmentDraggingMapping::nextSegmentInTrack(*mapping->getTrack(0), seg("A")), seg("B"));
    EXPECT_FALSE(SegmentDraggingMapping::nextSegmentInTrack(*mapping->getTrack(0), seg("B")));
    EXPECT_FALSE(SegmentDraggingMapping::nextSegmentInTrack(*mapping->getTrack(0), seg("OTHER")));
}

// Through the drag itself: the pointer's time goes through the search, and
// the snapped range is the place found.
TEST_F(TransitionDropSearchTest, ADragSnapsTheTransitionOntoTheCut)
{
    build({{"A", 0, 0, 10}, {"B", 0, 10, 20}}, 40000, 2000);
    // The drag began at the transition's start: the pointer at 9.3 s puts
    // it at 9.3-11.3 s, most of it over the place across the cut.
    search->snapToTime(dropMs(9300));
    const auto state = dragged->dragState();
    EXPECT_TRUE(state->snappedDraggingValid());
    EXPECT_EQ(state->snappedTargetTimeRange(), dropRange(9000, 11000));
    EXPECT_EQ(state->snappedTransitionFrom(), seg("A"));
    EXPECT_EQ(state->snappedTransitionTo(), seg("B"));
}

// A cut whose segments allow less than the dragged duration shortens it,
// centred on the cut; an existing transition keeps its place and is the
// one a drop replaces.
TEST_F(TransitionDropSearchTest, PlacesTakeTheGroupsLengthOrTheExistingTransitionsRange)
{
    build({{"A", 0, 0, 10}, {"B", 0, 10, 11}}, 9000);
    EXPECT_EQ(landingFor(9000), dropRange(9000, 11000)); // B allows 1 s each side: 2 s
    EXPECT_EQ(dragged->dragState()->snappedTransitionTo(), seg("B"));

    const auto existing = project->addTransitionFromSegment(seg("A"), seg("B"), dropMs(1000), false, false);
    ASSERT_TRUE(existing);
    remap();
    EXPECT_EQ(at("A", "B")->existingTransition(), existing);
    EXPECT_EQ(at("A", "B")->targetTimeRange(), dropRange(9500, 10500));
    EXPECT_EQ(landingFor(9500), dropRange(9500, 10500));
    EXPECT_EQ(dragged->dragState()->snappedExistingSegment(), existing);
    EXPECT_EQ(dragged->dragState()->snappedDraggingDuration(), dropMs(1000));
}

// A fade already at a cut blocks a transition across it; a transition
// across a cut blocks fades at its ends; the group's refusal counts.
TEST_F(TransitionDropSearchTest, FadesAndCutsBlockEachOther)
{
    build({{"A", 0, 0, 10}, {"B", 0, 10, 20}, {"C", 0, 20, 30}});
    ASSERT_TRUE(project->addTransitionOutFromSegment(seg("A"), dropMs(1000)));
    const auto across = project->addTransitionFromSegment(seg("B"), seg("C"), dropMs(2000), false, false);
    ASSERT_TRUE(across);
    struct Case
    {
        const char *from;
        const char *to;
        bool valid;
    };
    const Case cases[] = {
        {"A", "B", false}, // A fades out at the cut
        {"A", nullptr, true}, // replacing A's fade
        {"B", nullptr, false}, // B's end has the transition to C
        {nullptr, "C", false}, // C's start has it too
        {"B", "C", true}, // replacing the transition across the cut
        {nullptr, "B", true},      {"A", "C", false}, // not touching: the group refuses
        {nullptr, nullptr, false},
    };
    for (const Case &c : cases) {
        plat::ErrorPtr error;
        EXPECT_EQ(at(c.from, c.to)->isValid(&error), c.valid) << at(c.from, c.to)->description().toStdString();
        EXPECT_EQ(bool(error), !c.valid);
    }
    // The dragged transition itself never blocks the place it is at.
    const auto fade = std::dynamic_pointer_cast<TransitionSegment>(seg("A")->outTransition());
    ASSERT_TRUE(fade);
    auto self = TransitionSegmentDraggingSolution::solutionForTransitionSegment(fade, seg("A"), seg("B"));
    EXPECT_TRUE(self->isValid());
}

// No valid place at all: an invalid delta, and the drag state says so.
TEST_F(TransitionDropSearchTest, NoPlaceLeavesAnInvalidSnap)
{
    project = Project::project();
    auto tiny = BasicSegment::segmentWithTimeRange(dropRange(0, 50));
    tiny->setUid(QStringLiteral("TINY"));
    tiny->setZOrderWithoutNotification(0);
    ASSERT_TRUE(project->addSegment(tiny));
    dragged = BasicSegment::segmentWithTimeRange<DraggedTransitionSegment>(dropRange(1000, 3000));
    ASSERT_TRUE(project->addSegment(dragged));
    dragged->setZOrderWithoutNotification(0);
    dragged->setSegmentIsBeingDragged(true);
    remap();
    const auto state = dragged->dragState();
    state->setSnappedTransitionFrom(tiny);
    state->setSnappedExistingSegment(tiny);
    EXPECT_FALSE(search->computeSnapTimeForTransition(dragged, dropMs(0)).isValid());
    EXPECT_FALSE(state->snappedDraggingDuration().isValid());
    EXPECT_FALSE(state->snappedTransitionFrom());
    EXPECT_FALSE(state->snappedTransitionTo());
    EXPECT_FALSE(state->snappedExistingSegment());
    search->snapToTime(dropMs(2000));
    EXPECT_FALSE(state->snappedDraggingValid());
}

// Equally near places: the first in track order wins, every time.
TEST_F(TransitionDropSearchTest, TiesGoToTheEarlierPlace)
{
    build({{"A", 0, 0, 10}, {"C", 0, 20, 30}}, 14000, 2000);
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(landingFor(14000), dropRange(8000, 10000)) << round; // A's end and C's start are 4 s away
        EXPECT_EQ(dragged->dragState()->snappedTransitionFrom(), seg("A"));
    }
}

// Identity, text and distance of one place.
TEST_F(TransitionDropSearchTest, PlacesCompareByTheirSegmentsAndMeasureDistance)
{
    build({{"A", 0, 0, 10}, {"B", 0, 10, 20}}, 0, 2000);
    EXPECT_EQ(*at("A", "B"), *at("A", "B"));
    EXPECT_EQ(*at(nullptr, "A"), *at(nullptr, "A")); // an absent side equals an absent side
    EXPECT_FALSE(*at("A", nullptr) == *at(nullptr, "A"));
    EXPECT_FALSE(*at("A", "B") == *at("A", nullptr));
    EXPECT_EQ(at("A", "B")->hash(), at("A", "B")->hash());
    EXPECT_NE(at("A", nullptr)->hash(), at(nullptr, "A")->hash());

    EXPECT_TRUE(at("A", "B")->description().startsWith(seg("A")->description() + QStringLiteral(" to ")));
    EXPECT_EQ(at("A", nullptr)->description(), QStringLiteral("Out from ") + seg("A")->description());
    EXPECT_EQ(at(nullptr, "B")->description(), QStringLiteral("In to ") + seg("B")->description());
    EXPECT_TRUE(at(nullptr, nullptr)->description().isEmpty());
    EXPECT_FALSE(at(nullptr, nullptr)->targetTimeRange().isValid());
    EXPECT_FALSE(at(nullptr, nullptr)->distanceToTransitionSegmentWithDelta(dropMs(0)).isValid());
    EXPECT_EQ(at("A", "B")->project(), project);

    // The dragged transition is 0-2 s; the place across the cut is 9-11 s.
    struct Case
    {
        qint64 deltaMs;
        qint64 distanceMs;
    };
    const Case cases[] = {{5000, 2000},   {7000, 0},  {8500, -1500}, {9000, -2000},
                          {10000, -1000}, {11000, 0}, {15000, 4000}};
    for (const Case &c : cases)
        EXPECT_EQ(at("A", "B")->distanceToTransitionSegmentWithDelta(dropMs(c.deltaMs)), dropMs(c.distanceMs))
            << c.deltaMs;
}
