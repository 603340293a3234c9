#include "Platform/Layers/TimingFunction.h"

#include <algorithm>
#include <cmath>

namespace plat {

namespace {

// One coordinate of the Bezier curve with end points 0 and 1.
double bezier(double p1, double p2, double s)
{
    const double u = 1 - s;
    return 3 * u * u * s * p1 + 3 * u * s * s * p2 + s * s * s;
}

double bezierSlope(double p1, double p2, double s)
{
    const double u = 1 - s;
    return 3 * u * u * p1 + 6 * u * s * (p2 - p1) + 3 * s * s * (1 - p2);
}

} // namespace

TimingFunction::TimingFunction(double c1x, double c1y, double c2x, double c2y)
    // x must stay within [0, 1] for the curve to be a function of time.
    : m_c1x(std::clamp(c1x, 0.0, 1.0))
    , m_c1y(c1y)
    , m_c2x(std::clamp(c2x, 0.0, 1.0))
    , m_c2y(c2y)
{}

TimingFunction TimingFunction::linear() { return {}; }
TimingFunction TimingFunction::easeIn() { return {0.42, 0, 1, 1}; }
TimingFunction TimingFunction::easeOut() { return {0, 0, 0.58, 1}; }
TimingFunction TimingFunction::easeInEaseOut() { return {0.42, 0, 0.58, 1}; }
TimingFunction TimingFunction::defaultCurve() { return {0.25, 0.1, 0.25, 1}; }

TimingFunction TimingFunction::named(const QString &name, bool *known)
{
    if (known)
        *known = true;
    if (name == QLatin1String("linear"))
        return linear();
    if (name == QLatin1String("easeIn"))
        return easeIn();
    if (name == QLatin1String("easeOut"))
        return easeOut();
    if (name == QLatin1String("easeInEaseOut"))
        return easeInEaseOut();
    if (name == QLatin1String("default"))
        return defaultCurve();
    if (known)
        *known = false;
    return linear();
}

bool TimingFunction::isLinear() const { return m_c1x == m_c1y && m_c2x == m_c2y; }

double TimingFunction::valueAt(double t) const
{
    if (!(t > 0))
        return 0;
    if (t >= 1)
        return 1;
    if (isLinear())
        return t;
    // Solve x(s) = t: Newton steps, then bisection when the slope is flat.
    double s = t;
    for (int i = 0; i < 8; ++i) {
        const double error = bezier(m_c1x, m_c2x, s) - t;
        if (std::fabs(error) < 1e-9)
            return bezier(m_c1y, m_c2y, s);
        const double slope = bezierSlope(m_c1x, m_c2x, s);
        if (std::fabs(slope) < 1e-6)
            break;
        s -= error / slope;
    }
    double low = 0, high = 1;
    s = t;
    for (int i = 0; i < 60; ++i) {
        const double x = bezier(m_c1x, m_c2x, s);
        if (std::fabs(x - t) < 1e-9)
            break;
        (x < t ? low : high) = s;
        s = (low + high) / 2;
    }
    return bezier(m_c1y, m_c2y, s);
}

bool TimingFunction::operator==(const TimingFunction &o) const
{
    return m_c1x == o.m_c1x && m_c1y == o.m_c1y && m_c2x == o.m_c2x && m_c2y == o.m_c2y;
}

} // namespace plat
