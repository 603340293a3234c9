#pragma once
// A display link: a thread that calls its callback once per refresh of the
// screens, with the host time of the call and the host time at which the
// picture being prepared will be shown (the next refresh). The refresh rate
// is the highest of the active screens' (RandR, through the Qt platform
// plugin), 60 Hz when none is known.
//
// A manual link has no thread: tick() calls the callback on the caller's
// thread while the link runs, so tests decide when each refresh happens.
//
// stop() returns at once and never waits for a callback that is running (the
// callback may wait for whoever stops the link); no callback starts after it
// returns. The destructor waits for a running callback: the owner never
// destroys the link from code a callback waits for.
//
// The link's thread ("plat.display") sleeps to each refresh with an
// absolute deadline and the least timer slack, at real-time priority
// kRealTimePriority (SCHED_FIFO, not inherited by children) where the
// process may use it; its callbacks run as a plain thread with a fair time
// slice of kFairSliceNanoseconds.
//
// Threads: start(), stop(), isRunning() and tick() from any thread; the
// callback runs on the link's thread (or tick()'s caller). State is guarded
// by m_mutex, which is never held while the callback runs.
#include "PlatformMediaExport.h"

#include "Platform/Foundation/HostClock.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace plat {

class PLAT_MEDIA_EXPORT DisplayLink
{
public:
    static constexpr int kRealTimePriority = 1;
    static constexpr std::uint64_t kFairSliceNanoseconds = 1'000'000;

    // (now, output time): host times of the call and of the refresh shown.
    using Callback = std::function<void(HostClock::Ticks now, HostClock::Ticks outputTime)>;

    // The highest refresh rate of the active screens in Hz; 60 without any.
    static double activeDisplaysRefreshRate();

    // A link at the screens' refresh rate, stopped.
    static std::unique_ptr<DisplayLink> createWithActiveDisplays(Callback callback);
    // A link at `refreshRate` Hz (60 for a rate that is not positive), stopped.
    static std::unique_ptr<DisplayLink> createWithRefreshRate(double refreshRate, Callback callback);
    // A link ticked by hand with tick(), stopped.
    static std::unique_ptr<DisplayLink> createManual(double refreshRate, Callback callback);

    ~DisplayLink();
    DisplayLink(const DisplayLink &) = delete;
    DisplayLink &operator=(const DisplayLink &) = delete;

    double refreshRate() const { return m_refreshRate; }
    HostClock::Ticks refreshPeriod() const { return m_period; }
    bool isManual() const { return m_manual; }

    void start();
    void stop();
    bool isRunning() const;
    // Manual links: one refresh at host time `now` (output time now + one
    // period), when running; answers whether the callback ran.
    bool tick(HostClock::Ticks now);
    // How many callbacks have run.
    quint64 callbackCount() const;

private:
    DisplayLink(double refreshRate, bool manual, Callback callback);
    void run();

    const double m_refreshRate;
    const HostClock::Ticks m_period;
    const bool m_manual;
    const Callback m_callback;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_running = false; // m_mutex
    bool m_quit = false; // m_mutex
    quint64 m_generation = 0; // m_mutex: one more per start(), so a stop and start restarts the pace
    quint64 m_callbacks = 0; // m_mutex
    std::thread m_thread;
};

} // namespace plat
