#include "QLXSharedEditing/Source/Dragging/SegmentDraggingMapping.h"

#include "QLXSharedEditing/Source/Dragging/SegmentDragState.h"
#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/Transitions/TransitionSegment.h"
#include "QLXSharedEditing/Source/UI/KeyModifiers.h"

#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include <QtCore/QStringList>

#include <algorithm>

namespace {

std::shared_ptr<TransitionSegment> draggedTransition(const std::shared_ptr<BasicSegment> &segment)
{
    return std::dynamic_pointer_cast<TransitionSegment>(segment);
}

// Unites the range into the accumulator, which starts invalid.
void uniteDraggingRange(plat::MediaTimeRange &accumulated, const plat::MediaTimeRange &range)
{
    accumulated = accumulated.isValid() ? accumulated.unionWith(range) : range;
}

plat::MediaTime halfOf(const plat::MediaTime &time) { return time.multiplyByRatio(1, 2); }

// The same value in the same form (equal times may differ in timescale).
bool identicalTimes(const plat::MediaTime &a, const plat::MediaTime &b)
{
    return a.value() == b.value() && a.timescale() == b.timescale() && a.flags() == b.flags() && a.epoch() == b.epoch();
}

// Times the search in ticks takes: numeric, epoch 0, far from overflow when
// three of them are added.
constexpr std::int64_t kTickLimit = std::int64_t(1) << 60;

bool tickable(const plat::MediaTime &time, std::int32_t timescale)
{
    return time.isNumeric() && time.epoch() == 0 && time.timescale() == timescale && time.value() < kTickLimit
           && time.value() > -kTickLimit;
}

// The row in ticks of its first range's timescale, when every range has it.
void fillTicks(SegmentDraggingMapping::ObstacleIndex &index)
{
    index.inTicks = false;
    index.startTicks.clear();
    index.endTicks.clear();
    index.latestEndTicks.clear();
    index.byStartInRowOrder = true;
    if (!index.unordered.empty())
        return;
    index.timescale = index.byStart.empty() ? 0 : index.byStart.front().range.start().timescale();
    for (std::size_t i = 0; i < index.byStart.size(); ++i) {
        const plat::MediaTimeRange &range = index.byStart[i].range;
        const plat::MediaTime end = range.end();
        if (!range.isValid() || !tickable(range.start(), index.timescale)
            || !tickable(range.duration(), index.timescale) || !tickable(end, index.timescale))
            return;
        index.startTicks.push_back(range.start().value());
        index.endTicks.push_back(end.value());
        index.latestEndTicks.push_back(i == 0 ? end.value() : std::max(index.latestEndTicks.back(), end.value()));
        if (i > 0 && index.byStart[i - 1].order > index.byStart[i].order)
            index.byStartInRowOrder = false;
    }
    index.inTicks = true;
}

} // namespace

SegmentDraggingMappingNotificationDelegate::~SegmentDraggingMappingNotificationDelegate() = default;

// --- Failures ------------------------------------------------------------------------------

SegmentDraggingMappingFailure::SegmentDraggingMappingFailure(std::shared_ptr<BasicSegment> moved,
                                                             std::shared_ptr<BasicSegment> hit)
    : segment(std::move(moved))
    , otherSegment(std::move(hit))
    , segmentUID(segment ? segment->uid() : QString())
    , otherSegmentUID(otherSegment ? otherSegment->uid() : QString())
{}

QString SegmentDraggingMappingFailure::description() const
{
    return QStringLiteral("%1 on %2")
        .arg(segment ? segment->readableUID() : segmentUID,
             otherSegment ? otherSegment->readableUID() : otherSegmentUID);
}

// --- Candidates ----------------------------------------------------------------------------

SegmentDraggingMappingSolution::SegmentDraggingMappingSolution(
    const plat::MediaTime &deltaTime, SegmentPtr segmentBeingMoved,
    std::shared_ptr<const SegmentDraggingMappingSolution> whileTesting, SegmentPtr collidedWith,
    SegmentDraggingMapping *dragger, bool isLeftOf)
    : m_dragger(dragger)
    , m_deltaTime(deltaTime)
    , m_segmentBeingMoved(std::move(segmentBeingMoved))
    , m_collidedWith(std::move(collidedWith))
    , m_whileTesting(std::move(whileTesting))
    , m_isLeftOf(isLeftOf)
{}

std::vector<SegmentDraggingMappingSolution::SegmentPtr> SegmentDraggingMappingSolution::segmentsCollidedWith() const
{
    std::vector<SegmentPtr> collided;
    for (const SegmentDraggingMappingSolution *at = this; at; at = at->m_whileTesting.get()) {
        if (at->m_collidedWith)
            collided.push_back(at->m_collidedWith);
    }
    return collided;
}

std::vector<std::shared_ptr<SegmentDraggingMappingSolution>> SegmentDraggingMappingSolution::test()
{
    QLXLogInArea(kLoggingTrackSnapping, kQLXLogFlagInfo, kQLXLogAsync, "Starting test %@.", description());
    std::vector<std::shared_ptr<SegmentDraggingMappingSolution>> found;
    for (const SegmentDraggingMapping::MovingSegment &moving : m_dragger->movingSegments()) {
        const plat::MediaTimeRange &own = moving.range;
        const plat::MediaTimeRange moved(own.start() + m_deltaTime, own.duration());
        if (moved.start() < plat::MediaTime::zero())
            m_failed = true;
        if (!moving.obstacles)
            continue;
        for (const SegmentDraggingMapping::ObstacleIndex::Entry *obstacle : moving.obstacles->meeting(moved)) {
            const plat::MediaTimeRange &hit = obstacle->range;
            m_failed = true;
            if (!m_dragger->noteFailure(moving.uid, obstacle->uid)) {
                QLXLogInArea(kLoggingTrackSnapping, kQLXLogFlagInfo, kQLXLogAsync,
                             "Not considering failure %@, already logged",
                             SegmentDraggingMappingFailure(moving.segment, obstacle->segment).description());
                continue;
            }
            QLXLogInArea(kLoggingTrackSnapping, kQLXLogFlagInfo, kQLXLogAsync,
                         "%@/%@ intersects with %@/%@ - adding 2 new tests", moving.segment->segmentClassName(),
                         moving.segment->readableUID(), obstacle->segment->segmentClassName(),
                         obstacle->segment->readableUID());
            // Ending where the obstacle starts, or starting where it ends.
            found.push_back(std::make_shared<SegmentDraggingMappingSolution>(hit.start() - own.duration() - own.start(),
                                                                             moving.segment, shared_from_this(),
                                                                             obstacle->segment, m_dragger, true));
            found.push_back(std::make_shared<SegmentDraggingMappingSolution>(
                hit.end() - own.start(), moving.segment, shared_from_this(), obstacle->segment, m_dragger, false));
        }
    }
    m_run = true;
    return found;
}

QString SegmentDraggingMappingSolution::description() const
{
    const std::vector<SegmentPtr> collidedWith = segmentsCollidedWith();
    if (!m_segmentBeingMoved || collidedWith.empty())
        return QStringLiteral("move by delta %1").arg(m_deltaTime.description());
    QStringList collided;
    for (const SegmentPtr &segment : collidedWith)
        collided.append(segment->readableUID());
    return QStringLiteral("move by delta %1, [moved seg %2] intersecting with [%3] (isLeft: %4)")
        .arg(m_deltaTime.description(), m_segmentBeingMoved->readableUID(), collided.join(QStringLiteral(", ")))
        .arg(m_isLeftOf ? 1 : 0);
}

// --- Placement -----------------------------------------------------------------------------

SegmentDraggingMapping::SegmentDraggingMapping(SegmentList segments, const plat::MediaTime &dragStartTime,
                                               std::shared_ptr<TrackMapping> mapping)
    : m_segments(std::move(segments))
    , m_mapping(std::move(mapping))
{
    m_originalRange = rangeOfSegmentsBeingDragged();
    const plat::MediaTime center = m_originalRange.start() + halfOf(m_originalRange.duration());
    m_offsetToCenter = center - dragStartTime;
    m_dragStartTime = dragStartTime + m_offsetToCenter;
    QLXLogInArea(kLoggingTrackSnappingLeftRightChoice, kQLXLogFlagInfo, kQLXLogAsync,
                 "Drag pt: %@, drag range: %@, offset: %@, actual drag start: %@", dragStartTime.description(),
                 m_originalRange.description(), m_offsetToCenter.description(), m_dragStartTime.description());
}

std::shared_ptr<SegmentDraggingMapping> SegmentDraggingMapping::dragMappingFor(SegmentList segments,
                                                                               const plat::MediaTime &dragStartTime,
                                                                               std::shared_ptr<TrackMapping> mapping)
{
    return std::make_shared<SegmentDraggingMapping>(std::move(segments), dragStartTime, std::move(mapping));
}

plat::MediaTimeRange SegmentDraggingMapping::rangeOfSegmentsBeingDragged() const
{
    plat::MediaTimeRange range = plat::MediaTimeRange::invalid();
    for (const SegmentPtr &segment : m_segments)
        uniteDraggingRange(range, segment->dragState()->draggedTargetTimeRange());
    return range;
}

plat::MediaTime SegmentDraggingMapping::centerOfSegmentsBeingDragged() const
{
    return rangeOfSegmentsBeingDragged().start() + halfOf(m_originalRange.duration());
}

bool SegmentDraggingMapping::haveFailedWith(const SegmentDraggingMappingFailure &failure) const
{
    return m_failuresThisPass.contains({failure.segmentUID, failure.otherSegmentUID});
}

void SegmentDraggingMapping::recordFailure(const SegmentDraggingMappingFailure &failure)
{
    m_failuresThisPass.insert({failure.segmentUID, failure.otherSegmentUID});
}

bool SegmentDraggingMapping::noteFailure(const QString &segmentUID, const QString &otherSegmentUID)
{
    return m_failuresThisPass.insert({segmentUID, otherSegmentUID}).second;
}

// --- Obstacles -----------------------------------------------------------------------------

std::vector<const SegmentDraggingMapping::ObstacleIndex::Entry *> SegmentDraggingMapping::ObstacleIndex::meeting(
    const plat::MediaTimeRange &range) const
{
    std::vector<const Entry *> met;
    const auto meets = [&](const Entry &entry) {
        const plat::MediaTimeRange common = range.intersectionWith(entry.range);
        if (common.isValid() && common.duration() != plat::MediaTime::zero())
            met.push_back(&entry);
    };
    if (range.start().isNumeric() && range.end().isNumeric()) {
        // Entries starting at or after the range's end, or whose latest end
        // up to them is at or before its start, meet it for no time.
        const plat::MediaTime end = range.end();
        auto at = std::lower_bound(
            byStart.begin(), byStart.end(), end,
            [](const Entry &entry, const plat::MediaTime &time) { return entry.range.start() < time; });
        for (std::size_t i = std::size_t(at - byStart.begin()); i > 0 && latestEnd[i - 1] > range.start(); --i)
            meets(byStart[i - 1]);
    } else {
        for (const Entry &entry : byStart)
            meets(entry);
    }
    for (const Entry &entry : unordered)
        meets(entry);
    std::sort(met.begin(), met.end(), [](const Entry *a, const Entry *b) { return a->order < b->order; });
    return met;
}

const SegmentDraggingMapping::ObstacleIndex *SegmentDraggingMapping::obstaclesOfTrack(
    const std::shared_ptr<MappedTrack> &track)
{
    ObstacleIndex &index = m_obstacleIndexes[track->trackID()];
    if (index.validatedInPass == m_pass)
        return &index;
    index.validatedInPass = m_pass;
    const SegmentList &row = track->segmentsExcludingDraggedSegments();
    bool current = index.source == row;
    for (std::size_t i = 0; current && i < row.size(); ++i)
        current = index.revisions[i] == row[i]->contentRevision();
    if (current)
        return &index;

    index.source = row;
    index.revisions.clear();
    index.byStart.clear();
    index.unordered.clear();
    index.latestEnd.clear();
    for (std::size_t i = 0; i < row.size(); ++i) {
        const SegmentPtr &segment = row[i];
        // Read the revision first: a change after it only makes the next
        // search build the index again.
        index.revisions.push_back(segment->contentRevision());
        if (draggedTransition(segment))
            continue;
        ObstacleIndex::Entry entry {segment, segment->uid(), segment->targetTimeRange(), i};
        const bool numeric = entry.range.start().isNumeric() && entry.range.end().isNumeric();
        (numeric ? index.byStart : index.unordered).push_back(std::move(entry));
    }
    std::stable_sort(
        index.byStart.begin(), index.byStart.end(),
        [](const ObstacleIndex::Entry &a, const ObstacleIndex::Entry &b) { return a.range.start() < b.range.start(); });
    for (const ObstacleIndex::Entry &entry : index.byStart) {
        const plat::MediaTime end = entry.range.end();
        index.latestEnd.push_back(index.latestEnd.empty() ? end
                                                          : plat::MediaTime::maximum(index.latestEnd.back(), end));
    }
    fillTicks(index);
    return &index;
}

void SegmentDraggingMapping::prepareSearch()
{
    ++m_pass;
    m_failuresThisPass.clear();
    m_moving.clear();
    for (const SegmentPtr &segment : m_segments) {
        if (draggedTransition(segment))
            continue;
        const auto track = m_mapping ? m_mapping->getTrackWithThisSegmentBasedOnSegmentSnappedZOrder(segment) : nullptr;
        m_moving.push_back(
            {segment, segment->uid(), segment->targetTimeRange(), track ? obstaclesOfTrack(track) : nullptr});
    }
}

void SegmentDraggingMapping::snapToTime(const plat::MediaTime &pointerTime)
{
    const bool copyingTransitions = KeyModifiers::isCopyingSegmentsActive();
    const bool copying = Project::enableCopyingSegmentsWhileDragging() && copyingTransitions;
    // Copies leave their sources in place, where they block the copies.
    if (m_mapping) {
        for (const auto &track : m_mapping->tracks())
            track->constructSegmentsExcludingThoseBeingDraggedUsing(copying ? SegmentList() : m_segments);
    }
    const plat::MediaTime halfDuration = halfOf(rangeOfSegmentsBeingDragged().duration());
    plat::MediaTime center = dragTimeRelativeToCenterOfDraggedSegments(pointerTime);
    if (center < halfDuration)
        center = halfDuration;
    const plat::MediaTime requested = center - m_dragStartTime;
    for (const SegmentPtr &segment : m_segments) {
        const auto state = segment->dragState();
        state->setDraggingDelta(requested);
        state->setCopy(draggedTransition(segment) ? copyingTransitions : copying);
    }
    const plat::MediaTime snapped = computeSnapTime(requested, copying);
    for (const SegmentPtr &segment : m_segments) {
        const auto state = segment->dragState();
        if (snapped.isValid()) {
            // Each setter tells the views; a value it holds already (the
            // dragging delta was set above) is not set again.
            if (!state->snappedDraggingValid())
                state->setSnappedDraggingValid(true);
            if (!identicalTimes(state->snappedDraggingDelta(), snapped))
                state->setSnappedDraggingDelta(snapped);
        } else {
            // Drawn back at the origin.
            state->setSnappedDraggingValid(false);
            state->setSnappedDraggingDelta(plat::MediaTime::zero());
            state->setDraggingDelta(plat::MediaTime::zero());
            state->setSnappedDraggingDuration(plat::MediaTime::invalid());
            state->setSnappedTrackDelta(0);
        }
    }
}

plat::MediaTime SegmentDraggingMapping::computeSnapTime(const plat::MediaTime &offset, bool includeDraggedSegments)
{
    // A lone transition lands at an end of a segment or across a cut.
    if (m_segments.size() == 1)
        if (const auto transition = draggedTransition(m_segments.front()))
            return computeSnapTimeForTransition(transition, offset);
    auto dragged = [&](const SegmentPtr &segment) {
        return segment && std::find(m_segments.begin(), m_segments.end(), segment) != m_segments.end();
    };
    for (const SegmentPtr &segment : m_segments) {
        const auto transition = draggedTransition(segment);
        if (!transition)
            continue;
        const bool carried = transition->isContainedInSegment()
                                 ? dragged(transition->containingSegment())
                                 : dragged(transition->fromSegment()) || dragged(transition->toSegment());
        if (!carried)
            return plat::MediaTime::invalid();
    }
    // Nothing else on the rows: the offset asked for.
    bool othersExist = false;
    if (m_mapping) {
        std::vector<const BasicSegment *> draggedSorted;
        for (const SegmentPtr &segment : m_segments)
            draggedSorted.push_back(segment.get());
        std::sort(draggedSorted.begin(), draggedSorted.end());
        m_mapping->iterateTracks([&](const TrackMapping::TrackPtr &track) {
            for (const SegmentPtr &segment : track->segments()) {
                if (includeDraggedSegments
                    || !std::binary_search(draggedSorted.begin(), draggedSorted.end(), segment.get())) {
                    othersExist = true;
                    return false;
                }
            }
            return true;
        });
    }
    if (!othersExist)
        return offset;

    prepareSearch();
    // Every candidate is logged only in the general search.
    if (!qlx_log_detail::siteWrites(qlx_log_detail::levelMaskOf(kQLXLogContextApplication),
                                    quint64(kLoggingTrackSnapping), qint32(kQLXLogFlagInfo))) {
        if (const auto placed = searchInTicks(offset))
            return *placed;
    }
    std::deque<std::shared_ptr<SegmentDraggingMappingSolution>> queue;
    queue.push_back(std::make_shared<SegmentDraggingMappingSolution>(offset, nullptr, nullptr, nullptr, this, false));
    std::vector<std::shared_ptr<SegmentDraggingMappingSolution>> possible;
    int considered = 0;
    QLXLogInArea(kLoggingTrackSnapping, kQLXLogFlagInfo, kQLXLogAsync, "Starting snap to %@", offset.description());
    while (!queue.empty()) {
        const auto candidate = queue.front();
        queue.pop_front();
        const auto next = candidate->test();
        if (candidate->run() && !candidate->failed()) {
            QLXLogInArea(kLoggingTrackSnapping, kQLXLogFlagInfo, kQLXLogAsync, "%@ is a possible solution",
                         candidate->description());
            possible.push_back(candidate);
        }
        queue.insert(queue.end(), next.begin(), next.end());
        ++considered;
    }
    QLXLogInArea(kLoggingTrackSnapping, kQLXLogFlagInfo, kQLXLogAsync, "Considered %d solutions", considered);
    if (possible.empty())
        return plat::MediaTime::invalid();
    plat::MediaTimeRange hitRange = plat::MediaTimeRange::invalid();
    std::vector<Possible> offsets;
    for (const auto &candidate : possible) {
        for (const SegmentPtr &hit : candidate->segmentsCollidedWith())
            uniteDraggingRange(hitRange, hit->targetTimeRange());
        offsets.push_back({candidate->deltaTime(), 1});
    }
    return choosePlacement(offsets, hitRange);
}

plat::MediaTime SegmentDraggingMapping::choosePlacement(const std::vector<Possible> &possible,
                                                        const plat::MediaTimeRange &hitRange)
{
    const plat::MediaTime draggedCenter = centerOfSegmentsBeingDragged();
    const plat::MediaTime hitCenter = hitRange.start() + halfOf(hitRange.duration());
    QLXLogInArea(kLoggingTrackSnappingLeftRightChoice, kQLXLogFlagInfo, kQLXLogAsync, "Center of dragged objects: %@",
                 draggedCenter.description());
    QLXLogInArea(kLoggingTrackSnappingLeftRightChoice, kQLXLogFlagInfo, kQLXLogAsync,
                 "Center of intersected objects: %@", hitCenter.description());
    if (const auto delegate = m_delegate.lock()) {
        delegate->showAbsoluteDraggingRange(rangeOfSegmentsBeingDragged(), draggedCenter);
        delegate->showAbsoluteIntersectionRange(hitRange, hitCenter);
    }
    if (possible.size() == 1 && possible.front().count == 1)
        return possible.front().deltaTime;

    // In the order found; of equal places the first is kept.
    const Possible *bestLeft = nullptr;
    const Possible *bestRight = nullptr;
    plat::MediaTime bestLeftAt;
    plat::MediaTime bestRightAt;
    for (const Possible &candidate : possible) {
        const plat::MediaTime at = m_dragStartTime + candidate.deltaTime;
        if (at <= hitCenter) {
            if (!bestLeft || at > bestLeftAt) {
                bestLeft = &candidate;
                bestLeftAt = at;
            }
        } else if (!bestRight || at < bestRightAt) {
            bestRight = &candidate;
            bestRightAt = at;
        }
    }
    // The side the group is nearer to; when that side has no place, the
    // nearest place on the other side rather than none at all.
    const Possible *chosen = draggedCenter < hitCenter ? (bestLeft ? bestLeft : bestRight)
                                                       : (bestRight ? bestRight : bestLeft);
    return chosen->deltaTime;
}

// --- The search in ticks -------------------------------------------------------------------
//
// A candidate's offset depends only on the collision that produced it, never
// on the candidate being tested, so a later candidate at an offset already
// tested hits only pairs already expanded: it adds nothing to the search
// but its own count and the segments hit on its way there. Each offset is
// therefore tried once, in the order the general search first reaches it,
// and its later copies are only counted.

namespace {

using ObstacleEntry = SegmentDraggingMapping::ObstacleIndex::Entry;

// The earliest start and the latest end of the segments hit on the way to
// a candidate.
struct TickHull
{
    const ObstacleEntry *first = nullptr;
    std::int64_t firstStart = 0;
    const ObstacleEntry *last = nullptr;
    std::int64_t lastEnd = 0;

    void unite(const ObstacleEntry *entry, std::int64_t start, std::int64_t end)
    {
        if (!first || start < firstStart) {
            first = entry;
            firstStart = start;
        }
        if (!last || end > lastEnd) {
            last = entry;
            lastEnd = end;
        }
    }
    void unite(const TickHull &other)
    {
        if (other.first && (!first || other.firstStart < firstStart)) {
            first = other.first;
            firstStart = other.firstStart;
        }
        if (other.last && (!last || other.lastEnd > lastEnd)) {
            last = other.last;
            lastEnd = other.lastEnd;
        }
    }
};

struct TickMoving
{
    std::int64_t start = 0;
    std::int64_t end = 0;
    const SegmentDraggingMapping::ObstacleIndex *row = nullptr;
    std::size_t firstPair = 0; // of its pairs in the expanded set
    // Row entries [blockStart, blockEnd) are expanded with this segment (or,
    // empty, a place in the row to test ranges against).
    std::size_t blockStart = 0;
    std::size_t blockEnd = 0;
};

// The first of the sorted values that is not less than the given one,
// searched outwards from a guess.
std::size_t firstStartingAtOrAfter(const std::vector<std::int64_t> &sorted, std::int64_t value, std::size_t guess)
{
    const std::size_t size = sorted.size();
    const auto at = [&](std::size_t from, std::size_t to) {
        return std::size_t(
            std::lower_bound(sorted.begin() + std::ptrdiff_t(from), sorted.begin() + std::ptrdiff_t(to), value)
            - sorted.begin());
    };
    if (guess < size && sorted[guess] < value) {
        // After the guess: (below, above].
        std::size_t below = guess;
        for (std::size_t step = 1;; step *= 2) {
            const std::size_t above = guess + step;
            if (above >= size)
                return at(below + 1, size);
            if (sorted[above] >= value)
                return at(below + 1, above);
            below = above;
        }
    }
    // At or before the guess: (below, above].
    std::size_t above = std::min(guess, size);
    for (std::size_t step = 1;; step *= 2) {
        if (step > guess)
            return at(0, above);
        const std::size_t below = guess - step;
        if (sorted[below] < value)
            return at(below + 1, above);
        above = below;
    }
}

// Offsets to the index of the point at each: open addressing, grown at half
// full.
class OffsetTable
{
public:
    OffsetTable() { m_slots.resize(1024); }
    // The index stored for the offset, or stores and answers the given one.
    std::size_t insert(std::int64_t offset, std::size_t index)
    {
        if (2 * (m_count + 1) > m_slots.size())
            grow();
        Slot &slot = find(m_slots, offset);
        if (slot.used)
            return slot.index;
        slot = {offset, index, true};
        ++m_count;
        return index;
    }

private:
    struct Slot
    {
        std::int64_t offset = 0;
        std::size_t index = 0;
        bool used = false;
    };
    static Slot &find(std::vector<Slot> &table, std::int64_t offset)
    {
        const std::size_t mask = table.size() - 1;
        std::size_t at = std::size_t(std::uint64_t(offset) * 0x9E3779B97F4A7C15ull >> 20) & mask;
        while (table[at].used && table[at].offset != offset)
            at = (at + 1) & mask;
        return table[at];
    }
    void grow()
    {
        std::vector<Slot> bigger(m_slots.size() * 2);
        for (const Slot &slot : m_slots) {
            if (slot.used)
                find(bigger, slot.offset) = slot;
        }
        m_slots = std::move(bigger);
    }
    std::vector<Slot> m_slots;
    std::size_t m_count = 0;
};

struct TickPoint
{
    std::int64_t offset = 0;
    std::size_t moving = 0; // of the collision that first produced it
    const ObstacleEntry *hit = nullptr; // null for the first candidate
    bool isLeftOf = false;
    TickHull chain; // of the first candidate at this offset
    TickHull all; // of every candidate at this offset
    std::size_t count = 1;
    bool failed = false;
};

} // namespace

std::optional<plat::MediaTime> SegmentDraggingMapping::searchInTicks(const plat::MediaTime &offset)
{
    if (m_moving.empty())
        return std::nullopt;
    const std::int32_t timescale = m_moving.front().range.start().timescale();
    std::vector<TickMoving> moving;
    moving.reserve(m_moving.size());
    std::size_t pairs = 0;
    for (const MovingSegment &segment : m_moving) {
        const plat::MediaTimeRange &range = segment.range;
        const plat::MediaTime end = range.end();
        if (!range.isValid() || !tickable(range.start(), timescale) || !tickable(range.duration(), timescale)
            || !tickable(end, timescale))
            return std::nullopt;
        const ObstacleIndex *row = segment.obstacles;
        if (row && (!row->inTicks || (!row->byStart.empty() && row->timescale != timescale)))
            return std::nullopt;
        moving.push_back({range.start().value(), end.value(), row, pairs});
        pairs += row ? row->byStart.size() : 0;
    }
    // The offset asked for, at the segments' timescale.
    if (!offset.isNumeric() || offset.epoch() != 0 || offset.timescale() <= 0 || timescale % offset.timescale() != 0)
        return std::nullopt;
    const std::int64_t factor = timescale / offset.timescale();
    if (offset.value() >= kTickLimit / factor || offset.value() <= -kTickLimit / factor)
        return std::nullopt;

    std::vector<std::uint8_t> expanded(pairs, 0);
    std::vector<TickPoint> points;
    OffsetTable pointAt;
    points.push_back({});
    points.front().offset = offset.value() * factor;
    pointAt.insert(points.front().offset, 0);
    // The offsets found last, on each side: the same collision with the
    // next dragged segment often gives the same one.
    std::size_t lastFound[2] = {0, 0};
    const auto found = [&](std::int64_t at, std::size_t movingIndex, const ObstacleEntry *hit, bool isLeftOf,
                           const TickHull &chain) {
        std::size_t &last = lastFound[isLeftOf ? 0 : 1];
        std::size_t known = points[last].offset == at ? last : pointAt.insert(at, points.size());
        if (known == points.size()) {
            TickPoint point;
            point.offset = at;
            point.moving = movingIndex;
            point.hit = hit;
            point.isLeftOf = isLeftOf;
            point.chain = chain;
            point.all = chain;
            points.push_back(point);
        } else {
            ++points[known].count;
            points[known].all.unite(chain);
        }
        last = known;
    };
    std::vector<std::size_t> met;
    for (std::size_t at = 0; at < points.size(); ++at) {
        const std::int64_t x = points[at].offset;
        const TickHull chain = points[at].chain;
        bool failed = false;
        for (std::size_t i = 0; i < moving.size(); ++i) {
            TickMoving &segment = moving[i];
            const std::int64_t start = segment.start + x;
            const std::int64_t end = segment.end + x;
            if (start < 0)
                failed = true;
            const ObstacleIndex *row = segment.row;
            if (!row)
                continue;
            // Whatever the range meets lies in the block of pairs already
            // expanded: only whether it collides can be new.
            const std::size_t rowSize = row->startTicks.size();
            const bool inBlock = (segment.blockEnd == rowSize || end <= row->startTicks[segment.blockEnd])
                                 && (segment.blockStart == 0 || row->latestEndTicks[segment.blockStart - 1] <= start);
            if (inBlock && (failed || segment.blockStart == segment.blockEnd))
                continue;
            // Entries starting before the end whose latest end is after the
            // start; of those, the ones meeting it for longer than no time.
            met.clear();
            const bool rightOfBlock = segment.blockEnd < rowSize && end > row->startTicks[segment.blockEnd];
            const std::size_t before = firstStartingAtOrAfter(row->startTicks, end,
                                                              rightOfBlock ? segment.blockEnd : segment.blockStart);
            for (std::size_t j = before; j > 0 && row->latestEndTicks[j - 1] > start;) {
                --j;
                if (std::max(start, row->startTicks[j]) < std::min(end, row->endTicks[j]))
                    met.push_back(j);
            }
            if (met.empty()) {
                if (segment.blockStart == segment.blockEnd)
                    segment.blockStart = segment.blockEnd = before;
                continue;
            }
            failed = true;
            if (row->byStartInRowOrder)
                std::reverse(met.begin(), met.end());
            else
                std::sort(met.begin(), met.end(), [row](std::size_t a, std::size_t b) {
                    return row->byStart[a].order < row->byStart[b].order;
                });
            bool expandedAny = false;
            for (const std::size_t k : met) {
                const std::size_t pair = segment.firstPair + k;
                if (expanded[pair])
                    continue;
                expanded[pair] = 1;
                expandedAny = true;
                const ObstacleEntry *hit = &row->byStart[k];
                TickHull through = chain;
                through.unite(hit, row->startTicks[k], row->endTicks[k]);
                found(row->startTicks[k] - segment.end, i, hit, true, through);
                found(row->endTicks[k] - segment.start, i, hit, false, through);
            }
            if (!expandedAny)
                continue;
            if (segment.blockStart == segment.blockEnd || !expanded[segment.firstPair + segment.blockStart]) {
                // The first block, or one of no pairs: start it at a pair just expanded.
                segment.blockStart = met.front();
                segment.blockEnd = met.front() + 1;
            }
            while (segment.blockStart > 0 && expanded[segment.firstPair + segment.blockStart - 1])
                --segment.blockStart;
            while (segment.blockEnd < rowSize && expanded[segment.firstPair + segment.blockEnd])
                ++segment.blockEnd;
        }
        points[at].failed = failed;
    }

    std::vector<Possible> possible;
    TickHull hit;
    for (const TickPoint &point : points) {
        if (point.failed)
            continue;
        plat::MediaTime delta = offset;
        if (point.hit) {
            const plat::MediaTimeRange &own = m_moving[point.moving].range;
            delta = point.isLeftOf ? point.hit->range.start() - own.duration() - own.start()
                                   : point.hit->range.end() - own.start();
        }
        possible.push_back({delta, point.count});
        hit.unite(point.all);
    }
    if (possible.empty())
        return plat::MediaTime::invalid();
    plat::MediaTimeRange hitRange = plat::MediaTimeRange::invalid();
    if (hit.first)
        hitRange = hit.first->range.unionWith(hit.last->range);
    return choosePlacement(possible, hitRange);
}
