#include "QLXShared/Source/Custom Views/URLTextView/RectArrayFunctions.h"

std::vector<QRectF> NSCopyRectArray(const std::vector<QRectF> &rects) { return rects; }

bool NSMouseInRect(QPointF point, QRectF rect, bool flipped)
{
    const QRectF r = rect.normalized();
    if (point.x() < r.left() || point.x() >= r.right())
        return false;
    if (flipped)
        return point.y() >= r.top() && point.y() < r.bottom();
    return point.y() > r.top() && point.y() <= r.bottom();
}

bool NSMouseInRects(const std::vector<QRectF> &rects, bool flipped, QPointF point)
{
    for (const QRectF &rect : rects) {
        if (NSMouseInRect(point, rect, flipped))
            return true;
    }
    return false;
}
