#pragma once
// One track group ("editable" or "specials") as the timelines container
// uses it: its layer in the container, its height, its window onto the
// rows, its segment layers and their hit tests, row insertion and tear-down.
// The groups themselves are made by the process-wide group maker: the track
// group controller unless another maker was set.
//
// Threads: main thread.
#include "QLXSharedEditingExport.h"

#include "Platform/Layers/Layer.h"

#include <QtCore/QRectF>
#include <QtGui/QColor>

#include <functional>
#include <optional>
#include <memory>
#include <set>
#include <vector>

class BasicSegment;
class GroupSegment;
class QMouseEvent;
class SegmentColor;
class TimelinesContainerViewController;
class TimelineMapper;
class TrackLayoutManager;
class TrackMappingView;
class TrackGroupSegmentDelegate;
class UserInterfaceState;

class QLXSHAREDEDITING_EXPORT TimelineTrackGroup
{
public:
    using SegmentPtr = std::shared_ptr<BasicSegment>;
    struct Setup
    {
        std::shared_ptr<GroupSegment> group;
        std::shared_ptr<UserInterfaceState> state;
        std::shared_ptr<TrackLayoutManager> layoutManager;
        std::shared_ptr<TrackMappingView> mappingView;
        QString name;
        std::optional<QColor> background;
        // The group's background look (none: no background layer).
        std::shared_ptr<SegmentColor> backgroundColour;
        // The container, which holds the segments' actions layer.
        std::weak_ptr<TimelinesContainerViewController> container;
    };
    using Factory = std::function<std::shared_ptr<TimelineTrackGroup>(const Setup &setup)>;

    virtual ~TimelineTrackGroup();

    virtual QString name() const = 0;
    // The group's view layer (the container names it and stacks it).
    virtual std::shared_ptr<plat::Layer> layer() const = 0;
    virtual int heightInPixels() const = 0;
    virtual std::shared_ptr<TrackMappingView> mappingView() const = 0;
    virtual std::shared_ptr<plat::Layer> layerForSegment(const SegmentPtr &segment) const = 0;
    // Segments whose layers meet the rectangle, given in the layer's space.
    virtual std::set<SegmentPtr> segmentsIntersectingContainerRect(const QRectF &rect,
                                                                   const plat::Layer &containerLayer) const = 0;
    virtual void insertNewEmptyTrackAtTop() = 0;
    virtual void insertNewEmptyTrackAtBottom() = 0;
    // 0 none, 1 left edge, 2 right edge.
    virtual int currentResizeOperation() const = 0;
    virtual void changedFirstResponder() = 0;
    // A segment drag through the timeline starts and stops (the handles'
    // cursor regions are held off meanwhile); the event may be null.
    virtual void startedDragEventVia(const QMouseEvent *event);
    virtual void stoppedDragEventVia(const QMouseEvent *event);
    // The cursor regions over the segments' end handles: whether the
    // cursor follows them, and a rebuild after the group moved or resized.
    virtual void setSetCursorBasedOnWhatItIsOver(bool set) { (void)set; }
    virtual void queueUpdateOfTrackingAreas() {}
    virtual void setMapper(const std::shared_ptr<TimelineMapper> &mapper) = 0;
    virtual void setSegmentDelegate(const std::weak_ptr<TrackGroupSegmentDelegate> &delegate) = 0;
    virtual void setCanUpdateThumbnails(bool can) = 0;
    virtual void setCanUpdateWaveformThumbnails(bool can) = 0;
    virtual void constructSegmentLayersFor(
        const std::vector<SegmentPtr> &segments, const std::shared_ptr<plat::Layer> &insertInto, double base,
        double yOffset, const std::function<void(const std::shared_ptr<plat::Layer> &)> &handler) = 0;
    // Lets go of the media group (nil) and of its layers.
    virtual void setMediaGroup(const std::shared_ptr<GroupSegment> &group) = 0;
    virtual void cleanUp() = 0;

    static Factory defaultFactory();
    static void setDefaultFactory(Factory factory);
};
