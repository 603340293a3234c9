#include "Platform/Foundation/DispatchSchedulerPrivate.h"

#include "Platform/Foundation/DispatchGuardPrivate.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include <pthread.h>
#include <sys/prctl.h>

namespace plat {

namespace {
constexpr HostClock::Ticks kLongestWaitTicks = 3600 * HostClock::kTicksPerSecond;
}

DispatchSchedulerPrivate &DispatchSchedulerPrivate::instance()
{
    // Never destroyed: its thread may still wait while the process exits.
    static DispatchSchedulerPrivate *scheduler = new DispatchSchedulerPrivate;
    return *scheduler;
}

DispatchSchedulerPrivate::DispatchSchedulerPrivate()
{
    std::thread(&DispatchSchedulerPrivate::threadMain, this).detach();
}

void DispatchSchedulerPrivate::schedule(HostClock::Ticks deadline, std::uint64_t leewayNanoseconds,
                                        std::function<void()> callback)
{
    std::lock_guard lock(m_mutex);
    const Key key {deadline, m_nextSequence++};
    const bool becomesFirst = m_entries.empty() || key < m_entries.begin()->first;
    m_entries.emplace(key, Entry {leewayNanoseconds, std::move(callback)});
    if (becomesFirst)
        m_wake.notify_one();
}

void DispatchSchedulerPrivate::applySlack(std::uint64_t leewayNanoseconds)
{
    // A slack of 0 would restore the default of 50 µs, so 1 ns is the least.
    const std::uint64_t slack = std::clamp<std::uint64_t>(leewayNanoseconds, 1, kMaxSlackNanoseconds);
    if (slack == m_appliedSlackNanoseconds)
        return;
    prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(slack), 0, 0, 0);
    m_appliedSlackNanoseconds = slack;
}

void DispatchSchedulerPrivate::threadMain()
{
    pthread_setname_np(pthread_self(), "dispatch.timers");
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_entries.empty()) {
            m_wake.wait(lock);
            continue;
        }
        auto first = m_entries.begin();
        const HostClock::Ticks remaining = HostClock::ticksUntil(first->first.first);
        if (remaining > 0) {
            applySlack(first->second.leewayNanoseconds);
            // Far deadlines are approached in steps of at most an hour.
            const HostClock::Ticks step = std::min<HostClock::Ticks>(remaining, kLongestWaitTicks);
            m_wake.wait_for(lock, std::chrono::nanoseconds(static_cast<std::int64_t>(step)));
            continue;
        }
        std::function<void()> callback = std::move(first->second.callback);
        m_entries.erase(first);
        lock.unlock();
        DispatchGuardPrivate::run(callback, QStringLiteral("dispatch.timers"), "a timer callback");
        callback = nullptr;
        lock.lock();
    }
}

} // namespace plat
