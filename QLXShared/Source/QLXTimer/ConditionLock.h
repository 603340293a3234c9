#pragma once
// A lock that carries a whole-number condition: it can be taken only while
// the condition has a given value, and whoever releases it sets the next
// value. Unlike a mutex it may be released by a thread other than the one
// that took it.
//
// Threads: the state is guarded by the lock's own mutex.
#include "QLXSharedExport.h"

#include <QtCore/QString>

#include <chrono>
#include <condition_variable>
#include <mutex>

class QLXSHARED_EXPORT ConditionLock
{
public:
    explicit ConditionLock(int condition = 0);
    ConditionLock(const ConditionLock &) = delete;
    ConditionLock &operator=(const ConditionLock &) = delete;

    int condition() const;

    // Takes the lock once it is free and its condition is `condition`.
    void lockWhenCondition(int condition);
    // The same, giving up after `timeout` (on the monotonic clock); whether
    // the lock was taken. A timeout of 0 or less only tries.
    bool lockWhenCondition(int condition, std::chrono::nanoseconds timeout);
    // Releases the lock and sets its condition.
    void unlockWithCondition(int condition);
    // Ends every timed wait that is under way now, without the lock (its
    // lockWhenCondition returns false at once); later waits are not affected.
    void interruptTimedWaits();

    // "<ConditionLock: 0x…, condition N, locked|free>", for log lines.
    QString description() const;

private:
    bool availableLocked(int condition) const { return !m_locked && m_condition == condition; }

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    // Guarded by m_mutex.
    int m_condition;
    bool m_locked = false;
    unsigned m_interruptGeneration = 0;
};
