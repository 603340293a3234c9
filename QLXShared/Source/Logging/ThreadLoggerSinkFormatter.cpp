#include "QLXShared/Source/Logging/ThreadLoggerSinkFormatter.h"

#include "QLXShared/Source/Logging/LogRecord.h"

#include <spdlog/details/log_msg.h>

#include <QtCore/QtEndian>

#include <array>

#include <sys/syscall.h>
#include <unistd.h>

// Layout: a magic byte, the console line's length as a 32-bit little-endian
// integer and its bytes, then the system log's line up to the end.
namespace {

constexpr char kPackedMagic = '\x1d';
constexpr size_t kHeaderSize = 1 + 4;

QLXLogMessage messageOf(const LogRecord &record)
{
    QLXLogMessage message;
    message.text = QString::fromUtf8(record.text);
    message.levelMask = record.levelMask;
    message.flag = record.flag;
    message.context = record.context;
    message.file = QString::fromUtf8(record.file);
    message.function = QString::fromUtf8(record.function);
    message.line = record.line;
    message.queueLabel = QString::fromUtf8(record.queueLabel);
    message.timestamp = QDateTime::currentDateTime();
    message.threadId = quint64(::syscall(SYS_gettid));
    return message;
}

QByteArray lineBy(const ThreadLogger *logger, const QLXLogMessage &message)
{
    return logger ? logger->formatLogMessage(message).toUtf8() : QByteArray();
}

} // namespace

ThreadLoggerSinkFormatter::ThreadLoggerSinkFormatter(Slot slot, LineEnd lineEnd)
    : m_slot(slot)
    , m_lineEnd(lineEnd)
{}

std::string ThreadLoggerSinkFormatter::pack(const LogRecord &record, const ThreadLogger *console,
                                            const ThreadLogger *systemLog)
{
    const QLXLogMessage message = messageOf(record);
    const QByteArray consoleLine = lineBy(console, message);
    const QByteArray systemLine = lineBy(systemLog, message);
    std::string out;
    out.reserve(kHeaderSize + size_t(consoleLine.size() + systemLine.size()));
    out.push_back(kPackedMagic);
    std::array<char, 4> length {};
    qToLittleEndian<quint32>(quint32(consoleLine.size()), length.data());
    out.append(length.data(), length.size());
    out.append(consoleLine.constData(), size_t(consoleLine.size()));
    out.append(systemLine.constData(), size_t(systemLine.size()));
    return out;
}

std::string_view ThreadLoggerSinkFormatter::lineOf(std::string_view packed, Slot slot)
{
    if (packed.size() < kHeaderSize || packed.front() != kPackedMagic)
        return packed;
    const size_t consoleLength = qFromLittleEndian<quint32>(packed.data() + 1);
    if (consoleLength > packed.size() - kHeaderSize)
        return packed;
    packed.remove_prefix(kHeaderSize);
    return slot == Slot::Console ? packed.substr(0, consoleLength) : packed.substr(consoleLength);
}

void ThreadLoggerSinkFormatter::format(const spdlog::details::log_msg &msg, spdlog::memory_buf_t &dest)
{
    const std::string_view line = lineOf(std::string_view(msg.payload.data(), msg.payload.size()), m_slot);
    dest.append(line.data(), line.data() + line.size());
    if (m_lineEnd == LineEnd::Newline)
        dest.push_back('\n');
}

std::unique_ptr<spdlog::formatter> ThreadLoggerSinkFormatter::clone() const
{
    return std::make_unique<ThreadLoggerSinkFormatter>(m_slot, m_lineEnd);
}
