// How the project scene presents itself (the black cover and its fade, the
// check of the cameras' render targets when going on or off line, a few
// pass-through commands) and its encoding preparation.
#include "QLXSharedEditing/Source/OSG/OSGProjectScene.h"
#include "QLXSharedEditing/Source/OSG/Picking/MultipleSelectionPicker.h"

#include "QLXSharedEditing/Source/Encoding/SegmentEncodingRenderTracker.h"
#include "QLXSharedEditing/Source/Mapping/UserInterfaceState.h"
#include "QLXSharedEditing/Source/OSG/Draggers/SnappingManager.h"
#include "QLXSharedEditing/Source/OSG/Draggers/TranslateScalePlaneDragger.h"
#include "QLXSharedEditing/Source/OSG/HUD/HUD.h"
#include "QLXSharedEditing/Source/OSG/Media Items/BaseOSGMediaItem.h"
#include "QLXSharedEditing/Source/OSG/Media Items/OSGAVPlayerMediaItem.h"
#include "QLXSharedEditing/Source/OSG/OSGHostView.h"
#include "QLXSharedEditing/Source/OSG/OSGViewController.h"
#include "QLXSharedEditing/Source/PropertyAnimation/PresentationPropertyAnimator.h"
#include "QLXSharedEditing/Source/PropertyAnimation/PresentationPropertyAnimatorNotifications.h"
#include "QLXSharedEditing/Source/PropertyAnimation/PropertyAnimationContext.h"
#include "QLXSharedEditing/Source/PropertyAnimation/PropertyAnimationTransaction.h"

#include "QLXSharedModern/Error/ErrorDomain.h"

#include "QLXShared/Source/Foundation/Serializer.h"

#include <osg/BlendFunc>
#include <osg/Camera>
#include <osg/Geometry>

#include <cmath>
#include <cstdio>

const char *const OSGProjectScene::kSceneCoverName = "initial scene cover";

namespace {

constexpr int kSegmentPassedEnd = 4;

// Hands the fade's steps to the scene, which it holds weakly (a transaction
// holds its observers until it ends).
class ProjectSceneFadeObserver : public PresentationPropertyAnimatorNotifications
{
public:
    explicit ProjectSceneFadeObserver(std::weak_ptr<OSGProjectScene> scene)
        : m_scene(std::move(scene))
    {}
    void presentationAnimatorAnimatedValueChanged(
        const std::shared_ptr<PresentationPropertyAnimator> &animator) override
    {
        if (const auto scene = m_scene.lock(); scene && animator)
            scene->presentationAnimatorAnimatedValueChanged(animator->lastInterpolatedValue());
    }
    void presentationAnimatorCompleted(const std::shared_ptr<PresentationPropertyAnimator> &) override
    {
        if (const auto scene = m_scene.lock())
            scene->presentationAnimatorCompleted();
    }

private:
    std::weak_ptr<OSGProjectScene> m_scene;
};

} // namespace

// --- Cover ---------------------------------------------------------------------------

void OSGProjectScene::createSceneCover()
{
    std::lock_guard lock(graphLock());
    osg::Group *root = getSceneRoot();
    if (m_sceneCoverCreated || m_sceneCover || !root)
        return;
    m_sceneCoverCreated = true;
    m_sceneCover = new osg::Geode;
    root->addChild(m_sceneCover.get());
    osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
    osg::ref_ptr<osg::Vec3Array> vertices = new osg::Vec3Array;
    vertices->push_back(osg::Vec3(-2500, 1000, -2500));
    vertices->push_back(osg::Vec3(2500, 1000, -2500));
    vertices->push_back(osg::Vec3(2500, 1000, 2500));
    vertices->push_back(osg::Vec3(-2500, 1000, 2500));
    geometry->setVertexArray(vertices.get());
    osg::ref_ptr<osg::Vec4Array> colours = new osg::Vec4Array;
    colours->push_back(osg::Vec4(0, 0, 0, 1));
    geometry->setColorArray(colours.get(), osg::Array::BIND_OVERALL);
    geometry->addPrimitiveSet(new osg::DrawArrays(osg::PrimitiveSet::QUADS, 0, 4));
    geometry->setDataVariance(osg::Object::DYNAMIC);
    geometry->setUseDisplayList(false);
    m_sceneCover->addDrawable(geometry.get());
    m_sceneCover->setName(kSceneCoverName);
    osg::StateSet *state = m_sceneCover->getOrCreateStateSet();
    state->setMode(GL_DEPTH_TEST, osg::StateAttribute::OFF);
    state->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
    state->setMode(GL_BLEND, osg::StateAttribute::ON);
    state->setAttributeAndModes(new osg::BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA), osg::StateAttribute::ON);
    state->setRenderingHint(osg::StateSet::TRANSPARENT_BIN);
    state->setRenderBinDetails(200, "RenderBin", osg::StateSet::USE_RENDERBIN_DETAILS);
}

bool OSGProjectScene::sceneCoverVisible() const
{
    std::lock_guard lock(graphLock());
    const osg::Group *root = getSceneRoot();
    return root && m_sceneCover && root->containsNode(m_sceneCover.get());
}

void OSGProjectScene::removeSceneCover()
{
    std::lock_guard lock(graphLock());
    // A scene made visible before its first root was built never gets a
    // cover.
    m_sceneCoverCreated = true;
    if (!m_sceneCover)
        return;
    for (osg::Group *parent : m_sceneCover->getParents())
        parent->removeChild(m_sceneCover.get());
    m_sceneCover = nullptr;
}

void OSGProjectScene::setSceneAlpha(float alpha)
{
    const float clamped = std::isnan(alpha) ? 1.0f : std::clamp(alpha, 0.0f, 1.0f);
    std::lock_guard lock(graphLock());
    if (!m_sceneCover || m_sceneCover->getNumDrawables() == 0)
        return;
    auto *geometry = dynamic_cast<osg::Geometry *>(m_sceneCover->getDrawable(0));
    auto *colours = geometry ? dynamic_cast<osg::Vec4Array *>(geometry->getColorArray()) : nullptr;
    if (!colours || colours->empty())
        return;
    (*colours)[0] = osg::Vec4(0, 0, 0, 1.0f - clamped);
    colours->dirty();
}

osg::Vec4f OSGProjectScene::sceneCoverColour() const
{
    std::lock_guard lock(graphLock());
    const auto *geometry = m_sceneCover && m_sceneCover->getNumDrawables()
                               ? dynamic_cast<const osg::Geometry *>(m_sceneCover->getDrawable(0))
                               : nullptr;
    const auto *colours = geometry ? dynamic_cast<const osg::Vec4Array *>(geometry->getColorArray()) : nullptr;
    return colours && !colours->empty() ? (*colours)[0] : osg::Vec4f(-1, -1, -1, -1);
}

void OSGProjectScene::makeOSGViewVisibleInstantly()
{
    setSceneAlpha(1.0f);
    const auto controller = osgViewController();
    if (OSGHostView *host = controller ? controller->hostView() : nullptr)
        host->setAlphaValue(1.0);
    removeSceneCover();
}

void OSGProjectScene::makeOSGViewVisible()
{
    const std::weak_ptr<OSGProjectScene> weakSelf = std::static_pointer_cast<OSGProjectScene>(shared_from_this());
    Serializer::dispatchOnMainIfRequired([weakSelf] {
        const auto scene = weakSelf.lock();
        if (!scene)
            return;
        const std::shared_ptr<PropertyAnimationContext> context = PropertyAnimationContext::current();
        const std::shared_ptr<PropertyAnimationTransaction> fade = context->beginTransactionWithDuration(1.0);
        if (!fade) {
            // Animations are switched off: shown at once.
            scene->makeOSGViewVisibleInstantly();
            return;
        }
        fade->addAnimationOn(QStringLiteral("sceneAlpha"), QStringLiteral("sceneAlpha"), QVariant(0.0), QVariant(1.0));
        fade->addNotificationObserver(std::make_shared<ProjectSceneFadeObserver>(weakSelf));
        if (context->currentTransaction() == fade)
            context->commitExistingTranscation();
        else
            fade->start();
        scene->setAlphaOnOSGHostView(1.0);
    });
}

void OSGProjectScene::presentationAnimatorAnimatedValueChanged(const QVariant &lastInterpolatedValue)
{
    bool number = false;
    const double value = lastInterpolatedValue.toDouble(&number);
    if (!number)
        return;
    setSceneAlpha(float(value));
    if (OSGHostView *host = scenePresentationView())
        host->setNeedsDisplay();
}

void OSGProjectScene::presentationAnimatorCompleted() { removeSceneCover(); }

void OSGProjectScene::changeCamera(int change)
{
    if (const auto controller = osgViewController())
        controller->changeCamera(change);
}

void OSGProjectScene::dumpSceneGraph(const QString &path)
{
    if (const auto controller = osgViewController())
        controller->dumpSceneGraph(path);
}

void OSGProjectScene::toggleFBOVisibility()
{
    if (const auto controller = osgViewController())
        controller->toggleFBOVisibility();
}

void OSGProjectScene::displaysWereReconfigured(QScreen *screen)
{
    kickOffProjectResize();
    if (OSGHostView *host = scenePresentationView())
        host->queueRendererChange(true, screen);
}

void OSGProjectScene::setContinuousRepaint(bool repaint)
{
    if (OSGHostView *host = scenePresentationView())
        host->setContinuousRepaint(repaint);
}

void OSGProjectScene::reconstructRootScene()
{
    OSGBasicScene::reconstructRootScene();
    osg::ref_ptr<SnappingManager> madeSnapping;
    {
        std::lock_guard lock(graphLock());
        osg::Group *root = getSceneRoot();
        if (!root)
            return;
        // A new root (the canvas changed) keeps a cover that is still up.
        if (m_sceneCover && !root->containsNode(m_sceneCover.get()))
            root->addChild(m_sceneCover.get());
        createSceneCover();
        // The overlay, the picker and the snapping are made once per scene.
        std::shared_ptr<HUD> overlay;
        {
            std::lock_guard fields(m_playbackMutex);
            if (!m_hud) {
                const auto controller = osgViewController();
                if (osg::Camera *camera = controller ? controller->camera() : nullptr)
                    m_hud = HUD::hudWithCamera(camera);
            }
            overlay = m_hud;
        }
        const auto controller = osgViewController();
        // The picker joins the view's event handlers once the view is there.
        if (controller && !m_multipleSelectionPicker) {
            const auto self = std::static_pointer_cast<OSGProjectScene>(shared_from_this());
            osg::ref_ptr<MultipleSelectionPicker> picker = new MultipleSelectionPicker(self);
            controller->addMultiSelectionPicker(picker.get());
            if (overlay)
                overlay->addChild(picker->lassoGeode());
            m_multipleSelectionPicker = picker;
        }
        if (controller && overlay && !getSnappingManager()) {
            madeSnapping = new SnappingManager;
            madeSnapping->setCamera(controller->camera());
            madeSnapping->setupWithProjectScene(shared_from_this(), controller->hostView());
            if (osg::Group *guides = madeSnapping->overlayGraph())
                overlay->addChild(guides);
            std::lock_guard fields(m_playbackMutex);
            m_snappingManager = madeSnapping;
        }
        if (overlay)
            setHUDsAttached(!offline());
    }
    // Items made before the manager snap with it too (the segment-map queue
    // comes before the graph lock).
    if (madeSnapping) {
        for (const OSGMediaItemPtr &item : safeCopyOfItems()) {
            const auto base = std::dynamic_pointer_cast<BaseOSGMediaItem>(item);
            if (auto *handles = base ? dynamic_cast<TranslateScalePlaneDragger *>(base->getDragger()) : nullptr)
                handles->setSnappingManager(madeSnapping.get());
        }
    }
}

MultipleSelectionPicker *OSGProjectScene::multipleSelectionPicker() const
{
    return static_cast<MultipleSelectionPicker *>(m_multipleSelectionPicker.get());
}

// --- Cameras -------------------------------------------------------------------------

bool OSGProjectScene::setOffline(bool offline, plat::ErrorPtr *error)
{
    if (!OSGBasicScene::setOffline(offline, error))
        return false;
    setHUDsAttached(!offline);
    const auto controller = osgViewController();
    osg::Camera *camera = controller ? controller->camera() : nullptr;
    if (!camera)
        return true;
    const int required = offline ? osg::Camera::FRAME_BUFFER_OBJECT : osg::Camera::FRAME_BUFFER;
    plat::ErrorPtr checkError;
    if (checkAllCamerasFrom(camera, required, &checkError))
        return true;
    for (int i = 0; i < 3; ++i)
        std::fputs("*****************\n", stderr);
    std::fprintf(stderr, "BAD - at least one camera is setup with incorrect RTT: %s\n",
                 checkError ? qPrintable(checkError->localizedDescription()) : "(null)");
    if (error)
        *error = checkError;
    return false;
}

bool OSGProjectScene::checkAllCamerasFrom(osg::Group *group, int mustHaveTarget, plat::ErrorPtr *error) const
{
    if (!group)
        return true;
    for (unsigned i = 0; i < group->getNumChildren(); ++i) {
        osg::Node *child = group->getChild(i);
        if (auto *camera = dynamic_cast<osg::Camera *>(child)) {
            const int target = camera->getRenderTargetImplementation();
            const QString name = QString::fromStdString(camera->getName());
            const bool excused = mustHaveTarget == osg::Camera::FRAME_BUFFER
                                 && camerasIsKnownToBeInFRAME_BUFFER_OBJECT(name);
            if (target != mustHaveTarget && !excused) {
                ErrorDomain::setError(error, "Expected %@, camera has %@. Camera '%@' has different RTT implementation",
                                      stringForCameraType(mustHaveTarget), stringForCameraType(target), name);
                return false;
            }
        }
        if (auto *childGroup = child ? child->asGroup() : nullptr) {
            if (!checkAllCamerasFrom(childGroup, mustHaveTarget, error))
                return false;
        }
    }
    return true;
}

bool OSGProjectScene::camerasIsKnownToBeInFRAME_BUFFER_OBJECT(const QString &cameraName)
{
    return cameraName.contains(QStringLiteral("Shadow Camera"));
}

QString OSGProjectScene::stringForCameraType(int type)
{
    switch (type) {
    case 0: return QStringLiteral("Camera::FRAME_BUFFER_OBJECT");
    case 1: return QStringLiteral("Camera::PIXEL_BUFFER_RTT");
    case 2: return QStringLiteral("Camera::PIXEL_BUFFER");
    case 3: return QStringLiteral("Camera::FRAME_BUFFER");
    case 4: return QStringLiteral("Camera::SEPERATE_WINDOW");
    default: return QStringLiteral("Unknown");
    }
}

// --- Pass-through ----------------------------------------------------------------------

OSGMediaItemPtr OSGProjectScene::renderableObjectAtIndex(unsigned index) const
{
    const ItemList items = safeCopyOfItems();
    return index < items.size() ? items[index] : nullptr;
}

double OSGProjectScene::averageFPS() const
{
    const auto controller = osgViewController();
    OSGHostView *host = controller ? controller->hostView() : nullptr;
    return host ? host->averageFPS() : 0.0;
}

void OSGProjectScene::syncAndRedoZOrder()
{
    const std::weak_ptr<OSGProjectScene> weakSelf = std::static_pointer_cast<OSGProjectScene>(shared_from_this());
    Serializer::asyncOnMain([weakSelf] {
        const auto scene = weakSelf.lock();
        if (!scene || scene->m_projectCleanedUp)
            return;
        scene->setSortInZOrderNextPass(true);
        scene->synchronizeWithOpenSceneGraphThenCall([weakSelf] {
            if (const auto s = weakSelf.lock())
                s->setForceRedrawOnMainThreadIfRequired();
        });
    });
}

// --- Encoding ----------------------------------------------------------------------------

bool OSGProjectScene::prepareForEncoding(const plat::MediaTime &start, const QSizeF &sizeInPixels,
                                         plat::ErrorPtr *error)
{
    const bool wasEncoding = encoding();
    const bool prepared = OSGBasicScene::prepareForEncoding(start, sizeInPixels, error);
    if (wasEncoding || !prepared)
        return prepared;
    const std::shared_ptr<SegmentEncodingRenderTracker> tracker = SegmentEncodingRenderTracker::trackerWithProject(
        project());
    const std::weak_ptr<OSGProjectScene> weakSelf = std::static_pointer_cast<OSGProjectScene>(shared_from_this());
    tracker->setHandler([weakSelf](const std::shared_ptr<BasicSegment> &segment, int state) {
        const auto scene = weakSelf.lock();
        if (!scene || state != kSegmentPassedEnd)
            return;
        // Called on the segment-map queue (after items were added): the map
        // is read directly there.
        const auto item = std::dynamic_pointer_cast<OSGAVPlayerMediaItem>(scene->_findOSGMediaItemForSegment(segment));
        if (const AVFPlayerPtr player = item ? item->player() : nullptr)
            player->finishedEncoding(true);
    });
    {
        std::lock_guard lock(m_playbackMutex);
        m_segmentRenderTracking = tracker;
    }
    if (!prepareAllPlayersForEncoding(start, error)) {
        // Not encoding after all: the players, the tracker and the view go
        // back, and a later preparation runs in full.
        encodingCompleted();
        return false;
    }
    scrubToTimeQLXPlayerLayers(start);
    return prepared;
}

void OSGProjectScene::encodingCompleted()
{
    if (encoding()) {
        {
            std::lock_guard lock(m_playbackMutex);
            m_segmentRenderTracking.reset();
        }
        finishedEncodingOnAllPlayers();
    }
    OSGBasicScene::encodingCompleted();
}

std::shared_ptr<SegmentEncodingRenderTracker> OSGProjectScene::segmentRenderTracking() const
{
    std::lock_guard lock(m_playbackMutex);
    return m_segmentRenderTracking;
}

void OSGProjectScene::_syncAfterOSGItemsAddedToGraph()
{
    OSGBasicScene::_syncAfterOSGItemsAddedToGraph();
    const std::shared_ptr<SegmentEncodingRenderTracker> tracker = segmentRenderTracking();
    const auto state = uiState();
    if (tracker && state)
        tracker->trackTime(state->playheadPosition());
}

void OSGProjectScene::_removeMappingFor(const OSGMediaItemPtr &item)
{
    OSGBasicScene::_removeMappingFor(item);
    returnPlayersToPlayerFactory({item});
}
