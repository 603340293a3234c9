#include "QLXSharedModern/ZephroGeometry/AlignmentOptions.h"

#include <cmath>

namespace {

enum class Rounding { None, Inward, Outward, Nearest };

// The options of one axis: the minimum edge, the maximum edge, the extent.
struct AxisOptions
{
    Rounding minimum = Rounding::None;
    Rounding maximum = Rounding::None;
    Rounding extent = Rounding::None;
};

Rounding roundingOf(AlignmentOptions options, AlignmentOption inward, AlignmentOption outward, AlignmentOption nearest)
{
    if (options.testFlag(outward))
        return Rounding::Outward;
    if (options.testFlag(inward))
        return Rounding::Inward;
    if (options.testFlag(nearest))
        return Rounding::Nearest;
    return Rounding::None;
}

// Rounds a value for which "outward" means larger (a maximum edge or an
// extent); a minimum edge passes its options mirrored.
double roundUpward(double value, Rounding rounding)
{
    switch (rounding) {
    case Rounding::Outward: return std::ceil(value);
    case Rounding::Inward: return std::floor(value);
    case Rounding::Nearest: return std::floor(value + 0.5);
    case Rounding::None: break;
    }
    return value;
}

double roundMinimumEdge(double value, Rounding rounding)
{
    switch (rounding) {
    case Rounding::Outward: return std::floor(value);
    case Rounding::Inward: return std::ceil(value);
    default: return roundUpward(value, rounding);
    }
}

// The new minimum and extent of one axis.
std::pair<double, double> alignAxis(double minimum, double extent, const AxisOptions &axis)
{
    const double maximum = minimum + extent;
    double newMinimum = minimum;
    double newExtent = extent;
    if (axis.maximum != Rounding::None && axis.minimum == Rounding::None && axis.extent != Rounding::None) {
        // The maximum edge and the extent: the minimum follows.
        newExtent = roundUpward(extent, axis.extent);
        newMinimum = roundUpward(maximum, axis.maximum) - newExtent;
    } else if (axis.maximum != Rounding::None) {
        // Both edges (the extent, if named too, follows them).
        newMinimum = roundMinimumEdge(minimum, axis.minimum);
        newExtent = roundUpward(maximum, axis.maximum) - newMinimum;
    } else {
        newMinimum = roundMinimumEdge(minimum, axis.minimum);
        newExtent = roundUpward(extent, axis.extent);
    }
    return {newMinimum, std::max(newExtent, 0.0)};
}

} // namespace

QRectF integralRectWithOptions(const QRectF &rect, AlignmentOptions options)
{
    using O = AlignmentOption;
    const AxisOptions x {roundingOf(options, O::MinXInward, O::MinXOutward, O::MinXNearest),
                         roundingOf(options, O::MaxXInward, O::MaxXOutward, O::MaxXNearest),
                         roundingOf(options, O::WidthInward, O::WidthOutward, O::WidthNearest)};
    const AxisOptions y {roundingOf(options, O::MinYInward, O::MinYOutward, O::MinYNearest),
                         roundingOf(options, O::MaxYInward, O::MaxYOutward, O::MaxYNearest),
                         roundingOf(options, O::HeightInward, O::HeightOutward, O::HeightNearest)};
    const auto [left, width] = alignAxis(rect.x(), rect.width(), x);
    const auto [bottom, height] = alignAxis(rect.y(), rect.height(), y);
    return QRectF(left, bottom, width, height);
}
