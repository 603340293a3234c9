#pragma once
// The timeline's track area: one layer host whose root layer
// ("toolTipTarget") holds the scroll area with the track groups, the
// actions container, the playhead and split lines. It takes the track
// area's pointer input and decides what each gesture means:
//
// - a press on a layer button (segment action buttons, markers) belongs to
//   that layer: presses, drags and releases are offered down the layer tree
//   first;
// - a press on a segment selects it (a press on a selected segment decides
//   at the release, so that a drag moves the whole selection); the first
//   moving drag step starts a drag of the selection through the drag
//   manager (move, or trim of an edge when a group reports its end handle
//   under the pointer), later steps move it with snapping; the release
//   commits it and puts the playhead back;
// - a press on empty track area sweeps: the controller selects by the
//   rubber band (shown past 3 points), extends a range or stretches a new
//   pan/zoom segment;
// - each press-to-release gesture is one undo group, closed on every
//   release.
//
// It also recognises horizontal swipes (wheel events with phases; they
// scroll the timeline in time with inertia) and pinches (zoom around the
// pointer), hands vertical wheel scrolling to the scroll area, shows the
// drag hint a limited number of times, opens the context menu on a right
// press and forwards drops of media, asset references and segments to its
// dragging delegate.
//
// Coordinates: events carry widget positions; "window" points are this
// widget's positions mapped into its top-level window; "container" points
// are in the track groups' container layer (bottom-left origin, y up).
//
// Threads: main thread. The drag manager's callbacks may come from any
// thread and are moved to the main queue. The swipe state is kept on the
// gesture queue "com.qlx.v3.gestures" (every access and every call into the
// controller's swipe operations runs synchronously there); the hint's delay
// runs on the model scheduler's main-thread timer.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/Dragging/TrackDragManager.h"
#include "QLXSharedEditing/Source/Track View/Selection/SelectionViewProtocols.h"

#include "QLXShared/Source/Layers/EventAwareLayer.h"

#include "Platform/Layers/LayerHostWidget.h"
#include "Platform/Media/MediaTime.h"

#include <QtCore/QPointer>
#include <QtCore/QVariantMap>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QMenu>

#include <atomic>
#include <functional>
#include <memory>

class ActionsLayer;
class BasicSegment;
class QLabel;
class QMimeData;
class QNativeGestureEvent;
class SegmentLayer;
class Serializer;
class TimelineSnapper;
class TimelineTrackGroup;
class TimelinesContainerInterface;
class TopLevelScrollView;
class TopLevelTrackViewController;
class TrackMapping;
class TransitionSegment;

namespace plat {
class Layer;
class UndoManager;
} // namespace plat

// Told of a double click on a segment.
class QLXSHAREDEDITING_EXPORT SegmentDoubleClickNotification
{
public:
    virtual ~SegmentDoubleClickNotification();
    virtual void segmentWasDoubleClickedOn(const std::shared_ptr<BasicSegment> &segment) = 0;
};

// The receiver of drops on the timeline. Each call answers as the platform
// would without a receiver unless overridden: nothing is accepted. Points
// are in the timeline view's coordinates.
class QLXSHAREDEDITING_EXPORT TimelineDraggingDestination
{
public:
    virtual ~TimelineDraggingDestination();
    virtual Qt::DropAction draggingEntered(const QMimeData &data, QPointF point);
    virtual Qt::DropAction draggingUpdated(const QMimeData &data, QPointF point);
    virtual void draggingExited();
    virtual bool prepareForDragOperation(const QMimeData &data, QPointF point);
    virtual bool performDragOperation(const QMimeData &data, QPointF point);
    virtual void concludeDragOperation(const QMimeData &data, QPointF point);
};

class QLXSHAREDEDITING_EXPORT TopLevelTrackView : public plat::LayerHostWidget
{
    Q_OBJECT

public:
    using SegmentPtr = std::shared_ptr<BasicSegment>;

    // User defaults of the drag hint.
    static const QString kShowSegmentDragPopover; // "kShowSegmentDragPopover", default YES
    static const QString kSegmentTrackDragPopoverHintsRemaining; // "kSegmentTrackDragPopoverHintsRemaining", 5
    // Types accepted for drops, in the order they are registered.
    static const QString kPasteboardAssetReference; // "com.quillobrantex.AssetReference"
    static const QString kPasteboardFileNames; // "text/uri-list"
    static const QString kPasteboardTypeArrayOfSegments; // "com.quillobrantex.arrayOfSegments"
    // Options of addToContextMenu.
    static const QString kAddToMenu_AddBeforeTag; // "kAddToMenu_AddBeforeTag"
    static const QString kAddToMenu_Items; // "kAddToMenu_Items"
    static const QString kAddToMenu_InsertSeparatorBefore; // "kAddToMenu_InsertSeparatorBefore"
    static const QString kAddToMenu_InsertSeparatorAfter; // "kAddToMenu_InsertSeparatorAfter"
    static const QString kGestureQueueLabel; // "com.qlx.v3.gestures"
    static constexpr double kRubberBandThreshold = 3.0;
    static constexpr double kSnapThresholdPixels = 8.0;
    static constexpr double kHintVisibleSeconds = 4.0;
    static constexpr double kMagnificationGain = 0.2;

    explicit TopLevelTrackView(QWidget *parent = nullptr);
    ~TopLevelTrackView() override;

    // --- Wiring ---------------------------------------------------------------------
    void setController(const std::weak_ptr<TopLevelTrackViewController> &controller);
    std::shared_ptr<TopLevelTrackViewController> controller() const { return m_controller.lock(); }
    std::shared_ptr<TimelinesContainerInterface> timelinesController() const;
    // The edits ("editable") group, when the container has real groups.
    std::shared_ptr<TimelineTrackGroup> editsGroup() const;
    std::shared_ptr<TrackMapping> trackMapping() const;
    std::shared_ptr<plat::UndoManager> undoManager() const;
    void setScrollView(const std::weak_ptr<TopLevelScrollView> &scrollView) { m_scrollView = scrollView; }
    void setActionsContainerLayer(const std::shared_ptr<plat::Layer> &layer) { m_actionsContainerLayer = layer; }
    std::shared_ptr<plat::Layer> actionsContainerLayer() const { return m_actionsContainerLayer; }
    void cleanUp() {}

    void setEventNotification(const std::weak_ptr<SelectionViewEventNotification> &receiver);
    void setTrackTrimNotifications(const std::weak_ptr<TrackTrimmingNotifications> &receiver);
    void setAudioGroupingDelegate(const std::weak_ptr<AudioReconstructionNotificationDelegate> &receiver);
    void setSegmentDoubleClickNotification(const std::weak_ptr<SegmentDoubleClickNotification> &receiver);
    std::shared_ptr<SelectionViewEventNotification> eventNotification() const { return m_eventNotification.lock(); }
    std::shared_ptr<TrackTrimmingNotifications> trackTrimNotifications() const
    {
        return m_trackTrimNotifications.lock();
    }
    std::shared_ptr<AudioReconstructionNotificationDelegate> audioGroupingDelegate() const
    {
        return m_audioGroupingDelegate.lock();
    }
    std::shared_ptr<SegmentDoubleClickNotification> segmentDoubleClickNotification() const
    {
        return m_segmentDoubleClickNotification.lock();
    }

    // --- Clicks and drags -------------------------------------------------------------
    // One drag step at the pointer's present position (a modifier change).
    void processEventAsThoughtItsADrag(const QInputEvent *event);
    // One drag step (window point; event or null). False when no drag may run.
    bool processMouseDragWithPointInWindow(QPointF pointInWindow, const QMouseEvent *event);
    SegmentPtr segmentsUnderPointOFEvent(const QMouseEvent &event) const;
    // The rectangle from the press to the point (container coordinates), on
    // whole backing pixels; empty without a container.
    QRectF currentSelection(QPointF containerPoint) const;
    bool mouseMovementIndicatesDrag(QPointF pointInWindow) const;
    bool sendEventMethodToLayerButtons(const QMouseEvent &event, const LayerEventSelector &selector);
    static std::shared_ptr<ActionsLayer> findActionsAncestor(std::shared_ptr<plat::Layer> layer);
    // Drag-manager feedback.
    void trackDragManagerResnapRequired();
    void trackDragManagerNumberOfTracksWasModified();
    void showAbsoluteDraggingRange(const plat::MediaTimeRange &range, const plat::MediaTime &center);
    void showAbsoluteIntersectionRange(const plat::MediaTimeRange &range, const plat::MediaTime &center);
    // A new transition dragged onto the timeline from elsewhere.
    void startDragWithTransitionSegment(const std::shared_ptr<TransitionSegment> &transition);
    void processDragWithTransitionSegmentAtLocation(QPointF pointInWindow);
    void cancelDraggingTransitionSegment();

    // Coordinate helpers.
    QPointF windowPointFromWidgetPoint(QPointF widgetPoint) const;
    QPointF widgetPointFromWindowPoint(QPointF windowPoint) const;
    QPointF containerPointFromWindowPoint(QPointF windowPoint) const;
    QPointF windowPointFromContainerPoint(QPointF containerPoint) const;

    // The gesture's state (for the controller and diagnostics).
    std::shared_ptr<TrackDragManager> dragManager() const { return m_dragManager; }
    std::shared_ptr<TimelineSnapper> timelineSnapper() const { return m_timelineSnapper; }
    std::shared_ptr<plat::Layer> selectionLayer() const { return m_selectionLayer; }
    QPointF startOfDrag() const { return m_startOfDrag; }
    plat::MediaTime dragStartTime() const { return m_dragStartTime; }
    plat::MediaTime playheadPositionAtTimeOfEdgeDragging() const { return m_playheadPositionAtTimeOfEdgeDragging; }
    SegmentPtr segmentClickedOver() const { return m_segmentClickedOver.lock(); }
    bool clickedOverASegment() const { return m_clickedOverASegment; }
    bool layerHandledPreviousMouseDown() const { return m_layerHandledPreviousMouseDown; }
    bool processMouseDownSelectionInMouseUp() const { return m_processMouseDownSelectionInMouseUp; }
    bool draggedMouseSinceLastMouseDown() const { return m_draggedMouseSinceLastMouseDown; }
    bool performEndUndoOnMouseUp() const { return m_performEndUndoOnMouseUp; }
    bool draggingNewTransitionSegment() const { return m_draggingNewTransitionSegment; }
    bool inSplitMode() const { return false; }
    std::shared_ptr<SegmentLayer> previouslyHighlightedSegmentLayer() const
    {
        return m_previouslyHighlightedSegmentLayer.lock();
    }

    // --- Gestures -----------------------------------------------------------------------
    // Horizontal only: vertical swipes belong to the scroll area.
    static bool wantsScrollEventsForSwipeTrackingOnAxis(Qt::Orientation axis) { return axis == Qt::Horizontal; }
    void magnify(double magnification, QPointF globalPointer);
    QWidget *associatedView() { return this; }
    // A zoom gesture runs magnify and answers true; anything else false.
    bool handleAppEvent(QEvent *event);
    bool amTrackingHoritonzalScrollEvents() const;
    static QString describePhase(int phaseBits);
    bool swipeEndReached() const;
    bool swipeBallisticsStarted() const;

    // --- Drag hint ----------------------------------------------------------------------
    void showDraggingHint();
    void hideDragPopover(bool reset);
    void queueHideOfHint();
    QWidget *dragHintPopover() const { return m_dragHintPopover.data(); }
    bool haveShownThisDrag() const { return m_haveShownThisDrag; }

    // --- Context menu -------------------------------------------------------------------
    QMenu *menuForContext() const;
    void setCustomRightClickContextMenu(QMenu *menu);
    void setRightClickSegmentContextMenu(QMenu *menu) { m_rightClickSegmentContextMenu = menu; }
    void showRightClickContextMenuAtPoint(QPointF pointInWindow);
    // H is called with the options and its item goes before the item whose
    // tag is the option kAddToMenu_AddBeforeTag; nothing without that item.
    void addToContextMenu(const QVariantMap &options, const std::function<QAction *(const QVariantMap &)> &handler);

    // --- Drops ----------------------------------------------------------------------------
    void setDraggingDelegate(const std::weak_ptr<TimelineDraggingDestination> &delegate);
    std::shared_ptr<TimelineDraggingDestination> draggingDelegate() const { return m_draggingDelegate.lock(); }
    QStringList registeredDraggedTypes() const { return m_registeredTypes; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool event(QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void pressWithClickCount(QMouseEvent *event, int clickCount);
    // A press over the rows, offered to their container; true when taken.
    bool offerPressToContainer(const QMouseEvent &event);
    void answerDrag(QDragMoveEvent *event, bool entered);
    class DragFeedback;
    class EntireTrackView;
    struct SwipeState;

    void mouseDown(QMouseEvent *event, int clickCount);
    void rightMouseDown(QMouseEvent *event);
    void mouseDragged(QMouseEvent *event);
    void mouseUp(QMouseEvent *event);
    void mouseMoved(QMouseEvent *event);
    void mouseExited();
    void scrollWheel(QWheelEvent *event);
    void swipeHandler(const std::shared_ptr<std::atomic<bool>> &cancel, float amount, int phase);
    void resetSwipeVars(); // on the gesture queue
    void startDrag(QPointF pointInWindow);
    void endSegmentDrag(bool commit);
    void resetGestureState();
    void ensureDragManager(bool withAudioGrouping);
    void presentError(const plat::ErrorPtr &error) const;
    plat::MediaTime projectTimeAtContainerX(double x) const;
    bool acceptsDrag(const QMimeData *data) const;
    void buildDragHintPopover();
    void updateHintText();
    void openContextMenuAt(QPointF pointInWindow);

    std::weak_ptr<TopLevelTrackViewController> m_controller;
    std::weak_ptr<TopLevelScrollView> m_scrollView;
    std::shared_ptr<DragFeedback> m_dragFeedback;
    std::shared_ptr<EntireTrackView> m_entireTrackView;
    std::shared_ptr<TrackDragManager> m_dragManager;
    std::shared_ptr<TimelineSnapper> m_timelineSnapper;
    std::shared_ptr<plat::Layer> m_selectionLayer;
    std::shared_ptr<plat::Layer> m_actionsContainerLayer;
    QPointF m_startOfDrag;
    bool m_startOfDragSet = false; // a press point is held (the point itself may be zero)
    int m_resizeOperationAtPress = 0; // the groups' end-handle operation found at the press
    std::shared_ptr<plat::UndoManager> m_openUndoManager; // the manager whose group this gesture opened
    QPointF m_lastPointInWindowDuringDrag;
    bool m_pressTakenByContainer = false; // the rows' container took the current press
    QPointF m_lastGlobalPointer; // where the last pointer event (or modifier change) found the pointer
    plat::MediaTime m_dragStartTime = plat::MediaTime::invalid();
    plat::MediaTime m_playheadPositionAtTimeOfEdgeDragging = plat::MediaTime::invalid();
    std::weak_ptr<BasicSegment> m_segmentClickedOver;
    bool m_clickedOverASegment = false;
    bool m_layerHandledPreviousMouseDown = false;
    bool m_movePlayheadWhenDraggingInTrackView = false;
    bool m_addToExistingSelectionOnClick = false;
    bool m_processMouseDownSelectionInMouseUp = false;
    bool m_draggedMouseSinceLastMouseDown = false;
    bool m_doingMouseDrag = false;
    bool m_draggingNewTransitionSegment = false;
    bool m_performEndUndoOnMouseUp = false;
    std::weak_ptr<SegmentLayer> m_previouslyHighlightedSegmentLayer;
    std::weak_ptr<SelectionViewEventNotification> m_eventNotification;
    std::weak_ptr<TrackTrimmingNotifications> m_trackTrimNotifications;
    std::weak_ptr<AudioReconstructionNotificationDelegate> m_audioGroupingDelegate;
    std::weak_ptr<SegmentDoubleClickNotification> m_segmentDoubleClickNotification;

    // Gestures: the swipe state lives on the gesture queue.
    std::shared_ptr<Serializer> m_gestureSerializer;
    std::unique_ptr<SwipeState> m_swipe;

    // Hint (main thread).
    QPointer<QWidget> m_dragHintPopover;
    QPointer<QLabel> m_dragHintText;
    bool m_haveShownThisDrag = false;
    std::shared_ptr<int> m_hideGeneration; // a pending hide runs only while its generation is current

    // Context menu and drops (main thread).
    QPointer<QMenu> m_customContextMenu;
    QPointer<QMenu> m_rightClickSegmentContextMenu;
    std::weak_ptr<TimelineDraggingDestination> m_draggingDelegate;
    QStringList m_registeredTypes;
};
