#include "Platform/Foundation/DispatchSemaphore.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/HostClock.h"

#include <algorithm>
#include <cstdint>

namespace plat {

namespace {
constexpr HostClock::Ticks kSemaphoreLongestWaitTicks = 3600 * HostClock::kTicksPerSecond;
}

DispatchSemaphore::DispatchSemaphore(long initialValue)
    : m_value(initialValue)
{
    if (initialValue < 0)
        throw DispatchQueue::UsageError(QStringLiteral("DispatchNegativeCount"),
                                        QStringLiteral("a semaphore cannot start with a negative count"));
}

std::shared_ptr<DispatchSemaphore> DispatchSemaphore::create(long initialValue)
{
    return std::make_shared<DispatchSemaphore>(initialValue);
}

void DispatchSemaphore::signal()
{
    std::lock_guard lock(m_mutex);
    ++m_value;
    m_signalled.notify_one();
}

bool DispatchSemaphore::wait(std::chrono::nanoseconds timeout)
{
    const HostClock::Ticks deadline = HostClock::deadlineAfter(timeout);
    std::unique_lock lock(m_mutex);
    while (m_value == 0) {
        const HostClock::Ticks remaining = HostClock::ticksUntil(deadline);
        if (remaining == 0)
            return false;
        // Long waits go in steps: the condition variable adds the wait to the
        // clock's present time, which must not overflow.
        const HostClock::Ticks step = std::min<HostClock::Ticks>(remaining, kSemaphoreLongestWaitTicks);
        m_signalled.wait_for(lock, std::chrono::nanoseconds(static_cast<std::int64_t>(step)));
    }
    --m_value;
    return true;
}

void DispatchSemaphore::wait()
{
    std::unique_lock lock(m_mutex);
    m_signalled.wait(lock, [this] { return m_value > 0; });
    --m_value;
}

} // namespace plat
