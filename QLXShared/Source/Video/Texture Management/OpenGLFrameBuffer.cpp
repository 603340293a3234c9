#include "QLXShared/Source/Video/Texture Management/OpenGLFrameBuffer.h"

#include "QLXShared/Source/Video/OpenGLGraphics.h"
#include "QLXShared/Source/Video/Texture Management/ContextManager.h"
#include "QLXShared/Source/Video/Texture Management/TextureWithID.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"
#include "Platform/GL/GLLockedContext.h"

std::shared_ptr<OpenGLFrameBuffer> OpenGLFrameBuffer::initWithContextManager(
    const std::shared_ptr<ContextManager> &manager)
{
    auto frameBuffer = std::make_shared<OpenGLFrameBuffer>(manager);
    frameBuffer->create();
    return frameBuffer;
}

OpenGLFrameBuffer::OpenGLFrameBuffer(std::shared_ptr<ContextManager> manager)
    : m_contextManager(std::move(manager))
{}

OpenGLFrameBuffer::~OpenGLFrameBuffer() { cleanUp(); }

plat::GLContextPtr OpenGLFrameBuffer::selectedContext() const
{
    std::shared_ptr<ContextManager> manager;
    {
        std::lock_guard<std::recursive_mutex> guard(m_mutex);
        manager = m_contextManager;
    }
    return manager ? manager->currentNSOpenGLContext() : nullptr;
}

void OpenGLFrameBuffer::create()
{
    plat::GLContextPtr used;
    plat::withLockedContext(selectedContext(), [&](const plat::GLLockedContext &context) {
        used = context.context();
        GLuint name = 0;
        context.gl().GenFramebuffersEXT(1, &name);
        {
            std::lock_guard<std::recursive_mutex> guard(m_mutex);
            m_frameBuffer = name;
        }
        context.errorTest(QStringLiteral("Unable to allocate new frameBuffer object"));
    });
    if (used)
        plat::GLLockedContext::errorTest(used, QStringLiteral("Couldn't create the frame buffer object"));
}

std::uint32_t OpenGLFrameBuffer::frameBuffer() const
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    return m_frameBuffer;
}

void OpenGLFrameBuffer::use()
{
    plat::withLockedContext(selectedContext(), [this](const plat::GLLockedContext &context) {
        saveFBOParameters();
        context.gl().BindFramebufferEXT(GL_FRAMEBUFFER_EXT, frameBuffer());
        context.errorTest(QStringLiteral("Unable to bind frameBuffer object"));
    });
}

void OpenGLFrameBuffer::finish()
{
    plat::withLockedContext(selectedContext(), [this](const plat::GLLockedContext &context) {
        context.gl().BindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
        restoreFBOParameters();
    });
}

void OpenGLFrameBuffer::clear()
{
    plat::withLockedContext(selectedContext(), [](const plat::GLLockedContext &context) {
        context.gl().ClearColor(0, 0, 0, 0);
        context.gl().Clear(GL_COLOR_BUFFER_BIT);
    });
}

void OpenGLFrameBuffer::saveFBOParameters()
{
    plat::withLockedContext(selectedContext(), [this](const plat::GLLockedContext &context) {
        GLint frameBufferBinding = 0;
        GLint readBinding = 0;
        GLint drawBinding = 0;
        context.gl().GetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &frameBufferBinding);
        context.gl().GetIntegerv(GL_READ_FRAMEBUFFER_BINDING_EXT, &readBinding);
        context.gl().GetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &drawBinding);
        {
            std::lock_guard<std::recursive_mutex> guard(m_mutex);
            m_previousFBO = frameBufferBinding;
            m_previousReadFBO = readBinding;
            m_previousDrawFBO = drawBinding;
        }
        context.errorTest(QStringLiteral("Couldn't save FBO parameters"));
    });
}

void OpenGLFrameBuffer::restoreFBOParameters()
{
    plat::withLockedContext(selectedContext(), [this](const plat::GLLockedContext &context) {
        std::int32_t frameBufferBinding = 0;
        std::int32_t readBinding = 0;
        std::int32_t drawBinding = 0;
        {
            std::lock_guard<std::recursive_mutex> guard(m_mutex);
            frameBufferBinding = m_previousFBO;
            readBinding = m_previousReadFBO;
            drawBinding = m_previousDrawFBO;
        }
        const plat::GLFunctions &gl = context.gl();
        gl.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, GLuint(frameBufferBinding));
        gl.BindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, GLuint(readBinding));
        gl.BindFramebufferEXT(GL_DRAW_FRAMEBUFFER_EXT, GLuint(drawBinding));
        context.errorTest(QStringLiteral("Couldn't restore FBO parameters"));
    });
}

void OpenGLFrameBuffer::checkStatus()
{
    GLenum status = GL_FRAMEBUFFER_COMPLETE_EXT;
    plat::withLockedContext(selectedContext(), [&status](const plat::GLLockedContext &context) {
        status = context.gl().CheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
    });
    if (status != GL_FRAMEBUFFER_COMPLETE_EXT)
        plat::Exception::raise(QStringLiteral("FrameBufferObject"), "Unable to make FBO complete, status %ld",
                               long(status));
}

void OpenGLFrameBuffer::bindWithTextureID(std::uint32_t textureID, std::uint32_t attachmentPoint)
{
    plat::withLockedContext(selectedContext(), [&](const plat::GLLockedContext &context) {
        context.gl().FramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, attachmentPoint, GL_TEXTURE_RECTANGLE, textureID, 0);
        context.errorTest(QStringLiteral("Cannot bind texture to frame buffer"));
        checkStatus();
    });
    plat::withLockedContext(selectedContext(), [&](const plat::GLLockedContext &context) {
        context.gl().DrawBuffer(attachmentPoint);
        context.errorTest(QStringLiteral("Unable to setup drawing for color attachment 0"));
    });
}

void OpenGLFrameBuffer::bindWithTexture(const std::shared_ptr<TextureWithID> &texture, std::uint32_t attachmentPoint)
{
    bindWithTextureID(texture ? texture->textureID() : 0, attachmentPoint);
}

void OpenGLFrameBuffer::bindWithTexture(const std::shared_ptr<TextureWithID> &texture)
{
    bindWithTexture(texture, GL_COLOR_ATTACHMENT0_EXT);
}

void OpenGLFrameBuffer::unbindAttachmentPoint(std::uint32_t attachmentPoint)
{
    plat::withLockedContext(selectedContext(), [&](const plat::GLLockedContext &context) {
        context.gl().FramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, attachmentPoint, GL_TEXTURE_RECTANGLE, 0, 0);
    });
}

void OpenGLFrameBuffer::useAndSet2dDrawingSizeTo(QSizeF size, std::uint32_t textureID, bool useQuartzOrtho,
                                                 bool invertY)
{
    plat::withLockedContext(selectedContext(), [&](const plat::GLLockedContext &context) {
        const plat::GLFunctions &gl = context.gl();
        const int width = int(size.width());
        const int height = int(size.height());
        gl.PushAttrib(GL_ALL_ATTRIB_BITS);
        gl.Enable(GL_TEXTURE_RECTANGLE);
        use();
        bindWithTextureID(textureID, GL_COLOR_ATTACHMENT0_EXT);
        gl.Viewport(0, 0, width, height);
        gl.MatrixMode(GL_PROJECTION);
        gl.PushMatrix();
        gl.LoadIdentity();
        if (useQuartzOrtho)
            gl.Ortho(-1, 1, -1, 1, -1, 1);
        else if (invertY)
            gl.Ortho(0, size.width(), size.height(), 0, -1, 1);
        else
            gl.Ortho(0, size.width(), 0, size.height(), -1, 1);
        gl.MatrixMode(GL_MODELVIEW);
        gl.PushMatrix();
        gl.LoadIdentity();
        gl.TexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl.TexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl.TexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.TexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        gl.PixelStorei(GL_PACK_ROW_LENGTH, width);
        OpenGLGraphics::raiseForGlError(QStringLiteral("Unable to set the pack row length, %ld"), context.context());
        gl.PixelStorei(GL_UNPACK_ROW_LENGTH, width);
        OpenGLGraphics::raiseForGlError(QStringLiteral("Unable to set the unpack row length, %ld"), context.context());
        clear();
        gl.Enable(GL_BLEND);
        gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        gl.Color4f(1, 1, 1, 1);
    });
}

void OpenGLFrameBuffer::useAndSet2dDrawingSizeTo(QSizeF size, std::uint32_t textureID)
{
    useAndSet2dDrawingSizeTo(size, textureID, false, false);
}

void OpenGLFrameBuffer::useAndSet2dDrawingSizeTo(QSizeF size, const std::shared_ptr<TextureWithID> &texture)
{
    useAndSet2dDrawingSizeTo(size, texture ? texture->textureID() : 0);
}

void OpenGLFrameBuffer::drawTextureCoordsToOriginOfFBO(QRectF rect)
{
    plat::withLockedContext(selectedContext(), [&](const plat::GLLockedContext &context) {
        const plat::GLFunctions &gl = context.gl();
        const auto x = GLfloat(rect.x());
        const auto y = GLfloat(rect.y());
        const auto w = GLfloat(rect.width());
        const auto h = GLfloat(rect.height());
        gl.Begin(GL_QUADS);
        gl.TexCoord2f(x, y);
        gl.Vertex2i(0, 0);
        gl.TexCoord2f(x + w, y);
        gl.Vertex2i(GLint(w), 0);
        gl.TexCoord2f(x + w, y + h);
        gl.Vertex2i(GLint(w), GLint(h));
        gl.TexCoord2f(x, y + h);
        gl.Vertex2i(0, GLint(h));
        gl.End();
    });
}

void OpenGLFrameBuffer::finish2dDrawingTo(const std::shared_ptr<TextureWithID> &texture)
{
    plat::withLockedContext(selectedContext(), [&](const plat::GLLockedContext &context) {
        const plat::GLFunctions &gl = context.gl();
        gl.Disable(GL_BLEND);
        gl.MatrixMode(GL_MODELVIEW);
        gl.PopMatrix();
        gl.MatrixMode(GL_PROJECTION);
        gl.PopMatrix();
        gl.MatrixMode(GL_MODELVIEW);
        finish();
        OpenGLGraphics::raiseForGlError(QStringLiteral("Unable to finish render"), context.context());
        if (texture)
            texture->restoreSavedTextureParamters();
        gl.PopAttrib();
    });
}

void OpenGLFrameBuffer::cleanUp()
{
    std::shared_ptr<ContextManager> manager;
    std::uint32_t name = 0;
    {
        std::lock_guard<std::recursive_mutex> guard(m_mutex);
        if (m_inCleanup)
            return;
        m_inCleanup = true;
        manager = m_contextManager;
        name = m_frameBuffer;
    }
    if (!manager)
        return;
    if (name != 0) {
        plat::withLockedContext(selectedContext(), [&](const plat::GLLockedContext &context) {
            // The lock made the context current; the thread's previous one
            // comes back with the unlock.
            const GLuint glName = name;
            context.gl().DeleteFramebuffersEXT(1, &glName);
        });
        std::lock_guard<std::recursive_mutex> guard(m_mutex);
        m_frameBuffer = 0;
    }
    if (auto self = weak_from_this().lock())
        manager->releaseFrameBuffer(self);
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    m_contextManager.reset();
}

bool OpenGLFrameBuffer::isEqual(const OpenGLFrameBuffer &other) const
{
    return this == &other && frameBuffer() == other.frameBuffer();
}

QString OpenGLFrameBuffer::description() const { return plat::format("FBO: %d", std::int32_t(frameBuffer())); }
