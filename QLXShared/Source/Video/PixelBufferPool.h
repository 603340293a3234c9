#pragma once
// A pool of equally sized pixel buffers for capture and rendering, with the
// class operations that build attribute dictionaries for surface-backed,
// OpenGL-compatible buffers. Callers keep one pool per output size: while
// isPoolCompatibleWith() the size they need holds they take each frame's
// buffer with getBuffer(), else they make a new pool.
//
// Raises plat::Exception "NoBuffer" and "CantLock".
//
// Threads: any thread; the pool field is guarded by the object's mutex and
// the underlying pool is thread-safe (RecyclingPixelBufferPool).
#include "QLXSharedExport.h"

#include "QLXShared/Source/Video/RecyclingPixelBufferPool.h"

#include "Platform/Foundation/Error.h"

#include <QtCore/QSizeF>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>

#include <memory>
#include <mutex>

// Keys of pixel-buffer attribute dictionaries.
QLXSHARED_EXPORT extern const QString kPixelBufferWidthKey; // "Width": unsigned 32-bit
QLXSHARED_EXPORT extern const QString kPixelBufferHeightKey; // "Height": unsigned 32-bit
QLXSHARED_EXPORT extern const QString kPixelBufferPixelFormatTypeKey; // "PixelFormatType": 32-bit code
// A QVariantMap: present when the buffers are surface-backed (shareable memory).
QLXSHARED_EXPORT extern const QString kPixelBufferSurfacePropertiesKey; // "SurfaceProperties"
QLXSHARED_EXPORT extern const QString kPixelBufferSurfaceOpenGLTextureCompatibilityKey; // bool
QLXSHARED_EXPORT extern const QString kPixelBufferSurfaceOpenGLFBOCompatibilityKey; // bool
QLXSHARED_EXPORT extern const QString kPixelBufferSurfaceLayerCompatibilityKey; // bool

class QLXSHARED_EXPORT PixelBufferPool
{
    struct ConstructionKey
    {
        explicit ConstructionKey() = default;
    };

public:
    static QVariantMap surfaceAndOpenGLCompatibleAttributes(QSizeF size, std::int32_t pixelFormat,
                                                            bool openGLCompatible, bool fboCompatible,
                                                            bool caCompatibility);
    static QVariantMap surfaceAndOpenGLCompatibleAttributes(QSizeF size, std::int32_t pixelFormat);
    static QVariantMap surfaceAndOpenGLCompatibleAttributes(QSizeF size);
    static QVariantMap defaultPoolAttributes(std::int32_t width, std::int32_t height, std::uint32_t pixelFormat);
    static QVariantMap defaultPoolAttributes(std::int32_t width, std::int32_t height);
    // Four entries {"format": code, "name": text}: 'BGRA', 'yuvs', '2vuy', 32.
    static QVariantList pixelFormats();
    // One entry of pixelFormats().
    static QVariantMap format(std::uint32_t code, const QString &name);

    // A pool for the pixel-buffer attributes; null (with an error log) when
    // none can be made.
    static std::shared_ptr<PixelBufferPool> initWithPoolAttributes(const QVariantMap &attributes);
    static std::shared_ptr<PixelBufferPool> initWithWidthAndHeight(std::int32_t width, std::int32_t height);

    PixelBufferPool(ConstructionKey, std::shared_ptr<RecyclingPixelBufferPool> pool);

    // A buffer of the pool; raises "NoBuffer" when none can be had.
    plat::PixelBufferPtr getBuffer();
    // The same; null and *error (domain "PixelBufferPool", code the status)
    // on failure.
    plat::PixelBufferPtr createNewBuffer(plat::ErrorPtr *error = nullptr);
    // Raises "CantLock" when the buffer cannot be locked.
    void lockBuffer(const plat::PixelBufferPtr &buffer);
    void unlockBuffer(const plat::PixelBufferPtr &buffer);
    bool isPoolCompatibleWith(QSizeF size);
    void releaseBufferPool();

    QVariantMap pixelBufferPoolAttributes();
    QVariantMap pixelBufferAttributes();
    QSizeF sizeOfBuffersInPool();
    // The underlying pool (null after releaseBufferPool()).
    std::shared_ptr<RecyclingPixelBufferPool> bufferPool();

private:
    std::mutex m_mutex;
    std::shared_ptr<RecyclingPixelBufferPool> m_bufferPool; // guarded by m_mutex
};
