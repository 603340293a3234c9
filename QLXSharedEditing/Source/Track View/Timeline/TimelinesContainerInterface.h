#pragma once
// What the timeline controller asks of the container of the two track
// groups: binding, the first-show handler, the segments and layers under a
// rectangle or a point, the edits group's rows for vertical scrolling, and
// tear-down. The container lays its layer tree into the controller's track
// area (documentLayer).
//
// Threads: main thread.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/Track Grouping/TrackGroupSegmentDelegate.h"

#include "Platform/Layers/Layer.h"

#include <QtCore/QRectF>

#include <functional>
#include <memory>
#include <set>
#include <vector>

class BasicSegment;
class GroupSegment;
class TrackMapping;
class TrackMappingView;
class UserInterfaceState;

class QLXSHAREDEDITING_EXPORT TimelinesContainerInterface
{
public:
    using SegmentPtr = std::shared_ptr<BasicSegment>;

    virtual ~TimelinesContainerInterface();

    virtual void setUserInterfaceState(const std::shared_ptr<UserInterfaceState> &state) = 0;
    virtual void setMediaGroup(const std::shared_ptr<GroupSegment> &group) = 0;
    virtual void setHandlerWhenViewShownForFirstTime(std::function<void()> handler) = 0;
    virtual void updateUIStateWithViewWidthAndFireHandlerIfRequired() = 0;
    virtual void initializeDefaultState() = 0;
    virtual void setSegmentDelegate(const std::weak_ptr<TrackGroupSegmentDelegate> &delegate) = 0;
    virtual void cleanUp() = 0;

    // The container's layer ("timelines"): the scroll area's document.
    virtual std::shared_ptr<plat::Layer> documentLayer() const = 0;
    virtual int heightOfAllGroups() const = 0;
    virtual int minimumHeight() const = 0;

    // Rectangles and points in the container layer's coordinates.
    virtual std::set<SegmentPtr> segmentsInContainerRect(const QRectF &rect) const = 0;
    virtual SegmentPtr segmentAtPointInTimelinesContainer(const QPointF &point) const = 0;
    virtual std::shared_ptr<plat::Layer> findLayerForSegment(const SegmentPtr &segment) const = 0;
    // The segment layer's frame and the layer of the group that holds it.
    virtual bool frameForSegment(const SegmentPtr &segment, QRectF *rect,
                                 std::shared_ptr<plat::Layer> *relatedLayer) const = 0;
    virtual void constructSegmentLayersFor(
        const std::vector<SegmentPtr> &segments, const std::shared_ptr<plat::Layer> &insertInto,
        const std::function<void(const std::shared_ptr<plat::Layer> &)> &handler) = 0;

    // The edits group's window onto the rows, the rows themselves, and row
    // insertion at either end of the edits group.
    virtual std::shared_ptr<TrackMappingView> editsMappingView() const = 0;
    virtual std::shared_ptr<TrackMapping> trackMapping() const = 0;
    virtual void insertNewEmptyTrackAtTop() = 0;
    virtual void insertNewEmptyTrackAtBottom() = 0;
    // A press and its release in the track area (point in the container
    // layer). The container takes the press (true) in the blade mode, which
    // splits there at the playhead, and while the move-playhead key is held,
    // when the playhead follows the pointer from the press to the release
    // (mouseTrackingEvent); otherwise the press goes on to the top view.
    virtual bool mouseDown(const QPointF &containerPoint, plat::ErrorPtr *error = nullptr) = 0;
    virtual void mouseUp() = 0;
    // While a press of the container tracks the playhead: the pointer at a
    // point of the container layer, still pressed or released.
    virtual bool isTrackingMouse() const { return false; }
    virtual void mouseTrackingEvent(const QPointF &containerPoint, bool pressed)
    {
        (void)containerPoint;
        (void)pressed;
    }
    // The layer of the specials (pan/zoom) group.
    virtual std::shared_ptr<plat::Layer> specialsGroupLayer() const = 0;
    // The end-handle operation of the groups under the pointer: 0 none, 1
    // left edge, 2 right edge.
    virtual int currentResizeOperation() const { return 0; }
};
