#pragma once
// Crops, scales and converts a grabbed screen image (32-bit B, G, R, x
// rows) into a pixel buffer of the requested format and size, by
// libswscale; and the pool of output buffers it draws from (a buffer is
// reused once nobody else holds it any more). The pool grows while the
// frames grabbed wait further down the road, up to what that road holds at
// most: a late video output's queue to its delegate, a real-time writer
// input's queue of pictures of that size, and the frame being grabbed (and
// never fewer than kLeastEntries). A grab that finds every buffer still on
// its way misses its frame.
//
// Threads: one grab thread per scaler (not shared).
#include "PlatformCaptureExport.h"

#include "Platform/Media/PixelBuffer.h"

#include <QtCore/QSize>

#include <cstdint>
#include <vector>

struct SwsContext;

namespace plat {

class ScreenFramePoolPrivate
{
public:
    struct Entry
    {
        PixelBufferPtr buffer;
        std::uint32_t segment = 0; // the X shared-memory segment attached to it, 0 for none
    };

    // A buffer nobody else holds, of the size and format, or a new one
    // (surface-backed). Buffers of another size or format are dropped;
    // *dropped receives their segments so the caller can detach them.
    Entry *take(QSize size, std::uint32_t pixelFormat, std::vector<std::uint32_t> *dropped);
    std::vector<Entry> &entries() { return m_entries; }

    // The most buffers of `bytes` each the pool holds at once.
    static std::size_t mostEntries(std::size_t bytes);

    static constexpr std::size_t kLeastEntries = 8;

private:
    std::vector<Entry> m_entries;
};

class ScreenFrameScalerPrivate
{
public:
    ScreenFrameScalerPrivate() = default;
    ~ScreenFrameScalerPrivate();
    ScreenFrameScalerPrivate(const ScreenFrameScalerPrivate &) = delete;
    ScreenFrameScalerPrivate &operator=(const ScreenFrameScalerPrivate &) = delete;

    // Source pixels: `source` points at the first pixel of a width x height
    // image with sourceBytesPerRow. False when the conversion failed.
    bool scale(const std::uint8_t *source, QSize sourceSize, int sourceBytesPerRow, PixelBuffer &destination);

private:
    SwsContext *m_context = nullptr;
};

// Draws a premultiplied ARGB image (cursor) over 32-bit B, G, R, x rows at
// (left, top) of the image, clipped to it; the image's alpha stays as it was.
PLAT_CAPTURE_EXPORT void compositeCursorImage(std::uint8_t *image, QSize imageSize, int bytesPerRow,
                                              const std::uint32_t *cursor, QSize cursorSize, int left, int top);

} // namespace plat
