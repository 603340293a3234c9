#include "QLXAVFoundation/Source/UI Preview/QLXSampleBufferOpenGLLayer.h"

#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXSharedModern/Buffers/QLXSampleBuffer.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/GL/GLContextLock.h"
#include "Platform/GL/GLDisplayMasks.h"
#include "Platform/GL/GLPixelFormatAttribute.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <cmath>
#include <typeinfo>

std::shared_ptr<QLXSampleBufferOpenGLLayer> QLXSampleBufferOpenGLLayer::layer()
{
    return std::make_shared<QLXSampleBufferOpenGLLayer>();
}

QLXSampleBufferOpenGLLayer::QLXSampleBufferOpenGLLayer() = default;

QLXSampleBufferOpenGLLayer::~QLXSampleBufferOpenGLLayer()
{
    plat::GLContextPtr context;
    {
        std::lock_guard lock(m_rendererMutex);
        context = m_context;
    }
    if (context)
        releaseCGLContext(context);
}

plat::GLPixelFormatPtr QLXSampleBufferOpenGLLayer::copyCGLPixelFormatForDisplayMask(std::uint32_t displayMask)
{
    const std::vector<std::int32_t> attributes {std::int32_t(plat::GLAttribute::DisplayMask), std::int32_t(displayMask),
                                                std::int32_t(plat::GLAttribute::ColorSize),   32,
                                                std::int32_t(plat::GLAttribute::NoRecovery),  0};
    plat::GLPixelFormatPtr format = plat::GLPixelFormat::choose(attributes);
    if (!format)
        QLXLogInArea(kLoggingOpenGL, kQLXLogFlagError, kQLXLogAsync, "Error: Could not choose pixel format!");
    return format;
}

plat::GLContextPtr QLXSampleBufferOpenGLLayer::copyCGLContextForPixelFormat(const plat::GLPixelFormatPtr &)
{
    auto renderer = std::make_shared<QLXOpenGLIOSurfaceRenderer>();
    renderer->initializeRenderer();
    renderer->prepareOpenGL();
    const std::shared_ptr<ContextManager> manager = renderer->contextManager();
    plat::GLContextPtr context = manager ? manager->currentNSOpenGLContext() : nullptr;
    std::lock_guard lock(m_rendererMutex);
    m_renderer = std::move(renderer);
    m_context = context;
    return context;
}

void QLXSampleBufferOpenGLLayer::releaseCGLContext(const plat::GLContextPtr &context)
{
    std::shared_ptr<QLXOpenGLIOSurfaceRenderer> renderer;
    {
        std::lock_guard lock(m_rendererMutex);
        if (context != m_context)
            return;
        renderer = std::move(m_renderer);
        m_context.reset();
    }
    if (context && (m_offscreen.frameBuffer || m_offscreen.texture)) {
        plat::GLContextLock lock(context);
        if (lock)
            deleteOffscreenLocked(lock.gl());
    }
    m_offscreen = {};
    // The renderer goes (its texture cleaned up) outside the layer's lock.
}

void QLXSampleBufferOpenGLLayer::drawInCGLContext(const plat::GLContextPtr &, const QRectF &drawingArea)
{
    if (const std::shared_ptr<QLXOpenGLIOSurfaceRenderer> current = renderer())
        current->draw(drawingArea);
}

void QLXSampleBufferOpenGLLayer::setSampleBuffer(const plat::SampleBufferPtr &sampleBuffer)
{
    if (const std::shared_ptr<QLXOpenGLIOSurfaceRenderer> current = renderer())
        current->setSampleBuffer(sampleBuffer);
    std::weak_ptr<Layer> weak = weak_from_this();
    plat::DispatchQueue::main()->async([weak] {
        if (const std::shared_ptr<Layer> layer = weak.lock())
            layer->setNeedsDisplay();
    });
}

plat::SampleBufferPtr QLXSampleBufferOpenGLLayer::sampleBuffer() const
{
    const std::shared_ptr<QLXOpenGLIOSurfaceRenderer> current = renderer();
    return current ? current->sampleBuffer() : nullptr;
}

std::shared_ptr<QLXOpenGLIOSurfaceRenderer> QLXSampleBufferOpenGLLayer::renderer() const
{
    std::lock_guard lock(m_rendererMutex);
    return m_renderer;
}

void QLXSampleBufferOpenGLLayer::clear() { setSampleBuffer(nullptr); }

void QLXSampleBufferOpenGLLayer::setFrameToPreview(const std::any &frame)
{
    if (const auto *wrapper = std::any_cast<std::shared_ptr<QLXSampleBuffer>>(&frame); wrapper && *wrapper) {
        setSampleBuffer((*wrapper)->cmSampleBuffer());
        return;
    }
    QString description;
    if (const auto *text = std::any_cast<QString>(&frame))
        description = *text;
    else
        description = QString::fromLatin1(frame.has_value() ? frame.type().name() : "nil");
    QLXLogInArea(kLoggingOpenGL, kQLXLogFlagWarning, kQLXLogAsync,
                 "Unable to use %@ as a preview frame, since we don't know how to handle it", description);
}

bool QLXSampleBufferOpenGLLayer::prepareOffscreenLocked(const plat::GLFunctions &gl, QSize size)
{
    if (m_offscreen.frameBuffer && m_offscreen.size == size)
        return true;
    deleteOffscreenLocked(gl);
    GLint previousTexture = 0;
    gl.GetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
    gl.GenTextures(1, &m_offscreen.texture);
    gl.BindTexture(GL_TEXTURE_2D, m_offscreen.texture);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size.width(), size.height(), 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    gl.BindTexture(GL_TEXTURE_2D, GLuint(previousTexture));
    GLint previousFrameBuffer = 0;
    gl.GetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &previousFrameBuffer);
    gl.GenFramebuffersEXT(1, &m_offscreen.frameBuffer);
    gl.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_offscreen.frameBuffer);
    gl.FramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, m_offscreen.texture, 0);
    const bool complete = gl.CheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT) == GL_FRAMEBUFFER_COMPLETE_EXT;
    gl.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, GLuint(previousFrameBuffer));
    m_offscreen.size = size;
    if (!complete) {
        QLXLogInArea(kLoggingOpenGL, kQLXLogFlagError, kQLXLogAsync, "The preview's frame buffer of %dx%d is incomplete",
                     size.width(), size.height());
        deleteOffscreenLocked(gl);
    }
    return complete;
}

void QLXSampleBufferOpenGLLayer::deleteOffscreenLocked(const plat::GLFunctions &gl)
{
    if (m_offscreen.frameBuffer)
        gl.DeleteFramebuffersEXT(1, &m_offscreen.frameBuffer);
    if (m_offscreen.texture)
        gl.DeleteTextures(1, &m_offscreen.texture);
    m_offscreen = {};
}

void QLXSampleBufferOpenGLLayer::drawInContext(QPainter &painter)
{
    plat::GLContextPtr context;
    {
        std::lock_guard lock(m_rendererMutex);
        context = m_context;
    }
    if (!context) {
        // The first display asks for the context, as the layer machinery does.
        const plat::GLPixelFormatPtr format = copyCGLPixelFormatForDisplayMask(plat::GLDisplayMasks::allDisplaysMask());
        context = copyCGLContextForPixelFormat(format);
        if (!context)
            return;
    }
    const QRectF area = bounds();
    const QSize pixels(int(std::ceil(area.width() * contentsScale())), int(std::ceil(area.height() * contentsScale())));
    if (pixels.isEmpty())
        return;
    QImage picture(pixels, QImage::Format_ARGB32);
    {
        plat::GLContextLock lock(context);
        if (!lock)
            return;
        const plat::GLFunctions &gl = lock.gl();
        if (!prepareOffscreenLocked(gl, pixels))
            return;
        GLint previousFrameBuffer = 0;
        gl.GetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &previousFrameBuffer);
        gl.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_offscreen.frameBuffer);
        try {
            drawInCGLContext(context, QRectF(QPointF(0, 0), QSizeF(pixels)));
        } catch (...) {
            gl.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, GLuint(previousFrameBuffer));
            throw;
        }
        gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
        gl.PixelStorei(GL_PACK_ROW_LENGTH, 0);
        gl.ReadPixels(0, 0, pixels.width(), pixels.height(), GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, picture.bits());
        gl.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, GLuint(previousFrameBuffer));
    }
    // Rows come bottom row first, which in the layer's y-up space is the
    // right way up when drawn as they are.
    painter.drawImage(area, picture);
}
