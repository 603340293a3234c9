#pragma once
// Internal to QLXShared: lets a ThreadLogger format the lines of a spdlog
// sink. Decodes the LogRecord carried as the message text and adds the time
// and thread the logger recorded; text that is not a record is written as
// it stands.
//
// Threads: runs on the logging thread; the ThreadLogger it holds is shared and
// may be changed meanwhile (its switches are atomics).
#include "QLXShared/Source/Logging/ThreadLogger.h"

#include <spdlog/formatter.h>

#include <memory>

class ThreadLoggerSinkFormatter final : public spdlog::formatter
{
public:
    enum class LineEnd { Newline, None };

    ThreadLoggerSinkFormatter(std::shared_ptr<const ThreadLogger> logger, LineEnd lineEnd);

    void format(const spdlog::details::log_msg &msg, spdlog::memory_buf_t &dest) override;
    std::unique_ptr<spdlog::formatter> clone() const override;

private:
    std::shared_ptr<const ThreadLogger> m_logger;
    LineEnd m_lineEnd;
};
