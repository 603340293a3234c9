#include "QLXSharedEditing/Source/OSG/OSGViewController.h"

#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/OSG/ActiveCamera.h"
#include "QLXSharedEditing/Source/OSG/Callbacks/PanZoomAnimationPathCallback.h"
#include "QLXSharedEditing/Source/OSG/Media Items/TexelAlignedSampling.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawFlags.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueue.h"
#include "QLXSharedEditing/Source/OSG/OSGBasicScene.h"
#include "QLXSharedEditing/Source/OSG/OSGHostView.h"
#include "QLXSharedEditing/Source/OSG/OSGOpenGLView.h"
#include "QLXSharedEditing/Source/OSG/OSGSceneNodeFactory.h"
#include "QLXSharedEditing/Source/OSG/Utils/OSGUtils.h"

#include "QLXSharedModern/Error/ErrorDomain.h"
#include "QLXSharedModern/ObjectDeallocation/ObjectDeallocationManager.h"
#include "QLXSharedModern/Vector/PositionAndScale.h"

#include "QLXShared/Source/Localization/NibRegistry.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXShared/Source/Video/PixelBufferPool.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Exception.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QThread>
#include <QtGui/QScreen>
#include <QtGui/QWindow>

#include <osg/DisplaySettings>
#include <osg/GLObjects>
#include <osg/MatrixTransform>
#include <osg/Uniform>
#include <osg/Viewport>
#include <osgDB/WriteFile>
#include <osgGA/GUIEventHandler>
#include <osgViewer/Renderer>
#include <osgViewer/Viewer>

#include <cmath>
#include <limits>

const QString OSGViewController::kSceneViewNibName = QStringLiteral("OSGSceneView");
const char *const OSGViewController::kMainCameraName = "mainCamera";
const char *const OSGViewController::kSceneCameraName = "main view camera";
const char *const OSGViewController::kUseAlphaOffCanvasUniform = "useAlphaOffCanvas";
const char *const OSGViewController::kCanvasOnlyDefine = "CANVAS_ONLY";

ViewAndSizing::~ViewAndSizing() = default;
PanZoomEditingDelegate::~PanZoomEditingDelegate() = default;

namespace {

// Runs the FBO camera's per-frame canvas update in place of the slave's
// default update (which would derive its matrices from the master).
class ProjectCameraCallback : public osg::View::Slave::UpdateSlaveCallback
{
public:
    explicit ProjectCameraCallback(const std::weak_ptr<OSGViewController> &controller)
        : m_controller(controller)
    {}
    void updateSlave(osg::View &, osg::View::Slave &) override
    {
        if (auto controller = m_controller.lock())
            controller->updateProjectCanvas();
    }

private:
    std::weak_ptr<OSGViewController> m_controller;
};

QString viewControllerSizeText(const QSizeF &size) { return plat::format("{%.0f, %.0f}", size.width(), size.height()); }

QString expandTilde(const QString &path)
{
    return path.startsWith(QLatin1Char('~')) ? QDir::homePath() + path.mid(1) : path;
}

} // namespace

// --- Construction -----------------------------------------------------------

std::shared_ptr<OSGViewController> OSGViewController::initWithProjectScene(const std::shared_ptr<OSGBasicScene> &scene,
                                                                           plat::ErrorPtr *error)
{
    auto controller = std::make_shared<OSGViewController>(ConstructionKey());
    if (!controller->setUp(scene, error))
        return nullptr;
    return controller;
}

OSGViewController::OSGViewController(ConstructionKey) {}

OSGViewController::~OSGViewController()
{
    OSGHostView *view = m_hostView.data();
    if (view && QThread::currentThread() != view->thread()) {
        // Let go on another thread: the widget is cleaned up on its own.
        if (!view->parent())
            view->deleteLater();
        return;
    }
    cleanUp();
    if (m_hostView && !m_hostView->parent())
        delete m_hostView.data();
}

bool OSGViewController::setUp(const std::shared_ptr<OSGBasicScene> &scene, plat::ErrorPtr *error)
{
    // The view is a widget: made on the main thread only.
    if (!QCoreApplication::instance() || QThread::currentThread() != QCoreApplication::instance()->thread()) {
        ErrorDomain::setError(error, "The scene view can only be made on the main thread");
        return false;
    }
    // 1. The view, from the application's interface.
    NibNameTable table;
    table.topLevelObjects = QList<QObject *>();
    OSGHostView *view = nullptr;
    try {
        if (NibRegistry::loadNibFile(kSceneViewNibName, table)) {
            for (QObject *object : *table.topLevelObjects) {
                if (!view)
                    view = dynamic_cast<OSGHostView *>(object);
            }
        }
    } catch (const std::exception &exception) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Error loading the primary view: %@",
               QString::fromUtf8(exception.what()));
        throw;
    }
    if (!view) {
        for (QObject *object : *table.topLevelObjects)
            delete object;
        ErrorDomain::setError(
            error, "Cant find OSGSceneView in app, do you have one? Requirement:\nThat the OSGSceneView.xib exist in "
                   "the main app.\nThis is because the actual NSOpenGLView derived class used may exist only in the "
                   "app, not in the QLXSharedEditing framework");
        return false;
    }
    m_hostView = view;
    // 2. The scene and its project.
    if (!scene)
        throw plat::Exception(QStringLiteral("BadProject"),
                              QStringLiteral("Cannot setup a view controller with a nil projectScene"));
    const std::shared_ptr<Project> project = scene->project();
    if (!project)
        throw plat::Exception(QStringLiteral("BadProject"),
                              QStringLiteral("Cannot setup a view controller with a nil project"));
    // 3.-4.
    m_projectScene = scene;
    m_project = project;
    m_adjustVerticalHeight = false;
    m_cameraAnimationPathCallback = new PanZoomAnimationPathCallback(project);
    m_sceneNodeFactory = OSGSceneNodeFactory::nodeFactory();
    osg::DisplaySettings::instance()->setMinimumNumStencilBits(8);

    // 5. The viewer, drawn by the host view. It is attached before the
    // controller's lock is taken: a frame holds the renderer's lock, then
    // the scene's graph lock, then this controller's.
    osg::ref_ptr<osgViewer::Viewer> viewer = new osgViewer::Viewer;
    viewer->setLightingMode(osg::View::NO_LIGHT);
    viewer->setCameraManipulator(nullptr);
    viewer->setKeyEventSetsDone(0);
    view->attachToViewer(viewer.get());
    {
        std::lock_guard lock(m_lock);
        m_mainView = viewer;
        m_mainView->getCamera()->setName(kMainCameraName);

        // 6. The background projection around the project container.
        osg::ref_ptr<osg::Group> container = m_sceneNodeFactory->createProjectContainer(canvasPoints());
        osg::ref_ptr<osg::MatrixTransform> absolute = new osg::MatrixTransform;
        absolute->setReferenceFrame(osg::Transform::ABSOLUTE_RF);
        absolute->setMatrix(osg::Matrixd::identity());
        absolute->addChild(container.get());
        m_bgProjection = new osg::Projection;
        m_bgProjection->setNodeMask(static_cast<unsigned int>(k_QLX_ProjectBackgound));
        osg::StateSet *state = m_bgProjection->getOrCreateStateSet();
        state->setRenderBinDetails(-10, "RenderBin");
        state->setMode(GL_DEPTH_TEST, osg::StateAttribute::OFF);
        m_bgProjection->addChild(absolute.get());
    }
    // 7.
    makeSceneCameraActiveCamera();
    view->setOSGViewer(m_mainView.get());
    view->registerOSGOpenGLSlave(shared_from_this());
    view->setOsgViewController(weak_from_this());
    ObjectDeallocationManager::trackObject(shared_from_this());
    // 8.
    plat::ErrorPtr cameraError;
    if (!recreateCameras(QStringLiteral("init"), &cameraError)) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Error setting up cameras: %@",
               cameraError ? cameraError->localizedDescription() : QString());
        plat::fail(error, cameraError);
        return false;
    }
    std::lock_guard lock(m_lock);
    m_lastProjectCanvasSize = canvasSize();
    return true;
}

void OSGViewController::cleanUp()
{
    if (m_cleanedUp)
        return;
    m_cleanedUp = true;
    m_project.reset();
    if (OSGHostView *view = m_hostView.data()) {
        view->deregisterOSGOpenGLSlave(this);
        view->setSceneViewDelegate({});
    }
    showScene(nullptr);
    if (OSGHostView *view = m_hostView.data()) {
        view->cleanUp();
        if (m_autoCleanupHostView) {
            view->setParent(nullptr);
            delete view;
        }
    }
}

OSGViewController::FrameLocks OSGViewController::lockForFrame() const
{
    FrameLocks locks;
    if (const auto scene = projectScene())
        locks.graph = std::unique_lock(scene->graphLock());
    locks.controller = std::unique_lock(m_lock);
    return locks;
}

// --- Host view and viewer -------------------------------------------------------

OSGHostView *OSGViewController::hostView() const
{
    std::lock_guard lock(m_lock);
    return m_hostView.data();
}

std::shared_ptr<OSGOpenGLContextMaster> OSGViewController::openGLMaster()
{
    OSGHostView *view = hostView();
    if (!view)
        throw plat::Exception(QStringLiteral("NoHostView"),
                              QStringLiteral("Can't return the OpenGL Master, no hostview"));
    // The view lives as long as its controller.
    return std::shared_ptr<OSGOpenGLContextMaster>(shared_from_this(), static_cast<OSGOpenGLContextMaster *>(view));
}

void OSGViewController::setIgnoreEvents(bool ignore)
{
    std::lock_guard lock(m_lock);
    if (m_hostView)
        m_hostView->setIgnoreEvents(ignore);
}

void OSGViewController::addMultiSelectionPicker(osgGA::GUIEventHandler *picker)
{
    std::lock_guard lock(m_lock);
    if (m_mainView && picker)
        m_mainView->addEventHandler(picker);
}

void OSGViewController::flagsChangedFromProjectWindowController(QInputEvent *event)
{
    if (OSGHostView *view = hostView())
        view->flagsChangedFromProjectWindowController(event);
}

void OSGViewController::computeFixedAspectRatioScalingFlag()
{
    if (OSGHostView *view = hostView())
        view->computeFixedAspectRatioScalingFlag();
}

bool OSGViewController::ignoreEvents() const
{
    std::lock_guard lock(m_lock);
    return m_hostView && m_hostView->ignoreEvents();
}

bool OSGViewController::offline() const
{
    std::lock_guard lock(m_lock);
    return m_hostView && m_hostView->offline();
}

void OSGViewController::setOffline(bool offline)
{
    // The host view switches its renderer under the renderer's lock, which
    // a frame holds before this controller's: not under this lock.
    QPointer<OSGHostView> view;
    {
        std::lock_guard lock(m_lock);
        view = m_hostView;
    }
    if (!view || offline == view->offline())
        return;
    view->setOffline(offline);
    {
        std::lock_guard lock(m_lock);
        updateMainCameraCullingLocked();
    }
    if (!offline) {
        const QWidget *superview = view->parentWidget();
        if (superview) {
            const double scale = superview->devicePixelRatioF();
            view->resize(QSizeF(superview->width() * scale, superview->height() * scale));
        }
    }
}

osg::Camera *OSGViewController::camera() const
{
    std::lock_guard lock(m_lock);
    return m_mainView ? m_mainView->getCamera() : nullptr;
}

osg::View *OSGViewController::mainView() const
{
    std::lock_guard lock(m_lock);
    return m_mainView.get();
}

void OSGViewController::openGLContextMasterIsBeingReleased(OSGOpenGLContextMaster &) { resetOSGState(); }

double OSGViewController::fieldOfView() const { return Project::fieldOfView(); }

std::shared_ptr<ZephroSize> OSGViewController::canvasSize() const
{
    const auto owner = project();
    return owner ? owner->projectCanvasSize() : nullptr;
}

std::shared_ptr<ZephroRect> OSGViewController::cropRect() const
{
    const auto owner = project();
    return owner ? owner->cropRect() : nullptr;
}

QSizeF OSGViewController::canvasPoints() const
{
    const auto size = canvasSize();
    return size ? size->sizeForGeometryUse() : QSizeF();
}

QSizeF OSGViewController::canvasPixels() const
{
    const auto size = canvasSize();
    return size ? size->sizeForTextureUse() : QSizeF();
}

// --- Cameras ------------------------------------------------------------------------

bool OSGViewController::recreateCameras(const QString &reason, plat::ErrorPtr *error)
{
    std::lock_guard lock(m_lock);
    if (!m_mainView)
        return !ErrorDomain::setError(error, "Cannot create cameras without a viewer");
    if (m_fboRenderCamera)
        cleanupCamerasLocked();
    const QSizeF canvas = canvasPixels();
    const int canvasWidth = static_cast<int>(canvas.width());
    const int canvasHeight = static_cast<int>(canvas.height());
    osg::Camera *mainCamera = m_mainView->getCamera();

    m_fboTex = new osg::Texture2D;
    m_fboTex->setTextureSize(canvasWidth, canvasHeight);
    m_fboTex->setInternalFormat(GL_RGBA);
    // Stored in the byte order frames are read back in (and not as a sized
    // RGBA8 texture), so reading the canvas is a plain copy.
    m_fboTex->setSourceFormat(GL_BGRA);
    m_fboTex->setSourceType(GL_UNSIGNED_INT_8_8_8_8_REV);
    m_fboTex->setFilter(osg::Texture::MIN_FILTER, osg::Texture::LINEAR);
    m_fboTex->setFilter(osg::Texture::MAG_FILTER, osg::Texture::LINEAR);

    osg::ref_ptr<osg::Camera> fbo = new osg::Camera;
    fbo->setName("FBO Render Camera");
    fbo->setRenderOrder(osg::Camera::POST_RENDER, 0);
    fbo->setRenderTargetImplementation(osg::Camera::FRAME_BUFFER_OBJECT);
    fbo->attach(osg::Camera::COLOR_BUFFER, m_fboTex.get(), 0, 0, false, 0, 0);
    fbo->setViewport(0, 0, canvasWidth, canvasHeight);
    fbo->setGraphicsContext(mainCamera->getGraphicsContext());
    // Colour alone: the scene never tests depth (off at its root, switched
    // on nowhere) and only the editor's selection handles use the stencil,
    // which an encode clears before it draws here. The software renderer
    // fills plain textured draws on its fast path only for such a target.
    fbo->setImplicitBufferAttachmentMask(0, 0);
    fbo->setClearMask(GL_COLOR_BUFFER_BIT);
    fbo->setClearColor(osg::Vec4f(0.0f, 0.0f, 0.0f, 1.0f));
    // A picture that covers the canvas opaque, drawn first, is copied over
    // it without the canvas being cleared first.
    TexelAlignedSampling::leaveOutClearsBeforeFullCopies(*fbo);
    fbo->setCullMask(kFBOCullMask);
    fbo->getOrCreateStateSet()->addUniform(new osg::Uniform(kUseAlphaOffCanvasUniform, false),
                                           osg::StateAttribute::ON | osg::StateAttribute::OVERRIDE);
    // Nothing outside the canvas reaches this target, so the item shaders
    // are built without the off-canvas dimming instead of branching past it.
    fbo->getOrCreateStateSet()->setDefine(kCanvasOnlyDefine, osg::StateAttribute::ON | osg::StateAttribute::OVERRIDE);
    fbo->setNodeMask(0);
    m_mainView->addSlave(fbo.get(), osg::Matrixd::identity(), osg::Matrixd::identity(), true);
    m_mainView->getSlave(m_mainView->getNumSlaves() - 1)._updateSlaveCallback = new ProjectCameraCallback(
        weak_from_this());
    m_fboRenderCamera = fbo;

    const std::shared_ptr<ZephroRect> encoding = encodingRect();
    const QSizeF encodingPixels = encoding ? encoding->sizeInPixels() : QSizeF();
    m_lastSetupCropSize = encoding;
    m_setupCameras = true;

    osg::ref_ptr<OSGPostRenderCamera> post = new OSGPostRenderCamera(project(), false);
    m_postRender = post;
    if (!post->setupCamera(m_fboTex.get(), encodingPixels, mainCamera, false, error))
        return false;
    post->addCameraAsSlaveOf(m_mainView.get());
    post->attachWriteImageCallback(false);
    QLXLogInArea(kLoggingOSGCamera, kQLXLogFlagInfo, kQLXLogAsync,
                 "Recreated main & post render camera, %@, main vp: %dx%d, enc sz: %dx%d", reason, canvasWidth,
                 canvasHeight, static_cast<int>(encodingPixels.width()), static_cast<int>(encodingPixels.height()));
    return true;
}

void OSGViewController::cleanupCameras()
{
    std::lock_guard lock(m_lock);
    cleanupCamerasLocked();
}

void OSGViewController::updateMainCameraCullingLocked()
{
    osg::Camera *main = m_mainView ? m_mainView->getCamera() : nullptr;
    if (!main)
        return;
    const bool offscreenPathOnly = m_hostView && m_hostView->offline() && m_fboRenderCamera
                                   && m_fboRenderCamera->getNodeMask() != 0;
    if (offscreenPathOnly) {
        if (!m_mainCameraCullMask)
            m_mainCameraCullMask = main->getCullMask();
        if (!m_mainCameraClearMask)
            m_mainCameraClearMask = main->getClearMask();
        main->setCullMask(0u);
        main->setClearMask(0u);
    } else {
        if (m_mainCameraCullMask)
            main->setCullMask(*m_mainCameraCullMask);
        if (m_mainCameraClearMask)
            main->setClearMask(*m_mainCameraClearMask);
        m_mainCameraCullMask.reset();
        m_mainCameraClearMask.reset();
    }
}

bool OSGViewController::postPassCopiesTheCanvasLocked() const
{
    const auto encoding = encodingRect();
    osg::Texture *target = m_postRender ? m_postRender->targetTexture() : nullptr;
    if (!encoding || !m_fboTex || !target)
        return false;
    const int width = m_fboTex->getTextureWidth();
    const int height = m_fboTex->getTextureHeight();
    const QSizeF output = encoding->sizeInPixels();
    if (width <= 0 || height <= 0 || static_cast<int>(output.width()) != width
        || static_cast<int>(output.height()) != height || target->getTextureWidth() != width
        || target->getTextureHeight() != height)
        return false;
    // The crop's edges, in canvas pixels, on the canvas's own (within a
    // thousandth of a pixel: the post pass would sample the same texels).
    const osg::Vec4f edges = croppedCanvasSizeNormalized();
    const auto at = [](float edge, float expected, int pixels) {
        return std::fabs((edge - expected) * static_cast<float>(pixels)) < 1e-3f;
    };
    return at(edges[0], -0.5f, width) && at(edges[1], 0.5f, width) && at(edges[2], -0.5f, height)
           && at(edges[3], 0.5f, height);
}

void OSGViewController::updateReadPathLocked()
{
    osg::Camera *post = m_postRender ? m_postRender->camera() : nullptr;
    WriteImageDrawCallback *writer = m_postRender ? m_postRender->writeCallback() : nullptr;
    const bool visible = m_fboRenderCamera && m_fboRenderCamera->getNodeMask() != 0;
    const bool direct = visible && post && writer && postPassCopiesTheCanvasLocked();
    if (post)
        post->setNodeMask(visible && !direct ? kVisibleMask : 0u);
    if (!m_fboRenderCamera)
        return;
    if (!direct) {
        if (m_canvasRead) {
            m_fboRenderCamera->setPostDrawCallback(nullptr);
            m_canvasRead = nullptr;
        }
        return;
    }
    if (!m_canvasRead || m_canvasRead->writer() != writer) {
        m_canvasRead = new SourceTextureReadCallback(writer, m_fboTex.get());
        m_fboRenderCamera->setPostDrawCallback(m_canvasRead.get());
    }
}

void OSGViewController::cleanupCamerasLocked()
{
    std::vector<osg::ref_ptr<osg::Referenced>> retired;
    if (m_fboRenderCamera) {
        removeCameraFromMainView(m_fboRenderCamera.get());
        m_fboRenderCamera->setPostDrawCallback(nullptr);
        m_canvasRead = nullptr;
        m_fboRenderCamera->detach(osg::Camera::COLOR_BUFFER);
        // Out of the context's camera list now, between frames: a frame
        // walks that list.
        m_fboRenderCamera->setGraphicsContext(nullptr);
        retired.emplace_back(m_fboRenderCamera.get());
        m_fboRenderCamera = nullptr;
    }
    if (m_postRender) {
        removeCameraFromMainView(m_postRender->camera());
        m_postRender->cleanupCameras();
        retired.emplace_back(m_postRender.get());
        m_postRender = nullptr;
    }
    updateMainCameraCullingLocked();
    // The post camera's read-back deletes its pack buffers in the renderer's
    // context, which a thread drawing a frame holds while it waits for this
    // lock: the old cameras are let go later, on the main loop, holding
    // nothing. Through the main queue rather than a Qt event: a posted event
    // the loop never delivered (a rebuild just before the program ends) is
    // destroyed inside Qt's clean-up under a lock that taking the context
    // (which moves it to this thread) waits for; the main queue lets its
    // undelivered blocks go when the application object goes, outside it.
    if (QCoreApplication::instance() && !retired.empty())
        plat::DispatchQueue::main()->async([retired = std::move(retired)]() mutable { retired.clear(); });
}

void OSGViewController::removeCameraFromMainView(osg::Camera *camera)
{
    std::lock_guard lock(m_lock);
    if (!m_mainView || !camera)
        return;
    const unsigned int index = m_mainView->findSlaveIndexForCamera(camera);
    if (index < m_mainView->getNumSlaves())
        m_mainView->removeSlave(index);
}

void OSGViewController::setupOrRecreateOpenGLResources()
{
    std::lock_guard lock(m_lock);
    if (m_fboRenderCamera && m_postRender)
        return;
    plat::ErrorPtr error;
    if (!recreateCameras(QStringLiteral("OpenGL reset"), &error))
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Unable to recreate the scene cameras: %@",
               error ? error->localizedDescription() : QString());
    if (osg::Camera *main = camera())
        main->setRenderingCache(nullptr);
}

void OSGViewController::resetOSGState()
{
    {
        // The scene graph is traversed: its lock first.
        const FrameLocks locks = lockForFrame();
        osg::Camera *main = camera();
        osg::GraphicsContext *context = main ? main->getGraphicsContext() : nullptr;
        osg::State *state = context ? context->getState() : nullptr;
        if (state && m_mainView && m_mainView->getSceneData())
            m_mainView->getSceneData()->releaseGLObjects(state);
        cleanupCamerasLocked();
    }
    if (OSGHostView *view = hostView()) {
        // The view's context is current (it is being released): the
        // renderer's own state is forgotten by the view's release.
        QPointer<OSGHostView> target(view);
        QMetaObject::invokeMethod(
            view,
            [target] {
                if (target)
                    target->update();
            },
            Qt::QueuedConnection);
    }
}

bool OSGViewController::fboIsVisible() const
{
    std::lock_guard lock(m_lock);
    return m_fboRenderCamera && m_fboRenderCamera->getNodeMask() != 0;
}

void OSGViewController::setFBOVisibility(bool visible)
{
    std::lock_guard lock(m_lock);
    if (visible == fboIsVisible() || !m_fboRenderCamera)
        return;
    m_fboRenderCamera->setNodeMask(visible ? kVisibleMask : 0u);
    updateReadPathLocked();
    updateMainCameraCullingLocked();
    if (m_hostView) {
        QPointer<OSGHostView> target(m_hostView);
        QMetaObject::invokeMethod(
            m_hostView.data(),
            [target] {
                if (target)
                    target->update();
            },
            Qt::AutoConnection);
    }
}

void OSGViewController::showScene(osg::Node *root)
{
    std::lock_guard lock(m_lock);
    if (m_bgProjection) {
        const osg::Node::ParentList parents = m_bgProjection->getParents();
        for (osg::Group *parent : parents)
            parent->removeChild(m_bgProjection.get());
    }
    if (!m_mainView)
        return;
    if (auto *group = root ? root->asGroup() : nullptr; group && m_bgProjection)
        group->addChild(m_bgProjection.get());
    m_mainView->setSceneData(root);
    m_mainView->getCamera()->setName(kSceneCameraName);
}

void OSGViewController::makeSceneCameraActiveCamera()
{
    std::lock_guard lock(m_lock);
    if (m_mainView)
        ActiveCamera::defaultAC().setActiveCamera(m_mainView->getCamera());
}

osg::Texture2D *OSGViewController::get_fboTex() const
{
    std::lock_guard lock(m_lock);
    return m_fboTex.get();
}

osg::Texture *OSGViewController::get_fboPostTex() const
{
    std::lock_guard lock(m_lock);
    return m_postRender ? m_postRender->targetTexture() : nullptr;
}

osg::Camera *OSGViewController::fboRenderCamera() const
{
    std::lock_guard lock(m_lock);
    return m_fboRenderCamera.get();
}

osg::Projection *OSGViewController::backgroundProjection() const
{
    std::lock_guard lock(m_lock);
    return m_bgProjection.get();
}

osg::ref_ptr<OSGPostRenderCamera> OSGViewController::postRenderCamera() const
{
    std::lock_guard lock(m_lock);
    return m_postRender;
}

QSizeF OSGViewController::textureSize(const osg::Texture *texture)
{
    if (!texture)
        return QSizeF();
    return QSizeF(texture->getTextureWidth(), texture->getTextureHeight());
}

QString OSGViewController::encoderGeometrySummary() const
{
    std::lock_guard lock(m_lock);
    osg::Texture *postTexture = m_postRender ? m_postRender->targetTexture() : nullptr;
    if (!m_fboTex || !postTexture)
        return QStringLiteral("No _fboTex && _fboPostTex");
    QString cameraLine;
    if (osg::Camera *post = m_postRender->camera()) {
        double left = 0, right = 0, bottom = 0, top = 0, zNear = 0, zFar = 0;
        post->getProjectionMatrixAsOrtho(left, right, bottom, top, zNear, zFar);
        const osg::Vec4f pixels = m_postRender->edgesConvertedToEncodedCanvasPixels(croppedCanvasSizeNormalized());
        const auto encoding = encodingRect();
        cameraLine = plat::format("_fboPostCamera Projection: l:%.3f, r:%.3f, b:%.3f, t:%.3f. In pixels: l:%.0f, "
                                  "r:%.0f, b:%.0f, t:%.0f, Encoder Rect: %@",
                                  left, right, bottom, top, double(pixels[0]), double(pixels[1]), double(pixels[2]),
                                  double(pixels[3]), encoding ? encoding->description() : QString());
    }
    return plat::format("_tex: %@, _postTex: %@, %@", viewControllerSizeText(textureSize(m_fboTex.get())),
                        viewControllerSizeText(textureSize(postTexture)), cameraLine);
}

void OSGViewController::dumpSceneGraph(const QString &path)
{
    std::lock_guard lock(m_lock);
    if (!m_mainView)
        return;
    const auto writeNode = [](osg::Node *node, const QString &file) {
        if (!node)
            return;
        if (osgDB::writeNodeFile(*node, expandTilde(file).toStdString()))
            QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Wrote node %p to disk as %@", static_cast<const void *>(node), file);
    };
    if (osg::Node *scene = m_mainView->getSceneData()) {
        if (osgDB::writeNodeFile(*scene, expandTilde(path).toStdString()))
            QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Wrote %p to disk as %@", static_cast<const void *>(scene), path);
    }
    writeNode(m_mainView->getCamera(), QStringLiteral("~/Desktop/osgcamera.osg"));
    writeNode(m_mainView->getCamera(), QStringLiteral("~/Desktop/osgcamera.dot"));
    if (fboIsVisible()) {
        writeNode(m_fboRenderCamera.get(), QStringLiteral("~/Desktop/fboRenderCamera.osg"));
        writeNode(m_postRender ? m_postRender->camera() : nullptr, QStringLiteral("~/Desktop/fboPostRenderCamera.osg"));
    }
}

// --- Pan and zoom ---------------------------------------------------------------

void OSGViewController::setupCameraCallbackWithProject()
{
    std::lock_guard lock(m_lock);
    osg::Camera *main = m_mainView ? m_mainView->getCamera() : nullptr;
    if (!m_cameraAnimationPathCallback || !main)
        return;
    m_cameraAnimationPathCallback->setDefaultProjection(static_cast<float>(m_defaultFovy),
                                                        static_cast<float>(m_defaultAR));
    if (osg::Callback *existing = main->getUpdateCallback())
        existing->addNestedCallback(m_cameraAnimationPathCallback.get());
    else
        main->setUpdateCallback(m_cameraAnimationPathCallback.get());
}

void OSGViewController::disablePanZoomAnimations()
{
    std::lock_guard lock(m_lock);
    if (m_cameraAnimationPathCallback)
        m_cameraAnimationPathCallback->setDisabled(true);
}

void OSGViewController::reconstructPanZoomAnimations()
{
    {
        std::lock_guard lock(m_lock);
        if (m_cameraAnimationPathCallback) {
            m_cameraAnimationPathCallback->setDisabled(false);
            m_cameraAnimationPathCallback->setNeedsRebuild(true);
        }
    }
    RedrawQueue::defaultRedrawQueue()->queueRedrawNotificationWithReason(
        RedrawReason::reasonWithFlags(kRedrawRenderOSGScene, __func__, __FILE__, __LINE__));
}

PanZoomAnimationPathCallback *OSGViewController::cameraAnimationPathCallback() const
{
    std::lock_guard lock(m_lock);
    return m_cameraAnimationPathCallback.get();
}

void OSGViewController::editPanZoomWithPositionAndScale(const std::shared_ptr<PositionAndScale> &value)
{
    {
        std::lock_guard lock(m_lock);
        const bool same = m_positionAndScaleCurrentlyBeingEdited && value
                          && m_positionAndScaleCurrentlyBeingEdited->isEqual(value.get())
                          && m_previousPOSInstance == value;
        if (same || !value)
            return;
        QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Setting new base POS: %@", value->description());
        m_originalPositionAndScaleCopy = value->copy();
        m_positionAndScaleCurrentlyBeingEdited = value;
        m_previousPOSInstance = value;
    }
    RedrawQueue::defaultRedrawQueue()->queueRedrawNotificationWithReason(
        RedrawReason::reasonWithFlags(kRedrawRenderOSGScene, __func__, __FILE__, __LINE__));
}

void OSGViewController::endEditingOfPanZoom()
{
    std::lock_guard lock(m_lock);
    m_previousPOSInstance = nullptr;
}

void OSGViewController::cancelContextUI()
{
    if (OSGHostView *view = hostView())
        view->stopPixelOffsetDragMode();
}

std::shared_ptr<PositionAndScale> OSGViewController::positionAndScaleCurrentlyBeingEdited() const
{
    std::lock_guard lock(m_lock);
    return m_positionAndScaleCurrentlyBeingEdited;
}

std::shared_ptr<PositionAndScale> OSGViewController::originalPositionAndScaleCopy() const
{
    std::lock_guard lock(m_lock);
    return m_originalPositionAndScaleCopy;
}

void OSGViewController::startEditingPanZoom(const std::weak_ptr<PanZoomEditingDelegate> &delegate)
{
    OSGHostView *view = hostView();
    if (!view)
        return;
    {
        std::lock_guard lock(m_lock);
        m_panZoomDelegate = delegate;
    }
    const std::weak_ptr<OSGViewController> weakSelf = weak_from_this();
    view->startPixelOffsetDragMode([weakSelf](int phase, const QPointF &start, const QPointF &current) {
        if (const auto self = weakSelf.lock())
            self->panZoomDrag(phase, start, current);
    });
}

void OSGViewController::panZoomDrag(int phase, const QPointF &start, const QPointF &current)
{
    std::shared_ptr<PanZoomEditingDelegate> delegate;
    {
        std::lock_guard lock(m_lock);
        delegate = m_panZoomDelegate.lock();
    }
    if (phase == 0) {
        if (delegate)
            delegate->panZoomDragBegin();
        return;
    }
    if (phase == 2) {
        if (delegate)
            delegate->panZoomDragEnd();
        std::lock_guard lock(m_lock);
        if (m_positionAndScaleCurrentlyBeingEdited)
            m_originalPositionAndScaleCopy = m_positionAndScaleCurrentlyBeingEdited->copy();
        return;
    }
    std::shared_ptr<PositionAndScale> edited;
    float dx = 0.0f, dy = 0.0f;
    {
        std::lock_guard lock(m_lock);
        edited = m_positionAndScaleCurrentlyBeingEdited;
        osg::Camera *main = camera();
        const osg::Viewport *viewport = main ? main->getViewport() : nullptr;
        if (!edited || !m_originalPositionAndScaleCopy || !viewport || viewport->width() <= 0
            || viewport->height() <= 0)
            return;
        const double inverseScale = 1.0 / edited->scale();
        const double g = std::tan(m_defaultFovy * M_PI / 180.0 * 0.5);
        dx = static_cast<float>(static_cast<float>(start.x() - current.x()) * (m_defaultAR * g * 2.0 * inverseScale)
                                / viewport->width());
        // Qt's window coordinates grow downwards: a drag up is a positive
        // offset, as it is in y-up coordinates.
        dy = static_cast<float>(static_cast<float>(current.y() - start.y()) * (2.0 * g * inverseScale)
                                / viewport->height());
        edited->setPosition(m_originalPositionAndScaleCopy->position() + QPointF(dx, dy));
    }
    QLXLog(kQLXLogFlagVerbose, kQLXLogAsync, "Offset: %2.4fx%2.4f, Changing POS: %@", double(dx), double(dy),
           edited->description());
    if (delegate)
        delegate->panZoomDragPositionChanged();
}
