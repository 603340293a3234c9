#include "Platform/Layers/BasicAnimation.h"

#include "Platform/Layers/AnimationValue.h"
#include "Platform/Layers/Layer.h"

namespace plat {

std::shared_ptr<BasicAnimation> BasicAnimation::animationWithKeyPath(const QString &keyPath)
{
    return std::make_shared<BasicAnimation>(keyPath);
}

std::shared_ptr<Animation> BasicAnimation::copy() const { return std::make_shared<BasicAnimation>(*this); }

QVariant BasicAnimation::valueAtProgress(double p, const QVariant &current) const
{
    QVariant from, to;
    const bool hasFrom = m_from.isValid(), hasTo = m_to.isValid(), hasBy = m_by.isValid();
    if (hasFrom && hasTo) {
        from = m_from;
        to = m_to;
    } else if (hasFrom && hasBy) {
        from = m_from;
        to = AnimationValue::add(m_from, m_by);
    } else if (hasBy && hasTo) {
        // to - by: interpolating backwards from to by one "by".
        from = AnimationValue::interpolate(m_to, AnimationValue::add(m_to, m_by), -1.0);
        to = m_to;
    } else if (hasFrom) {
        from = m_from;
        to = current;
    } else if (hasTo) {
        from = current;
        to = m_to;
    } else if (hasBy) {
        from = current;
        to = AnimationValue::add(current, m_by);
    } else {
        return current;
    }
    return AnimationValue::interpolate(from, to, p);
}

void BasicAnimation::applyTo(Layer &target, double elapsedSeconds) const
{
    const std::optional<double> p = progressAt(elapsedSeconds);
    if (!p)
        return;
    const QVariant current = target.valueForKeyPath(keyPath());
    target.setValueForKeyPath(keyPath(), valueAtProgress(*p, current));
}

QString BasicAnimation::description() const
{
    return QStringLiteral("<BasicAnimation %1 duration %2>").arg(keyPath()).arg(effectiveDuration());
}

} // namespace plat
