#pragma once
// Told when an OpenGL context manager is destroyed.
//
// Threads: called on the thread that lets the manager go.
#include "QLXSharedExport.h"

class ContextManager;

class QLXSHARED_EXPORT ContextManagerCleanupCallback
{
public:
    virtual ~ContextManagerCleanupCallback() = default;
    // The manager is being destroyed: only its address may be used.
    virtual void contextManagerHasCleanedUp(ContextManager *manager) = 0;
};
