#pragma once
// Internal to QLXShared: one line on its way through the logging thread.
// The loggers carry only bytes, so the record travels encoded as their
// message text and each formatter decodes it again.
//
// Threads: a plain value; safe to copy between threads.
#include <QtCore/QByteArray>

#include <optional>
#include <string>
#include <string_view>

struct LogRecord
{
    qint32 levelMask = 0;
    qint32 flag = 0;
    qint32 context = 0;
    qint32 line = 0;
    QByteArray queueLabel; // UTF-8, as are the three below
    QByteArray file;
    QByteArray function;
    QByteArray text;

    std::string encode() const;
    // nullopt for bytes that are not an encoded record.
    static std::optional<LogRecord> decode(std::string_view bytes);
};
