#include "QLXSharedEditing/Source/OSG/Media Items/Renderers/ShapeRenderer.h"

#include "QLXSharedEditing/Source/OSG/Media Items/Renderers/ShapeRendererPens.h"

#include "QLXSharedEditing/Source/Model/ShapeSegment.h"

#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>

float ShapeRenderer::drawingInset() const
{
    const std::shared_ptr<ShapeSegment> shape = shapeSegment();
    return shape ? (shape->lineThickness() + shape->strokeThickness()) / 2 + 1 : 0.0f;
}

void ShapeRenderer::drawShapeWithPath(QPainter &painter, const QPainterPath &path, const QRectF &rect)
{
    const std::shared_ptr<ShapeSegment> shape = shapeSegment();
    if (!shape)
        return;
    const double radius = std::max(0.1, static_cast<double>(shape->borderRadius()));
    QPainterPath background;
    background.addRoundedRect(rect, radius, radius);
    if (fillOnTheInside()) {
        painter.save();
        painter.setClipPath(path);
        drawBackgroundGradient(painter, background);
        painter.restore();
    } else {
        drawBackgroundGradient(painter, background);
    }
    QPen pen;
    pen.setCapStyle(ShapeRendererPens::capStyle(shape->lineCapStyle()));
    pen.setJoinStyle(ShapeRendererPens::joinStyle(shape->lineJoinStyle()));
    painter.setBrush(Qt::NoBrush);
    if (shape->strokeThickness() != 0.0f) {
        pen.setWidthF(shape->lineThickness() + shape->strokeThickness());
        pen.setColor(shape->strokeColour());
        painter.strokePath(path, pen);
    }
    pen.setWidthF(std::max(0.05f, shape->lineThickness()));
    pen.setColor(shape->foreground());
    painter.strokePath(path, pen);
}

void ShapeRenderer::drawBackgroundGradient(QPainter &painter, const QPainterPath &path) const
{
    const std::shared_ptr<ShapeSegment> shape = shapeSegment();
    if (!shape)
        return;
    switch (shape->backgroundMode()) {
    case 1: painter.fillPath(path, shape->backgroundTop()); break;
    case 2: {
        const QColor top = shape->backgroundTop().toRgb();
        const QColor bottom = shape->backgroundBottom().toRgb();
        const QColor middle = QColor::fromRgbF((top.redF() + bottom.redF()) / 2, (top.greenF() + bottom.greenF()) / 2,
                                               (top.blueF() + bottom.blueF()) / 2,
                                               (top.alphaF() + bottom.alphaF()) / 2);
        const double stop = shape->backgroundColourStop();
        // At 90 degrees: from the top of the path (first colour) down.
        const QRectF box = path.boundingRect();
        QLinearGradient gradient(box.topLeft(), box.bottomLeft());
        gradient.setColorAt(0.01, top);
        gradient.setColorAt(std::isnan(stop) ? 0.01 : std::clamp(stop, 0.01, 1.0), middle);
        gradient.setColorAt(1.0, bottom);
        painter.fillPath(path, gradient);
        break;
    }
    default: break;
    }
}
