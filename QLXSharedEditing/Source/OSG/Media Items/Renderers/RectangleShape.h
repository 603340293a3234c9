#pragma once
// A rounded rectangle (the segment's border radius), filled on the inside.
#include "QLXSharedEditing/Source/OSG/Media Items/Renderers/ShapeRenderer.h"

class QLXSHAREDEDITING_EXPORT RectangleShape : public ShapeRenderer
{
public:
    QPainterPath pathForShape(const QRectF &rect) const override;
    bool fillOnTheInside() const override { return true; }
};
