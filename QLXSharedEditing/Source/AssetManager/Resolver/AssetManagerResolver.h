#pragma once
// How the asset manager and the thumbnail and waveform caches turn the
// locations stored with assets into files, and find the project's folders
// and the cache folders. Locations are absolute file paths; a null text
// stands for "no location".
//
// Threads: implementations are called from the asset manager's queue and
// from the cache operations' queues at once; each says how it keeps its own
// state safe.
#include "QLXSharedEditingExport.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Media/MediaAssetTrack.h"

#include <QtCore/QString>

class Asset;

class QLXSHAREDEDITING_EXPORT AssetManagerResolver
{
public:
    virtual ~AssetManagerResolver();

    // Where the asset's file can be loaded from (it may still be relative:
    // the manager maps a location whose file does not exist through
    // resolveRelativeURLToAbsoluteURL). Null when the reference cannot be placed.
    virtual QString resolveRelativePath(const Asset &asset, plat::ErrorPtr *error = nullptr) = 0;
    // The absolute location inside the project of a relative one. A null
    // argument asks for the project's media folder, "." for the folder of the
    // recording's own files. Null when there is none (loading then fails).
    virtual QString resolveRelativeURLToAbsoluteURL(const QString &url) = 0;
    // The project's own location.
    virtual QString absolutePathToOriginatingDocument() = 0;
    // The folder that files are copied into and new pictures written to.
    virtual QString absolutePathToAssetsFolder() = 0;
    // Cache folders of an asset (and of one of its tracks), created when
    // missing; null with *error set when they cannot be had.
    virtual QString waveformPersistenceFolderForAsset(const Asset &asset, plat::ErrorPtr *error = nullptr) = 0;
    virtual QString videoThumbnailPersistenceFolderForAsset(const Asset &asset, plat::ErrorPtr *error = nullptr) = 0;
    virtual QString waveformPersistenceFolderForAsset(const Asset &asset, const plat::MediaAssetTrackPtr &track,
                                                      plat::ErrorPtr *error = nullptr) = 0;
    virtual QString videoThumbnailPersistenceFolderForAsset(const Asset &asset, const plat::MediaAssetTrackPtr &track,
                                                            plat::ErrorPtr *error = nullptr) = 0;
};
