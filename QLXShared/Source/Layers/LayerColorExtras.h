#pragma once
// Setting a layer's background and border colours from interface colours
// (converted to RGB first).
//
// Threads: main thread only.
#include "QLXSharedExport.h"

#include "Platform/Layers/Layer.h"

#include <QtGui/QColor>

namespace LayerColorExtras {

QLXSHARED_EXPORT void setBackgroundNSColor(plat::Layer &layer, const QColor &color);
// The border colour, then the border width in points.
QLXSHARED_EXPORT void setBorderNSColor(plat::Layer &layer, const QColor &color, double width);

} // namespace LayerColorExtras
