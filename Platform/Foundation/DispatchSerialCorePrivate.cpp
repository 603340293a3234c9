#include "Platform/Foundation/DispatchSerialCorePrivate.h"

#include "Platform/Foundation/CallbackGate.h"
#include "Platform/Foundation/DispatchFramePrivate.h"
#include "Platform/Foundation/DispatchGuardPrivate.h"

#include <chrono>
#include <exception>
#include <thread>

#include <pthread.h>

namespace plat {

DispatchSerialCorePrivate::DispatchSerialCorePrivate(QString label)
    : m_label(std::move(label))
{}

void DispatchSerialCorePrivate::async(std::shared_ptr<DispatchQueue> queue, std::function<void()> block)
{
    Item refused;
    std::exception_ptr failure;
    {
        std::lock_guard lock(m_mutex);
        m_items.push_back(Item {std::move(block), std::move(queue), nullptr});
        try {
            ensureWorkerLocked();
            return;
        } catch (...) {
            refused = std::move(m_items.back());
            m_items.pop_back();
            failure = std::current_exception();
        }
    }
    // No thread could be started; the item is dropped outside the lock.
    std::rethrow_exception(failure);
}

void DispatchSerialCorePrivate::ensureWorkerLocked()
{
    if (m_workerRunning) {
        m_workerWake.notify_one();
        return;
    }
    std::thread([core = shared_from_this()] { core->threadMain(); }).detach();
    m_workerRunning = true;
}

void DispatchSerialCorePrivate::close()
{
    std::lock_guard lock(m_mutex);
    m_closed = true;
    m_workerWake.notify_one();
}

bool DispatchSerialCorePrivate::waitForItemLocked(std::unique_lock<std::mutex> &lock)
{
    HostClock::Ticks idleDeadline = HostClock::now() + kIdleLinger;
    while (!m_closed && (m_busy || m_items.empty())) {
        const HostClock::Ticks remaining = HostClock::ticksUntil(idleDeadline);
        if (remaining == 0) {
            if (!m_busy)
                return false;
            // A sync caller holds the queue; keep waiting for it.
            idleDeadline = HostClock::now() + kIdleLinger;
            continue;
        }
        m_workerWake.wait_for(lock, std::chrono::nanoseconds(remaining));
    }
    return !m_closed;
}

void DispatchSerialCorePrivate::threadMain()
{
    // Thread names hold 15 bytes; the end of a reverse-DNS label tells most.
    const QByteArray threadName = m_label.toUtf8().right(15);
    pthread_setname_np(pthread_self(), threadName.isEmpty() ? "dispatch.serial" : threadName.constData());
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (!waitForItemLocked(lock)) {
            m_workerRunning = false;
            return;
        }
        Item item = std::move(m_items.front());
        m_items.pop_front();
        m_busy = true;
        if (item.turn) {
            // The waiting sync caller now holds the queue and releases it.
            item.turn->granted = true;
            item.turn->grantedChanged.notify_one();
            continue;
        }
        lock.unlock();
        {
            DispatchFramePrivate frame(item.queue.get());
            DispatchGuardPrivate::run(item.block, m_label);
        }
        // Dropping the item may destroy the queue object, which closes this
        // core; so the lock is taken only afterwards.
        item = Item {};
        lock.lock();
        m_busy = false;
    }
}

void DispatchSerialCorePrivate::acquireForSync(std::unique_lock<std::mutex> &lock)
{
    if (!m_busy && m_items.empty()) {
        m_busy = true;
        return;
    }
    SyncTurn turn;
    m_items.push_back(Item {{}, {}, &turn});
    try {
        ensureWorkerLocked();
    } catch (...) {
        m_items.pop_back();
        throw;
    }
    turn.grantedChanged.wait(lock, [&turn] { return turn.granted; });
}

void DispatchSerialCorePrivate::releaseAfterSync() noexcept
{
    std::lock_guard lock(m_mutex);
    m_busy = false;
    if (m_items.empty())
        return;
    // Whoever queued the items started the worker, so this only wakes it;
    // should it have to start one and fail, the next submission retries.
    try {
        ensureWorkerLocked();
    } catch (const std::exception &e) {
        DispatchGuardPrivate::report(m_label, QString::fromUtf8(e.what()));
    }
}

void DispatchSerialCorePrivate::sync(DispatchQueue *queue, const std::function<void()> &block)
{
    {
        // Observer callbacks running here are waiting for this queue now.
        const CallbackGate::WaitScope waiting(queue);
        std::unique_lock lock(m_mutex);
        acquireForSync(lock);
    }
    struct Release
    {
        DispatchSerialCorePrivate *core;
        ~Release() { core->releaseAfterSync(); }
    } release {this};
    DispatchFramePrivate frame(queue);
    block();
}

} // namespace plat
