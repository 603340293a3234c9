#include "QLXShared/Source/QLXTimer/QLXTimer.h"

#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXShared/Source/QLXTimer/QLXSimpleTimer.h"

#include "Platform/Foundation/Format.h"

#include <exception>
#include <utility>

std::shared_ptr<QLXSimpleTimer> QLXTimer::timerNSTimerWith(std::shared_ptr<QLXTimerDelegate> delegate)
{
    return QLXSimpleTimer::create(std::move(delegate));
}

QLXTimer::QLXTimer(std::shared_ptr<QLXTimerDelegate> delegate)
    : m_delegate(std::move(delegate))
{
    QLXTimer::setInterval(kDefaultIntervalSeconds);
}

QLXTimer::~QLXTimer() { QLXTimer::cleanUp(); }

void QLXTimer::cleanUp()
{
    std::shared_ptr<QLXTimerDelegate> released; // let go outside the lock
    std::lock_guard lock(m_mutex);
    m_name.clear();
    released = std::move(m_delegate);
}

void QLXTimer::start()
{
    m_running.store(true);
    QLXSharedLogInArea(kLoggingDebug, kQLXLogFlagVerbose, kQLXLogAsync, "Timer %@ is being started with interval %2.2f",
                       this, interval());
}

void QLXTimer::stop()
{
    QLXSharedLogInArea(kLoggingDebug, kQLXLogFlagVerbose, kQLXLogAsync, "Timer %@ has been stopped", this);
    m_running.store(false);
}

bool QLXTimer::isUsableInterval(float intervalSeconds)
{
    // Also false for not-a-number, which fails every comparison.
    return intervalSeconds * 1.0e9f >= 1.0f && intervalSeconds <= kMaximumIntervalSeconds;
}

void QLXTimer::setInterval(float intervalSeconds)
{
    if (intervalSeconds == m_interval.load())
        return;
    if (!isUsableInterval(intervalSeconds)) {
        QLXSharedLog(kQLXLogFlagError, kQLXLogAsync,
                     "Interval of %f refused on timer %@: a timer needs between 1 ns and %.0f s; it keeps %f",
                     double(intervalSeconds), this, double(kMaximumIntervalSeconds), double(m_interval.load()));
        return;
    }
    QLXSharedLogInArea(kLoggingDebug, kQLXLogFlagVerbose, kQLXLogAsync, "Inteval of %2.2f being set on timer %@",
                       intervalSeconds, this);
    m_interval.store(intervalSeconds);
}

void QLXTimer::fireTimerCallback()
{
    if (!running())
        return;
    // Held for the call, so a cleanUp() from inside the callback is safe.
    const std::shared_ptr<QLXTimerDelegate> receiver = delegate();
    if (!receiver)
        return;
    try {
        receiver->qlxTimerCallback(this);
    } catch (const std::exception &exception) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Exception during firing of timer %@, %@", this, exception.what());
    } catch (...) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Exception during firing of timer %@, %@", this, "unknown exception");
    }
}

std::shared_ptr<QLXTimerDelegate> QLXTimer::delegate() const
{
    std::lock_guard lock(m_mutex);
    return m_delegate;
}

void QLXTimer::setDelegate(std::shared_ptr<QLXTimerDelegate> delegate)
{
    std::lock_guard lock(m_mutex);
    m_delegate.swap(delegate); // the old one is let go after the lock
}

QString QLXTimer::name() const
{
    std::lock_guard lock(m_mutex);
    return m_name;
}

void QLXTimer::setName(const QString &name)
{
    std::lock_guard lock(m_mutex);
    m_name = name;
}

QString QLXTimer::className() const { return QStringLiteral("QLXTimer"); }

QString QLXTimer::description() const { return plat::format("<%@: %p>", className(), static_cast<const void *>(this)); }
