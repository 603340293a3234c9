#pragma once
// A picture segment's image, drawn at its own pixel size at the top left.
#include "QLXSharedEditing/Source/OSG/Media Items/Renderers/BasicRenderer.h"

#include <QtGui/QImage>

class QLXSHAREDEDITING_EXPORT CGImageRenderer : public BasicRenderer
{
public:
    // The image of a picture or still-image segment; null otherwise.
    QImage cgImage() const;
    QPainterPath pathForShape(const QRectF &rect) const override;
    void drawShapeWithPath(QPainter &painter, const QPainterPath &path, const QRectF &rect) override;
};
