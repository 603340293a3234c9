#include "QLXSharedEditing/Source/OSG/FBO/IOSurfaceWriterCallback.h"

#include "QLXSharedEditing/Source/Mapping/UserInterfaceState.h"

#include "QLXSharedModern/Audio/QLXCMSampleBuffer.h"
#include "QLXSharedModern/Error/ErrorDomain.h"

#include "QLXShared/Source/Video/PixelBufferPool.h"

#include "Platform/GL/GLContext.h"

IOSurfaceWriterCallback::IOSurfaceWriterCallback(const std::shared_ptr<UserInterfaceState> &state)
    : m_state(state)
{}

IOSurfaceWriterCallback::~IOSurfaceWriterCallback() = default;

QSizeF IOSurfaceWriterCallback::sizeOfBoundTextureRect() const
{
    const plat::GLContextPtr context = plat::GLContext::current();
    if (!context)
        return QSizeF();
    const plat::GLFunctions &gl = context->functions();
    GLint width = 0, height = 0;
    gl.GetTexLevelParameteriv(GL_TEXTURE_RECTANGLE_ARB, 0, GL_TEXTURE_WIDTH, &width);
    gl.GetTexLevelParameteriv(GL_TEXTURE_RECTANGLE_ARB, 0, GL_TEXTURE_HEIGHT, &height);
    return QSizeF(width, height);
}

void IOSurfaceWriterCallback::checkAndCreatePool()
{
    std::lock_guard lock(m_mutex);
    if (m_pool)
        return;
    m_pool = PixelBufferPool::initWithPoolAttributes(
        PixelBufferPool::surfaceAndOpenGLCompatibleAttributes(sizeOfBoundTextureRect()));
}

std::shared_ptr<PixelBufferPool> IOSurfaceWriterCallback::pool() const
{
    std::lock_guard lock(m_mutex);
    return m_pool;
}

plat::SampleBufferPtr IOSurfaceWriterCallback::synchronizeWithCurrentIOSurfaceRef(plat::ErrorPtr *error)
{
    checkAndCreatePool();
    const std::shared_ptr<PixelBufferPool> pool = this->pool();
    const plat::PixelBufferPtr buffer = pool ? pool->createNewBuffer() : nullptr;
    if (!buffer) {
        ErrorDomain::setError(error, "Cannot get a buffer from the pool");
        return nullptr;
    }
    plat::SampleBuffer::Timing timing;
    timing.duration = plat::MediaTime::invalid();
    timing.decodeTimeStamp = plat::MediaTime::invalid();
    const auto state = m_state.lock();
    timing.presentationTimeStamp = state ? state->playheadPosition() : plat::MediaTime::invalid();
    return QLXCMSampleBuffer::wrapImageBufferInCMSampleBuffer(buffer, &timing, error);
}
