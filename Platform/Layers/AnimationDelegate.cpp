#include "Platform/Layers/AnimationDelegate.h"

namespace plat {

AnimationDelegate::~AnimationDelegate() = default;
void AnimationDelegate::animationDidStart(const Animation &) {}
void AnimationDelegate::animationDidStop(const Animation &, bool) {}

} // namespace plat
