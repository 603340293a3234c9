#include "Platform/Foundation/CallbackGate.h"

#include <algorithm>

namespace plat {

bool CallbackGate::enter()
{
    std::lock_guard lock(m_mutex);
    if (m_closed)
        return false;
    m_inside.push_back(std::this_thread::get_id());
    return true;
}

void CallbackGate::leave()
{
    {
        std::lock_guard lock(m_mutex);
        const auto it = std::find(m_inside.begin(), m_inside.end(), std::this_thread::get_id());
        if (it != m_inside.end())
            m_inside.erase(it);
    }
    m_left.notify_all();
}

void CallbackGate::close()
{
    std::unique_lock lock(m_mutex);
    m_closed = true;
    m_left.wait(lock, [this] { return !othersInside(); });
}

bool CallbackGate::isOpen() const
{
    std::lock_guard lock(m_mutex);
    return !m_closed;
}

bool CallbackGate::othersInside() const
{
    const auto self = std::this_thread::get_id();
    return std::any_of(m_inside.begin(), m_inside.end(), [self](std::thread::id id) { return id != self; });
}

} // namespace plat
