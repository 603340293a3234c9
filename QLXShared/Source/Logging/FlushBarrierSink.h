#pragma once
// Internal to QLXShared: the last sink of every logger, which writes
// nothing. Each flush request the logging thread carries out reaches it
// after the real sinks have written and flushed everything queued before
// the request; waitFor() lets a caller wait for its own request.
//
// Threads: the logging thread calls flush(), any thread waits.
#include <spdlog/sinks/sink.h>

#include <QtCore/QtGlobal>

#include <condition_variable>
#include <mutex>

class FlushBarrierSink final : public spdlog::sinks::sink
{
public:
    void log(const spdlog::details::log_msg &msg) override;
    void flush() override;
    void set_pattern(const std::string &pattern) override;
    void set_formatter(std::unique_ptr<spdlog::formatter> sinkFormatter) override;

    // Waits until `ticket` flush requests have been carried out.
    void waitFor(quint64 ticket);

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    quint64 m_completed = 0; // guarded by m_mutex
};
