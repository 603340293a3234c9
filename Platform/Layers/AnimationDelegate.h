#pragma once
// Told when an animation that was added to a layer starts and stops.
// An animation holds its delegate strongly until the animation is removed
// from its layer (so an object may be the delegate of its own animation and
// live until it ends). Called on the main thread.
#include "PlatformLayersExport.h"

namespace plat {

class Animation;

class PLAT_LAYERS_EXPORT AnimationDelegate
{
public:
    virtual ~AnimationDelegate();
    // The animation's begin time was reached.
    virtual void animationDidStart(const Animation &animation);
    // finished: true when it ran to its end, false when it was removed early
    // (removeAnimationForKey, removeAllAnimations, a new animation for the
    // same key).
    virtual void animationDidStop(const Animation &animation, bool finished);
};

} // namespace plat
