#include "QLXSharedModern/ZephroGeometry/PointUtils.h"

QPointF PointUtils::convertPoint(QPointF point, const QRectF &fromFrame, const QRectF &toFrame)
{
    const double x = (point.x() - fromFrame.x()) * (toFrame.width() / fromFrame.width()) + toFrame.x();
    const double y = (point.y() - fromFrame.y()) * (toFrame.height() / fromFrame.height()) + toFrame.y();
    return QPointF(x, y);
}
