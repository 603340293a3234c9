#pragma once
// Runs one drag of segments on the timeline, from the mouse-down that starts
// it to the mouse-up that ends it. The top-level track view calls, in this
// order: dragStarted() once, snapToTime() on every pointer move, dragEnded()
// once. The drag mode decides what the drag does:
//
// - 0, move: the segments follow the pointer in time and across rows. Only
//   their drag states change while the pointer moves (placed without
//   collisions by SegmentDraggingMapping); dragEnded(true) writes the model
//   and registers one undo step "Dragging". A move whose only segment is a
//   transition drops that transition between the segments it snapped to.
// - 1 and 2, trimming the start or the end edge: the edges move live in the
//   model, within limits computed when the drag starts (see
//   TrackDragManagerTrimming.cpp); the undo step "Dragging" brings back the
//   state from before the drag.
//
// While a drag runs, a pointer outside the visible time range scrolls it
// (past the project's end a temporary gap grows there, so there is room to
// drop; every end of the drag removes it again), and a pointer above or below
// the track area scrolls the rows or adds an empty one. Both auto-scrolls are
// repeating timers (1/18 s and 0.5 s) on the model's scheduler
// (GroupSegment::modelScheduler(), a manual clock in tests); they stop when
// the pointer comes back, when the drag ends and when the manager goes.
//
// Failures on the drag path answer false with an error (code 1, caused by the
// failure); failures while committing are logged and leave the model as far
// as it got, the undo step still registered when anything changed.
//
// Threads: the main thread. The work keeps its diagnostic label
// "com.qlx.v3.model.dragging" but runs on the main queue, in place: it reads
// and scrolls views. Delegates are called there too.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/Dragging/SegmentDraggingMapping.h"
#include "QLXSharedEditing/Source/Model/GroupSegment.h"
#include "QLXSharedEditing/Source/Snapping/TimelineSnapper.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Media/MediaTimeRange.h"

#include <QtCore/QPointF>
#include <QtCore/QRectF>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class BasicSegment;
class TimelineMapper;
class TrackDragManager;
class TrackMapping;
class TransitionSegment;
class UserInterfaceState;
class QWidget;

namespace plat {
class UndoManager;
}

// Feedback to the top-level track view; also shown the placement's ranges.
// After either call the view runs the drag again at the last pointer
// position (snapToTime).
class QLXSHAREDEDITING_EXPORT TrackDragManagerDelegate : public SegmentDraggingMappingNotificationDelegate
{
public:
    virtual void trackDragManagerResnapRequired() = 0;
    virtual void trackDragManagerNumberOfTracksWasModified() = 0;
};

// The timeline's container of track groups, as a drag sees it.
class QLXSHAREDEDITING_EXPORT QLXEntireTrackView
{
public:
    virtual ~QLXEntireTrackView();
    // The row under a point in window coordinates; `current` is the row the
    // drag snapped to so far (none at the start).
    virtual std::optional<SnapInfo> zOrderOfPointInWindow(QPointF pointInWindow,
                                                          const std::optional<SnapInfo> &current) = 0;
    virtual void scrollUpOrInsertEmptyTrackAtTop() = 0;
    virtual void scrollDownOrInsertEmptyTrackAtBottom() = 0;
    virtual std::shared_ptr<TrackMapping> trackMapping() const = 0;
    virtual std::shared_ptr<TimelineMapper> timelineMapper() const = 0;
    virtual std::shared_ptr<GroupSegment> mediaGroup() const = 0;
    virtual std::shared_ptr<UserInterfaceState> userInterfaceState() const = 0;
    virtual QWidget *trackView() const = 0;
    virtual QWidget *editsGroupView() const = 0;
    virtual bool canWeChangeTracks() const = 0;

    // A point of the desktop in the track view's coordinates (through
    // trackView(); none without it).
    virtual std::optional<QPointF> convertScreenPointToTrackView(QPointF screenPoint) const;
    // A point of the desktop in the edits group view's coordinates, and the
    // part of that view that is visible (through editsGroupView(); none
    // without it).
    virtual std::optional<QPointF> convertScreenPointToEditsGroupView(QPointF screenPoint) const;
    virtual QRectF visibleRectOfEditsGroupView() const;
};

// Told when a trim starts and moves, and when any drag ends (the editor
// shows the trimmed frame; the scene follows).
class QLXSHAREDEDITING_EXPORT TrackTrimmingNotifications
{
public:
    using SegmentList = std::vector<std::shared_ptr<BasicSegment>>;
    virtual ~TrackTrimmingNotifications();
    virtual void startedDragOfSegments(const SegmentList &segments, const plat::MediaTime &time, int position) = 0;
    virtual void endedDragOfSegments(const SegmentList &segments, const plat::MediaTime &time, int position) = 0;
    virtual void segmentsDragged(const SegmentList &segments, const plat::MediaTime &time, int position) = 0;
};

// Brackets a transition drop, so that the scene rebuilds its sound once.
class QLXSHAREDEDITING_EXPORT AudioReconstructionNotificationDelegate
{
public:
    virtual ~AudioReconstructionNotificationDelegate();
    virtual void beginGroupingAudioAVReconstructions() = 0;
    virtual void endGroupingOfAudioAVReconstructions() = 0;
};

// The gap grown at the project's end during one drag. The group owns the gap
// while it is a member.
class QLXSHAREDEDITING_EXPORT InsertionRetractionOperation
{
public:
    static std::shared_ptr<InsertionRetractionOperation> operationWithGroup(
        const std::shared_ptr<TrackDragManager> &manager, const std::shared_ptr<BasicSegment> &gap);
    std::shared_ptr<TrackDragManager> dragManager() const { return m_dragManager.lock(); }
    std::shared_ptr<BasicSegment> gap() const { return m_gap.lock(); }

private:
    std::weak_ptr<TrackDragManager> m_dragManager;
    std::weak_ptr<BasicSegment> m_gap;
};

class QLXSHAREDEDITING_EXPORT TrackDragManager : public std::enable_shared_from_this<TrackDragManager>
{
public:
    using SegmentPtr = std::shared_ptr<BasicSegment>;
    using SegmentList = std::vector<SegmentPtr>;

    static const QString kBadParamException; // "BadParam"
    static const QString kModelSerializerLabel; // "com.qlx.v3.model.dragging"
    static constexpr double kInsertionTimerInterval = 1.0 / 18.0;
    static constexpr double kZOrderScrollTimerInterval = 0.5;
    // The drag modes.
    static constexpr int kDragModeMove = 0;
    static constexpr int kDragModeStartEdge = 1;
    static constexpr int kDragModeEndEdge = 2;

    // A manager of the container's drags; raises "BadParam" without a
    // container ("TrackGroupingController must be specified") or without its
    // track mapping ("TrackMapping must be specified").
    static std::shared_ptr<TrackDragManager> dragManagerForGroup(const std::shared_ptr<QLXEntireTrackView> &container,
                                                                 const std::shared_ptr<plat::UndoManager> &undoManager);
    TrackDragManager(std::shared_ptr<QLXEntireTrackView> container, std::shared_ptr<plat::UndoManager> undoManager);
    ~TrackDragManager();
    TrackDragManager(const TrackDragManager &) = delete;
    TrackDragManager &operator=(const TrackDragManager &) = delete;

    // --- Collaborators --------------------------------------------------------------
    std::shared_ptr<TrackDragManagerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<TrackDragManagerDelegate> delegate) { m_delegate = std::move(delegate); }
    void setTrackTrimNotifications(std::weak_ptr<TrackTrimmingNotifications> notifications)
    {
        m_trackTrimNotifications = std::move(notifications);
    }
    void setAudioGroupingDelegate(std::weak_ptr<AudioReconstructionNotificationDelegate> delegate)
    {
        m_audioGroupingDelegate = std::move(delegate);
    }
    // Asked before a dropped transition ripple-trims its neighbours for want
    // of media (the editing window's alert); without one the answer is no.
    void setRippleTrimPrompt(std::function<bool()> prompt) { m_rippleTrimPrompt = std::move(prompt); }
    // Where the pointer is on the desktop (the X server's pointer unless set).
    void setPointerLocationSource(std::function<QPointF()> source) { m_pointerLocation = std::move(source); }

    const std::shared_ptr<QLXEntireTrackView> &entireTrackView() const { return m_entireTrackView; }
    std::shared_ptr<TrackMapping> trackMapping() const { return m_trackMapping.lock(); }
    const std::shared_ptr<plat::UndoManager> &undoManager() const { return m_undoManager; }
    std::shared_ptr<GroupSegment> mediaGroup() const;
    std::shared_ptr<UserInterfaceState> uiState() const;
    std::shared_ptr<TimelineMapper> timelineMapper() const;

    // --- The drag -----------------------------------------------------------------------
    bool isDragging() const { return m_dragGroup != nullptr; }
    const std::shared_ptr<SegmentDraggingMapping> &dragGroup() const { return m_dragGroup; }
    int dragMode() const { return m_dragMode; }
    const plat::MediaTime &startDragTime() const { return m_startDragTime; }
    QPointF startOfDrag() const { return m_startOfDrag; }
    QPointF clickOffsetFromCenterOfSegment() const { return m_clickOffsetFromCenterOfSegment; }
    qint64 startOfDragZOrder() const { return m_startOfDragZOrder; }
    const plat::MediaTimeRange &startDragVisualisationRange() const { return m_startDragVisualisationRange; }
    const std::optional<SnapInfo> &currentSnappingInfo() const { return m_currentSnappingInfo; }
    const plat::MediaTime &minimumDragTime() const { return m_minimumDragTime; }
    const plat::MediaTime &maximumDragTime() const { return m_maximumDragTime; }
    bool draggingBelowTimeline() const { return m_draggingBelowTimeline; }
    bool draggingAboveTimeline() const { return m_draggingAboveTimeline; }
    bool insertionTimerRunning() const { return m_insertionTimer != nullptr; }
    bool zOrderScrollTimerRunning() const { return m_zOrderScrollTimer != nullptr; }
    const std::shared_ptr<InsertionRetractionOperation> &rightmostInsertion() const { return m_rightmostInsertion; }

    // Starts a drag of the segments with the pointer at that point (window
    // coordinates) and project time.
    void dragStarted(QPointF pointInWindow, const plat::MediaTime &dragStartTime, const SegmentList &segments, int mode,
                     const SegmentList &allSegments);
    // One pointer move: t is the project time under the pointer after the
    // caller's own snapping. False with *error when the rows could not be
    // laid out (a move) or an edge refused its new place (a trim).
    bool snapToTime(const plat::MediaTime &time, QPointF pointInWindow, plat::ErrorPtr *error = nullptr);
    // Ends the drag: with commit (mouse-up) the move is written and the undo
    // step registered; without it (a cancelled drag) only cleans up.
    void dragEnded(bool commit);
    // Drops a dragged transition where its drag snapped to; its drag state's
    // copy flag decides whether it stays (the flag argument is not used).
    void dropTransitionSegment(const std::shared_ptr<TransitionSegment> &transition, bool copy);

    // --- Auto-scroll ------------------------------------------------------------------
    void startOrStopInsertionAndScrollTimers(const plat::MediaTime &time);
    void stopTimers();
    void relevantInsertionTimer();
    void zOrderScrollTimerHandler();
    void performRelevantZOrderScroll();
    bool performRelevantInsertion(plat::ErrorPtr *error = nullptr);
    // The project time under the pointer (invalid when it is not known).
    plat::MediaTime getMousePositionAsProjectTime() const;

    // --- Undo -------------------------------------------------------------------------
    void prepareForUndo();
    GroupSegment::UndoSnapshot undoState() const;
    void setupUndoInvocationUsingPreparedState();
    void restoreProjectAndMappingUsing(const GroupSegment::UndoSnapshot &snapshot);

private:
    class RepeatingTimer;

    static QString describeError(const plat::ErrorPtr &error);
    // Starts the repeating timer when wanted and not running, stops it when
    // running and not wanted.
    void keepTimerRunning(std::shared_ptr<RepeatingTimer> &timer, bool wanted, double interval,
                          void (TrackDragManager::*handler)());
    void queueRedraw(RedrawFlags flags, const char *method, int line, const QVariantMap &userInfo = {});
    bool commitMove();
    void retractRightmostInsertion();
    // Edge trims (TrackDragManagerTrimming.cpp).
    plat::MediaTime eightPixelDuration() const;
    void computeTrimLimits();
    bool trimToTime(const plat::MediaTime &time, plat::ErrorPtr *error);
    bool trimStartEdge(const SegmentPtr &segment, const SegmentPtr &before, const plat::MediaTime &delta,
                       plat::MediaTime *edge, plat::ErrorPtr *error);
    bool trimEndEdge(const SegmentPtr &segment, const SegmentPtr &before, const plat::MediaTime &delta,
                     plat::MediaTime *edge, plat::ErrorPtr *error);
    void notifyTrimmed(const plat::MediaTime &edge);
    // Logs an edge the segment refused (naming the value and its error) and
    // keeps the first refusal of the pointer move; answers false.
    static bool refuseEdge(const char *message, const QString &value, const plat::ErrorPtr &error,
                           plat::ErrorPtr *failure);
    static bool setRangeOrRefuse(const SegmentPtr &segment, const plat::MediaTimeRange &range, const char *message,
                                 plat::ErrorPtr *failure);

    std::weak_ptr<TrackDragManagerDelegate> m_delegate;
    std::weak_ptr<TrackTrimmingNotifications> m_trackTrimNotifications;
    std::weak_ptr<AudioReconstructionNotificationDelegate> m_audioGroupingDelegate;
    std::function<bool()> m_rippleTrimPrompt;
    std::function<QPointF()> m_pointerLocation;
    std::shared_ptr<QLXEntireTrackView> m_entireTrackView;
    std::weak_ptr<TrackMapping> m_trackMapping;
    std::shared_ptr<plat::UndoManager> m_undoManager;

    std::shared_ptr<SegmentDraggingMapping> m_dragGroup;
    int m_dragMode = kDragModeMove;
    plat::MediaTime m_startDragTime;
    QPointF m_startOfDrag;
    QPointF m_clickOffsetFromCenterOfSegment;
    qint64 m_startOfDragZOrder = 0;
    plat::MediaTimeRange m_startDragVisualisationRange = plat::MediaTimeRange::invalid();
    std::optional<SnapInfo> m_currentSnappingInfo;
    plat::MediaTime m_minimumDragTime = plat::MediaTime::invalid();
    plat::MediaTime m_maximumDragTime = plat::MediaTime::invalid();
    bool m_draggingBelowTimeline = false;
    bool m_draggingAboveTimeline = false;
    std::shared_ptr<RepeatingTimer> m_insertionTimer;
    std::shared_ptr<RepeatingTimer> m_zOrderScrollTimer;
    std::shared_ptr<InsertionRetractionOperation> m_rightmostInsertion;
    std::optional<GroupSegment::UndoSnapshot> m_preparedUndoState;
};
