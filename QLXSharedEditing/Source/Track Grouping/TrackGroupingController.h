#pragma once
// One track group of the timeline ("editable" or "specials"). It keeps one
// SegmentLayer per segment of its media group that its track mapping view
// admits, that lies on one of the view's tracks and whose target range meets
// the visible range; places each layer from the time mapper horizontally and
// from the group's rows vertically; and brings the layers in line with the
// model on every redraw delivery. It answers the geometry questions of drags
// and snapping (the track under a point, with hysteresis between rows of
// different heights), makes snapshot layers for drag images, and tells its
// segment delegate (the container) which layers came and went.
//
// The group's view is a layer (the group layer) inside the timeline's one
// layer tree; "group-local" points are that layer's own (y up), "window"
// points are those of the widget that shows the tree (y down).
//
// Trim handles: a cursor region over each end of every shown segment (an
// owner, a shared record of the segment and a rectangle), hit-tested on
// every pointer move over the widget and again at every press, so the
// pointer turns into the left-right resize cursor over a handle and
// currentResizeOperation tells which end a press began on. The regions are
// rebuilt after every pass, at most three rebuilds pending, and not while a
// range selection or a segment drag runs; a rebuild takes the segments where
// the pass placed them unless something else asked for it since.
//
// Segment-layer test doubles derive from this class through its protected
// default constructor and replace the virtual accessors.
//
// Threads: main thread, except redrawQueueNotification (any thread: it only
// reads the reason and continues on the main queue) and the selection-drag
// notifications (hop to the main queue). No locks.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/Mapping/TrackMapping.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueueObserver.h"
#include "QLXSharedEditing/Source/Snapping/TimelineSnapper.h"
#include "QLXSharedEditing/Source/Track View/Timeline/TimelineTrackGroup.h"

#include "Platform/Foundation/ObservationToken.h"
#include "Platform/Layers/LayerDelegate.h"
#include "Platform/Media/MediaTimeRange.h"

#include <QtCore/QPointer>
#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtGui/QCursor>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class AccumulatingReason;
class BasicSegmentPainter;
class GroupSegment;
class QWidget;
class SegmentColor;
class SegmentLayer;
class TimelineMapper;
class TimelinesContainerViewController;
class TrackGroupSegmentDelegate;
class TrackLayoutManager;
class TrackMappingView;
class UserInterfaceState;

// What the two handle regions of one segment share.
struct QLXSHAREDEDITING_EXPORT TrackGroupTrackingInfo
{
    std::shared_ptr<BasicSegment> segment; // "segment"
    plat::MediaTimeRange originalTimeRange; // "range": the segment's target range when the regions were made
    std::optional<QRectF> leftHandleRect; // "leftHandleRect", group-local; only when its region was added
    std::optional<QRectF> rightHandleRect; // "rightHandleRect"
    std::size_t memberPlace = 0; // the segment's place in its group's member list then
};

// A cursor region: a rectangle of the group layer over one handle.
struct QLXSHAREDEDITING_EXPORT TrackGroupTrackingArea
{
    QRectF rect;
    bool leftHandle = true;
    std::shared_ptr<TrackGroupTrackingInfo> info;
};

class QLXSHAREDEDITING_EXPORT TrackGroupingController : public TimelineTrackGroup,
                                                        public RedrawQueueObserver,
                                                        public plat::LayerDelegate,
                                                        public std::enable_shared_from_this<TrackGroupingController>
{
public:
    using SegmentList = std::vector<SegmentPtr>;
    // Segment, draw rectangle, snapped rectangle, event rectangle (group-local).
    using SegmentVisitor = std::function<void(const SegmentPtr &, const QRectF &, const QRectF &, const QRectF &)>;

    static const QString kBadArgumentException; // "BadArgument"
    static const QString kStateErrorException; // "StateError"
    static constexpr double kRowChangeAnimationSeconds = 0.25;
    static constexpr int kMaximumPendingTrackingAreaOperations = 3;

    // Made, its view loaded and registered on the default redraw queue (every
    // flag but playhead moves, scene renders and audio changes). A null media
    // group or timeline state raises "BadArgument".
    static std::shared_ptr<TrackGroupingController> create(const Setup &setup);
    // The group maker the timelines container uses by default.
    static Factory factory();
    ~TrackGroupingController() override;

    // --- What segment layers read -----------------------------------------
    virtual std::shared_ptr<TimelineMapper> mapper() const;
    // The timeline state's visible range (the all-zero range without one).
    virtual plat::MediaTimeRange timeRangeToVisualize() const;
    // Width in points of the grip at each end of a segment.
    virtual int handleWidth() const;
    virtual bool isFirstResponder() const;
    virtual bool canUpdateThumbnails() const;
    virtual bool canUpdateWaveformThumbnails() const;
    virtual std::shared_ptr<BasicSegmentPainter> painter() const;
    virtual std::shared_ptr<TrackGroupSegmentDelegate> segmentDelegate() const;
    // The widget that shows the group layer's tree; null while not shown.
    virtual QWidget *view() const;
    // The layer inside the group layer that holds the shown segment layers.
    // Its x is where time zero lies in the group layer, and the frames of
    // its segment layers are the timeline's content pixels (the mapper's
    // pixels of a range that starts at time zero): a scroll moves this
    // layer alone. Null in test doubles.
    std::shared_ptr<plat::Layer> segmentsLayer() const { return m_segmentsLayer; }
    virtual std::shared_ptr<GroupSegment> mediaGroup() const;

    // --- TimelineTrackGroup --------------------------------------------------------
    QString name() const override { return m_name; }
    std::shared_ptr<plat::Layer> layer() const override { return m_layer; }
    int heightInPixels() const override;
    std::shared_ptr<TrackMappingView> mappingView() const override { return m_mappingView; }
    std::shared_ptr<plat::Layer> layerForSegment(const SegmentPtr &segment) const override;
    std::set<SegmentPtr> segmentsIntersectingContainerRect(const QRectF &rect,
                                                           const plat::Layer &containerLayer) const override;
    void insertNewEmptyTrackAtTop() override;
    void insertNewEmptyTrackAtBottom() override;
    int currentResizeOperation() const override { return m_currentResizeOperation; }
    void changedFirstResponder() override;
    void setMapper(const std::shared_ptr<TimelineMapper> &mapper) override;
    void setSegmentDelegate(const std::weak_ptr<TrackGroupSegmentDelegate> &delegate) override;
    void setCanUpdateThumbnails(bool can) override;
    void setCanUpdateWaveformThumbnails(bool can) override;
    // Snapshot layers of the visited segments, added to insertInto.
    void constructSegmentLayersFor(const std::vector<SegmentPtr> &segments,
                                   const std::shared_ptr<plat::Layer> &insertInto, double base, double yOffset,
                                   const std::function<void(const std::shared_ptr<plat::Layer> &)> &handler) override;
    // A null group removes every segment layer (telling the delegate).
    void setMediaGroup(const std::shared_ptr<GroupSegment> &group) override;
    void cleanUp() override;

    // --- Properties -------------------------------------------------------------------
    std::shared_ptr<UserInterfaceState> userInterfaceState() const { return m_state.lock(); }
    std::shared_ptr<TrackLayoutManager> trackLayoutManager() const { return m_layoutManager.lock(); }
    std::shared_ptr<TrackMapping> trackMapping() const;
    std::shared_ptr<SegmentColor> backgroundColour() const { return m_backgroundColour; }
    std::shared_ptr<TimelinesContainerViewController> timelinesViewController() const { return m_container.lock(); }
    bool projectReadyToVisualize() const { return m_projectReadyToVisualize; }
    bool anchorSegmentsToRightHandSide() const { return m_anchorSegmentsToRightHandSide; }
    // Anchors the selected segments' thumbnails to their right ends (drags).
    void setAnchorSegmentsToRightHandSide(bool anchor);
    int dragHandleWidth() const { return m_dragHandleWidth; }
    int maximumHeight() const { return m_maximumHeight; }
    bool performingRedraw() const { return m_performingRedraw; }
    int updateCount() const { return m_updateCount; }
    // The segment layers this group shows now, by segment uid.
    std::vector<std::shared_ptr<SegmentLayer>> segmentLayers() const;

    // --- Redraw -------------------------------------------------------------------------
    void redrawQueueNotification(const RedrawReasonPtr &reason) override;
    QStringList redrawObserverClassNames() const override;
    // One synchronisation pass (skipped and accumulated while one runs).
    void synchronizeSegmentsWithReason(const RedrawReasonPtr &reason, bool animate);

    // --- Iteration ------------------------------------------------------------------
    // Raises "StateError" without a mapper (when there is anything to visit).
    void iterateSegments(const SegmentList &segments, const SegmentVisitor &visitor) const;
    void iterateMappedTracksFromMinToMax(const std::function<void(const TrackMapping::TrackPtr &, int)> &block) const;
    void iterateVisibleMappedTracks(const std::function<void(const TrackMapping::TrackPtr &, int)> &block) const;

    // --- Geometry -----------------------------------------------------------------------
    bool isAllowedType(const SegmentPtr &segment) const;
    QRectF drawRectForSegment(const SegmentPtr &segment, int height, bool eventRectOnly) const;
    int groupLocalPixelStartOfTrackForZOrder(int zOrder) const;
    int heightOfZOrder(int zOrder) const;
    TrackRange groupLocalTrackRangeOfTrackForZOrder(int zOrder) const;
    qint64 groupLocalVerticalCenterOfTrackWithZOrder(qint64 zOrder) const;
    QPointF convertWindowPointToLocalCoordinates(const QPointF &point) const;
    QPointF convertLocalPointToWindowCoordinates(const QPointF &point) const;

    // --- Hit tests ------------------------------------------------------------------
    std::optional<SnapInfo> zOrderOfPoint(const QPointF &windowPoint) const;
    std::optional<SnapInfo> zOrderOfPoint(const QPointF &windowPoint, std::optional<SnapInfo> current) const;
    bool pointInWindowCoordinates(const QPointF &windowPoint, const TrackRange &range) const;

    // --- Trim handles and cursor -----------------------------------------------
    bool setCursorBasedOnWhatItIsOver() const { return m_setCursorBasedOnWhatItIsOver; }
    void setSetCursorBasedOnWhatItIsOver(bool set) override { m_setCursorBasedOnWhatItIsOver = set; }
    bool needToResetMouseCursor() const { return m_needToResetMouseCursor; }
    void setNeedToResetMouseCursor(bool reset) { m_needToResetMouseCursor = reset; }
    bool allowedToCreateTrackingAreasAtTheMoment() const { return m_allowedToCreateTrackingAreas; }
    int pendingTrackingAreaOperations() const { return m_pendingAreaOperations.load(); }
    const std::vector<TrackGroupTrackingArea> &trackingAreas() const { return m_trackingAreas; }
    // The cursor the regions chose last (the widget shows it too).
    Qt::CursorShape currentCursorShape() const { return m_cursorShape; }

    // Asks for a rebuild of the regions (dropped while not allowed or while
    // three operations wait).
    void queueUpdateOfTrackingAreas() override;
    void recreateTrackingAreas();
    // The segment's place in the group's members keeps the regions in the
    // group's order.
    std::shared_ptr<TrackGroupTrackingInfo> recreateTrackingAreaForSegment(const SegmentPtr &segment,
                                                                           const QRectF &rect,
                                                                           std::size_t memberPlace = 0);
    // Queues the removal of every region after what waits.
    void removeTrackingAreas();
    void removeTrackingAreasNow();
    int trackingAreasHash() const;

    QRectF dragHandleRectIn(const QRectF &rect, bool leftSide) const;
    static QRectF reduceHandle(const QRectF &handle, const QRectF &other);
    bool isAnyOfRectVisibleInView(const QRectF &rect) const;
    bool smartAddTrackingArea(const QRectF &rect, bool leftHandle, const std::shared_ptr<TrackGroupTrackingInfo> &info);

    // A window point entering a region (info) or empty timeline (null):
    // chooses the cursor and currentResizeOperation; true when one was set.
    bool handleMouseEnteredAt(const QPointF &windowPoint, const std::shared_ptr<TrackGroupTrackingInfo> &info);
    // 1 over the info's left handle, 2 over its right, else 0.
    int areaOverMouseAsDragType(const QPointF &windowPoint, const TrackGroupTrackingInfo &info) const;
    void mouseEntered(const QPointF &windowPoint, const std::shared_ptr<TrackGroupTrackingInfo> &info);
    void mouseExited(const QPointF &windowPoint, const std::shared_ptr<TrackGroupTrackingInfo> &info);
    // The pointer moved (or was pressed) at a window point: the regions are
    // hit-tested and the cursor follows. A press always decides afresh.
    void pointerMovedTo(const QPointF &windowPoint, bool press = false);
    // The region under a window point, or null.
    const TrackGroupTrackingArea *trackingAreaAt(const QPointF &windowPoint) const;

    void selectionViewStartedDragging();
    void selectionViewEndedDragging();
    // The event is not used.
    void startedDragEventVia(const QMouseEvent *event) override;
    void stoppedDragEventVia(const QMouseEvent *event) override;

    // plat::LayerDelegate: the "background" layer's gradient.
    void drawLayer(plat::Layer &layer, QPainter &painter) override;
    bool drawsLayer(const plat::Layer &layer) const override;
    // The group layer's layout: notices a change of its size.
    bool layoutSublayersOfLayer(plat::Layer &layer) override;
    // The group layer's size changed.
    void groupSizeChanged();

protected:
    // For test doubles of what segment layers read: no view, no model.
    TrackGroupingController();

private:
    explicit TrackGroupingController(const Setup &setup);
    void loadView();
    void attachCursorTracker();
    void removeSegmentLayer(const std::shared_ptr<SegmentLayer> &layer);
    // The layer shown for the segment in the group (its segments layer or,
    // while dragged, the root), or null.
    std::shared_ptr<SegmentLayer> shownLayerOf(const SegmentPtr &segment, const plat::LayerPtr &root) const;
    // The segment's layer for a pass: the shown one, a kept one or a new one
    // (added to created), placed at the pass's rectangles.
    std::shared_ptr<SegmentLayer> placeSegmentLayer(const SegmentPtr &segment, const QRectF &drawRect,
                                                    const QRectF &snappedRect, const RedrawReasonPtr &reason,
                                                    bool animate, const plat::LayerPtr &root,
                                                    std::optional<double> &newLayerScale,
                                                    std::vector<std::shared_ptr<SegmentLayer>> &created);
    // Adds a pass's new layers to the segments layer and tells the delegate.
    void addCreatedLayers(const std::vector<std::shared_ptr<SegmentLayer>> &created);
    // A pass whose only change is a scroll since the last pass (nor did a
    // member change since): the
    // segments layer moves, and only the segments near the old or new
    // edges of the visible range (entering, leaving or cut by an edge) are
    // placed, made or dropped. False, having changed nothing, when the
    // whole pass must run.
    bool synchronizeScroll(const RedrawReasonPtr &reason, bool animate);
    // Moves the cursor regions of a scroll by dx and makes those of the
    // segments it placed again (their view rectangles).
    // Segment, draw rectangle, snapped rectangle (group-local), place in the
    // group's member list.
    using PlacedSegmentVisitor = std::function<void(const SegmentPtr &, const QRectF &, const QRectF &, std::size_t)>;
    // iterateSegments over segments listed with their member places
    // (memberPlaces alongside; a segment beyond it gets 0).
    void iterateSegmentsWithPlaces(const SegmentList &segments, const std::vector<std::size_t> &memberPlaces,
                                   const PlacedSegmentVisitor &visitor) const;
    struct PlacedSegment
    {
        SegmentPtr segment;
        QRectF rect; // group-local
        std::size_t memberPlace = 0;
    };
    void scrollTrackingAreas(double dx, const std::unordered_set<const BasicSegment *> &replaced,
                             std::vector<PlacedSegment> placed);
    // Keeps a layer the pass took out of view for its segment's return.
    void keepLayer(const std::shared_ptr<SegmentLayer> &layer);
    // The kept layer of the segment, readied to be shown again, when it
    // still shows that segment object as a new layer would; null otherwise
    // (a kept layer that cannot return is let go). The scale a new layer
    // takes is worked out on first need.
    std::shared_ptr<SegmentLayer> takeKeptLayer(const SegmentPtr &segment, std::optional<double> &scale);
    // Lets go of kept layers whose segments left the group, then of the
    // longest kept beyond the bound.
    void trimKeptLayers(const std::shared_ptr<GroupSegment> &group, bool membersMayHaveChanged = true);
    void queueReason(quint64 flags, const char *method, int line) const;
    QPointF pointerInWindow() const;
    void applyCursor(Qt::CursorShape shape);
    // The segments a rebuild of the regions visits with their draw
    // rectangles: the last pass's places when they still hold, else mapped
    // anew.
    void visitSegmentsForTrackingAreas(
        const std::function<void(const SegmentPtr &, const QRectF &, std::size_t)> &visit) const;

    QString m_name;
    std::weak_ptr<GroupSegment> m_mediaGroup;
    std::weak_ptr<UserInterfaceState> m_state;
    std::weak_ptr<TrackLayoutManager> m_layoutManager;
    std::shared_ptr<TrackMappingView> m_mappingView;
    std::shared_ptr<SegmentColor> m_backgroundColour;
    std::weak_ptr<TimelinesContainerViewController> m_container;
    std::shared_ptr<TimelineMapper> m_mapper;
    std::shared_ptr<BasicSegmentPainter> m_painter;
    std::weak_ptr<TrackGroupSegmentDelegate> m_segmentDelegate;
    std::shared_ptr<plat::Layer> m_layer;
    std::shared_ptr<plat::Layer> m_backgroundLayer;
    std::shared_ptr<plat::Layer> m_segmentsLayer;
    // Where the last pass put the segments layer (its x in the group
    // layer), and whether that pass may be followed by a scroll alone: it
    // ran to its end over the group it was given.
    double m_segmentsOffset = 0;
    bool m_passScrollable = false;
    // The group's member change count the last pass read the members at.
    quint64 m_passMemberChanges = 0;
    std::unordered_map<QString, std::shared_ptr<SegmentLayer>> m_segmentLayers;
    // Layers of segments that left the visible range, by segment uid, with
    // the pass that took them out, kept to show the same segments again when
    // they come back (a scroll back and forth): at most as many as the group
    // has shown at once since the zoom level last changed, or
    // kMinimumKeptLayers.
    static constexpr std::size_t kMinimumKeptLayers = 128;
    struct KeptLayer
    {
        std::shared_ptr<SegmentLayer> layer;
        int takenInPass = 0;
    };
    std::unordered_map<QString, KeptLayer> m_keptLayers;
    std::size_t m_mostShownAtOnce = 0;
    plat::MediaTime m_mostShownDuration;
    QSizeF m_lastLaidOutSize;

    bool m_projectReadyToVisualize = false;
    bool m_canUpdateThumbnails = false;
    bool m_canUpdateWaveformThumbnails = false;
    bool m_anchorSegmentsToRightHandSide = false;
    int m_handleWidth = 0;
    int m_dragHandleWidth = 10;
    int m_maximumHeight = -1;
    bool m_performingRedraw = false;
    std::shared_ptr<AccumulatingReason> m_accumulatedReason;
    int m_updateCount = 0;
    bool m_registered = false;

    std::atomic<bool> m_setCursorBasedOnWhatItIsOver {true};
    std::atomic<bool> m_needToResetMouseCursor {false};
    bool m_allowedToCreateTrackingAreas = true;
    int m_currentResizeOperation = 0;
    std::atomic<int> m_pendingAreaOperations {0};
    std::vector<TrackGroupTrackingArea> m_trackingAreas;
    // The regions are those a rebuild would make now (a rebuild made them
    // and only scrolls moved them since).
    bool m_trackingAreasCurrent = false;
    // Where the last pass placed the segments of the visible range (group
    // order), the range and view width it mapped them with, and whether a
    // rebuild of the regions may take them (nothing else asked for one since).
    std::vector<PlacedSegment> m_passPlaces;
    plat::MediaTimeRange m_passRange;
    int m_passViewWidth = 0;
    bool m_passPlacesFresh = false;
    std::shared_ptr<TrackGroupTrackingInfo> m_infoUnderPointer;
    Qt::CursorShape m_cursorShape = Qt::ArrowCursor;
    QPointer<QObject> m_cursorTracker;
    std::vector<plat::ObservationToken> m_observations;
};
