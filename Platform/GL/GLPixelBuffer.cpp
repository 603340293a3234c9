#include "Platform/GL/GLPixelBuffer.h"

#include "Platform/Foundation/Format.h"
#include "Platform/GL/GLContextLock.h"

namespace plat {

namespace {

ErrorPtr pixelBufferError(qint64 code, const QString &text) { return Error::make(kPlatformErrorDomain, code, text); }

} // namespace

GLPixelBufferPtr GLPixelBuffer::create(int width, int height, const GLPixelFormatPtr &pixelFormat,
                                       const GLContextPtr &shareWith, ErrorPtr *error)
{
    if (width <= 0 || height <= 0) {
        fail(error, pixelBufferError(kBadSize, format("A pixel buffer of %d x %d pixels is empty", width, height)));
        return nullptr;
    }
    GLContextPtr context = GLContext::create(pixelFormat, shareWith, error);
    if (!context)
        return nullptr;
    GLContextLock lock(context, error);
    if (!lock)
        return nullptr;
    const GLFunctions &gl = lock.gl();
    GLuint texture = 0;
    GLuint frameBuffer = 0;
    gl.GenTextures(1, &texture);
    gl.BindTexture(GL_TEXTURE_RECTANGLE, texture);
    gl.TexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.TexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
    gl.BindTexture(GL_TEXTURE_RECTANGLE, 0);
    gl.GenFramebuffersEXT(1, &frameBuffer);
    gl.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, frameBuffer);
    gl.FramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_RECTANGLE, texture, 0);
    const GLenum status = gl.CheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
    gl.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    if (status != GL_FRAMEBUFFER_COMPLETE_EXT) {
        gl.DeleteFramebuffersEXT(1, &frameBuffer);
        gl.DeleteTextures(1, &texture);
        fail(error, pixelBufferError(kIncomplete,
                                     format("The pixel buffer's frame buffer is incomplete (0x%x)", unsigned(status))));
        return nullptr;
    }
    lock.unlock();
    return std::make_shared<GLPixelBuffer>(ConstructionKey(), width, height, context, texture, frameBuffer);
}

GLPixelBuffer::GLPixelBuffer(ConstructionKey, int width, int height, GLContextPtr context, GLuint texture,
                             GLuint frameBuffer)
    : m_width(width)
    , m_height(height)
    , m_context(std::move(context))
    , m_texture(texture)
    , m_frameBuffer(frameBuffer)
{}

GLPixelBuffer::~GLPixelBuffer()
{
    GLContextLock lock(m_context);
    if (!lock)
        return;
    lock.gl().DeleteFramebuffersEXT(1, &m_frameBuffer);
    lock.gl().DeleteTextures(1, &m_texture);
}

bool GLPixelBuffer::makeCurrent(ErrorPtr *error)
{
    if (!m_context->makeCurrent(error))
        return false;
    const GLFunctions &gl = m_context->functions();
    gl.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_frameBuffer);
    gl.DrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
    gl.ReadBuffer(GL_COLOR_ATTACHMENT0_EXT);
    gl.Viewport(0, 0, m_width, m_height);
    return true;
}

bool GLPixelBuffer::copyContentToTexture(const GLContextPtr &target, GLuint targetTexture, ErrorPtr *error)
{
    if (!target || !target->isSharingWith(*m_context))
        return fail(error, pixelBufferError(kCopyFailed, QStringLiteral("The target context does not share with "
                                                                        "the pixel buffer's context")));
    const GLsizeiptr bytes = GLsizeiptr(m_width) * m_height * 4;
    GLuint buffer = 0;
    {
        GLContextLock lock(m_context, error);
        if (!lock)
            return false;
        const GLFunctions &gl = lock.gl();
        GLint previousFrameBuffer = 0;
        gl.GetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &previousFrameBuffer);
        gl.GenBuffers(1, &buffer);
        gl.BindBuffer(GL_PIXEL_PACK_BUFFER, buffer);
        gl.BufferData(GL_PIXEL_PACK_BUFFER, bytes, nullptr, GL_STREAM_COPY);
        gl.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_frameBuffer);
        gl.ReadBuffer(GL_COLOR_ATTACHMENT0_EXT);
        GLint packAlignment = 4;
        gl.GetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
        gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        gl.ReadPixels(0, 0, m_width, m_height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
        gl.PixelStorei(GL_PACK_ALIGNMENT, packAlignment);
        gl.BindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        gl.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, GLuint(previousFrameBuffer));
        // The read must be complete before another context reads the buffer.
        gl.Finish();
        if (const GLenum code = gl.GetError(); code != GL_NO_ERROR) {
            gl.DeleteBuffers(1, &buffer);
            return fail(error, pixelBufferError(kCopyFailed, format("OpenGL error 0x%x while reading the pixel buffer",
                                                                    unsigned(code))));
        }
    }
    GLContextLock lock(target, error);
    if (!lock)
        return false;
    const GLFunctions &gl = lock.gl();
    GLint previousTexture = 0;
    gl.GetIntegerv(GL_TEXTURE_BINDING_RECTANGLE, &previousTexture);
    gl.BindBuffer(GL_PIXEL_UNPACK_BUFFER, buffer);
    gl.BindTexture(GL_TEXTURE_RECTANGLE, targetTexture);
    GLint unpackAlignment = 4;
    gl.GetIntegerv(GL_UNPACK_ALIGNMENT, &unpackAlignment);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.TexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, m_width, m_height, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                  nullptr);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, unpackAlignment);
    gl.BindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    gl.BindTexture(GL_TEXTURE_RECTANGLE, GLuint(previousTexture));
    gl.DeleteBuffers(1, &buffer);
    if (const GLenum code = gl.GetError(); code != GL_NO_ERROR)
        return fail(error, pixelBufferError(kCopyFailed,
                                            format("OpenGL error 0x%x while filling the texture", unsigned(code))));
    return true;
}

} // namespace plat
