#include "QLXSharedEditing/Source/OSG/Media Items/Renderers/ArrowShape.h"

#include "QLXSharedEditing/Source/Model/ShapeSegment.h"

#include <cmath>

QPainterPath ArrowShape::pathForShape(const QRectF &rect) const
{
    const std::shared_ptr<ShapeSegment> shape = shapeSegment();
    const double thickness = shape ? shape->lineThickness() : 0.0;
    double tipX = rect.x() + rect.width();
    if (shape && shape->lineJoinStyle() == 0)
        tipX -= thickness;
    const double middle = middleOf(rect);
    const double head = std::trunc(rect.y() + rect.height() - middle - thickness / 2);
    const double headStart = tipX - 1.3 * head;
    QPainterPath path;
    path.moveTo(rect.x(), middle);
    path.lineTo(tipX - thickness / 2, middle);
    path.moveTo(headStart, middle + head);
    path.lineTo(tipX, middle);
    path.lineTo(headStart, middle - head);
    return path;
}
