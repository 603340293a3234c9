#include "QLXSharedModern/Buffers/QLXOpenGLTextureCache.h"

#include "QLXSharedModern/Error/ErrorDomain.h"

#include "Platform/GL/GLPixelBufferUpload.h"

namespace {

// The status reported when the cache cannot be made for a missing context.
constexpr int kTextureCacheInvalidContextStatus = -6661;

} // namespace

QLXOpenGLTextureCache::QLXOpenGLTextureCache() = default;

QLXOpenGLTextureCache::~QLXOpenGLTextureCache() { cleanUpOpenGLResources(); }

void QLXOpenGLTextureCache::cleanUpOpenGLResources()
{
    setLastTextureReference(0);
    setTextureCache(nullptr);
}

void QLXOpenGLTextureCache::setTextureCache(const plat::GLContextPtr &context)
{
    if (context == m_textureCache)
        return;
    m_textureCache = context;
    m_upload = context ? plat::GLPixelBufferUpload::forContext(context) : nullptr;
}

void QLXOpenGLTextureCache::setLastTextureReference(std::uint32_t textureName)
{
    const std::uint32_t previous = m_lastTextureReference;
    m_lastTextureReference = textureName;
    if (previous == 0 || previous == textureName || !m_upload)
        return;
    m_upload->deleteTexture(previous);
}

plat::GLContextPtr QLXOpenGLTextureCache::currentCache(const plat::GLContextPtr &context, plat::ErrorPtr *error)
{
    if (m_textureCache)
        return m_textureCache;
    if (!context) {
        ErrorDomain::setError(error, "Cannot create new texture cache (to get content of AV Frames), code %d",
                              kTextureCacheInvalidContextStatus);
        return nullptr;
    }
    setTextureCache(context);
    return m_textureCache;
}

std::uint32_t QLXOpenGLTextureCache::createTextureFromImage(const plat::PixelBufferPtr &pixelBuffer,
                                                            const plat::GLContextPtr &context, plat::ErrorPtr *error)
{
    if (!currentCache(context, error))
        return 0;
    if (!pixelBuffer) {
        ErrorDomain::setError(error, "Cannot create new texture (to get content of AV Frame), code %d",
                              kTextureCacheInvalidContextStatus);
        return 0;
    }
    plat::ErrorPtr uploadError;
    const std::uint32_t name = m_upload->createTexture(*pixelBuffer, &uploadError);
    if (name == 0) {
        ErrorDomain::setError(error, "Cannot create new texture (to get content of AV Frame), code %d",
                              uploadError ? int(uploadError->code()) : kTextureCacheInvalidContextStatus);
        return 0;
    }
    setLastTextureReference(name);
    return name;
}
