#include "QLXShared/Source/Utils/GeometryFunctions.h"

#include "QLXShared/Source/Utils/DesktopScreens.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// |a - b| > tolerance, with a NaN difference counting as within tolerance.
bool differsBeyond(double a, double b, float tolerance) { return std::fabs(a - b) > double(tolerance); }

} // namespace

QPointF NSCenterOfRect(QRectF rect) { return QPointF(rect.x() + rect.width() / 2, rect.y() + rect.height() / 2); }

QSizeF NSFloorIntegralSize(QSizeF size) { return QSizeF(std::floor(size.width()), std::floor(size.height())); }

QRectF NSFloorIntegralRect(QRectF rect)
{
    return QRectF(std::floor(rect.x()), std::floor(rect.y()), std::floor(rect.width()), std::floor(rect.height()));
}

int MultipleOf32(double value)
{
    const double rounded = std::round(value / 32.0) * 32.0;
    if (std::isnan(rounded))
        return 0;
    if (rounded >= double(INT_MAX))
        return INT_MAX;
    if (rounded <= double(INT_MIN))
        return INT_MIN;
    return int(rounded);
}

QPointF NSMultipleOf32Point(QPointF point) { return QPointF(MultipleOf32(point.x()), MultipleOf32(point.y())); }

QSizeF NSMultipleOf32Size(QSizeF size) { return QSizeF(MultipleOf32(size.width()), MultipleOf32(size.height())); }

QRectF NSMultipleOf32Rect(QRectF rect)
{
    return QRectF(rect.x(), rect.y(), MultipleOf32(rect.width()), MultipleOf32(rect.height()));
}

QString NSStringFromCGRect(QRectF rect)
{
    return QString::asprintf("{{%1.0f,%1.0f}, {%1.0f,%1.0f}}", rect.x(), rect.y(), rect.width(), rect.height());
}

QPointF QLXFlipFromCocoaToQuartzCoords(QPointF point)
{
    double primaryHeight = 0;
    const std::vector<desktop_screens::ScreenFrame> screens = desktop_screens::currentScreens();
    if (!screens.empty())
        primaryHeight = screens.front().frame.height();
    return QPointF(point.x(), primaryHeight - point.y());
}

bool NSIsEmptySize(QSizeF size) { return size.width() <= 0 || size.height() <= 0; }

bool QLXIsEmptyRect(QRectF rect) { return !(rect.width() > 0) || !(rect.height() > 0); }

QRectF QLXUnionRect(QRectF a, QRectF b)
{
    if (QLXIsEmptyRect(a))
        return b;
    if (QLXIsEmptyRect(b))
        return a;
    const double minX = std::min(a.x(), b.x());
    const double minY = std::min(a.y(), b.y());
    const double maxX = std::max(a.x() + a.width(), b.x() + b.width());
    const double maxY = std::max(a.y() + a.height(), b.y() + b.height());
    return QRectF(minX, minY, maxX - minX, maxY - minY);
}

QRectF QLXIntersectionRect(QRectF a, QRectF b)
{
    const double minX = std::max(a.x(), b.x());
    const double minY = std::max(a.y(), b.y());
    const double maxX = std::min(a.x() + a.width(), b.x() + b.width());
    const double maxY = std::min(a.y() + a.height(), b.y() + b.height());
    if (!(maxX > minX) || !(maxY > minY))
        return {};
    return QRectF(minX, minY, maxX - minX, maxY - minY);
}

bool NSSizeEqualWithTolerance(QSizeF a, QSizeF b, float tolerance)
{
    return !differsBeyond(a.width(), b.width(), tolerance) && !differsBeyond(a.height(), b.height(), tolerance);
}

bool CGRectEqualToRectWithTolerance(QRectF a, QRectF b, float tolerance)
{
    return !differsBeyond(a.x(), b.x(), tolerance) && !differsBeyond(a.y(), b.y(), tolerance)
           && !differsBeyond(a.width(), b.width(), tolerance) && !differsBeyond(a.height(), b.height(), tolerance);
}

bool NSRectEqualToRectWithTolerance(QRectF a, QRectF b, float tolerance)
{
    return CGRectEqualToRectWithTolerance(a, b, tolerance);
}
