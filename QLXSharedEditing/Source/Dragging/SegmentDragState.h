#pragma once
// The timeline's drag bookkeeping of one segment: how far a drag has moved it
// (in time and in tracks), where it would snap, and whether the drag copies.
// Its snappedTargetTimeRange is the range the segment would take if the drag
// ended now; while no drag is under way it equals the segment's target range,
// which is why effects place their keyframes over it (a fade follows an edge
// while it is dragged).
//
// Key-value access: "snappedTargetTimeRange", "snappedTargetTimeRangeStart",
// "draggingOffsetInPixels", "snappedZOrder"; changes of the drag values and of
// the segment's range are announced as changes of the snapped range.
//
// Threads: written by the timeline on the main thread, read also by the scene
// and encoder threads (through effect reads); every field is guarded by the
// object's mutex, which is never held while announcing.
#include "QLXSharedEditingExport.h"

#include "Platform/Foundation/Observable.h"
#include "Platform/Media/MediaTime.h"
#include "Platform/Media/MediaTimeRange.h"

#include <QtCore/QSizeF>

#include <atomic>
#include <memory>
#include <mutex>

class BasicSegment;

class QLXSHAREDEDITING_EXPORT SegmentDragState : public plat::Observable
{
public:
    // A reset drag state of the segment (held weakly).
    static std::shared_ptr<SegmentDragState> dragStateForSegment(const std::weak_ptr<BasicSegment> &segment);
    explicit SegmentDragState(std::weak_ptr<BasicSegment> segment);

    // Offset zero, deltas zero, snapped duration invalid, flags cleared, track
    // delta 0, transition partners and the existing segment cleared.
    void reset();

    QSizeF draggingOffsetInPixels() const;
    void setDraggingOffsetInPixels(QSizeF offset);
    plat::MediaTime draggingDelta() const;
    void setDraggingDelta(const plat::MediaTime &delta);
    plat::MediaTime snappedDraggingDelta() const;
    void setSnappedDraggingDelta(const plat::MediaTime &delta);
    bool snappedDraggingValid() const;
    void setSnappedDraggingValid(bool valid);
    plat::MediaTime snappedDraggingDuration() const;
    void setSnappedDraggingDuration(const plat::MediaTime &duration);
    bool copy() const;
    void setCopy(bool copy);
    int snappedTrackDelta() const;
    void setSnappedTrackDelta(int delta);
    std::shared_ptr<BasicSegment> snappedTransitionFrom() const;
    void setSnappedTransitionFrom(const std::weak_ptr<BasicSegment> &segment);
    std::shared_ptr<BasicSegment> snappedTransitionTo() const;
    void setSnappedTransitionTo(const std::weak_ptr<BasicSegment> &segment);
    std::shared_ptr<BasicSegment> snappedExistingSegment() const;
    void setSnappedExistingSegment(const std::weak_ptr<BasicSegment> &segment);

    // The segment's track moved by the snapped track delta while the
    // segment is being dragged; its own track otherwise.
    int snappedZOrder() const;
    // The segment's target range, its start moved by the dragging delta when
    // that is valid; invalid without a segment.
    plat::MediaTimeRange draggedTargetTimeRange() const;
    // The segment's target range, its start moved by the snapped delta when
    // that is valid and then its duration replaced by the snapped duration
    // when that is valid too; invalid without a segment.
    plat::MediaTimeRange snappedTargetTimeRange() const;
    plat::MediaTime snappedTargetTimeRangeStart() const;

    // Counts the changes of the drag values that move the snapped range
    // (the segment's own range counts in its content revision); read
    // without the lock.
    quint64 snappedRangeChangeCount() const { return m_snappedRangeChanges.load(std::memory_order_acquire); }

    // The keys a change of the snapped range announces, in the order they
    // are announced (they end in the reverse order): a change of the
    // segment's own range, which moves the snapped range too, announces
    // them around it (plat::ChangeScopes).
    static const QStringList &snappedRangeKeys();

protected:
    const plat::PropertyTable *propertyTable() const override;
    // The segment's group follows the snapped start through the segment.
    void announcingChange(const QString &key, bool prior) override;

private:
    // Announces the snapped range around a change of the drag values.
    template <class F> void changingSnappedRange(F &&change);
    void resetLocked();

    std::weak_ptr<BasicSegment> m_segment;
    mutable std::mutex m_mutex;
    QSizeF m_draggingOffsetInPixels {0, 0}; // no offset until a drag moves it
    plat::MediaTime m_draggingDelta = plat::MediaTime::zero();
    plat::MediaTime m_snappedDraggingDelta = plat::MediaTime::zero();
    plat::MediaTime m_snappedDraggingDuration;
    bool m_snappedDraggingValid = false;
    bool m_copy = false;
    int m_snappedTrackDelta = 0;
    std::weak_ptr<BasicSegment> m_snappedTransitionFrom;
    std::weak_ptr<BasicSegment> m_snappedTransitionTo;
    std::weak_ptr<BasicSegment> m_snappedExistingSegment;
    std::atomic<quint64> m_snappedRangeChanges {0}; // bumped with m_mutex held, after the change
};
