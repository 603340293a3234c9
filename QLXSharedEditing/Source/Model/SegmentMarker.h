#pragma once
// A track marker that belongs to a segment: its time is the segment's source
// time, so it moves with the segment and stays on the same picture when the
// segment is trimmed.
//
// Archived under "SegmentMarker" with the track marker's keys and nothing
// more; the segment tells each marker it is theirs after decoding. The
// segment owns its markers; a marker refers to its segment weakly.
//
// Threads: as TrackMarker; the segment reference is set on the editing
// thread before the marker is shared.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/Track View/Timeline Trackline/Markers/TrackMarker.h"

#include "Platform/Foundation/Error.h"

#include <memory>

class BasicSegment;
namespace plat {
class Layer;
}

class QLXSHAREDEDITING_EXPORT SegmentMarker : public TrackMarker
{
public:
    static const QString kClassName; // "SegmentMarker"

    SegmentMarker();
    explicit SegmentMarker(const plat::MediaTime &sourceTime);
    ~SegmentMarker() override;

    // A marker at the segment's source time of t (a time of the segment's
    // group); null with "Cannot construct a segment marker without a
    // segment!" for a null segment, or "Converted time %@ to %@, opps.
    // Error." when t does not map to a valid source time.
    static std::shared_ptr<SegmentMarker> segmentMarkerForTargetTime(const plat::MediaTime &time,
                                                                     const std::shared_ptr<BasicSegment> &segment,
                                                                     plat::ErrorPtr *error = nullptr);

    std::shared_ptr<BasicSegment> segment() const { return m_segment.lock(); }
    // The layer showing the marker now (set by its segment layer; main
    // thread); null when none does.
    std::shared_ptr<plat::Layer> transientLayer() const { return m_transientLayer.lock(); }
    void setTransientLayer(const std::weak_ptr<plat::Layer> &layer) { m_transientLayer = layer; }
    void setSegment(const std::weak_ptr<BasicSegment> &segment) { m_segment = segment; }

    // The marker's place on the timeline (the segment's target time of the
    // stored source time); zero without a segment.
    plat::MediaTime sourceTimeToProjectTime() const;

protected:
    QString markerClassName() const override { return kClassName; }

private:
    std::weak_ptr<BasicSegment> m_segment;
    std::weak_ptr<plat::Layer> m_transientLayer; // main thread
};
