#include "QLXSharedEditing/Source/Snapping/TimelineSnapper.h"

#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/Model/SegmentContentEpoch.h"
#include "QLXSharedEditing/Source/Track View/Timeline Trackline/Markers/TrackMarker.h"

#include <algorithm>

TimelineSnapper::TimelineSnapper(const std::shared_ptr<Project> &project, int mode)
    : m_project(project)
    , m_mode(mode)
{
    timesToSnap();
}

std::shared_ptr<TimelineSnapper> TimelineSnapper::snapperWithProject(const std::shared_ptr<Project> &project, int mode)
{
    return std::make_shared<TimelineSnapper>(project, mode);
}

plat::MediaTime TimelineSnapper::threshold() const
{
    std::lock_guard lock(m_mutex);
    return m_threshold;
}

void TimelineSnapper::setThreshold(const plat::MediaTime &threshold)
{
    std::lock_guard lock(m_mutex);
    m_threshold = threshold;
}

TimelineSnapper::SegmentList TimelineSnapper::segmentsBeingManipulated() const
{
    const auto owner = project();
    if (!owner)
        return {};
    return (m_mode == 1 || m_mode == 2) ? owner->selectedSegments() : owner->draggedSegments();
}

TimelineSnapper::SegmentList TimelineSnapper::segmentsToConsiderAsSnapTargets() const
{
    const auto owner = project();
    if (!owner)
        return {};
    std::vector<const BasicSegment *> manipulated;
    for (const auto &segment : segmentsBeingManipulated())
        manipulated.push_back(segment.get());
    std::sort(manipulated.begin(), manipulated.end());
    SegmentList others;
    for (const auto &segment : owner->segments()) {
        if (!std::binary_search(manipulated.begin(), manipulated.end(), segment.get()))
            others.push_back(segment);
    }
    return others;
}

TimelineSnapper::TargetList TimelineSnapper::timesToSnap()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_timesToSnap)
            return *m_timesToSnap;
    }
    TargetList targets;
    for (const auto &segment : segmentsBeingManipulated())
        targets.push_back(SnapTimeSegmentTarget::targetWithSegment(segment, m_mode));
    std::lock_guard lock(m_mutex);
    if (!m_timesToSnap)
        m_timesToSnap = std::move(targets);
    return *m_timesToSnap;
}

void TimelineSnapper::invalidateTimesToSnapCache()
{
    std::lock_guard lock(m_mutex);
    m_timesToSnap.reset();
}

std::vector<plat::MediaTime> TimelineSnapper::globalMarkerTimes() const
{
    std::vector<plat::MediaTime> times;
    if (const auto owner = project()) {
        for (const auto &marker : owner->globalMarkers()) {
            if (marker)
                times.push_back(marker->time());
        }
    }
    return times;
}

std::vector<plat::MediaTime> TimelineSnapper::candidateTimes(const plat::MediaTime &playheadTime) const
{
    std::vector<plat::MediaTime> candidates = globalMarkerTimes();
    const auto owner = project();
    if (owner) {
        for (const auto &segment : segmentsToConsiderAsSnapTargets()) {
            const plat::MediaTimeRange range = segment->targetTimeRange();
            candidates.push_back(range.start());
            candidates.push_back(range.end());
            for (const plat::MediaTime &marker : segment->segmentMarkersAsCMTimeValues())
                candidates.push_back(marker);
        }
    }
    if (playheadTime.isValid())
        candidates.push_back(playheadTime);
    return candidates;
}

std::shared_ptr<SnapTimeSegmentTarget> TimelineSnapper::snapTime(const plat::MediaTime &offset)
{
    return snapTime(offset, plat::MediaTime::invalid());
}

std::shared_ptr<SnapTimeSegmentTarget> TimelineSnapper::snapTime(const plat::MediaTime &offset,
                                                                 const plat::MediaTime &playheadTime)
{
    const std::shared_ptr<const SnapCandidates> candidates = currentCandidates();
    const plat::MediaTime limit = threshold();
    std::shared_ptr<SnapTimeSegmentTarget> winner;
    for (const auto &target : timesToSnap()) {
        if (!target->offsetWithinThresholdOfAnythingIn(offset, limit, *candidates, playheadTime))
            continue;
        if (!winner || target->isSmallerThan(*winner))
            winner = target;
    }
    return winner;
}

std::shared_ptr<const SnapCandidates> TimelineSnapper::currentCandidates()
{
    // The count is read before the times: a change in between makes the
    // next call read the times again. Every change of a segment's content
    // counts (which segments are being dragged or selected is part of it,
    // and so is joining or leaving the project), and drag steps do not, so
    // a drag reads the project's members only when something else changed.
    CandidateCache now;
    now.contentEpoch = segmentcontent::epoch();
    now.markerTimes = globalMarkerTimes();
    {
        std::lock_guard lock(m_mutex);
        if (m_candidateCache.candidates && m_candidateCache.contentEpoch == now.contentEpoch
            && m_candidateCache.markerTimes == now.markerTimes)
            return m_candidateCache.candidates;
    }
    now.candidates = std::make_shared<const SnapCandidates>(candidateTimes(plat::MediaTime::invalid()));
    std::lock_guard lock(m_mutex);
    m_candidateCache = std::move(now);
    return m_candidateCache.candidates;
}

QString SnapInfo::description() const { return QStringLiteral("SnapToZ: %1").arg(snapToZOrder); }
