#include "QLXSharedEditing/Source/Snapping/SnapTimeTarget.h"

#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/Track View/Timeline Trackline/Markers/TrackMarker.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include <QtCore/QStringList>

#include <algorithm>

SnapTimeTarget::SnapTimeTarget() = default;
SnapTimeTarget::~SnapTimeTarget() = default;

std::vector<plat::MediaTime> SnapTimeTarget::timesToConsider() const
{
    std::lock_guard lock(m_mutex);
    return m_times;
}

void SnapTimeTarget::setTimesToConsider(std::vector<plat::MediaTime> times)
{
    std::lock_guard lock(m_mutex);
    m_times = std::move(times);
}

plat::MediaTime SnapTimeTarget::snapOffset() const
{
    std::lock_guard lock(m_mutex);
    return m_snapOffset;
}

void SnapTimeTarget::setSnapOffset(const plat::MediaTime &offset)
{
    std::lock_guard lock(m_mutex);
    m_snapOffset = offset;
}

bool SnapTimeTarget::offsetWithinThresholdOfAnythingIn(const plat::MediaTime &offset, const plat::MediaTime &threshold,
                                                       const std::vector<plat::MediaTime> &candidates)
{
    setSnapOffset(offset);
    const std::vector<plat::MediaTime> own = timesToConsider();
    bool found = false;
    plat::MediaTime bestCandidate;
    plat::MediaTime bestOwn;
    plat::MediaTime bestDistance;
    for (const plat::MediaTime &candidate : candidates) {
        for (const plat::MediaTime &mine : own) {
            const plat::MediaTime distance = ((mine + offset) - candidate).absoluteValue();
            if (!distance.isNumeric() || distance > threshold)
                continue;
            // Ties keep the pair found first.
            if (!found || distance < bestDistance) {
                found = true;
                bestCandidate = candidate;
                bestOwn = mine;
                bestDistance = distance;
            }
        }
    }
    if (found)
        setSnapOffset(bestCandidate - bestOwn);
    return found;
}

SnapCandidates::SnapCandidates(std::vector<plat::MediaTime> times)
    : m_times(std::move(times))
{
    for (std::size_t i = 0; i < m_times.size(); ++i) {
        if (m_times[i].isNumeric())
            m_sorted.push_back(i);
    }
    std::stable_sort(m_sorted.begin(), m_sorted.end(),
                     [this](std::size_t a, std::size_t b) { return m_times[a] < m_times[b]; });
}

std::vector<SnapCandidates::Near> SnapCandidates::nearest(const plat::MediaTime &time) const
{
    std::vector<Near> near;
    const auto after = std::lower_bound(
        m_sorted.begin(), m_sorted.end(), time,
        [this](std::size_t index, const plat::MediaTime &t) { return m_times[index] < t; });
    if (after != m_sorted.end())
        near.push_back({*after, m_times[*after]});
    if (after != m_sorted.begin()) {
        // The first in list order of the equal times just before.
        auto before = after - 1;
        while (before != m_sorted.begin() && m_times[*(before - 1)] == m_times[*before])
            --before;
        near.push_back({*before, m_times[*before]});
    }
    return near;
}

bool SnapTimeTarget::offsetWithinThresholdOfAnythingIn(const plat::MediaTime &offset, const plat::MediaTime &threshold,
                                                       const SnapCandidates &candidates,
                                                       const plat::MediaTime &playheadTime)
{
    if (!offset.isNumeric() || !threshold.isNumeric()) {
        std::vector<plat::MediaTime> all = candidates.times();
        if (playheadTime.isValid())
            all.push_back(playheadTime);
        return offsetWithinThresholdOfAnythingIn(offset, threshold, all);
    }
    setSnapOffset(offset);
    const std::vector<plat::MediaTime> own = timesToConsider();
    const std::size_t playheadIndex = candidates.times().size();
    // The closest pair; among equals the one the plain search meets first
    // (candidates outside, own times inside).
    bool found = false;
    std::size_t bestIndex = 0;
    std::size_t bestOwnIndex = 0;
    plat::MediaTime bestCandidate;
    plat::MediaTime bestDistance;
    const auto consider = [&](std::size_t index, const plat::MediaTime &candidate, std::size_t ownIndex,
                              const plat::MediaTime &moved) {
        const plat::MediaTime distance = (moved - candidate).absoluteValue();
        if (!distance.isNumeric() || distance > threshold)
            return;
        const bool better = !found || distance < bestDistance
                            || (distance == bestDistance
                                && (index < bestIndex || (index == bestIndex && ownIndex < bestOwnIndex)));
        if (better) {
            found = true;
            bestIndex = index;
            bestOwnIndex = ownIndex;
            bestCandidate = candidate;
            bestDistance = distance;
        }
    };
    for (std::size_t ownIndex = 0; ownIndex < own.size(); ++ownIndex) {
        const plat::MediaTime moved = own[ownIndex] + offset;
        if (!moved.isNumeric())
            continue;
        for (const SnapCandidates::Near &near : candidates.nearest(moved))
            consider(near.index, near.time, ownIndex, moved);
        if (playheadTime.isValid())
            consider(playheadIndex, playheadTime, ownIndex, moved);
    }
    if (found)
        setSnapOffset(bestCandidate - own[bestOwnIndex]);
    return found;
}

bool SnapTimeTarget::isSmallerThan(const SnapTimeTarget &other) const
{
    return snapOffset().absoluteValue() < other.snapOffset().absoluteValue();
}

QString SnapTimeTarget::describeTimes(const std::vector<plat::MediaTime> &times)
{
    QStringList parts;
    for (const plat::MediaTime &time : times)
        parts.append(time.description());
    return QStringLiteral("(") + parts.join(QStringLiteral(", ")) + QStringLiteral(")");
}

QString SnapTimeTarget::description() const
{
    return QStringLiteral("<%1: at times: %2>").arg(className(), describeTimes(timesToConsider()));
}

SnapTimeSegmentTarget::SnapTimeSegmentTarget(const std::shared_ptr<BasicSegment> &segment, int mode)
    : m_segment(segment)
{
    std::vector<plat::MediaTime> times;
    if (segment) {
        const plat::MediaTimeRange range = segment->targetTimeRange();
        if (mode == 1) {
            times.push_back(range.start());
        } else if (mode == 2) {
            times.push_back(range.end());
        } else {
            times.push_back(range.start());
            times.push_back(range.end());
            for (const plat::MediaTime &marker : segment->segmentMarkersAsCMTimeValues())
                times.push_back(marker);
        }
    }
    setTimesToConsider(std::move(times));
}

std::shared_ptr<SnapTimeSegmentTarget> SnapTimeSegmentTarget::targetWithSegment(
    const std::shared_ptr<BasicSegment> &segment, int mode)
{
    return std::make_shared<SnapTimeSegmentTarget>(segment, mode);
}

QString SnapTimeSegmentTarget::description() const
{
    const auto owner = segment();
    return QStringLiteral("<%1: Seg: %2, at times: %3>")
        .arg(className(), owner ? owner->shortDescription() : QStringLiteral("(null)"),
             describeTimes(timesToConsider()));
}

SnapTimeGlobalMarkersTarget::SnapTimeGlobalMarkersTarget(const std::shared_ptr<Project> &project)
    : m_project(project)
{}

std::shared_ptr<SnapTimeGlobalMarkersTarget> SnapTimeGlobalMarkersTarget::targetWithProject(
    const std::shared_ptr<Project> &project)
{
    return std::make_shared<SnapTimeGlobalMarkersTarget>(project);
}

std::vector<plat::MediaTime> SnapTimeGlobalMarkersTarget::timesToConsider() const
{
    std::vector<plat::MediaTime> times;
    const auto owner = project();
    if (!owner)
        return times;
    for (const auto &marker : owner->globalMarkers()) {
        if (marker)
            times.push_back(marker->time());
    }
    QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Returning %d snap times", int(times.size()));
    return times;
}
