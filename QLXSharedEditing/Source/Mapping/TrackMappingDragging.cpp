// The track mapping while segments are dragged: the dragged segments move
// by a whole number of rows kept inside a growth window around the rows,
// and every step lays the rows out again in a new mapping, so that a
// failed step leaves the rows as they were. With priority the dragged
// segments are laid down first and the others make room (starting again
// from their drag-start rows each step); without it the others stay and the
// dragged segments take the first free row up from their drag-start row.
//
// Without priority the others keep their rows, so a step only takes the
// dragged segments out of their rows and puts them down again (and puts
// everything back when that fails): a step costs what the dragged segments
// and their rows cost, not the whole timeline.
#include "QLXSharedEditing/Source/Mapping/TrackMapping.h"

#include "QLXSharedEditing/Source/Dragging/SegmentDragState.h"
#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/Model/GroupSegment.h"

#include "QLXSharedModern/Error/ErrorDomain.h"

#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include <algorithm>
#include <set>
#include <unordered_set>

const QString TrackMapping::kCantFitError = QStringLiteral("CantFit");

namespace {

using SegmentPtr = TrackMapping::SegmentPtr;
using SegmentList = TrackMapping::SegmentList;

bool listHolds(const SegmentList &list, const SegmentPtr &segment)
{
    return std::find(list.begin(), list.end(), segment) != list.end();
}

using SegmentSet = std::unordered_set<const BasicSegment *>;

SegmentSet setOf(const SegmentList &list)
{
    SegmentSet set;
    set.reserve(list.size());
    for (const SegmentPtr &segment : list)
        set.insert(segment.get());
    return set;
}

bool holdsOtherThan(const MappedTrack &track, const SegmentSet &excluded)
{
    return std::any_of(track.segments().begin(), track.segments().end(),
                       [&](const SegmentPtr &segment) { return !excluded.contains(segment.get()); });
}

} // namespace

void TrackMapping::draggingStarted(const SegmentList &segments)
{
    m_draggingInProgress = true;
    m_draggedDuringDrag.reset();
    m_stayingRows.clear();
    setNeedsHeightLayout();
    SegmentList copies;
    copies.reserve(segments.size());
    for (const SegmentPtr &segment : GroupSegment::sortSegmentsByZOrder(segments)) {
        if (auto copied = segment ? segment->copySegment() : nullptr)
            copies.push_back(std::move(copied));
    }
    setSortedSegmentsBeforeDrag(std::move(copies));
}

TrackMapping::SegmentPtr TrackMapping::getCopyOfSegmentBeforeDrag(const SegmentPtr &segment) const
{
    if (!segment)
        return nullptr;
    if (!m_copiesBeforeDragByUid) {
        QHash<QString, SegmentPtr> byUid;
        byUid.reserve(qsizetype(m_sortedSegmentsBeforeDrag.size()));
        for (const SegmentPtr &copy : m_sortedSegmentsBeforeDrag) {
            const QString uid = copy->uid();
            if (!byUid.contains(uid))
                byUid.insert(uid, copy);
        }
        m_copiesBeforeDragByUid = std::move(byUid);
    }
    return m_copiesBeforeDragByUid->value(segment->uid());
}

int TrackMapping::findOriginalZOrderForSegment(const SegmentPtr &segment) const
{
    const SegmentPtr before = getCopyOfSegmentBeforeDrag(segment);
    return before ? before->zOrder() : 0;
}

std::size_t TrackMapping::heldSegmentCount() const
{
    std::size_t held = 0;
    for (const auto &[id, track] : m_tracks)
        held += track->segments().size();
    return held;
}

SegmentList TrackMapping::draggedSegments() const
{
    if (m_draggingInProgress && m_draggedDuringDrag && heldSegmentCount() == m_heldWhenDraggedFound
        && std::all_of(m_draggedDuringDrag->begin(), m_draggedDuringDrag->end(),
                       [](const SegmentPtr &segment) { return segment->segmentIsBeingDragged(); }))
        return *m_draggedDuringDrag;
    SegmentList dragged;
    for (const auto &[id, track] : m_tracks) {
        for (const SegmentPtr &segment : track->segments()) {
            if (segment->segmentIsBeingDragged())
                dragged.push_back(segment);
        }
    }
    dragged = segmentsSortedInAscendingZOrder(dragged);
    if (m_draggingInProgress && !dragged.empty()) {
        m_draggedDuringDrag = dragged;
        m_heldWhenDraggedFound = heldSegmentCount();
    } else {
        m_draggedDuringDrag.reset();
    }
    return dragged;
}

bool TrackMapping::setAndClampDraggedSegmentsToZOrderDelta(int delta, bool layDownDraggedSegmentsFirst,
                                                           plat::ErrorPtr *error)
{
    const SegmentList dragged = draggedSegments();
    if (dragged.empty())
        return true;
    const auto draggedMapping = mappingWithSegments(dragged, error);
    if (!draggedMapping)
        return false;
    draggedMapping->m_draggingInProgress = m_draggingInProgress;
    if (numberOfTracks() < draggedMapping->numberOfTracks()) {
        // Reported, not raised: this runs inside a pointer move.
        ErrorDomain::setError(error,
                              "%@: Cannot clamp %@ to %@ (window size: %d) - the mapping being clamped has too many "
                              "tracks to fit inside a window of this size.",
                              kCantFitError, draggedMapping->description(), description(), numberOfTracks());
        return false;
    }
    m_minimumTrackIDWhenGrowing = minTrackID();
    m_maximumTrackIDWhenGrowing = maxTrackID();
    // The remaining segments' own rows: a segment that is not dragged sits
    // in the track whose ID is its zOrder, so their span runs from the
    // lowest to the highest track holding one of them.
    const SegmentSet draggedSet = setOf(dragged);
    const auto lowest = std::find_if(m_tracks.begin(), m_tracks.end(),
                                     [&](const auto &entry) { return holdsOtherThan(*entry.second, draggedSet); });
    if (lowest != m_tracks.end()) {
        const auto highest = std::find_if(m_tracks.rbegin(), m_tracks.rend(),
                                          [&](const auto &entry) { return holdsOtherThan(*entry.second, draggedSet); });
        m_minimumTrackIDWhenGrowing = int(lowest->first) - draggedMapping->numberOfTracks();
        m_maximumTrackIDWhenGrowing = int(highest->first) + draggedMapping->numberOfTracks();
    }
    int clamped = 0;
    if (delta != 0) {
        QLXLogInArea(kLoggingZOrderSnapping, kQLXLogFlagInfo, kQLXLogAsync, "zOrder Delta is %d", delta);
        clamped = delta;
        if (qint64(draggedMapping->maxTrackID()) + clamped > m_maximumTrackIDWhenGrowing) {
            clamped = m_maximumTrackIDWhenGrowing - draggedMapping->maxTrackID();
            QLXLogInArea(kLoggingZOrderSnapping, kQLXLogFlagInfo, kQLXLogAsync,
                         "Delta %d. Limit is max: %d. Changing delta to be: %d", delta, m_maximumTrackIDWhenGrowing,
                         clamped);
        }
        if (qint64(draggedMapping->minTrackID()) + clamped < m_minimumTrackIDWhenGrowing) {
            clamped = m_minimumTrackIDWhenGrowing - draggedMapping->minTrackID();
            QLXLogInArea(kLoggingZOrderSnapping, kQLXLogFlagInfo, kQLXLogAsync,
                         "Delta %d. Limit is min: %d. Changing delta to be: %d", delta, m_minimumTrackIDWhenGrowing,
                         clamped);
        }
    }
    for (const SegmentPtr &segment : dragged) {
        const auto state = segment->dragState();
        if (state->snappedTrackDelta() != clamped)
            state->setSnappedTrackDelta(clamped);
    }
    return relayoutForDraggedSegments(*draggedMapping, layDownDraggedSegmentsFirst, error);
}

bool TrackMapping::relayoutForDraggedSegments(const TrackMapping &draggedMapping, bool layDownDraggedSegmentsFirst,
                                              plat::ErrorPtr *error)
{
    if (!m_draggingInProgress) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Can't call %s when draggingInProgress is not set.",
               "relayoutForDraggedSegments");
        ErrorDomain::setError(error, "Can't call %s when draggingInProgress is not set.",
                              QStringLiteral("relayoutForDraggedSegments"));
        return false;
    }
    if (!layDownDraggedSegmentsFirst)
        return relayoutDraggedSegmentsOverTheOthers(draggedMapping, error);
    const SegmentList dragged = draggedMapping.segments();
    const SegmentSet draggedSet = setOf(dragged);
    SegmentList remaining;
    for (const SegmentPtr &segment : segmentsSortedInAscendingZOrder(segments())) {
        if (!draggedSet.contains(segment.get()))
            remaining.push_back(segment);
    }
    TrackMapping next;
    next.m_delegate = m_delegate;
    next.m_defaultTrackHeight = m_defaultTrackHeight;
    next.m_draggingInProgress = m_draggingInProgress;
    next.m_sortedSegmentsBeforeDrag = m_sortedSegmentsBeforeDrag;
    next.m_copiesBeforeDragByUid = m_copiesBeforeDragByUid;
    next.m_minimumTrackIDWhenGrowing = m_minimumTrackIDWhenGrowing;
    next.m_maximumTrackIDWhenGrowing = m_maximumTrackIDWhenGrowing;
    // Every row that exists survives the step, empty or not.
    for (const auto &[id, track] : m_tracks)
        next.getOrCreateTrack(id);
    if (!relayoutSegmentsInPlace(dragged, next, error)
        || !relayoutRemainingSegments(remaining, next, true, true, error))
        return false;
    stealMappingFrom(next);
    setNeedsHeightLayout();
    return true;
}

// The others stay where they are (each in the track of its zOrder, every
// row kept): only the dragged segments leave their rows and are put down
// from their drag-start rows, in the dragged mapping's order, without
// growth. A failure puts every row back as it was. The segments left in a
// row are asked through that row's index (StayingRow), so a step costs
// what the dragged segments meet, not the length of their rows.
bool TrackMapping::relayoutDraggedSegmentsOverTheOthers(const TrackMapping &draggedMapping, plat::ErrorPtr *error)
{
    ++m_dragStep;
    const SegmentList dragged = draggedMapping.segments();
    const SegmentSet draggedSet = setOf(dragged);
    std::vector<std::pair<qint64, SegmentList>> before;
    std::set<qint64> rowsBefore;
    // How many segments each row keeps: the dragged ones are appended after them.
    std::map<qint64, std::size_t> staying;
    for (const auto &[id, track] : m_tracks) {
        rowsBefore.insert(id);
        const SegmentList &held = track->segments();
        if (std::none_of(held.begin(), held.end(),
                         [&](const SegmentPtr &segment) { return draggedSet.contains(segment.get()); })) {
            staying.emplace(id, held.size());
            continue;
        }
        before.emplace_back(id, held);
        SegmentList kept;
        kept.reserve(held.size());
        for (const SegmentPtr &segment : held) {
            if (!draggedSet.contains(segment.get()))
                kept.push_back(segment);
        }
        staying.emplace(id, kept.size());
        *track = MappedTrack(id, track->height(), std::move(kept));
    }
    const auto overlaps = [&](const SegmentPtr &segment, const TrackPtr &track) {
        const auto found = track ? staying.find(track->trackID()) : staying.end();
        return draggedSegmentOverlapsRow(segment, track, found == staying.end() ? 0 : found->second);
    };
    for (const SegmentPtr &segment : dragged) {
        if (addSegmentWithNoOverlap(segment, findOriginalZOrderForSegment(segment), false, error, overlaps))
            continue;
        for (auto it = m_tracks.begin(); it != m_tracks.end();) {
            if (!rowsBefore.contains(it->first)) {
                it = m_tracks.erase(it);
                continue;
            }
            const SegmentList &held = it->second->segments();
            if (std::any_of(held.begin(), held.end(),
                            [&](const SegmentPtr &placed) { return draggedSet.contains(placed.get()); })) {
                SegmentList kept;
                for (const SegmentPtr &placed : held) {
                    if (!draggedSet.contains(placed.get()))
                        kept.push_back(placed);
                }
                *it->second = MappedTrack(it->first, it->second->height(), std::move(kept));
            }
            ++it;
        }
        for (auto &[id, held] : before)
            *m_tracks.at(id) = MappedTrack(id, m_tracks.at(id)->height(), std::move(held));
        setNeedsHeightLayout();
        return false;
    }
    setNeedsHeightLayout();
    return true;
}

const TrackMapping::StayingRow &TrackMapping::stayingRowOf(const MappedTrack &track, std::size_t staying)
{
    StayingRow &row = m_stayingRows[track.trackID()];
    if (row.validatedInStep == m_dragStep && row.source.size() == staying)
        return row;
    row.validatedInStep = m_dragStep;
    const SegmentList &held = track.segments();
    bool current = row.source.size() == staying && row.dragging == m_draggingInProgress;
    for (std::size_t i = 0; current && i < staying; ++i) {
        const BasicSegment *segment = held[i].get();
        current = row.source[i].get() == segment && (!segment || row.revisions[i] == segment->contentRevision())
                  && (!row.dragStates[i] || row.dragChanges[i] == row.dragStates[i]->snappedRangeChangeCount());
    }
    if (current)
        return row;

    row.dragging = m_draggingInProgress;
    row.source.clear();
    row.revisions.clear();
    row.dragStates.clear();
    row.dragChanges.clear();
    row.byStart.clear();
    row.latestEnd.clear();
    row.always.clear();
    for (std::size_t i = 0; i < staying; ++i) {
        const SegmentPtr &segment = held[i];
        row.source.push_back(segment);
        // The counts are read before the range: a change in between only
        // makes the next step build the index again.
        row.revisions.push_back(segment ? segment->contentRevision() : 0);
        std::shared_ptr<const SegmentDragState> state = segment ? segment->dragState() : nullptr;
        row.dragChanges.push_back(state ? state->snappedRangeChangeCount() : 0);
        row.dragStates.push_back(std::move(state));
        if (!segment || segment->isIgnoredForZOrderOverlap())
            continue;
        StayingRow::Entry entry {segment.get(), segment->uid(), overlapRangeOf(segment)};
        const bool numeric = entry.range.start().isNumeric() && entry.range.end().isNumeric();
        (numeric ? row.byStart : row.always).push_back(std::move(entry));
    }
    std::stable_sort(
        row.byStart.begin(), row.byStart.end(),
        [](const StayingRow::Entry &a, const StayingRow::Entry &b) { return a.range.start() < b.range.start(); });
    for (const StayingRow::Entry &entry : row.byStart) {
        const plat::MediaTime end = entry.range.end();
        row.latestEnd.push_back(row.latestEnd.empty() ? end : plat::MediaTime::maximum(row.latestEnd.back(), end));
    }
    return row;
}

bool TrackMapping::draggedSegmentOverlapsRow(const SegmentPtr &segment, const TrackPtr &track, std::size_t staying)
{
    if (!segment || !track || segment->isIgnoredForZOrderOverlap())
        return false;
    const SegmentList &held = track->segments();
    staying = std::min(staying, held.size());
    const plat::MediaTimeRange range = overlapRangeOf(segment);
    const QString uid = segment->uid();
    // As doesSegmentOverlapAnythingInTrack: only a valid empty intersection is no conflict.
    const auto meets = [&](const plat::MediaTimeRange &other) {
        const plat::MediaTimeRange common = range.intersectionWith(other);
        return !common.isValid() || common.duration() != plat::MediaTime::zero();
    };
    const auto meetsHeld = [&](const SegmentPtr &other) {
        return other && other->uid() != uid && !other->isIgnoredForZOrderOverlap() && meets(overlapRangeOf(other));
    };
    const plat::MediaTime start = range.start();
    const plat::MediaTime end = range.end();
    if (staying > 0 && (!start.isNumeric() || !end.isNumeric())) {
        if (std::any_of(held.begin(), held.begin() + std::ptrdiff_t(staying), meetsHeld))
            return true;
    } else if (staying > 0) {
        const StayingRow &row = stayingRowOf(*track, staying);
        for (const StayingRow::Entry &entry : row.always) {
            if (entry.uid != uid && meets(entry.range))
                return true;
        }
        // A range meets this one only when it starts before this one ends
        // and ends after this one starts.
        const auto past = std::lower_bound(
            row.byStart.begin(), row.byStart.end(), end,
            [](const StayingRow::Entry &entry, const plat::MediaTime &time) { return entry.range.start() < time; });
        for (auto i = std::size_t(past - row.byStart.begin()); i-- > 0;) {
            if (!(start < row.latestEnd[i]))
                break;
            const StayingRow::Entry &entry = row.byStart[i];
            if (start < entry.range.end() && entry.uid != uid && meets(entry.range))
                return true;
        }
    }
    return std::any_of(held.begin() + std::ptrdiff_t(staying), held.end(), meetsHeld);
}

bool TrackMapping::relayoutSegmentsInPlace(const SegmentList &segments, TrackMapping &into, plat::ErrorPtr *error)
{
    for (const SegmentPtr &segment : segments) {
        into.getOrCreateTrack(findOriginalZOrderForSegment(segment));
        if (!into.addSegmentToTrack(segment, segment->dragState()->snappedZOrder(), error))
            return false;
    }
    return true;
}

bool TrackMapping::relayoutRemainingSegments(const SegmentList &segments, TrackMapping &into, bool allowGrowth,
                                             bool treatTransitionsAsConnected, plat::ErrorPtr *error)
{
    if (!treatTransitionsAsConnected) {
        for (const SegmentPtr &segment : segments) {
            if (!into.addSegmentWithNoOverlap(segment, findOriginalZOrderForSegment(segment), allowGrowth, error))
                return false;
        }
        return true;
    }
    const SegmentList dragged = draggedSegments();
    SegmentList waiting = segments;
    while (!waiting.empty()) {
        const SegmentPtr first = waiting.front();
        SegmentList together;
        for (const SegmentPtr &connected : first->connectedAndCollectedSegments()) {
            if (!listHolds(dragged, connected))
                together.push_back(connected);
        }
        if (!listHolds(together, first))
            together.insert(together.begin(), first);
        // The connected ones come as a set ordered by address: put them in
        // time order, then in the order given, so that where the heap placed
        // them never decides a row's order.
        std::stable_sort(together.begin(), together.end(), [&](const SegmentPtr &a, const SegmentPtr &b) {
            const plat::MediaTime startA = a->targetTimeRange().start();
            const plat::MediaTime startB = b->targetTimeRange().start();
            if (startA != startB)
                return startA < startB;
            const auto rank = [&](const SegmentPtr &segment) {
                return std::size_t(std::find(segments.begin(), segments.end(), segment) - segments.begin());
            };
            const std::size_t rankA = rank(a);
            const std::size_t rankB = rank(b);
            return rankA != rankB ? rankA < rankB : a->uid() < b->uid();
        });
        if (const TrackPtr track = into.nextTrackThatWillAccept(together, findOriginalZOrderForSegment(first))) {
            if (!track->addSegments(together, error))
                return false;
        }
        std::erase_if(waiting, [&](const SegmentPtr &segment) { return listHolds(together, segment); });
    }
    setNeedsHeightLayout();
    return true;
}

TrackMapping::TrackPtr TrackMapping::nextTrackThatWillAccept(const SegmentList &segments, qint64 startingAt)
{
    qint64 id = startingAt;
    TrackPtr track = getTrack(id);
    auto conflicts = [&] {
        return std::any_of(segments.begin(), segments.end(), [&](const SegmentPtr &segment) {
            return doesSegmentOverlapAnythingInTrack(segment, track);
        });
    };
    while (conflicts()) {
        ++id;
        track = getOrCreateTrack(id);
    }
    return track;
}

bool TrackMapping::addSegmentWithNoOverlap(const SegmentPtr &segment, qint64 startingAt, bool allowGrowth,
                                           plat::ErrorPtr *error)
{
    return addSegmentWithNoOverlap(segment, startingAt, allowGrowth, error,
                                   [this](const SegmentPtr &placed, const TrackPtr &track) {
                                       return doesSegmentOverlapAnythingInTrack(placed, track);
                                   });
}

bool TrackMapping::addSegmentWithNoOverlap(const SegmentPtr &segment, qint64 startingAt, bool allowGrowth,
                                           plat::ErrorPtr *error, const OverlapTest &overlaps)
{
    if (!getTrack(startingAt)) {
        setNeedsHeightLayout();
        return true;
    }
    qint64 id = startingAt;
    while (overlaps(segment, getTrack(id)))
        ++id;
    if (allowGrowth || id <= m_maximumTrackIDWhenGrowing) {
        if (!addSegmentToTrack(segment, id, error))
            return false;
        setNeedsHeightLayout();
        return true;
    }
    QLXLog(kQLXLogFlagVerbose, kQLXLogAsync,
           "Couldn't add segment %@ anywhere - there's no space. Added to it's original track.",
           segment->shortDescription());
    plat::ErrorPtr backError;
    if (!addSegmentToTrack(segment, startingAt, &backError)) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Unable to put %@ back into it's original track because of error: %@",
               segment->shortDescription(), backError ? backError->description() : QString());
        if (error)
            *error = backError;
        return false;
    }
    setNeedsHeightLayout();
    return true;
}

void TrackMapping::draggingEnded()
{
    setNeedsHeightLayout();
    m_draggingInProgress = false;
    m_draggedDuringDrag.reset();
    m_stayingRows.clear();
    setSortedSegmentsBeforeDrag({});
}

bool TrackMapping::deleteEmptyTracksThatDidntExistBefore()
{
    std::set<qint64> before;
    for (const SegmentPtr &copy : m_sortedSegmentsBeforeDrag)
        before.insert(copy->zOrder());
    std::vector<qint64> doomed;
    for (const auto &[id, track] : m_tracks) {
        if (track->segments().empty() && !before.contains(id))
            doomed.push_back(id);
    }
    for (const qint64 id : doomed)
        m_tracks.erase(id);
    return !doomed.empty();
}
