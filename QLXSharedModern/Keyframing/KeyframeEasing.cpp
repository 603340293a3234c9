#include "QLXSharedModern/Keyframing/KeyframeEasing.h"

#include <algorithm>
#include <cmath>

namespace {

// The ease-in-out curve's control points (the end points are (0,0) and (1,1)).
constexpr double kX1 = 0.42;
constexpr double kY1 = 0.0;
constexpr double kX2 = 0.58;
constexpr double kY2 = 1.0;

// Polynomial coefficients of one coordinate of the Bézier curve.
struct Cubic
{
    double a, b, c;
    constexpr Cubic(double p1, double p2)
        : a(1.0 - 3.0 * p2 + 3.0 * p1)
        , b(3.0 * p2 - 6.0 * p1)
        , c(3.0 * p1)
    {}
    double at(double t) const { return ((a * t + b) * t + c) * t; }
    double slopeAt(double t) const { return (3.0 * a * t + 2.0 * b) * t + c; }
};

constexpr Cubic kCurveX(kX1, kX2);
constexpr Cubic kCurveY(kY1, kY2);

// The curve parameter whose x is `x`: Newton steps, then bisection when they
// do not settle (x(t) rises monotonically on 0...1 for these control points).
double parameterForX(double x)
{
    constexpr double kEpsilon = 1e-7;
    double t = x;
    for (int i = 0; i < 8; ++i) {
        const double error = kCurveX.at(t) - x;
        if (std::fabs(error) < kEpsilon)
            return t;
        const double slope = kCurveX.slopeAt(t);
        if (std::fabs(slope) < 1e-6)
            break;
        t -= error / slope;
    }
    double low = 0.0;
    double high = 1.0;
    t = x;
    while (low < high) {
        const double value = kCurveX.at(t);
        if (std::fabs(value - x) < kEpsilon)
            return t;
        if (x > value)
            low = t;
        else
            high = t;
        const double next = (low + high) / 2;
        if (next == t)
            break;
        t = next;
    }
    return t;
}

} // namespace

namespace KeyframeEasing {

float easedFraction(std::int32_t motionType, float progress)
{
    if (motionType != kMotionTypeEaseInOut || std::isnan(progress))
        return progress;
    const double x = std::clamp(static_cast<double>(progress), 0.0, 1.0);
    if (x == 0.0 || x == 1.0)
        return static_cast<float>(x);
    return static_cast<float>(kCurveY.at(parameterForX(x)));
}

} // namespace KeyframeEasing
