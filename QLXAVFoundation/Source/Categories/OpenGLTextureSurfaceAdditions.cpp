#include "QLXAVFoundation/Source/Categories/OpenGLTextureSurfaceAdditions.h"

#include "QLXShared/Source/Foundation/ErrorQLXAdditions.h"
#include "QLXShared/Source/Video/Texture Management/ContextManager.h"
#include "QLXShared/Source/Video/Texture Management/TextureManager.h"
#include "QLXSharedModern/Buffers/QLXSampleBuffer.h"

#include "Platform/GL/GLPixelBufferUpload.h"

namespace OpenGLTexture_SurfaceAdditions {

namespace {

const QString kDomain = QStringLiteral("OpenGLTexture");

struct LockedContext
{
    std::shared_ptr<ContextManager> manager;
    plat::GLContextPtr context;
    explicit LockedContext(OpenGLTexture &texture)
    {
        if (const std::shared_ptr<TextureManager> textures = texture.manager())
            manager = textures->contextManager();
        context = manager ? manager->lockCurrentContext() : nullptr;
    }
    ~LockedContext()
    {
        if (context)
            manager->unlockCGLContext(context);
    }
    LockedContext(const LockedContext &) = delete;
    LockedContext &operator=(const LockedContext &) = delete;
};

} // namespace

bool bindToIOSurface(OpenGLTexture &texture, const plat::PixelBufferPtr &surface, bool yuv, plat::ErrorPtr *error)
{
    texture.bindToTextureRectangleExt();
    const LockedContext locked(texture);
    const int name = int(texture.textureID());
    if (!locked.context)
        return plat::fail(error,
                          ErrorQLXAdditions::errorWithDomain(
                              kDomain, "Unable to copy IOSurface to texture %d. There is no current context.", name));
    qint64 status = 0;
    const std::uint32_t format = surface ? surface->pixelFormatType() : 0;
    if (!surface) {
        status = plat::GLPixelBufferUpload::kNoPixels;
    } else if (yuv ? !QLXSampleBuffer::isYUVPixelFormatType(format) : !QLXSampleBuffer::isRGBPixelFormatType(format)) {
        // The surface's pixels are not what the caller says they are.
        status = plat::GLPixelBufferUpload::kUnsupportedPixelFormat;
    } else {
        plat::ErrorPtr uploadError;
        const std::shared_ptr<plat::GLPixelBufferUpload> upload = plat::GLPixelBufferUpload::forContext(locked.context,
                                                                                                        &uploadError);
        if (!upload || !upload->upload(*surface, GLuint(name), &uploadError))
            status = uploadError ? uploadError->code() : -1;
    }
    if (status != 0)
        return plat::fail(
            error, ErrorQLXAdditions::errorWithDomain(kDomain, "Unable to CGLTexImageIOSurface2D texture %d, error: %d",
                                                      name, int(status)));
    return true;
}

bool unbind(OpenGLTexture &texture, plat::ErrorPtr *error)
{
    texture.bindToTextureRectangleExt();
    const LockedContext locked(texture);
    if (!locked.context)
        return false;
    const plat::GLFunctions &gl = locked.context->functions();
    while (gl.GetError() != GL_NO_ERROR) {}
    gl.BindTexture(GL_TEXTURE_RECTANGLE, texture.textureID());
    gl.TexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA, 0, 0, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
    const GLenum status = gl.GetError();
    if (status != GL_NO_ERROR)
        return plat::fail(error, ErrorQLXAdditions::errorWithDomain(
                                     kDomain, "Unable to unbind via CGLTexImageIOSurface2D texture %d, error: %d",
                                     int(texture.textureID()), int(status)));
    return true;
}

QString describeSurface(const plat::PixelBufferPtr &surface)
{
    return QStringLiteral("%1 x %2").arg(surface ? surface->width() : 0).arg(surface ? surface->height() : 0);
}

} // namespace OpenGLTexture_SurfaceAdditions
