#pragma once
// An animation of one property through a list of values.
//
// keyTimes (fractions of the duration, one per value, rising from 0 to 1)
// place the values in time; without them (or with a list of the wrong
// length) the values are spaced evenly. timingFunctions (one per segment
// between two values) pace each segment; missing ones are linear. In linear
// mode the value moves between neighbours; in discrete mode it holds each
// value until the next key time. The animation's own timing function, when
// set, warps the whole duration first.
//
// Main thread only.
#include "PlatformLayersExport.h"
#include "Platform/Layers/PropertyAnimation.h"

#include <QtCore/QList>
#include <QtCore/QVariant>

#include <vector>

namespace plat {

class PLAT_LAYERS_EXPORT KeyframeAnimation : public PropertyAnimation
{
public:
    enum class CalculationMode { Linear, Discrete };

    KeyframeAnimation() = default;
    explicit KeyframeAnimation(const QString &keyPath)
        : PropertyAnimation(keyPath)
    {}
    static std::shared_ptr<KeyframeAnimation> animationWithKeyPath(const QString &keyPath);

    std::shared_ptr<Animation> copy() const override;

    const QVariantList &values() const { return m_values; }
    void setValues(const QVariantList &values) { m_values = values; }
    const QList<double> &keyTimes() const { return m_keyTimes; }
    void setKeyTimes(const QList<double> &keyTimes) { m_keyTimes = keyTimes; }
    const std::vector<TimingFunction> &timingFunctions() const { return m_timingFunctions; }
    void setTimingFunctions(std::vector<TimingFunction> functions) { m_timingFunctions = std::move(functions); }
    CalculationMode calculationMode() const { return m_mode; }
    void setCalculationMode(CalculationMode mode) { m_mode = mode; }

    void applyTo(Layer &target, double elapsedSeconds) const override;
    // The value at the (already eased) overall fraction; invalid without values.
    QVariant valueAtFraction(double fraction) const;

    QString description() const override;

private:
    double keyTime(qsizetype index) const;

    QVariantList m_values;
    QList<double> m_keyTimes;
    std::vector<TimingFunction> m_timingFunctions;
    CalculationMode m_mode = CalculationMode::Linear;
};

} // namespace plat
