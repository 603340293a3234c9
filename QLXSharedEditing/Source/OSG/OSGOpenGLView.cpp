#include "QLXSharedEditing/Source/OSG/OSGOpenGLView.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Format.h"
#include "Platform/GL/GLContext.h"
#include "Platform/GL/GLContextLock.h"

#include <QtCore/QThread>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtGui/QWindow>

#include <osg/GLObjects>
#include <osg/State>
#include <osgViewer/GraphicsWindow>
#include <osgViewer/Viewer>

#include <cfloat>
#include <cmath>

const std::int32_t k_QLX_Stencil_1 = 2;
const std::int32_t k_QLX_Stencil_2 = 4;
const std::int32_t k_QLX_Pickable = 2;
const std::int32_t k_QLX_Dragger = 4;
const std::int32_t k_QLX_ProjectBackgound = 16;
const char *const k_QLX_Visible_Object_Name = "visibleObject";

namespace {

QString openGLViewScreenText(const QScreen *screen)
{
    if (!screen)
        return QStringLiteral("<default>");
    const QRect frame = screen->geometry();
    return plat::format("{{%d, %d}, {%d, %d}}", frame.x(), frame.y(), frame.width(), frame.height());
}

QScreen *openGLViewWindowScreen(const QWidget &widget)
{
    const QWidget *top = widget.window();
    QWindow *handle = top ? top->windowHandle() : nullptr;
    if (handle && handle->screen())
        return handle->screen();
    return QGuiApplication::primaryScreen();
}

} // namespace

OSGOpenGLView::OSGOpenGLView(QWidget *parent)
    : QOpenGLWidget(parent)
    , m_renderer(std::make_unique<OSGEmbeddedRenderer>())
{
    // Views in different windows (the docked and the floating preview, the
    // editor) share their textures.
    plat::GLContext::prepareWidgetContextSharing();
    setFormat(defaultPixelFormat());
    setUpdateBehavior(QOpenGLWidget::PartialUpdate);
    m_delayedReshape.setSingleShot(true);
    m_delayedReshape.setInterval(1000 / 30);
    QObject::connect(&m_delayedReshape, &QTimer::timeout, this, [this] { performReshape(false, false); });
}

OSGOpenGLView::~OSGOpenGLView()
{
    OSGOpenGLView::cleanUp();
    m_viewer = nullptr;
}

QSurfaceFormat OSGOpenGLView::defaultPixelFormat()
{
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setDepthBufferSize(24);
    format.setStencilBufferSize(8);
    format.setRedBufferSize(8);
    format.setGreenBufferSize(8);
    format.setBlueBufferSize(8);
    format.setAlphaBufferSize(8);
    return format;
}

void OSGOpenGLView::cleanUp()
{
    m_delayedReshape.stop();
    QObject::disconnect(m_contextConnection);
    QObject::disconnect(m_screenConnection);
    m_watchedWindow = nullptr;
}

// --- The viewer -------------------------------------------------------------

void OSGOpenGLView::setOSGViewer(osgViewer::Viewer *viewer)
{
    m_viewer = viewer;
    reshape();
}

bool OSGOpenGLView::attachToViewer(osgViewer::Viewer *viewer)
{
    if (!m_renderer->attachToViewer(viewer))
        return false;
    reshape();
    return true;
}

void OSGOpenGLView::resize(const QSizeF &size) { m_renderer->resize(size); }

void OSGOpenGLView::resetState() { m_renderer->resetState(); }

bool OSGOpenGLView::renderFrame(const plat::GLContextPtr &context, double simulationTime, plat::ErrorPtr *error)
{
    return m_renderer->renderFrame(context, simulationTime, error);
}

bool OSGOpenGLView::performBlockWithCGLContext(const ContextBlock &block, plat::ErrorPtr *error)
{
    if (!block)
        return false;
    // Offline blocks run in the renderer's own context, whatever the
    // widget's context is doing.
    if (m_offline)
        return m_renderer->performBlockWithCGLContext(block, error);
    if (m_renderChangeInProgress)
        return plat::fail(error, plat::Error::make(plat::kPlatformErrorDomain, kRenderChangeInProgress,
                                                   QStringLiteral("The OpenGL context is being replaced; the block "
                                                                  "did not run")));
    if (QThread::currentThread() != thread() || !context() || !m_widgetContext)
        return plat::fail(error, plat::Error::make(plat::kPlatformErrorDomain, kRenderChangeInProgress,
                                                   QStringLiteral("The view has no OpenGL context on this thread")));
    // The widget's frame buffer is bound by makeCurrent(); the scene graph
    // draws into it as its default frame buffer.
    makeCurrent();
    if (osgViewer::GraphicsWindowEmbedded *window = m_renderer->graphicsWindow())
        window->setDefaultFboId(defaultFramebufferObject());
    plat::GLContextLock lock(m_widgetContext, error);
    if (!lock)
        return false;
    block(m_widgetContext);
    return true;
}

double OSGOpenGLView::averageFPS() const { return m_renderer->averageFPS(); }

void OSGOpenGLView::setOffline(bool offline)
{
    if (offline == m_offline)
        return;
    // The scene graph's objects belong to the context that drew last.
    if (m_offline) {
        m_renderer->performBlockWithCGLContext(
            [this](const plat::GLContextPtr &) { releaseOSGObjectsInCurrentContext(); });
    } else if (context() && QThread::currentThread() == thread()) {
        makeCurrent();
        releaseOSGObjectsInCurrentContext();
        doneCurrent();
    }
    m_offline = offline;
    if (osgViewer::GraphicsWindowEmbedded *window = m_renderer->graphicsWindow())
        window->setDefaultFboId(0);
    m_renderer->setOffline(offline);
}

bool OSGOpenGLView::offline() const { return m_offline; }

void OSGOpenGLView::releaseOSGObjectsInCurrentContext()
{
    osgViewer::GraphicsWindowEmbedded *window = m_renderer->graphicsWindow();
    osg::State *state = window ? window->getState() : nullptr;
    if (!state || !m_viewer)
        return;
    if (osg::Node *scene = m_viewer->getSceneData())
        scene->releaseGLObjects(state);
    m_viewer->getCamera()->releaseGLObjects(state);
    for (unsigned int i = 0; i < m_viewer->getNumSlaves(); ++i) {
        if (osg::Camera *camera = m_viewer->getSlave(i)._camera.get())
            camera->releaseGLObjects(state);
    }
    osg::flushAllDeletedGLObjects(state->getContextID());
    state->reset();
}

// --- Reshapes ---------------------------------------------------------------

QRectF OSGOpenGLView::boundsUsingBackingStore() const
{
    if (!m_screen)
        return QRectF();
    const double scale = devicePixelRatioF();
    return QRectF(0, 0, width() * scale, height() * scale);
}

void OSGOpenGLView::performReshape(bool, bool forceReshape)
{
    m_needsGLClear = true;
    if (!forceReshape && m_preventOpenGLModification) {
        m_pendingReshape = true;
        return;
    }
    m_pendingReshape = false;
    const QSizeF size = boundsUsingBackingStore().size();
    if (size.width() <= 0 || size.height() <= 0 || !m_viewer)
        return;
    const QSizeF last = m_lastSizeFromReshape;
    const bool lastEmpty = last.width() <= 0 || last.height() <= 0;
    if (forceReshape || lastEmpty || std::fabs(size.width() - last.width()) > 2
        || std::fabs(size.height() - last.height()) > 2) {
        resize(size);
        afterPerformReshape(size);
        m_lastSizeFromReshape = size;
        update();
    }
}

void OSGOpenGLView::insertDelayedReshape() { m_delayedReshape.start(); }

void OSGOpenGLView::setPreventOpenGLModification(bool prevent)
{
    m_preventOpenGLModification = prevent;
    QPointer<OSGOpenGLView> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, prevent] {
            if (self && !prevent && self->m_pendingReshape)
                self->performReshape(true, false);
        },
        Qt::QueuedConnection);
}

// --- Contexts and screens ---------------------------------------------------

void OSGOpenGLView::setScreen(QScreen *screen)
{
    if (screen == m_screen)
        return;
    m_screen = screen;
    update();
}

void OSGOpenGLView::queueRendererChange(bool force, QScreen *targetScreen, std::function<void()> completionHandler)
{
    QScreen *screen = targetScreen ? targetScreen : QGuiApplication::primaryScreen();
    QLXLogInArea(kLoggingOSGOpenGL, kQLXLogFlagInfo, kQLXLogAsync, "Queue request to recreate context for screen: %@",
                 openGLViewScreenText(screen));
    QPointer<QScreen> target(screen);
    QPointer<OSGOpenGLView> self(this);
    // Recreations run one at a time, in request order, on the main queue.
    QMetaObject::invokeMethod(
        this,
        [self, target, force, handler = std::move(completionHandler)] {
            if (!self)
                return;
            QLXLogInArea(kLoggingOSGOpenGL, kQLXLogFlagInfo, kQLXLogAsync, " - Target specified as: %@, current: %@",
                         openGLViewScreenText(target), openGLViewScreenText(self->m_screen));
            if (target && target == self->m_screen && !force) {
                QLXLogInArea(kLoggingOSGOpenGL, kQLXLogFlagInfo, kQLXLogAsync,
                             "Ignoring request to update OpenGL context. On same screen");
            } else {
                self->recreateOpenGLContext(target, force);
                QLXLogInArea(kLoggingOSGOpenGL, kQLXLogFlagInfo, kQLXLogAsync,
                             "Recreating OpenGL context for screen: %@. Forced: %d", openGLViewScreenText(target),
                             force ? 1 : 0);
            }
            if (handler)
                handler();
        },
        Qt::QueuedConnection);
}

void OSGOpenGLView::recreateOpenGLContext(QScreen *screen, bool force)
{
    if (!screen) {
        QLXLogInArea(kLoggingOSGOpenGL, kQLXLogFlagInfo, kQLXLogAsync, "Context not created, no screen was specified");
        return;
    }
    if (!force && screen == m_screen)
        return;
    m_renderChangeInProgress = true;
    m_preventOpenGLModification = true;
    cleanUpContextManager();
    QLXLogInArea(kLoggingOSGOpenGL, kQLXLogFlagInfo, kQLXLogAsync, "Recreating OpenGL Context for view %p, screen: %@",
                 static_cast<const void *>(this), openGLViewScreenText(screen));
    setScreen(screen);
    m_lastSizeFromReshape = QSizeF();
    afterRecreationOfOpenGLContext(screen);
    m_renderChangeInProgress = false;
    m_preventOpenGLModification = false;
    performReshape(true, true);
    update();
    if (m_openGLContextCreationHandler)
        m_openGLContextCreationHandler();
}

void OSGOpenGLView::cleanUpContextManager()
{
    if (!context() || !m_widgetContext)
        return;
    // The lock gives the thread its previous context back at the end.
    plat::GLContextLock lock(m_widgetContext);
    if (!lock)
        return;
    makeCurrent(); // the widget's frame buffer too
    _doContextCleanupWithContext(m_widgetContext);
    if (!m_offline)
        releaseOSGObjectsInCurrentContext();
    QLXLogInArea(kLoggingOSGOpenGL, kQLXLogFlagVerbose, kQLXLogAsync, " **** Contexted Released **** ");
}

void OSGOpenGLView::contextAboutToBeDestroyed()
{
    // Qt replaces the context when the widget moves to another window: the
    // scene graph's objects go with the old one.
    m_renderChangeInProgress = true;
    cleanUpContextManager();
    m_widgetContext = nullptr;
}

void OSGOpenGLView::initializeGL()
{
    QObject::disconnect(m_contextConnection);
    // Current here: the platform layer's record of the widget's context.
    m_widgetContext = plat::GLContext::current();
    if (m_widgetContext)
        m_contextConnection = m_widgetContext->notifyBeforeDestruction(this, [this] { contextAboutToBeDestroyed(); });
    watchWindowScreen();
    recreateOpenGLContext(openGLViewWindowScreen(*this), true);
}

void OSGOpenGLView::watchWindowScreen()
{
    QWindow *window = this->window() ? this->window()->windowHandle() : nullptr;
    if (window == m_watchedWindow)
        return;
    QObject::disconnect(m_screenConnection);
    m_watchedWindow = window;
    if (!window)
        return;
    m_screenConnection = QObject::connect(window, &QWindow::screenChanged, this, [this](QScreen *screen) {
        // Without a context there is nothing to make again: the first one is
        // made for the window's screen. A screen that went away (a monitor
        // unplugged, an output split into monitors) leaves no screen behind,
        // which is a change like any other.
        if (m_preventOpenGLModification || !m_widgetContext)
            return;
        if (screen == m_screen) {
            QLXLogInArea(kLoggingOSGOpenGL, kQLXLogFlagVerbose, kQLXLogAsync,
                         "update - already on screen %@ so ignoring", openGLViewScreenText(screen));
            return;
        }
        queueRendererChange(false, screen);
    });
}

void OSGOpenGLView::catchUpWithTheWindowScreen()
{
    // A screen change that came while another recreation ran, or that took
    // the old screen away, queued nothing: a draw that finds the window on
    // another screen queues the recreation once, then draws.
    if (m_catchUpQueued)
        return;
    QScreen *windowScreen = openGLViewWindowScreen(*this);
    if (!windowScreen)
        return;
    m_catchUpQueued = true;
    QPointer<OSGOpenGLView> self(this);
    queueRendererChange(false, windowScreen, [self] {
        if (!self)
            return;
        self->m_catchUpQueued = false;
        self->update();
    });
}

bool OSGOpenGLView::event(QEvent *event)
{
    if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange)
        watchWindowScreen();
    return QOpenGLWidget::event(event);
}

void OSGOpenGLView::resizeGL(int, int) { reshape(); }

// --- Frames -----------------------------------------------------------------

void OSGOpenGLView::paintGL()
{
    if (m_preventOpenGLModification)
        return;
    if (m_renderChangeInProgress) {
        QLXLogInArea(kLoggingOSGOpenGL, kQLXLogFlagInfo, kQLXLogAsync, "Drawing ignored - render change in progress");
        return;
    }
    if (!m_viewer)
        return;
    if (m_screen != openGLViewWindowScreen(*this)) {
        QLXLogInArea(kLoggingOSGOpenGL, kQLXLogFlagInfo, kQLXLogAsync, "Drawing ignored - screen not updated yet");
        catchUpWithTheWindowScreen();
        return;
    }
    if (m_offline)
        return; // the scene draws off screen meanwhile
    plat::ErrorPtr error;
    if (!mainDrawRect(QRectF(rect()), &error))
        QLXLogInArea(kLoggingOSGOpenGL, kQLXLogFlagError, kQLXLogAsync, "Frame not drawn: %@",
                     error ? error->localizedDescription() : QString());
}

bool OSGOpenGLView::mainDrawRect(const QRectF &rect, plat::ErrorPtr *error)
{
    bool drawn = false;
    const bool ran = performBlockWithCGLContext(
        [&](const plat::GLContextPtr &glContext) {
            if (m_needsGLClear) {
                const plat::GLFunctions &gl = glContext->functions();
                gl.ClearColor(0, 0, 0, 1);
                gl.Clear(GL_COLOR_BUFFER_BIT);
                m_needsGLClear = false;
            }
            drawn = osgDrawRect(rect, glContext, DBL_MAX, error);
            if (drawn)
                ++m_frameCount;
        },
        error);
    if (ran && drawn)
        osgEndDraw();
    return ran && drawn;
}

bool OSGOpenGLView::osgDrawRect(const QRectF &, const plat::GLContextPtr &context, double simulationTime,
                                plat::ErrorPtr *error)
{
    return m_renderer->renderFrame(context, simulationTime, error);
}
