#include "QLXShared/Source/Categories/FileManagerFolderChecks.h"

#include "QLXShared/Source/Categories/FileManagerPathPrimitives.h"
#include "QLXShared/Source/Categories/FileManagerPaths.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/Format.h"

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace FileManagerNameForTempFile {

using namespace pathprimitives;

namespace {

const QString kWritableCheckErrorDomain = QStringLiteral("Vortiq");
constexpr qint64 kWritableCheckErrorCode = 1;

plat::ErrorPtr writableCheckError(const QString &reason)
{
    return plat::Error::make(kWritableCheckErrorDomain, kWritableCheckErrorCode,
                             QVariantMap {{plat::kLocalizedFailureReasonKey, reason}});
}

} // namespace

bool ensureDirectoryExists(const QString &path)
{
    const QStringList components = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString soFar = path.startsWith(QLatin1Char('/')) ? QStringLiteral("/") : QString();
    for (const QString &component : components) {
        soFar = joinPath(soFar, component);
        bool isFolder = false;
        if (!existsFollowingLinks(soFar, &isFolder)) {
            if (::mkdir(nativePath(soFar).constData(), 0777) != 0 && errno != EEXIST) {
                QLXSharedLog(kQLXLogFlagWarning, kQLXLogAsync, "Unable to create directory %@ due to %@", soFar,
                             plat::Error::posix(errno, soFar));
                return false;
            }
            existsFollowingLinks(soFar, &isFolder); // made by someone else meanwhile?
            if (isFolder)
                continue;
        }
        if (!isFolder) {
            QLXSharedLog(kQLXLogFlagWarning, kQLXLogAsync,
                         "Failed attempting to create %@. Got as far as %@, but that is a file not a directory. "
                         "Cannot proceed",
                         path, soFar);
            return false;
        }
    }
    return true;
}

bool canWriteTo(const QString &folder, plat::ErrorPtr *error)
{
    const QString path = expandTilde(folder);
    bool isFolder = false;
    if (existsFollowingLinks(path, &isFolder)) {
        if (!isFolder) {
            return plat::fail(error, writableCheckError(plat::format(
                                         "The location %@ exists, but it is a file and not a directory.", path)));
        }
    } else if (!ensureDirectoryExists(path)) {
        return plat::fail(error,
                          writableCheckError(plat::format("Unable to create directory %@.", path) + QLatin1Char(' ')
                                             + QStringLiteral("Please change preferences to use another directory")));
    }
    // Writing files into a folder needs both write and search permission.
    if (::access(nativePath(path).constData(), W_OK | X_OK) == 0)
        return true;
    return plat::fail(error, writableCheckError(plat::format("Unable to write to %@, no permission", path)));
}

} // namespace FileManagerNameForTempFile
