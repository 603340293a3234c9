#include "Platform/Foundation/CallbackGate.h"

#include "Platform/Foundation/DispatchFramePrivate.h"
#include "Platform/Foundation/DispatchQueue.h"

#include <algorithm>

namespace plat {

namespace {

// The gates whose callbacks this thread is running, innermost last (a gate
// appears once per nested call), and the queue it currently waits for in
// sync(). Read and written only by their own thread.
thread_local std::vector<CallbackGate *> t_gatesEntered;
thread_local const DispatchQueue *t_syncWaitQueue = nullptr;

// Whether the calling thread runs `queue` now, so that a sync() onto it from
// another thread waits for this thread.
bool callbackGateCallerRuns(const DispatchQueue *queue, bool callerIsMainThread)
{
    if (queue->kind() == DispatchQueue::Kind::Main && callerIsMainThread)
        return true;
    return DispatchFramePrivate::chainHolds(queue);
}

} // namespace

bool CallbackGate::enter()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_closed)
            return false;
        m_inside.push_back(Call {std::this_thread::get_id(), t_syncWaitQueue});
    }
    t_gatesEntered.push_back(this);
    return true;
}

void CallbackGate::leave()
{
    const auto entered = std::find(t_gatesEntered.rbegin(), t_gatesEntered.rend(), this);
    if (entered != t_gatesEntered.rend())
        t_gatesEntered.erase(std::next(entered).base());
    {
        std::lock_guard lock(m_mutex);
        const auto self = std::this_thread::get_id();
        const auto it = std::find_if(m_inside.begin(), m_inside.end(),
                                     [self](const Call &c) { return c.thread == self; });
        if (it != m_inside.end())
            m_inside.erase(it);
    }
    m_changed.notify_all();
}

void CallbackGate::close()
{
    const bool closerIsMainThread = DispatchQueue::isMainThread();
    std::unique_lock lock(m_mutex);
    m_closed = true;
    m_changed.wait(lock, [this, closerIsMainThread] { return !othersMustBeAwaited(closerIsMainThread); });
}

bool CallbackGate::isOpen() const { return !m_closed.load(std::memory_order_acquire); }

bool CallbackGate::othersMustBeAwaited(bool closerIsMainThread) const
{
    const auto self = std::this_thread::get_id();
    return std::any_of(m_inside.begin(), m_inside.end(), [&](const Call &call) {
        if (call.thread == self)
            return false;
        return !call.waitingFor || !callbackGateCallerRuns(call.waitingFor, closerIsMainThread);
    });
}

void CallbackGate::setWaitingFor(std::thread::id thread, const DispatchQueue *waitingFor)
{
    {
        std::lock_guard lock(m_mutex);
        for (Call &call : m_inside) {
            if (call.thread == thread)
                call.waitingFor = waitingFor;
        }
    }
    m_changed.notify_all();
}

void CallbackGate::markCallsOfThisThread(const DispatchQueue *waitingFor)
{
    const auto self = std::this_thread::get_id();
    for (auto it = t_gatesEntered.begin(); it != t_gatesEntered.end(); ++it) {
        // A gate entered several times is marked once.
        if (std::find(t_gatesEntered.begin(), it, *it) == it)
            (*it)->setWaitingFor(self, waitingFor);
    }
}

CallbackGate::WaitScope::WaitScope(const DispatchQueue *queue)
    : m_previous(t_syncWaitQueue)
{
    t_syncWaitQueue = queue;
    markCallsOfThisThread(queue);
}

CallbackGate::WaitScope::~WaitScope()
{
    t_syncWaitQueue = m_previous;
    markCallsOfThisThread(m_previous);
}

} // namespace plat
