#include "QLXSharedEditing/Source/PropertyAnimation/PresentationPropertyAnimator.h"

#include "QLXSharedModern/PropertyAnimation/PropertyInterpolator.h"
#include "QLXSharedModern/PropertyAnimation/PropertyInterpolatorFactory.h"

#include "Platform/Foundation/Format.h"

std::shared_ptr<PresentationPropertyAnimator> PresentationPropertyAnimator::animatorForKeypath(
    const QString &keyPath, const QString &targettedKeyPath, const QVariant &startValue, const QVariant &endValue,
    double)
{
    std::shared_ptr<PropertyInterpolator> interpolator = PropertyInterpolatorFactory::interpolatorFor(startValue);
    if (!interpolator || !interpolator->canInterpolateValue(startValue) || !interpolator->canInterpolateValue(endValue))
        return nullptr;
    return std::make_shared<PresentationPropertyAnimator>(keyPath, targettedKeyPath, startValue, endValue,
                                                          std::move(interpolator));
}

PresentationPropertyAnimator::PresentationPropertyAnimator(QString keyPath, QString targettedKeyPath,
                                                           QVariant startValue, QVariant endValue,
                                                           std::shared_ptr<PropertyInterpolator> interpolator)
    : m_keyPath(std::move(keyPath))
    , m_targettedKeyPath(std::move(targettedKeyPath))
    , m_startValue(startValue)
    , m_endValue(std::move(endValue))
    , m_lastInterpolatedValue(std::move(startValue))
    , m_interpolator(std::move(interpolator))
{}

QString PresentationPropertyAnimator::keyPath() const
{
    std::lock_guard lock(m_mutex);
    return m_keyPath;
}

QString PresentationPropertyAnimator::targettedKeyPath() const
{
    std::lock_guard lock(m_mutex);
    return m_targettedKeyPath;
}

QVariant PresentationPropertyAnimator::startValue() const
{
    std::lock_guard lock(m_mutex);
    return m_startValue;
}

QVariant PresentationPropertyAnimator::endValue() const
{
    std::lock_guard lock(m_mutex);
    return m_endValue;
}

QVariant PresentationPropertyAnimator::lastInterpolatedValue() const
{
    std::lock_guard lock(m_mutex);
    return m_lastInterpolatedValue;
}

std::shared_ptr<PropertyInterpolator> PresentationPropertyAnimator::interpolator() const
{
    std::lock_guard lock(m_mutex);
    return m_interpolator;
}

void PresentationPropertyAnimator::setStartValueAndEndValue(const QVariant &startValue, const QVariant &endValue)
{
    std::lock_guard lock(m_mutex);
    m_startValue = startValue;
    m_endValue = endValue;
    m_lastInterpolatedValue = startValue;
}

void PresentationPropertyAnimator::storeInterpolationForPercent(double percent)
{
    std::lock_guard lock(m_mutex);
    m_lastInterpolatedValue = m_interpolator->interpolateBetween(m_startValue, m_endValue, float(percent));
}

void PresentationPropertyAnimator::setReturnValueOf(PropertyInvocation &invocation) const
{
    QVariant value;
    std::shared_ptr<PropertyInterpolator> interpolator;
    {
        std::lock_guard lock(m_mutex);
        value = m_lastInterpolatedValue;
        interpolator = m_interpolator;
    }
    interpolator->setReturnValueOf(invocation, value);
}

QString PresentationPropertyAnimator::description() const { return plat::format("Animator on %@", keyPath()); }
