#pragma once
// Scrolls the timeline's track area to segments that an edit has just
// selected for the user (a new segment, pasted segments): the edit first
// enters them as scroll destinations, selects them, then reports the
// selection change; the manager then works out, off the caller's thread,
// which of them are waiting, and on the main thread asks the timeline for
// their frames and scrolls to the union. Segments never entered as
// destinations never cause scrolling; a destination whose segment is freed
// drops out by itself. One manager serves one project and its timeline state.
//
// The timeline attaches itself as the scroll target (weakly); without one,
// selection changes do nothing and destinations keep waiting.
//
// Threads: the destination list is guarded by a leaf lock; the selection
// check runs on a background thread of the model scheduler, frames are read
// and the scroll is made on the main thread; the target is never called
// under the lock.
#include "QLXSharedEditingExport.h"

#include <QtCore/QRectF>

#include <memory>
#include <mutex>
#include <vector>

class BasicSegment;
class Project;

// What the manager needs of the timeline's track view.
class QLXSHAREDEDITING_EXPORT ScrollToSelectionTarget
{
public:
    virtual ~ScrollToSelectionTarget();
    // The segment's frame in the scroll view's document; empty when the
    // segment has no layer yet. Main thread.
    virtual QRectF frameForSegmentInScrollersDocumentView(const std::shared_ptr<BasicSegment> &segment) = 0;
    // Scrolls the track content so the rectangle shows. Main thread.
    virtual bool scrollTrackContentToDocumentBasedRect(const QRectF &rect) = 0;
};

class QLXSHAREDEDITING_EXPORT ScrollToSelectionManager : public std::enable_shared_from_this<ScrollToSelectionManager>
{
public:
    using SegmentList = std::vector<std::shared_ptr<BasicSegment>>;

    // A manager of the project (held weakly).
    static std::shared_ptr<ScrollToSelectionManager> scrollManagerForProject(const std::shared_ptr<Project> &project);

    std::shared_ptr<Project> project() const;
    // The timeline that scrolls (held weakly); null detaches it.
    void setTrackViewController(const std::weak_ptr<ScrollToSelectionTarget> &target);

    // Enters the segments as destinations of the next scroll (nulls skipped,
    // each segment once).
    void addSegmentsToThoseConsideredAsScrollDestinations(const SegmentList &segments);
    // With a timeline attached: the waiting ones among the segments are
    // looked up off the caller's thread and the timeline scrolled to them.
    void selectionStateChangedFor(const SegmentList &segments);
    // A segment layer was added: the waiting destinations that are selected
    // are looked up again and scrolled to (their layers may exist now).
    void selectAnyWaitingSegments();
    // On the main thread, at once: scrolls to the union of the segments'
    // frames (nothing when none has a frame) and forgets every destination.
    void scrollImmediatelyToSegments(const SegmentList &segments);
    // How many destinations wait (freed segments not counted).
    std::size_t waitingDestinationCount() const;

private:
    // On the main thread: scrolls to the union of the segments' frames and
    // then forgets every destination; with no frame yet, nothing changes.
    void findFramesForSegmentsAndMaybeSelect(const SegmentList &segments);
    std::shared_ptr<ScrollToSelectionTarget> target() const;

    mutable std::mutex m_mutex; // leaf
    std::weak_ptr<Project> m_project; // guarded by m_mutex
    std::weak_ptr<ScrollToSelectionTarget> m_target; // guarded by m_mutex
    std::vector<std::weak_ptr<BasicSegment>> m_destinations; // guarded by m_mutex
};
