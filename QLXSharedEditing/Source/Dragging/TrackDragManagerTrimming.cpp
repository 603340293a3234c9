// Edge trims of the drag manager (drag modes 1 and 2). The limits are
// computed once when the drag starts: the minimum is how far the edge may
// move inwards (shortening), the maximum how far outwards (lengthening),
// both amounts of time from where the edge was, the smallest any trimmed
// segment allows. Every pointer move sets each edge from the segment's copy
// taken before the drag plus the clamped offset, so the result depends only
// on the latest pointer position. A transition between two segments stays
// centred on its cut (one edge moved by c moves the other by -c); a
// contained one moves only the dragged edge, and a segment's contained in-
// or out-transition follows its edge.
#include "QLXSharedEditing/Source/Dragging/TrackDragManager.h"

#include "QLXSharedEditing/Source/Dragging/SegmentDragState.h"
#include "QLXSharedEditing/Source/Mapping/TimelineMapper.h"
#include "QLXSharedEditing/Source/Mapping/TrackMapping.h"
#include "QLXSharedEditing/Source/Mapping/UserInterfaceState.h"
#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/Transitions/TransitionSegment.h"

#include "QLXSharedModern/Error/ErrorDomain.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include <algorithm>

namespace {

using plat::MediaTime;
using plat::MediaTimeRange;

std::shared_ptr<TransitionSegment> trimmedTransition(const std::shared_ptr<BasicSegment> &segment)
{
    return std::dynamic_pointer_cast<TransitionSegment>(segment);
}

bool isBetweenTransition(const std::shared_ptr<BasicSegment> &transition)
{
    return transition && !transition->isContainedInSegment();
}

MediaTime negated(const MediaTime &time) { return MediaTime::zero() - time; }

// Keeps the first failure of a pointer move.
void keepFirstFailure(plat::ErrorPtr *kept, const plat::ErrorPtr &failure)
{
    if (kept && !*kept)
        *kept = failure ? failure : plat::Error::make(v3AppErrorDomain, kErrorInvalidSegmentOperation, QString());
}

} // namespace

MediaTime TrackDragManager::eightPixelDuration() const
{
    // The span 8 pixels cover at the current zoom (where the view starts
    // does not matter).
    const auto mapper = timelineMapper();
    const auto state = uiState();
    if (!mapper || !state)
        return MediaTime::zero();
    const MediaTime span = mapper->convertPixelsToProjectTime(8, state->timeRangeBeingVisualized());
    return span.isNumeric() ? span : MediaTime::zero();
}

void TrackDragManager::computeTrimLimits()
{
    const bool startEdge = m_dragMode == kDragModeStartEdge;
    const SegmentList &dragged = m_dragGroup->segmentsBeingDragged();
    const auto mapping = trackMapping();
    const auto group = mediaGroup();
    const MediaTime eightPixels = eightPixelDuration();
    // Shortened until 8 pixels remain; one shorter than 16 pixels still by
    // 8 pixels' worth; one of 8 pixels or less not at all (it would be asked
    // for a duration of nothing or less).
    const auto shortenable = [&](const SegmentPtr &segment) {
        const MediaTime duration = segment->targetTimeRange().duration();
        if (duration <= eightPixels)
            return MediaTime::zero();
        return MediaTime::maximum(duration - eightPixels, eightPixels);
    };
    MediaTime minimum = MediaTime::positiveInfinity();
    MediaTime maximum = MediaTime::positiveInfinity();

    for (const SegmentPtr &segment : dragged) {
        if (const auto transition = trimmedTransition(segment)) {
            const MediaTime longest = group ? group->maxTransitionDurationFromSegment(transition->fromSegment(),
                                                                                      transition->toSegment(), false)
                                            : MediaTime::zero();
            const MediaTime duration = transition->targetTimeRange().duration();
            if (!transition->isContainedInSegment()) {
                minimum = MediaTime::minimum(minimum, transition->halfDuration()
                                                          - TransitionSegment::halfMinimumTransitionDuration());
                maximum = MediaTime::minimum(maximum, longest.multiplyByRatio(1, 2) - transition->halfDuration());
            } else if ((startEdge && transition->hasFromSegment()) || (!startEdge && transition->hasToSegment())) {
                minimum = MediaTime::minimum(minimum, duration - TransitionSegment::minimumTransitionDuration());
                maximum = MediaTime::minimum(maximum, longest - duration);
            } else {
                // That edge of the transition cannot move.
                minimum = MediaTime::zero();
                maximum = MediaTime::zero();
            }
            continue;
        }
        minimum = MediaTime::minimum(minimum, shortenable(segment));
        if (isBetweenTransition(startEdge ? segment->inTransition() : segment->outTransition()))
            minimum = MediaTime::zero();
        minimum = MediaTime::minimum(minimum, segment->targetTimeRangeWithNoTransitions().duration());
        const auto track = mapping ? mapping->getTrackWithThisSegmentBasedOnSegmentSnappedZOrder(segment) : nullptr;
        if (!track)
            continue;
        const MediaTimeRange range = segment->targetTimeRange();
        for (const SegmentPtr &other : track->segments()) {
            // Transitions move with their segments; they are never in the way.
            if (!other || other == segment || other->isIgnoredForZOrderOverlap())
                continue;
            const MediaTimeRange otherRange = other->targetTimeRange();
            if (startEdge && otherRange.start() < range.start()) {
                maximum = MediaTime::minimum(maximum, range.start() - otherRange.end());
            } else if (!startEdge && otherRange.start() >= range.end()) {
                const MediaTime distance = otherRange.start() - range.end();
                if (maximum > distance) {
                    QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Limiting to seg %@. Distance to start of that is %@.",
                           other->description(), distance.description());
                    maximum = distance;
                }
            }
            if (std::find(dragged.begin(), dragged.end(), other) != dragged.end())
                minimum = MediaTime::minimum(minimum, shortenable(other));
        }
    }

    // How much media there is beyond the used part, in timeline time.
    for (const SegmentPtr &segment : dragged) {
        const MediaTimeRange source = segment->sourceTimeRange();
        MediaTime beyond = startEdge ? segment->convertDurationFromSourceToTarget(source.start())
                                     : segment->convertDurationFromSourceToTarget(
                                         segment->validSourceTimeRangeOfSegment().end() - source.end());
        // Media without a known end on that side is unlimited.
        if (!beyond.isValid() || beyond.isIndefinite())
            beyond = startEdge ? MediaTime::negativeInfinity() : MediaTime::positiveInfinity();
        if (maximum.isPositiveInfinity())
            maximum = beyond;
        else if ((startEdge && beyond.isNegativeInfinity()) || (!startEdge && beyond.isPositiveInfinity()))
            continue;
        else
            maximum = MediaTime::minimum(maximum, beyond);
    }
    m_minimumDragTime = minimum;
    m_maximumDragTime = maximum;

    for (const SegmentPtr &segment : dragged)
        segment->setSegmentIsBeingResized(true);
    if (const auto notifications = m_trackTrimNotifications.lock())
        notifications->startedDragOfSegments(dragged, m_startDragTime, m_dragMode);
    QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Can drag a minimum of: %@ and maximum of: %@", minimum.description(),
           maximum.description());
}

bool TrackDragManager::trimToTime(const MediaTime &time, plat::ErrorPtr *error)
{
    const MediaTime delta = time - m_startDragTime;
    const auto mapping = trackMapping();
    const SegmentList &dragged = m_dragGroup->segmentsBeingDragged();
    plat::ErrorPtr failure;
    for (const SegmentPtr &segment : dragged) {
        const SegmentPtr before = mapping ? mapping->getCopyOfSegmentBeforeDrag(segment) : nullptr;
        MediaTime edge = time;
        if (before) {
            if (m_dragMode == kDragModeStartEdge)
                trimStartEdge(segment, before, delta, &edge, &failure);
            else
                trimEndEdge(segment, before, delta, &edge, &failure);
        }
        notifyTrimmed(edge);
    }
    queueRedraw(kRedrawSegmentsMoved, __func__, __LINE__);
    if (failure) {
        ErrorDomain::setErrorCausedByError(error, kErrorInvalidSegmentOperation, failure);
        return false;
    }
    return true;
}

bool TrackDragManager::refuseEdge(const char *message, const QString &value, const plat::ErrorPtr &error,
                                  plat::ErrorPtr *failure)
{
    QLXLog(kQLXLogFlagError, kQLXLogAsync, message, value, describeError(error));
    keepFirstFailure(failure, error);
    return false;
}

bool TrackDragManager::setRangeOrRefuse(const SegmentPtr &segment, const MediaTimeRange &range, const char *message,
                                        plat::ErrorPtr *failure)
{
    plat::ErrorPtr error;
    return segment->setTargetTimeRange(range, &error) || refuseEdge(message, range.description(), error, failure);
}

bool TrackDragManager::trimStartEdge(const SegmentPtr &segment, const SegmentPtr &before, const MediaTime &delta,
                                     MediaTime *edge, plat::ErrorPtr *failure)
{
    const MediaTimeRange original = before->targetTimeRange();
    MediaTime offset;
    if (delta < MediaTime::zero()) {
        const MediaTime limit = m_maximumDragTime.isNegativeInfinity() ? negated(original.start())
                                                                       : negated(m_maximumDragTime);
        offset = MediaTime::maximum(delta, limit);
    } else {
        offset = MediaTime::minimum(delta, m_minimumDragTime);
    }
    const MediaTime start = original.start() + offset;
    *edge = start;
    if (isBetweenTransition(trimmedTransition(segment))) {
        return setRangeOrRefuse(segment, MediaTimeRange::makeFromTimeToTime(start, original.end() - offset),
                                "Can't move segment time range to %@ - %@", failure);
    }
    plat::ErrorPtr error;
    if (!segment->setTargetStart(start, &error))
        return refuseEdge("Can't move segment start to %@ - %@", start.description(), error, failure);
    const auto in = segment->inTransition();
    if (!in || !in->isContainedInSegment())
        return true;
    return setRangeOrRefuse(in, MediaTimeRange(start, in->targetTimeRange().duration()),
                            "Can't move transition segment to %@ - %@", failure);
}

bool TrackDragManager::trimEndEdge(const SegmentPtr &segment, const SegmentPtr &before, const MediaTime &delta,
                                   MediaTime *edge, plat::ErrorPtr *failure)
{
    const MediaTimeRange original = before->targetTimeRange();
    const MediaTime offset = delta < MediaTime::zero() ? MediaTime::maximum(delta, negated(m_minimumDragTime))
                                                       : MediaTime::minimum(delta, m_maximumDragTime);
    *edge = original.end() + offset;
    if (isBetweenTransition(trimmedTransition(segment))) {
        return setRangeOrRefuse(segment, MediaTimeRange::makeFromTimeToTime(original.start() - offset, *edge),
                                "Can't move segment time range to %@ - %@", failure);
    }
    const MediaTime duration = original.duration() + offset;
    plat::ErrorPtr error;
    if (!segment->setTargetDuration(duration, &error))
        return refuseEdge("Can't set segment duration to %@ - %@", duration.description(), error, failure);
    const auto out = segment->outTransition();
    if (!out || !out->isContainedInSegment())
        return true;
    const MediaTime outDuration = out->targetTimeRange().duration();
    return setRangeOrRefuse(out, MediaTimeRange(segment->targetTimeRange().end() - outDuration, outDuration),
                            "Can't set transition segment to %@ - %@", failure);
}

void TrackDragManager::notifyTrimmed(const MediaTime &edge)
{
    if (const auto notifications = m_trackTrimNotifications.lock())
        notifications->segmentsDragged(m_dragGroup->segmentsBeingDragged(), edge, m_dragMode);
}
