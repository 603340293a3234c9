#pragma once
// Runs the current test case again in a child process of this program, for a
// case whose check is how a whole program ends: its exit status and what it
// writes about exceptions.
#include <QtCore/QCoreApplication>
#include <QtCore/QProcess>
#include <QtCore/QString>

#include <gtest/gtest.h>

namespace vktest {

// Outside the child (no `marker` in the environment): runs the current case
// in a child process with `marker` set, fails the current test unless the
// child passed it and ended normally with status 0 within timeoutMs, writing
// nothing about an exception that ended it or that a thread threw; returns
// true, and the caller returns. In the child it returns false and the caller
// runs its body.
inline bool ranInChildProcess(const char *marker, int timeoutMs)
{
    if (qEnvironmentVariableIsSet(marker))
        return false;
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(marker), QStringLiteral("1"));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=%1.%2")
                     .arg(QString::fromUtf8(test->test_suite_name()), QString::fromUtf8(test->name()))});
    if (!child.waitForFinished(timeoutMs)) {
        ADD_FAILURE() << "the program never ended";
        child.kill();
        child.waitForFinished(5000);
        return true;
    }
    const std::string errors = QString::fromUtf8(child.readAllStandardError()).toStdString();
    EXPECT_TRUE(QString::fromUtf8(child.readAllStandardOutput()).contains(QStringLiteral("[  PASSED  ] 1 test")));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << errors;
    EXPECT_EQ(child.exitCode(), 0) << errors;
    EXPECT_EQ(errors.find("terminate called"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("threw"), std::string::npos) << errors;
    return true;
}

} // namespace vktest
