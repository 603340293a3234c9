#pragma once
// Hears about the segment layers of a track group: made, removed, a
// synchronisation pass done, and a layer's selection look changed. The
// timelines container adopts it and hands the events on to its own delegate.
//
// Threads: called on the main thread.
#include "QLXSharedEditingExport.h"

#include <QtCore/QRectF>

#include <memory>

class BasicSegment;
class QWidget;
class TrackGroupingController;

class QLXSHAREDEDITING_EXPORT TrackGroupSegmentDelegate
{
public:
    virtual ~TrackGroupSegmentDelegate();

    virtual void trackGroupSegmentLayerAdded(TrackGroupingController &controller,
                                             const std::shared_ptr<BasicSegment> &segment, const QRectF &frame,
                                             QWidget *within);
    virtual void trackGroupSegmentLayerRemoved(TrackGroupingController &controller,
                                               const std::shared_ptr<BasicSegment> &segment);
    virtual void trackGroupSynchronizedLayers(TrackGroupingController &controller);
    // frame: the layer's frame in its group's layer; within: the group's view.
    virtual void trackGroupSegmentLayerSelectionChanged(TrackGroupingController &controller,
                                                        const std::shared_ptr<BasicSegment> &segment,
                                                        const QRectF &frame, QWidget *within);
};
