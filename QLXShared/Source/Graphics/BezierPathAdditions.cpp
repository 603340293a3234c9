#include "QLXShared/Source/Graphics/BezierPathAdditions.h"

#include "QLXShared/Source/Graphics/CGUtils.h"

#include <algorithm>
#include <cmath>

namespace BezierPathAdditions {

std::optional<QPainterPath> CopyGPathFromNSBezierPath(const QPainterPath &path)
{
    if (path.elementCount() == 0)
        return std::nullopt;
    QPainterPath copy;
    copy.setFillRule(path.fillRule());
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        switch (e.type) {
        case QPainterPath::MoveToElement: copy.moveTo(e.x, e.y); break;
        case QPainterPath::LineToElement: copy.lineTo(e.x, e.y); break;
        case QPainterPath::CurveToElement:
            if (i + 2 < path.elementCount()) {
                const QPainterPath::Element c2 = path.elementAt(i + 1), end = path.elementAt(i + 2);
                copy.cubicTo(e.x, e.y, c2.x, c2.y, end.x, end.y);
                i += 2;
            }
            break;
        case QPainterPath::CurveToDataElement: break;
        }
    }
    return copy;
}

QPainterPath pathWithTopRoundedCorners(const QRectF &rect, float radius)
{
    const double x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height(), r = radius;
    QPainterPath path;
    path.moveTo(x, y);
    path.lineTo(x, y + h - r);
    CGUtils::addArcToPoint(path, QPointF(x, y + h), QPointF(x + r, y + h), r);
    path.lineTo(x + w - r, y + h);
    CGUtils::addArcToPoint(path, QPointF(x + w, y + h), QPointF(x + w, y + h - r), r);
    path.lineTo(x + w, y);
    return path;
}

QPainterPath bezierPathWithNiceRoundRectInRect(const QRectF &rect, float radius)
{
    const float r = std::min(radius, float(std::min(rect.width(), rect.height()) / 2));
    const QRectF inner = rect.adjusted(r, r, -r, -r);
    struct Arc
    {
        QPointF centre;
        double from, to;
    };
    // Each corner's arc turns through its own quadrant (in a y-up space:
    // top-left 90-180, bottom-left 180-270, bottom-right 270-360, top-right
    // 0-90), so every rectangle gets four outward corners; for a square
    // whose radius is half its side all centres meet and the path is a
    // circle from its top, counterclockwise.
    const Arc arcs[] = {{QPointF(inner.left(), inner.bottom()), 90, 180},
                        {QPointF(inner.left(), inner.top()), 180, 270},
                        {QPointF(inner.right(), inner.top()), 270, 360},
                        {QPointF(inner.right(), inner.bottom()), 360, 90}};
    QPainterPath path;
    bool first = true;
    for (const Arc &arc : arcs) {
        const QRectF circle(arc.centre.x() - r, arc.centre.y() - r, 2.0 * r, 2.0 * r);
        // Counterclockwise from `from` to `to` in the path's own
        // coordinates; Qt's angles run the other way round.
        const double sweep = std::fmod(arc.to - arc.from + 360.0, 360.0);
        if (first)
            path.arcMoveTo(circle, -arc.from);
        path.arcTo(circle, -arc.from, -sweep);
        first = false;
    }
    path.closeSubpath();
    return path;
}

} // namespace BezierPathAdditions
