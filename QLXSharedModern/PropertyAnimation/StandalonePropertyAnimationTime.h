#pragma once
// A free-standing animation time: 0 when made, set by its owner.
//
// Threads: the time is an atomic double, so a renderer may read it while
// another thread sets it.
#include "QLXSharedModernExport.h"

#include "QLXSharedModern/PropertyAnimation/PropertyAnimationTime.h"

#include <atomic>

class QLXSHAREDMODERN_EXPORT StandalonePropertyAnimationTime : public PropertyAnimationTime
{
public:
    StandalonePropertyAnimationTime();
    ~StandalonePropertyAnimationTime() override;

    double currentAnimationTime() const override;
    void setCurrentAnimationTime(double seconds);

private:
    std::atomic<double> m_seconds {0.0};
};
