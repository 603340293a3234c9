// Snapping a time under the pointer to a nearby interesting time of the
// group: a segment's start or end, a segment marker, or an extra time.
#include "QLXSharedEditing/Source/Model/GroupSegment.h"

#include "QLXSharedEditing/Source/Mapping/UserInterfaceState.h"
#include "QLXSharedEditing/Source/Model/KeypressSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/Model/SegmentMarker.h"

namespace {

// |a - b| as a time.
plat::MediaTime distance(const plat::MediaTime &a, const plat::MediaTime &b) { return a > b ? a - b : b - a; }

// A transition joining the segment to its neighbour hides the edge; one
// lying inside the segment does not.
bool edgeIsFree(const std::shared_ptr<BasicSegment> &transition)
{
    return !transition || transition->isContainedInSegment();
}

} // namespace

std::vector<plat::MediaTime> GroupSegment::interestingTimesInRange(const plat::MediaTimeRange &range) const
{
    std::vector<plat::MediaTime> times;
    iterateSegmentInTimeRange(range, [&](const SegmentPtr &segment) {
        if (std::dynamic_pointer_cast<KeypressSegment>(segment))
            return true;
        const plat::MediaTimeRange target = segment->targetTimeRange();
        if (range.containsTime(target.start()) && edgeIsFree(segment->inTransition()))
            times.push_back(target.start());
        if (range.containsTime(target.end()) && edgeIsFree(segment->outTransition()))
            times.push_back(target.end());
        for (const QVariant &value : segment->markers()) {
            if (auto marker = plat::objectFromVariant<SegmentMarker>(value))
                times.push_back(marker->sourceTimeToProjectTime());
        }
        return true;
    });
    return times;
}

plat::MediaTime GroupSegment::snapTime(const plat::MediaTime &time, const std::vector<plat::MediaTime> &candidates,
                                       const plat::MediaTime &tolerance)
{
    std::optional<plat::MediaTime> kept;
    for (const plat::MediaTime &candidate : candidates) {
        const plat::MediaTime away = distance(time, candidate);
        if (!(away < tolerance))
            continue;
        if (!kept || away < distance(time, *kept))
            kept = candidate;
    }
    return kept.value_or(time);
}

plat::MediaTime GroupSegment::snapTimeToSegmentsAroundThisTime(const plat::MediaTime &time,
                                                               const plat::MediaTime &tolerance,
                                                               const plat::MediaTime &includingThisTime) const
{
    const plat::MediaTimeRange around = plat::MediaTimeRange::makeFromTimeToTime(time - tolerance, time + tolerance);
    std::vector<plat::MediaTime> candidates = interestingTimesInRange(around);
    if (includingThisTime.isValid())
        candidates.push_back(includingThisTime);
    return snapTime(time, candidates, tolerance);
}

plat::MediaTime GroupSegment::snapTimeToSegmentsAroundThisTimeIncludingPlayhead(const plat::MediaTime &time,
                                                                                const plat::MediaTime &tolerance,
                                                                                bool includingPlayhead) const
{
    plat::MediaTime playhead = plat::MediaTime::invalid();
    if (includingPlayhead) {
        const auto owner = project();
        const auto state = owner ? owner->uiState() : nullptr;
        const plat::MediaTimeRange around = plat::MediaTimeRange::makeFromTimeToTime(time - tolerance,
                                                                                     time + tolerance);
        if (state && around.containsTime(state->playheadPosition()))
            playhead = state->playheadPosition();
    }
    return snapTimeToSegmentsAroundThisTime(time, tolerance, playhead);
}
