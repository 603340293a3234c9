#include "tests/support/VkTest.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QThread>

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vktest {

bool waitUntil(const std::function<bool()> &pred, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!pred()) {
        if (deadline.hasExpired())
            return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents();
        QThread::msleep(1);
    }
    return true;
}

void spinEventLoop(int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
}

bool hasDisplay() { return !qEnvironmentVariableIsEmpty("DISPLAY"); }
bool hasSessionBus() { return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"); }
bool hasPulseServer() { return !qEnvironmentVariableIsEmpty("PULSE_SERVER"); }

bool xrandr(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xrandr"), arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QString fixturePath(const QString &relative) { return QStringLiteral(VK_FIXTURES_DIR "/") + relative; }

void dropPermissionOverrideOnStart(QProcess &process)
{
    // Runs in the child between fork and exec: system calls only. Root's
    // program gets every capability of the bounding set at exec, so they
    // leave that set; the inheritable and ambient sets could bring them back.
    process.setChildProcessModifier([] {
        const int dropped[] = {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH};
        for (const int capability : dropped) {
            if (::prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) != 0 && ::geteuid() == 0) {
                static const char message[] = "cannot give up the permission override (no CAP_SETPCAP)\n";
                [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, message, sizeof message - 1);
                ::_exit(kPermissionOverrideKept);
            }
        }
        ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
        __user_cap_header_struct header {_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct sets[_LINUX_CAPABILITY_U32S_3] {};
        if (::syscall(SYS_capget, &header, sets) == 0) {
            for (const int capability : dropped) {
                auto &set = sets[CAP_TO_INDEX(capability)];
                set.effective &= ~CAP_TO_MASK(capability);
                set.permitted &= ~CAP_TO_MASK(capability);
                set.inheritable &= ~CAP_TO_MASK(capability);
            }
            ::syscall(SYS_capset, &header, sets);
        }
    });
}

bool ranInProcessWithoutPermissionOverride(const char *marker, int timeoutMs)
{
    if (qEnvironmentVariableIsSet(marker))
        return false;
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcess second;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(marker), QStringLiteral("1"));
    second.setProcessEnvironment(environment);
    second.setProcessChannelMode(QProcess::MergedChannels);
    dropPermissionOverrideOnStart(second);
    second.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--gtest_filter=%1.%2")
                      .arg(QString::fromUtf8(test->test_suite_name()), QString::fromUtf8(test->name()))});
    if (!second.waitForFinished(timeoutMs)) {
        ADD_FAILURE() << "the second process did not end";
        return true;
    }
    const QByteArray said = second.readAll();
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << said.toStdString();
    EXPECT_TRUE(said.contains("[  PASSED  ] 1 test")) << said.toStdString();
    return true;
}

} // namespace vktest
