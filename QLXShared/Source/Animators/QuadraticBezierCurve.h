#pragma once
// Shapes an animation's value curve with a quadratic Bezier curve through
// p0, p1, p2: set as a CurvedAnimation's delegate, the animation's value at
// progress t is the curve's y at parameter t.
//
// Threads: immutable after creation.
#include "QLXSharedExport.h"
#include "QLXShared/Source/Animators/AnimationCurveDelegate.h"

#include <QtCore/QPointF>

#include <memory>

class QLXSHARED_EXPORT QuadraticBezierCurve : public AnimationCurveDelegate
{
public:
    QuadraticBezierCurve(const QPointF &p0, const QPointF &p1, const QPointF &p2);
    static std::shared_ptr<QuadraticBezierCurve> curveWithPoints(const QPointF &p0, const QPointF &p1,
                                                                 const QPointF &p2);
    // (0, 1), (0.5, 0.25), (1, 0): from 1 down to 0.
    static std::shared_ptr<QuadraticBezierCurve> slideDown();

    // (1 - t)^2 s + 2 t (1 - t) c + t^2 e, in single precision.
    static float calcQuadratic(float start, float control, float end, float t);

    std::optional<float> animationValueForProgress(CurvedAnimation &animation, float progress) override;
    // The curve's y at parameter t.
    float valueForProgress(float t) const;

    QPointF p0() const { return m_p0; }
    QPointF p1() const { return m_p1; }
    QPointF p2() const { return m_p2; }

private:
    QPointF m_p0, m_p1, m_p2;
};
