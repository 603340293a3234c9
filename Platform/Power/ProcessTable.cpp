#include "Platform/Power/ProcessTable.h"

#include <QtCore/QByteArray>
#include <QtCore/QFile>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace plat {

namespace {

QByteArray procPath(qint64 processID, const char *entry)
{
    return QByteArray("/proc/") + QByteArray::number(processID) + '/' + entry;
}

// A small /proc file read whole; nullopt when it cannot be opened.
std::optional<QByteArray> readSmallFile(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    QByteArray content;
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        content.append(buffer, count);
    }
    ::close(fd);
    return content;
}

// The parent's identifier from /proc/<pid>/stat: the fourth field, counted
// after the command name in parentheses (which may itself hold blanks and
// parentheses, hence the last one).
std::optional<qint64> parentFromStat(const QByteArray &stat)
{
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> fields = stat.mid(close + 1).simplified().split(' ');
    if (fields.size() < 2)
        return std::nullopt;
    bool ok = false;
    const qint64 parent = fields.at(1).toLongLong(&ok);
    return ok ? std::optional<qint64>(parent) : std::nullopt;
}

QString executableOf(qint64 processID)
{
    const QByteArray link = procPath(processID, "exe");
    char target[4096];
    const ssize_t length = ::readlink(link.constData(), target, sizeof target - 1);
    if (length <= 0)
        return QString();
    return QFile::decodeName(QByteArray(target, length));
}

std::optional<qint64> processIDFromEntry(const char *name)
{
    if (!name || *name < '1' || *name > '9')
        return std::nullopt;
    char *end = nullptr;
    const long long value = std::strtoll(name, &end, 10);
    if (!end || *end != '\0')
        return std::nullopt;
    return qint64(value);
}

struct DirCloser
{
    void operator()(DIR *dir) const { ::closedir(dir); }
};

} // namespace

std::optional<ProcessInfo> ProcessTable::process(qint64 processID, ErrorPtr *error)
{
    const std::optional<QByteArray> stat = processID > 0 ? readSmallFile(procPath(processID, "stat")) : std::nullopt;
    const std::optional<qint64> parent = stat ? parentFromStat(*stat) : std::nullopt;
    const std::optional<QByteArray> comm = parent ? readSmallFile(procPath(processID, "comm")) : std::nullopt;
    if (!comm) {
        fail(error, Error::posix(ESRCH, QString::fromLatin1(procPath(processID, ""))));
        return std::nullopt;
    }
    ProcessInfo info;
    info.processID = processID;
    info.parentProcessID = *parent;
    info.name = QString::fromUtf8(comm->endsWith('\n') ? comm->chopped(1) : *comm);
    info.executablePath = executableOf(processID);
    return info;
}

std::optional<std::vector<ProcessInfo>> ProcessTable::allProcesses(ErrorPtr *error)
{
    std::unique_ptr<DIR, DirCloser> proc(::opendir("/proc"));
    if (!proc) {
        fail(error, Error::posix(errno, QStringLiteral("/proc")));
        return std::nullopt;
    }
    std::vector<ProcessInfo> processes;
    while (const dirent *entry = ::readdir(proc.get())) {
        const std::optional<qint64> processID = processIDFromEntry(entry->d_name);
        if (!processID)
            continue;
        if (std::optional<ProcessInfo> info = process(*processID))
            processes.push_back(std::move(*info));
    }
    return processes;
}

bool ProcessTable::isRunning(qint64 processID)
{
    if (processID <= 0)
        return false;
    if (const std::optional<QByteArray> stat = readSmallFile(procPath(processID, "stat"))) {
        const qsizetype close = stat->lastIndexOf(')');
        const QByteArray state = close < 0 ? QByteArray() : stat->mid(close + 1).trimmed().left(1);
        return state != "Z" && state != "X";
    }
    return ::kill(pid_t(processID), 0) == 0 || errno == EPERM;
}

qint64 ProcessTable::currentProcessID() { return qint64(::getpid()); }

} // namespace plat
