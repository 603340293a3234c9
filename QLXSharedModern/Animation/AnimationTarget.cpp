#include "QLXSharedModern/Animation/AnimationTarget.h"

AnimationTarget::AnimationTarget(const std::shared_ptr<plat::Observable> &target)
    : m_target(target)
{}

AnimationTarget::~AnimationTarget() = default;

std::shared_ptr<AnimationTarget> AnimationTarget::animationTargetFor(const std::shared_ptr<plat::Observable> &target)
{
    return std::make_shared<AnimationTarget>(target);
}

std::shared_ptr<AnimationProperty> AnimationTarget::animationForPropertyNamed(const QString &name,
                                                                              std::int32_t motionType)
{
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_properties.find(name);
        if (found != m_properties.end())
            return found->second;
    }
    // Made outside the lock: creating it sets the key, which may call
    // observers that come back here.
    auto property = AnimationProperty::propertyOn(targetObject(), name, motionType);
    std::lock_guard lock(m_mutex);
    return m_properties.try_emplace(name, std::move(property)).first->second;
}

void AnimationTarget::updateWithTime(double seconds)
{
    for (const auto &[name, property] : properties())
        property->updateWithTime(seconds);
}

std::shared_ptr<plat::Observable> AnimationTarget::targetObject() const
{
    std::lock_guard lock(m_mutex);
    return m_target.lock();
}

void AnimationTarget::setTargetObject(const std::shared_ptr<plat::Observable> &target)
{
    std::lock_guard lock(m_mutex);
    m_target = target;
}

AnimationTarget::PropertyTable AnimationTarget::properties() const
{
    std::lock_guard lock(m_mutex);
    return m_properties;
}

void AnimationTarget::setProperties(PropertyTable properties)
{
    std::lock_guard lock(m_mutex);
    m_properties = std::move(properties);
}
