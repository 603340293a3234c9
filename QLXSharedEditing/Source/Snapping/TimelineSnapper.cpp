#include "QLXSharedEditing/Source/Snapping/TimelineSnapper.h"

#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"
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
    const SegmentList manipulated = segmentsBeingManipulated();
    SegmentList others;
    for (const auto &segment : owner->segments()) {
        if (std::find(manipulated.begin(), manipulated.end(), segment) == manipulated.end())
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

std::vector<plat::MediaTime> TimelineSnapper::candidateTimes(const plat::MediaTime &playheadTime) const
{
    std::vector<plat::MediaTime> candidates;
    const auto owner = project();
    if (owner) {
        for (const auto &marker : owner->globalMarkers()) {
            if (marker)
                candidates.push_back(marker->time());
        }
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
    const std::vector<plat::MediaTime> candidates = candidateTimes(playheadTime);
    const plat::MediaTime limit = threshold();
    std::shared_ptr<SnapTimeSegmentTarget> winner;
    for (const auto &target : timesToSnap()) {
        if (!target->offsetWithinThresholdOfAnythingIn(offset, limit, candidates))
            continue;
        if (!winner || target->isSmallerThan(*winner))
            winner = target;
    }
    return winner;
}

QString SnapInfo::description() const { return QStringLiteral("SnapToZ: %1").arg(snapToZOrder); }
