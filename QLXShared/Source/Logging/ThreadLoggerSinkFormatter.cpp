#include "QLXShared/Source/Logging/ThreadLoggerSinkFormatter.h"

#include "QLXShared/Source/Logging/LogRecord.h"

#include <spdlog/details/log_msg.h>

#include <chrono>

namespace {

QLXLogMessage messageOf(const spdlog::details::log_msg &msg)
{
    const std::string_view payload(msg.payload.data(), msg.payload.size());
    QLXLogMessage message;
    if (const std::optional<LogRecord> record = LogRecord::decode(payload)) {
        message.text = QString::fromUtf8(record->text);
        message.levelMask = record->levelMask;
        message.flag = record->flag;
        message.context = record->context;
        message.file = QString::fromUtf8(record->file);
        message.function = QString::fromUtf8(record->function);
        message.line = record->line;
        message.queueLabel = QString::fromUtf8(record->queueLabel);
    } else {
        message.text = QString::fromUtf8(payload.data(), qsizetype(payload.size()));
    }
    const auto sinceEpoch = std::chrono::duration_cast<std::chrono::milliseconds>(msg.time.time_since_epoch());
    message.timestamp = QDateTime::fromMSecsSinceEpoch(sinceEpoch.count());
    message.threadId = quint64(msg.thread_id);
    return message;
}

} // namespace

ThreadLoggerSinkFormatter::ThreadLoggerSinkFormatter(std::shared_ptr<const ThreadLogger> logger, LineEnd lineEnd)
    : m_logger(std::move(logger))
    , m_lineEnd(lineEnd)
{}

void ThreadLoggerSinkFormatter::format(const spdlog::details::log_msg &msg, spdlog::memory_buf_t &dest)
{
    const QByteArray line = m_logger->formatLogMessage(messageOf(msg)).toUtf8();
    dest.append(line.constData(), line.constData() + line.size());
    if (m_lineEnd == LineEnd::Newline)
        dest.push_back('\n');
}

std::unique_ptr<spdlog::formatter> ThreadLoggerSinkFormatter::clone() const
{
    return std::make_unique<ThreadLoggerSinkFormatter>(m_logger, m_lineEnd);
}
