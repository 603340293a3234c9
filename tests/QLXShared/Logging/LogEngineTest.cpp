// The hand-over of log lines to the logging thread, with a console that
// stops taking text (standard error is a pipe nobody reads for a while).
#include "QLXShared/Source/Logging/Logging.h"
#include "QLXShared/Source/Logging/LoggingLevels.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Points standard error at a pipe; its text is read only once drain() is
// called, so until then the console logger soon blocks on a full pipe.
class LogEngineStuckConsole
{
public:
    explicit LogEngineStuckConsole(std::string &written)
        : m_text(written)
        , m_wasEnabled(Logging::loggingEnabled())
        , m_applicationMask(Logging::applicationLoggingLevel())
    {
        Logging::flush();
        std::fflush(stderr);
        EXPECT_EQ(::pipe2(m_pipe, O_CLOEXEC), 0);
        m_saved = ::dup(STDERR_FILENO);
        ::dup2(m_pipe[1], STDERR_FILENO);
        Logging::setLoggingEnabled(true);
        Logging::setApplicationLoggingLevel(kQLXLogLevelVerbose);
    }

    ~LogEngineStuckConsole()
    {
        drain();
        Logging::flush();
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        ::close(m_pipe[1]);
        m_reader.join();
        ::close(m_pipe[0]);
        Logging::setApplicationLoggingLevel(m_applicationMask);
        Logging::setLoggingEnabled(m_wasEnabled);
    }

    void drain()
    {
        if (m_reader.joinable())
            return;
        m_reader = std::thread([this] {
            char buffer[65536];
            for (;;) {
                const ssize_t got = ::read(m_pipe[0], buffer, sizeof buffer);
                if (got <= 0)
                    return;
                m_text.append(buffer, size_t(got));
            }
        });
    }

private:
    std::string &m_text; // everything written, complete once the object is gone
    const bool m_wasEnabled;
    const qint32 m_applicationMask;
    int m_pipe[2] = {-1, -1};
    int m_saved = -1;
    std::thread m_reader;
};

TEST(LogEngineQueue, QueuedLinesNeverWaitForAStuckConsole)
{
    std::string written;
    {
        LogEngineStuckConsole console(written);
        // Far more lines than the pipe and the queue together hold.
        auto logging = std::async(std::launch::async, [] {
            for (int i = 0; i < 30000; ++i)
                QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "LogEngineQueue line %d, padded to fill the pipe sooner", i);
        });
        const bool returned = logging.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        console.drain(); // lets a blocked logger go on, so a failure ends here
        logging.wait();
        EXPECT_TRUE(returned) << "queued log lines waited for the console";
        QLXLog(kQLXLogFlagInfo, kQLXLogSync, "LogEngineQueue after the jam");
    }
    EXPECT_NE(written.find("LogEngineQueue line 0,"), std::string::npos);
    EXPECT_NE(written.find("log lines were dropped: the log queue was full"), std::string::npos);
    const auto notice = written.find("log lines were dropped");
    const auto after = written.find("LogEngineQueue after the jam");
    ASSERT_NE(after, std::string::npos) << "a synchronous line is never dropped";
    EXPECT_LT(notice, after) << "the notice comes before the next line that found room";
}

} // namespace
