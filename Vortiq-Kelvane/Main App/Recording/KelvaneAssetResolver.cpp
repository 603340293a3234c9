#include "Recording/KelvaneAssetResolver.h"

#include "QLXSharedEditing/Source/AssetManager/Assets/Asset.h"
#include "QLXSharedModern/Categories/MediaAssetTrackAdditions.h"
#include "QLXSharedModern/Error/ErrorDomain.h"

#include "Platform/Bundle/Bundle.h"
#include "Platform/Foundation/Format.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <algorithm>
#include <utility>

namespace {

bool kelvaneIsPlainName(const QString &name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0)) && name != QLatin1String(".")
           && name != QLatin1String("..");
}

bool kelvaneIsPlainRelativePath(const QString &path)
{
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')))
        return false;
    const QStringList parts = path.split(QLatin1Char('/'));
    return std::all_of(parts.begin(), parts.end(), kelvaneIsPlainName);
}

bool kelvaneLiesInside(const QString &root, const QString &path)
{
    const QString cleanRoot = QDir::cleanPath(root);
    const QString cleanPath = QDir::cleanPath(path);
    return cleanPath.startsWith(cleanRoot + QLatin1Char('/'));
}

} // namespace

std::shared_ptr<KelvaneAssetResolver> KelvaneAssetResolver::sharedResolver()
{
    static const std::shared_ptr<KelvaneAssetResolver> shared = std::make_shared<KelvaneAssetResolver>();
    return shared;
}

KelvaneAssetResolver::KelvaneAssetResolver() = default;
KelvaneAssetResolver::~KelvaneAssetResolver() = default;

void KelvaneAssetResolver::setCachesFolderProvider(CachesFolderProvider provider)
{
    std::lock_guard lock(m_mutex);
    m_provider = std::move(provider);
}

QString KelvaneAssetResolver::resolveRelativePath(const Asset &asset, plat::ErrorPtr *)
{
    const QString url = asset.URL();
    if (url.isEmpty() || !QFileInfo::exists(url))
        return {};
    return url;
}

QString KelvaneAssetResolver::resolveRelativeURLToAbsoluteURL(const QString &) { return {}; }
QString KelvaneAssetResolver::absolutePathToOriginatingDocument() { return {}; }
QString KelvaneAssetResolver::absolutePathToAssetsFolder() { return {}; }

QString KelvaneAssetResolver::waveformPersistenceFolderForAsset(const Asset &asset, plat::ErrorPtr *error)
{
    return waveformPersistenceFolderForAsset(asset, nullptr, error);
}

QString KelvaneAssetResolver::videoThumbnailPersistenceFolderForAsset(const Asset &asset, plat::ErrorPtr *error)
{
    return videoThumbnailPersistenceFolderForAsset(asset, nullptr, error);
}

QString KelvaneAssetResolver::waveformPersistenceFolderForAsset(const Asset &asset,
                                                                const plat::MediaAssetTrackPtr &track,
                                                                plat::ErrorPtr *error)
{
    return cacheFolderWithName(QStringLiteral("waveforms"), asset, track, error);
}

QString KelvaneAssetResolver::videoThumbnailPersistenceFolderForAsset(const Asset &asset,
                                                                      const plat::MediaAssetTrackPtr &track,
                                                                      plat::ErrorPtr *error)
{
    return cacheFolderWithName(QStringLiteral("video"), asset, track, error);
}

QString KelvaneAssetResolver::cacheFolderWithName(const QString &cacheName, const Asset &asset,
                                                  const plat::MediaAssetTrackPtr &track, plat::ErrorPtr *error)
{
    std::lock_guard lock(m_mutex);
    const QString caches = m_provider ? m_provider() : plat::Bundle::main().cachesFolder();
    if (caches.isEmpty()) {
        ErrorDomain::setError(error, "Unable to access caches directory.");
        return {};
    }
    const QString base = caches + QLatin1Char('/') + cacheName;
    QString trackName;
    if (track) {
        trackName = MediaAssetTrackAdditions::qlxMetadataTrackName(*track);
        if (trackName.isEmpty()) {
            const int index = asset.indexOfTrack(track);
            if (index < 0) {
                ErrorDomain::setError(
                    error,
                    "Trying to create a persistence folder for %@/%@, but the index %d isn't valid for this "
                    "track within this asset",
                    asset.description(), QString::number(track->trackID()), index);
                return {};
            }
            trackName = plat::format("track-%d", index);
        }
    }
    const QString key = asset.veryFastToComputeAndAlmostUniqueString();
    const QString relativePath = asset.relativePath();
    if (!kelvaneIsPlainName(key) || !kelvaneIsPlainRelativePath(relativePath)
        || (track && !kelvaneIsPlainName(trackName))) {
        ErrorDomain::setError(error, "Refusing the cache folder of %@: the names %@ are not plain folder names",
                              asset.description(), QStringList {key, relativePath, trackName}.join(u", "));
        return {};
    }
    const QString path = track ? plat::format("%@/%@/%@/%@", base, key, relativePath, trackName)
                               : plat::format("%@/%@/%@", base, key, relativePath);
    if (!kelvaneLiesInside(caches, path)) {
        ErrorDomain::setError(error, "Refusing the cache folder %@ outside %@", path, caches);
        return {};
    }
    if (!QFileInfo::exists(path))
        QDir().mkpath(path);
    return path;
}
