#include "QLXShared/Source/Relaunch/ProcessLookup.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>

#include <unistd.h>

namespace {

const QString kArgRecorder = QStringLiteral(VK_ARG_RECORDER);

TEST(ProcessLookup, FindsThisProcessByItsFullName)
{
    // The test program's name is longer than the 15 characters the kernel keeps.
    const QByteArray name = QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUtf8();
    ASSERT_GT(name.size(), 15);
    std::array<pid_t, 16> pids {};
    quint32 found = 99;
    qint32 systemError = -1;
    EXPECT_EQ(getAllPIDsForProcessName(name.constData(), pids.data(), quint32(pids.size()), &found, &systemError),
              kProcessLookupFound);
    EXPECT_EQ(systemError, 0);
    ASSERT_GE(found, 1u);
    EXPECT_NE(std::find(pids.begin(), pids.begin() + found, ::getpid()), pids.begin() + found);
}

TEST(ProcessLookup, NoMatchAndBadArguments)
{
    std::array<pid_t, 4> pids {7, 7, 7, 7};
    quint32 found = 5;
    EXPECT_EQ(getAllPIDsForProcessName("vk-none-such", pids.data(), quint32(pids.size()), &found, nullptr),
              kProcessLookupNoMatch);
    EXPECT_EQ(found, 0u);
    EXPECT_EQ(pids, (std::array<pid_t, 4> {0, 0, 0, 0}));

    EXPECT_EQ(getAllPIDsForProcessName(nullptr, pids.data(), 4, &found, nullptr), kProcessLookupBadArguments);
    EXPECT_EQ(getAllPIDsForProcessName("x", nullptr, 4, &found, nullptr), kProcessLookupBadArguments);
    EXPECT_EQ(getAllPIDsForProcessName("x", pids.data(), 0, &found, nullptr), kProcessLookupBadArguments);
    EXPECT_EQ(getAllPIDsForProcessName("x", pids.data(), 4, nullptr, nullptr), kProcessLookupBadArguments);
}

TEST(ProcessLookup, TooSmallAnArrayForEveryMatch)
{
    std::vector<std::unique_ptr<QProcess>> waiting;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VK_ARG_RECORDER_WAIT_MS"), QStringLiteral("20000"));
    for (int i = 0; i < 2; ++i) {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment);
        process->start(kArgRecorder, {});
        ASSERT_TRUE(process->waitForStarted(10000));
        waiting.push_back(std::move(process));
    }
    const QByteArray name = QFileInfo(kArgRecorder).fileName().toUtf8();
    pid_t one = 0;
    quint32 found = 0;
    EXPECT_EQ(getAllPIDsForProcessName(name.constData(), &one, 1, &found, nullptr), kProcessLookupArrayTooSmall);

    std::array<pid_t, 16> pids {};
    EXPECT_EQ(getAllPIDsForProcessName(name.constData(), pids.data(), quint32(pids.size()), &found, nullptr),
              kProcessLookupFound);
    for (const auto &process : waiting)
        EXPECT_NE(std::find(pids.begin(), pids.begin() + found, pid_t(process->processId())), pids.begin() + found);
    for (const auto &process : waiting) {
        process->kill();
        process->waitForFinished(10000);
    }
}

} // namespace
