#pragma once
// Background, outline stroke and line of a shape's path (gestures paint an
// empty path: background only).
#include "QLXSharedEditing/Source/OSG/Media Items/Renderers/BasicRenderer.h"

class QLXSHAREDEDITING_EXPORT ShapeRenderer : public BasicRenderer
{
public:
    float drawingInset() const override;
    virtual bool fillOnTheInside() const { return false; }
    void drawShapeWithPath(QPainter &painter, const QPainterPath &path, const QRectF &rect) override;
    // Fills the path by the segment's background mode (0 none, 1 solid, 2 gradient).
    void drawBackgroundGradient(QPainter &painter, const QPainterPath &path) const;
};
