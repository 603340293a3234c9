#pragma once
// Small path primitives shared by the FileManagerNameForTempFile helpers.
// Private to QLXShared.
//
// Threads: stateless; any thread.
#include <QtCore/QFile>
#include <QtCore/QString>

#include <sys/stat.h>

namespace FileManagerNameForTempFile::pathprimitives {

inline QByteArray nativePath(const QString &path) { return QFile::encodeName(path); }

inline bool lstatPath(const QString &path, struct stat &info)
{
    return ::lstat(nativePath(path).constData(), &info) == 0;
}

// Whether an item (a dangling symbolic link included) is at the path.
inline bool itemExists(const QString &path)
{
    struct stat info;
    return lstatPath(path, info);
}

// Whether something is at the path, following a symbolic link there, and
// whether that is a folder.
inline bool existsFollowingLinks(const QString &path, bool *isFolder)
{
    struct stat info;
    const bool exists = ::stat(nativePath(path).constData(), &info) == 0;
    *isFolder = exists && S_ISDIR(info.st_mode);
    return exists;
}

inline QString joinPath(const QString &folder, const QString &name)
{
    if (folder.isEmpty())
        return name;
    if (folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

} // namespace FileManagerNameForTempFile::pathprimitives
