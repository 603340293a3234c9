#include "QLXShared/Source/Categories/FileManagerPaths.h"

#include "QLXShared/Source/Categories/FileManagerPathPrimitives.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include <QtCore/QDir>

#include <pwd.h>
#include <sys/stat.h>

#include <utility>

namespace FileManagerNameForTempFile {

using namespace pathprimitives;

QString expandTilde(const QString &path)
{
    if (!path.startsWith(QLatin1Char('~')))
        return path;
    const qsizetype slash = path.indexOf(QLatin1Char('/'));
    const QString user = path.mid(1, slash < 0 ? -1 : slash - 1);
    const QString rest = slash < 0 ? QString() : path.mid(slash);
    if (user.isEmpty())
        return QDir::homePath() + rest;
    struct passwd entry;
    struct passwd *found = nullptr;
    char buffer[4096];
    if (::getpwnam_r(user.toLocal8Bit().constData(), &entry, buffer, sizeof buffer, &found) != 0 || !found)
        return path;
    return QFile::decodeName(found->pw_dir) + rest;
}

bool fileAreOnSameDevice(const QString &path, const QString &otherPath)
{
    struct stat first;
    struct stat second;
    for (const auto &[item, info] : {std::pair {&path, &first}, std::pair {&otherPath, &second}}) {
        if (!lstatPath(*item, *info)) {
            QLXSharedLog(kQLXLogFlagInfo, kQLXLogAsync, "File %@ doesn't exist - assuming not on same device", *item);
            return false;
        }
    }
    QLXSharedLog(kQLXLogFlagInfo, kQLXLogAsync, "%@ and %@ on %@, %@", path, otherPath, quint64(first.st_dev),
                 quint64(second.st_dev));
    return first.st_dev == second.st_dev;
}

} // namespace FileManagerNameForTempFile
