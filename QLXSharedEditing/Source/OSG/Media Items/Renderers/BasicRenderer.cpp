#include "QLXSharedEditing/Source/OSG/Media Items/Renderers/BasicRenderer.h"

#include "QLXSharedEditing/Source/OSG/Media Items/Renderers/ShapeRendererPens.h"

#include "QLXSharedEditing/Source/Model/ShapeSegment.h"

#include <QtGui/QPainter>

BasicRenderer::~BasicRenderer() = default;

std::shared_ptr<ShapeSegment> BasicRenderer::shapeSegment() const
{
    return std::dynamic_pointer_cast<ShapeSegment>(segment());
}

void BasicRenderer::startDrawingIntoContext(QPainter &painter) const { painter.save(); }

void BasicRenderer::finishDrawingIntoContext(QPainter &painter) const { painter.restore(); }

QRectF BasicRenderer::createInsetRectForSize(const QSizeF &size, float inset) const
{
    const QRectF rect(0, 0, size.width(), size.height());
    return inset != 0.0f ? rect.adjusted(inset, inset, -inset, -inset) : rect;
}

QPainterPath BasicRenderer::pathForShape(const QRectF &) const { return QPainterPath(); }

void BasicRenderer::drawActualObjectIntoContext(QPainter &painter, const QSizeF &size)
{
    startDrawingIntoContext(painter);
    const QRectF inset = createInsetRectForSize(size, drawingInset());
    const QPainterPath path = pathForShape(inset);
    drawShapeWithPath(painter, path, QRectF(0, 0, size.width(), size.height()));
    finishDrawingIntoContext(painter);
}

void BasicRenderer::drawShapeWithPath(QPainter &, const QPainterPath &, const QRectF &) {}

float BasicRenderer::shadowInset() const
{
    const std::shared_ptr<ShapeSegment> shape = shapeSegment();
    return shape ? (shape->lineThickness() + shape->strokeThickness()) / 2 + 1 : 0.0f;
}
