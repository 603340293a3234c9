#include "QLXShared/Source/Compositing/CVPixelBufferCompositor.h"

#include "QLXShared/Source/Categories/FileManagerFolderChecks.h"
#include "QLXShared/Source/Compositing/QLXColorSpaces.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/Exception.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>
#include <QtGui/QPainter>

namespace {

[[noreturn]] void raiseCompressor(const char *reason)
{
    throw plat::Exception(QStringLiteral("Compressor"), QString::fromLatin1(reason));
}

QImage::Format imageFormatFor(std::uint32_t pixelFormat, std::uint32_t alphaInfo)
{
    if (pixelFormat != plat::kPixelFormat32BGRA)
        return QImage::Format_Invalid;
    if (alphaInfo == CVPixelBufferCompositor::kBitmapInfoNoneSkipFirst)
        return QImage::Format_RGB32;
    if (alphaInfo == CVPixelBufferCompositor::kBitmapInfoPremultipliedFirst)
        return QImage::Format_ARGB32_Premultiplied;
    return QImage::Format_Invalid;
}

QString expandTilde(const QString &path)
{
    if (path == QStringLiteral("~"))
        return QDir::homePath();
    if (path.startsWith(QStringLiteral("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}

// A copy of the buffer's picture as an image; null for formats it cannot show.
QImage imageOfBuffer(const plat::PixelBufferPtr &buffer)
{
    plat::PixelBufferPtr source = buffer;
    if (buffer->pixelFormatType() != plat::kPixelFormat32BGRA && buffer->pixelFormatType() != plat::kPixelFormat32ARGB)
        source = buffer->copyConverted(plat::kPixelFormat32BGRA);
    if (!source || !source->lockBaseAddress(plat::PixelBuffer::LockFlags::ReadOnly))
        return {};
    QImage image(source->width(), source->height(), QImage::Format_ARGB32);
    const bool argb = source->pixelFormatType() == plat::kPixelFormat32ARGB;
    for (int y = 0; y < source->height(); ++y) {
        const std::uint8_t *row = source->baseAddress() + std::size_t(y) * source->bytesPerRow();
        auto *out = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < source->width(); ++x) {
            const std::uint8_t *p = row + x * 4;
            out[x] = argb ? qRgba(p[1], p[2], p[3], p[0]) : qRgba(p[2], p[1], p[0], p[3]);
        }
    }
    source->unlockBaseAddress(plat::PixelBuffer::LockFlags::ReadOnly);
    return image;
}

} // namespace

CVPixelBufferCompositor::CVPixelBufferCompositor()
    : m_colorSpace(QLXColorSpaces::currentColorSpace())
{}

CVPixelBufferCompositor::~CVPixelBufferCompositor() { QLXColorSpaces::releaseColorSpace(m_colorSpace); }

std::unique_ptr<PixelBufferBitmapContext> CVPixelBufferCompositor::allocBitmapContext(
    const plat::PixelBufferPtr &buffer, const ICCProfileRef &colorSpace, std::uint32_t alphaInfo)
{
    if (!buffer || !buffer->lockBaseAddress(plat::PixelBuffer::LockFlags::ReadWrite))
        raiseCompressor("Unable to lock the pixel buffer");
    const QImage::Format format = imageFormatFor(buffer->pixelFormatType(), alphaInfo);
    if (format == QImage::Format_Invalid) {
        // Nobody else would give the lock back.
        buffer->unlockBaseAddress(plat::PixelBuffer::LockFlags::ReadWrite);
        raiseCompressor("Unable to allocate a bitmap context for this pixmap");
    }
    auto context = std::make_unique<PixelBufferBitmapContext>();
    context->image = QImage(buffer->baseAddress(), buffer->width(), buffer->height(), qsizetype(buffer->bytesPerRow()),
                            format);
    context->colorSpace = colorSpace;
    return context;
}

std::unique_ptr<PixelBufferBitmapContext> CVPixelBufferCompositor::allocBitmapContext(
    const plat::PixelBufferPtr &buffer, const ICCProfileRef &colorSpace)
{
    return allocBitmapContext(buffer, colorSpace, kBitmapInfoNoneSkipFirst);
}

std::unique_ptr<PixelBufferBitmapContext> CVPixelBufferCompositor::allocBitmapContext(
    const plat::PixelBufferPtr &buffer)
{
    return allocBitmapContext(buffer, m_colorSpace);
}

void CVPixelBufferCompositor::releaseBitmapContext(std::unique_ptr<PixelBufferBitmapContext> context,
                                                   const plat::PixelBufferPtr &buffer)
{
    context.reset();
    if (buffer)
        buffer->unlockBaseAddress(plat::PixelBuffer::LockFlags::ReadWrite);
}

void CVPixelBufferCompositor::drawImageAtPointIn(PixelBufferBitmapContext &context, const QImage &image,
                                                 QPointF position, QRectF rect)
{
    // Bottom-left, y-up coordinates become the images' top-left rows here.
    const QRectF source(rect.x(), image.height() - rect.y() - rect.height(), rect.width(), rect.height());
    const QPointF target(position.x(), context.image.height() - position.y() - rect.height());
    QPainter painter(&context.image);
    painter.drawImage(target, image, source);
}

void CVPixelBufferCompositor::drawFilterResultIntoBuffer(const ImageFilter &filter, const plat::PixelBufferPtr &buffer,
                                                         QRectF extent)
{
    const QImage output = filter ? filter() : QImage();
    std::unique_ptr<PixelBufferBitmapContext> context = allocBitmapContext(buffer);
    if (!output.isNull())
        drawImageAtPointIn(*context, output, QPointF(0, 0), extent);
    releaseBitmapContext(std::move(context), buffer);
}

bool CVPixelBufferCompositor::saveCVPixelBuffer(const plat::PixelBufferPtr &buffer, const QString &path)
{
    const QString target = expandTilde(path);
    const QImage image = buffer ? imageOfBuffer(buffer) : QImage();
    if (image.isNull() || target.isEmpty()) {
        QLXSharedLog(kQLXLogFlagWarning, kQLXLogAsync, "Cannot save the pixel buffer %@ to %@",
                     buffer ? buffer->description() : QStringLiteral("(null)"), target);
        return false;
    }
    if (!QFileInfo::exists(target))
        FileManagerNameForTempFile::ensureDirectoryExists(QFileInfo(target).absolutePath());
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit()) {
        QLXSharedLog(kQLXLogFlagWarning, kQLXLogAsync, "Cannot write the PNG file %@: %@", target, file.errorString());
        return false;
    }
    return true;
}
