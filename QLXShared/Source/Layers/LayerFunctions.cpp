#include "QLXShared/Source/Layers/LayerFunctions.h"

#include <QtGui/QImageReader>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

namespace {

// Truncation through a 32-bit integer, with values outside its range held
// at its ends (and NaN as 0) instead of undefined behaviour.
double truncatedThroughInt32(double v)
{
    if (std::isnan(v))
        return 0;
    constexpr double lowest = std::numeric_limits<std::int32_t>::min();
    constexpr double highest = std::numeric_limits<std::int32_t>::max();
    return static_cast<double>(static_cast<std::int32_t>(std::clamp(v, lowest, highest)));
}

} // namespace

QImage CreateCGImageFromFile(const QString &path)
{
    if (path.isEmpty())
        return {};
    QImageReader reader(path);
    if (!reader.canRead())
        return {};
    // Index 0: the first image of the file.
    reader.jumpToImage(0);
    return reader.read();
}

void CGIntegralPoint(QPointF *point)
{
    if (!point)
        return;
    point->setX(truncatedThroughInt32(point->x()));
    point->setY(truncatedThroughInt32(point->y()));
}

float RoundingOf(float value)
{
    const float whole = std::trunc(value);
    const float fraction = value - whole;
    if (fraction == 0.0f)
        return value + 0.5f;
    // 0 < f <= 0.5, any negative f and (the nearest boundary) f > 0.5 all
    // land on the whole part plus one half.
    return whole + 0.5f;
}

void CGSitPointOnHalfPixelBoundary(QPointF *point)
{
    if (!point)
        return;
    point->setX(RoundingOf(static_cast<float>(point->x())));
    point->setY(RoundingOf(static_cast<float>(point->y())));
}

double radians_from_degrees(double degrees) { return std::numbers::pi * degrees / 180.0; }

double degrees_from_radians(double radians) { return 180.0 * radians / std::numbers::pi; }
