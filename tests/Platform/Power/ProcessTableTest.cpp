#include "Platform/Power/ProcessTable.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/wait.h>
#include <unistd.h>

namespace {

TEST(ProcessTable, FindsThisProcessAndItsParent)
{
    plat::ErrorPtr error;
    const auto table = plat::ProcessTable::allProcesses(&error);
    ASSERT_TRUE(table.has_value()) << qPrintable(error->description());
    const qint64 self = qint64(::getpid());
    EXPECT_EQ(plat::ProcessTable::currentProcessID(), self);
    const auto entry = std::find_if(table->begin(), table->end(),
                                    [self](const plat::ProcessInfo &info) { return info.processID == self; });
    ASSERT_NE(entry, table->end());
    EXPECT_EQ(entry->parentProcessID, qint64(::getppid()));
    EXPECT_EQ(entry->executablePath, QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
    EXPECT_EQ(
        entry->name,
        QFileInfo(QCoreApplication::applicationFilePath()).fileName().left(plat::ProcessTable::kMaximumNameLength));
    const bool parentListed = std::any_of(table->begin(), table->end(), [&](const plat::ProcessInfo &info) {
        return info.processID == entry->parentProcessID;
    });
    EXPECT_TRUE(parentListed);
}

TEST(ProcessTable, RunningEndedAndUncollectedProcesses)
{
    const auto self = plat::ProcessTable::process(plat::ProcessTable::currentProcessID());
    ASSERT_TRUE(self.has_value());
    EXPECT_TRUE(plat::ProcessTable::isRunning(self->processID));

    QProcess sleeper;
    sleeper.start(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(sleeper.waitForStarted(10000));
    const qint64 sleeperID = sleeper.processId();
    const auto listed = plat::ProcessTable::process(sleeperID);
    ASSERT_TRUE(listed.has_value());
    EXPECT_EQ(listed->name, QStringLiteral("sleep"));
    EXPECT_EQ(listed->parentProcessID, self->processID);
    EXPECT_TRUE(plat::ProcessTable::isRunning(sleeperID));
    sleeper.kill();
    ASSERT_TRUE(sleeper.waitForFinished(10000));
    EXPECT_FALSE(plat::ProcessTable::isRunning(sleeperID));

    // A child that has ended but is not collected yet no longer runs.
    const pid_t zombie = ::fork();
    if (zombie == 0)
        ::_exit(0);
    ASSERT_GT(zombie, 0);
    bool ended = false;
    for (int i = 0; i < 500 && !ended; ++i) {
        ended = !plat::ProcessTable::isRunning(zombie);
        if (!ended)
            ::usleep(10000);
    }
    EXPECT_TRUE(ended);
    ::waitpid(zombie, nullptr, 0);

    plat::ErrorPtr error;
    EXPECT_FALSE(plat::ProcessTable::process(-5, &error).has_value());
    ASSERT_NE(error, nullptr);
    EXPECT_FALSE(plat::ProcessTable::isRunning(0));
}

} // namespace
