#pragma once
// Internal to QLXShared: one line as a log call hands it to the log engine,
// which makes the loggers' lines of it before queueing them.
//
// Threads: a plain value; safe to copy between threads.
#include <QtCore/QByteArray>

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
};
