#pragma once
// Internal to PlatformFoundation (not exported): the guard every observer
// registration puts around calls of its callback, so that closing the
// registration stops further calls and waits for calls running on other
// threads (see ObservationToken.h for the guarantee it implements).
//
// A call that is blocked in DispatchQueue::sync() on a queue the closing
// thread is running (the main queue, when closing on the main thread) waits
// for the closer itself: close() does not wait for such a call, since neither
// could ever go on. The dispatch runtime reports those waits through
// WaitScope.
//
// Threads: each gate's state is owned by its mutex; any thread may enter,
// leave or close. A gate's mutex is taken alone, or inside a serial queue's
// or the main queue's sync path before those take their own locks.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace plat {

class DispatchQueue;

class CallbackGate
{
public:
    CallbackGate() = default;
    CallbackGate(const CallbackGate &) = delete;
    CallbackGate &operator=(const CallbackGate &) = delete;

    // Registers a call by this thread; false when the gate is closed (the
    // callback must then not run).
    bool enter();
    // Ends a call that enter() admitted on this thread.
    void leave();
    // Refuses new calls and waits until calls running on other threads have
    // left, except calls blocked on a queue this thread runs (see above).
    // Calls of the closing thread itself are not waited for.
    void close();
    bool isOpen() const;

    // Runs fn() between enter() and leave(); returns whether it ran.
    template <class Fn> bool run(Fn &&fn)
    {
        if (!enter())
            return false;
        Passage passage(*this);
        fn();
        return true;
    }

    // Marks the calling thread, in every gate whose callback it is running,
    // as waiting for `queue` until the scope ends. Scopes nest.
    class WaitScope
    {
    public:
        explicit WaitScope(const DispatchQueue *queue);
        ~WaitScope();
        WaitScope(const WaitScope &) = delete;
        WaitScope &operator=(const WaitScope &) = delete;

    private:
        const DispatchQueue *m_previous;
    };

private:
    struct Passage
    {
        explicit Passage(CallbackGate &g)
            : gate(g)
        {}
        ~Passage() { gate.leave(); }
        Passage(const Passage &) = delete;
        Passage &operator=(const Passage &) = delete;
        CallbackGate &gate;
    };
    struct Call
    {
        std::thread::id thread;
        const DispatchQueue *waitingFor = nullptr; // a queue this call waits in sync() for
    };

    static void markCallsOfThisThread(const DispatchQueue *waitingFor);
    void setWaitingFor(std::thread::id thread, const DispatchQueue *waitingFor);
    bool othersMustBeAwaited(bool closerIsMainThread) const;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Call> m_inside; // one entry per running call
    std::atomic<bool> m_closed {false}; // written under m_mutex, read without it by isOpen()
};

} // namespace plat
