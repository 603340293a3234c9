#pragma once
// Makes one thumbnail per second of a video track (from 0 s up to the end of
// the track's range), at twice the timeline track's height in pixels, with
// the platform's image generator. The pictures are made on the image
// generator's worker thread, which calls back with each one while the caller
// waits; a generator that delivers nothing for 15 s is given up.
//
// A time whose picture cannot be made gives no block (logged); the others
// are still handed over.
//
// Threads: iterateAllThumbnails() runs on the caller's thread and returns
// only after the worker has stopped calling back; the finished flag and the
// time of the last activity are atomics shared with the worker.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/Thumbnailing/VideoThumbnailImageBlock.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Media/MediaAssetTrack.h"

#include <functional>
#include <memory>

class Asset;

class QLXSHAREDEDITING_EXPORT VideoThumbnailGenerator
{
public:
    // (generator, block, last) -> go on.
    using BlockCallback =
        std::function<bool(VideoThumbnailGenerator &generator, const VideoThumbnailImageBlockPtr &block, bool last)>;
    static constexpr int kStallLimitMilliseconds = 15000;
    static constexpr int kPollMilliseconds = 250;

    // Null (logged) unless the track is a video track.
    static std::unique_ptr<VideoThumbnailGenerator> videoThumbnailerForAsset(const std::shared_ptr<Asset> &asset,
                                                                             const plat::MediaAssetTrackPtr &track,
                                                                             int trackVisualHeight);
    VideoThumbnailGenerator(const std::shared_ptr<Asset> &asset, const plat::MediaAssetTrackPtr &track,
                            int trackVisualHeight);
    ~VideoThumbnailGenerator();

    int trackVisualHeight() const { return m_trackVisualHeight; }
    // The requested times: whole seconds from 0 while not past the range's end.
    static std::vector<plat::MediaTime> requestTimesForRange(const plat::MediaTimeRange &range);

    bool iterateAllThumbnails(const BlockCallback &callback, plat::ErrorPtr *error = nullptr);

private:
    int m_trackVisualHeight = 0;
    std::weak_ptr<Asset> m_asset;
    std::weak_ptr<const plat::MediaAssetTrack> m_track;
};
