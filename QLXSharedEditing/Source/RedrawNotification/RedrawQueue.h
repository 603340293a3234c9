#pragma once
// The one process-wide coalescing queue of redraw reasons. Posters queue
// reasons from any thread; the queue ORs them together and, at most once per
// notification interval (1/60 s), hands a copy of what it collected to every
// observer whose mask meets it, in ascending priority, then runs the
// handlers of the collected reasons. While the coalesce count is above zero
// (a bulk edit is running) no delivery is scheduled; when it returns to zero
// what was queued meanwhile goes out as one delivery.
//
// Threads: the accumulation, the coalesce count, the marks, the pending
// delivery and the registration list are guarded by m_mutex, a leaf lock:
// nothing is called while it is held (no observer, handler, logger or
// scheduler), so posting from under the model lock is safe. Observer calls
// run on the scheduler's background threads and may overlap; handlers run on
// the delivering thread after the observer calls were queued.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/RedrawNotification/AccumulatingReason.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawObserver.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawScheduler.h"

#include <QtCore/QDateTime>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

class RedrawQueueObserver;
class RedrawQueue;
using RedrawQueuePtr = std::shared_ptr<RedrawQueue>;

class QLXSHAREDEDITING_EXPORT RedrawQueue : public std::enable_shared_from_this<RedrawQueue>
{
public:
    explicit RedrawQueue(std::shared_ptr<RedrawScheduler> scheduler = RedrawScheduler::systemScheduler());

    // The process-wide queue, made on first use.
    static RedrawQueuePtr defaultRedrawQueue();
    // If the default queue is coalescing, queues the reason there and
    // answers true (an observer uses it to put its work off until then).
    static bool doubleCheckForCoalescingAndRequeue(const RedrawReasonPtr &reason);

    void queueRedrawNotificationWithReason(const RedrawReasonPtr &reason);
    // `caller` names the caller in log lines only.
    void incrementCoalesceCount(const QString &caller);
    void decrementCoalesceCount(const QString &caller);
    bool isCoalescing() const;
    int coalesceCount() const;
    bool reasonsWereQueuedDuringCoalesce() const;
    // When the pending delivery was scheduled; empty when none is pending.
    std::optional<QDateTime> sendQueueTime() const;
    double notificationInterval() const { return m_notificationInterval; }

    void registerObserver(const std::shared_ptr<RedrawQueueObserver> &observer, RedrawFlags flags, int priority);
    // Priority from RedrawPriority for the observer's class.
    void registerObserver(const std::shared_ptr<RedrawQueueObserver> &observer, RedrawFlags flags);
    void deregisterObserver(const RedrawQueueObserver *observer);
    std::vector<RedrawObserverPtr> registeredObservers() const;

    // Drops the delivery of what has been collected so far.
    void clearPendingNotifications();
    // Forgets the process-wide queue; the next defaultRedrawQueue() is new.
    void drainAllPendingOperationsAndRemoveAllObservers();
    void dumpObserverInfo() const;

    // The scheduler used for later deliveries (tests put in a manual one).
    void setScheduler(std::shared_ptr<RedrawScheduler> scheduler);
    std::shared_ptr<RedrawScheduler> scheduler() const;

    // The delivery, run by the scheduled block.
    void sendNotificationsToObservers();

private:
    // Under m_mutex: schedules a delivery unless one is pending; answers the
    // scheduler to call once the lock is released (null: nothing to do).
    std::shared_ptr<RedrawScheduler> maybeSendNotificationLocked();
    void schedule(const std::shared_ptr<RedrawScheduler> &scheduler);
    using Registrations = std::multimap<int, RedrawObserverPtr>; // by priority, equal ones in order of coming
    void insertLocked(const RedrawObserverPtr &registration);
    // Answers the registration after it.
    Registrations::iterator eraseLocked(Registrations::iterator at);

    const double m_notificationInterval = 1.0 / 60.0;

    mutable std::mutex m_mutex;
    // Guarded by m_mutex.
    std::shared_ptr<RedrawScheduler> m_scheduler;
    int m_coalesceCount = 0;
    bool m_reasonsWereQueuedDuringCoalesce = false;
    // A layer per shown segment registers and leaves on every scroll: both
    // find their place by priority and the observer's address, never by
    // walking or sorting the whole list.
    Registrations m_sortedObservers;
    std::unordered_map<const RedrawQueueObserver *, Registrations::iterator> m_observerIndex;
    std::optional<QDateTime> m_sendQueueTime;
    AccumulatingReasonPtr m_accumulatingReason;
};
