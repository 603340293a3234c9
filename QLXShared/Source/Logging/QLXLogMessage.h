#pragma once
// One log line as the loggers hand it to a formatter (ThreadLogger): the
// text the site made and where and when it was made.
//
// Threads: a plain value; safe to copy between threads.
#include <QtCore/QDateTime>
#include <QtCore/QString>

struct QLXLogMessage
{
    QString text;
    qint32 levelMask = 0; // the site's scope mask at the check
    qint32 flag = 0; // kQLXLogFlagError … kQLXLogFlagVerbose
    qint32 context = 0; // kQLXLogContextShared or kQLXLogContextApplication
    QString file; // the source file's path as the compiler gave it
    QString function; // the calling function's name
    int line = 0;
    QDateTime timestamp; // when the site handed the line over
    quint64 threadId = 0; // the calling thread's system id
    QString queueLabel; // the calling dispatch queue's label, else the thread's name
};
