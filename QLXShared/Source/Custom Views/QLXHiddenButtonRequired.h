#pragma once
// What a QLXHiddenButton's represented object must provide: reading and
// setting whether its media are hidden. Implemented by QObjects that a
// hidden button represents.
//
// Threads: called on the main thread.
#include "QLXSharedExport.h"

class QLXSHARED_EXPORT QLXHiddenButtonRequired
{
public:
    virtual ~QLXHiddenButtonRequired();
    virtual void setHiddenAsNumber(bool hidden) = 0;
    virtual bool hiddenAsNumber() const = 0;
};
