#pragma once
// A movie file opened for questions about its contents: duration and tracks
// (read once, through FFmpeg's libavformat, when the asset is made; nothing
// is decoded).
//
// Immutable once made; safe to share between threads.
#include "PlatformMediaExport.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Media/MediaAssetTrack.h"
#include "Platform/Media/MediaTime.h"

#include <QtCore/QString>

#include <memory>
#include <vector>

namespace plat {

class PLAT_MEDIA_EXPORT MediaAsset
{
public:
    static constexpr qint64 kCannotOpenAsset = 4331;

    // The asset of the file; null and *error when it cannot be opened or read.
    // A PDF document (by its content) is an asset without tracks and of zero
    // duration: it is a picture, drawn through PdfPageImage.
    static std::shared_ptr<const MediaAsset> assetWithPath(const QString &path, ErrorPtr *error = nullptr);

    MediaAsset(QString path, MediaTime duration, std::vector<MediaAssetTrackPtr> tracks);

    const QString &path() const { return m_path; }
    // The container's duration (microsecond time scale); invalid when unknown.
    const MediaTime &duration() const { return m_duration; }
    // Every track, in stream order.
    const std::vector<MediaAssetTrackPtr> &tracks() const { return m_tracks; }
    std::vector<MediaAssetTrackPtr> tracksWithMediaType(MediaAssetTrack::MediaType type) const;
    // Whether any track is of the type (asked on every range change of a
    // segment: it makes no list).
    bool hasTrackWithMediaType(MediaAssetTrack::MediaType type) const;

private:
    QString m_path;
    MediaTime m_duration;
    std::vector<MediaAssetTrackPtr> m_tracks;
};

using MediaAssetPtr = std::shared_ptr<const MediaAsset>;

} // namespace plat
