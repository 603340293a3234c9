#pragma once
// The recursive lock of logging (qlx_loggingLock). Logging's set-up, its
// accessors and its settings observation hold it; it may be taken again by
// the thread that holds it (set-up calls the level setters, which take it
// too). Usable with std::lock_guard / std::unique_lock.
//
// Lock order: qlx_loggingLock is taken before the settings store's class
// lock (QLXDefaultsFactory) and before any store's own lock; nothing that
// holds one of those takes this one.
//
// Constant-initialised, so it works during the library's load, before any
// other initialiser has run.
//
// Threads: every member may be called on any thread.
#include "QLXSharedExport.h"

#include <pthread.h>

#include <atomic>
#include <mutex>

class QLXSHARED_EXPORT LoggingLock
{
public:
    constexpr LoggingLock() noexcept = default;
    LoggingLock(const LoggingLock &) = delete;
    LoggingLock &operator=(const LoggingLock &) = delete;

    void lock();
    bool try_lock();
    void unlock();

    // Whether the calling thread holds the lock (at any depth).
    bool isHeldByCurrentThread() const noexcept;

private:
    std::mutex m_mutex;
    std::atomic<pthread_t> m_owner {0};
    unsigned m_depth = 0; // touched only by the owner
};
