#pragma once
// The part of the timeline that holds the tracks: it shares one track layout
// between two track groups, "specials" (the pan/zoom row, on top) and
// "editable" (every other kind, below), answers the layout's row heights,
// feeds added and removed segments into the layout, turns changes of the
// visible range into redraws, decides whether rows may change or grow
// during a drag, hands segment-layer events on, and in the blade mode splits
// segments at the playhead where the user clicks. Its layer ("timelines")
// is the document of the timeline's scroll area.
//
// Threads: main thread, except the state observation (any thread; it only
// queues redraws) and the group notifications (the group's observer queue;
// they only change the layout, which has its own queue).
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/Mapping/TrackMapping.h"
#include "QLXSharedEditing/Source/Model/GroupSegmentNotification.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawFlags.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueueObserver.h"
#include "QLXSharedEditing/Source/Track View/Timeline/TimelineTrackGroup.h"
#include "QLXSharedEditing/Source/Track View/Timeline/TimelinesContainerInterface.h"
#include "Platform/Foundation/KeyValueChange.h"

#include <QtCore/QRectF>
#include <QtGui/QImage>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

class QMouseEvent;
class QWidget;
class TrackLayoutManager;
class TimelineTrackLinePlayheadReceiver;

class QLXSHAREDEDITING_EXPORT TimelinesContainerViewController
    : public TimelinesContainerInterface,
      public TrackMappingDelegate,
      public GroupSegmentNotification,
      public RedrawQueueObserver,
      public TrackGroupSegmentDelegate,
      public std::enable_shared_from_this<TimelinesContainerViewController>
{
public:
    // Registered on the redraw queue for every reason. Groups come from the
    // factory (the default one when empty).
    static std::shared_ptr<TimelinesContainerViewController> create(TimelineTrackGroup::Factory groups = {});
    ~TimelinesContainerViewController() override;

    // --- TimelinesContainerInterface ----------------------------------------------------
    void setUserInterfaceState(const std::shared_ptr<UserInterfaceState> &state) override;
    void setMediaGroup(const std::shared_ptr<GroupSegment> &group) override;
    void setHandlerWhenViewShownForFirstTime(std::function<void()> handler) override;
    void updateUIStateWithViewWidthAndFireHandlerIfRequired() override;
    void initializeDefaultState() override;
    void setSegmentDelegate(const std::weak_ptr<TrackGroupSegmentDelegate> &delegate) override;
    void cleanUp() override;
    std::shared_ptr<plat::Layer> documentLayer() const override { return m_layer; }
    int heightOfAllGroups() const override;
    int minimumHeight() const override { return 3 * 32; }
    std::set<SegmentPtr> segmentsInContainerRect(const QRectF &rect) const override;
    SegmentPtr segmentAtPointInTimelinesContainer(const QPointF &point) const override;
    std::shared_ptr<plat::Layer> findLayerForSegment(const SegmentPtr &segment) const override;
    bool frameForSegment(const SegmentPtr &segment, QRectF *rect,
                         std::shared_ptr<plat::Layer> *relatedLayer) const override;
    void constructSegmentLayersFor(const std::vector<SegmentPtr> &segments,
                                   const std::shared_ptr<plat::Layer> &insertInto,
                                   const std::function<void(const std::shared_ptr<plat::Layer> &)> &handler) override;
    std::shared_ptr<TrackMappingView> editsMappingView() const override;
    std::shared_ptr<TrackMapping> trackMapping() const override;
    void insertNewEmptyTrackAtTop() override;
    void insertNewEmptyTrackAtBottom() override;
    std::shared_ptr<plat::Layer> specialsGroupLayer() const override;

    // --- The rest of the container ------------------------------------------------------
    std::shared_ptr<GroupSegment> mediaGroup() const { return m_mediaGroup.lock(); }
    std::shared_ptr<UserInterfaceState> userInterfaceState() const { return m_state.lock(); }
    std::shared_ptr<TrackLayoutManager> layoutManager() const;
    std::shared_ptr<TimelineTrackGroup> editsGroup() const;
    std::shared_ptr<TimelineTrackGroup> specialsGroup() const;
    std::vector<std::shared_ptr<TimelineTrackGroup>> allGroups() const;
    std::shared_ptr<TrackMappingView> specialsMappingView() const { return m_specialsView; }
    std::shared_ptr<plat::Layer> actionsContainerLayer() const { return m_actionsLayer; }
    int currentResizeOperation() const override;
    bool canWeChangeTracks() const;
    // Rows may be added during a drag: not while a new transition is dragged
    // in, nor while a selected transition has an unselected neighbour.
    bool canWePerformZInsertions(bool draggingNewTransitionSegment = false) const;
    // The top-level controller that rows scroll through and playhead drags
    // go to.
    void setTopLevelController(const std::weak_ptr<TimelineTrackLinePlayheadReceiver> &controller);
    QString dragHintViewHintsRemainingText() const;
    void enableThumbnailGeneration();
    void changedFirstResponder();
    bool mouseIsDown() const { return m_mouseIsDown; }
    // A press in the container (point in the container layer): the blade
    // mode splits there at the playhead (the error of a failed split is
    // presented and also handed back); with the move-playhead key held the
    // playhead goes to the press and follows the pointer until the release.
    // True when the press was taken.
    bool mouseDown(const QPointF &containerPoint, plat::ErrorPtr *error = nullptr) override;
    void mouseUp() override;
    bool isTrackingMouse() const override { return m_trackingMouse; }
    // The pointer of a tracked press: the playhead moves to its x.
    void mouseTrackingEvent(const QPointF &containerPoint, bool pressed) override;
    // Cursor regions of both groups: whether the pointer's cursor follows
    // the end handles, and a rebuild of the regions.
    void setShouldChangeCursorBaseOnWhatItIsOver(bool change);
    void queueUpdateTrackingAreas();
    // The editable then the specials group; a null function does nothing.
    void iterateTrackGroupControllers(
        const std::function<void(const std::shared_ptr<TimelineTrackGroup> &)> &block) const;
    // What the screen shows under a widget (its own window only); a null
    // image when the widget is not on a screen.
    static QImage screenCacheImageForView(QWidget *view);
    bool cleanedUp() const { return m_cleanedUp.load(); }

    // --- Protocols -----------------------------------------------------------------------
    int trackMappingHeightOfMappedTrack(const MappedTrack &track) override;
    // The rows' segments' kinds and media tracks decide.
    bool heightDependsOnlyOnTheRow() const override { return true; }
    void mediaGroupSegmentsAdded(const SegmentList &segments, const std::shared_ptr<GroupSegment> &group,
                                 const RedrawReasonPtr &reason) override;
    void mediaGroupSegmentsRemoved(const SegmentList &segments, const std::shared_ptr<GroupSegment> &group,
                                   const RedrawReasonPtr &reason) override;
    void mediaGroupSegmentZOrderModified(const SegmentList &, const std::shared_ptr<GroupSegment> &,
                                         const RedrawReasonPtr &) override
    {}
    // Lays the groups out again on the main thread (rows may have changed).
    void redrawQueueNotification(const RedrawReasonPtr &reason) override;
    QStringList redrawObserverClassNames() const override;
    void trackGroupSegmentLayerAdded(TrackGroupingController &group, const SegmentPtr &segment, const QRectF &frame,
                                     QWidget *within) override;
    void trackGroupSegmentLayerRemoved(TrackGroupingController &group, const SegmentPtr &segment) override;
    void trackGroupSynchronizedLayers(TrackGroupingController &group) override;
    void trackGroupSegmentLayerSelectionChanged(TrackGroupingController &group, const SegmentPtr &segment,
                                                const QRectF &frame, QWidget *within) override;

    // Stacks the groups' layers: specials on top, edits below, full width.
    // A change of a group's own height animates over 0.25 s; then the end
    // handles' cursor regions are rebuilt.
    void layoutGroups();
    static constexpr double kGroupHeightAnimationSeconds = 0.25;

private:
    explicit TimelinesContainerViewController(TimelineTrackGroup::Factory groups);
    void observeState(const plat::KeyValueChange &change);
    void queueRedrawForChangedMembers(const RedrawReasonPtr &reason, RedrawFlags fallback) const;
    void stopShowingGroup();
    void tearDownGroups();

    TimelineTrackGroup::Factory m_groupFactory;
    std::shared_ptr<plat::Layer> m_layer;
    std::shared_ptr<plat::Layer> m_actionsLayer;
    std::weak_ptr<GroupSegment> m_mediaGroup;
    std::weak_ptr<UserInterfaceState> m_state;
    std::weak_ptr<TrackGroupSegmentDelegate> m_segmentDelegate;
    std::weak_ptr<TimelineTrackLinePlayheadReceiver> m_topLevel;
    mutable std::mutex m_mutex; // leaf: the layout and the groups (read from the group's observer queue)
    std::shared_ptr<TrackLayoutManager> m_layoutManager;
    std::shared_ptr<TimelineTrackGroup> m_editsGroup;
    std::shared_ptr<TimelineTrackGroup> m_specialsGroup;
    std::shared_ptr<TrackMappingView> m_editsView;
    std::shared_ptr<TrackMappingView> m_specialsView;
    std::function<void()> m_firstShowHandler;
    bool m_haveNotifiedOfFirstSizeChange = false;
    QRectF m_lastViewFrame;
    bool m_mouseIsDown = false;
    bool m_trackingMouse = false;
    std::optional<std::pair<int, int>> m_laidOutHeights; // edits, specials at the last layout
    std::atomic<bool> m_cleanedUp {false};
    bool m_registered = false;
};
