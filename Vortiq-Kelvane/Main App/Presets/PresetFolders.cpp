#include "Presets/PresetFolders.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include <QtCore/QDir>
#include <QtCore/QStandardPaths>

namespace PresetFolders {

namespace {
const QString kPresetFoldersAppFolderName = QStringLiteral("Vortiq Kelvane");
} // namespace

QString vortiqApplicationSupportPath()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        return QString();
    const QString path = QDir(base).filePath(kPresetFoldersAppFolderName);
    if (!QDir().mkpath(path)) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Unable to create Application Support directory %@: %@", path,
               QStringLiteral("cannot make the folder"));
        return QString();
    }
    return path;
}

QString vortiqMoviesPath()
{
    QString movies = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    if (movies.isEmpty())
        movies = QDir::homePath();
    const QString path = QDir(movies).filePath(kPresetFoldersAppFolderName);
    if (!QDir().mkpath(path)) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Unable to create Movies directory %@: %@", path,
               QStringLiteral("cannot make the folder"));
        return movies;
    }
    return path;
}

} // namespace PresetFolders
