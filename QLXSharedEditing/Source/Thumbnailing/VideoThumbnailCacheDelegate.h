#pragma once
// Told by a video thumbnail cache about each block it makes available and
// about its end (once per run). Called on the cache operation's thread or on
// the image generator's worker thread.
//
// Threads: implementations must not block the caller for long and must not
// wait for the thread that cancels the cache.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/Thumbnailing/VideoThumbnailImageBlock.h"

#include "Platform/Foundation/Error.h"

class VideoThumbnailCache;

class QLXSHAREDEDITING_EXPORT VideoThumbnailCacheDelegate
{
public:
    virtual ~VideoThumbnailCacheDelegate();
    virtual void videoThumbnailCacheBlockAvailable(VideoThumbnailCache &cache,
                                                   const VideoThumbnailImageBlockPtr &block) = 0;
    virtual void videoThumbnailCacheCompleted(VideoThumbnailCache &cache, bool withError,
                                              const plat::ErrorPtr &error) = 0;
};
