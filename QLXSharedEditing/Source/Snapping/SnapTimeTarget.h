#pragma once
// Own times that move together by an offset while the user drags, and the
// test whether any of them lands within a threshold of a candidate time.
// SnapTimeSegmentTarget holds the times of one dragged segment;
// SnapTimeGlobalMarkersTarget the project's global markers.
//
// Threads: one drag's targets are used on the main thread; snapOffset may
// be read from any thread (leaf lock).
#include "QLXSharedEditingExport.h"

#include "Platform/Media/MediaTime.h"

#include <QtCore/QString>

#include <memory>
#include <mutex>
#include <vector>

class BasicSegment;
class Project;

// The candidate times of a search, sorted once so that the nearest to a
// time is found without walking them all. Each keeps its place in the list
// it was made from, which decides between equally near ones.
class QLXSHAREDEDITING_EXPORT SnapCandidates
{
public:
    struct Near
    {
        std::size_t index = 0; // in times()
        plat::MediaTime time;
    };
    explicit SnapCandidates(std::vector<plat::MediaTime> times);
    const std::vector<plat::MediaTime> &times() const { return m_times; }
    // The latest candidate before the time and the earliest at or after it
    // (the first in list order among equal times); only the numeric ones.
    std::vector<Near> nearest(const plat::MediaTime &time) const;

private:
    std::vector<plat::MediaTime> m_times;
    std::vector<std::size_t> m_sorted; // numeric ones, by time then list place
};

class QLXSHAREDEDITING_EXPORT SnapTimeTarget
{
public:
    SnapTimeTarget();
    virtual ~SnapTimeTarget();

    virtual std::vector<plat::MediaTime> timesToConsider() const;
    void setTimesToConsider(std::vector<plat::MediaTime> times);
    // The movement offset; after a successful snap, the offset that puts one
    // own time exactly on a candidate.
    plat::MediaTime snapOffset() const;
    void setSnapOffset(const plat::MediaTime &offset);

    // Sets snapOffset to the offset, then looks for the (candidate, own
    // time) pair closest within the threshold (the first found among equals);
    // when there is one, snapOffset puts that own time on that candidate.
    bool offsetWithinThresholdOfAnythingIn(const plat::MediaTime &offset, const plat::MediaTime &threshold,
                                           const std::vector<plat::MediaTime> &candidates);
    // The same search over sorted candidates followed by the playhead (when
    // valid): the same answer, without walking every candidate.
    bool offsetWithinThresholdOfAnythingIn(const plat::MediaTime &offset, const plat::MediaTime &threshold,
                                           const SnapCandidates &candidates, const plat::MediaTime &playheadTime);
    // |snapOffset| of this target is smaller than the other's.
    bool isSmallerThan(const SnapTimeTarget &other) const;
    // "<SnapTimeTarget: at times: (…)>".
    virtual QString description() const;

protected:
    virtual QString className() const { return QStringLiteral("SnapTimeTarget"); }
    static QString describeTimes(const std::vector<plat::MediaTime> &times);

private:
    mutable std::mutex m_mutex; // leaf
    std::vector<plat::MediaTime> m_times; // guarded by m_mutex
    plat::MediaTime m_snapOffset = plat::MediaTime::zero(); // guarded by m_mutex
};

class QLXSHAREDEDITING_EXPORT SnapTimeSegmentTarget : public SnapTimeTarget
{
public:
    // Mode 1: the segment's start; 2: its end; any other: start, end, then
    // its markers' times. snapOffset zero.
    SnapTimeSegmentTarget(const std::shared_ptr<BasicSegment> &segment, int mode);
    static std::shared_ptr<SnapTimeSegmentTarget> targetWithSegment(const std::shared_ptr<BasicSegment> &segment,
                                                                    int mode);

    std::shared_ptr<BasicSegment> segment() const { return m_segment.lock(); }
    // "<SnapTimeSegmentTarget: Seg: …, at times: (…)>".
    QString description() const override;

protected:
    QString className() const override { return QStringLiteral("SnapTimeSegmentTarget"); }

private:
    std::weak_ptr<BasicSegment> m_segment;
};

class QLXSHAREDEDITING_EXPORT SnapTimeGlobalMarkersTarget : public SnapTimeTarget
{
public:
    explicit SnapTimeGlobalMarkersTarget(const std::shared_ptr<Project> &project);
    static std::shared_ptr<SnapTimeGlobalMarkersTarget> targetWithProject(const std::shared_ptr<Project> &project);

    std::shared_ptr<Project> project() const { return m_project.lock(); }
    // The times of the project's global markers, read now; empty without a
    // project.
    std::vector<plat::MediaTime> timesToConsider() const override;

protected:
    QString className() const override { return QStringLiteral("SnapTimeGlobalMarkersTarget"); }

private:
    std::weak_ptr<Project> m_project;
};
