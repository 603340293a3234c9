#include "QLXSharedEditing/Source/OSG/Media Items/Renderers/LineShape.h"

#include <cmath>

double LineShape::middleOf(const QRectF &rect) { return std::trunc(rect.y() + rect.height() / 2); }

QPainterPath LineShape::pathForShape(const QRectF &rect) const
{
    const double middle = middleOf(rect);
    QPainterPath path;
    path.moveTo(rect.x(), middle);
    path.lineTo(rect.x() + rect.width(), middle);
    return path;
}
