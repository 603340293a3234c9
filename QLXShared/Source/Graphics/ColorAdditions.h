#pragma once
// Interface colours as plain RGB drawing colours and as a painter's stroke
// or fill colour.
//
// Threads: stateless; used on the thread that owns the painter.
#include "QLXSharedExport.h"

#include <QtGui/QColor>

class QPainter;

namespace ColorAdditions {

// Red, green, blue and alpha of the colour as an RGB colour; a colour that
// cannot be converted gives all components 0.
QLXSHARED_EXPORT QColor allocColorRef(const QColor &color);
// The painter's pen colour (keeping the pen's width and style).
QLXSHARED_EXPORT void setStrokeColorForContext(const QColor &color, QPainter &painter);
// The painter's brush: a solid brush of the colour.
QLXSHARED_EXPORT void setFillColorForContext(const QColor &color, QPainter &painter);

} // namespace ColorAdditions
