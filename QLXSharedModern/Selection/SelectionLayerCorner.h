#pragma once
// One handle of a SelectionLayer: a green ring on a black ring, or a small
// grey dot with a white rim. Its size and position are set by the
// selection layer; it redraws when its bounds change.
//
// Main thread only (a layer).
#include "QLXSharedModernExport.h"

#include "Platform/Layers/Layer.h"

class QLXSHAREDMODERN_EXPORT SelectionLayerCorner : public plat::Layer
{
public:
    SelectionLayerCorner();
    ~SelectionLayerCorner() override;

    bool drawSmallHandles() const { return m_drawSmallHandles; }
    void setDrawSmallHandles(bool small);

    bool drawsContent() const override { return true; }
    void drawInContext(QPainter &painter) override;

private:
    bool m_drawSmallHandles = false;
};
