#include "QLXSharedEditing/Source/OSG/Media Items/Renderers/CGImageRenderer.h"

#include "QLXSharedEditing/Source/Model/PictureSegment.h"
#include "QLXSharedEditing/Source/Model/StillImageReferenceSegment.h"

#include <QtGui/QPainter>

QImage CGImageRenderer::cgImage() const
{
    const std::shared_ptr<BasicSegment> owner = segment();
    if (auto still = std::dynamic_pointer_cast<StillImageReferenceSegment>(owner))
        return still->cgImage();
    if (auto picture = std::dynamic_pointer_cast<PictureSegment>(owner))
        return picture->cgImage();
    return QImage();
}

QPainterPath CGImageRenderer::pathForShape(const QRectF &rect) const
{
    const std::shared_ptr<BasicSegment> owner = segment();
    const double radius = owner ? owner->borderRadius() : 0.0;
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

void CGImageRenderer::drawShapeWithPath(QPainter &painter, const QPainterPath &, const QRectF &)
{
    const QImage image = cgImage();
    if (image.isNull())
        return;
    painter.save();
    painter.drawImage(QRectF(0, 0, image.width(), image.height()), image);
    painter.restore();
}
