#pragma once
// A texture fed from an offscreen pixel buffer (plat::GLPixelBuffer) that
// has its own context, sharing with the context manager's selected one.
// Drawing goes into the pixel buffer while its context is current
// (makePixelBufferContextCurrent); copyCurrentPBufferContentToContext()
// gives this texture, in the given context, the pixel buffer's content.
//
// Threads: see AbstractTexture.h.
#include "QLXShared/Source/Video/Texture Management/OpenGLTexture.h"
#include "QLXShared/Source/Video/Texture Management/PBufferTexture.h"

#include "Platform/GL/GLPixelBuffer.h"

class QLXSHARED_EXPORT NSOpenGLPBufferTexture : public OpenGLTexture, public PBufferTexture
{
public:
    // Raises "OpenGL" when the pixel buffer cannot be made; null without a
    // selected context.
    static std::shared_ptr<NSOpenGLPBufferTexture> nsOpenGLTextureWithManager(
        const std::shared_ptr<TextureManager> &manager, QSizeF size);

    NSOpenGLPBufferTexture();
    ~NSOpenGLPBufferTexture() override;

    bool isEqual(const AbstractTexture &other) const override;
    bool valid() const override;
    void cleanupSubclassResources(const plat::GLContextPtr &context) override;

    // Contexts are never full screen on this platform: logs and does nothing.
    void setFullScreen() override;
    std::uint32_t currentVirtualScreenForPBufferContext() override;
    void makePixelBufferContextCurrent() override;
    // colorBuffer names the colour buffer read (GL_FRONT or GL_BACK); the
    // pixel buffer has one, so both read it. Raises "OpenGLError" when the
    // copy fails.
    void copyCurrentPBufferContentToContext(const plat::GLContextPtr &context, std::uint32_t colorBuffer) override;

    plat::GLPixelBufferPtr pixelBuffer() const;
    plat::GLContextPtr pixelBufferContext() const;

private:
    plat::GLPixelBufferPtr m_pixelBuffer; // guarded by m_mutex
};
