#pragma once
// The ellipse inscribed in the rectangle, filled on the inside.
#include "QLXSharedEditing/Source/OSG/Media Items/Renderers/ShapeRenderer.h"

class QLXSHAREDEDITING_EXPORT CircleShape : public ShapeRenderer
{
public:
    QPainterPath pathForShape(const QRectF &rect) const override;
    bool fillOnTheInside() const override { return true; }
};
