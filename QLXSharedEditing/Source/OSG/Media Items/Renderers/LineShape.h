#pragma once
// A horizontal line through the middle of the rectangle (at a whole pixel).
#include "QLXSharedEditing/Source/OSG/Media Items/Renderers/ShapeRenderer.h"

class QLXSHAREDEDITING_EXPORT LineShape : public ShapeRenderer
{
public:
    QPainterPath pathForShape(const QRectF &rect) const override;

protected:
    static double middleOf(const QRectF &rect);
};
