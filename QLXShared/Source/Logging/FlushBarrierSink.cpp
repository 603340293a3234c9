#include "QLXShared/Source/Logging/FlushBarrierSink.h"

void FlushBarrierSink::log(const spdlog::details::log_msg &) {}

void FlushBarrierSink::flush()
{
    {
        std::lock_guard lock(m_mutex);
        ++m_completed;
    }
    m_done.notify_all();
}

void FlushBarrierSink::set_pattern(const std::string &) {}

void FlushBarrierSink::set_formatter(std::unique_ptr<spdlog::formatter>) {}

void FlushBarrierSink::waitFor(quint64 ticket)
{
    std::unique_lock lock(m_mutex);
    m_done.wait(lock, [&] { return m_completed >= ticket; });
}
