#pragma once
// A part of a segment's gradient-fill look (a grip or the middle): it hangs
// in the segment's track layer, never animates and redraws only when its
// width turns zero or positive.
//
// Main thread only (layers).
#include "QLXSharedEditingExport.h"

#include "QLXSharedModern/Selection/ScaleAwareLayer.h"

#include <memory>

class BasicSegmentPainter;
class SegmentLayer;
class TrackGroupingController;

class QLXSHAREDEDITING_EXPORT SegmentGradientPartLayer : public ScaleAwareLayer
{
public:
    // The segment layer above the track layer this part hangs in.
    SegmentLayer *segmentLayer() const;
    // Redisplays when the width changes between zero and positive.
    void setFrameRedisplayingOnEmptyChange(const QRectF &frame);

    bool drawsLayer(const plat::Layer &layer) const override;
    std::optional<plat::AnimationPtr> actionForLayer(plat::Layer &layer, const QString &key) override;

    // Sets up a grip or centre part: nearest magnification, masks to bounds,
    // z position 5.
    static void configureGradientPart(plat::Layer &layer);

protected:
    // What a part paints with: its segment layer (with a segment), that
    // layer's controller and the controller's painter; all empty when one
    // is missing.
    struct PaintingContext
    {
        SegmentLayer *segmentLayer = nullptr;
        std::shared_ptr<TrackGroupingController> controller;
        std::shared_ptr<BasicSegmentPainter> painter;
    };
    PaintingContext paintingContext() const;
};
