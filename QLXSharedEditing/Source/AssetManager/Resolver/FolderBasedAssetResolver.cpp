#include "QLXSharedEditing/Source/AssetManager/Resolver/FolderBasedAssetResolver.h"

#include "QLXSharedEditing/Source/AssetManager/Assets/Asset.h"

#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXSharedModern/Categories/MediaAssetTrackAdditions.h"
#include "QLXSharedModern/Error/ErrorDomain.h"

#include "Platform/Bundle/Bundle.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

namespace folder_resolver_detail {

const QString kVideoKindName = QStringLiteral("video");
const QString kWaveformKindName = QStringLiteral("waveforms");

// A plain folder name: not empty, no separator, not "." or "..".
bool isPlainFolderName(const QString &name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0)) && name != QLatin1String(".")
           && name != QLatin1String("..");
}

// A relative path of plain folder names.
bool isPlainRelativePath(const QString &path)
{
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')))
        return false;
    const QStringList components = path.split(QLatin1Char('/'));
    return std::all_of(components.begin(), components.end(), isPlainFolderName);
}

// Whether `path` is `root` or lies inside it, compared by components.
bool liesInside(const QString &root, const QString &path)
{
    const QString cleanRoot = QDir::cleanPath(root);
    const QString cleanPath = QDir::cleanPath(path);
    return cleanPath == cleanRoot || cleanPath.startsWith(cleanRoot + QLatin1Char('/'));
}

} // namespace folder_resolver_detail

using namespace folder_resolver_detail;

FolderBasedAssetResolver::FolderBasedAssetResolver() = default;
FolderBasedAssetResolver::~FolderBasedAssetResolver() = default;

void FolderBasedAssetResolver::setUID(const QString &uid, const QString &projectURL)
{
    setUid(uid);
    setProjectURL(projectURL);
}

QString FolderBasedAssetResolver::projectURL() const
{
    std::lock_guard lock(m_mutex);
    return m_projectURL;
}

void FolderBasedAssetResolver::setProjectURL(const QString &projectURL)
{
    std::lock_guard lock(m_mutex);
    m_projectURL = projectURL;
}

QString FolderBasedAssetResolver::uid() const
{
    std::lock_guard lock(m_mutex);
    return m_uid;
}

void FolderBasedAssetResolver::setUid(const QString &uid)
{
    std::lock_guard lock(m_mutex);
    m_uid = uid;
}

QString FolderBasedAssetResolver::assetsURL() const { return plat::format("%@/assets", projectURL()); }

QString FolderBasedAssetResolver::resolveRelativePath(const Asset &asset, plat::ErrorPtr *)
{
    return asset.relativePath();
}

QString FolderBasedAssetResolver::resolveRelativeURLToAbsoluteURL(const QString &url)
{
    const QString base = assetsURL();
    if (url.isNull())
        return base + QLatin1Char('/');
    QStringList components = url.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const qsizetype assetsIndex = components.indexOf(QStringLiteral("assets"));
    components = assetsIndex >= 0 ? components.mid(assetsIndex + 1) : QStringList();
    QString relative = components.isEmpty() ? QFileInfo(url).fileName() : components.join(QLatin1Char('/'));
    // What remains must name something inside the assets folder.
    if (!isPlainRelativePath(relative)) {
        QLXLogInArea(kLoggingAssetResolution, kQLXLogFlagWarning, kQLXLogAsync,
                     "Refusing to resolve %@ outside the assets folder %@", url, base);
        return {};
    }
    return base + QLatin1Char('/') + relative;
}

QString FolderBasedAssetResolver::absolutePathToOriginatingDocument() { return projectURL(); }

QString FolderBasedAssetResolver::absolutePathToAssetsFolder() { return assetsURL(); }

QString FolderBasedAssetResolver::waveformPersistenceFolderForAsset(const Asset &asset, plat::ErrorPtr *error)
{
    return cachePersistenceSubfolder(kWaveformKindName, asset, nullptr, error);
}

QString FolderBasedAssetResolver::videoThumbnailPersistenceFolderForAsset(const Asset &asset, plat::ErrorPtr *error)
{
    return cachePersistenceSubfolder(kVideoKindName, asset, nullptr, error);
}

QString FolderBasedAssetResolver::waveformPersistenceFolderForAsset(const Asset &asset,
                                                                    const plat::MediaAssetTrackPtr &track,
                                                                    plat::ErrorPtr *error)
{
    return cachePersistenceSubfolder(kWaveformKindName, asset, track, error);
}

QString FolderBasedAssetResolver::videoThumbnailPersistenceFolderForAsset(const Asset &asset,
                                                                          const plat::MediaAssetTrackPtr &track,
                                                                          plat::ErrorPtr *error)
{
    return cachePersistenceSubfolder(kVideoKindName, asset, track, error);
}

QString FolderBasedAssetResolver::applicationCacheRootPath(plat::ErrorPtr *error)
{
    const QString caches = plat::Bundle::main().cachesFolder();
    if (caches.isEmpty() || !QDir().mkpath(caches)) {
        ErrorDomain::setError(error, "Cannot make the cache folder %@", caches);
        return {};
    }
    return plat::format("%@/%@", caches, QStringLiteral("AssetCaches-%1").arg(kCacheFormatVersion));
}

QString FolderBasedAssetResolver::cachePersistenceFolder(bool create, plat::ErrorPtr *error)
{
    const QString root = applicationCacheRootPath(error);
    if (root.isEmpty())
        return {};
    const QString ownUid = uid();
    const QString level1 = ownUid.isNull() ? QStringLiteral("<unknown>") : ownUid;
    if (!isPlainFolderName(level1)) {
        ErrorDomain::setError(error, "The project's cache name %@ is not a plain folder name", level1);
        return {};
    }
    const QString path = plat::format("%@/%@", root, level1);
    if (create && !QFileInfo::exists(path))
        QDir().mkpath(path);
    return path;
}

QString FolderBasedAssetResolver::cachePersistenceSubfolder(const QString &kind, const Asset &asset,
                                                            const plat::MediaAssetTrackPtr &track,
                                                            plat::ErrorPtr *error)
{
    const QString level1 = cachePersistenceFolder(true, error);
    if (level1.isEmpty())
        return {};
    const QString kindFolder = level1 + QLatin1Char('/') + kind;
    QString trackPart;
    if (track) {
        trackPart = MediaAssetTrackAdditions::qlxMetadataTrackName(*track);
        if (trackPart.isEmpty()) {
            const int index = asset.indexOfTrack(track);
            if (index < 0) {
                plat::Exception::raise(QStringLiteral("BadNaming"),
                                       "Trying to create a persistence folder for %@/%@, but the index %d isn't "
                                       "valid for this track within this asset",
                                       asset.description(), QString::number(track->trackID()), index);
            }
            trackPart = QStringLiteral("track-%1").arg(index);
        }
    }
    const QString cacheKey = asset.veryFastToComputeAndAlmostUniqueString();
    const QString relativePath = asset.relativePath();
    if (!isPlainFolderName(cacheKey) || !isPlainRelativePath(relativePath)
        || (track && !isPlainFolderName(trackPart))) {
        ErrorDomain::setError(error, "Refusing the cache folder of %@: the names %@ are not plain folder names",
                              asset.description(), QStringList {cacheKey, relativePath, trackPart}.join(u", "));
        return {};
    }
    const QString path = track ? plat::format("%@/%@/%@/%@", kindFolder, cacheKey, relativePath, trackPart)
                               : plat::format("%@/%@/%@", kindFolder, cacheKey, relativePath);
    if (!liesInside(level1, path) || path.size() <= level1.size()) {
        ErrorDomain::setError(error, "Refusing the cache folder %@ outside %@", path, level1);
        return {};
    }
    if (!QFileInfo::exists(path))
        QDir().mkpath(path);
    return path;
}

QString FolderBasedAssetResolver::pathForAssetResource(const QString &name, const QString &extension) const
{
    return projectURL() + QStringLiteral("/assets/") + name + QLatin1Char('.') + extension;
}

QString FolderBasedAssetResolver::urlForAssetResource(const QString &name, const QString &extension) const
{
    return pathForAssetResource(name, extension);
}
