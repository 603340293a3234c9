#include "QLXShared/Source/QLXTimer/QLXSimpleTimer.h"

#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXShared/Source/Utils/HostTime.h"

#include "Platform/Foundation/Format.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <thread>
#include <utility>

#include <pthread.h>

namespace {

constexpr auto kRestartPollTimeout = std::chrono::seconds(1);

} // namespace

// The timer's verbose lines of the debugging area.
#define QLX_TIMER_DEBUG_LOG(...) QLXSharedLogInArea(kLoggingDebug, kQLXLogFlagVerbose, kQLXLogAsync, __VA_ARGS__)

std::shared_ptr<QLXSimpleTimer> QLXSimpleTimer::create(std::shared_ptr<QLXTimerDelegate> delegate)
{
    auto timer = std::make_shared<QLXSimpleTimer>(ConstructionKey(), std::move(delegate));
    std::thread([self = timer]() {
        pthread_setname_np(pthread_self(), "qlx.timer");
        self->startNSTimerOnThread();
    }).detach();
    return timer;
}

QLXSimpleTimer::QLXSimpleTimer(ConstructionKey, std::shared_ptr<QLXTimerDelegate> delegate)
    : QLXTimer(std::move(delegate))
    , m_lock(std::make_shared<ConditionLock>(kConditionStopped))
{}

QLXSimpleTimer::~QLXSimpleTimer() { QLXSimpleTimer::cleanUp(); }

QString QLXSimpleTimer::className() const { return QStringLiteral("QLXSimpleTimer"); }

void QLXSimpleTimer::cleanUp()
{
    m_alive.store(false);
    stop();
    // A thread waiting for a restart notices the end now, not at its next
    // check a second later (so it is not still running when the program
    // exits right after).
    m_lock->interruptTimedWaits();
    QLXTimer::cleanUp();
}

void QLXSimpleTimer::start()
{
    std::lock_guard transition(m_transitionMutex);
    if (running())
        return;
    m_lock->lockWhenCondition(kConditionStopped);
    QLXTimer::start();
    m_lock->unlockWithCondition(kConditionRunning);
    QLX_TIMER_DEBUG_LOG("Moved into the running state with lock %@", m_lock);
}

void QLXSimpleTimer::stop()
{
    std::lock_guard transition(m_transitionMutex);
    if (!running())
        return;
    m_lock->lockWhenCondition(kConditionRunning);
    QLXTimer::stop();
    m_lock->unlockWithCondition(kConditionStopped);
    QLX_TIMER_DEBUG_LOG("Moved into the stopped state");
}

std::int64_t QLXSimpleTimer::waitNanoseconds(float intervalSeconds, double lastCallbackSeconds)
{
    const double waitSeconds = double(intervalSeconds) - lastCallbackSeconds;
    if (std::isnan(waitSeconds) || waitSeconds <= 0)
        return 0;
    constexpr double kMaxWaitSeconds = 365.0 * 24 * 3600;
    return std::int64_t(std::min(waitSeconds, kMaxWaitSeconds) * 1e9);
}

void QLXSimpleTimer::startNSTimerOnThread()
{
    m_loopCount.store(0);
    double lastCallbackSeconds = 0;
    while (alive()) {
        try {
            // While running the condition is 1, so this only sleeps for the
            // wait; taking it means the timer is stopped.
            const std::chrono::nanoseconds wait(waitNanoseconds(interval(), lastCallbackSeconds));
            if (m_lock->lockWhenCondition(kConditionStopped, wait)) {
                QLX_TIMER_DEBUG_LOG("Timer %@ is stopped. Waiting for termination or restart...", this);
                m_lock->unlockWithCondition(kConditionStopped);
                waitForTimerToRestart();
            }
            if (running() && alive()) {
                const std::uint64_t before = qlx_useconds();
                fireTimerCallback();
                const std::uint64_t after = qlx_useconds();
                lastCallbackSeconds = double(qlx_time_difference_in_ms(after, before)) / 1000.0;
            } else {
                QLX_TIMER_DEBUG_LOG("Timer not running. Won't fire the callback method");
                lastCallbackSeconds = 0;
            }
            m_loopCount.fetch_add(1);
        } catch (const std::exception &exception) {
            QLXSharedLog(kQLXLogFlagError, kQLXLogAsync, "Error within %@, ignored. Error: %@.", className(),
                         exception.what());
        } catch (...) {
            QLXSharedLog(kQLXLogFlagError, kQLXLogAsync, "Error within %@, ignored. Error: %@.", className(),
                         "unknown exception");
        }
    }
    QLX_TIMER_DEBUG_LOG("Timer %@ (name:%@) has terminated", this, name());
}

void QLXSimpleTimer::waitForTimerToRestart()
{
    while (alive()) {
        if (m_lock->lockWhenCondition(kConditionRunning, kRestartPollTimeout)) {
            QLX_TIMER_DEBUG_LOG("Timer %@ was started again...", this);
            m_lock->unlockWithCondition(kConditionRunning);
            if (running())
                return;
            QLXSharedLog(kQLXLogFlagError, kQLXLogAsync,
                         "Timer was started again - but the self.running flag is NO... unexpected");
            // The lock stays "running", so trying again at once would spin.
            std::this_thread::sleep_for(kRestartPollTimeout);
        } else {
            QLX_TIMER_DEBUG_LOG("Didn't detect running state...");
        }
    }
}
