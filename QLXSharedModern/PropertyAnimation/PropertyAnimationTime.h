#pragma once
// What gives the current animation time (seconds) to a PropertyAnimationProxy:
// the editing window's user-interface state, or a free-standing
// StandalonePropertyAnimationTime.
#include "QLXSharedModernExport.h"

class QLXSHAREDMODERN_EXPORT PropertyAnimationTime
{
public:
    virtual ~PropertyAnimationTime();
    virtual double currentAnimationTime() const = 0;
};
