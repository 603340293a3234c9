#include "QLXSharedModern/Buffers/QLXOpenGLTextureCache.h"

#include "QLXSharedModern/Error/ErrorDomain.h"

#include "Platform/GL/GLPixelBufferUpload.h"

namespace {

// The status reported when the cache cannot be made for a missing context.
constexpr int kTextureCacheInvalidContextStatus = -6661;

} // namespace

QLXOpenGLTextureCache::QLXOpenGLTextureCache() = default;

QLXOpenGLTextureCache::~QLXOpenGLTextureCache() { cleanUpOpenGLResources(); }

void QLXOpenGLTextureCache::cleanUpOpenGLResources() { setTextureCache(nullptr); }

void QLXOpenGLTextureCache::deleteTextures()
{
    if (m_upload) {
        for (std::uint32_t texture : m_textures)
            m_upload->deleteTexture(texture);
    }
    m_textures[0] = m_textures[1] = 0;
    m_lastTextureReference = 0;
}

void QLXOpenGLTextureCache::setTextureCache(const plat::GLContextPtr &context)
{
    if (context == m_textureCache)
        return;
    deleteTextures();
    m_textureCache = context;
    m_upload = context ? plat::GLPixelBufferUpload::forContext(context) : nullptr;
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
    // The texture not handed out last takes the picture.
    std::uint32_t &target = m_textures[m_textures[0] != 0 && m_textures[0] == m_lastTextureReference ? 1 : 0];
    plat::ErrorPtr uploadError;
    if (target == 0) {
        target = m_makes2D ? m_upload->create2DTexture(*pixelBuffer, &uploadError)
                           : m_upload->createTexture(*pixelBuffer, &uploadError);
    } else if (!(m_makes2D ? m_upload->upload2D(*pixelBuffer, target, &uploadError)
                           : m_upload->upload(*pixelBuffer, target, &uploadError))) {
        // Whatever the failed upload left in it is not shown again.
        m_upload->deleteTexture(target);
        target = 0;
    }
    if (target == 0) {
        ErrorDomain::setError(error, "Cannot create new texture (to get content of AV Frame), code %d",
                              uploadError ? int(uploadError->code()) : kTextureCacheInvalidContextStatus);
        return 0;
    }
    m_lastTextureReference = target;
    return target;
}
