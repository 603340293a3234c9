#pragma once
// Bitmap contexts drawn straight into a pixel buffer's memory, image
// drawing into them, and saving a pixel buffer as a PNG file.
//
// Bitmap contexts exist for 32-bit BGRA buffers (bitmap info 6, no alpha
// with the first byte of the 32-bit pixel skipped, or 2, premultiplied alpha
// first). Positions and rectangles are in the drawing's coordinates: origin
// at the bottom-left, y up; the conversion to the image's rows happens when
// drawing.
//
// Raises plat::Exception "Compressor" when a buffer cannot be locked or no
// context can be made for it; in the latter case the buffer is unlocked
// again before the exception leaves.
//
// Threads: a compositor may be used from any thread; its colour space is
// fixed at creation. A bitmap context belongs to the thread that made it.
#include "QLXSharedExport.h"

#include "QLXShared/Source/Compositing/PixelBufferBitmapContext.h"

#include "Platform/Media/PixelBuffer.h"

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <memory>

class QLXSHARED_EXPORT CVPixelBufferCompositor
{
public:
    static constexpr std::uint32_t kBitmapInfoPremultipliedFirst = 2;
    static constexpr std::uint32_t kBitmapInfoNoneSkipFirst = 6;

    // The result of an image filter: its output image.
    using ImageFilter = std::function<QImage()>;

    CVPixelBufferCompositor();
    ~CVPixelBufferCompositor();
    CVPixelBufferCompositor(const CVPixelBufferCompositor &) = delete;
    CVPixelBufferCompositor &operator=(const CVPixelBufferCompositor &) = delete;

    const ICCProfileRef &colorSpace() const { return m_colorSpace; }

    std::unique_ptr<PixelBufferBitmapContext> allocBitmapContext(const plat::PixelBufferPtr &buffer,
                                                                 const ICCProfileRef &colorSpace,
                                                                 std::uint32_t alphaInfo);
    std::unique_ptr<PixelBufferBitmapContext> allocBitmapContext(const plat::PixelBufferPtr &buffer,
                                                                 const ICCProfileRef &colorSpace);
    std::unique_ptr<PixelBufferBitmapContext> allocBitmapContext(const plat::PixelBufferPtr &buffer);
    void releaseBitmapContext(std::unique_ptr<PixelBufferBitmapContext> context, const plat::PixelBufferPtr &buffer);

    // Draws the rectangle of the image with its lower-left corner at the position.
    void drawImageAtPointIn(PixelBufferBitmapContext &context, const QImage &image, QPointF position, QRectF rect);
    void drawFilterResultIntoBuffer(const ImageFilter &filter, const plat::PixelBufferPtr &buffer, QRectF extent);

    // Writes the buffer as a PNG file (a leading "~" is the home folder;
    // missing folders are made; an existing file is replaced whole). False,
    // with a warning in the log, when it cannot be written.
    static bool saveCVPixelBuffer(const plat::PixelBufferPtr &buffer, const QString &path);

private:
    ICCProfileRef m_colorSpace;
};
