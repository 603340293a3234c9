#pragma once
// Follows an encode through a project's segments: one render state per
// segment (waiting, rendering, finished), advanced from the playhead time of
// each rendered frame. When a segment becomes finished its handler is called
// with it, so that the scene can let the segment's video player give up its
// encoding resources before the encode ends.
//
// Threads: trackTime() and trackSegment() are called on the thread that
// synchronises the scene during the encode, one call at a time; the handler
// runs on that thread, with no lock held. The table and the handler are
// guarded by m_mutex (a leaf lock), so the counts may be read from any thread.
#include "QLXSharedEditingExport.h"

#include "Platform/Media/MediaTime.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>

class BasicSegment;
class Project;

class QLXSHAREDEDITING_EXPORT SegmentEncodingRenderTracker
{
public:
    enum RenderState : int {
        kRenderStateUntracked = 1,
        kRenderStateWaiting = 2,
        kRenderStateRendering = 3,
        kRenderStateFinished = 4,
    };
    using Handler = std::function<void(const std::shared_ptr<BasicSegment> &segment, int state)>;

    static std::shared_ptr<SegmentEncodingRenderTracker> trackerWithProject(const std::shared_ptr<Project> &project);
    // Enters every segment of the project as waiting.
    explicit SegmentEncodingRenderTracker(const std::shared_ptr<Project> &project);

    std::shared_ptr<Project> project() const { return m_project.lock(); }
    void setHandler(Handler handler);
    Handler handler() const;

    // Sets the state; becoming finished calls the handler. Setting the state
    // an entry already holds does nothing.
    void trackSegment(const std::shared_ptr<BasicSegment> &segment, int state);
    // The entry's state, or untracked.
    int stateFor(const std::shared_ptr<BasicSegment> &segment) const;
    int numberOfTrackedSegments() const;
    // Rendering for segments whose target range holds the time (start
    // included, end excluded); finished for those that end before it. An
    // invalid time changes nothing.
    void trackTime(const plat::MediaTime &time);

private:
    struct Entry
    {
        std::shared_ptr<BasicSegment> segment;
        int state = kRenderStateWaiting;
    };

    const std::weak_ptr<Project> m_project;
    mutable std::mutex m_mutex;
    // Guarded by m_mutex; keyed by identity.
    std::map<const BasicSegment *, Entry> m_tracking;
    Handler m_handler;
};
