#include "QLXAVFoundation/Source/OpenGL/QLXOpenGLIOSurfaceRenderer.h"

#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXShared/Source/Video/DisplaysProvider.h"
#include "QLXShared/Source/Video/Texture Management/OpenGLContextManager.h"
#include "QLXShared/Source/Video/Texture Management/TextureManager.h"
#include "QLXSharedModern/Buffers/QLXSampleBuffer.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/GL/GLFunctions.h"
#include "Platform/GL/GLPixelBufferUpload.h"

#include <cmath>

const QString QLXOpenGLIOSurfaceRenderer::kSyncQueueName = QStringLiteral("com.quillobrantex.opengl.sync.q");

namespace {

// Gives the context manager's lock back on every path, also when a draw
// raises.
class ContextUnlocker
{
public:
    ContextUnlocker(std::shared_ptr<ContextManager> manager, plat::GLContextPtr context)
        : m_manager(std::move(manager))
        , m_context(std::move(context))
    {}
    ~ContextUnlocker()
    {
        if (m_context)
            m_manager->unlockCGLContext(m_context);
    }
    ContextUnlocker(const ContextUnlocker &) = delete;
    ContextUnlocker &operator=(const ContextUnlocker &) = delete;

private:
    std::shared_ptr<ContextManager> m_manager;
    plat::GLContextPtr m_context;
};

} // namespace

QLXOpenGLIOSurfaceRenderer::QLXOpenGLIOSurfaceRenderer()
    : m_syncQueue(Serializer::serializerWithQueueName(kSyncQueueName))
{}

QLXOpenGLIOSurfaceRenderer::~QLXOpenGLIOSurfaceRenderer()
{
    OpenGLTexturePtr texture;
    std::shared_ptr<ContextManager> manager;
    {
        std::lock_guard lock(m_frameMutex);
        texture = std::move(m_outputTexture);
        manager = std::move(m_contextManager);
    }
    if (texture)
        texture->cleanUp();
    texture.reset();
    // The leak report waits for the manager's other holders to let go: this
    // renderer lets go at once.
    if (manager)
        std::exchange(manager, nullptr)->beginReportingLeakedResources();
}

void QLXOpenGLIOSurfaceRenderer::initializeRenderer()
{
    const std::optional<std::int32_t> renderer = DisplaysProvider::defaultProvider()->firstGraphicsCardRendererID();
    if (!renderer) {
        QLXLogInArea(kLoggingOpenGL, kQLXLogFlagError, kQLXLogAsync,
                     "No graphics card to draw previews with: the renderer stays not ready");
        return;
    }
    const std::shared_ptr<ContextManager> manager = OpenGLContextManager::contextManagerForRenderer(*renderer, false);
    setContextManager(manager);
    manager->makeContextCurrent(0);
    setReady(true);
}

std::int32_t QLXOpenGLIOSurfaceRenderer::selectFirstOpenGLContext()
{
    const std::shared_ptr<ContextManager> manager = contextManager();
    return manager ? manager->makeContextCurrent(0) : -1;
}

plat::GLContextPtr QLXOpenGLIOSurfaceRenderer::lockFirstContext()
{
    const std::shared_ptr<ContextManager> manager = contextManager();
    if (!manager)
        return nullptr;
    manager->makeContextCurrent(0);
    return manager->lockCurrentContext();
}

void QLXOpenGLIOSurfaceRenderer::prepareOpenGL()
{
    const plat::GLContextPtr context = lockFirstContext();
    if (!context)
        return;
    const std::shared_ptr<ContextManager> manager = contextManager();
    ContextUnlocker unlocker(manager, context);
    const plat::GLFunctions &gl = context->functions();
    gl.Enable(GL_BLEND);
    gl.Enable(GL_TEXTURE_RECTANGLE);
    setOutputTexture(manager->textureManager()->allocateNewTexture());
}

void QLXOpenGLIOSurfaceRenderer::setIoSurface(const plat::PixelBufferPtr &surface)
{
    if (!ready() || surface == ioSurface())
        return;
    const plat::GLContextPtr context = lockFirstContext();
    ContextUnlocker unlocker(contextManager(), context);
    syncQueue()->serialize([&] {
        plat::PixelBufferPtr previous;
        std::lock_guard lock(m_frameMutex);
        m_lastTextureWidth = surface ? surface->width() : 0;
        m_lastTextureHeight = surface ? surface->height() : 0;
        m_lastBounds = QRectF();
        previous = std::exchange(m_ioSurface, surface); // its use ends once it is let go
    });
}

void QLXOpenGLIOSurfaceRenderer::setSampleBuffer(const plat::SampleBufferPtr &sampleBuffer)
{
    if (!ready() || sampleBuffer == this->sampleBuffer())
        return;
    const plat::GLContextPtr context = lockFirstContext();
    ContextUnlocker unlocker(contextManager(), context);
    syncQueue()->serialize([&] {
        if (sampleBuffer) {
            const plat::PixelBufferPtr &image = sampleBuffer->imageBuffer();
            {
                std::lock_guard lock(m_frameMutex);
                m_lastTextureWidth = image ? image->width() : 0;
                m_lastTextureHeight = image ? image->height() : 0;
                m_lastBounds = QRectF();
            }
            if (QLXOpenGLIOSurfaceDelegate *observer = delegate())
                observer->sampleBufferPostProcessing(*this, sampleBuffer);
        } else {
            std::lock_guard lock(m_frameMutex);
            m_lastTextureWidth = 0;
            m_lastTextureHeight = 0;
            m_lastBounds = QRectF();
        }
        plat::SampleBufferPtr previous;
        std::lock_guard lock(m_frameMutex);
        previous = std::exchange(m_sampleBuffer, sampleBuffer);
    });
}

void QLXOpenGLIOSurfaceRenderer::updateMatrices(const QRectF &bounds)
{
    std::int32_t width = 0;
    std::int32_t height = 0;
    {
        std::lock_guard lock(m_frameMutex);
        if (bounds == m_lastBounds)
            return;
        width = m_lastTextureWidth;
        height = m_lastTextureHeight;
    }
    const std::shared_ptr<ContextManager> manager = contextManager();
    const plat::GLContextPtr context = manager ? manager->lockCurrentContext() : nullptr;
    if (!context)
        return;
    ContextUnlocker unlocker(manager, context);
    const plat::GLFunctions &gl = context->functions();
    gl.Viewport(0, 0, GLsizei(std::trunc(bounds.width())), GLsizei(std::trunc(bounds.height())));
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    {
        std::lock_guard lock(m_frameMutex);
        m_lastBounds = bounds;
    }
    if (width != 0 && height != 0)
        gl.Ortho(0, width, 0, height, -1, 1);
    else
        QLXLogInArea(kLoggingOpenGL, kQLXLogFlagWarning, kQLXLogAsync,
                     "No lastTextureWidth, lastTextureHeight - invalid geometry");
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
}

void QLXOpenGLIOSurfaceRenderer::draw(const QRectF &bounds)
{
    const std::shared_ptr<ContextManager> manager = contextManager();
    const plat::GLContextPtr context = manager ? manager->lockCurrentContext() : nullptr;
    if (!context)
        return;
    ContextUnlocker unlocker(manager, context);
    const plat::GLFunctions &gl = context->functions();

    plat::SampleBufferPtr sample;
    plat::PixelBufferPtr surface;
    std::int32_t width = 0;
    std::int32_t height = 0;
    OpenGLTexturePtr texture;
    {
        std::lock_guard lock(m_frameMutex);
        sample = m_sampleBuffer;
        surface = m_ioSurface;
        width = m_lastTextureWidth;
        height = m_lastTextureHeight;
        texture = m_outputTexture;
    }
    if (width == 0) {
        gl.ClearColor(0, 0.5f, 0, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        QLXLogInArea(kLoggingOpenGL, kQLXLogFlagWarning, kQLXLogAsync, "No texture width/height - cant paint");
        return;
    }
    if (!sample && !surface) {
        gl.ClearColor(0, 0, 0, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        QLXLogInArea(kLoggingOpenGL, kQLXLogFlagWarning, kQLXLogAsync, "No output texture - can't paint");
        return;
    }
    const GLuint name = texture ? GLuint(texture->textureID()) : 0;

    // The frame's pixels: the sample buffer's image, else the surface.
    const plat::PixelBufferPtr pixels = sample ? sample->imageBuffer() : surface;
    const std::uint32_t format = pixels ? pixels->pixelFormatType() : 0;
    if (!QLXSampleBuffer::isRGBPixelFormatType(format) && !QLXSampleBuffer::isYUVPixelFormatType(format))
        plat::Exception::raise(QStringLiteral("QLXOpenGLIOSurfaceRenderer"),
                               "Cannot map surface to texture, don't know what the pixel type is");
    // The picture goes into the output texture (RGB, Y'CbCr converted on the
    // GPU); a failed upload shows what the texture held before.
    if (const std::shared_ptr<plat::GLPixelBufferUpload> upload = plat::GLPixelBufferUpload::forContext(context))
        upload->upload(*pixels, name);
    gl.Enable(GL_TEXTURE_RECTANGLE);
    gl.BindTexture(GL_TEXTURE_RECTANGLE, name);

    updateMatrices(bounds);

    gl.ClearColor(1, 1, 1, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.Color4f(1, 1, 1, 1);
    gl.TexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_LINEAR);

    // Flipped so that the frame's first row is drawn at the top: this
    // orthographic box is the scale by (1, -1, 1) after the move by
    // (0, -height, 0), y' = height - y.
    gl.MatrixMode(GL_MODELVIEW);
    gl.PushMatrix();
    gl.Ortho(-1, 1, height + 1, height - 1, 1, -1);
    plat::drawTexturedQuad(gl, width, height);
    gl.BindTexture(GL_TEXTURE_RECTANGLE, 0);
    if (QLXOpenGLIOSurfaceDelegate *observer = delegate())
        observer->postDraw(*this);
    postDraw();
    gl.PopMatrix();
    gl.Flush();
}

plat::SampleBufferPtr QLXOpenGLIOSurfaceRenderer::sampleBuffer() const
{
    std::lock_guard lock(m_frameMutex);
    return m_sampleBuffer;
}

plat::PixelBufferPtr QLXOpenGLIOSurfaceRenderer::ioSurface() const
{
    std::lock_guard lock(m_frameMutex);
    return m_ioSurface;
}

std::shared_ptr<ContextManager> QLXOpenGLIOSurfaceRenderer::contextManager() const
{
    std::lock_guard lock(m_frameMutex);
    return m_contextManager;
}

void QLXOpenGLIOSurfaceRenderer::setContextManager(const std::shared_ptr<ContextManager> &manager)
{
    std::lock_guard lock(m_frameMutex);
    m_contextManager = manager;
}

OpenGLTexturePtr QLXOpenGLIOSurfaceRenderer::outputTexture() const
{
    std::lock_guard lock(m_frameMutex);
    return m_outputTexture;
}

void QLXOpenGLIOSurfaceRenderer::setOutputTexture(const OpenGLTexturePtr &texture)
{
    std::lock_guard lock(m_frameMutex);
    m_outputTexture = texture;
}

std::shared_ptr<Serializer> QLXOpenGLIOSurfaceRenderer::syncQueue() const
{
    std::lock_guard lock(m_frameMutex);
    return m_syncQueue;
}

void QLXOpenGLIOSurfaceRenderer::setSyncQueue(const std::shared_ptr<Serializer> &queue)
{
    std::lock_guard lock(m_frameMutex);
    m_syncQueue = queue;
}
