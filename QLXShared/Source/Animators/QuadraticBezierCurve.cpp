#include "QLXShared/Source/Animators/QuadraticBezierCurve.h"

QuadraticBezierCurve::QuadraticBezierCurve(const QPointF &p0, const QPointF &p1, const QPointF &p2)
    : m_p0(p0)
    , m_p1(p1)
    , m_p2(p2)
{}

std::shared_ptr<QuadraticBezierCurve> QuadraticBezierCurve::curveWithPoints(const QPointF &p0, const QPointF &p1,
                                                                            const QPointF &p2)
{
    return std::make_shared<QuadraticBezierCurve>(p0, p1, p2);
}

std::shared_ptr<QuadraticBezierCurve> QuadraticBezierCurve::slideDown()
{
    return curveWithPoints(QPointF(0, 1), QPointF(0.5, 0.25), QPointF(1, 0));
}

float QuadraticBezierCurve::calcQuadratic(float s, float c, float e, float t)
{
    const float u = 1.0f - t;
    return u * u * s + 2.0f * t * u * c + t * t * e;
}

float QuadraticBezierCurve::valueForProgress(float t) const
{
    return calcQuadratic(float(m_p0.y()), float(m_p1.y()), float(m_p2.y()), t);
}

std::optional<float> QuadraticBezierCurve::animationValueForProgress(CurvedAnimation &, float progress)
{
    return valueForProgress(progress);
}
