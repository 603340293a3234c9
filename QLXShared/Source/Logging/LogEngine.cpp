#include "QLXShared/Source/Logging/LogEngine.h"

#include "QLXShared/Source/Logging/FlushBarrierSink.h"
#include "QLXShared/Source/Logging/LogRecord.h"
#include "QLXShared/Source/Logging/ThreadLoggerSinkFormatter.h"

#include <spdlog/async_logger.h>
#include <spdlog/details/thread_pool.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/sinks/syslog_sink.h>

#include <pthread.h>
#include <syslog.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

constexpr size_t kQueueCapacity = 8192;
// Room kept free for synchronous lines, flush requests and callers racing
// past the fullness test: queued lines are dropped once less is left.
constexpr size_t kQueueReserve = 256;
constexpr const char *kLoggerName = "qlx";
constexpr const char *kThreadName = "qlx.logging";

spdlog::level::level_enum spdlogLevelFor(qint32 flag)
{
    switch (flag) {
    case kQLXLogFlagError: return spdlog::level::err;
    case kQLXLogFlagWarning: return spdlog::level::warn;
    case kQLXLogFlagVerbose: return spdlog::level::debug;
    default: return spdlog::level::info;
    }
}

} // namespace

struct LogEngine::State
{
    std::mutex mutex;
    // Guarded by mutex.
    std::shared_ptr<spdlog::details::thread_pool> pool;
    std::shared_ptr<spdlog::async_logger> logger;
    std::vector<spdlog::sink_ptr> attached; // the added loggers' sinks, in order
    std::shared_ptr<spdlog::sinks::stderr_sink_mt> console;
    std::shared_ptr<spdlog::sinks::syslog_sink_mt> systemLog;
    // What makes the lines of the console and the system log, while attached.
    std::shared_ptr<const ThreadLogger> consoleFormat;
    std::shared_ptr<const ThreadLogger> systemLogFormat;
    bool closed = false;
    // Taken in the order the requests are posted, after the caller's lines.
    std::atomic<quint64> flushTickets {0};
    // Queued lines dropped since the last notice about them.
    std::atomic<quint64> dropped {0};
    // Set once by the logging thread.
    std::atomic<pthread_t> loggingThread {0};
    const std::shared_ptr<FlushBarrierSink> barrier = std::make_shared<FlushBarrierSink>();

    bool onLoggingThread() const
    {
        return pthread_equal(loggingThread.load(std::memory_order_acquire), pthread_self()) != 0;
    }

    // A new logger over the attached sinks and the barrier; the lines still
    // queued for the old one keep it alive until they are written.
    void rebuildLoggerLocked()
    {
        if (closed)
            return;
        std::vector<spdlog::sink_ptr> sinks = attached;
        sinks.push_back(barrier);
        logger = std::make_shared<spdlog::async_logger>(kLoggerName, sinks.begin(), sinks.end(), pool,
                                                        spdlog::async_overflow_policy::block);
        logger->set_level(spdlog::level::trace);
        logger->flush_on(spdlog::level::off);
    }

    // What a caller needs to hand a line over without the mutex: the logger
    // (the queue keeps its own reference while lines are queued), or, once
    // closed, the sinks to write to at once.
    // The loggers that make the lines come along.
    struct Target
    {
        std::shared_ptr<spdlog::async_logger> logger;
        std::shared_ptr<spdlog::details::thread_pool> pool;
        std::vector<spdlog::sink_ptr> sinksWhenClosed;
        std::shared_ptr<const ThreadLogger> consoleFormat;
        std::shared_ptr<const ThreadLogger> systemLogFormat;

        std::string linesOf(const LogRecord &record) const
        {
            return ThreadLoggerSinkFormatter::pack(record, consoleFormat.get(), systemLogFormat.get());
        }
    };

    Target target()
    {
        std::lock_guard lock(mutex);
        if (closed)
            return Target {nullptr, nullptr, attached, consoleFormat, systemLogFormat};
        return Target {logger, pool, {}, consoleFormat, systemLogFormat};
    }

    // Posts a flush request on `target`; its ticket completes once it has
    // been carried out. A ticket's request may complete out of order with
    // others, which is harmless: any flush counted after the caller's lines
    // were queued was posted after them.
    quint64 requestFlush(spdlog::async_logger &target)
    {
        const quint64 ticket = flushTickets.fetch_add(1) + 1;
        target.flush();
        return ticket;
    }

    static void writeNow(const std::vector<spdlog::sink_ptr> &sinks, const spdlog::details::log_msg &msg)
    {
        for (const spdlog::sink_ptr &sink : sinks) {
            sink->log(msg);
            sink->flush();
        }
    }
};

LogEngine &LogEngine::shared()
{
    // Never destroyed: log calls may come from other libraries' destructors.
    static LogEngine *const engine = new LogEngine();
    return *engine;
}

LogEngine::LogEngine()
    : m_state(new State)
{
    State *state = m_state;
    state->pool = std::make_shared<spdlog::details::thread_pool>(kQueueCapacity, 1, [state] {
        pthread_setname_np(pthread_self(), kThreadName);
        state->loggingThread.store(pthread_self(), std::memory_order_release);
    });
    std::lock_guard lock(state->mutex);
    state->rebuildLoggerLocked();
    std::atexit(&LogEngine::shutdownAtExit);
}

void LogEngine::write(const LogRecord &record, QLXLogMode mode)
{
    const spdlog::level::level_enum level = spdlogLevelFor(record.flag);
    State::Target target = m_state->target();
    if (!target.logger) {
        const std::string payload = target.linesOf(record);
        const spdlog::string_view_t text(payload.data(), payload.size());
        State::writeNow(target.sinksWhenClosed, spdlog::details::log_msg(kLoggerName, level, text));
        return;
    }
    const bool waits = mode == kQLXLogSync && !m_state->onLoggingThread();
    if (!waits && target.pool->queue_size() + kQueueReserve >= kQueueCapacity) {
        m_state->dropped.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    // The lines are made here, not on the logging thread: see
    // ThreadLoggerSinkFormatter.
    const std::string payload = target.linesOf(record);
    const spdlog::string_view_t text(payload.data(), payload.size());
    if (const quint64 dropped = m_state->dropped.exchange(0, std::memory_order_relaxed)) {
        LogRecord notice = record;
        notice.flag = kQLXLogFlagWarning;
        notice.text = QByteArray::number(dropped) + " log lines were dropped: the log queue was full";
        const std::string encoded = target.linesOf(notice);
        target.logger->log(spdlog::level::warn, spdlog::string_view_t(encoded.data(), encoded.size()));
    }
    target.logger->log(level, text);
    if (waits)
        m_state->barrier->waitFor(m_state->requestFlush(*target.logger));
}

void LogEngine::flush()
{
    if (m_state->onLoggingThread())
        return;
    State::Target target = m_state->target();
    if (!target.logger)
        return;
    m_state->barrier->waitFor(m_state->requestFlush(*target.logger));
}

void LogEngine::removeAllLoggers()
{
    flush();
    std::lock_guard lock(m_state->mutex);
    m_state->attached.clear();
    m_state->consoleFormat.reset();
    m_state->systemLogFormat.reset();
    m_state->rebuildLoggerLocked();
}

void LogEngine::addConsoleLogger(std::shared_ptr<const ThreadLogger> formatter)
{
    std::lock_guard lock(m_state->mutex);
    if (!m_state->console)
        m_state->console = std::make_shared<spdlog::sinks::stderr_sink_mt>();
    m_state->console->set_formatter(std::make_unique<ThreadLoggerSinkFormatter>(
        ThreadLoggerSinkFormatter::Slot::Console, ThreadLoggerSinkFormatter::LineEnd::Newline));
    m_state->consoleFormat = std::move(formatter);
    if (std::find(m_state->attached.begin(), m_state->attached.end(), m_state->console) == m_state->attached.end())
        m_state->attached.push_back(m_state->console);
    m_state->rebuildLoggerLocked();
}

void LogEngine::addSystemLogger(std::shared_ptr<const ThreadLogger> formatter)
{
    std::lock_guard lock(m_state->mutex);
    // Made once: opening and closing the system log again would reset the
    // identity it files lines under.
    if (!m_state->systemLog)
        m_state->systemLog = std::make_shared<spdlog::sinks::syslog_sink_mt>(std::string(), LOG_PID, LOG_USER, true);
    m_state->systemLog->set_formatter(std::make_unique<ThreadLoggerSinkFormatter>(
        ThreadLoggerSinkFormatter::Slot::SystemLog, ThreadLoggerSinkFormatter::LineEnd::None));
    m_state->systemLogFormat = std::move(formatter);
    if (std::find(m_state->attached.begin(), m_state->attached.end(), m_state->systemLog) == m_state->attached.end())
        m_state->attached.push_back(m_state->systemLog);
    m_state->rebuildLoggerLocked();
}

void LogEngine::shutdownAtExit() { shared().shutdown(); }

void LogEngine::shutdown()
{
    std::shared_ptr<spdlog::details::thread_pool> pool;
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->closed)
            return;
        m_state->closed = true;
        m_state->logger.reset();
        pool = std::move(m_state->pool);
    }
    // The pool's destructor lets the logging thread write what is queued,
    // then joins it.
    pool.reset();
}
