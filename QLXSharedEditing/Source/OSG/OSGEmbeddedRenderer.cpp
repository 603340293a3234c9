#include "QLXSharedEditing/Source/OSG/OSGEmbeddedRenderer.h"

#include "QLXSharedModern/Error/ErrorDomain.h"

#include "QLXShared/Source/Utils/MovingAverageOverTime.h"
#include "QLXShared/Source/Utils/Version.h"

#include "Platform/GL/GLContextLock.h"
#include "Platform/GL/GLDisplayMasks.h"

#include <osg/GLExtensions>
#include <osg/GLObjects>
#include <osg/State>
#include <osg/Texture2D>
#include <osgViewer/GraphicsWindow>
#include <osgViewer/Renderer>
#include <osgViewer/Viewer>

const char *const OSGEmbeddedRenderer::kOfflineTextureName = "embedded renderer main camera texture";

OSGEmbeddedRenderer::OSGEmbeddedRenderer()
    : m_frameRateAverage(std::make_unique<MovingAverageOverTime>())
{
    m_frameRateAverage->setTimeWidth(0.25);
}

OSGEmbeddedRenderer::~OSGEmbeddedRenderer()
{
    // The scene graph looks up its OpenGL entry points for a context ID the
    // first time a window of that ID is made current, and keeps them for the
    // ID. Closing a window the usual way (as its viewer does when it goes)
    // makes it current; an embedded window has no context of its own, so a
    // window that never drew would look them up with no OpenGL context on
    // the thread: they come back empty, and the next window given the freed
    // ID calls a null function at its first shader compile. A window that
    // never drew holds no OpenGL objects: it is closed without being made
    // current. (One that drew has its entry points already.)
    std::lock_guard lock(m_mutex);
    osg::State *state = m_graphicsWindow ? m_graphicsWindow->getState() : nullptr;
    if (state && !state->get<osg::GLExtensions>())
        m_graphicsWindow->close(false);
}

std::vector<std::int32_t> OSGEmbeddedRenderer::reasonablePixelFormatAttributes(const plat::ScreenPtr &screen)
{
    auto attribute = [](plat::GLAttribute value) { return static_cast<std::int32_t>(value); };
    std::vector<std::int32_t> attributes = {
        attribute(plat::GLAttribute::ColorSize),   32, attribute(plat::GLAttribute::DepthSize),  24,
        attribute(plat::GLAttribute::StencilSize), 8,  attribute(plat::GLAttribute::NoRecovery),
    };
    if (!Version::isParallelsVM())
        attributes.push_back(attribute(plat::GLAttribute::Accelerated));
    if (screen) {
        const std::uint32_t mask = plat::GLDisplayMasks::maskForDisplay(screen->displayID);
        if (mask != 0) {
            attributes.push_back(attribute(plat::GLAttribute::DisplayMask));
            attributes.push_back(static_cast<std::int32_t>(mask));
        }
    }
    attributes.push_back(0);
    return attributes;
}

plat::GLPixelFormatPtr OSGEmbeddedRenderer::reasonablePixelFormat(const plat::ScreenPtr &screen, plat::ErrorPtr *error)
{
    return plat::GLPixelFormat::choose(reasonablePixelFormatAttributes(screen), error);
}

bool OSGEmbeddedRenderer::attachToViewer(osgViewer::Viewer *viewer)
{
    if (!viewer)
        return false;
    std::lock_guard lock(m_mutex);
    m_viewer = viewer;
    m_graphicsWindow = viewer->setUpViewerAsEmbeddedInWindow(0, 0, 10, 10);
    if (m_graphicsWindow && m_graphicsWindow->getState())
        m_graphicsWindow->getState()->setCheckForGLErrors(osg::State::ONCE_PER_ATTRIBUTE);
    if (osgGA::EventQueue *queue = viewer->getEventQueue()) {
        queue->getCurrentEventState()->setGraphicsContext(m_graphicsWindow.get());
        queue->getCurrentEventState()->setMouseYOrientation(osgGA::GUIEventAdapter::Y_INCREASING_UPWARDS);
    }
    viewer->setThreadingModel(osgViewer::ViewerBase::SingleThreaded);
    return true;
}

plat::GLContextPtr OSGEmbeddedRenderer::constructNonSharedOpenGLContext(const plat::ScreenPtr &screen,
                                                                        plat::ErrorPtr *error)
{
    std::lock_guard lock(m_mutex);
    const plat::GLPixelFormatPtr format = reasonablePixelFormat(screen, error);
    if (!format)
        return nullptr;
    m_pixelFormat = format;
    plat::GLContextPtr context = plat::GLContext::create(format, nullptr, error);
    if (!context)
        return nullptr;
    // Frames end with a flush and never wait for the display: offscreen
    // surfaces of this context are never swapped.
    m_context = context;
    resetStateLocked();
    return context;
}

void OSGEmbeddedRenderer::resetState()
{
    std::lock_guard lock(m_mutex);
    if (!m_graphicsWindow)
        return;
    performBlockWithCGLContext([this](const plat::GLContextPtr &) { resetStateLocked(); });
}

void OSGEmbeddedRenderer::resetStateLocked()
{
    if (!m_graphicsWindow)
        return;
    if (osg::State *state = m_graphicsWindow->getState())
        state->reset();
    osgGA::EventQueue *queue = m_viewer ? m_viewer->getEventQueue() : nullptr;
    const osg::GraphicsContext *eventContext = queue ? queue->getCurrentEventState()->getGraphicsContext() : nullptr;
    if (eventContext && eventContext->getState()) {
        const unsigned int contextID = eventContext->getState()->getContextID();
        osg::deleteAllGLObjects(contextID);
        osg::flushAllDeletedGLObjects(contextID);
    }
}

void OSGEmbeddedRenderer::resize(const QSizeF &size)
{
    {
        std::lock_guard lock(m_mutex);
        const int width = static_cast<int>(size.width());
        const int height = static_cast<int>(size.height());
        if (m_graphicsWindow)
            m_graphicsWindow->resized(0, 0, width, height);
        if (m_viewer) {
            osgGA::EventQueue *queue = m_viewer->getEventQueue();
            if (queue)
                queue->windowResize(0, 0, width, height, queue->getTime());
            m_viewer->getCamera()->setViewport(0, 0, width, height);
        }
        m_size = size;
    }
    updateOfflineFramebuffer();
}

bool OSGEmbeddedRenderer::renderFrame(const plat::GLContextPtr &context, double simulationTime, plat::ErrorPtr *error)
{
    std::lock_guard lock(m_mutex);
    if (!context || !m_viewer) {
        ErrorDomain::setError(error, "Cannot render a frame without %@",
                              context ? QStringLiteral("a viewer") : QStringLiteral("an OpenGL context"));
        return false;
    }
    if (!context->isCurrent()) {
        ErrorDomain::setError(error, "Cannot render a frame, the OpenGL context is not current");
        return false;
    }
    m_viewer->frame(simulationTime);
    m_frameRateAverage->addValue(1.0);
    context->functions().Flush();
    return true;
}

bool OSGEmbeddedRenderer::performBlockWithCGLContext(const ContextBlock &block, plat::ErrorPtr *error)
{
    if (!block)
        return false;
    std::lock_guard lock(m_mutex);
    if (!m_context && !constructNonSharedOpenGLContext(nullptr, error))
        return false;
    // The lock makes the context current and, when released, makes the
    // thread's previous context current again.
    plat::GLContextLock contextLock(m_context, error);
    if (!contextLock)
        return false;
    block(m_context);
    return true;
}

double OSGEmbeddedRenderer::averageFPS() const { return m_frameRateAverage->average(); }

void OSGEmbeddedRenderer::setOffline(bool offline)
{
    {
        std::lock_guard lock(m_mutex);
        m_offline = offline;
    }
    updateOfflineFramebuffer();
}

bool OSGEmbeddedRenderer::offline() const
{
    std::lock_guard lock(m_mutex);
    return m_offline;
}

void OSGEmbeddedRenderer::updateOfflineFramebuffer()
{
    std::lock_guard lock(m_mutex);
    if (!m_viewer)
        return;
    osg::Camera *camera = m_viewer->getCamera();
    if (!camera)
        return;
    if (m_offline) {
        QSizeF size = m_size;
        if (size.width() <= 0 || size.height() <= 0)
            size = QSizeF(640, 480);
        osg::ref_ptr<osg::Texture2D> texture = new osg::Texture2D;
        texture->setName(kOfflineTextureName);
        texture->setTextureSize(static_cast<int>(size.width()), static_cast<int>(size.height()));
        texture->setInternalFormat(GL_RGBA);
        texture->setFilter(osg::Texture::MIN_FILTER, osg::Texture::LINEAR);
        texture->setFilter(osg::Texture::MAG_FILTER, osg::Texture::LINEAR);
        camera->setRenderTargetImplementation(osg::Camera::FRAME_BUFFER_OBJECT);
        camera->detach(osg::Camera::COLOR_BUFFER);
        camera->attach(osg::Camera::COLOR_BUFFER, texture.get(), 0, 0, false, 0, 0);
        m_offlineTexture = texture;
    } else {
        camera->detach(osg::Camera::COLOR_BUFFER);
        camera->setRenderTargetImplementation(osg::Camera::FRAME_BUFFER);
        m_offlineTexture = nullptr;
    }
    // The renderer builds its render stage for the new target at the next frame.
    if (auto *renderer = dynamic_cast<osgViewer::Renderer *>(camera->getRenderer()))
        renderer->setCameraRequiresSetUp(true);
}

plat::GLContextPtr OSGEmbeddedRenderer::context() const
{
    std::lock_guard lock(m_mutex);
    return m_context;
}

plat::GLPixelFormatPtr OSGEmbeddedRenderer::pixelFormat() const
{
    std::lock_guard lock(m_mutex);
    return m_pixelFormat;
}

QSizeF OSGEmbeddedRenderer::size() const
{
    std::lock_guard lock(m_mutex);
    return m_size;
}

osgViewer::Viewer *OSGEmbeddedRenderer::viewer() const
{
    std::lock_guard lock(m_mutex);
    return m_viewer.get();
}

osgViewer::GraphicsWindowEmbedded *OSGEmbeddedRenderer::graphicsWindow() const
{
    std::lock_guard lock(m_mutex);
    return m_graphicsWindow.get();
}

osg::Texture2D *OSGEmbeddedRenderer::offlineTexture() const
{
    std::lock_guard lock(m_mutex);
    return m_offlineTexture.get();
}
