#pragma once
// One track group of the timeline ("editable" or "specials") as its segment
// layers see it: where they read the time mapper, the visible range, the
// width of a segment's end handles, whether the group is the first
// responder, whether thumbnails and waveforms may be refreshed, the painter,
// the group's segment delegate, its view (for the backing scale) and the
// media group whose asset manager holds the caches.
//
// The group's synchronisation of segment layers with the model builds on
// this interface; segment layers keep a weak reference to their group.
//
// Threads: main thread.
#include "QLXSharedEditingExport.h"

#include "Platform/Media/MediaTimeRange.h"

#include <memory>

class BasicSegmentPainter;
class GroupSegment;
class QWidget;
class TimelineMapper;
class TrackGroupSegmentDelegate;

class QLXSHAREDEDITING_EXPORT TrackGroupingController
{
public:
    virtual ~TrackGroupingController();

    virtual std::shared_ptr<TimelineMapper> mapper() const = 0;
    // The time range the timeline shows now.
    virtual plat::MediaTimeRange timeRangeToVisualize() const = 0;
    // Width in points of the grip at each end of a segment.
    virtual int handleWidth() const = 0;
    virtual bool isFirstResponder() const = 0;
    virtual bool canUpdateThumbnails() const = 0;
    virtual bool canUpdateWaveformThumbnails() const = 0;
    virtual std::shared_ptr<BasicSegmentPainter> painter() const = 0;
    virtual std::shared_ptr<TrackGroupSegmentDelegate> segmentDelegate() const = 0;
    // The group's view; null before it is made.
    virtual QWidget *view() const = 0;
    virtual std::shared_ptr<GroupSegment> mediaGroup() const = 0;
};
