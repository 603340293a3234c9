#pragma once
// Taking a buffer from a pixel-buffer pool with a ceiling on how many of
// its buffers may be out at once.
//
// Any thread (the pool is thread-safe).
#include "QLXAVFoundationExport.h"

#include "QLXShared/Source/Video/PixelBufferPool.h"

namespace QLXPixelBufferPool_Additions {

// A new buffer of the pool, owned by the caller. A limit below 1 sets no
// ceiling; otherwise none is made while `limit` buffers are out. Null and
// *error (domain "PixelBufferPool", code the pool's status) on failure:
// "Maximum number of buffers (%d) exceeded" when the ceiling stopped it, else
// "CVPixelBufferPoolCreatePixelBuffer() failed with error %d".
QLXAVFOUNDATION_EXPORT plat::PixelBufferPtr createNewBuffer(PixelBufferPool &pool, plat::ErrorPtr *error,
                                                            int failIfAllocationOver);

} // namespace QLXPixelBufferPool_Additions
