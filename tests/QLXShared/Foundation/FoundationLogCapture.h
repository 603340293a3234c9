#pragma once
// Collects the log lines written while an instance lives: logging is
// switched on with the given level masks and areas (the debugging area
// unless told otherwise), and the console logger's output (standard error) goes to a temporary file, read
// back by count(). The previous switch, masks, areas and standard error are
// restored at the end. The settings writes of the level changes land in the
// test services' private configuration folder.
//
// One instance at a time, made and used on the main thread.
#include "QLXShared/Source/Logging/Logging.h"
#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/LoggingLevels.h"

#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QString>
#include <QtCore/QTemporaryFile>

#include <gtest/gtest.h>

#include <unistd.h>

class FoundationLogCapture
{
public:
    explicit FoundationLogCapture(qint32 sharedMask = kQLXLogLevelVerbose, qint32 applicationMask = kQLXLogLevelVerbose,
                                  qint32 areas = kLoggingDebug)
        : m_wasEnabled(Logging::loggingEnabled())
        , m_sharedMask(Logging::sharedLoggingLevel())
        , m_applicationMask(Logging::applicationLoggingLevel())
        , m_areas(areas)
        , m_areasWereOn(Logging::isCategoryEnabled(areas))
    {
        Logging::flush();
        EXPECT_TRUE(m_file.open());
        ::fflush(stderr);
        m_savedStderr = ::dup(STDERR_FILENO);
        ::dup2(m_file.handle(), STDERR_FILENO);
        Logging::setLoggingEnabled(true);
        Logging::setSharedLoggingLevel(sharedMask);
        Logging::setApplicationLoggingLevel(applicationMask);
        Logging::enableApplicationContext(m_areas);
    }
    ~FoundationLogCapture()
    {
        Logging::setSharedLoggingLevel(m_sharedMask);
        Logging::setApplicationLoggingLevel(m_applicationMask);
        if (!m_areasWereOn)
            Logging::disableApplicationContext(m_areas);
        Logging::setLoggingEnabled(m_wasEnabled);
        Logging::flush();
        ::fflush(stderr);
        ::dup2(m_savedStderr, STDERR_FILENO);
        ::close(m_savedStderr);
    }
    FoundationLogCapture(const FoundationLogCapture &) = delete;
    FoundationLogCapture &operator=(const FoundationLogCapture &) = delete;

    // How many lines written so far contain `text`.
    int count(const QString &text) const
    {
        return countLines([&](const QString &line) { return line.contains(text); });
    }
    // How many lines written so far match `pattern` somewhere.
    int count(const QRegularExpression &pattern) const
    {
        return countLines([&](const QString &line) { return pattern.match(line).hasMatch(); });
    }

private:
    template <class Matches> int countLines(const Matches &matches) const
    {
        Logging::flush();
        QFile file(m_file.fileName());
        if (!file.open(QIODevice::ReadOnly))
            return -1;
        int found = 0;
        for (const QByteArray &line : file.readAll().split('\n'))
            found += matches(QString::fromUtf8(line)) ? 1 : 0;
        return found;
    }

    const bool m_wasEnabled;
    const qint32 m_sharedMask;
    const qint32 m_applicationMask;
    const qint32 m_areas;
    const bool m_areasWereOn;
    QTemporaryFile m_file;
    int m_savedStderr = -1;
};
