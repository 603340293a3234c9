#include "Platform/Media/DisplayLink.h"

#include "Platform/Media/ThreadSchedAttributes.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>

#include <algorithm>
#include <cmath>

#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace plat {

namespace {

constexpr double kDefaultRefreshRate = 60.0;

double usableRate(double rate) { return rate > 0 && std::isfinite(rate) ? rate : kDefaultRefreshRate; }

// A thread that sleeps to each refresh must run the moment its refresh
// comes, also on a busy machine, where a plain thread may wait tens of
// milliseconds for a core. Where the process may (RLIMIT_RTPRIO, or
// CAP_SYS_NICE), the thread sleeps at real-time priority 1, below sound
// servers' threads, so it runs as its refresh comes; the callback itself
// runs as a plain thread again, so no owner's work (decoding, uploads) can
// keep a core from every other thread. Children never inherit real time.
// Running as a plain thread, it asks the fair scheduler for a short time
// slice, which lets it run before others' longer slices (kernels without
// it ignore the request). Sleeps have the least timer slack.
class RefreshThreadScheduling
{
public:
    RefreshThreadScheduling()
    {
        prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
        m_realTime = toRealTime();
        if (!m_realTime)
            toFair();
    }
    // Before sleeping to a refresh.
    void sleeping()
    {
        if (m_realTime)
            toRealTime();
    }
    // Woken for the callback.
    void running()
    {
        if (m_realTime)
            toFair();
    }

private:
    static bool toRealTime()
    {
        sched_param realTime {};
        realTime.sched_priority = DisplayLink::kRealTimePriority;
        return sched_setscheduler(0, SCHED_FIFO | SCHED_RESET_ON_FORK, &realTime) == 0;
    }
    static void toFair()
    {
        ThreadSchedAttributes attributes;
        attributes.policy = SCHED_OTHER;
        attributes.runtime = DisplayLink::kFairSliceNanoseconds;
        if (syscall(SYS_sched_setattr, 0, &attributes, 0U) != 0) {
            sched_param plain {};
            sched_setscheduler(0, SCHED_OTHER, &plain);
        }
    }

    bool m_realTime = false;
};

} // namespace

double DisplayLink::activeDisplaysRefreshRate()
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return kDefaultRefreshRate;
    double best = 0;
    for (const QScreen *screen : QGuiApplication::screens())
        best = std::max(best, screen->refreshRate());
    // Screens that tell no rate (Xvfb answers 0 or a made-up one) count as 60 Hz.
    return best >= 1.0 ? best : kDefaultRefreshRate;
}

std::unique_ptr<DisplayLink> DisplayLink::createWithActiveDisplays(Callback callback)
{
    return createWithRefreshRate(activeDisplaysRefreshRate(), std::move(callback));
}

std::unique_ptr<DisplayLink> DisplayLink::createWithRefreshRate(double refreshRate, Callback callback)
{
    std::unique_ptr<DisplayLink> link(new DisplayLink(usableRate(refreshRate), false, std::move(callback)));
    link->m_thread = std::thread([raw = link.get()] { raw->run(); });
    return link;
}

std::unique_ptr<DisplayLink> DisplayLink::createManual(double refreshRate, Callback callback)
{
    return std::unique_ptr<DisplayLink>(new DisplayLink(usableRate(refreshRate), true, std::move(callback)));
}

DisplayLink::DisplayLink(double refreshRate, bool manual, Callback callback)
    : m_refreshRate(refreshRate)
    , m_period(HostClock::fromSeconds(1.0 / refreshRate))
    , m_manual(manual)
    , m_callback(std::move(callback))
{}

DisplayLink::~DisplayLink()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
        m_running = false;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) {
        if (m_thread.get_id() == std::this_thread::get_id())
            m_thread.detach(); // destroyed by its own callback: the thread ends on return
        else
            m_thread.join();
    }
}

void DisplayLink::start()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_running)
            return;
        m_running = true;
        ++m_generation;
    }
    m_wake.notify_all();
}

void DisplayLink::stop()
{
    std::lock_guard lock(m_mutex);
    m_running = false;
}

bool DisplayLink::isRunning() const
{
    std::lock_guard lock(m_mutex);
    return m_running;
}

quint64 DisplayLink::callbackCount() const
{
    std::lock_guard lock(m_mutex);
    return m_callbacks;
}

bool DisplayLink::tick(HostClock::Ticks now)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_manual || !m_running)
            return false;
        ++m_callbacks;
    }
    if (m_callback)
        m_callback(now, now + m_period);
    return true;
}

void DisplayLink::run()
{
    pthread_setname_np(pthread_self(), "plat.display");
    RefreshThreadScheduling scheduling;
    std::unique_lock lock(m_mutex);
    quint64 generation = 0;
    HostClock::Ticks next = 0;
    for (;;) {
        m_wake.wait(lock, [this] { return m_quit || m_running; });
        if (m_quit)
            return;
        if (generation != m_generation) {
            generation = m_generation;
            next = HostClock::now();
        }
        // Sleep to the refresh, an absolute deadline on the host clock (the
        // steady clock is the same monotonic clock); a stop or the end wakes
        // the wait early.
        const std::chrono::steady_clock::time_point deadline {std::chrono::nanoseconds(next)};
        scheduling.sleeping();
        const bool interrupted = m_wake.wait_until(
            lock, deadline, [this, generation] { return m_quit || !m_running || generation != m_generation; });
        if (interrupted)
            continue;
        ++m_callbacks;
        lock.unlock();
        const HostClock::Ticks now = HostClock::now();
        scheduling.running();
        // Refreshes missed while a callback ran late are skipped, not caught up.
        next += m_period;
        if (next <= now)
            next = now + m_period - (now - next) % m_period;
        if (m_callback)
            m_callback(now, next);
        lock.lock();
    }
}

} // namespace plat
