#pragma once
// A layer for layer-tree tests: its frame filled with one colour.
#include "Platform/Layers/Layer.h"

#include <QtGui/QColor>

namespace vktest {

// A layer filling its frame with a colour, added to `into`.
inline plat::LayerPtr filledLayer(const QRectF &frame, const QColor &colour, const plat::LayerPtr &into)
{
    plat::LayerPtr layer = plat::Layer::layer();
    layer->setFrame(frame);
    layer->setBackgroundColor(colour);
    into->addSublayer(layer);
    return layer;
}

} // namespace vktest
