#pragma once
// The gradient-fill look of a segment: the middle of the block between its
// grips, painted square-cornered. It never animates and redraws only when
// its width turns zero or positive.
//
// Main thread only (layers).
#include "QLXSharedEditingExport.h"

#include "QLXSharedModern/Selection/ScaleAwareLayer.h"

class SegmentLayer;

class QLXSHAREDEDITING_EXPORT SegmentCenterLayer : public ScaleAwareLayer
{
public:
    static std::shared_ptr<SegmentCenterLayer> centerWithName(const QString &name);

    bool drawRoundedCorners() const { return m_drawRoundedCorners; }
    void setDrawRoundedCorners(bool rounded) { m_drawRoundedCorners = rounded; }
    SegmentLayer *segmentLayer() const;
    void setFrameRedisplayingOnEmptyChange(const QRectF &frame);

    bool drawsLayer(const plat::Layer &layer) const override;
    void drawLayer(plat::Layer &layer, QPainter &painter) override;
    std::optional<plat::AnimationPtr> actionForLayer(plat::Layer &layer, const QString &key) override;

private:
    bool m_drawRoundedCorners = false;
};
