#include "QLXShared/Source/Categories/FileManagerFreeNames.h"

#include "QLXShared/Source/Categories/FileManagerPathPrimitives.h"
#include "QLXShared/Source/Categories/FileManagerPaths.h"

#include "Platform/Foundation/Format.h"

namespace FileManagerNameForTempFile {

using namespace pathprimitives;

namespace {

QString withPathExtension(const QString &path, const QString &ext)
{
    return ext.isEmpty() ? path : path + QLatin1Char('.') + ext;
}

} // namespace

QString fileOnFilePrefixExt(const QString &folder, const QString &prefix, const QString &ext)
{
    const QString expanded = expandTilde(folder);
    QString candidate = withPathExtension(joinPath(expanded, prefix), ext);
    for (int n = 2; itemExists(candidate); ++n)
        candidate = withPathExtension(joinPath(expanded, plat::format("%@-%d", prefix, n)), ext);
    return candidate;
}

std::optional<QString> fileWithin(const QStringList &folders, const QString &prefix, const QString &suffix,
                                  std::int32_t start)
{
    if (folders.isEmpty())
        return std::nullopt;
    for (qint64 n = start;; ++n) {
        const QString name = n <= 1 ? plat::format("%@%@", prefix, suffix) : plat::format("%@%d%@", prefix, n, suffix);
        bool existsSomewhere = false;
        QString candidate;
        for (const QString &folder : folders) {
            candidate = joinPath(expandTilde(folder), name);
            existsSomewhere = existsSomewhere || itemExists(candidate);
        }
        if (!existsSomewhere)
            return candidate;
    }
}

QString fileOnFilePrefixSuffix(const QString &folder, const QString &prefix, const QString &suffix, std::int32_t start)
{
    return *fileWithin(QStringList {folder}, prefix, suffix, start);
}

} // namespace FileManagerNameForTempFile
