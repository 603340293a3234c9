#pragma once
// Internal to PlatformFoundation (not exported): the guard every observer
// registration puts around calls of its callback, so that closing the
// registration stops further calls and waits for calls running on other
// threads (see ObservationToken.h for the guarantee it implements).
//
// Owned by: its own mutex; any thread may enter, leave or close.
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace plat {

class CallbackGate
{
public:
    // Registers a call by this thread; false when the gate is closed (the
    // callback must then not run).
    bool enter();
    // Ends a call that enter() admitted on this thread.
    void leave();
    // Refuses new calls and waits until calls running on other threads have
    // left. Calls of the closing thread itself are not waited for.
    void close();
    bool isOpen() const;

    // Runs fn() between enter() and leave(); returns whether it ran.
    template<class Fn>
    bool run(Fn &&fn)
    {
        if (!enter())
            return false;
        Passage passage(*this);
        fn();
        return true;
    }

private:
    struct Passage
    {
        explicit Passage(CallbackGate &g) : gate(g) {}
        ~Passage() { gate.leave(); }
        Passage(const Passage &) = delete;
        Passage &operator=(const Passage &) = delete;
        CallbackGate &gate;
    };

    bool othersInside() const;

    mutable std::mutex m_mutex;
    std::condition_variable m_left;
    std::vector<std::thread::id> m_inside; // one entry per running call
    bool m_closed = false;
};

} // namespace plat
