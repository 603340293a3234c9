#pragma once
// The gate between a unit's render thread and its configuration: the render
// thread only ever tries to enter (and renders silence when it cannot), the
// configuration side waits until the render cycle in progress has left.
// Unlike std::mutex::try_lock, tryEnter never fails spuriously.
//
// Threads: one render thread enters with tryEnter (never blocks); any
// configuration thread enters with the waiting side. The state is atomic.
#include <atomic>
#include <thread>

namespace plat {

class UnitRenderGate
{
public:
    // Render thread: enters unless someone is inside; never blocks.
    bool tryEnter() noexcept
    {
        bool expected = false;
        return m_inside.compare_exchange_strong(expected, true, std::memory_order_acquire, std::memory_order_relaxed);
    }

    // Configuration threads: waits for the render cycle inside to finish.
    void enter() noexcept
    {
        while (!tryEnter())
            std::this_thread::yield();
    }

    void leave() noexcept { m_inside.store(false, std::memory_order_release); }

private:
    std::atomic<bool> m_inside {false};
};

// Holds a gate entered (configuration side) for a scope.
class UnitRenderGateHold
{
public:
    explicit UnitRenderGateHold(UnitRenderGate &gate)
        : m_gate(gate)
    {
        m_gate.enter();
    }
    ~UnitRenderGateHold() { m_gate.leave(); }
    UnitRenderGateHold(const UnitRenderGateHold &) = delete;
    UnitRenderGateHold &operator=(const UnitRenderGateHold &) = delete;

private:
    UnitRenderGate &m_gate;
};

} // namespace plat
