// The view controller's encoding target pixel buffers.
#include "QLXSharedEditing/Source/OSG/OSGViewController.h"

#include "QLXSharedEditing/Source/OSG/OSGHostView.h"

#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXShared/Source/Video/PixelBufferPool.h"

#include <cmath>
#include <limits>

namespace {

QString encodingSizeText(const QSizeF &size) { return plat::format("{%.0f, %.0f}", size.width(), size.height()); }

} // namespace

bool OSGViewController::setEncodingOutputFrameSizeInPixels(const QSizeF &size, plat::ErrorPtr *error)
{
    std::lock_guard lock(m_lock);
    cleanupCamerasLocked();
    setEncodingOutputFrameSizeInPixelsValue(size);
    return recreateCameras(QStringLiteral("prep encoding"), error);
}

QSizeF OSGViewController::encodingOutputFrameSizeInPixels() const
{
    std::lock_guard lock(m_outputSizeMutex);
    return m_encodingOutputFrameSizeInPixels;
}

void OSGViewController::setEncodingOutputFrameSizeInPixelsValue(const QSizeF &size)
{
    std::lock_guard lock(m_outputSizeMutex);
    m_encodingOutputFrameSizeInPixels = size;
}

void OSGViewController::finishedEncoding()
{
    setFBOVisibility(false);
    setIgnoreEvents(false);
    setEncodingOutputFrameSizeInPixelsValue(QSizeF());
}

std::shared_ptr<PixelBufferPool> OSGViewController::poolWithSize(const QSizeF &size)
{
    std::lock_guard lock(m_lock);
    QString reason = QStringLiteral("its empty and needs construction");
    const QSizeF current = m_pixelBufferPool ? m_pixelBufferPool->sizeOfBuffersInPool() : QSizeF();
    if (current != size) {
        if (m_pixelBufferPool)
            reason = plat::format("its size has changed from %@ to %@", encodingSizeText(current),
                                  encodingSizeText(size));
        m_pixelBufferPool = nullptr;
    }
    if (!m_pixelBufferPool) {
        QVariantMap attributes;
        attributes.insert(kPixelBufferWidthKey, size.width());
        attributes.insert(kPixelBufferHeightKey, size.height());
        attributes.insert(kPixelBufferPixelFormatTypeKey, static_cast<qint64>(plat::kPixelFormat32BGRA));
        m_pixelBufferPool = PixelBufferPool::initWithPoolAttributes(attributes);
        m_lastPoolReason = reason;
        if (m_pixelBufferPool) {
            if (const plat::PixelBufferPtr sample = m_pixelBufferPool->createNewBuffer())
                QLXLogInArea(kLoggingOSGRender, kQLXLogFlagInfo, kQLXLogAsync,
                             "Reconstructing pixel buffer pool because %@. Bytes per row:%d", reason,
                             static_cast<int>(sample->bytesPerRow()));
        }
    }
    return m_pixelBufferPool;
}

QString OSGViewController::lastPoolReason() const
{
    std::lock_guard lock(m_lock);
    return m_lastPoolReason;
}

bool OSGViewController::setNextTargetPixelBuffer(plat::ErrorPtr *error)
{
    std::lock_guard lock(m_lock);
    if (!m_postRender)
        return true;
    const auto encoding = encodingRect();
    const QSizeF pixels = encoding ? encoding->sizeInPixels() : QSizeF();
    double height = pixels.height();
    if (m_adjustVerticalHeight && static_cast<long long>(height) % 2 == 1)
        height += 1.0;
    const std::shared_ptr<PixelBufferPool> pool = poolWithSize(QSizeF(pixels.width(), height));
    // No exception on the encoder's thread: the error is handed back.
    plat::PixelBufferPtr buffer = pool ? pool->createNewBuffer(error) : nullptr;
    if (!buffer) {
        if (!pool)
            plat::fail(error, plat::Error::make(QStringLiteral("PixelBufferPool"), 0,
                                                plat::format("No pixel buffer pool for %@ buffers",
                                                             encodingSizeText(QSizeF(pixels.width(), height)))));
        return false;
    }
    m_postRender->setNextTargetPixelBuffer(buffer);
    return true;
}

plat::PixelBufferPtr OSGViewController::currentTargetPixelBuffer() const
{
    std::lock_guard lock(m_lock);
    return m_postRender ? m_postRender->currentTargetPixelBuffer() : nullptr;
}

bool OSGViewController::pboOutputPrimed() const
{
    std::lock_guard lock(m_lock);
    return m_postRender && m_postRender->pboOutputPrimed();
}

double OSGViewController::currentTargetFrameTime() const
{
    std::lock_guard lock(m_lock);
    return m_postRender ? m_postRender->currentTargetFrameTime() : std::numeric_limits<double>::quiet_NaN();
}

plat::ErrorPtr OSGViewController::lastReadError() const
{
    std::lock_guard lock(m_lock);
    return m_postRender ? m_postRender->lastReadError() : nullptr;
}

bool OSGViewController::setUseAppleyMethodForImageWriting(bool use, plat::ErrorPtr *error)
{
    std::lock_guard lock(m_lock);
    if (use == m_useAppleyMethod)
        return true;
    m_useAppleyMethod = use;
    cleanupCamerasLocked();
    return recreateCameras(QStringLiteral("Change writer method"), error);
}
