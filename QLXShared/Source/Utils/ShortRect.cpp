#include "QLXShared/Source/Utils/ShortRect.h"

#include <cmath>

namespace {

std::int16_t wholePartInt16(double value)
{
    const double whole = std::trunc(value);
    if (std::isnan(whole))
        return 0;
    if (whole >= INT16_MAX)
        return INT16_MAX;
    if (whole <= INT16_MIN)
        return INT16_MIN;
    return std::int16_t(whole);
}

} // namespace

QRectF RectToNSRect(const QLXShortRect *rect)
{
    if (!rect)
        return {};
    return QRectF(rect->left, rect->top, double(rect->right) - rect->left, double(rect->bottom) - rect->top);
}

void NSRectToRect(QLXShortRect *rect, QRectF source)
{
    if (!rect)
        return;
    rect->top = wholePartInt16(source.y());
    rect->left = wholePartInt16(source.x());
    rect->bottom = wholePartInt16(source.y() + source.height());
    rect->right = wholePartInt16(source.x() + source.width());
}
