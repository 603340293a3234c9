#pragma once
// The gradient-fill look of a segment: the left or right grip of the block.
// It paints the left or right half of a rounded block twice its width, so
// the block's ends stay rounded however narrow the grip. It never animates
// and redraws only when its width turns zero or positive.
//
// Main thread only (layers).
#include "QLXSharedEditingExport.h"

#include "QLXSharedModern/Selection/ScaleAwareLayer.h"

class SegmentLayer;

class QLXSHAREDEDITING_EXPORT SegmentHandleLayer : public ScaleAwareLayer
{
public:
    static std::shared_ptr<SegmentHandleLayer> handleWithName(const QString &name, bool rhs);

    bool isRightHandSideHandle() const { return m_rightHandSide; }
    void setIsRightHandSideHandle(bool rhs) { m_rightHandSide = rhs; }
    // The segment layer above the track layer this handle hangs in.
    SegmentLayer *segmentLayer() const;
    // Redisplays when the width changes between zero and positive.
    void setFrameRedisplayingOnEmptyChange(const QRectF &frame);

    bool drawsLayer(const plat::Layer &layer) const override;
    void drawLayer(plat::Layer &layer, QPainter &painter) override;
    std::optional<plat::AnimationPtr> actionForLayer(plat::Layer &layer, const QString &key) override;

    // Sets up a grip or centre part: nearest magnification, masks to bounds,
    // z position 5.
    static void configureGradientPart(plat::Layer &layer);

private:
    bool m_rightHandSide = false;
};
