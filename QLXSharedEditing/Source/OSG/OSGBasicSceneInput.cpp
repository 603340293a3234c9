// The scene's side towards its host view (redraws, display changes, arrow-key
// nudges, events of other windows) and its reactions to changes of the
// project, the user-interface state and its segments.
#include "QLXSharedEditing/Source/OSG/OSGBasicScene.h"

#include "QLXSharedEditing/Source/Mapping/UserInterfaceState.h"
#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/Model/KeypressSegment.h"
#include "QLXSharedEditing/Source/Model/ScreencastSegment.h"
#include "QLXSharedEditing/Source/OSG/OSGSceneNodeFactory.h"
#include "QLXSharedEditing/Source/OSG/OSGViewController.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueue.h"
#include "QLXSharedEditing/Source/OSG/Media Items/OSGBasicTransitionItem.h"
#include "QLXSharedEditing/Source/OSG/OSGHostView.h"
#include "QLXSharedEditing/Source/UI/KeyModifiers.h"

#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"

#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Display/ScreenList.h"

#include <QtGui/QScreen>

OSGProjectSceneFeedback::~OSGProjectSceneFeedback() = default;

void OSGBasicScene::setOsgProjectSceneFeedback(const std::weak_ptr<OSGProjectSceneFeedback> &feedback)
{
    std::lock_guard lock(m_fieldMutex);
    m_feedback = feedback;
}

std::shared_ptr<OSGProjectSceneFeedback> OSGBasicScene::osgProjectSceneFeedback() const
{
    std::lock_guard lock(m_fieldMutex);
    return m_feedback.lock();
}

void OSGBasicScene::setPreventOpenGLModification(bool prevent)
{
    m_preventOpenGLModification = prevent;
    if (OSGHostView *host = scenePresentationView())
        host->setPreventOpenGLModification(prevent);
}

void OSGBasicScene::redrawCompleted()
{
    m_requiresRepaint = false;
    if (const auto feedback = osgProjectSceneFeedback())
        feedback->osgProjectSceneRedrawCompleted();
}

void OSGBasicScene::backingStoreChangedToScreen(QScreen *screen)
{
    plat::ScreenPtr display;
    if (screen) {
        for (const plat::ScreenPtr &candidate : plat::ScreenList::shared().current()->screens()) {
            if (candidate && candidate->name == screen->name())
                display = candidate;
        }
    }
    if (!display)
        display = plat::ScreenList::shared().mainScreen();
    setCurrentDisplay(display);
    QLXLogInArea(kLoggingColourCorrection, kQLXLogFlagInfo, kQLXLogAsync, "Scene changed it's display to %@",
                 display ? display->displayName : QStringLiteral("(null)"));
    if (const auto feedback = osgProjectSceneFeedback())
        feedback->osgHostViewScreenChanged();
    openGLStateHasBeenReinitialized(display);
    setRequiresRepaint(true);
}

void OSGBasicScene::openGLStateHasBeenReinitialized(const plat::ScreenPtr &screen)
{
    sendScaleChangeToOSGItems(screen ? screen->backingScaleFactor : 1.0);
}

void OSGBasicScene::sendScaleChangeToOSGItems(double backingScaleFactor)
{
    m_screenScaleAtStartup = backingScaleFactor;
    for (const OSGMediaItemPtr &item : safeCopyOfItems())
        item->openGLStateHasBeenReinitialized(backingScaleFactor);
}

int OSGBasicScene::movementAmount() { return KeyModifiers::isShiftBeingHeld() ? 10 : 1; }

void OSGBasicScene::moveSelectedObjectsLeft()
{
    if (const auto owner = project())
        owner->moveSelectedObjectsLeft(movementAmount());
}

void OSGBasicScene::moveSelectedObjectsRight()
{
    if (const auto owner = project())
        owner->moveSelectedObjectsRight(movementAmount());
}

void OSGBasicScene::moveSelectedObjectsUp()
{
    if (const auto owner = project())
        owner->moveSelectedObjectsUp(movementAmount());
}

void OSGBasicScene::moveSelectedObjectsDown()
{
    if (const auto owner = project())
        owner->moveSelectedObjectsDown(movementAmount());
}

void OSGBasicScene::handleEventMethod(const QString &method, QWidget *fromWindow, QInputEvent *event)
{
    if (OSGHostView *host = scenePresentationView())
        host->handleEventMethod(method, fromWindow, event);
}

OSGHostView *OSGBasicScene::scenePresentationView() const
{
    const auto controller = osgViewController();
    return controller ? controller->hostView() : nullptr;
}

void OSGBasicScene::kickOffProjectResize()
{
    const auto owner = project();
    const auto canvas = owner ? owner->projectCanvasSize() : nullptr;
    QLXLogInArea(kLoggingOSGSynchronization, kQLXLogFlagInfo, kQLXLogAsync, "Project canvas size updated to %@",
                 canvas ? canvas->description() : QStringLiteral("(null)"));
    if (canvas)
        setCanvasGeometrySize(canvas->sizeForGeometryUse());
    if (const auto controller = osgViewController())
        controller->resizeWithCurrentSize();
}

void OSGBasicScene::setCanvasGeometrySize(const QSizeF &size)
{
    const auto factory = sceneNodeFactory();
    {
        std::lock_guard lock(m_graphMutex);
        if (!m_sceneRoot || !factory)
            return;
        factory->resizeProjectCanvas(m_sceneRoot.get(), size);
    }
    RedrawQueue::defaultRedrawQueue()->queueRedrawNotificationWithReason(
        RedrawReason::reasonWithFlags(kRedrawRenderOSGScene, __func__, __FILE__, __LINE__));
}

osg::ref_ptr<osg::Node> OSGBasicScene::transitionNodeForItem(const OSGMediaItemPtr &item) const
{
    if (!item)
        return nullptr;
    const auto screencast = std::dynamic_pointer_cast<ScreencastSegment>(item->segment());
    if (!screencast)
        return item->mediaItemRootNode();
    osg::ref_ptr<osg::Group> group = new osg::Group;
    group->addChild(item->mediaItemRootNode());
    if (const auto keys = screencast->keypressSegment()) {
        if (const OSGMediaItemPtr keyItem = findOSGMediaItemForSegment(keys))
            group->addChild(keyItem->mediaItemRootNode());
    }
    return group;
}

void OSGBasicScene::setAlphaOnOSGHostView(double alpha)
{
    if (OSGHostView *host = scenePresentationView())
        host->setAlphaValue(alpha);
}

bool OSGBasicScene::recreateCameras(plat::ErrorPtr *error)
{
    const auto controller = osgViewController();
    return controller && controller->recreateCameras(QStringLiteral("scene force"), error);
}

void OSGBasicScene::userInterfaceStateChanged(const QString &keyPath)
{
    if (keyPath == QStringLiteral("requiresRepaint")) {
        if (!m_encoding)
            setForceRedrawOnMainThreadIfRequired();
    } else if (keyPath == kUseColourCorrection) {
        const std::weak_ptr<OSGBasicScene> weakSelf = weak_from_this();
        Serializer::dispatchOnMainIfRequired([weakSelf] {
            const auto scene = weakSelf.lock();
            if (OSGHostView *host = scene ? scene->scenePresentationView() : nullptr)
                host->queueRendererChange(true, host->screen());
        });
    }
}

void OSGBasicScene::observeValueForKeyPath(const QString &keyPath, Project &project, const plat::KeyValueChange &)
{
    if (keyPath == QStringLiteral("projectCanvasSize"))
        kickOffProjectResize();
    else if (keyPath == QStringLiteral("cropRect"))
        setOutsideOfCanvasUniform(project.cropRect());
    if (keyPath == QStringLiteral("recordedScreenBackingScale"))
        QLXLogInArea(kLoggingOSGSynchronization, kQLXLogFlagInfo, kQLXLogAsync, "Backing scale changed - force resync");
    // Transitions draw at the canvas size: on a new size every transition
    // item makes its textures again (it only takes note here; its next frame
    // does the work). The items are listed on the segment-map queue, never
    // waited for here.
    if (keyPath != QStringLiteral("projectCanvasSize") || !m_segmentMapQueue)
        return;
    const std::weak_ptr<OSGBasicScene> weakSelf = weak_from_this();
    m_segmentMapQueue->async([weakSelf] {
        const OSGBasicScenePtr scene = weakSelf.lock();
        if (!scene || scene->m_mapCleared)
            return;
        for (const auto &entry : scene->m_transitionItems)
            entry.second->projectCavasSizeChanged();
    });
}

void OSGBasicScene::observeValueForKeyPathOfObject(const QString &keyPath, const std::shared_ptr<void> &,
                                                   const plat::KeyValueChange &change)
{
    if (!dynamic_cast<BasicSegment *>(change.object))
        return;
    if (keyPath == QStringLiteral("zOrder")) {
        const std::weak_ptr<OSGBasicScene> weakSelf = weak_from_this();
        Serializer::dispatchOnMainIfRequired([weakSelf] {
            if (const auto scene = weakSelf.lock()) {
                scene->projectZOrderChanged();
                scene->synchronizeWithOpenSceneGraph();
            }
        });
    } else if (keyPath == QStringLiteral("selected")) {
        if (const auto controller = osgViewController())
            controller->computeFixedAspectRatioScalingFlag();
    }
}
