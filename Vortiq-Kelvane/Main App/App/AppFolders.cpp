#include "App/AppFolders.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace AppFolders {

const QString kApplicationFolderName = QStringLiteral("Vortiq Kelvane");
const QString kProjectsFolderName = QStringLiteral("Projects");

bool makeFolder(const QString &path, QString *reason)
{
    if (path.isEmpty()) {
        if (reason)
            *reason = QStringLiteral("no folder path");
        return false;
    }
    const QString clean = QDir::cleanPath(path);
    // Each missing level in turn, so the level that fails is the one named.
    const QStringList parts = clean.split(QLatin1Char('/'));
    QString current = clean.startsWith(QLatin1Char('/')) ? QStringLiteral("/") : QString();
    for (const QString &part : parts) {
        if (part.isEmpty())
            continue;
        current = current.isEmpty() || current == QStringLiteral("/") ? current + part
                                                                      : current + QLatin1Char('/') + part;
        const QFileInfo info(current);
        if (info.exists()) {
            if (!info.isDir()) {
                if (reason)
                    *reason = QStringLiteral("%1 exists and is not a folder").arg(current);
                return false;
            }
            continue;
        }
        const QByteArray local = QFile::encodeName(current);
        if (::mkdir(local.constData(), 0755) != 0 && errno != EEXIST) {
            if (reason)
                *reason = QStringLiteral("%1: %2").arg(current, QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        if (!QFileInfo(current).isDir()) {
            if (reason)
                *reason = QStringLiteral("%1 exists and is not a folder").arg(current);
            return false;
        }
    }
    return true;
}

namespace {

QString appFoldersMade(const QString &path, const char *failureFormat)
{
    QString reason;
    if (!makeFolder(path, &reason)) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, failureFormat, path, reason);
        return QString();
    }
    return path;
}

} // namespace

QString vortiqApplicationSupportPath()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty()) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Unable to create Application Support directory %@: %@", QString(),
               QStringLiteral("no data folder"));
        return QString();
    }
    return appFoldersMade(QDir(base).filePath(kApplicationFolderName),
                          "Unable to create Application Support directory %@: %@");
}

QString vortiqMoviesPath()
{
    QString movies = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    if (movies.isEmpty())
        movies = QDir::homePath();
    const QString made = appFoldersMade(QDir(movies).filePath(kApplicationFolderName),
                                        "Unable to create Movies directory %@: %@");
    return made.isEmpty() ? movies : made;
}

QString vortiqProjectsPath()
{
    const QString support = vortiqApplicationSupportPath();
    if (support.isEmpty())
        return QString();
    return appFoldersMade(QDir(support).filePath(kProjectsFolderName), "Unable to create projects directory %@: %@");
}

QString vortiqCachesPath()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (base.isEmpty()) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Unable to create Caches directory %@: %@", QString(),
               QStringLiteral("no cache folder"));
        return QString();
    }
    return appFoldersMade(QDir(base).filePath(kApplicationFolderName), "Unable to create Caches directory %@: %@");
}

} // namespace AppFolders
