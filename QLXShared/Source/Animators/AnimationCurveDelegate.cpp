#include "QLXShared/Source/Animators/AnimationCurveDelegate.h"

AnimationCurveDelegate::~AnimationCurveDelegate() = default;
bool AnimationCurveDelegate::animationShouldStart(CurvedAnimation &) { return true; }
void AnimationCurveDelegate::animationDidStop(CurvedAnimation &) {}
void AnimationCurveDelegate::animationDidEnd(CurvedAnimation &) {}
std::optional<float> AnimationCurveDelegate::animationValueForProgress(CurvedAnimation &, float)
{
    return std::nullopt;
}
