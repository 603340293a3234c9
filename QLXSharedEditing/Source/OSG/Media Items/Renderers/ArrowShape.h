#pragma once
// A horizontal arrow: the shaft along the middle and an open head at the
// right end (pulled in by the line thickness with mitred joins, so the tip
// stays inside the bitmap).
#include "QLXSharedEditing/Source/OSG/Media Items/Renderers/LineShape.h"

class QLXSHAREDEDITING_EXPORT ArrowShape : public LineShape
{
public:
    QPainterPath pathForShape(const QRectF &rect) const override;
};
