#include "QLXSharedModern/Buffers/BufferUtils.h"

#include "QLXSharedModern/Error/ErrorDomain.h"

#include <QtCore/QtEndian>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

void tagRec709(plat::PixelBuffer &buffer)
{
    constexpr auto propagate = plat::PixelBuffer::AttachmentMode::ShouldPropagate;
    buffer.setAttachment(plat::kPixelBufferColorSpaceKey, plat::kColorSpaceNameRec709, propagate);
    buffer.setAttachment(plat::kPixelBufferGammaLevelKey, 2.2, propagate);
    buffer.setAttachment(plat::kPixelBufferYCbCrMatrixKey, plat::kColorTagITU_R_709_2, propagate);
    buffer.setAttachment(plat::kPixelBufferColorPrimariesKey, plat::kColorTagITU_R_709_2, propagate);
    buffer.setAttachment(plat::kPixelBufferTransferFunctionKey, plat::kColorTagITU_R_709_2, propagate);
}

bool isThirtyTwoBit(std::uint32_t format)
{
    return format == plat::kPixelFormat32BGRA || format == plat::kPixelFormat32ARGB;
}

} // namespace

void BufferUtils::tagWithRec709ColorData(const plat::PixelBufferPtr &pixelBuffer)
{
    if (pixelBuffer)
        tagRec709(*pixelBuffer);
}

plat::PixelBufferPtr BufferUtils::createCVPixelBufferFromCGImage(const QImage &image, plat::ErrorPtr *error)
{
    const int width = image.width();
    const int height = image.height();
    plat::ErrorPtr createError;
    plat::PixelBufferPtr buffer = plat::PixelBuffer::create(width, height, plat::kPixelFormat32ARGB, {}, &createError);
    if (!buffer) {
        ErrorDomain::setError(error, "Could not create pixel buffer of size %dx%d, error %d", width, height,
                              createError ? createError->code() : 0);
        return nullptr;
    }
    // Drawn in Qt's premultiplied 32-bit words, then stored as bytes A R G B.
    QImage canvas(width, height, QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull()) {
        ErrorDomain::setError(error, "Could not create bitmap context of size %dx%d", width, height);
        return nullptr;
    }
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        painter.drawImage(QRect(0, 0, width, height), image);
    }
    buffer->lockBaseAddress();
    for (int y = 0; y < height; ++y) {
        const auto *source = reinterpret_cast<const quint32 *>(canvas.constScanLine(y));
        auto *target = reinterpret_cast<quint32 *>(buffer->baseAddress() + std::size_t(y) * buffer->bytesPerRow());
        for (int x = 0; x < width; ++x)
            target[x] = qToBigEndian(source[x]);
    }
    buffer->unlockBaseAddress();
    return buffer;
}

bool BufferUtils::copyImageData(const void *sourceBytes, QSize sourceSize, std::size_t dataSize,
                                const plat::PixelBufferPtr &pixelBuffer, bool tagWithColorData, plat::ErrorPtr *error)
{
    if (!sourceBytes) {
        ErrorDomain::setError(error, "Cannot copy texture to image, no source data specified");
        return false;
    }
    if (!pixelBuffer) {
        ErrorDomain::setError(error, "Cannot copy texture to image, no pixelBuffer specified");
        return false;
    }
    if (!isThirtyTwoBit(pixelBuffer->pixelFormatType())) {
        ErrorDomain::setError(error, "Cannot copy texture to image, pixel buffer %@ is not 32-bit", pixelBuffer);
        return false;
    }
    const std::size_t sourceWidth = std::size_t(std::max(0, sourceSize.width()));
    const std::size_t sourceRowBytes = sourceWidth * 4;
    const std::size_t sourceRows = std::size_t(std::max(0, sourceSize.height()));
    if (sourceRowBytes == 0 || sourceRows == 0 || dataSize / sourceRowBytes < sourceRows) {
        ErrorDomain::setError(error, "Cannot copy texture to image, %zd bytes do not hold %dx%d pixels", dataSize,
                              sourceSize.width(), sourceSize.height());
        return false;
    }
    if (tagWithColorData)
        tagRec709(*pixelBuffer);
    const std::size_t rows = std::min(sourceRows, std::size_t(pixelBuffer->height()));
    const std::size_t rowBytes = std::min(sourceWidth, std::size_t(pixelBuffer->width())) * 4;
    pixelBuffer->lockBaseAddress();
    const auto *source = static_cast<const std::uint8_t *>(sourceBytes);
    for (std::size_t row = 0; row < rows; ++row)
        std::memcpy(pixelBuffer->baseAddress() + row * pixelBuffer->bytesPerRow(), source + row * sourceRowBytes,
                    rowBytes);
    pixelBuffer->unlockBaseAddress();
    return true;
}
