// The rectangle as the scene graph uses it: geometry in points, textures in
// pixels, and the centred rectangles of the scene and of the project's crop.
#include "QLXSharedModern/ZephroGeometry/ZephroRect.h"

#include <algorithm>

QRectF ZephroRect::rectForGeometryUse() const { return rectInPoints(); }

QRectF ZephroRect::rectForTextureUse() const { return rectInPixels(); }

QPointF ZephroRect::originForGeometryUse() const { return originInPoints(); }

std::shared_ptr<ZephroRect> ZephroRect::fitCroppingRectInsideReceiverRect(const ZephroRect &crop) const
{
    const QRectF mine = convertRectToEdges(rectInPoints());
    const QRectF theirs = convertRectToEdges(crop.rectInPoints());
    // The QRectF numbers hold (left, bottom, right, top).
    const QRectF edges(std::max(mine.x(), theirs.x()), std::max(mine.y(), theirs.y()),
                       std::min(mine.width(), theirs.width()), std::min(mine.height(), theirs.height()));
    return rectWithPoints(convertEdgesToRect(edges), crop.backingScale(), crop.recordingScale());
}

QRectF ZephroRect::convertRectToEdges(const QRectF &centredRect)
{
    const double halfWidth = centredRect.width() / 2;
    const double halfHeight = centredRect.height() / 2;
    return QRectF(centredRect.x() - halfWidth, centredRect.y() - halfHeight, centredRect.x() + halfWidth,
                  centredRect.y() + halfHeight);
}

QRectF ZephroRect::convertEdgesToRect(const QRectF &edges)
{
    const double left = edges.x();
    const double bottom = edges.y();
    const double right = edges.width();
    const double top = edges.height();
    return QRectF((left + right) / 2, (bottom + top) / 2, right - left, top - bottom);
}
