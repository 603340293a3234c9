#include "QLXShared/Source/Categories/FileManagerSizes.h"

#include "QLXShared/Source/Categories/FileManagerPathPrimitives.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QUrl>

#include <cerrno>
#include <cmath>

#include <sys/stat.h>
#include <sys/statvfs.h>

namespace FileManagerNameForTempFile {

using namespace pathprimitives;

const QString kFolderSizeLastUpdateKey = QStringLiteral("_.time.lastUpdate");

namespace {

float fileSizeInMb(const struct stat &info) { return float(double(info.st_size) / 1024.0 / 1024.0); }

// Tells the delegate the running size when more than a second has passed;
// false when it asked to stop.
bool reportFolderProgress(const QString &folder, QVariantMap &state, const FolderSizeDelegate &delegate,
                          float runningSize)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QDateTime lastUpdate = state.value(kFolderSizeLastUpdateKey).toDateTime();
    if (lastUpdate.isValid() && lastUpdate.msecsTo(now) <= 1000)
        return true;
    if (delegate && !delegate(folder, runningSize))
        return false;
    state.insert(kFolderSizeLastUpdateKey, now);
    return true;
}

} // namespace

quint64 sizeOfItemAtPath(const QString &path, plat::ErrorPtr *error)
{
    struct stat info;
    if (!lstatPath(path, info)) {
        plat::fail(error, plat::Error::posix(errno, path));
        return 0;
    }
    return quint64(info.st_size);
}

quint64 sizeOfItemsAtPaths(const QVariantList &items, plat::ErrorPtr *error)
{
    quint64 total = 0;
    for (const QVariant &item : items) {
        if (item.metaType() == QMetaType::fromType<QString>()) {
            total += sizeOfItemAtPath(item.toString(), error);
        } else if (item.metaType() == QMetaType::fromType<QUrl>() && item.toUrl().isLocalFile()) {
            total += sizeOfItemAtPath(item.toUrl().toLocalFile(), error);
        }
    }
    return total;
}

quint64 sizeOfItemsAtPaths(const QStringList &paths, plat::ErrorPtr *error)
{
    quint64 total = 0;
    for (const QString &path : paths)
        total += sizeOfItemAtPath(path, error);
    return total;
}

float sizeOfFolderInMb(const QString &folder, QVariantMap &state, const FolderSizeDelegate &delegate, float currentSize)
{
    const QStringList entries = QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    float sizeHere = 0;
    for (const QString &entry : entries) {
        const QString entryPath = joinPath(folder, entry);
        struct stat info;
        if (lstatPath(entryPath, info)) {
            if (S_ISDIR(info.st_mode)) {
                const float below = sizeOfFolderInMb(entryPath, state, delegate, currentSize + sizeHere);
                if (below == -1)
                    return -1;
                sizeHere += below;
            } else {
                sizeHere += fileSizeInMb(info);
            }
        }
        if (!reportFolderProgress(folder, state, delegate, currentSize + sizeHere))
            return -1;
    }
    return sizeHere;
}

float sizeOfFolderInMb(const QString &folder, const FolderSizeDelegate &delegate)
{
    QVariantMap state {{kFolderSizeLastUpdateKey, QDateTime::currentDateTimeUtc()}};
    const float size = sizeOfFolderInMb(folder, state, delegate, 0);
    return size < 0 || std::isnan(size) ? 0 : size;
}

quint64 freeSpaceOnVolumeWithPath(const QString &path, plat::ErrorPtr *error)
{
    struct statvfs info;
    if (::statvfs(nativePath(path).constData(), &info) != 0) {
        plat::fail(error, plat::Error::posix(errno, path));
        return 0;
    }
    return quint64(info.f_bavail) * quint64(info.f_frsize);
}

} // namespace FileManagerNameForTempFile
