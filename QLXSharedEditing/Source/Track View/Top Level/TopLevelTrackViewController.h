#pragma once
// The controller of one editing window's timeline. It builds the timeline's
// view: the time ruler, the track area (one layer host whose root
// "toolTipTarget" holds the scroll area, "scroll", with the track groups'
// container as its document and the playhead and split lines), the range
// selector laid over the tracks and the control strip under them (tools,
// play button, playhead read-out, horizontal scroller, zoom buttons and
// slider, sharing). It binds the project and its timeline state to them,
// hears every redraw reason and the state's changes, and keeps playhead,
// scroller and visible range in step (paging during playback, page clicks,
// swipes with coasting, vertical row scrolling). It hands the mode-dependent
// part of pointer handling (rubber-band selection, pan/zoom creation, the
// split indicator) and the ripple-delete and export range selectors.
//
// The host calls, in this order: create, loadView, setTrimFeedback,
// setMillionsOfDelegates, (insert view), setMediaGroup(...) with a
// first-show handler, then once shown initializeDefaultState, and at the end
// cleanUp.
//
// Threads: views and layers on the main thread. redrawQueueNotification
// arrives on a background queue and only tests flags there. State changes
// may be reported on any thread; view work hops to the main queue. The
// model references are replaced and read on the "com.qlx.v3.model" queue;
// the swipe bookkeeping runs on "com.quillobrantex.com.v3.ballistics". The
// last ranges are atomic (a leaf lock).
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/Model/GroupSegment.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueueObserver.h"
#include "QLXSharedEditing/Source/Track View/Selection/SelectionViewProtocols.h"
#include "QLXSharedEditing/Source/Track View/Playback/PlayheadView.h"
#include "QLXSharedEditing/Source/Track View/Timeline Trackline/TimelineTrackLine.h"
#include "QLXSharedEditing/Source/Track View/Timeline Trackline/TimelineTrackLineController.h"
#include "QLXSharedEditing/Source/Track View/Timeline/TimelinesContainerInterface.h"
#include "QLXSharedEditing/Source/Track View/Top Level/ScrollToSelectionManager.h"
#include "QLXSharedEditing/Source/Track View/Top Level/TopLevelTrackView.h"

#include "QLXSharedModern/BlackWindow/Views/BlackViews.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Layers/LayerHostWidget.h"
#include "Platform/Foundation/ObservationToken.h"
#include "Platform/Layers/LayerDelegate.h"
#include "Platform/Media/MediaTimeRange.h"

#include <QtCore/QDateTime>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

class BlackBoxView;
class BlackScroller;
class MovingAverage;
class PlayheadView;
class Project;
class PropertyAnimator;
class QMouseEvent;
class QPushButton;
class QSlider;
class QWidget;
class Serializer;
class TimelineMapper;
class TimelineTrackLine;
class UserInterfaceState;
class TopLevelTrackViewControllerEvents;
class TopLevelScrollView;
class TimelineMediaDropDestination;
class QAction;
class QInputEvent;
class QMenu;
class RangeMarkerLayer;
class TrackMarkerLayer;

namespace plat {
class Layer;
class LayerHostWidget;
} // namespace plat

class QLXSHAREDEDITING_EXPORT TopLevelTrackViewController
    : public RedrawQueueObserver,
      public SelectionViewFeedback,
      public SelectionViewDepedentInformation,
      public TrackGroupSegmentDelegate,
      public TimelineTrackLinePlayheadReceiver,
      public ScrollToSelectionTarget,
      public plat::LayerDelegate,
      public std::enable_shared_from_this<TopLevelTrackViewController>
{
public:
    using SegmentPtr = std::shared_ptr<BasicSegment>;
    using SegmentList = std::vector<SegmentPtr>;

    static constexpr int toolsBorderPadding = 3;
    static constexpr double kPlayheadWidth = 3.0;
    static constexpr double kPagingStep = 0.33;
    static constexpr double kSnappingTolerancePixels = 5.0;
    static constexpr float kTrimHandleThreshold = 0.001f;
    static constexpr float kSwipeGain = -10.0f;
    static constexpr double kBallisticsMaximumAge = 0.1;
    static constexpr double kBallisticsDuration = 0.5;
    static constexpr int kPanZoomTrack = 12500;
    static constexpr double kZoomButtonStep = 0.1;

    // The container is made by the caller (the track groups' container);
    // the selectors by the factory (the default one when empty).
    static std::shared_ptr<TopLevelTrackViewController> create(std::shared_ptr<TimelinesContainerInterface> container,
                                                               SelectionViewControlling::Factory selectors = {});
    ~TopLevelTrackViewController() override;

    // --- Creation, binding, tear-down (24.101) -------------------------------------
    // Builds the view tree. Raises "NoViewController" without a container.
    void loadView();
    bool isViewLoaded() const { return m_view != nullptr; }
    QWidget *view() const;
    void setTrimFeedback(const std::shared_ptr<SelectionViewFeedback> &feedback);
    // The object becomes the track view's double-click, trim and audio
    // grouping receiver for each of those roles it adopts.
    template <class T> void setMillionsOfDelegates(const std::shared_ptr<T> &object)
    {
        setMillionsOfDelegates(std::dynamic_pointer_cast<SegmentDoubleClickNotification>(object),
                               std::dynamic_pointer_cast<TrackTrimmingNotifications>(object),
                               std::dynamic_pointer_cast<AudioReconstructionNotificationDelegate>(object));
    }
    void setMillionsOfDelegates(const std::shared_ptr<SegmentDoubleClickNotification> &doubleClicks,
                                const std::shared_ptr<TrackTrimmingNotifications> &trims,
                                const std::shared_ptr<AudioReconstructionNotificationDelegate> &audioGrouping);
    void clearMillionsOfDelegates();
    // Passed to the track view.
    void setCustomRightClickContextMenu(QMenu *menu);
    void addToContextMenu(const QVariantMap &options, const std::function<QAction *(const QVariantMap &)> &handler);
    void showRightClickContextMenuAtPoint(QPointF pointInWindow);
    // A modifier change: one drag step at the pointer's position.
    void flagsChanged(const QInputEvent *event);
    // The zoom buttons: one step of kZoomButtonStep in or out, keeping the
    // visible range's centre.
    void zoomIn();
    void zoomOut();
    std::shared_ptr<SelectionViewFeedback> trimFeedback() const { return m_trimFeedback.lock(); }
    void setScrubbingNotification(const std::weak_ptr<ScrubbingActionNotification> &receiver);
    void setContextActionNotification(const std::weak_ptr<ContextActionNotifications> &receiver);
    void setMediaGroup(const std::shared_ptr<GroupSegment> &group, const std::shared_ptr<UserInterfaceState> &state,
                       QWidget *primaryWindow, std::function<void()> firstTimeShowHandler);
    void setUserInterfaceState(const std::shared_ptr<UserInterfaceState> &state);
    void setMediaGroup(const std::shared_ptr<GroupSegment> &group);
    std::shared_ptr<GroupSegment> mediaGroup() const;
    std::shared_ptr<Project> project() const;
    // Raises "StateError" while nil before tear-down; nil after it.
    std::shared_ptr<UserInterfaceState> userInterfaceState() const;
    void initializeDefaultState();
    void createPlacementConstraintsOn();
    void setToolsSubview(QWidget *view);
    void setSharingSubview(QWidget *view);
    void cleanUp();
    bool cleanedUp() const { return m_cleanedUp.load(); }

    void redrawEntireTimeline();
    void windowHasResized();
    void scrollerStyleChanged();
    void invalidateIntrinsicContentSizeOnTrackAndSelection();
    void makeTimelineFirstResponder();
    QRectF segmentsViewRelativeToTopLevelTrackView() const;
    QRectF areaOfTrackViewInWindowCoords() const;
    QRectF selectionViewFrameInScreenCoords() const;
    void setSegmentsToScrollTo(SegmentList segments);
    void constructSegmentLayersFor(const SegmentList &segments, const std::shared_ptr<plat::Layer> &insertInto,
                                   const std::function<void(const std::shared_ptr<plat::Layer> &)> &handler);

    // --- Children and views -----------------------------------------------------------
    std::shared_ptr<TimelinesContainerInterface> timelinesViewController() const { return m_container; }
    std::shared_ptr<SelectionViewControlling> trimSelectionController() const;
    std::shared_ptr<TimelineTrackLineController> timelineController() const { return m_timelineController; }
    plat::LayerHostWidget *trackHostView() const { return m_trackHost; }
    TopLevelTrackView *topLevelTrackView() const { return m_topView.data(); }
    std::shared_ptr<TopLevelScrollView> trackScrollView() const { return m_scrollView; }
    // The receiver of media files dropped on the track area.
    std::shared_ptr<TimelineMediaDropDestination> mediaDropDestination() const { return m_mediaDrop; }
    QPushButton *leftZoomButton() const { return m_leftZoom; }
    QPushButton *rightZoomButton() const { return m_rightZoom; }
    // The scroll area's layer: hosts the playhead and split lines.
    std::shared_ptr<plat::Layer> viewHostingPlayheadLayers() const { return m_scrollLayer; }
    std::shared_ptr<plat::Layer> viewShowingAllTracks() const { return m_scrollLayer; }
    std::shared_ptr<plat::Layer> playheadLayer() const { return m_playheadLayer; }
    std::shared_ptr<plat::Layer> otherOperationIndicatorLayer() const { return m_indicatorLayer; }
    BlackScroller *scroller() const { return m_scroller; }
    PlayheadView *playheadView() const { return m_playheadView; }
    QPushButton *playButton() const { return m_playButton; }
    QSlider *zoomTool() const { return m_zoomTool; }
    QWidget *toolsView() const { return m_toolsView; }
    QWidget *sharingView() const { return m_sharingView; }
    BlackBoxView *lowerControlsContainer() const { return m_lowerControls; }

    // --- RedrawQueueObserver ------------------------------------------------------------
    void redrawQueueNotification(const RedrawReasonPtr &reason) override;
    QStringList redrawObserverClassNames() const override;

    // --- Visible range, playhead and scrolling (24.102) ---------------------------------
    void movePlayheadLayerIntoPosition(const RedrawReasonPtr &reason = nullptr);
    QRectF playheadFrameForPosition(const plat::MediaTime &time) const;
    double playheadWidth() const { return kPlayheadWidth; }
    void updatePlayheadPositionBasedOnModel();
    void forcePlayheadViewToTime(const plat::MediaTime &time);
    void playheadMovedToPixelLocation(int x, bool mouseDown) override;
    void playheadFinishedMovetoPixelLocation(double x) override;
    int timelineUiMode() const override;
    void bladeClickFromRuler(const QPointF &globalPosition) override;
    // Scroller: part 1 page left, 3 page right, anything else the knob.
    void scrollerMoved(int hitPart);
    void moveScrollBarBasedOnVisualizedRange();
    void moveVisualizationBasedOnScrollerPosition();
    void updateKnobProportionFromModel();
    // The scroller's value (start of the visible range over the latest
    // start) and knob proportion (1 - zoom level).
    double scrollerValue() const { return m_scrollerValue; }
    double scrollerKnobProportion() const { return m_knobProportion; }
    void showTrimHandles();
    void showOrHideTrimHandles();
    void showOrHideTrimHandlesAndRepositionPlayhead();
    bool leftTrimHandleShown() const { return m_leftHandleShown; }
    bool rightTrimHandleShown() const { return m_rightHandleShown; }
    // Swipes (from the top view's gesture queue).
    void startSwipe();
    void swipedBy(float amount);
    void beginBallistics();
    void ballisticsAnimation(double value);
    void ballisticsAnimationComplete();
    void cancelSwipeBallisticsOperation();
    void endSwipe();
    bool isCoasting() const;
    float previousSwipeAmount() const;
    float currentScrollerKnobValue() const;
    // Vertical rows.
    int maxTrackCurrentVisible() const;
    int minTrackCurrentVisible() const;
    bool scrollTrackContentUpAndCreateNewTrackIfNeeded(bool create);
    bool scrollTrackContentDownAndCreateNewTrackIfNeeded(bool create);
    bool scrollTrackContentToTrack(int trackID);
    bool scrollTrackContentToDocumentBasedRect(const QRectF &rect) override;
    bool scrollTrackContentToPanZoomTrack();
    // The visible part of the document (document coordinates, y upwards).
    QRectF documentVisibleRect() const;
    QRectF frameForSegmentInScrollersDocumentView(const SegmentPtr &segment) override;
    // SelectionViewDepedentInformation.
    plat::MediaTime snapTimeToTrackViewBoundaries(const plat::MediaTime &time) override;
    plat::MediaTimeRange currentTimeRangeBeingVisualized() override;
    plat::MediaTime currentProjectDuration() override;
    std::shared_ptr<TimelineMapper> timelineMapper() override;
    double verticalScrollerWidth() override { return 0.0; }
    plat::MediaTimeRange visualizationRange() const;
    plat::MediaTimeRange zeroedVisualizationRange();

    // --- Modes and pointer operations (24.103) ------------------------------------------
    // Events carry positions in the track host widget's coordinates.
    void processMouseDown(QMouseEvent *event);
    bool processMouseDragOnTimeline(const QRectF &rect, bool addToExistingSelection, QMouseEvent *event,
                                    plat::ErrorPtr *error = nullptr);
    bool processMouseUp(QMouseEvent *event, plat::ErrorPtr *error = nullptr);
    bool allowSelectionRectangleMode() const;
    void mouseMoved(QMouseEvent *event);
    void uiModeChanged();
    bool shouldShowOtherIndicatorLayer() const;
    // The indicator at the point (in the track host widget); the pointer's
    // current position without one.
    void moveOtherOperationIndicatorLayerIntoPosition(std::optional<QPointF> hostPoint = std::nullopt);
    plat::MediaTime getTimeOfMouseClick(QMouseEvent *event) const;
    bool isMouseInsideTrackView(QMouseEvent *event) const;
    void processMouseScrubbing(const QRectF &rect, bool addToSelection, QMouseEvent *event);
    bool processMouseCreatePanZoom(QMouseEvent *event, plat::ErrorPtr *error = nullptr);
    plat::MediaTime playheadTimeBeforeModeChange() const;
    SegmentPtr segmentBeingCreated() const { return m_segmentBeingCreated; }
    bool allowCreationOfNewSegment() const { return m_allowCreationOfNewSegment; }
    bool splitModeTracking() const { return m_splitTracking; }
    // Container point of a host widget point.
    QPointF containerPointFromHostPoint(const QPointF &hostPoint) const;

    // --- Range selectors and markers (24.104) -------------------------------------------
    void putSelectionViewIntoRippleDeleteRangeMode();
    void putSelectionViewIntoExportRangeMode();
    void setRippleDeleteRangeSelection(const plat::MediaTimeRange &range);
    void setExportRangeSelection(const plat::MediaTimeRange &range);
    void closeRippleDeleteRangeContextInterface();
    void closeExportRangeContextInterface();
    plat::MediaTimeRange lastRippleDeleteRange() const;
    plat::MediaTimeRange lastExportRange() const;
    void updateLastRippleDeleteRangeInCaseOfScroll();
    void processMouseRippleDeleteRange(const QRectF &rect, QMouseEvent *event);
    void processMouseExportRange(const QRectF &rect, QMouseEvent *event);
    std::shared_ptr<SelectionViewControlling> rippleDeleteRangeSelectionController() const { return m_rippleSelector; }
    std::shared_ptr<SelectionViewControlling> exportRangeSelectionController() const { return m_exportSelector; }
    void selectionViewEndedTrim(int handle, const plat::MediaTimeRange &finalTimeRange) override;
    void selectionViewTrackingTrim(int handle, const plat::MediaTime &absoluteTime,
                                   const plat::MediaTimeRange &absoluteTimeRange) override;
    void setupVisualizationLayer();
    void cleanupVisualizationLayer();
    std::shared_ptr<plat::Layer> rangeRootLayer() const { return m_visualizationLayer; }
    std::shared_ptr<RangeMarkerLayer> markerLayerWithName(const QString &name) const;
    std::shared_ptr<TrackMarkerLayer> trackMarkerWithName(const QString &name) const;
    std::vector<std::shared_ptr<TrackMarkerLayer>> allTrackMappings() const;
    void removeTrackVisualization();
    void removeRangeMarkers();
    void removeAllVisualizations();
    int numberOfInsertedMarkers() const { return m_numberOfInsertedMarkers; }
    void setNumberOfInsertedMarkers(int count) { m_numberOfInsertedMarkers = count; }

    // --- TrackGroupSegmentDelegate ----------------------------------------------------
    void trackGroupSegmentLayerAdded(TrackGroupingController &group, const SegmentPtr &segment, const QRectF &frame,
                                     QWidget *within) override;
    void trackGroupSynchronizedLayers(TrackGroupingController &group) override;

    // --- Layer delegate: the playhead and split lines -----------------------------------
    void drawLayer(plat::Layer &layer, QPainter &painter) override;
    bool drawsLayer(const plat::Layer &layer) const override;
    bool layerShouldInheritContentsScale(plat::Layer &layer, double newScale, QWidget *host) override;

    // Undo of the pan/zoom creation (registered on the group's undo manager).
    void undoCreationOfNewSegmentUsingPreviousState(const GroupSegment::UndoSnapshot &state);
    void undoPanZoomAddition(const GroupSegment::UndoSnapshot &state);

private:
    TopLevelTrackViewController(std::shared_ptr<TimelinesContainerInterface> container,
                                SelectionViewControlling::Factory selectors);
    void observeStateChange(const plat::KeyValueChange &change);
    void layoutTrackArea();
    void queueReason(RedrawFlags flags, const char *method, int line);
    void setScrollerFloatValue(double value);
    double scrollerFloatValue() const;
    void setKnobProportion(double proportion);
    double knobProportion() const;
    void setupSelectionViewController(const std::shared_ptr<SelectionViewControlling> &selector);
    void placeContextSelectors();
    void processMouseForSelectionViewController(const std::shared_ptr<SelectionViewControlling> &selector,
                                                const QRectF &rect, QMouseEvent *event);
    void showRangeIn(const std::shared_ptr<SelectionViewControlling> &selector, const plat::MediaTimeRange &range);
    void closeContextSelector(std::shared_ptr<SelectionViewControlling> &selector, plat::MediaTimeRange &lastRange);
    void setDocumentOffset(double visibleY);
    void registerUndoForState(const GroupSegment::UndoSnapshot &state, bool panZoomAddition);
    std::shared_ptr<TopLevelTrackViewController> selfPointer() { return shared_from_this(); }

    // Model references: replaced and read on m_modelSerializer.
    std::shared_ptr<Serializer> m_modelSerializer;
    std::shared_ptr<GroupSegment> m_mediaGroup;
    std::shared_ptr<UserInterfaceState> m_state;
    std::atomic<bool> m_cleanedUp {false};

    std::shared_ptr<TimelinesContainerInterface> m_container;
    SelectionViewControlling::Factory m_selectorFactory;
    mutable std::mutex m_selectorMutex; // leaf: the main selector's pointer
    std::shared_ptr<SelectionViewControlling> m_trimSelector;
    std::shared_ptr<TimelineTrackLineController> m_timelineController;
    std::weak_ptr<SelectionViewFeedback> m_trimFeedback;
    std::weak_ptr<ScrubbingActionNotification> m_scrubbing;
    std::weak_ptr<ContextActionNotifications> m_contextActionNotification;
    QPointer<QWidget> m_primaryWindow;
    SegmentList m_segmentsToScrollTo;

    // Views (main thread).
    QPointer<QWidget> m_view;
    QPointer<TimelineTrackLine> m_ruler;
    QPointer<plat::LayerHostWidget> m_trackHost;
    QPointer<TopLevelTrackView> m_topView;
    std::shared_ptr<TopLevelScrollView> m_scrollView;
    std::shared_ptr<TimelineMediaDropDestination> m_mediaDrop;
    QPointer<BlackBoxView> m_lowerControls;
    QPointer<QWidget> m_toolsView;
    QPointer<QWidget> m_sharingView;
    QPointer<QPushButton> m_playButton;
    QPointer<QPushButton> m_leftZoom;
    QPointer<QPushButton> m_rightZoom;
    QPointer<QSlider> m_zoomTool;
    QPointer<PlayheadView> m_playheadView;
    QPointer<BlackScroller> m_scroller;
    QPointer<QWidget> m_toolsSubview;
    QPointer<QWidget> m_sharingSubview;
    TopLevelTrackViewControllerEvents *m_events = nullptr;

    // Layers (main thread).
    std::shared_ptr<plat::Layer> m_rootLayer;
    std::shared_ptr<plat::Layer> m_scrollLayer;
    std::shared_ptr<plat::Layer> m_playheadLayer;
    std::shared_ptr<plat::Layer> m_indicatorLayer;
    std::shared_ptr<plat::Layer> m_visualizationLayer;
    int m_numberOfInsertedMarkers = 0;
    bool m_leftHandleShown = true;
    bool m_rightHandleShown = true;

    // Modes (main thread; the recorded playhead under m_rangeMutex).
    bool m_allowCreationOfNewSegment = false;
    SegmentPtr m_segmentBeingCreated;
    plat::MediaTime m_maximumNewSegmentDuration = plat::MediaTime::positiveInfinity();
    std::weak_ptr<BasicSegment> m_previousSegmentBeingHoveredOver;
    bool m_splitTracking = false;

    // Ranges.
    mutable std::mutex m_rangeMutex; // leaf
    plat::MediaTimeRange m_lastRippleDeleteRange = plat::MediaTimeRange::invalid(); // guarded by m_rangeMutex
    plat::MediaTimeRange m_lastExportRange = plat::MediaTimeRange::invalid(); // guarded by m_rangeMutex
    plat::MediaTime m_playheadTimeBeforeModeChange = plat::MediaTime::invalid(); // guarded by m_rangeMutex
    std::shared_ptr<SelectionViewControlling> m_rippleSelector;
    std::shared_ptr<SelectionViewControlling> m_exportSelector;

    // Swipes: guarded by the ballistics queue (m_ballisticsSerializer).
    std::shared_ptr<Serializer> m_ballisticsSerializer;
    std::unique_ptr<MovingAverage> m_previousSwipeDeltaAverage;
    std::atomic<float> m_currentScrollerKnobValue {0};
    float m_previousSwipeDelta = 0;
    std::atomic<float> m_previousSwipeAmount {0};
    float m_cumulativeSwipeDelta = 0;
    bool m_havePreviousSwipeAmount = false;
    std::optional<QDateTime> m_ageOfLastSwipeAmount;
    std::shared_ptr<PropertyAnimator> m_ballisticsAnimator; // main thread
    std::shared_ptr<QObject> m_ballisticsTarget; // main thread

    // The scroller's value (0..1) and knob proportion, mirrored into the
    // scroll bar (main thread).
    double m_scrollerValue = 0;
    double m_knobProportion = 1;
    bool m_coasting = false; // guarded by the ballistics queue
    plat::ObservationToken m_resolutionToken;
    bool m_registeredOnRedrawQueue = false;
};
