#pragma once
// Places the sublayers of the layers it is the layout manager of
// (Layer::setLayoutManager). A layer runs its manager when it was marked as
// needing layout (its bounds changed, its sublayers or their constraints
// changed, or setNeedsLayout) and is laid out (layoutIfNeeded, before every
// drawing). Called on the main thread.
#include "PlatformLayersExport.h"

#include <QtCore/QSizeF>

namespace plat {

class Layer;

class PLAT_LAYERS_EXPORT LayoutManager
{
public:
    virtual ~LayoutManager();
    virtual void layoutSublayersOfLayer(Layer &layer) = 0;
    // The size the layer would like; the layer's own bounds size by default.
    virtual QSizeF preferredSizeOfLayer(Layer &layer);
    // The layer's layout was invalidated (it was marked as needing layout).
    virtual void invalidateLayoutOfLayer(Layer &layer);
};

} // namespace plat
