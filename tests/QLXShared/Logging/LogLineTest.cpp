// The lines the loggers write: their format, the calling queue's label,
// synchronous lines and lines of many threads at once.
#include "Platform/Foundation/DispatchQueue.h"
#include "QLXShared/Source/Logging/Logging.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXShared/Source/Logging/ThreadLogger.h"
#include "tests/QLXShared/Logging/LogCapture.h"
#include "tests/QLXShared/Logging/LoggingFixture.h"

#include <QtCore/QRegularExpression>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using logtest::LoggingFixture;
using logtest::StderrCapture;

QLXLogMessage sampleMessage()
{
    QLXLogMessage message;
    message.text = QStringLiteral("Saved %@ project"); // a text that looks like a format stays as it is
    message.file = QStringLiteral("/src/Editing/ProjectWindow.controller.cpp");
    message.function = QStringLiteral("saveDocument");
    message.queueLabel = QStringLiteral("com.qlx.v3.model");
    message.timestamp = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 89));
    return message;
}

TEST(ThreadLoggerFormat, PrefixLabelClassAndMethod)
{
    const struct
    {
        bool includeDate;
        bool includeClassAndMethod;
        const char *line;
    } rows[] = {
        {false, false, "[com.qlx.v3.model] Saved %@ project"},
        {true, false, "2026-03-04 05:06:07.089 [com.qlx.v3.model] Saved %@ project"},
        {false, true, "[com.qlx.v3.model] [ProjectWindow.controller saveDocument] Saved %@ project"},
        {true, true,
         "2026-03-04 05:06:07.089 [com.qlx.v3.model] [ProjectWindow.controller saveDocument] Saved %@ project"},
    };
    for (const auto &row : rows) {
        const ThreadLogger logger(row.includeDate, row.includeClassAndMethod);
        EXPECT_EQ(logger.formatLogMessage(sampleMessage()), QString::fromUtf8(row.line));
    }
    ThreadLogger defaults;
    EXPECT_FALSE(defaults.includeDate());
    EXPECT_FALSE(defaults.includeClassAndMethod());
}

class LogLineTest : public LoggingFixture
{
protected:
    void SetUp() override
    {
        LoggingFixture::SetUp();
        Logging::setLoggingEnabled(true);
    }
};

const QRegularExpression kDatePrefix(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} "));

QString lineContaining(const QStringList &lines, const QString &text)
{
    for (const QString &line : lines) {
        if (line.contains(text))
            return line;
    }
    return QString();
}

TEST_F(LogLineTest, TheConsoleLineCarriesDateAndTheCallingQueuesLabel)
{
    StderrCapture capture;
    QLXLog(kQLXLogFlagWarning, kQLXLogAsync, "from the main queue %d", 1);
    const plat::DispatchQueuePtr queue = plat::DispatchQueue::createSerial(QStringLiteral("com.qlx.test.logging"));
    queue->sync([] { QLXLog(kQLXLogFlagWarning, kQLXLogAsync, "from a serial queue %@", QStringLiteral("x")); });
    std::thread([] {
        pthread_setname_np(pthread_self(), "plain-thread");
        QLXLog(kQLXLogFlagWarning, kQLXLogAsync, "from a plain thread");
    }).join();

    const QStringList lines = capture.lines();
    const QString onMain = lineContaining(lines, QStringLiteral("from the main queue"));
    EXPECT_TRUE(kDatePrefix.match(onMain).hasMatch()) << qPrintable(onMain);
    EXPECT_TRUE(onMain.endsWith(QStringLiteral(" [main] from the main queue 1"))) << qPrintable(onMain);
    EXPECT_TRUE(lineContaining(lines, QStringLiteral("from a serial queue"))
                    .endsWith(QStringLiteral(" [com.qlx.test.logging] from a serial queue x")));
    EXPECT_TRUE(lineContaining(lines, QStringLiteral("from a plain thread"))
                    .endsWith(QStringLiteral(" [plain-thread] from a plain thread")));
}

TEST_F(LogLineTest, OutsideTextIsWrittenAsItStands)
{
    StderrCapture capture;
    const QString outside = QStringLiteral("name {} with %s and %n and {0:>10}");
    QLXLog(kQLXLogFlagError, kQLXLogAsync, "device %@ gone", outside);
    EXPECT_EQ(capture.count(QStringLiteral("] device name {} with %s and %n and {0:>10} gone\n")), 1)
        << qPrintable(capture.text());
}

TEST_F(LogLineTest, ClassAndMethodLoggingNamesTheSourceFileAndFunction)
{
    StderrCapture capture;
    Logging::setEnableClassAndMethodLogging(true);
    QLXLog(kQLXLogFlagError, kQLXLogAsync, "with its origin");
    Logging::setEnableClassAndMethodLogging(false);
    QLXLog(kQLXLogFlagError, kQLXLogAsync, "without its origin");

    const QStringList lines = capture.lines();
    EXPECT_TRUE(lineContaining(lines, QStringLiteral("with its origin"))
                    .endsWith(QStringLiteral(" [main] [LogLineTest TestBody] with its origin")));
    EXPECT_TRUE(lineContaining(lines, QStringLiteral("without its origin"))
                    .endsWith(QStringLiteral(" [main] without its origin")));
}

TEST_F(LogLineTest, ASynchronousLineIsWrittenWhenTheCallReturns)
{
    StderrCapture capture;
    for (int i = 0; i < 200; ++i)
        QLXLog(kQLXLogFlagWarning, kQLXLogAsync, "queued line %d", i);
    QLXSharedLog(kQLXLogFlagError, kQLXLogSync, "synchronous line");
    const QString written = capture.textWithoutFlush();
    EXPECT_TRUE(written.contains(QStringLiteral("queued line 199\n")));
    EXPECT_TRUE(written.contains(QStringLiteral("synchronous line\n")));
    // Lines keep the order they were handed over in.
    EXPECT_LT(written.indexOf(QStringLiteral("queued line 199\n")),
              written.indexOf(QStringLiteral("synchronous line")));
}

TEST_F(LogLineTest, LinesOfManyThreadsArriveWholeAndInOrderPerThread)
{
    constexpr int kThreads = 8;
    constexpr int kLinesPerThread = 250;
    StderrCapture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kLinesPerThread; ++i)
                QLXLog(kQLXLogFlagError, kQLXLogAsync, "thread %d line %d end", t, i);
        });
    }
    for (std::thread &thread : threads)
        thread.join();

    const QRegularExpression linePattern(QStringLiteral("\\] thread (\\d+) line (\\d+) end$"));
    std::vector<int> next(kThreads, 0);
    int matched = 0;
    for (const QString &line : capture.lines()) {
        const QRegularExpressionMatch match = linePattern.match(line);
        if (!match.hasMatch())
            continue;
        ++matched;
        const int thread = match.captured(1).toInt();
        EXPECT_EQ(match.captured(2).toInt(), next[thread]) << qPrintable(line);
        next[thread] = match.captured(2).toInt() + 1;
    }
    EXPECT_EQ(matched, kThreads * kLinesPerThread);
}

TEST_F(LogLineTest, RemovingAllLoggersStopsOutputUntilSetUpAgain)
{
    StderrCapture capture;
    Logging::removeAllLoggers();
    QLXLog(kQLXLogFlagError, kQLXLogAsync, "nobody writes this");
    Logging::resetLoggingFormatters();
    QLXLog(kQLXLogFlagError, kQLXLogAsync, "written again");
    EXPECT_FALSE(capture.text().contains(QStringLiteral("nobody writes this")));
    EXPECT_TRUE(capture.text().contains(QStringLiteral("written again")));
}

} // namespace
