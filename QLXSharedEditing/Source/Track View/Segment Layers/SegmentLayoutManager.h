#pragma once
// Lays out the track layer of a segment layer (its waveform and markers
// containers, and the gradient parts of segments drawn with them), and
// decides how many rows a segment has and how tall each is. The timelines
// container makes each track row as tall as the largest row total of its
// segments; the thumbnail placement walks the rows of audio-visual
// segments.
//
// Stateless; the layout runs on the main thread, heightsForSegment on any.
#include "QLXSharedEditingExport.h"

#include "Platform/Layers/LayoutManager.h"
#include "Platform/Media/MediaAssetTrack.h"

#include <QtCore/QPointF>

#include <vector>

class BasicSegment;
class SegmentHandleLayer;
class SegmentLayer;

class QLXSHAREDEDITING_EXPORT SegmentLayoutManager : public plat::LayoutManager
{
public:
    // One row of a segment: height.x is the row's top offset inside the
    // segment, height.y its height (points); track is the media track the
    // row shows (null for segments that are not audio-visual).
    struct Row
    {
        QPointF height;
        plat::MediaAssetTrackPtr track;
    };
    // The rows top to bottom, and the largest row height (0 without rows).
    struct Heights
    {
        double total = 0.0;
        std::vector<Row> tracks;
    };

    static Heights heightsForSegment(const BasicSegment *segment);
    // Appends one row per track, each total / count high, stacked from offset
    // 0 downwards; answers the offset below the last row.
    static float stackTracks(const std::vector<plat::MediaAssetTrackPtr> &tracks, std::vector<Row> &into,
                             double totalTrackHeight);
    // Asset segments show their still thumbnail with a border.
    static bool shouldHaveBorderAroundThumbnail(const BasicSegment &segment);

    void layoutSublayersOfLayer(plat::Layer &layer) override;
    // A handle layer would like the handle width by the segment layer's
    // height; everything else nothing.
    QSizeF preferredSizeOfLayer(plat::Layer &layer) override;
    void invalidateLayoutOfLayer(plat::Layer &layer) override;

    static SegmentHandleLayer *handleLayerFor(plat::Layer &layer);
    // The segment layer a track layer belongs to.
    static SegmentLayer *segmentLayerFor(plat::Layer &layer);

    // The frames of the "center", "left" and "right" gradient parts for a
    // segment layer's bounds and handle width.
    struct GradientFrames
    {
        QRectF center;
        QRectF left;
        QRectF right;
    };
    static GradientFrames gradientFramesFor(const QRectF &segmentBounds, float handleWidth);
};
