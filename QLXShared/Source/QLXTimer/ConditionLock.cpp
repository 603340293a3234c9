#include "QLXShared/Source/QLXTimer/ConditionLock.h"

#include "Platform/Foundation/Format.h"

ConditionLock::ConditionLock(int condition)
    : m_condition(condition)
{}

int ConditionLock::condition() const
{
    std::lock_guard lock(m_mutex);
    return m_condition;
}

void ConditionLock::lockWhenCondition(int condition)
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return availableLocked(condition); });
    m_locked = true;
}

bool ConditionLock::lockWhenCondition(int condition, std::chrono::nanoseconds timeout)
{
    // Clamped so that the deadline cannot overflow the clock.
    const auto limit = std::chrono::hours(24 * 365);
    const auto wait = timeout > limit ? std::chrono::nanoseconds(limit) : timeout;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    std::unique_lock lock(m_mutex);
    const unsigned generation = m_interruptGeneration;
    const bool available = m_changed.wait_until(
        lock, deadline, [&] { return availableLocked(condition) || m_interruptGeneration != generation; });
    if (!available || !availableLocked(condition))
        return false;
    m_locked = true;
    return true;
}

void ConditionLock::unlockWithCondition(int condition)
{
    {
        std::lock_guard lock(m_mutex);
        m_locked = false;
        m_condition = condition;
    }
    m_changed.notify_all();
}

void ConditionLock::interruptTimedWaits()
{
    {
        std::lock_guard lock(m_mutex);
        ++m_interruptGeneration;
    }
    m_changed.notify_all();
}

QString ConditionLock::description() const
{
    std::lock_guard lock(m_mutex);
    return plat::format("<ConditionLock: %p, condition %d, %s>", static_cast<const void *>(this), m_condition,
                        m_locked ? "locked" : "free");
}
