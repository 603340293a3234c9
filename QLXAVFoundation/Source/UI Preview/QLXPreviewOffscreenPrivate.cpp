#include "QLXAVFoundation/Source/UI Preview/QLXPreviewOffscreenPrivate.h"

#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/GL/GLContextLock.h"

namespace {

// Puts the frame buffer binding back on every path.
class FrameBufferRestorer
{
public:
    explicit FrameBufferRestorer(const plat::GLFunctions &gl)
        : m_gl(gl)
    {
        m_gl.GetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &m_previous);
    }
    ~FrameBufferRestorer() { m_gl.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, GLuint(m_previous)); }
    FrameBufferRestorer(const FrameBufferRestorer &) = delete;
    FrameBufferRestorer &operator=(const FrameBufferRestorer &) = delete;

private:
    const plat::GLFunctions &m_gl;
    GLint m_previous = 0;
};

} // namespace

bool QLXPreviewOffscreenPrivate::prepareLocked(const plat::GLFunctions &gl, QSize size)
{
    if (m_frameBuffer && m_size == size)
        return true;
    deleteLocked(gl);
    GLint previousTexture = 0;
    gl.GetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
    gl.GenTextures(1, &m_texture);
    gl.BindTexture(GL_TEXTURE_2D, m_texture);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size.width(), size.height(), 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    gl.BindTexture(GL_TEXTURE_2D, GLuint(previousTexture));
    FrameBufferRestorer restorer(gl);
    gl.GenFramebuffersEXT(1, &m_frameBuffer);
    gl.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_frameBuffer);
    gl.FramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, m_texture, 0);
    m_size = size;
    if (gl.CheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT) == GL_FRAMEBUFFER_COMPLETE_EXT)
        return true;
    QLXLogInArea(kLoggingOpenGL, kQLXLogFlagError, kQLXLogAsync, "The preview's frame buffer of %dx%d is incomplete",
                 size.width(), size.height());
    deleteLocked(gl);
    return false;
}

void QLXPreviewOffscreenPrivate::deleteLocked(const plat::GLFunctions &gl)
{
    if (m_frameBuffer)
        gl.DeleteFramebuffersEXT(1, &m_frameBuffer);
    if (m_texture)
        gl.DeleteTextures(1, &m_texture);
    m_frameBuffer = 0;
    m_texture = 0;
    m_size = QSize();
}

QImage QLXPreviewOffscreenPrivate::render(const plat::GLContextPtr &context, QSize size,
                                          const std::function<void(const QRectF &)> &draw)
{
    if (!context || size.isEmpty())
        return {};
    if (m_context.lock() != context)
        release();
    m_context = context;
    plat::GLContextLock lock(context);
    if (!lock)
        return {};
    const plat::GLFunctions &gl = lock.gl();
    if (!prepareLocked(gl, size))
        return {};
    QImage picture(size, QImage::Format_ARGB32);
    {
        FrameBufferRestorer restorer(gl);
        gl.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_frameBuffer);
        draw(QRectF(QPointF(0, 0), QSizeF(size)));
        gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
        gl.PixelStorei(GL_PACK_ROW_LENGTH, 0);
        gl.ReadPixels(0, 0, size.width(), size.height(), GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, picture.bits());
    }
    return picture;
}

void QLXPreviewOffscreenPrivate::release()
{
    const plat::GLContextPtr context = m_context.lock();
    if (context && (m_frameBuffer || m_texture)) {
        plat::GLContextLock lock(context);
        if (lock)
            deleteLocked(lock.gl());
    }
    m_frameBuffer = 0;
    m_texture = 0;
    m_size = QSize();
    m_context.reset();
}
