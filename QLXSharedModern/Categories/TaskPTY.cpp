#include "QLXSharedModern/Categories/TaskPTY.h"

#include <QtCore/QProcess>

#include <cerrno>
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace {

bool failWithErrno(plat::ErrorPtr *error, int errnoValue)
{
    return plat::fail(error, plat::Error::make(plat::kPosixErrorDomain, errnoValue, QVariantMap()));
}

bool turnEchoOff(int fd)
{
    termios settings {};
    if (::tcgetattr(fd, &settings) != 0)
        return false;
    settings.c_lflag &= ~tcflag_t(ECHO);
    return ::tcsetattr(fd, TCSANOW, &settings) == 0;
}

// Opens both sides; -1 in each and errno set on failure.
bool openPair(int *master, int *slave)
{
    *master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char slaveName[128] = {};
    if (*master < 0 || ::grantpt(*master) != 0 || ::unlockpt(*master) != 0
        || ::ptsname_r(*master, slaveName, sizeof slaveName) != 0) {
        const int saved = errno;
        if (*master >= 0)
            ::close(*master);
        *master = -1;
        errno = saved;
        return false;
    }
    *slave = ::open(slaveName, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (*slave < 0) {
        const int saved = errno;
        ::close(*master);
        *master = -1;
        errno = saved;
        return false;
    }
    return true;
}

} // namespace

namespace TaskPTY {

std::unique_ptr<QFile> masterSideOfPTYOrError(QProcess &task, plat::ErrorPtr *error)
{
    int master = -1;
    int slave = -1;
    if (!openPair(&master, &slave)) {
        failWithErrno(error, errno);
        return nullptr;
    }
    if (!turnEchoOff(slave)) {
        const int saved = errno;
        ::close(slave);
        ::close(master);
        failWithErrno(error, saved);
        return nullptr;
    }

    // The slave side lives as long as the task object.
    auto *slaveFile = new QFile(&task);
    slaveFile->open(slave, QIODevice::ReadWrite | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle);
    task.setStandardInputFile(QProcess::nullDevice());
    task.setStandardOutputFile(QProcess::nullDevice());
    task.setChildProcessModifier([slave] {
        ::dup2(slave, STDIN_FILENO);
        ::dup2(slave, STDOUT_FILENO);
    });

    auto masterFile = std::make_unique<QFile>();
    masterFile->open(master, QIODevice::ReadWrite | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle);
    return masterFile;
}

} // namespace TaskPTY
