#include "QLXSharedEditing/Source/Dragging/SegmentDraggingMapping.h"

#include "QLXSharedEditing/Source/Dragging/SegmentDragState.h"
#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/Transitions/TransitionSegment.h"
#include "QLXSharedEditing/Source/UI/KeyModifiers.h"

#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include <QtCore/QStringList>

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

SegmentDraggingMappingSolution::SegmentDraggingMappingSolution(const plat::MediaTime &deltaTime,
                                                               SegmentPtr segmentBeingMoved,
                                                               const SegmentDraggingMappingSolution *whileTesting,
                                                               SegmentPtr collidedWith, SegmentDraggingMapping *dragger,
                                                               bool isLeftOf)
    : m_dragger(dragger)
    , m_deltaTime(deltaTime)
    , m_segmentBeingMoved(std::move(segmentBeingMoved))
    , m_isLeftOf(isLeftOf)
{
    if (collidedWith)
        m_segmentsCollidedWith.push_back(std::move(collidedWith));
    if (whileTesting)
        m_segmentsCollidedWith.insert(m_segmentsCollidedWith.end(), whileTesting->m_segmentsCollidedWith.begin(),
                                      whileTesting->m_segmentsCollidedWith.end());
}

std::vector<std::shared_ptr<SegmentDraggingMappingSolution>> SegmentDraggingMappingSolution::test()
{
    QLXLogInArea(kLoggingTrackSnapping, kQLXLogFlagInfo, kQLXLogAsync, "Starting test %@.", description());
    std::vector<std::shared_ptr<SegmentDraggingMappingSolution>> found;
    const auto &mapping = m_dragger->mapping();
    for (const SegmentPtr &moving : m_dragger->segmentsBeingDragged()) {
        if (draggedTransition(moving))
            continue;
        const plat::MediaTimeRange own = moving->targetTimeRange();
        const plat::MediaTimeRange moved(own.start() + m_deltaTime, own.duration());
        if (moved.start() < plat::MediaTime::zero())
            m_failed = true;
        const auto track = mapping ? mapping->getTrackWithThisSegmentBasedOnSegmentSnappedZOrder(moving) : nullptr;
        if (!track)
            continue;
        for (const SegmentPtr &obstacle : track->segmentsExcludingDraggedSegments()) {
            if (draggedTransition(obstacle))
                continue;
            const plat::MediaTimeRange hit = obstacle->targetTimeRange();
            const plat::MediaTimeRange common = moved.intersectionWith(hit);
            if (!common.isValid() || common.duration() == plat::MediaTime::zero())
                continue;
            m_failed = true;
            const SegmentDraggingMappingFailure failure(moving, obstacle);
            if (m_dragger->haveFailedWith(failure)) {
                QLXLogInArea(kLoggingTrackSnapping, kQLXLogFlagInfo, kQLXLogAsync,
                             "Not considering failure %@, already logged", failure.description());
                continue;
            }
            QLXLogInArea(kLoggingTrackSnapping, kQLXLogFlagInfo, kQLXLogAsync,
                         "%@/%@ intersects with %@/%@ - adding 2 new tests", moving->segmentClassName(),
                         moving->readableUID(), obstacle->segmentClassName(), obstacle->readableUID());
            // Ending where the obstacle starts, or starting where it ends.
            found.push_back(std::make_shared<SegmentDraggingMappingSolution>(hit.start() - own.duration() - own.start(),
                                                                             moving, this, obstacle, m_dragger, true));
            found.push_back(std::make_shared<SegmentDraggingMappingSolution>(hit.end() - own.start(), moving, this,
                                                                             obstacle, m_dragger, false));
            m_dragger->recordFailure(failure);
        }
    }
    m_run = true;
    return found;
}

QString SegmentDraggingMappingSolution::description() const
{
    if (!m_segmentBeingMoved || m_segmentsCollidedWith.empty())
        return QStringLiteral("move by delta %1").arg(m_deltaTime.description());
    QStringList collided;
    for (const SegmentPtr &segment : m_segmentsCollidedWith)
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
    SegmentList others = m_mapping ? m_mapping->segments() : SegmentList();
    if (m_segments.size() == 1 && draggedTransition(m_segments.front())) {
        // A lone transition goes between two segments; that search belongs
        // to the transitions and is not available here.
        QLXLogInArea(kLoggingTrackSnapping, kQLXLogFlagInfo, kQLXLogAsync,
                     "No placement for a transition dragged on its own");
        return plat::MediaTime::invalid();
    }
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
    if (!includeDraggedSegments)
        std::erase_if(others, dragged);
    if (others.empty())
        return offset;

    m_failuresThisPass.clear();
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
