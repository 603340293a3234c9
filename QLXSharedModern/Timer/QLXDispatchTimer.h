#pragma once
// The system's named repeating timer: a dispatch timer source that calls a
// handler at a fixed interval on a queue (the given one, else the
// default-priority global queue), with the start / stop / interval /
// clean-up protocol of QLXTimer.
//
//   auto timer = QLXDispatchTimer::dispatchTimerWithName("com.qlx.kelvane.pudding", queue,
//       [](const std::shared_ptr<QLXDispatchTimer> &timer) { ... });
//   timer->setInterval(1.0f / 60.0f);
//   timer->start();
//   ...
//   timer->cleanUp();
//
// A new timer is stopped: nothing fires before the first start(). The
// interval is also the period and the allowed leeway of the source; setting
// it (also to the same value) restarts the count, so the next firing comes
// one full interval after the call. Firings of one timer never overlap, also
// on a concurrent queue. After cleanUp() the timer never fires again and
// cannot be restarted. There is no way to make a timer without a handler
// (the default constructor does not exist).
//
// Threads: start(), stop(), setInterval() and cleanUp() take no lock: each timer is
// driven from one thread at a time, and the source's suspend and resume
// calls are kept balanced by the running flag alone. The handler runs on
// the timer's queue and receives the timer (null once the timer is gone).
#include "QLXSharedModernExport.h"

#include "QLXShared/Source/QLXTimer/QLXTimer.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/DispatchTimerSource.h"
#include "Platform/Foundation/HostClock.h"

#include <QtCore/QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QLXSHAREDMODERN_EXPORT QLXDispatchTimer : public QLXTimer, public std::enable_shared_from_this<QLXDispatchTimer>
{
    struct ConstructionKey
    {
        explicit ConstructionKey() = default;
    };

public:
    using Handler = std::function<void(const std::shared_ptr<QLXDispatchTimer> &timer)>;
    using DispatchBlock = std::function<void()>;

    // A stopped timer. An empty handler throws plat::Exception "NoBlock";
    // failures of the dispatch runtime throw one named "QLXDispatchTimer".
    static std::shared_ptr<QLXDispatchTimer> dispatchTimerWithName(const QString &name, Handler handler);
    static std::shared_ptr<QLXDispatchTimer> dispatchTimerWithName(const QString &name, plat::DispatchQueuePtr queue,
                                                                   Handler handler);

    QLXDispatchTimer(ConstructionKey, const QString &name);
    ~QLXDispatchTimer() override;

    // Clears the event handler, cancels and releases the source, then the
    // base clean-up (name and delegate). A second call only repeats the base
    // step.
    void cleanUp() override;
    // Resumes the source when stopped, then marks the timer running.
    void start() override;
    // Suspends the source when running, then marks the timer stopped.
    void stop() override;
    // Stores the interval, then re-arms the source with it. An unusable
    // interval (QLXTimer::isUsableInterval) is refused: the source keeps
    // its schedule.
    void setInterval(float intervalSeconds) override;
    // As setInterval(), but the source fires first at the host time
    // `firstFiring` (at once when that has passed) and every interval from
    // there: the firings keep that phase.
    void setInterval(float intervalSeconds, plat::HostClock::Ticks firstFiring);

    // The event handler made for the source: calls the caller's handler
    // with this timer (held weakly).
    DispatchBlock timeDispatchBlock() const;
    void setTimeDispatchBlock(DispatchBlock block);

protected:
    QString className() const override;

private:
    void setUp(plat::DispatchQueuePtr queue, Handler handler);
    // Re-arms the source: first after the start delay (one interval
    // without one), then every interval.
    void armSource(std::optional<std::chrono::nanoseconds> startDelay);

    plat::DispatchTimerSourcePtr m_timerSource;
    DispatchBlock m_timeDispatchBlock;
};
