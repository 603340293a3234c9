#include "QLXSharedEditing/Source/OSG/Transitions/Transitions/QLXOSGMotionAnimation.h"

#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include <osgAnimation/EaseMotion>

namespace {

// One osgAnimation motion (start 0, change 1, duration 1, clamping) read at a progress.
template <class Function> std::function<float(float)> motionOf()
{
    return [](float progress) {
        osgAnimation::MathMotionTemplate<Function> motion(0.0f, 1.0f, 1.0f, osgAnimation::Motion::CLAMP);
        motion.setTime(progress);
        return motion.getValue();
    };
}

} // namespace

std::shared_ptr<QLXOSGMotionAnimation> QLXOSGMotionAnimation::animationWithDuration(double seconds, unsigned curveType)
{
    auto animation = std::make_shared<QLXOSGMotionAnimation>();
    animation->setDurationSeconds(seconds);
    animation->setMotionType(curveType);
    return animation;
}

void QLXOSGMotionAnimation::setMotionType(unsigned type)
{
    m_motionType = type;
    using namespace osgAnimation;
    switch (type) {
    case 4: m_motion = motionOf<OutBounceFunction>(); return;
    case 5: m_motion = motionOf<InBounceFunction>(); return;
    case 6: m_motion = motionOf<InOutBounceFunction>(); return;
    case 7: m_motion = motionOf<InBackFunction>(); return;
    case 8: m_motion = motionOf<OutBackFunction>(); return;
    case 9: m_motion = motionOf<InOutBackFunction>(); return;
    case 10: m_motion = motionOf<InElasticFunction>(); return;
    case 11: m_motion = motionOf<OutElasticFunction>(); return;
    case 12: m_motion = motionOf<InOutElasticFunction>(); return;
    default:
        QLXLogInArea(kLoggingTransitions, kQLXLogFlagInfo, kQLXLogAsync,
                     "Cannot set motion type %d, not supported by %@", int(type),
                     QStringLiteral("QLXOSGMotionAnimation"));
        return;
    }
}

float QLXOSGMotionAnimation::value(float progress) const { return m_motion ? m_motion(clampProgress(progress)) : 0.0f; }
