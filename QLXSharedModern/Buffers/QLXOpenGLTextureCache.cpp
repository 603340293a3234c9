#include "QLXSharedModern/Buffers/QLXOpenGLTextureCache.h"

#include "QLXSharedModern/Buffers/PixelBufferTextureUpload.h"
#include "QLXSharedModern/Error/ErrorDomain.h"

#include <QtGui/QOpenGLContext>
#include <QtGui/QOpenGLFunctions>

namespace {

// The status reported when the cache cannot be made for a missing context.
constexpr int kInvalidContextStatus = -6661;

} // namespace

QLXOpenGLTextureCache::QLXOpenGLTextureCache() = default;

QLXOpenGLTextureCache::~QLXOpenGLTextureCache()
{
    cleanUpOpenGLResources();
}

void QLXOpenGLTextureCache::cleanUpOpenGLResources()
{
    setLastTextureReference(0);
    setTextureCache(nullptr);
}

void QLXOpenGLTextureCache::setTextureCache(QOpenGLContext *context)
{
    m_textureCache = context;
}

void QLXOpenGLTextureCache::setLastTextureReference(std::uint32_t textureName)
{
    const std::uint32_t previous = m_lastTextureReference;
    m_lastTextureReference = textureName;
    if (previous == 0 || previous == textureName || !m_textureCache)
        return;
    // A texture can only be deleted in its own context; when that context is
    // gone, so is the texture.
    if (QOpenGLContext::currentContext() == m_textureCache.data()) {
        const GLuint name = previous;
        m_textureCache->functions()->glDeleteTextures(1, &name);
    }
}

QOpenGLContext *QLXOpenGLTextureCache::currentCache(QOpenGLContext *context, plat::ErrorPtr *error)
{
    if (m_textureCache)
        return m_textureCache;
    if (!context || !context->isValid()) {
        ErrorDomain::setError(error, "Cannot create new texture cache (to get content of AV Frames), code %d",
                              kInvalidContextStatus);
        return nullptr;
    }
    setTextureCache(context);
    return m_textureCache;
}

std::uint32_t QLXOpenGLTextureCache::createTextureFromImage(const plat::PixelBufferPtr &pixelBuffer,
                                                            QOpenGLContext *context, plat::ErrorPtr *error)
{
    QOpenGLContext *cache = currentCache(context, error);
    if (!cache)
        return 0;
    if (!pixelBuffer || QOpenGLContext::currentContext() != cache) {
        ErrorDomain::setError(error, "Cannot create new texture (to get content of AV Frame), code %d",
                              kInvalidContextStatus);
        return 0;
    }
    QOpenGLFunctions *gl = cache->functions();
    GLuint name = 0;
    gl->glGenTextures(1, &name);
    int glError = 0;
    const auto result = PixelBufferTextureUpload::upload(*pixelBuffer, name, &glError);
    if (result != PixelBufferTextureUpload::Result::Uploaded) {
        gl->glDeleteTextures(1, &name);
        ErrorDomain::setError(error, "Cannot create new texture (to get content of AV Frame), code %d",
                              glError != 0 ? glError : int(result));
        return 0;
    }
    gl->glTexParameteri(GLenum(PixelBufferTextureUpload::textureTarget()), GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl->glTexParameteri(GLenum(PixelBufferTextureUpload::textureTarget()), GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    setLastTextureReference(name);
    return name;
}
