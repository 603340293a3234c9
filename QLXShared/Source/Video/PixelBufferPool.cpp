#include "QLXShared/Source/Video/PixelBufferPool.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"

const QString kPixelBufferWidthKey = QStringLiteral("Width");
const QString kPixelBufferHeightKey = QStringLiteral("Height");
const QString kPixelBufferPixelFormatTypeKey = QStringLiteral("PixelFormatType");
const QString kPixelBufferSurfacePropertiesKey = QStringLiteral("SurfaceProperties");
const QString kPixelBufferSurfaceOpenGLTextureCompatibilityKey = QStringLiteral("OpenGLTextureCompatibility");
const QString kPixelBufferSurfaceOpenGLFBOCompatibilityKey = QStringLiteral("OpenGLFBOCompatibility");
const QString kPixelBufferSurfaceLayerCompatibilityKey = QStringLiteral("LayerCompatibility");

QVariantMap PixelBufferPool::surfaceAndOpenGLCompatibleAttributes(QSizeF size, std::int32_t pixelFormat,
                                                                  bool openGLCompatible, bool fboCompatible,
                                                                  bool caCompatibility)
{
    const QVariantMap surface {{kPixelBufferSurfaceOpenGLTextureCompatibilityKey, openGLCompatible},
                               {kPixelBufferSurfaceOpenGLFBOCompatibilityKey, fboCompatible},
                               {kPixelBufferSurfaceLayerCompatibilityKey, caCompatibility}};
    return {{kPixelBufferSurfacePropertiesKey, surface},
            {kPixelBufferWidthKey, std::uint32_t(size.width())},
            {kPixelBufferHeightKey, std::uint32_t(size.height())},
            {kPixelBufferPixelFormatTypeKey, pixelFormat}};
}

QVariantMap PixelBufferPool::surfaceAndOpenGLCompatibleAttributes(QSizeF size, std::int32_t pixelFormat)
{
    return surfaceAndOpenGLCompatibleAttributes(size, pixelFormat, true, true, false);
}

QVariantMap PixelBufferPool::surfaceAndOpenGLCompatibleAttributes(QSizeF size)
{
    return surfaceAndOpenGLCompatibleAttributes(size, std::int32_t(plat::kPixelFormat32ARGB));
}

QVariantMap PixelBufferPool::defaultPoolAttributes(std::int32_t width, std::int32_t height, std::uint32_t pixelFormat)
{
    return {
        {kPixelBufferPixelFormatTypeKey, pixelFormat}, {kPixelBufferWidthKey, width}, {kPixelBufferHeightKey, height}};
}

QVariantMap PixelBufferPool::defaultPoolAttributes(std::int32_t width, std::int32_t height)
{
    return defaultPoolAttributes(width, height, plat::kPixelFormat32ARGB);
}

QVariantMap PixelBufferPool::format(std::uint32_t code, const QString &name)
{
    return {{QStringLiteral("format"), code}, {QStringLiteral("name"), name}};
}

QVariantList PixelBufferPool::pixelFormats()
{
    static const QVariantList formats {
        format(plat::kPixelFormat32BGRA, QStringLiteral("32bit BGRA (Matrox)")),
        format(plat::fourCharCode("yuvs"), QStringLiteral("YUV 4:2:2 byte ordering 16-unsigned = 'YUY2'")),
        format(plat::kPixelFormat422YpCbCr8, QStringLiteral("UYVY 4:2:2 byte ordering   16")),
        format(plat::kPixelFormat32ARGB, QStringLiteral("32 bit argb    (Mac)")),
    };
    return formats;
}

std::shared_ptr<PixelBufferPool> PixelBufferPool::initWithPoolAttributes(const QVariantMap &attributes)
{
    std::int32_t status = 0;
    std::shared_ptr<RecyclingPixelBufferPool> pool = RecyclingPixelBufferPool::create({}, attributes, &status);
    if (!pool) {
        QLXSharedLog(kQLXLogFlagError, kQLXLogAsync, "CVPixelBufferPoolCreate() failed with error %i", status);
        return nullptr;
    }
    return std::make_shared<PixelBufferPool>(ConstructionKey(), std::move(pool));
}

std::shared_ptr<PixelBufferPool> PixelBufferPool::initWithWidthAndHeight(std::int32_t width, std::int32_t height)
{
    return initWithPoolAttributes(defaultPoolAttributes(width, height));
}

PixelBufferPool::PixelBufferPool(ConstructionKey, std::shared_ptr<RecyclingPixelBufferPool> pool)
    : m_bufferPool(std::move(pool))
{}

std::shared_ptr<RecyclingPixelBufferPool> PixelBufferPool::bufferPool()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_bufferPool;
}

plat::PixelBufferPtr PixelBufferPool::getBuffer()
{
    const std::shared_ptr<RecyclingPixelBufferPool> pool = bufferPool();
    std::int32_t status = RecyclingPixelBufferPool::kInvalidArgument;
    plat::PixelBufferPtr buffer = pool ? pool->createPixelBuffer(&status) : nullptr;
    if (!buffer)
        plat::Exception::raise(QStringLiteral("NoBuffer"), "CVPixelBufferPoolCreatePixelBuffer() failed with error %ld",
                               long(status));
    return buffer;
}

plat::PixelBufferPtr PixelBufferPool::createNewBuffer(plat::ErrorPtr *error)
{
    const std::shared_ptr<RecyclingPixelBufferPool> pool = bufferPool();
    std::int32_t status = RecyclingPixelBufferPool::kInvalidArgument;
    plat::PixelBufferPtr buffer = pool ? pool->createPixelBuffer(&status) : nullptr;
    if (!buffer && error)
        *error = plat::Error::make(QStringLiteral("PixelBufferPool"), status,
                                   plat::format("CVPixelBufferPoolCreatePixelBuffer() failed with error %d - unable to "
                                                "create a new buffer from the pool",
                                                status));
    return buffer;
}

void PixelBufferPool::lockBuffer(const plat::PixelBufferPtr &buffer)
{
    if (!buffer || !buffer->lockBaseAddress(plat::PixelBuffer::LockFlags::ReadWrite))
        plat::Exception::raise(QStringLiteral("CantLock"), "CVPixelBufferLockBaseAddress() failed with error %ld",
                               long(RecyclingPixelBufferPool::kInvalidArgument));
}

void PixelBufferPool::unlockBuffer(const plat::PixelBufferPtr &buffer)
{
    if (buffer)
        buffer->unlockBaseAddress(plat::PixelBuffer::LockFlags::ReadWrite);
}

bool PixelBufferPool::isPoolCompatibleWith(QSizeF size)
{
    return bufferPool() != nullptr && sizeOfBuffersInPool() == size;
}

void PixelBufferPool::releaseBufferPool()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_bufferPool.reset();
}

QVariantMap PixelBufferPool::pixelBufferPoolAttributes()
{
    const std::shared_ptr<RecyclingPixelBufferPool> pool = bufferPool();
    return pool ? pool->poolAttributes() : QVariantMap();
}

QVariantMap PixelBufferPool::pixelBufferAttributes()
{
    const std::shared_ptr<RecyclingPixelBufferPool> pool = bufferPool();
    return pool ? pool->pixelBufferAttributes() : QVariantMap();
}

QSizeF PixelBufferPool::sizeOfBuffersInPool()
{
    const QVariantMap attributes = pixelBufferAttributes();
    if (attributes.isEmpty())
        return QSizeF(0, 0);
    return QSizeF(attributes.value(kPixelBufferWidthKey).toFloat(), attributes.value(kPixelBufferHeightKey).toFloat());
}
