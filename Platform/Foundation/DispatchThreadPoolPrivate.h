#pragma once
// The threads behind one global concurrent queue. Up to the number of CPUs
// threads run tasks; a thread that has been idle for kIdleLinger ends. New
// work goes to the thread that became idle last (its CPU and caches are the
// warmest), so a trickle of work keeps reusing one thread.
// When tasks wait while every thread is busy and none of the busy threads has
// taken a task for kStarvationDelay (they are blocked, e.g. waiting for a
// group whose work is queued behind them), one more thread is started, up to
// kHardThreadLimit, so waiting work cannot starve the pool.
//
// A process-wide object that is never destroyed; its threads are detached.
//
// Threads: any thread submits; tasks and idle threads are guarded by m_mutex
// (taken before the scheduler's, never held while a task runs).
#include "Platform/Foundation/HostClock.h"

#include <QtCore/QByteArray>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace plat {

class DispatchThreadPoolPrivate
{
public:
    static constexpr HostClock::Ticks kIdleLinger = 5 * HostClock::kTicksPerSecond;
    static constexpr HostClock::Ticks kStarvationDelay = 20 * HostClock::kTicksPerMillisecond;
    static constexpr int kHardThreadLimit = 64;

    // threadName names the threads (at most 15 bytes are kept); niceIncrement
    // is added to the nice value of each thread.
    DispatchThreadPoolPrivate(QByteArray threadName, int niceIncrement);

    void submit(std::function<void()> task);

private:
    // One idle thread waiting for work, on its own stack.
    struct IdleThread
    {
        bool woken = false;
        std::condition_variable wake;
    };

    void startThreadLocked();
    bool wakeIdleThreadLocked();
    void threadMain();
    bool waitForTaskLocked(std::unique_lock<std::mutex> &lock);
    void armStarvationCheckLocked();
    void checkStarvation(std::uint64_t takenWhenArmed);

    const QByteArray m_threadName;
    const int m_niceIncrement;
    const int m_softThreadLimit;

    std::mutex m_mutex;
    // Guarded by m_mutex.
    std::deque<std::function<void()>> m_tasks;
    std::vector<IdleThread *> m_idleThreads; // the most recently idle last
    int m_threadCount = 0;
    std::uint64_t m_tasksTaken = 0;
    bool m_starvationCheckArmed = false;
};

} // namespace plat
