#pragma once
// The gradient-fill look of a segment: the middle of the block between its
// grips, painted square-cornered.
//
// Main thread only (layers).
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/Track View/Segment Layers/SegmentGradientPartLayer.h"

class QLXSHAREDEDITING_EXPORT SegmentCenterLayer : public SegmentGradientPartLayer
{
public:
    static std::shared_ptr<SegmentCenterLayer> centerWithName(const QString &name);

    bool drawRoundedCorners() const { return m_drawRoundedCorners; }
    void setDrawRoundedCorners(bool rounded) { m_drawRoundedCorners = rounded; }

    void drawLayer(plat::Layer &layer, QPainter &painter) override;

private:
    bool m_drawRoundedCorners = false;
};
