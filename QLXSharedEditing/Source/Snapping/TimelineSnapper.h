#pragma once
// Pulls a drag's movement onto nearby notable times so that edges line up:
// the other segments' starts, ends and markers, the project's global markers
// and the playhead. One snapper lives for one drag: made when the drag
// starts (mode 0 moving segments, 1 dragging the selected segments' starts,
// 2 their ends), given a threshold (the time 8 pixels cover), asked on every
// pointer move. It holds one SnapTimeSegmentTarget per segment being
// manipulated; the candidate times are read from the project on each call
// (kept sorted between calls while nothing they come from changed).
//
// Threads: the main thread (the drag's); the threshold is atomic.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/Snapping/SnapTimeTarget.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class BasicSegment;
class Project;

class QLXSHAREDEDITING_EXPORT TimelineSnapper
{
public:
    using SegmentList = std::vector<std::shared_ptr<BasicSegment>>;
    using TargetList = std::vector<std::shared_ptr<SnapTimeSegmentTarget>>;

    // Threshold zero; the targets are built at once.
    TimelineSnapper(const std::shared_ptr<Project> &project, int mode);
    static std::shared_ptr<TimelineSnapper> snapperWithProject(const std::shared_ptr<Project> &project, int mode);

    std::shared_ptr<Project> project() const { return m_project.lock(); }
    int mode() const { return m_mode; }
    plat::MediaTime threshold() const;
    void setThreshold(const plat::MediaTime &threshold);

    // The selected segments in modes 1 and 2, the dragged ones otherwise.
    SegmentList segmentsBeingManipulated() const;
    // The project's segments except those being manipulated.
    SegmentList segmentsToConsiderAsSnapTargets() const;
    // One target per segment being manipulated, built on first use and kept.
    TargetList timesToSnap();
    void invalidateTimesToSnapCache();

    // The global markers' times, the other segments' starts, ends and
    // markers, then the playhead when it is valid.
    std::vector<plat::MediaTime> candidateTimes(const plat::MediaTime &playheadTime) const;
    // The target whose snapped offset moves the segments least (the first
    // among equals), or null when nothing is within the threshold. The
    // caller takes its snapOffset as the new movement offset.
    std::shared_ptr<SnapTimeSegmentTarget> snapTime(const plat::MediaTime &offset);
    std::shared_ptr<SnapTimeSegmentTarget> snapTime(const plat::MediaTime &offset, const plat::MediaTime &playheadTime);

private:
    // The candidate times sorted, made again only when the project's
    // members, their contents or the global markers changed.
    struct CandidateCache
    {
        std::uint64_t contentEpoch = 0; // segmentcontent::epoch() when made
        std::vector<plat::MediaTime> markerTimes;
        std::shared_ptr<const SnapCandidates> candidates;
    };
    std::shared_ptr<const SnapCandidates> currentCandidates();
    std::vector<plat::MediaTime> globalMarkerTimes() const;

    std::weak_ptr<Project> m_project;
    const int m_mode;
    mutable std::mutex m_mutex; // leaf
    plat::MediaTime m_threshold = plat::MediaTime::zero(); // guarded by m_mutex
    std::optional<TargetList> m_timesToSnap; // guarded by m_mutex
    CandidateCache m_candidateCache; // guarded by m_mutex
};

// The track row under a point while segments are dragged between rows.
// Records of the same row are equal whatever their height and centre.
class QLXSHAREDEDITING_EXPORT SnapInfo
{
public:
    int snapToZOrder = 0;
    int specificRowHeight = 0;
    // The row's vertical centre in window coordinates (the point's own y
    // when the row's centre cannot be found).
    int verticalCenterInWindowCoords = 0;

    friend bool operator==(const SnapInfo &a, const SnapInfo &b) { return a.snapToZOrder == b.snapToZOrder; }
    // "SnapToZ: 3".
    QString description() const;
};
