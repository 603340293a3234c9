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
            state->setSnappedDraggingValid(true);
            state->setSnappedDraggingDelta(snapped);
            state->setDraggingDelta(requested);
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

    const plat::MediaTime draggedCenter = centerOfSegmentsBeingDragged();
    plat::MediaTimeRange hitRange = plat::MediaTimeRange::invalid();
    for (const auto &candidate : possible) {
        for (const SegmentPtr &hit : candidate->segmentsCollidedWith())
            uniteDraggingRange(hitRange, hit->targetTimeRange());
    }
    const plat::MediaTime hitCenter = hitRange.start() + halfOf(hitRange.duration());
    QLXLogInArea(kLoggingTrackSnappingLeftRightChoice, kQLXLogFlagInfo, kQLXLogAsync, "Center of dragged objects: %@",
                 draggedCenter.description());
    QLXLogInArea(kLoggingTrackSnappingLeftRightChoice, kQLXLogFlagInfo, kQLXLogAsync,
                 "Center of intersected objects: %@", hitCenter.description());
    if (const auto delegate = m_delegate.lock()) {
        delegate->showAbsoluteDraggingRange(rangeOfSegmentsBeingDragged(), draggedCenter);
        delegate->showAbsoluteIntersectionRange(hitRange, hitCenter);
    }
    if (possible.size() == 1)
        return possible.front()->deltaTime();

    std::shared_ptr<SegmentDraggingMappingSolution> bestLeft;
    std::shared_ptr<SegmentDraggingMappingSolution> bestRight;
    plat::MediaTime bestLeftAt;
    plat::MediaTime bestRightAt;
    for (const auto &candidate : possible) {
        const plat::MediaTime at = m_dragStartTime + candidate->deltaTime();
        if (at <= hitCenter) {
            if (!bestLeft || at > bestLeftAt) {
                bestLeft = candidate;
                bestLeftAt = at;
            }
        } else if (!bestRight || at < bestRightAt) {
            bestRight = candidate;
            bestRightAt = at;
        }
    }
    // The side the group is nearer to; when that side has no place, the
    // nearest place on the other side rather than none at all.
    const auto &chosen = draggedCenter < hitCenter ? (bestLeft ? bestLeft : bestRight)
                                                   : (bestRight ? bestRight : bestLeft);
    return chosen->deltaTime();
}
