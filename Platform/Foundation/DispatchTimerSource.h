#pragma once
// A timer that runs an event handler on a queue: first `startDelay` after
// setTimer(), then every `interval` (once only for an interval of 0 or less),
// each firing allowed to come up to `leeway` late so wake-ups can be merged.
//
// Suspension is counted: a source is created suspended (count 1) and fires
// only while the count is 0; every suspend() needs a later resume(), and a
// resume() beyond that throws DispatchQueue::UsageError
// ("DispatchOverResume"). Firings that fall due while suspended are merged
// into one, delivered at the resume; the period goes on from the schedule.
//
// The event handler never runs twice at once, also on a concurrent queue:
// firings that come while it runs are merged into one more run after it.
// setTimer() on an armed source starts the schedule over from the call.
//
// cancel() is final: no event handler starts after it, the cancel handler
// runs once on the queue after the last event handler has returned (also for
// a suspended source, and also when cancel() is called from inside the event
// handler), and both handlers are released then. Destroying the last
// reference cancels the source as well.
//
// Threads: every member may be called from any thread. The state is guarded by
// the source's own mutex; handlers run without it held. A source keeps its
// queue alive; queued firings keep the source alive until they have run.
#include "PlatformFoundationExport.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/HostClock.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>

namespace plat {

class PLAT_FOUNDATION_EXPORT DispatchTimerSource : public std::enable_shared_from_this<DispatchTimerSource>
{
    struct ConstructionKey
    {
        explicit ConstructionKey() = default;
    };

public:
    using Block = DispatchQueue::Block;

    // A suspended source without a schedule whose handlers run on `queue`,
    // or on the default-priority global queue when `queue` is null.
    static std::shared_ptr<DispatchTimerSource> create(std::shared_ptr<DispatchQueue> queue = nullptr);
    DispatchTimerSource(ConstructionKey, std::shared_ptr<DispatchQueue> queue);
    ~DispatchTimerSource();
    DispatchTimerSource(const DispatchTimerSource &) = delete;
    DispatchTimerSource &operator=(const DispatchTimerSource &) = delete;

    const std::shared_ptr<DispatchQueue> &queue() const noexcept { return m_queue; }

    // Negative delays and leeways count as 0.
    void setTimer(std::chrono::nanoseconds startDelay, std::chrono::nanoseconds interval,
                  std::chrono::nanoseconds leeway);
    void setEventHandler(Block handler);
    void setCancelHandler(Block handler);

    void suspend();
    void resume();
    void cancel();
    bool isCancelled() const;

private:
    // Work decided under the mutex and done after releasing it.
    struct FollowUp;

    void armLocked();
    void advancePastNowLocked(HostClock::Ticks now);
    void takeCancelLocked(FollowUp &followUp);
    void requestDeliveryLocked(FollowUp &followUp);
    void perform(FollowUp &followUp);
    void onDeadline(std::uint64_t generation);
    void deliver();

    const std::shared_ptr<DispatchQueue> m_queue;

    mutable std::mutex m_mutex;
    // Everything below is guarded by m_mutex.
    std::shared_ptr<const Block> m_eventHandler;
    Block m_cancelHandler;
    long m_suspendCount = 1;
    bool m_cancelled = false;
    bool m_cancelHandlerTaken = false;
    bool m_scheduled = false; // setTimer() was called
    bool m_armed = false; // a scheduler entry of m_generation is pending
    bool m_parked = false; // fell due while suspended; re-armed at resume
    bool m_firePending = false; // a firing waits for the event handler
    bool m_deliveryQueued = false; // a delivery is queued or running
    std::uint64_t m_generation = 0;
    HostClock::Ticks m_nextDeadline = 0;
    std::uint64_t m_intervalNanoseconds = 0; // 0: fires once
    std::uint64_t m_leewayNanoseconds = 0;
};

using DispatchTimerSourcePtr = std::shared_ptr<DispatchTimerSource>;

} // namespace plat
