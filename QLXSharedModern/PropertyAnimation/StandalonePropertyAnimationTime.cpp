#include "QLXSharedModern/PropertyAnimation/StandalonePropertyAnimationTime.h"

StandalonePropertyAnimationTime::StandalonePropertyAnimationTime() = default;

StandalonePropertyAnimationTime::~StandalonePropertyAnimationTime() = default;

double StandalonePropertyAnimationTime::currentAnimationTime() const
{
    return m_seconds.load(std::memory_order_relaxed);
}

void StandalonePropertyAnimationTime::setCurrentAnimationTime(double seconds)
{
    m_seconds.store(seconds, std::memory_order_relaxed);
}
