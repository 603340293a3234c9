#include "QLXSharedEditing/Source/Track Grouping/TrackGroupSegmentDelegate.h"

TrackGroupSegmentDelegate::~TrackGroupSegmentDelegate() = default;

void TrackGroupSegmentDelegate::trackGroupSegmentLayerAdded(TrackGroupingController &,
                                                            const std::shared_ptr<BasicSegment> &, const QRectF &,
                                                            QWidget *)
{}

void TrackGroupSegmentDelegate::trackGroupSegmentLayerRemoved(TrackGroupingController &,
                                                              const std::shared_ptr<BasicSegment> &)
{}

void TrackGroupSegmentDelegate::trackGroupSynchronizedLayers(TrackGroupingController &) {}

void TrackGroupSegmentDelegate::trackGroupSegmentLayerSelectionChanged(TrackGroupingController &,
                                                                       const std::shared_ptr<BasicSegment> &,
                                                                       const QRectF &, QWidget *)
{}
