#include "Platform/Foundation/DispatchThreadPoolPrivate.h"

#include "Platform/Foundation/DispatchSchedulerPrivate.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>
#include <thread>

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

namespace plat {

namespace {

// On Linux the nice value belongs to the thread, so a pool's threads can run
// at a lower priority than the rest of the process.
void raiseNiceOfThisThread(int increment)
{
    const auto thread = static_cast<id_t>(gettid());
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, thread);
    if (errno == 0)
        setpriority(PRIO_PROCESS, thread, current + increment);
}

} // namespace

DispatchThreadPoolPrivate::DispatchThreadPoolPrivate(QByteArray threadName, int niceIncrement)
    : m_threadName(threadName.left(15))
    , m_niceIncrement(niceIncrement)
    , m_softThreadLimit(static_cast<int>(std::max(2u, std::thread::hardware_concurrency())))
{}

void DispatchThreadPoolPrivate::submit(std::function<void()> task)
{
    std::lock_guard lock(m_mutex);
    m_tasks.push_back(std::move(task));
    if (wakeIdleThreadLocked())
        return;
    if (m_threadCount >= m_softThreadLimit) {
        armStarvationCheckLocked();
        return;
    }
    try {
        startThreadLocked();
    } catch (...) {
        if (m_threadCount == 0) {
            m_tasks.pop_back();
            throw;
        }
        // The running threads will take the task.
    }
}

void DispatchThreadPoolPrivate::startThreadLocked()
{
    // Idle threads only end, and this object is never destroyed, so the
    // thread may be detached.
    std::thread(&DispatchThreadPoolPrivate::threadMain, this).detach();
    ++m_threadCount;
}

bool DispatchThreadPoolPrivate::wakeIdleThreadLocked()
{
    if (m_idleThreads.empty())
        return false;
    IdleThread *idle = m_idleThreads.back();
    m_idleThreads.pop_back();
    idle->woken = true;
    idle->wake.notify_one();
    return true;
}

void DispatchThreadPoolPrivate::armStarvationCheckLocked()
{
    if (m_starvationCheckArmed || m_threadCount >= kHardThreadLimit)
        return;
    m_starvationCheckArmed = true;
    const std::uint64_t taken = m_tasksTaken;
    DispatchSchedulerPrivate::instance().schedule(HostClock::now() + kStarvationDelay, 0,
                                                  [this, taken] { checkStarvation(taken); });
}

void DispatchThreadPoolPrivate::checkStarvation(std::uint64_t takenWhenArmed)
{
    std::lock_guard lock(m_mutex);
    m_starvationCheckArmed = false;
    if (m_tasks.empty() || !m_idleThreads.empty())
        return;
    if (m_tasksTaken == takenWhenArmed && m_threadCount < kHardThreadLimit) {
        try {
            startThreadLocked();
        } catch (const std::system_error &) {
            // Out of threads for now; the next check tries again.
        }
    }
    armStarvationCheckLocked();
}

bool DispatchThreadPoolPrivate::waitForTaskLocked(std::unique_lock<std::mutex> &lock)
{
    const HostClock::Ticks idleDeadline = HostClock::now() + kIdleLinger;
    while (m_tasks.empty()) {
        IdleThread idle;
        m_idleThreads.push_back(&idle);
        while (!idle.woken) {
            const HostClock::Ticks remaining = HostClock::ticksUntil(idleDeadline);
            if (remaining == 0)
                break;
            idle.wake.wait_for(lock, std::chrono::nanoseconds(remaining));
        }
        if (!idle.woken) {
            // Idle for too long: leave the idle list and end.
            m_idleThreads.erase(std::find(m_idleThreads.begin(), m_idleThreads.end(), &idle));
            return !m_tasks.empty();
        }
        // Woken for a task; another thread may have taken it meanwhile.
    }
    return true;
}

void DispatchThreadPoolPrivate::threadMain()
{
    pthread_setname_np(pthread_self(), m_threadName.constData());
    if (m_niceIncrement != 0)
        raiseNiceOfThisThread(m_niceIncrement);
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (!waitForTaskLocked(lock)) {
            --m_threadCount;
            return;
        }
        std::function<void()> task = std::move(m_tasks.front());
        m_tasks.pop_front();
        ++m_tasksTaken;
        if (!m_tasks.empty() && !wakeIdleThreadLocked())
            armStarvationCheckLocked();
        lock.unlock();
        task(); // guarded by the queue that made it
        task = nullptr;
        lock.lock();
    }
}

} // namespace plat
