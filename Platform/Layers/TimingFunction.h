#pragma once
// The pacing of an animation: a cubic Bezier curve from (0, 0) to (1, 1)
// with two control points, mapping elapsed fraction to progress.
//
// Named curves: "linear", "easeIn", "easeOut", "easeInEaseOut" and
// "default" (the curve of implicit animations).
//
// A value type.
#include "PlatformLayersExport.h"

#include <QtCore/QPointF>
#include <QtCore/QString>

namespace plat {

class PLAT_LAYERS_EXPORT TimingFunction
{
public:
    // Linear.
    TimingFunction() = default;
    TimingFunction(double c1x, double c1y, double c2x, double c2y);

    static TimingFunction linear();
    static TimingFunction easeIn();
    static TimingFunction easeOut();
    static TimingFunction easeInEaseOut();
    static TimingFunction defaultCurve();
    // One of the names above; linear for an unknown name with *known = false.
    static TimingFunction named(const QString &name, bool *known = nullptr);

    // Progress at elapsed fraction t (clamped to [0, 1]).
    double valueAt(double t) const;

    QPointF controlPoint1() const { return {m_c1x, m_c1y}; }
    QPointF controlPoint2() const { return {m_c2x, m_c2y}; }
    bool isLinear() const;

    bool operator==(const TimingFunction &o) const;

private:
    double m_c1x = 0, m_c1y = 0, m_c2x = 1, m_c2y = 1;
};

} // namespace plat
