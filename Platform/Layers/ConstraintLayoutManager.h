#pragma once
// The layout manager that places each sublayer by its LayoutConstraints
// (Layer::constraints), relative to the superlayer's bounds or to a named
// sibling's frame. Siblings a constraint refers to are placed first; a
// cycle of siblings leaves the layers in it where they are. A missing
// sibling makes its constraint ignored.
//
// Per axis (x shown; y alike with MinY, MidY, MaxY, Height):
//   MinX and MaxX            x = min, width = max - min
//   MinX and MidX            x = min, width = 2 (mid - min)
//   MidX and MaxX            width = 2 (max - mid), x = max - width
//   one of them (+ Width)    the width is the Width constraint's or the
//                            layer's own; the edge or centre is placed
//   Width only               the width changes around the layer's position
// Widths below 0 become 0. The result sets the layer's bounds size and its
// position (through its anchor point), so layers are placed untransformed.
//
// Stateless; one instance may serve many layers. Main thread only.
#include "PlatformLayersExport.h"
#include "Platform/Layers/LayoutManager.h"

#include <memory>

namespace plat {

class PLAT_LAYERS_EXPORT ConstraintLayoutManager : public LayoutManager
{
public:
    static std::shared_ptr<ConstraintLayoutManager> layoutManager();
    void layoutSublayersOfLayer(Layer &layer) override;
};

} // namespace plat
