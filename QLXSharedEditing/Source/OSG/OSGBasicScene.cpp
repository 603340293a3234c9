// Construction, scene roots and tear-down of the scene.
#include "QLXSharedEditing/Source/OSG/OSGBasicScene.h"

#include "QLXSharedEditing/Source/Mapping/UserInterfaceState.h"
#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/OSG/Callbacks/AnimationTimelineUpdateCallback.h"
#include "QLXSharedEditing/Source/OSG/OSGHostView.h"
#include "QLXSharedEditing/Source/OSG/OSGOpenGLContextMaster.h"
#include "QLXSharedEditing/Source/OSG/OSGSceneNodeFactory.h"
#include "QLXSharedEditing/Source/OSG/OSGViewController.h"
#include "QLXSharedEditing/Source/OSG/PointerToNSObject.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueue.h"

#include "QLXSharedModern/Animation/AnimationTimeline.h"
#include "QLXSharedModern/ObjectDeallocation/ObjectDeallocationManager.h"
#include "QLXSharedModern/ZephroGeometry/ZephroRect.h"
#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"

#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <osg/BlendFunc>
#include <osg/StateSet>
#include <osg/Uniform>

const QString OSGBasicScene::kSegmentMapQueueName = QStringLiteral("com.qlx.avf.segment.mapping");

namespace {

const char *const kUseAlphaOffCanvasUniform = "useAlphaOffCanvas";
const char *const kCanvasScreenSizeUniform = "canvasScreenSize";
const char *const kCropScreenSizeUniform = "cropScreenSize";

// Depth test off, premultiplied blending on.
void basicSceneSetUpRootState(osg::Group &root)
{
    osg::StateSet *state = root.getOrCreateStateSet();
    state->setMode(GL_DEPTH_TEST, osg::StateAttribute::OFF);
    state->setAttributeAndModes(new osg::BlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA), osg::StateAttribute::ON);
}

} // namespace

OSGBasicScene::OSGBasicScene(ConstructionKey) {}

OSGBasicScene::~OSGBasicScene()
{
    // The weak registrations (group, project properties) drop out by
    // themselves; what is held by address is removed here.
    RedrawQueue::defaultRedrawQueue()->deregisterObserver(this);
    std::vector<plat::ObservationToken> tokens;
    {
        std::lock_guard lock(m_fieldMutex);
        tokens.swap(m_notificationTokens);
    }
    for (plat::ObservationToken &token : tokens)
        plat::NotificationCenter::removeObserver(token);
    if (m_observingUIState) {
        const std::shared_ptr<Project> owner = m_project.lock();
        if (const std::shared_ptr<UserInterfaceState> state = owner ? owner->uiState() : nullptr)
            state->removeObjectAsObserverOfProperties(this);
    }
    if (m_segmentMapQueue) {
        m_segmentMapQueue->serialize([this] {
            for (const auto &entry : m_observedItems)
                entry.second->removeObserver(this);
            m_observedItems.clear();
            for (const SegmentPtr &segment : m_segmentsBeingListenedTo)
                segment->removeObserver(this);
            m_segmentsBeingListenedTo.clear();
            m_listenedSegments.clear();
            m_segmentLayerMap.clear();
            m_transitionItems.clear();
            m_itemsByRootNode.clear();
        });
    }
}

void OSGBasicScene::setUpWithProject(const std::shared_ptr<Project> &project, const plat::ScreenPtr &targetDisplay,
                                     plat::ErrorPtr *error)
{
    m_preventOpenGLModification = false;
    m_multipleSelectionAppliesToSingleItem = false;
    m_customItemFactory = OSGCustomItemFactory::factory();

    m_currentDisplay = targetDisplay;
    m_screenScaleAtStartup = targetDisplay ? targetDisplay->backingScaleFactor : 1.0;
    m_project = project;

    m_lastSynchronizedSceneSize = ZephroSize::sizeWithPixels(QSizeF(0, 0), 1.0);
    m_yetToSynchronize = true;
    m_lastSynchronizationTime = plat::MediaTime::zero();
    m_sortInZOrderNextPass = true;
    m_segmentMapQueue = Serializer::serializerWithQueueName(kSegmentMapQueueName);

    m_sceneRoot = new osg::Group;
    m_mediaItemsRoot = new osg::MatrixTransform;
    m_animationTimeline = std::make_shared<AnimationTimeline>();
    osg::ref_ptr<osg::Callback> timelineCallback = new AnimationTimelineUpdateCallback(m_animationTimeline);
    if (osg::Callback *existing = m_mediaItemsRoot->getUpdateCallback())
        existing->addNestedCallback(timelineCallback.get());
    else
        m_mediaItemsRoot->setUpdateCallback(timelineCallback.get());
    m_mediaItemsRoot->setUserData(new PointerToNSObject(m_animationTimeline));

    m_sceneNodeFactory = OSGSceneNodeFactory::nodeFactory();
    m_synchroLeftBufferDuration = plat::MediaTime::makeWithSeconds(3.0, 100);
    m_synchroRightBufferDuration = plat::MediaTime::makeWithSeconds(1.0, 100);

    // The view: a failure is reported through *error only; the scene works
    // on without one.
    if (project) {
        std::shared_ptr<OSGViewController> controller = OSGViewController::initWithProjectScene(shared_from_this(),
                                                                                                error);
        if (controller) {
            controller->setupCameraCallbackWithProject();
            if (OSGHostView *host = controller->hostView())
                host->setSceneViewDelegate(std::static_pointer_cast<OSGSceneViewDelegate>(shared_from_this()));
            std::lock_guard lock(m_fieldMutex);
            m_viewController = std::move(controller);
        }
    }

    ObjectDeallocationManager::trackObject(shared_from_this());

    if (project) {
        const std::weak_ptr<OSGBasicScene> weakSelf = weak_from_this();
        plat::ObservationToken token = plat::NotificationCenter::defaultCenter().addObserver(
            kProjectZOrderChanged, plat::NotificationObject(project), [weakSelf](const plat::Notification &) {
                if (const OSGBasicScenePtr scene = weakSelf.lock())
                    scene->projectZOrderChanged();
            });
        std::lock_guard lock(m_fieldMutex);
        m_notificationTokens.push_back(std::move(token));
    }
    m_sortInZOrderNextPass = true;

    if (project) {
        project->addMediaGroupObserver(shared_from_this());
        project->addProjectPropertiesObserver(shared_from_this());
        if (const std::shared_ptr<UserInterfaceState> state = project->uiState()) {
            const std::weak_ptr<OSGBasicScene> weakSelf = weak_from_this();
            state->addObjectAsObserverOfProperties(this, [weakSelf](const plat::KeyValueChange &change) {
                if (const OSGBasicScenePtr scene = weakSelf.lock())
                    scene->userInterfaceStateChanged(change.keyPath);
            });
            m_observingUIState = true;
        }
    }
    RedrawQueue::defaultRedrawQueue()->registerObserver(shared_from_this(), kRedrawAll);

    constructScene();
}

void OSGBasicScene::constructScene()
{
    const std::shared_ptr<Project> owner = project();
    if (!owner)
        plat::Exception::raise(QStringLiteral("NoProject"), "Cannot setup layers - no project set");
    const std::shared_ptr<ZephroSize> canvas = owner->projectCanvasSize();
    if (!canvas || canvas->isEmpty())
        plat::Exception::raise(QStringLiteral("NoOutputSize"), "There is no video output size set on the project");
}

void OSGBasicScene::cleanUp()
{
    RedrawQueue::defaultRedrawQueue()->deregisterObserver(this);
    std::vector<plat::ObservationToken> tokens;
    {
        std::lock_guard lock(m_fieldMutex);
        tokens.swap(m_notificationTokens);
    }
    for (plat::ObservationToken &token : tokens)
        plat::NotificationCenter::removeObserver(token);

    const std::shared_ptr<Project> owner = project();
    if (owner) {
        owner->removeMediaGroupObserver(shared_from_this());
        owner->removeProjectPropertiesObserver(this);
        if (m_observingUIState) {
            if (const std::shared_ptr<UserInterfaceState> state = owner->uiState())
                state->removeObjectAsObserverOfProperties(this);
            m_observingUIState = false;
        }
    }
    m_segmentMapQueue->serialize([this] {
        for (const auto &entry : m_observedItems)
            entry.second->removeObserver(this);
        m_observedItems.clear();
        for (const SegmentPtr &segment : m_segmentsBeingListenedTo)
            segment->removeObserver(this);
        m_segmentsBeingListenedTo.clear();
        m_listenedSegments.clear();
        m_segmentLayerMap.clear();
        m_transitionItems.clear();
        m_itemsByRootNode.clear();
        m_mapCleared = true;
    });
    std::shared_ptr<OSGViewController> controller;
    {
        std::lock_guard lock(m_fieldMutex);
        controller = std::move(m_viewController);
    }
    if (controller) {
        // Its view is a widget: cleaned up (and let go) on the main thread.
        Serializer::dispatchOnMainIfRequired([controller]() mutable {
            controller->cleanUp();
            controller.reset();
        });
    }
    m_project.reset();
    {
        std::lock_guard lock(m_fieldMutex);
        m_sceneNodeFactory.reset();
    }
    m_cleanedUp = true;
}

osg::Group *OSGBasicScene::getSceneRoot() const
{
    std::lock_guard lock(m_graphMutex);
    return m_sceneRoot.get();
}

osg::MatrixTransform *OSGBasicScene::getMediaItemsRoot() const
{
    std::lock_guard lock(m_graphMutex);
    return m_mediaItemsRoot.get();
}

std::shared_ptr<OSGOpenGLContextMaster> OSGBasicScene::openGLMaster() const
{
    const std::shared_ptr<OSGViewController> controller = osgViewController();
    return controller ? controller->openGLMaster() : nullptr;
}

std::shared_ptr<OSGViewController> OSGBasicScene::osgViewController() const
{
    std::lock_guard lock(m_fieldMutex);
    return m_viewController;
}

void OSGBasicScene::hostViewWasResized(const QSizeF &size)
{
    if (m_preventOpenGLModification || !getSceneRoot())
        return;
    bool hasState = false;
    {
        std::lock_guard lock(m_graphMutex);
        hasState = m_sceneRoot && m_sceneRoot->getStateSet();
    }
    const std::shared_ptr<Project> owner = project();
    if (hasState) {
        setOutsideOfCanvasUniform(owner ? owner->cropRect() : nullptr);
        return;
    }
    const std::weak_ptr<OSGBasicScene> weakSelf = weak_from_this();
    Serializer::asyncDelayedOnMainAfter(1.0f, [weakSelf, size] {
        if (const OSGBasicScenePtr scene = weakSelf.lock())
            scene->hostViewWasResized(size);
    });
}

void OSGBasicScene::reconstructRootScene()
{
    const std::shared_ptr<Project> owner = project();
    const std::shared_ptr<OSGViewController> controller = osgViewController();
    {
        std::lock_guard lock(m_graphMutex);
        m_sceneRoot = new osg::Group;
        basicSceneSetUpRootState(*m_sceneRoot);
        if (controller)
            controller->makeSceneCameraActiveCamera();
        if (!m_mediaItemsRoot)
            return;
        m_sceneRoot->addChild(m_mediaItemsRoot.get());
        if (controller)
            controller->clearBackgrounAndStencilAndTurnOffBlending();
    }
    const std::shared_ptr<ZephroRect> crop = owner ? owner->cropRect() : nullptr;
    setOutsideOfCanvasUniform(crop);
    {
        std::lock_guard lock(m_graphMutex);
        osg::StateSet *state = m_sceneRoot->getOrCreateStateSet();
        osg::ref_ptr<osg::Uniform> useAlpha = new osg::Uniform(kUseAlphaOffCanvasUniform, true);
        state->addUniform(useAlpha.get(), osg::StateAttribute::ON);
    }
    QLXLogInArea(kLoggingOSGSynchronization, kQLXLogFlagInfo, kQLXLogAsync, "Reconstructing scene with uniform: %@",
                 crop ? crop->description() : QStringLiteral("(null)"));
}

void OSGBasicScene::setOutsideOfCanvasUniform(const std::shared_ptr<ZephroRect> &cropRect)
{
    {
        std::lock_guard lock(m_graphMutex);
        osg::StateSet *state = m_sceneRoot ? m_sceneRoot->getStateSet() : nullptr;
        if (!state)
            return;
        // The window positions of the canvas and the crop come from the
        // scene's view; a scene without a view draws no window, so both
        // stay at the zero rectangle.
        osg::Vec4f canvasInWindow(0.0f, 0.0f, 0.0f, 0.0f);
        osg::Vec4f cropInWindow(0.0f, 0.0f, 0.0f, 0.0f);
        const std::shared_ptr<Project> owner = project();
        if (const std::shared_ptr<OSGViewController> controller = osgViewController()) {
            if (const auto initial = owner ? owner->initialCanvasSize() : nullptr)
                canvasInWindow = controller->croppedCanvasSizeInWindowPixels(*initial, true, false, false);
            if (cropRect)
                cropInWindow = controller->croppedCanvasSizeInWindowPixels(*cropRect, true, false, false);
        }
        state->getOrCreateUniform(kCanvasScreenSizeUniform, osg::Uniform::FLOAT_VEC4)->set(canvasInWindow);
        state->getOrCreateUniform(kCropScreenSizeUniform, osg::Uniform::FLOAT_VEC4)->set(cropInWindow);
    }
    QLXLogInArea(kLoggingOSGOpenGL, kQLXLogFlagVerbose, kQLXLogAsync, "Canvas Outside Uniform updated to: %@",
                 cropRect ? cropRect->description() : QStringLiteral("(null)"));
    RedrawQueue::defaultRedrawQueue()->queueRedrawNotificationWithReason(
        RedrawReason::reasonWithFlags(kRedrawRenderOSGScene, __func__, __FILE__, __LINE__));
}

osg::Vec4f OSGBasicScene::outsideOfCanvasUniformSize() const
{
    std::lock_guard lock(m_graphMutex);
    osg::Vec4f value(0.0f, 0.0f, 0.0f, 0.0f);
    const osg::StateSet *state = m_sceneRoot ? m_sceneRoot->getStateSet() : nullptr;
    if (const osg::Uniform *uniform = state ? state->getUniform(kCanvasScreenSizeUniform) : nullptr)
        uniform->get(value);
    return value;
}

void OSGBasicScene::reconstructSceneContainer()
{
    reconstructRootScene();
    if (const std::shared_ptr<OSGViewController> controller = osgViewController()) {
        std::lock_guard graph(m_graphMutex);
        controller->setupOriginalCameraViewMatrix();
        controller->showScene(m_sceneRoot.get());
        if (controller->offline() != m_offline) {
            // The view's context is switched on the main thread.
            const bool offline = m_offline;
            Serializer::dispatchOnMainIfRequired([controller, offline] { controller->setOffline(offline); });
        }
    }
    const std::shared_ptr<Project> owner = project();
    std::lock_guard lock(m_fieldMutex);
    m_lastSynchronizedSceneSize = owner ? owner->projectCanvasSize() : nullptr;
}

std::shared_ptr<OSGSceneNodeFactory> OSGBasicScene::sceneNodeFactory() const
{
    std::lock_guard lock(m_fieldMutex);
    return m_sceneNodeFactory;
}

plat::ScreenPtr OSGBasicScene::currentDisplay() const
{
    std::lock_guard lock(m_fieldMutex);
    return m_currentDisplay;
}

void OSGBasicScene::setCurrentDisplay(const plat::ScreenPtr &display)
{
    std::lock_guard lock(m_fieldMutex);
    m_currentDisplay = display;
}

std::shared_ptr<ZephroSize> OSGBasicScene::lastSynchronizedSceneSize() const
{
    std::lock_guard lock(m_fieldMutex);
    return m_lastSynchronizedSceneSize;
}

plat::MediaTime OSGBasicScene::lastSynchronizationTime() const
{
    std::lock_guard lock(m_fieldMutex);
    return m_lastSynchronizationTime;
}

bool OSGBasicScene::requiresRepaint() const
{
    if (m_preventOpenGLModification)
        return false;
    bool required = m_requiresRepaint;
    for (const OSGMediaItemPtr &item : safeCopyOfItems())
        required = item->requiresRepaint() || required;
    return required;
}

void OSGBasicScene::setRequiresRepaint(bool required)
{
    if (!m_preventOpenGLModification)
        m_requiresRepaint = required;
}

void OSGBasicScene::redrawQueueNotification(const RedrawReasonPtr &) {}

bool OSGBasicScene::colourCorrectionEnabled() const
{
    const std::shared_ptr<Project> owner = project();
    const std::shared_ptr<UserInterfaceState> state = owner ? owner->uiState() : nullptr;
    return !state || state->useColourCorrection();
}

QStringList OSGBasicScene::redrawObserverClassNames() const { return {QStringLiteral("OSGBasicScene")}; }

void OSGBasicScene::projectZOrderChanged()
{
    m_sortInZOrderNextPass = true;
    setForceRedrawOnMainThreadIfRequired();
}

QStringList OSGBasicScene::observableKeyPathsForMediaItems()
{
    return {kOSGMediaItemRequiresRepaint, kOSGMediaItemRequestingSceneRedisplay};
}

QStringList OSGBasicScene::observableKeyPathsForSegmentItems() const
{
    return {QStringLiteral("zOrder"), QStringLiteral("selected"), QStringLiteral("asset")};
}
