#pragma once
// Turns the time under the pointer into a collision-free time offset for a
// dragged group of segments. The offset the pointer asks for is tried
// first; when it makes a dragged segment overlap another on its row, the
// group is tried just before and just after the segment hit, breadth first,
// each (dragged, hit) pair expanded once, until every candidate that fits is
// known. Of those, the one on the side of the hit segments the group is
// nearer to wins (the nearest on the other side when that side has none).
// The answer goes into every dragged segment's drag state.
//
// Threads: one placement per drag, used on the drag's queue (the main
// queue); the delegate is told on that queue.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/Mapping/TrackMapping.h"

#include "Platform/Media/MediaTimeRange.h"

#include <deque>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

class BasicSegment;
class TransitionSegment;

// Shows the two ranges of a placement search (the top-level track view).
class QLXSHAREDEDITING_EXPORT SegmentDraggingMappingNotificationDelegate
{
public:
    virtual ~SegmentDraggingMappingNotificationDelegate();
    virtual void showAbsoluteIntersectionRange(const plat::MediaTimeRange &range, const plat::MediaTime &center) = 0;
    virtual void showAbsoluteDraggingRange(const plat::MediaTimeRange &range, const plat::MediaTime &center) = 0;
};

// One collision: a dragged segment on another. Ordered: A on B is not B on A.
struct QLXSHAREDEDITING_EXPORT SegmentDraggingMappingFailure
{
    std::shared_ptr<BasicSegment> segment;
    std::shared_ptr<BasicSegment> otherSegment;
    QString segmentUID;
    QString otherSegmentUID;

    SegmentDraggingMappingFailure(std::shared_ptr<BasicSegment> moved, std::shared_ptr<BasicSegment> hit);
    friend bool operator==(const SegmentDraggingMappingFailure &a, const SegmentDraggingMappingFailure &b)
    {
        return a.segmentUID == b.segmentUID && a.otherSegmentUID == b.otherSegmentUID;
    }
    // "A on B" (readable uids).
    QString description() const;
};

class SegmentDraggingMapping;

// One candidate offset of a search. A candidate found while testing another
// refers to that one: the segments hit on the way are the chain of both.
class QLXSHAREDEDITING_EXPORT SegmentDraggingMappingSolution
    : public std::enable_shared_from_this<SegmentDraggingMappingSolution>
{
public:
    using SegmentPtr = std::shared_ptr<BasicSegment>;

    SegmentDraggingMappingSolution(const plat::MediaTime &deltaTime, SegmentPtr segmentBeingMoved,
                                   std::shared_ptr<const SegmentDraggingMappingSolution> whileTesting,
                                   SegmentPtr collidedWith, SegmentDraggingMapping *dragger, bool isLeftOf);

    const plat::MediaTime &deltaTime() const { return m_deltaTime; }
    const SegmentPtr &segmentBeingMoved() const { return m_segmentBeingMoved; }
    // The segment hit last first, back to the one the search began with.
    std::vector<SegmentPtr> segmentsCollidedWith() const;
    bool isLeftOf() const { return m_isLeftOf; }
    bool failed() const { return m_failed; }
    bool run() const { return m_run; }
    plat::MediaTime absoluteTimeForSolution(const plat::MediaTime &time) const { return time + m_deltaTime; }
    // Tries the offset on every dragged segment; answers the candidates just
    // before and after each segment hit for the first time.
    std::vector<std::shared_ptr<SegmentDraggingMappingSolution>> test();
    QString description() const;

private:
    SegmentDraggingMapping *m_dragger;
    plat::MediaTime m_deltaTime;
    SegmentPtr m_segmentBeingMoved;
    SegmentPtr m_collidedWith;
    std::shared_ptr<const SegmentDraggingMappingSolution> m_whileTesting;
    bool m_isLeftOf;
    bool m_failed = false;
    bool m_run = false;
};

class QLXSHAREDEDITING_EXPORT SegmentDraggingMapping
{
public:
    using SegmentPtr = std::shared_ptr<BasicSegment>;
    using SegmentList = std::vector<SegmentPtr>;

    SegmentDraggingMapping(SegmentList segments, const plat::MediaTime &dragStartTime,
                           std::shared_ptr<TrackMapping> mapping);
    static std::shared_ptr<SegmentDraggingMapping> dragMappingFor(SegmentList segments,
                                                                  const plat::MediaTime &dragStartTime,
                                                                  std::shared_ptr<TrackMapping> mapping);

    void setNotificationDelegate(std::weak_ptr<SegmentDraggingMappingNotificationDelegate> delegate)
    {
        m_delegate = std::move(delegate);
    }
    const SegmentList &segmentsBeingDragged() const { return m_segments; }
    const std::shared_ptr<TrackMapping> &mapping() const { return m_mapping; }
    const plat::MediaTimeRange &originalRangeOfDraggedSegments() const { return m_originalRange; }
    const plat::MediaTime &offsetToCenterOfDraggedSegments() const { return m_offsetToCenter; }
    // The centre of the group at drag start.
    const plat::MediaTime &dragStartTime() const { return m_dragStartTime; }

    plat::MediaTime dragTimeRelativeToCenterOfDraggedSegments(const plat::MediaTime &time) const
    {
        return time + m_offsetToCenter;
    }
    // The union of the dragged segments' dragged ranges.
    plat::MediaTimeRange rangeOfSegmentsBeingDragged() const;
    plat::MediaTime centerOfSegmentsBeingDragged() const;
    // Places the group for the pointer at that time and writes the drag
    // states (back at the origin when nothing fits).
    void snapToTime(const plat::MediaTime &pointerTime);
    // The chosen offset, or the invalid time when no placement exists.
    plat::MediaTime computeSnapTime(const plat::MediaTime &offset, bool includeDraggedSegments);
    bool haveFailedWith(const SegmentDraggingMappingFailure &failure) const;
    void recordFailure(const SegmentDraggingMappingFailure &failure);

    // The segments of one row that a dragged segment can hit, sorted by
    // start, with the running latest end, so that the ones a range meets are
    // found without walking the row. Made once and kept while the row holds
    // the same segments unchanged.
    struct ObstacleIndex
    {
        struct Entry
        {
            SegmentPtr segment;
            QString uid;
            plat::MediaTimeRange range;
            std::size_t order = 0; // in the row
        };
        SegmentList source; // the row's segments it was made of, in order
        std::vector<quint64> revisions; // their content revisions then
        std::vector<Entry> byStart; // with numeric ranges
        std::vector<plat::MediaTime> latestEnd; // of byStart[0..i]
        std::vector<Entry> unordered; // ranges that are not numeric: always tried
        quint64 validatedInPass = 0;
        // The same ranges in whole units of one timescale, for the search in
        // ticks; only when every range of the row is numeric at that
        // timescale in epoch 0.
        bool inTicks = false;
        std::int32_t timescale = 0;
        bool byStartInRowOrder = true; // no two entries swapped by the sort
        std::vector<std::int64_t> startTicks;
        std::vector<std::int64_t> endTicks;
        std::vector<std::int64_t> latestEndTicks;

        // The entries whose range meets the given one for longer than no
        // time, in row order.
        std::vector<const Entry *> meeting(const plat::MediaTimeRange &range) const;
    };
    // A dragged segment (not a transition) as one search sees it.
    struct MovingSegment
    {
        SegmentPtr segment;
        QString uid;
        plat::MediaTimeRange range;
        const ObstacleIndex *obstacles = nullptr; // of its snapped row; null without one
    };
    const std::vector<MovingSegment> &movingSegments() const { return m_moving; }
    // Whether the pair was hit before in this search; records it.
    bool noteFailure(const QString &segmentUID, const QString &otherSegmentUID);

    // --- A transition dragged on its own (SegmentDraggingMappingTransitions.cpp)
    // Lists every place on the transition's snapped track (the end and the
    // start of each segment, the cut to its next one), keeps those the group
    // accepts and answers the delta that puts the transition on the nearest
    // (the first in track order of equally near ones). The place, its
    // duration and the transition it replaces go into the transition's drag
    // state; with no place, an invalid delta and duration and no segments.
    plat::MediaTime computeSnapTimeForTransition(const std::shared_ptr<TransitionSegment> &transition,
                                                 const plat::MediaTime &delta);
    // The segment after this one on the track, among the track's segments
    // that are neither dragged nor transitions, by target start; null when
    // it is the last or not among them.
    static SegmentPtr nextSegmentInTrack(const MappedTrack &track, const SegmentPtr &segment);

private:
    void prepareSearch();
    // The search in whole ticks, when every range it weighs allows it; the
    // same candidates in the same order as the general one, but each offset
    // is tried once however often it is found, and nothing is logged per
    // candidate. Empty when it cannot be used.
    std::optional<plat::MediaTime> searchInTicks(const plat::MediaTime &offset);
    // The end of a search: the delegate is shown the ranges weighed, and the
    // place on the nearer side is chosen.
    struct Possible
    {
        plat::MediaTime deltaTime;
        std::size_t count = 0; // candidates at that offset
    };
    plat::MediaTime choosePlacement(const std::vector<Possible> &possible, const plat::MediaTimeRange &hitRange);
    const ObstacleIndex *obstaclesOfTrack(const std::shared_ptr<MappedTrack> &track);

    SegmentList m_segments;
    std::shared_ptr<TrackMapping> m_mapping;
    std::weak_ptr<SegmentDraggingMappingNotificationDelegate> m_delegate;
    plat::MediaTimeRange m_originalRange;
    plat::MediaTime m_offsetToCenter;
    plat::MediaTime m_dragStartTime;
    std::set<std::pair<QString, QString>> m_failuresThisPass;
    std::vector<MovingSegment> m_moving; // of the current search
    std::map<qint64, ObstacleIndex> m_obstacleIndexes; // by track ID, kept across searches
    quint64 m_pass = 0;
};
