#pragma once
// Captures what the process writes to stderr (the console logger and the
// plain console log) while an object of this class lives: file descriptor 2
// is pointed at a temporary file and restored afterwards.
#include "QLXShared/Source/Logging/Logging.h"

#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryFile>

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

namespace logtest {

class StderrCapture
{
public:
    StderrCapture()
    {
        EXPECT_TRUE(m_file.open());
        Logging::flush();
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        ::dup2(m_file.handle(), STDERR_FILENO);
    }

    ~StderrCapture()
    {
        Logging::flush();
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
    }

    StderrCapture(const StderrCapture &) = delete;
    StderrCapture &operator=(const StderrCapture &) = delete;

    // Everything written so far, after the loggers have written their queue.
    QString text() const
    {
        Logging::flush();
        return textWithoutFlush();
    }

    // Everything written so far, without waiting for the loggers.
    QString textWithoutFlush() const
    {
        std::fflush(stderr);
        QFile reader(m_file.fileName());
        if (!reader.open(QIODevice::ReadOnly))
            return QString();
        return QString::fromUtf8(reader.readAll());
    }

    QStringList lines() const { return text().split(QLatin1Char('\n'), Qt::SkipEmptyParts); }

    int count(const QString &needle) const { return int(text().count(needle)); }

private:
    QTemporaryFile m_file;
    int m_saved = -1;
};

} // namespace logtest
