#pragma once
// The application's resolver of assets: its projects (the presets' and the
// recent recordings') keep their media where they were recorded or chosen,
// so an asset resolves to its own file while that file exists, and every
// cache lives under the application's caches folder:
//
//   <caches>/<"waveforms" or "video">/<asset key>/<relative path>[/<track>]
//
// the track named by its metadata track name, else "track-<index>". Every
// part that comes from an archive (the asset's relative path, a track's
// name) must be plain folder names (no empty, "." or ".." component, no
// absolute path, no separator in a track name) and the folder must lie
// inside the caches folder; anything else is refused with an error.
//
// The caches folder is the application's ($XDG_CACHE_HOME/Vortiq Kelvane),
// unless a provider was set (the application delegate's, or a test's).
//
// Threads: any thread. The cache-folder operation runs under the resolver's
// mutex (a leaf lock); the shared instance is made once, thread-safely.
#include "VortiqKelvaneAppExport.h"

#include "QLXSharedEditing/Source/AssetManager/Resolver/AssetManagerResolver.h"

#include <functional>
#include <memory>
#include <mutex>

class VORTIQKELVANEAPP_EXPORT KelvaneAssetResolver : public AssetManagerResolver
{
public:
    using CachesFolderProvider = std::function<QString()>;

    static std::shared_ptr<KelvaneAssetResolver> sharedResolver();

    KelvaneAssetResolver();
    ~KelvaneAssetResolver() override;

    // Where the caches live; an empty answer means there is no caches folder.
    void setCachesFolderProvider(CachesFolderProvider provider);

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

    // The folder (created when missing) or null with *error (see above).
    QString cacheFolderWithName(const QString &cacheName, const Asset &asset, const plat::MediaAssetTrackPtr &track,
                                plat::ErrorPtr *error = nullptr);

private:
    std::mutex m_mutex; // guards m_provider and serialises cache-folder making
    CachesFolderProvider m_provider;
};
