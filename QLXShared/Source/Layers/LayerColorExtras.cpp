#include "QLXShared/Source/Layers/LayerColorExtras.h"

#include "QLXShared/Source/Graphics/ColorAdditions.h"

namespace LayerColorExtras {

// Layers take plain RGB colours; one that cannot be converted gives all
// components 0.
void setBackgroundNSColor(plat::Layer &layer, const QColor &color)
{
    layer.setBackgroundColor(ColorAdditions::allocColorRef(color));
}

void setBorderNSColor(plat::Layer &layer, const QColor &color, double width)
{
    layer.setBorderColor(ColorAdditions::allocColorRef(color));
    layer.setBorderWidth(width);
}

} // namespace LayerColorExtras
