#pragma once
// The gradient-fill look of a segment: the left or right grip of the block.
// It paints the left or right half of a rounded block twice its width, so
// the block's ends stay rounded however narrow the grip.
//
// Main thread only (layers).
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/Track View/Segment Layers/SegmentGradientPartLayer.h"

class QLXSHAREDEDITING_EXPORT SegmentHandleLayer : public SegmentGradientPartLayer
{
public:
    static std::shared_ptr<SegmentHandleLayer> handleWithName(const QString &name, bool rhs);

    bool isRightHandSideHandle() const { return m_rightHandSide; }
    void setIsRightHandSideHandle(bool rhs) { m_rightHandSide = rhs; }

    void drawLayer(plat::Layer &layer, QPainter &painter) override;

private:
    bool m_rightHandSide = false;
};
