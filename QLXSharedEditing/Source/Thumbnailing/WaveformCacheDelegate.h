#pragma once
// Told by a waveform cache about each block it makes available and about its
// end (once per run). Called on the cache operation's thread.
//
// Threads: implementations must not block the calling operation for long and
// must not wait for the thread that cancels the cache.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/Thumbnailing/WaveformImageBlock.h"

#include "Platform/Foundation/Error.h"

class WaveformCache;

class QLXSHAREDEDITING_EXPORT WaveformCacheDelegate
{
public:
    virtual ~WaveformCacheDelegate();
    virtual void waveformCacheBlockAvailable(WaveformCache &cache, const WaveformImageBlockPtr &block) = 0;
    virtual void waveformCacheCompleted(WaveformCache &cache, bool withError, const plat::ErrorPtr &error) = 0;
};
