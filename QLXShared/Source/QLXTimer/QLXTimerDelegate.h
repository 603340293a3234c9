#pragma once
// Receives the ticks of a QLXTimer.
#include "QLXSharedExport.h"

class QLXTimer;

class QLXSHARED_EXPORT QLXTimerDelegate
{
public:
    virtual ~QLXTimerDelegate() = default;

    // Called on each tick while the timer runs, on the timer's thread or
    // queue (never necessarily the main thread).
    virtual void qlxTimerCallback(QLXTimer *timer) = 0;
};
