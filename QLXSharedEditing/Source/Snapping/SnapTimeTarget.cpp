#include "QLXSharedEditing/Source/Snapping/SnapTimeTarget.h"

#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/Track View/Timeline Trackline/Markers/TrackMarker.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include <QtCore/QStringList>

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
