#include "Platform/Layers/AnimationGroup.h"

namespace plat {

std::shared_ptr<AnimationGroup> AnimationGroup::animation() { return std::make_shared<AnimationGroup>(); }

AnimationGroup::AnimationGroup(const AnimationGroup &other)
    : Animation(other)
{
    setAnimations(other.m_animations);
}

std::shared_ptr<Animation> AnimationGroup::copy() const
{
    return std::shared_ptr<AnimationGroup>(new AnimationGroup(*this));
}

void AnimationGroup::setAnimations(const std::vector<AnimationPtr> &animations)
{
    m_animations.clear();
    for (const AnimationPtr &animation : animations)
        if (animation)
            m_animations.push_back(animation->copy());
}

void AnimationGroup::applyTo(Layer &target, double elapsedSeconds) const
{
    const std::optional<double> p = progressAt(elapsedSeconds);
    if (!p)
        return;
    // Members see the group's time, warped by the group's curve and held at
    // the group's ends by its fill mode.
    const double groupTime = *p * effectiveDuration();
    for (const AnimationPtr &member : m_animations)
        member->applyTo(target, groupTime - member->beginTime());
}

QStringList AnimationGroup::animatedKeyPaths() const
{
    QStringList paths;
    for (const AnimationPtr &member : m_animations)
        paths += member->animatedKeyPaths();
    return paths;
}

QString AnimationGroup::description() const
{
    return QStringLiteral("<AnimationGroup %1 members duration %2>").arg(m_animations.size()).arg(effectiveDuration());
}

} // namespace plat
