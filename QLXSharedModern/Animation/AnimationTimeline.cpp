#include "QLXSharedModern/Animation/AnimationTimeline.h"

#include "Platform/Foundation/Exception.h"

const QString AnimationTimeline::kInvalidArgException = QStringLiteral("InvalidArg");

AnimationTimeline::AnimationTimeline() = default;

AnimationTimeline::~AnimationTimeline() = default;

void AnimationTimeline::dropFreedLocked() const
{
    std::erase_if(m_targets, [](const auto &entry) { return entry.first.expired(); });
}

std::shared_ptr<AnimationTarget> AnimationTimeline::getOrCreateTarget(const std::shared_ptr<plat::Observable> &object)
{
    if (!object)
        throw plat::Exception(kInvalidArgException, QStringLiteral("Target argument cannot be nil"));
    std::lock_guard lock(m_mutex);
    dropFreedLocked();
    std::shared_ptr<AnimationTarget> &target = m_targets[std::weak_ptr<plat::Observable>(object)];
    if (!target)
        target = AnimationTarget::animationTargetFor(object);
    return target;
}

void AnimationTimeline::removeAnimationTargetFor(const std::shared_ptr<plat::Observable> &object)
{
    if (!object)
        return;
    std::lock_guard lock(m_mutex);
    m_targets.erase(std::weak_ptr<plat::Observable>(object));
    dropFreedLocked();
}

void AnimationTimeline::updateWithTime(double seconds)
{
    for (const auto &[object, target] : targets())
        target->updateWithTime(seconds);
}

AnimationTimeline::TargetTable AnimationTimeline::targets() const
{
    std::lock_guard lock(m_mutex);
    dropFreedLocked();
    return m_targets;
}

void AnimationTimeline::setTargets(TargetTable targets)
{
    std::lock_guard lock(m_mutex);
    m_targets = std::move(targets);
    dropFreedLocked();
}
