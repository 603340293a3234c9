#include "QLXShared/Source/Graphics/CGUtils.h"

#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

double length(const QPointF &v) { return std::hypot(v.x(), v.y()); }

} // namespace

void CGUtils::addArcToPoint(QPainterPath &path, const QPointF &corner, const QPointF &towards, double radius)
{
    const QPointF start = path.currentPosition();
    const QPointF v1 = start - corner, v2 = towards - corner;
    const double l1 = length(v1), l2 = length(v2);
    if (radius <= 0 || l1 == 0 || l2 == 0) {
        path.lineTo(corner);
        return;
    }
    const QPointF u1 = v1 / l1, u2 = v2 / l2;
    const double cosTheta = std::clamp(u1.x() * u2.x() + u1.y() * u2.y(), -1.0, 1.0);
    const double theta = std::acos(cosTheta);
    if (theta < 1e-9 || std::fabs(theta - kPi) < 1e-9) {
        path.lineTo(corner);
        return;
    }
    const double tangent = radius / std::tan(theta / 2);
    const QPointF t1 = corner + u1 * tangent, t2 = corner + u2 * tangent;
    QPointF bisector = u1 + u2;
    bisector /= length(bisector);
    const QPointF centre = corner + bisector * (radius / std::sin(theta / 2));
    path.lineTo(t1);
    // Angles measured in the path's own coordinates (y as given); Qt's arc
    // angles run the other way round, so both are negated.
    const double a1 = std::atan2(t1.y() - centre.y(), t1.x() - centre.x());
    const double a2 = std::atan2(t2.y() - centre.y(), t2.x() - centre.x());
    double sweep = a2 - a1;
    while (sweep > kPi)
        sweep -= 2 * kPi;
    while (sweep < -kPi)
        sweep += 2 * kPi;
    const QRectF circle(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    path.arcTo(circle, -a1 * 180 / kPi, -sweep * 180 / kPi);
}

bool CGUtils::createRoundedPath(QPainter &painter, QPainterPath &path, const QRectF &rect, float ovalWidth,
                                float ovalHeight)
{
    if (!(ovalWidth != 0.0f) || !(ovalHeight != 0.0f) || std::isnan(ovalWidth) || std::isnan(ovalHeight))
        return false;
    painter.translate(rect.x(), rect.y());
    painter.scale(ovalWidth, ovalHeight);
    const float fw = float(rect.width()) / ovalWidth;
    const float fh = float(rect.height()) / ovalHeight;
    path.moveTo(fw, fh / 2);
    addArcToPoint(path, QPointF(fw, fh), QPointF(fw / 2, fh), 1);
    addArcToPoint(path, QPointF(0, fh), QPointF(0, fh / 2), 1);
    addArcToPoint(path, QPointF(0, 0), QPointF(fw / 2, 0), 1);
    addArcToPoint(path, QPointF(fw, 0), QPointF(fw, fh / 2), 1);
    path.closeSubpath();
    return true;
}
