#include "QLXSharedModern/Buffers/QLXSampleBuffer.h"

#include "QLXSharedModern/Error/ErrorDomain.h"

#include "QLXShared/Source/Categories/FileManagerFreeNames.h"
#include "QLXShared/Source/Categories/StringPascal.h"

#include "Platform/GL/GLContext.h"
#include "Platform/GL/GLPixelBufferUpload.h"
#include "Platform/Foundation/Exception.h"

#include <QtCore/QSaveFile>
#include <QtGui/QImage>

namespace {

const QString kClassName = QStringLiteral("QLXSampleBuffer");

// The pixels as an image (a copy), converting formats other than BGRA.
QImage imageOf(const plat::PixelBufferPtr &buffer, plat::ErrorPtr *error)
{
    plat::PixelBufferPtr bgra = buffer;
    if (buffer->pixelFormatType() != plat::kPixelFormat32BGRA)
        bgra = buffer->copyConverted(plat::kPixelFormat32BGRA, error);
    if (!bgra)
        return QImage();
    bgra->lockBaseAddress(plat::PixelBuffer::LockFlags::ReadOnly);
    // Bytes B G R A are Qt's 32-bit ARGB words on this (little-endian) machine.
    const QImage image = QImage(bgra->baseAddress(), bgra->width(), bgra->height(), qsizetype(bgra->bytesPerRow()),
                                QImage::Format_ARGB32)
                             .copy();
    bgra->unlockBaseAddress(plat::PixelBuffer::LockFlags::ReadOnly);
    return image;
}

} // namespace

QLXSampleBuffer::QLXSampleBuffer() = default;

QLXSampleBuffer::QLXSampleBuffer(const plat::PixelBufferPtr &pixelBuffer)
{
    if (!pixelBuffer)
        throw plat::Exception(QStringLiteral("InvalidBuffer"), QStringLiteral("Buffer ref cannot be nil"));
    m_pixelBuffer = pixelBuffer;
    m_width = std::uint64_t(pixelBuffer->width());
    m_height = std::uint64_t(pixelBuffer->height());
    m_bytesPerRow = std::uint64_t(pixelBuffer->bytesPerRow());
}

QLXSampleBuffer::~QLXSampleBuffer() { releaseCMSampleBuffer(); }

QLXSampleBufferInternal QLXSampleBuffer::getInternal() const
{
    std::lock_guard lock(m_mutex);
    QLXSampleBufferInternal record;
    record.sampleBuffer = m_sampleBuffer;
    record.pixelBuffer = m_pixelBuffer;
    record.width = m_width;
    record.height = m_height;
    record.bytesPerRow = m_bytesPerRow;
    record.ioSurface = m_ioSurface;
    return record;
}

bool QLXSampleBuffer::writeToFolder(const QString &folderPath, plat::ErrorPtr *error) const
{
    const plat::PixelBufferPtr buffer = pixelBuffer();
    if (!buffer) {
        ErrorDomain::setError(error, "No pixels to write for %@", description());
        return false;
    }
    const QImage image = imageOf(buffer, error);
    if (image.isNull())
        return false;
    const QString path = FileManagerNameForTempFile::fileOnFilePrefixSuffix(folderPath, QStringLiteral("Buffer"),
                                                                            QStringLiteral(".png"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit()) {
        ErrorDomain::setError(error, "Cannot write %@: %@", path, file.errorString());
        return false;
    }
    return true;
}

plat::SampleBufferPtr QLXSampleBuffer::cmSampleBuffer() const
{
    std::lock_guard lock(m_mutex);
    return m_sampleBuffer;
}

void QLXSampleBuffer::setBufferUsingCMSampleBuffer(const plat::SampleBufferPtr &sampleBuffer)
{
    if (!sampleBuffer)
        throw plat::Exception(QStringLiteral("NilSampleBuffer"), QStringLiteral("Cannot set sample buffer using nil"));
    std::lock_guard lock(m_mutex);
    m_sampleBuffer = sampleBuffer;
    m_pixelBuffer = sampleBuffer->imageBuffer();
    if (m_pixelBuffer && m_pixelBuffer->isSurfaceBacked()) {
        m_width = std::uint64_t(m_pixelBuffer->width());
        m_height = std::uint64_t(m_pixelBuffer->height());
        m_bytesPerRow = std::uint64_t(m_pixelBuffer->bytesPerRow());
        m_ioSurface = m_pixelBuffer;
    }
}

void QLXSampleBuffer::releaseCMSampleBuffer()
{
    std::lock_guard lock(m_mutex);
    m_pixelBuffer.reset();
    m_sampleBuffer.reset();
}

plat::PixelBufferPtr QLXSampleBuffer::pixelBuffer() const
{
    std::lock_guard lock(m_mutex);
    return m_pixelBuffer;
}

QSizeF QLXSampleBuffer::size() const { return QSizeF(double(width()), double(height())); }

void QLXSampleBuffer::updateTextureFromSampleBuffer(std::uint32_t textureName)
{
    const plat::PixelBufferPtr surface = ioSurface();
    if (!surface)
        plat::Exception::raise(QStringLiteral("NoIOSurface"), "No IOSurface with sample buffer %@", description());
    if (!plat::GLPixelBufferUpload::isSupportedPixelFormat(surface->pixelFormatType()))
        plat::Exception::raise(kClassName, "Cannot map surface to texture, don't know what the pixel type %@ is",
                               StringPascal::osTypeToString(surface->pixelFormatType()));
    // Held for the upload: a context made elsewhere is only wrapped while
    // someone holds the wrapper.
    const plat::GLContextPtr context = plat::GLContext::current();
    const std::shared_ptr<plat::GLPixelBufferUpload> upload = plat::GLPixelBufferUpload::forContext(context);
    if (!upload)
        throw plat::Exception(QStringLiteral("GLError"), QStringLiteral("No OpenGL context is current"));
    plat::ErrorPtr error;
    if (!upload->upload(*surface, textureName, &error))
        plat::Exception::raise(QStringLiteral("CantPuntBuffer"), "Unable to copy IOSurface to texture %d, error: %@",
                               textureName, error ? error->localizedDescription() : QStringLiteral("unknown"));
}

plat::PixelBufferPtr QLXSampleBuffer::ioSurface() const
{
    const plat::PixelBufferPtr buffer = pixelBuffer();
    if (!buffer)
        return nullptr;
    if (!buffer->isSurfaceBacked())
        plat::Exception::raise(QStringLiteral("NoIOSurface"), "No IOSurface with sample buffer %@", description());
    return buffer;
}

QString QLXSampleBuffer::description() const { return plat::format("[QLXSampleBuffer: %zdx%zd]", width(), height()); }

std::uint32_t QLXSampleBuffer::yuvPixelFormatType() { return plat::kPixelFormat422YpCbCr8; }

std::uint32_t QLXSampleBuffer::rgbPixelFormatType() { return plat::kPixelFormat32BGRA; }

std::uint32_t QLXSampleBuffer::pixelBufferFormatType(bool yuv)
{
    return yuv ? yuvPixelFormatType() : rgbPixelFormatType();
}

bool QLXSampleBuffer::isRGBPixelFormatType(std::uint32_t pixelFormat)
{
    return pixelFormat == plat::kPixelFormat32BGRA || pixelFormat == plat::kPixelFormat32BGRX
           || pixelFormat == plat::kPixelFormat32ARGB;
}

bool QLXSampleBuffer::isYUVPixelFormatType(std::uint32_t pixelFormat)
{
    return pixelFormat == plat::kPixelFormat422YpCbCr8;
}
