#pragma once
// The one process-wide lock of the project model. Every walk over a group's
// member list and every change of it holds this lock, so a group seen by one
// thread never changes its members under that thread's feet. The lock is
// recursive: a walk may call code that walks again (nested groups, a
// segment's connected segments).
//
// Lock order: the model lock is taken before any segment's own property-bag
// lock and before a collection's member lock; never the other way round.
// Observers and redraw deliveries run outside it: code holding the model lock
// collects what changed and announces it after the guard is released.
//
// Threads: usable from any thread.
#include "QLXSharedEditingExport.h"

#include <mutex>

// The lock itself, made on first use.
QLXSHAREDEDITING_EXPORT std::recursive_mutex &modelLock();

// Holds the model lock for its lifetime.
class QLXSHAREDEDITING_EXPORT ModelLockGuard
{
public:
    ModelLockGuard();
    ~ModelLockGuard();
    ModelLockGuard(const ModelLockGuard &) = delete;
    ModelLockGuard &operator=(const ModelLockGuard &) = delete;

private:
    std::unique_lock<std::recursive_mutex> m_lock;
};
