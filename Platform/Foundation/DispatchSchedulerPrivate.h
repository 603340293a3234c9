#pragma once
// The one thread that waits for deadlines on the host clock: delayed blocks,
// timer sources and the thread pools' starvation checks put their deadlines
// here. Callbacks run on the scheduler thread and must be short (they queue
// work elsewhere) and must not wait for other dispatch work.
//
// Leeway: the thread sleeps until the earliest deadline and lets the kernel
// merge that wake-up with others up to the entry's leeway late, at most
// kMaxSlackNanoseconds, through the thread's timer slack.
//
// A process-wide object that is never destroyed; its thread is detached.
//
// Threads: any thread schedules; the deadline table is guarded by m_mutex, a
// leaf that is never held while a callback runs.
#include "Platform/Foundation/HostClock.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <utility>

namespace plat {

class DispatchSchedulerPrivate
{
public:
    static constexpr std::uint64_t kMaxSlackNanoseconds = 2'000'000;

    static DispatchSchedulerPrivate &instance();

    // Calls `callback` on the scheduler thread once the host clock reaches
    // `deadline`, and not later than `leewayNanoseconds` after it where the
    // machine allows. Entries with equal deadlines run in the order they
    // were scheduled.
    void schedule(HostClock::Ticks deadline, std::uint64_t leewayNanoseconds, std::function<void()> callback);

private:
    struct Entry
    {
        std::uint64_t leewayNanoseconds;
        std::function<void()> callback;
    };
    using Key = std::pair<HostClock::Ticks, std::uint64_t>; // deadline, sequence

    DispatchSchedulerPrivate();
    void threadMain();
    void applySlack(std::uint64_t leewayNanoseconds);

    std::mutex m_mutex;
    std::condition_variable m_wake;
    // Guarded by m_mutex.
    std::map<Key, Entry> m_entries;
    std::uint64_t m_nextSequence = 0;
    // Owned by the scheduler thread.
    std::uint64_t m_appliedSlackNanoseconds = 0;
};

} // namespace plat
