#include "QLXShared/Source/Layers/LayerColorExtras.h"

namespace LayerColorExtras {

namespace {

// The colour's red, green, blue and alpha as a plain RGB colour; a colour
// that cannot be converted gives all components 0.
QColor rgbComponents(const QColor &color)
{
    if (!color.isValid())
        return QColor(0, 0, 0, 0);
    const QColor rgb = color.toRgb();
    QColor out;
    out.setRgbF(rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF());
    return out;
}

} // namespace

void setBackgroundNSColor(plat::Layer &layer, const QColor &color)
{
    layer.setBackgroundColor(rgbComponents(color));
}

void setBorderNSColor(plat::Layer &layer, const QColor &color, double width)
{
    layer.setBorderColor(rgbComponents(color));
    layer.setBorderWidth(width);
}

} // namespace LayerColorExtras
