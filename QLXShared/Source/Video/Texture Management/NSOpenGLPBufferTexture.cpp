#include "QLXShared/Source/Video/Texture Management/NSOpenGLPBufferTexture.h"

#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXShared/Source/Video/Texture Management/ContextManager.h"
#include "QLXShared/Source/Video/Texture Management/TextureManager.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"
#include "Platform/GL/GLDisplayMasks.h"

NSOpenGLPBufferTexture::NSOpenGLPBufferTexture() = default;

NSOpenGLPBufferTexture::~NSOpenGLPBufferTexture() { cleanUp(); }

std::shared_ptr<NSOpenGLPBufferTexture> NSOpenGLPBufferTexture::nsOpenGLTextureWithManager(
    const std::shared_ptr<TextureManager> &manager, QSizeF size)
{
    const std::shared_ptr<ContextManager> contexts = manager ? manager->contextManager() : nullptr;
    const plat::GLContextPtr current = contexts ? contexts->currentNSOpenGLContext() : nullptr;
    if (!current)
        return nullptr;
    current->makeCurrent();
    const std::uint32_t mask = plat::GLDisplayMasks::maskForDisplay(
        contexts->displayIDForContextIndex(contexts->getIndexOfContext(current)));
    using plat::GLAttribute;
    plat::ErrorPtr error;
    const plat::GLPixelFormatPtr format = plat::GLPixelFormat::choose(
        {std::int32_t(GLAttribute::PixelBuffer), std::int32_t(GLAttribute::FullScreen),
         std::int32_t(GLAttribute::NoRecovery), std::int32_t(GLAttribute::DisplayMask), std::int32_t(mask), 0},
        &error);
    plat::GLPixelBufferPtr pixelBuffer = format ? plat::GLPixelBuffer::create(int(size.width()), int(size.height()),
                                                                              format, current, &error)
                                                : nullptr;
    if (!pixelBuffer)
        plat::Exception::raise(QStringLiteral("OpenGL"), "Unable to create a pixel buffer of %@: %@", size, error);
    auto texture = std::make_shared<NSOpenGLPBufferTexture>();
    texture->attachToManager(manager);
    if (!texture->generateName())
        QLXSharedLog(kQLXLogFlagError, kQLXLogAsync, "Unable to create a new texture using manager %p",
                     static_cast<const void *>(manager.get()));
    texture->bindToTextureRectangleExt();
    texture->linearAndClampToEdge();
    std::lock_guard<std::recursive_mutex> guard(texture->m_mutex);
    texture->m_pixelBuffer = std::move(pixelBuffer);
    return texture;
}

bool NSOpenGLPBufferTexture::isEqual(const AbstractTexture &other) const
{
    const auto *texture = dynamic_cast<const NSOpenGLPBufferTexture *>(&other);
    return texture && texture->pixelBuffer() == pixelBuffer() && OpenGLTexture::isEqual(other);
}

bool NSOpenGLPBufferTexture::valid() const { return OpenGLTexture::valid() && pixelBuffer() != nullptr; }

void NSOpenGLPBufferTexture::cleanupSubclassResources(const plat::GLContextPtr &context)
{
    OpenGLTexture::cleanupSubclassResources(context);
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    m_pixelBuffer.reset();
}

void NSOpenGLPBufferTexture::setFullScreen()
{
    QLXSharedLogInArea(kLoggingOpenGL, kQLXLogFlagVerbose, kQLXLogAsync,
                       "Pixel-buffer contexts are never full screen here");
}

std::uint32_t NSOpenGLPBufferTexture::currentVirtualScreenForPBufferContext()
{
    // One virtual screen per pixel format on this platform.
    return 0;
}

void NSOpenGLPBufferTexture::makePixelBufferContextCurrent()
{
    if (const plat::GLPixelBufferPtr buffer = pixelBuffer())
        buffer->makeCurrent();
}

void NSOpenGLPBufferTexture::copyCurrentPBufferContentToContext(const plat::GLContextPtr &context,
                                                                std::uint32_t colorBuffer)
{
    const plat::GLPixelBufferPtr buffer = pixelBuffer();
    if (!buffer || !context)
        return;
    plat::ErrorPtr error;
    if (!buffer->copyContentToTexture(context, textureID(), &error))
        plat::Exception::raise(
            QStringLiteral("OpenGLError"), "%@, OpenGL Error: %d",
            plat::format("Cannot copy the pixel buffer's colour buffer 0x%x: %@", colorBuffer, error),
            error ? int(error->code()) : 0);
}

plat::GLPixelBufferPtr NSOpenGLPBufferTexture::pixelBuffer() const
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    return m_pixelBuffer;
}

plat::GLContextPtr NSOpenGLPBufferTexture::pixelBufferContext() const
{
    const plat::GLPixelBufferPtr buffer = pixelBuffer();
    return buffer ? buffer->context() : nullptr;
}
