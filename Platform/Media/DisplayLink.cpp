#include "Platform/Media/DisplayLink.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>

#include <algorithm>
#include <cmath>

namespace plat {

namespace {

constexpr double kDefaultRefreshRate = 60.0;

double usableRate(double rate) { return rate > 0 && std::isfinite(rate) ? rate : kDefaultRefreshRate; }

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
        // Sleep to the refresh; a stop or the end wakes the wait early.
        const bool interrupted = m_wake.wait_for(
            lock, std::chrono::nanoseconds(HostClock::ticksUntil(next)),
            [this, generation] { return m_quit || !m_running || generation != m_generation; });
        if (interrupted)
            continue;
        ++m_callbacks;
        lock.unlock();
        const HostClock::Ticks now = HostClock::now();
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
