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
// hands its announcements to runOutsideModelLock(), which runs them when the
// thread's outermost guard has released the lock (each from a snapshot of
// the observer list taken when it runs). The key observers of every object
// the thread changes while it holds a guard (a member's range, track or
// selection, the group's own keys) go the same way: the outermost guard
// installs runOutsideModelLock() as the thread's observer call sink
// (plat::Observable::setObserverCallSink), so each is called after the lock
// is released with the change as it was, unless its observation ended first.
//
// Threads: usable from any thread.
#include "QLXSharedEditingExport.h"

#include <functional>
#include <mutex>

// The lock itself, made on first use.
QLXSHAREDEDITING_EXPORT std::recursive_mutex &modelLock();

// Runs `announce` on this thread once it holds no ModelLockGuard: at once
// when it holds none, otherwise right after its outermost guard released the
// lock, in the order handed over. An announcement that throws is logged and
// dropped.
QLXSHAREDEDITING_EXPORT void runOutsideModelLock(std::function<void()> announce);

// Holds the model lock for its lifetime; the outermost guard of a thread
// runs the announcements handed over meanwhile once it has released it.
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
