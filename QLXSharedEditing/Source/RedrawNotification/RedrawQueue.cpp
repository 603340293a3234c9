#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueue.h"

#include "QLXSharedEditing/Source/RedrawNotification/RedrawPriority.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueueObserver.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/Demangle.h"
#include "Platform/Foundation/HostClock.h"

#include <QtCore/QStringList>

#include <algorithm>

namespace {

std::mutex g_defaultQueueMutex;
RedrawQueuePtr g_defaultQueue; // guarded by g_defaultQueueMutex

} // namespace

RedrawQueue::RedrawQueue(std::shared_ptr<RedrawScheduler> scheduler)
    : m_scheduler(scheduler ? std::move(scheduler) : RedrawScheduler::systemScheduler())
    , m_accumulatingReason(AccumulatingReason::empty())
{}

RedrawQueuePtr RedrawQueue::defaultRedrawQueue()
{
    std::lock_guard lock(g_defaultQueueMutex);
    if (!g_defaultQueue)
        g_defaultQueue = std::make_shared<RedrawQueue>();
    return g_defaultQueue;
}

bool RedrawQueue::doubleCheckForCoalescingAndRequeue(const RedrawReasonPtr &reason)
{
    const RedrawQueuePtr queue = defaultRedrawQueue();
    if (!queue->isCoalescing())
        return false;
    queue->queueRedrawNotificationWithReason(reason);
    return true;
}

void RedrawQueue::queueRedrawNotificationWithReason(const RedrawReasonPtr &given)
{
    if (!given)
        return;
    RedrawReasonPtr reason = given;
    // A collected reason is queued as its flags only: the handlers and user
    // information it had gathered are not carried over.
    if (std::dynamic_pointer_cast<AccumulatingReason>(given))
        reason = RedrawReason::reasonWithFlags(given->redrawFlags(), given->animate(),
                                               QStringLiteral("queueRedrawNotificationWithReason"), __FILE__, __LINE__);
    std::shared_ptr<RedrawScheduler> toSchedule;
    {
        std::lock_guard lock(m_mutex);
        m_accumulatingReason->accumulateReason(reason);
        if (m_coalesceCount < 1)
            toSchedule = maybeSendNotificationLocked();
        else
            m_reasonsWereQueuedDuringCoalesce = true;
    }
    if (toSchedule)
        schedule(toSchedule);
}

std::shared_ptr<RedrawScheduler> RedrawQueue::maybeSendNotificationLocked()
{
    if (m_sendQueueTime)
        return nullptr;
    m_sendQueueTime = QDateTime::currentDateTimeUtc();
    return m_scheduler;
}

void RedrawQueue::schedule(const std::shared_ptr<RedrawScheduler> &scheduler)
{
    // The block keeps the queue alive until it has run, also after the queue
    // was dropped as the process-wide one.
    auto self = shared_from_this();
    scheduler->runAfter(m_notificationInterval, [self] { self->sendNotificationsToObservers(); });
}

void RedrawQueue::sendNotificationsToObservers()
{
    RedrawReasonPtr delivered;
    std::vector<RedrawObserverPtr> registrations;
    std::shared_ptr<RedrawScheduler> scheduler;
    {
        std::lock_guard lock(m_mutex);
        // The pending mark is cleared before anything is called, so a reason
        // queued while this delivery runs schedules the next one.
        m_sendQueueTime.reset();
        if (!m_accumulatingReason || m_accumulatingReason->redrawFlags() == 0)
            return;
        if (m_accumulatingReason->ignoreThisNotification()) {
            m_accumulatingReason = AccumulatingReason::empty();
            return;
        }
        delivered = m_accumulatingReason->copy();
        auto fresh = AccumulatingReason::empty();
        if (m_coalesceCount > 0) {
            // Coalescing began after this delivery was scheduled: the views
            // hear the flags again when it ends, but each handler runs once.
            fresh->accumulateReason(RedrawReason::reasonWithFlags(delivered->redrawFlags(), delivered->animate(),
                                                                  QStringLiteral("sendNotificationsToObservers"),
                                                                  __FILE__, __LINE__));
            m_reasonsWereQueuedDuringCoalesce = true;
        }
        m_accumulatingReason = fresh;
        // The receivers, in order; registrations whose observer has gone are
        // forgotten.
        const RedrawFlags deliveredFlags = delivered->redrawFlags();
        for (auto it = m_sortedObservers.begin(); it != m_sortedObservers.end();) {
            if (it->second->hasVanished()) {
                it = eraseLocked(it);
                continue;
            }
            if ((it->second->flags() & deliveredFlags) != 0)
                registrations.push_back(it->second);
            ++it;
        }
        scheduler = m_scheduler;
    }

    const auto started = plat::HostClock::now();
    std::vector<const std::type_info *> receivers;
    receivers.reserve(registrations.size());
    for (const RedrawObserverPtr &registration : registrations) {
        std::shared_ptr<RedrawQueueObserver> observer = registration->observer();
        if (!observer)
            continue;
        receivers.push_back(&typeid(*observer));
        scheduler->runInBackground(
            [observer = std::move(observer), delivered] { observer->redrawQueueNotification(delivered); });
    }

    if (auto accumulated = std::dynamic_pointer_cast<AccumulatingReason>(delivered)) {
        for (const RedrawReasonPtr &reason : accumulated->unionedReasons()) {
            if (auto handler = reason->handler())
                handler(delivered);
        }
    }

    // The receivers' names are written out only when the line is logged.
    const auto names = [&receivers] {
        QStringList list;
        list.reserve(qsizetype(receivers.size()));
        for (const std::type_info *type : receivers)
            list << plat::demangledName(*type);
        return list.join(QStringLiteral(", "));
    };
    QLXLogInArea(kLoggingRedrawQueueDispatch, kQLXLogFlagInfo, kQLXLogAsync, "Sent %@ to receivers: %@, took %2.2lfs",
                 delivered->description(), names(), plat::HostClock::toSeconds(plat::HostClock::now() - started));
}

void RedrawQueue::incrementCoalesceCount(const QString &caller)
{
    int count = 0;
    {
        std::lock_guard lock(m_mutex);
        count = ++m_coalesceCount;
    }
    QLXLogInArea(kLoggingDebug | kLoggingRedrawQueueDispatch, kQLXLogFlagInfo, kQLXLogAsync,
                 "Coalesce count now at %d, reason: %@", count, caller);
}

void RedrawQueue::decrementCoalesceCount(const QString &caller)
{
    int count = 0;
    bool firing = false;
    std::shared_ptr<RedrawScheduler> toSchedule;
    {
        std::lock_guard lock(m_mutex);
        m_coalesceCount = std::max(0, m_coalesceCount - 1);
        count = m_coalesceCount;
        if (count == 0 && m_reasonsWereQueuedDuringCoalesce) {
            firing = true;
            m_reasonsWereQueuedDuringCoalesce = false;
            toSchedule = maybeSendNotificationLocked();
        }
    }
    QLXLogInArea(kLoggingDebug | kLoggingRedrawQueueDispatch, kQLXLogFlagInfo, kQLXLogAsync,
                 "Coalesce count now at %d, reason: %@", count, caller);
    if (firing)
        QLXLogInArea(kLoggingRedrawQueueDispatch, kQLXLogFlagInfo, kQLXLogAsync,
                     "Coalesce returned to zero - firing pending notifications");
    if (toSchedule)
        schedule(toSchedule);
}

bool RedrawQueue::isCoalescing() const { return coalesceCount() > 0; }

int RedrawQueue::coalesceCount() const
{
    std::lock_guard lock(m_mutex);
    return m_coalesceCount;
}

bool RedrawQueue::reasonsWereQueuedDuringCoalesce() const
{
    std::lock_guard lock(m_mutex);
    return m_reasonsWereQueuedDuringCoalesce;
}

std::optional<QDateTime> RedrawQueue::sendQueueTime() const
{
    std::lock_guard lock(m_mutex);
    return m_sendQueueTime;
}

void RedrawQueue::registerObserver(const std::shared_ptr<RedrawQueueObserver> &observer, RedrawFlags flags,
                                   int priority)
{
    RedrawObserverPtr merged;
    {
        std::lock_guard lock(m_mutex);
        if (observer) {
            if (auto found = m_observerIndex.find(observer.get()); found != m_observerIndex.end()) {
                const Registrations::iterator at = found->second;
                if (at->second->isFor(observer.get())) {
                    merged = at->second;
                    merged->setFlags(merged->flags() | flags);
                    if (merged->priority() != priority) {
                        // Moves to the end of its new priority, as a new one.
                        m_sortedObservers.erase(at);
                        merged->setPriority(priority);
                        found->second = m_sortedObservers.emplace(priority, merged);
                    }
                } else {
                    // An object that has gone had this address.
                    eraseLocked(at);
                }
            }
        }
        if (!merged)
            insertLocked(RedrawObserver::observerWith(observer, priority, flags));
    }
    if (merged)
        QLXLogInArea(kLoggingRedrawQueueDispatch, kQLXLogFlagInfo, kQLXLogAsync,
                     "Merged notification flags and priority of existing observer %@", merged->description());
}

void RedrawQueue::registerObserver(const std::shared_ptr<RedrawQueueObserver> &observer, RedrawFlags flags)
{
    registerObserver(observer, flags, observer ? RedrawPriority::priorityForClass(*observer) : 100);
}

void RedrawQueue::deregisterObserver(const RedrawQueueObserver *observer)
{
    std::lock_guard lock(m_mutex);
    if (observer) {
        // Found by address, also from the observer's destructor (when its
        // weak reference has already expired).
        if (auto found = m_observerIndex.find(observer); found != m_observerIndex.end())
            eraseLocked(found->second);
        return;
    }
    // Without an observer: every registration whose observer has gone.
    for (auto it = m_sortedObservers.begin(); it != m_sortedObservers.end();)
        it = it->second->hasVanished() ? eraseLocked(it) : std::next(it);
}

void RedrawQueue::insertLocked(const RedrawObserverPtr &registration)
{
    // A multimap puts a new key after the equal ones already there.
    const Registrations::iterator at = m_sortedObservers.emplace(registration->priority(), registration);
    if (const RedrawQueueObserver *identity = registration->identity())
        m_observerIndex[identity] = at;
}

RedrawQueue::Registrations::iterator RedrawQueue::eraseLocked(Registrations::iterator at)
{
    if (const RedrawQueueObserver *identity = at->second->identity()) {
        if (auto indexed = m_observerIndex.find(identity); indexed != m_observerIndex.end() && indexed->second == at)
            m_observerIndex.erase(indexed);
    }
    return m_sortedObservers.erase(at);
}

std::vector<RedrawObserverPtr> RedrawQueue::registeredObservers() const
{
    std::lock_guard lock(m_mutex);
    std::vector<RedrawObserverPtr> registrations;
    registrations.reserve(m_sortedObservers.size());
    for (const auto &[priority, registration] : m_sortedObservers)
        registrations.push_back(registration);
    return registrations;
}

void RedrawQueue::clearPendingNotifications()
{
    std::lock_guard lock(m_mutex);
    m_accumulatingReason->setIgnoreThisNotification(true);
}

void RedrawQueue::drainAllPendingOperationsAndRemoveAllObservers()
{
    std::lock_guard lock(g_defaultQueueMutex);
    if (g_defaultQueue.get() == this)
        g_defaultQueue.reset();
}

void RedrawQueue::dumpObserverInfo() const
{
    const auto registrations = registeredObservers();
    QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "%lu observers:", static_cast<unsigned long>(registrations.size()));
    for (const RedrawObserverPtr &registration : registrations)
        QLXLog(kQLXLogFlagInfo, kQLXLogAsync, " - %@", registration->description());
}

void RedrawQueue::setScheduler(std::shared_ptr<RedrawScheduler> scheduler)
{
    std::lock_guard lock(m_mutex);
    m_scheduler = scheduler ? std::move(scheduler) : RedrawScheduler::systemScheduler();
}

std::shared_ptr<RedrawScheduler> RedrawQueue::scheduler() const
{
    std::lock_guard lock(m_mutex);
    return m_scheduler;
}
