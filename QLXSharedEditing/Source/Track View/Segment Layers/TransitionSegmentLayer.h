#pragma once
// The timeline layer of a transition: a flat, square-cornered strip above
// the segment layers (z 15), drawn as a dark triangle rising towards its
// right edge. Its edges are pulled in by the border width where the
// transition has no from- (left) or no to-segment (right), and by the same
// width at top and bottom. The layer of a transition being dragged in from
// outside the timeline shows only once the drag has moved it; while such a
// transition has no place to land, its drop outline stays under the pointer.
//
// Main thread only (layers), as its base.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/Track View/Segment Layers/SegmentLayer.h"

class TransitionSegment;

class QLXSHAREDEDITING_EXPORT TransitionSegmentLayer : public SegmentLayer
{
public:
    // The segment when it is a transition, else null.
    std::shared_ptr<TransitionSegment> transitionSegment() const;

    int defaultLayerZPosition() const override { return 15; }
    bool showDraggedSegmentTarget() const override { return true; }
    float trackCornerRadius() const override { return 0.0f; }
    float trackBorderWidth() const override { return 2.0f; }
    // The same with or without the keyboard focus.
    float trackSelectedBorderWidth() const override { return 2.0f; }
    float dragTargetBorderWidth() const override { return 2.0f; }
    bool showShadow() const override { return false; }
    QRectF dragTargetFrame() const override;

    void setFrame(const QRectF &frame, const RedrawReasonPtr &reason) override;
    using SegmentLayer::setFrame;

    // The track layer's picture.
    bool drawsLayer(const plat::Layer &layer) const override;
    void drawLayer(plat::Layer &layer, QPainter &painter) override;
};
