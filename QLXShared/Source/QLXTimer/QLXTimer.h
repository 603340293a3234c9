#pragma once
// The base of the repeating timers: a name, a delegate, an interval (1/30 s
// to begin with) and a running flag, with the start / stop / clean-up and
// firing contract. It does not tick by itself: QLXSimpleTimer ticks on a
// thread of its own, other timers on a dispatch queue.
//
// The timer holds its delegate strongly until cleanUp(), so owners call
// cleanUp() when they are done with a timer (a delegate that holds its timer
// would otherwise keep both alive).
//
// Threads: every member may be called from any thread: `running` and `interval` are
// atomic; the delegate and the name are guarded by the timer's own mutex.
#include "QLXSharedExport.h"

#include "QLXShared/Source/QLXTimer/QLXTimerDelegate.h"

#include <QtCore/QString>

#include <atomic>
#include <memory>
#include <mutex>

class QLXSimpleTimer;

class QLXSHARED_EXPORT QLXTimer
{
public:
    static constexpr float kDefaultIntervalSeconds = 1.0f / 30.0f;

    // A new QLXSimpleTimer ticking to `delegate` (stopped; call start()).
    static std::shared_ptr<QLXSimpleTimer> timerNSTimerWith(std::shared_ptr<QLXTimerDelegate> delegate);

    virtual ~QLXTimer();
    QLXTimer(const QLXTimer &) = delete;
    QLXTimer &operator=(const QLXTimer &) = delete;

    // Releases the name and the delegate; the timer is inert afterwards.
    // Derived timers extend it and call it.
    virtual void cleanUp();
    // Marks the timer running (ticks are delivered only while it runs).
    virtual void start();
    // Marks it stopped: no tick begins once this has returned (a callback
    // that is already running on another thread may still be finishing).
    virtual void stop();
    // Stores a new interval; the same value again changes nothing. An
    // interval that is not usable (see isUsableInterval) is refused with an
    // error line, and the timer keeps its interval.
    virtual void setInterval(float intervalSeconds);

    // Longest interval a timer takes: about 31 years, far below where the
    // nanoseconds of a tick stop fitting their counters.
    static constexpr float kMaximumIntervalSeconds = 1.0e9f;
    // Whether a timer can tick at this interval: a number of seconds that
    // is at least one nanosecond and at most kMaximumIntervalSeconds. (0 or a
    // negative would tick back to back or not at all; not-a-number and huge
    // values have no nanoseconds.)
    static bool isUsableInterval(float intervalSeconds);

    // One tick: when running, calls the delegate. Anything the delegate
    // throws is logged and goes no further.
    void fireTimerCallback();

    std::shared_ptr<QLXTimerDelegate> delegate() const;
    void setDelegate(std::shared_ptr<QLXTimerDelegate> delegate);
    float interval() const { return m_interval.load(); }
    bool running() const { return m_running.load(); }
    // Empty unless the owner or a derived timer sets it.
    QString name() const;
    void setName(const QString &name);

    // "<ClassName: 0x…>", for log lines.
    QString description() const;

protected:
    // Stores the delegate and an interval of 1/30 s. (The base stores the
    // interval directly: a derived timer's setInterval() cannot run before
    // the derived part exists, so derived timers apply the interval in their
    // own constructors.)
    explicit QLXTimer(std::shared_ptr<QLXTimerDelegate> delegate);

    // The class name shown by description().
    virtual QString className() const;

    // For derived timers that keep the flag in step with their own state;
    // start() and stop() are the way to change it otherwise.
    void setRunning(bool running) { m_running.store(running); }

private:
    std::atomic<bool> m_running {false};
    std::atomic<float> m_interval {0.0f};
    mutable std::mutex m_mutex;
    // Guarded by m_mutex.
    std::shared_ptr<QLXTimerDelegate> m_delegate;
    QString m_name;
};
