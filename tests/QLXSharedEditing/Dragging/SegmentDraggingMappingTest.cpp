#include "QLXSharedEditing/Source/Dragging/SegmentDragState.h"
#include "QLXSharedEditing/Source/Dragging/SegmentDraggingMapping.h"
#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/Transitions/TransitionSegment.h"

#include "tests/QLXSharedEditing/Model/GroupFixture.h"
#include "tests/QLXSharedEditing/Model/ModelClockFixture.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <set>

namespace {

using plat::MediaTime;

MediaTime placeSeconds(int value) { return MediaTime::make(value, 1); }

// Records the ranges a search shows.
class ShownPlacementRanges final : public SegmentDraggingMappingNotificationDelegate
{
public:
    void showAbsoluteIntersectionRange(const plat::MediaTimeRange &range, const MediaTime &center) override
    {
        intersection = range;
        intersectionCenter = center;
    }
    void showAbsoluteDraggingRange(const plat::MediaTimeRange &range, const MediaTime &) override { dragging = range; }
    plat::MediaTimeRange intersection = plat::MediaTimeRange::invalid();
    MediaTime intersectionCenter;
    plat::MediaTimeRange dragging = plat::MediaTimeRange::invalid();
};

// A group of {uid, z, start, end} segments; the named ones are dragged from
// the centre of their range.
class SegmentDraggingMappingTest : public ManualModelClockTest
{
protected:
    void build(std::initializer_list<GroupFixtureMember> members, std::initializer_list<const char *> draggedUids)
    {
        group = makeFixtureGroup(members);
        mapping = TrackMapping::mappingWithSegments(group->segments());
        ASSERT_TRUE(mapping);
        TrackMapping::SegmentList dragged;
        for (const char *uid : draggedUids) {
            dragged.push_back(seg(uid));
            seg(uid)->setSegmentIsBeingDragged(true);
        }
        const auto range = GroupSegment::targetTimeRangeOfSegments(dragged);
        placement = SegmentDraggingMapping::dragMappingFor(
            dragged, range.start() + range.duration().multiplyByRatio(1, 2), mapping);
        placement->setNotificationDelegate(shown);
    }
    std::shared_ptr<BasicSegment> seg(const char *uid) { return group->findSegmentWithUID(QString::fromUtf8(uid)); }

    GroupSegmentPtr group;
    std::shared_ptr<TrackMapping> mapping;
    std::shared_ptr<SegmentDraggingMapping> placement;
    std::shared_ptr<ShownPlacementRanges> shown = std::make_shared<ShownPlacementRanges>();
};

} // namespace

TEST_F(SegmentDraggingMappingTest, TheGroupGoesBesideWhatItHitsOnTheNearerSide)
{
    build({{"D", 0, 0, 4}, {"X", 0, 10, 30}, {"OTHER", 1, 14, 18}}, {"D"});
    EXPECT_EQ(placement->dragStartTime(), placeSeconds(2));
    struct Case
    {
        int pointer; // where the group's centre is asked to go
        int snappedStart;
    };
    const Case cases[] = {
        {40, 38}, // free: as asked
        {18, 6}, // inside X, nearer its start: ends where X starts
        {24, 30}, // nearer its end: starts where X ends
        {8, 6}, // touching X exactly is no collision
        {1, 0}, // never before time zero
    };
    for (const Case &c : cases) {
        placement->snapToTime(placeSeconds(c.pointer));
        const auto state = seg("D")->dragState();
        EXPECT_TRUE(state->snappedDraggingValid()) << c.pointer;
        EXPECT_EQ(state->snappedTargetTimeRange().start(), placeSeconds(c.snappedStart)) << c.pointer;
        EXPECT_EQ(state->snappedTargetTimeRange().duration(), placeSeconds(4)) << c.pointer;
    }
    // The search showed the ranges it weighed.
    placement->snapToTime(placeSeconds(18));
    EXPECT_EQ(shown->intersection, secondsRange(10, 30));
    EXPECT_EQ(shown->intersectionCenter, placeSeconds(20));
    EXPECT_EQ(shown->dragging, secondsRange(16, 20));
}

TEST_F(SegmentDraggingMappingTest, APlaceBeforeTimeZeroIsNoPlace)
{
    build({{"X", 0, 2, 30}, {"D", 0, 40, 44}}, {"D"});
    // The group's centre asks for 8-12, nearer X's start; ending at X's
    // start would begin before zero, so it goes after X.
    placement->snapToTime(placeSeconds(10));
    EXPECT_EQ(seg("D")->dragState()->snappedTargetTimeRange(), secondsRange(30, 34));
}

TEST_F(SegmentDraggingMappingTest, ADraggedGroupMovesAsOne)
{
    // Two dragged segments on two rows; only the lower one hits something.
    build({{"D1", 0, 0, 4}, {"D2", 1, 2, 6}, {"X", 0, 20, 40}}, {"D1", "D2"});
    placement->snapToTime(placeSeconds(23)); // D1 would be at 20-24
    for (const char *uid : {"D1", "D2"}) {
        const auto state = seg(uid)->dragState();
        EXPECT_TRUE(state->snappedDraggingValid()) << uid;
        EXPECT_EQ(state->snappedDraggingDelta(), placeSeconds(16)) << uid; // D1 ends where X starts
    }
    EXPECT_EQ(seg("D2")->dragState()->snappedTargetTimeRange(), secondsRange(18, 22));
}

TEST_F(SegmentDraggingMappingTest, ATransitionNeedsItsSegmentsAlong)
{
    build({{"A", 0, 0, 10}, {"B", 0, 10, 20}, {"LONE", 1, 0, 4}}, {});
    const auto transition = group->addTransitionFromSegment(seg("A"), seg("B"), placeSeconds(2), false, false);
    ASSERT_TRUE(transition);
    mapping = TrackMapping::mappingWithSegments(group->segments());
    ASSERT_TRUE(mapping);
    // The transition with an unrelated segment: no placement.
    auto alone = SegmentDraggingMapping::dragMappingFor({seg("LONE"), transition}, placeSeconds(2), mapping);
    EXPECT_FALSE(alone->computeSnapTime(placeSeconds(30), false).isValid());
    // With its from-segment it goes along.
    auto along = SegmentDraggingMapping::dragMappingFor({seg("A"), transition}, placeSeconds(5), mapping);
    EXPECT_TRUE(along->computeSnapTime(placeSeconds(40), false).isValid());
}

TEST_F(SegmentDraggingMappingTest, SourcesBlockTheirCopies)
{
    build({{"D", 0, 10, 20}}, {"D"});
    // Copying: the source stays an obstacle on its row.
    for (const auto &track : mapping->tracks())
        track->constructSegmentsExcludingThoseBeingDraggedUsing({});
    EXPECT_EQ(placement->computeSnapTime(placeSeconds(2), true), placeSeconds(10)); // after the source
    EXPECT_EQ(placement->computeSnapTime(placeSeconds(2), false), placeSeconds(2)); // nothing else in the way
    // Moving: the source is no obstacle.
    for (const auto &track : mapping->tracks())
        track->constructSegmentsExcludingThoseBeingDraggedUsing({seg("D")});
    EXPECT_EQ(placement->computeSnapTime(placeSeconds(2), true), placeSeconds(2));
}

namespace {

// The search written out plainly, candidate by candidate: what the placement
// must answer, with the ranges it shows.
struct ReferencePlacement
{
    MediaTime offset = MediaTime::invalid();
    bool shown = false;
    plat::MediaTimeRange hitRange = plat::MediaTimeRange::invalid();
    MediaTime hitCenter;
};

ReferencePlacement referencePlacement(const SegmentDraggingMapping &placement, const TrackMapping &mapping,
                                      const MediaTime &requested, bool includeDragged)
{
    const auto &dragged = placement.segmentsBeingDragged();
    const bool othersExist = std::ranges::any_of(mapping.segments(), [&](const auto &segment) {
        return includeDragged || std::ranges::find(dragged, segment) == dragged.end();
    });
    ReferencePlacement answer;
    if (!othersExist) {
        answer.offset = requested;
        return answer;
    }

    struct Candidate
    {
        MediaTime delta;
        std::vector<std::shared_ptr<BasicSegment>> collided;
        bool failed = false;
    };
    std::vector<std::shared_ptr<BasicSegment>> moving;
    for (const auto &segment : placement.segmentsBeingDragged()) {
        if (!std::dynamic_pointer_cast<TransitionSegment>(segment))
            moving.push_back(segment);
    }
    std::set<std::pair<QString, QString>> expanded;
    std::deque<Candidate> queue {{requested, {}}};
    std::vector<Candidate> possible;
    while (!queue.empty()) {
        Candidate candidate = queue.front();
        queue.pop_front();
        for (const auto &m : moving) {
            const auto own = m->targetTimeRange();
            const plat::MediaTimeRange moved(own.start() + candidate.delta, own.duration());
            if (moved.start() < MediaTime::zero())
                candidate.failed = true;
            const auto track = mapping.getTrackWithThisSegmentBasedOnSegmentSnappedZOrder(m);
            if (!track)
                continue;
            for (const auto &o : track->segmentsExcludingDraggedSegments()) {
                if (std::dynamic_pointer_cast<TransitionSegment>(o))
                    continue;
                const auto common = moved.intersectionWith(o->targetTimeRange());
                if (!common.isValid() || common.duration() == MediaTime::zero())
                    continue;
                candidate.failed = true;
                if (!expanded.insert({m->uid(), o->uid()}).second)
                    continue;
                auto chain = candidate.collided;
                chain.insert(chain.begin(), o);
                const auto hit = o->targetTimeRange();
                queue.push_back({hit.start() - own.duration() - own.start(), chain});
                queue.push_back({hit.end() - own.start(), chain});
            }
        }
        if (!candidate.failed)
            possible.push_back(candidate);
    }
    if (possible.empty())
        return answer;
    for (const auto &candidate : possible) {
        for (const auto &segment : candidate.collided) {
            const auto range = segment->targetTimeRange();
            answer.hitRange = answer.hitRange.isValid() ? answer.hitRange.unionWith(range) : range;
        }
    }
    answer.shown = true;
    answer.hitCenter = answer.hitRange.start() + answer.hitRange.duration().multiplyByRatio(1, 2);
    if (possible.size() == 1) {
        answer.offset = possible.front().delta;
        return answer;
    }
    const MediaTime draggedCenter = placement.centerOfSegmentsBeingDragged();
    const Candidate *left = nullptr;
    const Candidate *right = nullptr;
    for (const auto &candidate : possible) {
        const MediaTime at = placement.dragStartTime() + candidate.delta;
        if (at <= answer.hitCenter) {
            if (!left || at > placement.dragStartTime() + left->delta)
                left = &candidate;
        } else if (!right || at < placement.dragStartTime() + right->delta) {
            right = &candidate;
        }
    }
    const Candidate *chosen = draggedCenter < answer.hitCenter ? (left ? left : right) : (right ? right : left);
    answer.offset = chosen->delta;
    return answer;
}

} // namespace

// Random dense rows (seeded): every placement, its shown ranges included, is
// the one the plain search finds. Some layouts hold a segment of another
// timescale, which the search cannot count in whole ticks of one.
TEST_F(SegmentDraggingMappingTest, PlacesAsThePlainSearchOnRandomDenseRows)
{
    std::mt19937 random(20261215);
    const auto uniform = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    int compared = 0;
    int chosenBesideAHit = 0;
    for (int layout = 0; layout < 60; ++layout) {
        const bool mixedTimescales = layout % 4 == 3;
        group = GroupSegment::groupWithTimeRange(plat::MediaTimeRange::zero());
        std::vector<std::shared_ptr<BasicSegment>> all;
        const int rows = uniform(1, 3);
        for (int row = 0; row < rows; ++row) {
            int at = uniform(0, 4);
            for (int i = 0, count = uniform(4, 30); i < count; ++i) {
                const int length = uniform(0, 9) == 0 ? 0 : uniform(1, 8);
                plat::MediaTimeRange range(MediaTime::make(at, 1), MediaTime::make(length, 1));
                if (mixedTimescales && i == count / 2)
                    range = plat::MediaTimeRange(MediaTime::make(2 * at + 1, 2), MediaTime::make(length, 1));
                auto segment = BasicSegment::segmentWithTimeRange(range);
                segment->setUid(QStringLiteral("r%1s%2").arg(row).arg(i));
                segment->setZOrderWithoutNotification(row);
                group->addSegment(segment);
                all.push_back(segment);
                at += length + (uniform(0, 2) == 0 ? 0 : uniform(1, 3));
            }
        }
        mapping = TrackMapping::mappingWithSegments(group->segments());
        ASSERT_TRUE(mapping) << layout;
        TrackMapping::SegmentList dragged;
        std::shuffle(all.begin(), all.end(), random);
        dragged.assign(all.begin(), all.begin() + uniform(1, 6));
        for (const auto &segment : dragged)
            segment->setSegmentIsBeingDragged(true);
        const auto range = GroupSegment::targetTimeRangeOfSegments(dragged);
        placement = SegmentDraggingMapping::dragMappingFor(
            dragged, range.start() + range.duration().multiplyByRatio(1, 2), mapping);
        placement->setNotificationDelegate(shown);
        for (int move = 0; move < 12; ++move) {
            // Copies leave their sources in the way.
            const bool copying = move % 3 == 2;
            for (const auto &track : mapping->tracks())
                track->constructSegmentsExcludingThoseBeingDraggedUsing(copying ? TrackMapping::SegmentList()
                                                                                : dragged);
            const MediaTime requested = MediaTime::make(uniform(-40, 160), 1);
            const ReferencePlacement expected = referencePlacement(*placement, *mapping, requested, copying);
            *shown = ShownPlacementRanges();
            const MediaTime placed = placement->computeSnapTime(requested, copying);
            const QString where = QStringLiteral("layout %1, move %2").arg(layout).arg(move);
            ASSERT_EQ(placed, expected.offset) << qPrintable(where);
            ASSERT_EQ(placed.isValid(), expected.offset.isValid()) << qPrintable(where);
            if (expected.shown) {
                EXPECT_EQ(shown->intersection, expected.hitRange) << qPrintable(where);
                EXPECT_EQ(shown->intersection.isValid(), expected.hitRange.isValid()) << qPrintable(where);
                EXPECT_EQ(shown->intersectionCenter, expected.hitCenter) << qPrintable(where);
            }
            ++compared;
            chosenBesideAHit += expected.hitRange.isValid() && placed.isValid() ? 1 : 0;
        }
        for (const auto &segment : dragged)
            segment->setSegmentIsBeingDragged(false);
    }
    // The layouts are dense enough that many moves land beside a hit.
    EXPECT_GT(chosenBesideAHit, compared / 3);
}
