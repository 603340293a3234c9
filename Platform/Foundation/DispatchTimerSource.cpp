#include "Platform/Foundation/DispatchTimerSource.h"

#include "Platform/Foundation/DispatchGuardPrivate.h"
#include "Platform/Foundation/DispatchSchedulerPrivate.h"

#include <exception>

namespace plat {

namespace {

std::uint64_t nonNegative(std::chrono::nanoseconds span)
{
    return span.count() > 0 ? static_cast<std::uint64_t>(span.count()) : 0;
}

HostClock::Ticks saturatingAdd(HostClock::Ticks a, std::uint64_t b)
{
    return b > ~HostClock::Ticks {0} - a ? ~HostClock::Ticks {0} : a + b;
}

} // namespace

struct DispatchTimerSource::FollowUp
{
    bool queueDelivery = false;
    bool runCancelHandler = false;
    Block cancelHandler;
    // Handlers dropped under the mutex are destroyed with the FollowUp,
    // after the mutex is released.
    std::shared_ptr<const Block> releasedEventHandler;
    Block releasedCancelHandler;
};

std::shared_ptr<DispatchTimerSource> DispatchTimerSource::create(std::shared_ptr<DispatchQueue> queue)
{
    if (!queue)
        queue = DispatchQueue::global(DispatchQueue::Priority::Default);
    return std::make_shared<DispatchTimerSource>(ConstructionKey {}, std::move(queue));
}

DispatchTimerSource::DispatchTimerSource(ConstructionKey, std::shared_ptr<DispatchQueue> queue)
    : m_queue(std::move(queue))
{}

DispatchTimerSource::~DispatchTimerSource()
{
    // No firing is queued (each holds a reference), so only the cancel
    // handler may still be owed.
    if (m_cancelled || m_cancelHandlerTaken || !m_cancelHandler)
        return;
    try {
        m_queue->async(std::move(m_cancelHandler));
    } catch (const std::exception &e) {
        DispatchGuardPrivate::report(m_queue->label(), QString::fromUtf8(e.what()));
    }
}

void DispatchTimerSource::setTimer(std::chrono::nanoseconds startDelay, std::chrono::nanoseconds interval,
                                   std::chrono::nanoseconds leeway)
{
    std::lock_guard lock(m_mutex);
    if (m_cancelled)
        return;
    ++m_generation; // entries of the old schedule are ignored when they come
    m_armed = false;
    m_parked = false;
    m_firePending = false;
    m_scheduled = true;
    m_intervalNanoseconds = nonNegative(interval);
    m_leewayNanoseconds = nonNegative(leeway);
    m_nextDeadline = HostClock::deadlineAfter(startDelay);
    armLocked();
}

void DispatchTimerSource::setEventHandler(Block handler)
{
    FollowUp followUp;
    std::lock_guard lock(m_mutex);
    followUp.releasedEventHandler = std::move(m_eventHandler);
    if (!m_cancelHandlerTaken && handler)
        m_eventHandler = std::make_shared<const Block>(std::move(handler));
}

void DispatchTimerSource::setCancelHandler(Block handler)
{
    FollowUp followUp;
    std::lock_guard lock(m_mutex);
    followUp.releasedCancelHandler = std::move(m_cancelHandler);
    m_cancelHandler = nullptr;
    if (!m_cancelHandlerTaken)
        m_cancelHandler = std::move(handler);
}

void DispatchTimerSource::suspend()
{
    std::lock_guard lock(m_mutex);
    ++m_suspendCount;
}

void DispatchTimerSource::resume()
{
    FollowUp followUp;
    {
        std::lock_guard lock(m_mutex);
        if (m_suspendCount == 0)
            throw DispatchQueue::UsageError(QStringLiteral("DispatchOverResume"),
                                            QStringLiteral("resume() on a timer source that is not suspended"));
        if (--m_suspendCount > 0 || m_cancelled)
            return;
        if (m_parked) {
            m_parked = false;
            advancePastNowLocked(HostClock::now());
            armLocked();
        }
        requestDeliveryLocked(followUp);
    }
    perform(followUp);
}

void DispatchTimerSource::cancel()
{
    FollowUp followUp;
    {
        std::lock_guard lock(m_mutex);
        if (m_cancelled)
            return;
        m_cancelled = true;
        ++m_generation;
        m_armed = false;
        // A queued or running delivery hands the cancel handler on when it ends.
        if (!m_deliveryQueued)
            takeCancelLocked(followUp);
    }
    perform(followUp);
}

bool DispatchTimerSource::isCancelled() const
{
    std::lock_guard lock(m_mutex);
    return m_cancelled;
}

void DispatchTimerSource::armLocked()
{
    if (m_armed || !m_scheduled || m_cancelled)
        return;
    m_armed = true;
    std::weak_ptr<DispatchTimerSource> weakSelf = weak_from_this();
    const std::uint64_t generation = m_generation;
    DispatchSchedulerPrivate::instance().schedule(m_nextDeadline, m_leewayNanoseconds, [weakSelf, generation] {
        if (auto self = weakSelf.lock())
            self->onDeadline(generation);
    });
}

void DispatchTimerSource::advancePastNowLocked(HostClock::Ticks now)
{
    if (m_intervalNanoseconds == 0 || m_nextDeadline > now)
        return;
    const std::uint64_t periodsDue = (now - m_nextDeadline) / m_intervalNanoseconds + 1;
    const std::uint64_t span = periodsDue > ~std::uint64_t {0} / m_intervalNanoseconds
                                   ? ~std::uint64_t {0}
                                   : periodsDue * m_intervalNanoseconds;
    m_nextDeadline = saturatingAdd(m_nextDeadline, span);
}

void DispatchTimerSource::takeCancelLocked(FollowUp &followUp)
{
    if (m_cancelHandlerTaken)
        return;
    m_cancelHandlerTaken = true;
    followUp.runCancelHandler = true;
    followUp.cancelHandler = std::move(m_cancelHandler);
    m_cancelHandler = nullptr;
    followUp.releasedEventHandler = std::move(m_eventHandler);
}

void DispatchTimerSource::requestDeliveryLocked(FollowUp &followUp)
{
    if (m_firePending && !m_deliveryQueued && m_suspendCount == 0 && !m_cancelled) {
        m_deliveryQueued = true;
        followUp.queueDelivery = true;
    }
}

void DispatchTimerSource::perform(FollowUp &followUp)
{
    if (followUp.queueDelivery) {
        try {
            m_queue->async([self = shared_from_this()] { self->deliver(); });
        } catch (const std::exception &e) {
            std::lock_guard lock(m_mutex);
            m_deliveryQueued = false;
            DispatchGuardPrivate::report(m_queue->label(), QString::fromUtf8(e.what()));
        }
    }
    if (followUp.runCancelHandler && followUp.cancelHandler) {
        try {
            m_queue->async(std::move(followUp.cancelHandler));
        } catch (const std::exception &e) {
            DispatchGuardPrivate::report(m_queue->label(), QString::fromUtf8(e.what()));
        }
    }
}

void DispatchTimerSource::onDeadline(std::uint64_t generation)
{
    FollowUp followUp;
    {
        std::lock_guard lock(m_mutex);
        if (generation != m_generation || m_cancelled)
            return;
        m_armed = false;
        m_firePending = true;
        if (m_intervalNanoseconds == 0) {
            m_scheduled = false; // a one-shot timer is done
        } else if (m_suspendCount > 0) {
            m_parked = true;
        } else {
            advancePastNowLocked(HostClock::now());
            armLocked();
        }
        requestDeliveryLocked(followUp);
    }
    perform(followUp);
}

void DispatchTimerSource::deliver()
{
    std::shared_ptr<const Block> handler;
    {
        FollowUp followUp;
        {
            std::lock_guard lock(m_mutex);
            if (m_cancelled) {
                m_deliveryQueued = false;
                takeCancelLocked(followUp);
            } else if (m_suspendCount > 0 || !m_firePending) {
                // Resumed later, or the schedule was restarted meanwhile.
                m_deliveryQueued = false;
                return;
            } else {
                m_firePending = false;
                handler = m_eventHandler;
            }
        }
        if (followUp.runCancelHandler) {
            perform(followUp);
            return;
        }
    }
    if (handler && *handler)
        DispatchGuardPrivate::run(*handler, m_queue->label(), "a timer's event handler");
    handler.reset();

    FollowUp followUp;
    {
        std::lock_guard lock(m_mutex);
        m_deliveryQueued = false;
        if (m_cancelled)
            takeCancelLocked(followUp);
        else
            requestDeliveryLocked(followUp);
    }
    perform(followUp);
}

} // namespace plat
