#include "QLXShared/Source/Logging/LoggingLock.h"

#include <cassert>

void LoggingLock::lock()
{
    if (isHeldByCurrentThread()) {
        ++m_depth;
        return;
    }
    m_mutex.lock();
    m_owner.store(pthread_self(), std::memory_order_relaxed);
    m_depth = 1;
}

bool LoggingLock::try_lock()
{
    if (isHeldByCurrentThread()) {
        ++m_depth;
        return true;
    }
    if (!m_mutex.try_lock())
        return false;
    m_owner.store(pthread_self(), std::memory_order_relaxed);
    m_depth = 1;
    return true;
}

void LoggingLock::unlock()
{
    assert(isHeldByCurrentThread());
    if (--m_depth > 0)
        return;
    m_owner.store(0, std::memory_order_relaxed);
    m_mutex.unlock();
}

bool LoggingLock::isHeldByCurrentThread() const noexcept
{
    // Only the owner itself can store its own id here, so a match is exact.
    return pthread_equal(m_owner.load(std::memory_order_relaxed), pthread_self()) != 0;
}
