#include "Platform/Foundation/TrashFolders.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStorageInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace plat::TrashFolders {

namespace {

QString userIdText() { return QString::number(::getuid()); }

// "$top/.Trash" may serve as a shared trash only when it is a real folder
// with the sticky bit set (otherwise anyone could replace users' folders).
bool isUsableSharedTrash(const QString &sharedTrash)
{
    struct stat info
    {};
    return ::lstat(QFile::encodeName(sharedTrash).constData(), &info) == 0 && S_ISDIR(info.st_mode)
           && (info.st_mode & S_ISVTX) != 0;
}

QString sharedTrashOf(const QString &top) { return QDir::cleanPath(top + QStringLiteral("/.Trash")); }

QString privateTrashOf(const QString &top) { return QDir::cleanPath(top + QStringLiteral("/.Trash-") + userIdText()); }

// The nearest existing folder at or above the path's parent.
QString nearestExistingFolderAbove(const QString &path)
{
    QString folder = QFileInfo(path).absolutePath();
    while (!QFileInfo(folder).isDir() && folder != QLatin1String("/"))
        folder = QFileInfo(folder).absolutePath();
    return folder;
}

bool isOnHomeVolume(const QStorageInfo &volume)
{
    const QStorageInfo home(QDir::homePath());
    return home.isValid() && volume.rootPath() == home.rootPath();
}

} // namespace

QString homeTrash()
{
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (dataHome.isEmpty() || QDir::isRelativePath(dataHome))
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(dataHome + QStringLiteral("/Trash"));
}

QString volumeTrash(const QString &top)
{
    const QString shared = sharedTrashOf(top);
    return isUsableSharedTrash(shared) ? shared + QLatin1Char('/') + userIdText() : privateTrashOf(top);
}

std::optional<QString> trashFor(const QString &path)
{
    struct stat info
    {};
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    const QStorageInfo volume(QFileInfo(path).absolutePath());
    if (!volume.isValid())
        return std::nullopt;
    if (isOnHomeVolume(volume))
        return homeTrash();
    return volumeTrash(volume.rootPath());
}

QStringList trashesThatMayHold(const QString &path)
{
    QStringList trashes {homeTrash()};
    const QStorageInfo volume(nearestExistingFolderAbove(path));
    if (!volume.isValid() || isOnHomeVolume(volume))
        return trashes;
    const QString top = volume.rootPath();
    const QString shared = sharedTrashOf(top);
    if (isUsableSharedTrash(shared))
        trashes << shared + QLatin1Char('/') + userIdText();
    trashes << privateTrashOf(top);
    return trashes;
}

} // namespace plat::TrashFolders
