// The drop search of a transition dragged on its own.
#include "QLXSharedEditing/Source/Dragging/SegmentDraggingMapping.h"

#include "QLXSharedEditing/Source/Dragging/SegmentDragState.h"
#include "QLXSharedEditing/Source/Mapping/TransitionSegmentDraggingSolution.h"
#include "QLXSharedEditing/Source/Model/GroupSegment.h"
#include "QLXSharedEditing/Source/Transitions/TransitionSegment.h"

#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include <algorithm>

namespace {

// The track's segments that a transition can join: neither dragged nor
// transitions, by target start (ties keep the track's order).
SegmentDraggingMapping::SegmentList joinableSegmentsOf(const MappedTrack &track)
{
    return GroupSegment::sortByTargetStartTime(
        GroupSegment::filterOutTransitionSegments(track.segmentsExcludingDraggedSegments()));
}

} // namespace

SegmentDraggingMapping::SegmentPtr SegmentDraggingMapping::nextSegmentInTrack(const MappedTrack &track,
                                                                              const SegmentPtr &segment)
{
    const SegmentList joinable = joinableSegmentsOf(track);
    const auto found = std::find(joinable.begin(), joinable.end(), segment);
    if (found == joinable.end() || found + 1 == joinable.end())
        return nullptr;
    return *(found + 1);
}

plat::MediaTime SegmentDraggingMapping::computeSnapTimeForTransition(
    const std::shared_ptr<TransitionSegment> &transition, const plat::MediaTime &delta)
{
    if (!transition)
        return plat::MediaTime::invalid();
    using Solution = TransitionSegmentDraggingSolution;
    std::vector<std::shared_ptr<Solution>> candidates;
    const auto add = [&](const SegmentPtr &from, const SegmentPtr &to) {
        auto candidate = Solution::solutionForTransitionSegment(transition, from, to);
        const bool known = std::any_of(candidates.begin(), candidates.end(),
                                       [&](const std::shared_ptr<Solution> &other) { return *other == *candidate; });
        if (!known)
            candidates.push_back(std::move(candidate));
    };
    const auto track = m_mapping ? m_mapping->getTrackWithThisSegmentBasedOnSegmentSnappedZOrder(transition) : nullptr;
    if (track) {
        // Sorted once: each segment's next one is the element after it.
        const SegmentList joinable = joinableSegmentsOf(*track);
        for (std::size_t i = 0; i < joinable.size(); ++i) {
            const SegmentPtr &segment = joinable[i];
            add(segment, nullptr);
            add(nullptr, segment);
            if (i + 1 < joinable.size())
                add(segment, joinable[i + 1]);
        }
    }

    std::shared_ptr<Solution> best;
    plat::MediaTime bestDistance;
    for (const auto &candidate : candidates) {
        if (!candidate->isValid())
            continue;
        const plat::MediaTime distance = candidate->distanceToTransitionSegmentWithDelta(delta);
        if (!distance.isValid())
            continue;
        if (!best || distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
        }
    }
    QLXLogInArea(kLoggingTrackSnapping, kQLXLogFlagVerbose, kQLXLogAsync, "Best solution is [%@]",
                 best ? best->description() : QStringLiteral("(null)"));

    const auto state = transition->dragState();
    if (!best) {
        state->setSnappedDraggingDuration(plat::MediaTime::invalid());
        state->setSnappedTransitionFrom({});
        state->setSnappedTransitionTo({});
        state->setSnappedExistingSegment({});
        return plat::MediaTime::invalid();
    }
    const plat::MediaTimeRange range = best->targetTimeRange();
    state->setSnappedDraggingDuration(range.duration());
    state->setSnappedTransitionFrom(best->fromSegment());
    state->setSnappedTransitionTo(best->toSegment());
    state->setSnappedExistingSegment(std::static_pointer_cast<BasicSegment>(best->existingTransition()));
    return range.start() - transition->targetTimeRange().start();
}
