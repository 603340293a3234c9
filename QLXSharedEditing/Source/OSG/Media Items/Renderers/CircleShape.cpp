#include "QLXSharedEditing/Source/OSG/Media Items/Renderers/CircleShape.h"

QPainterPath CircleShape::pathForShape(const QRectF &rect) const
{
    QPainterPath path;
    path.addEllipse(rect);
    return path;
}
