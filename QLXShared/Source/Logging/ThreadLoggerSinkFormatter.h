#pragma once
// Internal to QLXShared: the lines of one log record for each kind of sink,
// made by the ThreadLoggers on the thread that logs, and the spdlog
// formatter that picks its sink's line out of them on the logging thread.
//
// Lines are made before they are queued so that the logging thread only
// copies bytes: it keeps running while the process exits, after the
// library statics that making a line needs (Qt's calendars and locales) may
// already have been destroyed. Text that is not a packed pair of lines is
// written as it stands.
//
// Threads: pack() runs on the logging caller's thread, the formatter on the
// logging thread (or on the caller once the logging thread has ended).
#include "QLXShared/Source/Logging/ThreadLogger.h"

#include <spdlog/formatter.h>

#include <memory>
#include <string>
#include <string_view>

struct LogRecord;

class ThreadLoggerSinkFormatter final : public spdlog::formatter
{
public:
    enum class Slot { Console, SystemLog };
    enum class LineEnd { Newline, None };

    ThreadLoggerSinkFormatter(Slot slot, LineEnd lineEnd);

    // The record as each of the loggers writes it (a null logger gives no
    // line), packed into one message text.
    static std::string pack(const LogRecord &record, const ThreadLogger *console, const ThreadLogger *systemLog);
    // The line of `slot` in a packed text.
    static std::string_view lineOf(std::string_view packed, Slot slot);

    void format(const spdlog::details::log_msg &msg, spdlog::memory_buf_t &dest) override;
    std::unique_ptr<spdlog::formatter> clone() const override;

private:
    Slot m_slot;
    LineEnd m_lineEnd;
};
