#pragma once
// A repeating timer that ticks on a thread of its own.
//
// States: stopped (the condition lock holds 0; the thread waits for a
// restart, checking every second whether the timer was cleaned up), running
// (condition 1; ticks are delivered) and terminated (after cleanUp(): the
// thread logs its end and finishes as soon as a running callback returns).
//
// The wait before each tick is the interval less the time the previous
// callback took, never below 0: ticks come one interval apart while
// callbacks are shorter than the interval, back to back when they are
// longer. After a restart the first tick comes at once. The interval is read
// at the start of every pass, so a change takes effect from the next wait.
//
// The delegate is called on the timer's thread, never on the main thread; a
// delegate that touches the user interface hops to the main thread itself.
//
// Threads: start(), stop() and cleanUp() may be called from any thread, also
// from the delegate's callback; they are serialised with each other by a mutex
// and with the tick thread by the condition lock. The thread holds the timer
// until it ends, so a timer lives until cleanUp() however its owners let go.
#include "QLXSharedExport.h"

#include "QLXShared/Source/QLXTimer/ConditionLock.h"
#include "QLXShared/Source/QLXTimer/QLXTimer.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class QLXSHARED_EXPORT QLXSimpleTimer : public QLXTimer, public std::enable_shared_from_this<QLXSimpleTimer>
{
    struct ConstructionKey
    {
        explicit ConstructionKey() = default;
    };

public:
    // Condition values of the lock.
    static constexpr int kConditionStopped = 0;
    static constexpr int kConditionRunning = 1;

    // A stopped timer whose tick thread is already running. Throws
    // std::system_error when no thread can be started.
    static std::shared_ptr<QLXSimpleTimer> create(std::shared_ptr<QLXTimerDelegate> delegate);

    QLXSimpleTimer(ConstructionKey, std::shared_ptr<QLXTimerDelegate> delegate);
    ~QLXSimpleTimer() override;

    // Ends the tick thread, stops the timer and releases the name and the
    // delegate. Returns at once; the thread ends on its own right after.
    void cleanUp() override;
    // Nothing when already running; otherwise the lock moves to "running"
    // and the first tick comes at once.
    void start() override;
    // Nothing when not running; otherwise the lock moves to "stopped".
    void stop() override;

    std::uint64_t loopCount() const { return m_loopCount.load(); }
    bool alive() const { return m_alive.load(); }
    // Made with the timer and kept for its whole life.
    const std::shared_ptr<ConditionLock> &lock() const { return m_lock; }

protected:
    QString className() const override;

private:
    // The tick loop; runs on the timer's thread until cleanUp().
    void startNSTimerOnThread();
    // Parks the tick thread until the timer runs again or is cleaned up.
    void waitForTimerToRestart();
    // The wait before the next tick, in nanoseconds.
    static std::int64_t waitNanoseconds(float intervalSeconds, double lastCallbackSeconds);

    std::atomic<bool> m_alive {true};
    std::atomic<std::uint64_t> m_loopCount {0};
    // Serialises start(), stop() and cleanUp() with each other.
    std::mutex m_transitionMutex;
    const std::shared_ptr<ConditionLock> m_lock;
};
