// The project scene's editing modes: a new object where the user clicks,
// setting the crop area with a temporary crop item, adjusting a pan/zoom
// animation by dragging the canvas, and the alignment grid; also the
// reactions to timeline drags.
#include "QLXSharedEditing/Source/OSG/OSGProjectScene.h"

#include "QLXSharedEditing/Source/Model/CropAreaSegment.h"
#include "QLXSharedEditing/Source/Model/GroupSegment.h"
#include "QLXSharedEditing/Source/Model/ShapeSegment.h"
#include "QLXSharedEditing/Source/OSG/Draggers/ShapeCreateDragger.h"
#include "QLXSharedEditing/Source/OSG/Draggers/SnappingManager.h"
#include "QLXSharedEditing/Source/OSG/Draggers/TranslateScalePlaneDragger.h"
#include "QLXSharedEditing/Source/OSG/HUD/HUD.h"
#include "QLXSharedEditing/Source/OSG/Media Items/BaseOSGMediaItem.h"
#include "QLXSharedEditing/Source/OSG/Media Items/OSGAVPlayerMediaItem.h"
#include "QLXSharedEditing/Source/OSG/Media Items/OSGShapeMediaItem.h"
#include "QLXSharedEditing/Source/OSG/Media Items/ShapeCreationDraggerCallbacks.h"
#include "QLXSharedEditing/Source/OSG/OSGHostView.h"
#include "QLXSharedEditing/Source/OSG/Picking/MultipleSelectionPicker.h"
#include "QLXSharedEditing/Source/OSG/OSGViewController.h"

#include "QLXSharedModern/Vector/QLXVector3.h"
#include "QLXSharedModern/ZephroGeometry/ZephroRect.h"

#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/HostClock.h"

#include <osg/Viewport>
#include <osgManipulator/Dragger>

#include <cstdio>

namespace {

constexpr int kSceneGridSpacing = 250;

double sceneEditingNow() { return plat::HostClock::toSeconds(plat::HostClock::now()); }

} // namespace

PanZoomSlideFeedback::~PanZoomSlideFeedback() = default;

// --- Object creation ---------------------------------------------------------------

void OSGProjectScene::prepareToCreateNewObject(ObjectCreationHandler handler)
{
    m_objectCreationHandler = std::move(handler);
}

bool OSGProjectScene::isSceneInCreationMode() const { return bool(m_objectCreationHandler); }

bool OSGProjectScene::useTwoAxisDraggerForClickAndDragCreation(const SegmentPtr &segment)
{
    const auto shape = std::dynamic_pointer_cast<ShapeSegment>(segment);
    return !(shape && (shape->shapeType() == 0 || shape->shapeType() == 1));
}

osg::Vec3f OSGProjectScene::canvasPointAtViewLocation(const QPointF &location) const
{
    const auto controller = osgViewController();
    osg::Camera *camera = controller ? controller->camera() : nullptr;
    if (!camera || !camera->getViewport())
        return osg::Vec3f(0, 0, 0);
    const osg::Matrixd m = camera->getViewMatrix() * camera->getProjectionMatrix()
                           * camera->getViewport()->computeWindowMatrix();
    const osg::Matrixd inverse = osg::Matrixd::inverse(m);
    const osg::Vec3f nearPoint = osg::Vec3d(location.x(), location.y(), 0.0) * inverse;
    const osg::Vec3f farPoint = osg::Vec3d(location.x(), location.y(), 1.0) * inverse;
    osg::Vec3f direction = farPoint - nearPoint;
    if (direction.length() > 0.0f)
        direction.normalize();
    const float denominator = -(direction * osg::Vec3f(0, 1, 0));
    if (denominator == 0.0f)
        return osg::Vec3f(nearPoint.x(), 0.0f, nearPoint.z());
    const float s = nearPoint.y() / denominator;
    return nearPoint + direction * s;
}

bool OSGProjectScene::createNewSegmentAtViewLocation(const QPointF &location)
{
    return newSegmentAtViewLocation(location) != nullptr;
}

OSGBasicScene::SegmentPtr OSGProjectScene::newSegmentAtViewLocation(const QPointF &location)
{
    if (!m_objectCreationHandler)
        return nullptr;
    const SegmentPtr segment = m_objectCreationHandler();
    if (!segment)
        return nullptr;
    synchronizeWithOpenSceneGraph();
    const OSGMediaItemPtr item = findOSGMediaItemForSegment(segment);
    m_lastCreatedItem = item;
    const osg::Vec3f hit = canvasPointAtViewLocation(location);
    const auto shape = std::dynamic_pointer_cast<ShapeSegment>(segment);
    if (shape && std::dynamic_pointer_cast<OSGShapeMediaItem>(item)) {
        // The shape starts tiny at the press; the drag sizes it, and a
        // release without a real drag gives it its full size.
        const QSizeF scale = shape->scaleWhenObjectCreated();
        m_timeOfNewObjectCreation = sceneEditingNow();
        shape->setScale(QLXVector3::vectorWithX(0.01 * scale.width(), 1.0, 0.01 * scale.height()));
        shape->setTranslation(QLXVector3::vectorWithX(hit.x(), 0.0, hit.z()));
        beginCreationDrag(item, hit);
    } else {
        segment->setTranslation(QLXVector3::vectorWithX(hit.x(), 0.0, hit.z()));
    }
    QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Created segment %@, and OSG item %@", segment->readableUID(),
           item ? item->description() : QStringLiteral("(null)"));
    return segment;
}

ShapeCreateDragger *OSGProjectScene::createShapeCreationDragger()
{
    auto *dragger = new ShapeCreateDragger(1.0f);
    dragger->setName("creationDragger");
    dragger->setHandleEvents(true);
    osg::StateSet *state = dragger->getOrCreateStateSet();
    state->setMode(GL_STENCIL_TEST, osg::StateAttribute::OFF | osg::StateAttribute::PROTECTED);
    state->setRenderBinDetails(100, "RenderBin", osg::StateSet::USE_RENDERBIN_DETAILS);
    state->setNestRenderBins(false);
    return dragger;
}

void OSGProjectScene::beginCreationDrag(const OSGMediaItemPtr &item, const osg::Vec3f &pressPoint)
{
    const auto base = std::dynamic_pointer_cast<BaseOSGMediaItem>(item);
    const SegmentPtr segment = item ? item->segment() : nullptr;
    if (!base || !segment)
        return;
    endCreationDrag();
    if (osgManipulator::Dragger *handles = base->getDragger())
        handles->setNodeMask(0);
    // The temporary dragger sits at the press point and takes the press
    // that is on its way to the viewer, then the drag.
    osg::ref_ptr<ShapeCreateDragger> creation = createShapeCreationDragger();
    creation->setMatrix(osg::Matrixd::translate(osg::Vec3d(pressPoint)));
    if (SnappingManager *snapping = getSnappingManager())
        creation->setSnappingManager(snapping);
    const auto self = std::static_pointer_cast<OSGProjectScene>(shared_from_this());
    if (useTwoAxisDraggerForClickAndDragCreation(segment))
        creation->addDraggerCallback(new ShapeCreationDraggerCallback(item, self));
    else
        creation->addDraggerCallback(new ArrowCreationDraggerCallback(item, self));
    {
        std::lock_guard lock(graphLock());
        osg::Group *root = getSceneRoot();
        if (!root)
            return;
        root->addChild(creation.get());
    }
    const osg::NodePathList paths = creation->getParentalNodePaths();
    creation->setIntersection(paths.empty() ? osg::NodePath {creation.get()} : paths.front(), osg::Vec3f());
    if (MultipleSelectionPicker *picker = multipleSelectionPicker())
        picker->setEnabled(false);
    m_creationDragger = creation;
}

void OSGProjectScene::endCreationDrag()
{
    if (!m_creationDragger)
        return;
    {
        std::lock_guard lock(graphLock());
        for (osg::Group *parent : m_creationDragger->getParents())
            parent->removeChild(m_creationDragger.get());
    }
    m_creationDragger = nullptr;
    if (MultipleSelectionPicker *picker = multipleSelectionPicker())
        picker->setEnabled(true);
}

void OSGProjectScene::mouseUpFromOSGView(QMouseEvent *)
{
    const OSGMediaItemPtr item = m_lastCreatedItem.lock();
    if (!item) {
        endCreationDrag();
        return;
    }
    const SegmentPtr segment = item->segment();
    if (const auto base = std::dynamic_pointer_cast<BaseOSGMediaItem>(item)) {
        osgManipulator::Dragger *dragger = base->getDragger();
        if (dragger)
            dragger->setNodeMask(~0u);
        if (auto *handles = dynamic_cast<TranslateScalePlaneDragger *>(dragger)) {
            if (CameraPlaneTranslate2DDragger *move = handles->moveHandle())
                move->setShowGeometry(true);
        }
    }
    if (segment)
        segment->setObjectIsBeingCreated(false);
    const auto shape = std::dynamic_pointer_cast<ShapeSegment>(segment);
    if (shape && std::dynamic_pointer_cast<OSGShapeMediaItem>(item)) {
        // A press without a real drag: the full default size.
        const std::shared_ptr<QLXVector3> scale = shape->scale();
        const bool quick = sceneEditingNow() - m_timeOfNewObjectCreation < kCreationClickSeconds;
        if (quick && scale && scale->x() < kCreationClickScale && scale->z() < kCreationClickScale) {
            const QSizeF full = shape->scaleWhenObjectCreated();
            shape->setScale(QLXVector3::vectorWithX(full.width(), 1.0, full.height()));
        }
        endCreationDrag();
        if (shape->selected())
            item->makeObjectSelectedInOSG();
    } else {
        endCreationDrag();
    }
    m_lastCreatedItem.reset();
}

// --- Crop area ---------------------------------------------------------------------

std::shared_ptr<SetCropAreaSegment> OSGProjectScene::beginSettingCropArea(plat::ErrorPtr *error)
{
    const std::shared_ptr<Project> owner = project();
    if (!owner)
        return nullptr;
    owner->unselectAllSegments();
    if (const auto controller = osgViewController()) {
        controller->disablePanZoomAnimations();
        controller->revertCameraToDefaultPosition();
    }
    auto crop = BasicSegment::segmentWithTimeRange<SetCropAreaSegment>(owner->durationOfSegmentsAsRange());
    if (const std::shared_ptr<ZephroRect> rect = owner->absoluteCropRect()) {
        crop->setSize(rect->size());
        const QPointF origin = rect->originForGeometryUse();
        crop->setTranslation(QLXVector3::vectorWithX(origin.x(), 0.0, origin.y()));
    }
    if (!owner->addSegment(crop, nullptr, error))
        return nullptr;
    m_setCropSegment = crop;
    synchronizeWithOpenSceneGraph();
    m_setCropItem = findOSGMediaItemForSegment(crop);
    // Handles of the crop area still take presses; clicks select nothing.
    if (MultipleSelectionPicker *picker = multipleSelectionPicker())
        picker->setSelectionEnabled(false);
    if (m_setCropItem)
        crop->select();
    else
        std::fputs("Error - couldn't find the crop object after sync. Aborting\n", stderr);
    return crop;
}

void OSGProjectScene::endSettingCropArea()
{
    if (MultipleSelectionPicker *picker = multipleSelectionPicker())
        picker->setSelectionEnabled(true);
    const OSGMediaItemPtr item = std::exchange(m_setCropItem, nullptr);
    if (!item)
        return;
    segmentMapQueue()->serialize([&] {
        _removeMappingFor(item);
        _removeItemFromGraph(item);
    });
    m_setCropSegment.reset();
    reconstructPanZoomAnimations();
    if (const auto owner = project())
        setOutsideOfCanvasUniform(owner->cropRect());
    if (OSGHostView *host = scenePresentationView())
        host->setNeedsDisplay();
}

// --- Pan/zoom editing --------------------------------------------------------------

void OSGProjectScene::startEditingPanZoom(const std::shared_ptr<void> &subject,
                                          const std::weak_ptr<PanZoomSlideFeedback> &handler)
{
    if (!subject)
        return;
    if (m_isAdjustingPanZoomPosition) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Pan/Zoom adjustment already in progress. Not starting twice.");
        return;
    }
    m_isAdjustingPanZoomPosition = true;
    m_panZoomFeedbackHandler = handler;
    installPanZoomOverlay();
    if (const auto feedback = handler.lock())
        feedback->panZoomWorkflowStart(nullptr);
    if (const auto controller = osgViewController())
        controller->startEditingPanZoom(std::static_pointer_cast<OSGProjectScene>(shared_from_this()));
}

void OSGProjectScene::panZoomDragBegin()
{
    if (const auto feedback = m_panZoomFeedbackHandler.lock())
        feedback->panZoomDragBegin();
}

void OSGProjectScene::panZoomDragPositionChanged()
{
    reconstructPanZoomAnimations();
    if (const auto feedback = m_panZoomFeedbackHandler.lock())
        feedback->panZoomDragPositionChanged();
}

void OSGProjectScene::panZoomDragEnd()
{
    const auto feedback = m_panZoomFeedbackHandler.lock();
    if (feedback)
        feedback->panZoomDragPositionChanged();
    reconstructPanZoomAnimations();
    if (feedback)
        feedback->panZoomDragEnd();
}

void OSGProjectScene::editPanZoomUsingPositionAndScale(const std::shared_ptr<PositionAndScale> &value)
{
    if (!m_isAdjustingPanZoomPosition)
        return;
    if (const auto controller = osgViewController())
        controller->editPanZoomWithPositionAndScale(value);
}

void OSGProjectScene::exitPanZoomAdjustmentMode()
{
    if (!m_isAdjustingPanZoomPosition)
        return;
    removePanZoomOverlay();
    if (const auto controller = osgViewController()) {
        controller->endEditingOfPanZoom();
        controller->cancelContextUI();
    }
    reconstructPanZoomAnimations();
    QLXLogInArea(kLoggingDebug, kQLXLogFlagInfo, kQLXLogAsync, "Exiting Pan/Zoom adjustment mode");
    m_isAdjustingPanZoomPosition = false;
}

void OSGProjectScene::installPanZoomOverlay() { showGrid(); }

void OSGProjectScene::removePanZoomOverlay() { hideGrid(); }

void OSGProjectScene::reconstructPanZoomAnimationsThenCall(const Block &block)
{
    if (const auto controller = osgViewController())
        controller->reconstructPanZoomAnimations();
    if (block)
        block();
}

void OSGProjectScene::reconstructPanZoomAnimations() { reconstructPanZoomAnimationsThenCall({}); }

void OSGProjectScene::revertCameraToDefaultPosition()
{
    if (const auto controller = osgViewController())
        controller->revertCameraToDefaultPosition();
}

void OSGProjectScene::disablePanZoomAnimations()
{
    if (const auto controller = osgViewController())
        controller->disablePanZoomAnimations();
}

void OSGProjectScene::reconstructSceneContainer()
{
    OSGBasicScene::reconstructSceneContainer();
    reconstructPanZoomAnimations();
}

// --- Timeline drags ------------------------------------------------------------------

void OSGProjectScene::startedDragOfSegments(const SegmentList &segments, const plat::MediaTime &, int)
{
    for (const SegmentPtr &segment : segments) {
        const auto item = std::dynamic_pointer_cast<OSGAVPlayerMediaItem>(findOSGMediaItemForSegment(segment));
        if (const AVFPlayerPtr player = item ? item->player() : nullptr)
            player->setPerformDrawTimeValidation(false);
    }
}

void OSGProjectScene::endedDragOfSegments(const SegmentList &, const plat::MediaTime &, int) {}

void OSGProjectScene::segmentsDragged(const SegmentList &segments, const plat::MediaTime &, int)
{
    if (GroupSegment::containsPanZoomSegment(segments))
        reconstructPanZoomAnimations();
}

// --- Selection and view -----------------------------------------------------------------

OSGBasicScene::ItemList OSGProjectScene::selectedOSGObjects() const
{
    ItemList items;
    const auto owner = project();
    if (!owner)
        return items;
    for (const SegmentPtr &segment : owner->selectedSegments()) {
        if (OSGMediaItemPtr item = findOSGMediaItemForSegment(segment))
            items.push_back(std::move(item));
    }
    return items;
}

SnappingManager *OSGProjectScene::getSnappingManager() const
{
    std::lock_guard lock(m_playbackMutex);
    return m_snappingManager.get();
}

void OSGProjectScene::refreshSnappableTargetPoints()
{
    if (SnappingManager *snapping = getSnappingManager())
        snapping->refresh();
}

void OSGProjectScene::keyFlagsHaveChanged(QInputEvent *event)
{
    OSGBasicScene::keyFlagsHaveChanged(event);
    refreshSnappableTargetPoints();
}

OSGMediaItemPtr OSGProjectScene::constructMediaItemFor(const SegmentPtr &segment, plat::ErrorPtr *error)
{
    OSGMediaItemPtr item = OSGBasicScene::constructMediaItemFor(segment, error);
    const auto base = std::dynamic_pointer_cast<BaseOSGMediaItem>(item);
    auto *handles = base ? dynamic_cast<TranslateScalePlaneDragger *>(base->getDragger()) : nullptr;
    if (handles) {
        // The manager is kept alive by the scene; the dragger holds it too.
        osg::ref_ptr<SnappingManager> snapping;
        {
            std::lock_guard lock(m_playbackMutex);
            snapping = m_snappingManager;
        }
        if (snapping)
            handles->setSnappingManager(snapping.get());
    }
    return item;
}

void OSGProjectScene::setIgnoreMouseDrags(bool ignore)
{
    if (const auto controller = osgViewController())
        controller->setIgnoreEvents(ignore);
}

bool OSGProjectScene::ignoreMouseDrags() const
{
    const auto controller = osgViewController();
    return controller && controller->ignoreEvents();
}

void OSGProjectScene::flagsChangedFromProjectWindowController(QInputEvent *event)
{
    if (const auto controller = osgViewController())
        controller->flagsChangedFromProjectWindowController(event);
    setForceRedrawOnMainThreadIfRequired();
}

// --- Grid ---------------------------------------------------------------------------------

std::shared_ptr<HUD> OSGProjectScene::hud() const
{
    std::lock_guard lock(m_playbackMutex);
    return m_hud;
}

void OSGProjectScene::showGrid()
{
    if (const auto overlay = hud())
        overlay->setShowStaticGrid(kSceneGridSpacing);
}

void OSGProjectScene::hideGrid()
{
    if (const auto overlay = hud())
        overlay->hideStaticGrid();
}

void OSGProjectScene::toggleStaticGridVisibility()
{
    const auto overlay = hud();
    if (overlay && overlay->staticGridIsVisible())
        hideGrid();
    else
        showGrid();
}

void OSGProjectScene::setHUDsAttached(bool attached)
{
    const auto overlay = hud();
    std::lock_guard lock(graphLock());
    osg::Group *root = getSceneRoot();
    osg::Group *hudRoot = overlay ? overlay->getHUDRoot() : nullptr;
    if (!root || !hudRoot)
        return;
    if (attached) {
        if (!root->containsNode(hudRoot))
            root->addChild(hudRoot);
    } else {
        root->removeChild(hudRoot);
    }
}

void OSGProjectScene::hostViewWasResized(const QSizeF &size)
{
    if (const auto overlay = hud())
        overlay->resize();
    OSGBasicScene::hostViewWasResized(size);
}
