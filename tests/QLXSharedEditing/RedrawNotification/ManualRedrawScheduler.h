#pragma once
// A scheduler whose delayed, background and main-thread work runs only when
// the test says so, in the order it was handed over; its clock moves only
// when the test advances it.
#include "QLXSharedEditing/Source/RedrawNotification/RedrawScheduler.h"

#include <deque>
#include <mutex>

class ManualRedrawScheduler final : public RedrawScheduler
{
public:
    void runAfter(double seconds, Block block) override { push(m_delayed, seconds, std::move(block)); }
    void runInBackground(Block block) override { push(m_background, 0, std::move(block)); }
    void runOnMainAfter(double seconds, Block block) override { push(m_main, seconds, std::move(block)); }

    // Runs the delayed work due now (each delivery), then what it handed on.
    int fireDelayed() { return drain(m_delayed) + drain(m_background); }
    int fireMain() { return drain(m_main); }
    int fireAll()
    {
        int total = 0;
        for (int ran = -1; ran != 0; total += ran)
            ran = fireDelayed() + fireMain();
        return total;
    }
    std::size_t pendingDelayed() const
    {
        std::lock_guard lock(m_mutex);
        return m_delayed.size();
    }
    std::size_t pendingMain() const
    {
        std::lock_guard lock(m_mutex);
        return m_main.size();
    }
    double now() const override
    {
        std::lock_guard lock(m_mutex);
        return m_now;
    }
    void advance(double seconds)
    {
        std::lock_guard lock(m_mutex);
        m_now += seconds;
    }
    double lastDelay() const
    {
        std::lock_guard lock(m_mutex);
        return m_lastDelay;
    }

private:
    void push(std::deque<Block> &list, double seconds, Block block)
    {
        std::lock_guard lock(m_mutex);
        if (seconds > 0)
            m_lastDelay = seconds;
        list.push_back(std::move(block));
    }
    int drain(std::deque<Block> &list)
    {
        std::deque<Block> taken;
        {
            std::lock_guard lock(m_mutex);
            taken.swap(list);
        }
        for (Block &block : taken)
            block();
        return int(taken.size());
    }

    mutable std::mutex m_mutex;
    std::deque<Block> m_delayed;
    std::deque<Block> m_background;
    std::deque<Block> m_main;
    double m_lastDelay = 0;
    double m_now = 1000.0;
};
