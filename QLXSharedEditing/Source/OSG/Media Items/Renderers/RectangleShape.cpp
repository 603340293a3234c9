#include "QLXSharedEditing/Source/OSG/Media Items/Renderers/RectangleShape.h"

#include "QLXSharedEditing/Source/Model/ShapeSegment.h"

QPainterPath RectangleShape::pathForShape(const QRectF &rect) const
{
    const std::shared_ptr<ShapeSegment> shape = shapeSegment();
    const double radius = shape ? shape->borderRadius() : 0.0;
    QPainterPath path;
    if (radius > 0.0)
        path.addRoundedRect(rect, radius, radius);
    else
        path.addRect(rect);
    return path;
}
