#pragma once
// The timing curves 4-12 of transitions, evaluated by osgAnimation's easing
// functions over start 0, change 1, duration 1 with clamping: 4 out-bounce,
// 5 in-bounce, 6 in-out-bounce, 7 in-back, 8 out-back, 9 in-out-back,
// 10 in-elastic, 11 out-elastic, 12 in-out-elastic. Another number is
// logged ("Cannot set motion type %d, not supported by %@") and leaves the
// earlier motion (none at first: every value is 0).
//
// Threads: owned by its caller; no locks.
#include "QLXSharedEditing/Source/OSG/Transitions/Transitions/TransitionAnimationCurve.h"

#include <functional>

class QLXSHAREDEDITING_EXPORT QLXOSGMotionAnimation : public TransitionAnimationCurve
{
public:
    static std::shared_ptr<QLXOSGMotionAnimation> animationWithDuration(double seconds, unsigned curveType);

    unsigned motionType() const { return m_motionType; }
    void setMotionType(unsigned type);
    bool hasMotion() const { return bool(m_motion); }
    float value(float progress) const override;

private:
    unsigned m_motionType = 0;
    std::function<float(float)> m_motion; // the easing function; empty until a supported type is set
};
