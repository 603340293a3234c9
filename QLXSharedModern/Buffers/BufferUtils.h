#pragma once
// Making pixel buffers from images, and copying pixels read back from OpenGL
// into a pixel buffer (optionally tagged with Rec. 709 colour information).
//
// Threads: stateless; every function may be called from any thread (the pixel
// buffer given to copyImageData must not be used elsewhere meanwhile).
#include "QLXSharedModernExport.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Media/PixelBuffer.h"

#include <QtCore/QSize>

#include <cstddef>

class QImage;

class QLXSHAREDMODERN_EXPORT BufferUtils
{
public:
    // A new 32-bit ARGB pixel buffer of the image's size with the image drawn
    // into it (premultiplied alpha); null and *error when it cannot be made.
    static plat::PixelBufferPtr createCVPixelBufferFromCGImage(const QImage &image, plat::ErrorPtr *error = nullptr);

    // Copies tightly packed 32-bit pixels (rows of sourceSize.width() pixels)
    // into a 32-bit pixel buffer: the smaller of the two heights in rows and
    // the smaller of the two widths in pixels per row; the rest of the buffer
    // is left as it was. dataSize must cover the source rows. With tagging,
    // the buffer gets Rec. 709 colour tags (propagated). False and *error for
    // missing or too little data, a missing buffer or one that is not 32-bit.
    static bool copyImageData(const void *sourceBytes, QSize sourceSize, std::size_t dataSize,
                              const plat::PixelBufferPtr &pixelBuffer, bool tagWithColorData,
                              plat::ErrorPtr *error = nullptr);
    // The Rec. 709 colour tags copyImageData attaches (propagated).
    static void tagWithRec709ColorData(const plat::PixelBufferPtr &pixelBuffer);
};
