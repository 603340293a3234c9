#pragma once
// The resolver of a project that lives in a folder of its own with its media
// files in the "assets" subfolder. It also lays out the per-user cache
// folders of thumbnails and waveforms:
//
//   <cache root>/<uid or "<unknown>">/<"video" or "waveforms">/<cache key>/
//       <relative path...>/<track name or "track-N">
//
// under the cache root "$XDG_CACHE_HOME/Vortiq Kelvane/AssetCaches-<format>".
// Every name that comes from outside (the asset's relative path, a track's
// name, the uid) must be plain folder names: an empty, "." or ".." component,
// or a separator inside a track name or uid, is refused, and the finished
// folder must lie inside the cache root. Relative locations never resolve
// outside the assets folder.
//
// Threads: projectURL and uid are guarded by m_mutex (a leaf lock: nothing is
// called while it is held); any thread may call every member.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/AssetManager/Resolver/AssetManagerResolver.h"

#include <mutex>

class QLXSHAREDEDITING_EXPORT FolderBasedAssetResolver : public AssetManagerResolver
{
public:
    // Bumped whenever the content of the cache folders changes its form.
    static constexpr int kCacheFormatVersion = 1;

    FolderBasedAssetResolver();
    ~FolderBasedAssetResolver() override;

    void setUID(const QString &uid, const QString &projectURL);
    QString projectURL() const;
    void setProjectURL(const QString &projectURL);
    QString uid() const;
    void setUid(const QString &uid);
    // "<projectURL>/assets".
    QString assetsURL() const;

    QString resolveRelativePath(const Asset &asset, plat::ErrorPtr *error = nullptr) override;
    QString resolveRelativeURLToAbsoluteURL(const QString &url) override;
    QString absolutePathToOriginatingDocument() override;
    QString absolutePathToAssetsFolder() override;
    QString waveformPersistenceFolderForAsset(const Asset &asset, plat::ErrorPtr *error = nullptr) override;
    QString videoThumbnailPersistenceFolderForAsset(const Asset &asset, plat::ErrorPtr *error = nullptr) override;
    QString waveformPersistenceFolderForAsset(const Asset &asset, const plat::MediaAssetTrackPtr &track,
                                              plat::ErrorPtr *error = nullptr) override;
    QString videoThumbnailPersistenceFolderForAsset(const Asset &asset, const plat::MediaAssetTrackPtr &track,
                                                    plat::ErrorPtr *error = nullptr) override;

    // The cache root (not created here); null with *error when the user's
    // cache folder cannot be made.
    static QString applicationCacheRootPath(plat::ErrorPtr *error = nullptr);
    // The level-1 folder "<root>/<uid>", created when `create` is set.
    QString cachePersistenceFolder(bool create, plat::ErrorPtr *error = nullptr);
    // The cache folder of the layout; a track that is neither named nor one of
    // the asset's tracks raises "BadNaming".
    QString cachePersistenceSubfolder(const QString &kind, const Asset &asset, const plat::MediaAssetTrackPtr &track,
                                      plat::ErrorPtr *error = nullptr);
    // "<projectURL>/assets/<name>.<extension>".
    QString pathForAssetResource(const QString &name, const QString &extension) const;
    QString urlForAssetResource(const QString &name, const QString &extension) const;

private:
    mutable std::mutex m_mutex;
    QString m_projectURL;
    QString m_uid;
};
