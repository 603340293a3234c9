#pragma once
// Told about a CurvedAnimation's life and, optionally, shaping its value
// curve: an answer from valueForProgress replaces the animation's easing
// curve. Every method has a default (start, nothing, no curve).
//
// Threads: called on the main thread.
#include "QLXSharedExport.h"

#include <optional>

class CurvedAnimation;

class QLXSHARED_EXPORT AnimationCurveDelegate
{
public:
    virtual ~AnimationCurveDelegate();
    virtual bool animationShouldStart(CurvedAnimation &animation);
    // Stopped before its end.
    virtual void animationDidStop(CurvedAnimation &animation);
    // Ran to its end.
    virtual void animationDidEnd(CurvedAnimation &animation);
    virtual std::optional<float> animationValueForProgress(CurvedAnimation &animation, float progress);
};
