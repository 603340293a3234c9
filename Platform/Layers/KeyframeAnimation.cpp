#include "Platform/Layers/KeyframeAnimation.h"

#include "Platform/Layers/AnimationValue.h"
#include "Platform/Layers/Layer.h"

namespace plat {

std::shared_ptr<KeyframeAnimation> KeyframeAnimation::animationWithKeyPath(const QString &keyPath)
{
    return std::make_shared<KeyframeAnimation>(keyPath);
}

std::shared_ptr<Animation> KeyframeAnimation::copy() const { return std::make_shared<KeyframeAnimation>(*this); }

double KeyframeAnimation::keyTime(qsizetype index) const
{
    const qsizetype count = m_values.size();
    if (m_keyTimes.size() == count)
        return m_keyTimes[index];
    if (m_mode == CalculationMode::Discrete)
        return double(index) / double(count);
    return count > 1 ? double(index) / double(count - 1) : 0.0;
}

QVariant KeyframeAnimation::valueAtFraction(double fraction) const
{
    const qsizetype count = m_values.size();
    if (count == 0)
        return {};
    if (count == 1 || fraction <= keyTime(0))
        return m_values.first();
    // The segment that holds the fraction: the last key time not after it.
    qsizetype i = 0;
    while (i + 1 < count && keyTime(i + 1) <= fraction)
        ++i;
    if (i + 1 >= count || m_mode == CalculationMode::Discrete)
        return m_values[i];
    const double start = keyTime(i), end = keyTime(i + 1);
    double local = end > start ? (fraction - start) / (end - start) : 1.0;
    if (size_t(i) < m_timingFunctions.size())
        local = m_timingFunctions[size_t(i)].valueAt(local);
    return AnimationValue::interpolate(m_values[i], m_values[i + 1], local);
}

void KeyframeAnimation::applyTo(Layer &target, double elapsedSeconds) const
{
    const std::optional<double> p = progressAt(elapsedSeconds);
    if (!p || m_values.isEmpty())
        return;
    target.setValueForKeyPath(keyPath(), valueAtFraction(*p));
}

QString KeyframeAnimation::description() const
{
    return QStringLiteral("<KeyframeAnimation %1 %2 values duration %3>")
        .arg(keyPath())
        .arg(m_values.size())
        .arg(effectiveDuration());
}

} // namespace plat
