// Selection, fitting the handles, hiding from the renderer, the time tests
// and the conversion of a screen point into the item.
#include "QLXSharedEditing/Source/OSG/Media Items/BaseOSGMediaItem.h"

#include "QLXSharedEditing/Source/Mapping/UserInterfaceState.h"
#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/Transitions/BlockBasedOSGNodeCallback.h"

#include "QLXSharedModern/Vector/QLXVector3.h"

#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include <osg/Camera>
#include <osg/NodeVisitor>
#include <osgManipulator/Dragger>

#include "QLXSharedEditing/Source/OSG/Draggers/TranslateScalePlaneDragger.h"
#include "QLXSharedEditing/Source/OSG/OSGBasicScene.h"
#include "QLXSharedEditing/Source/OSG/Media Items/DraggerRotateCallback.h"
#include "QLXSharedEditing/Source/OSG/Media Items/DraggerScaleCallback.h"
#include "QLXSharedEditing/Source/OSG/Media Items/DraggerTranslateCallback.h"

void BaseOSGMediaItem::conformDraggerToObject()
{
    GraphGuard guard(*this);
    updateBorderVerticesAndUniforms();
    auto *handles = dynamic_cast<TranslateScalePlaneDragger *>(m_dragger.get());
    if (!handles || !m_translateTransform || !m_rotateTransform)
        return;
    const QSizeF size = scaledVisibleGeometrySize();
    const osg::Vec2f scaled(static_cast<float>(size.width()), static_cast<float>(size.height()));
    handles->updateTransform(m_translateTransform->getMatrix(), m_rotateTransform->getMatrix(), scaled);
    handles->showOrHideDraggers(scaled);
}

void BaseOSGMediaItem::makeHandles(float backingScale)
{
    GraphGuard guard(*this);
    if (m_dragger || !m_root)
        return;
    const auto self = std::static_pointer_cast<BaseOSGMediaItem>(shared_from_this());
    const std::shared_ptr<OSGBasicScene> undo = undoSupport();
    osg::ref_ptr<TranslateScalePlaneDragger> handles = new TranslateScalePlaneDragger(self, undo);
    handles->setName("dragger");
    handles->setHandleEvents(false);
    const QSizeF size = scaledVisibleGeometrySize();
    handles->setupDefaultGeometry(osg::Vec2f(static_cast<float>(size.width()), static_cast<float>(size.height())),
                                  backingScale);
    osg::StateSet *state = handles->getOrCreateStateSet();
    state->setRenderBinDetails(100, "RenderBin");
    state->setMode(GL_STENCIL_TEST, osg::StateAttribute::OFF | osg::StateAttribute::PROTECTED);
    if (undo) {
        handles->moveHandle()->addDraggerCallback(new DraggerTranslateCallback(self, undo));
        handles->rotateHandle()->addDraggerCallback(new DraggerRotateCallback(self, undo));
        handles->scaleHandles()->addDraggerCallback(new DraggerScaleCallback(self, undo));
    }
    // Shown (and picked) only while the item is selected.
    handles->setNodeMask(0);
    m_root->addChild(handles.get());
    m_dragger = handles;
    m_draggers.push_back(handles);
    conformDraggerToObject();
}

void BaseOSGMediaItem::makeObjectSelectedInOSG()
{
    GraphGuard guard(*this);
    if (!m_dragger)
        return;
    m_dragger->setNodeMask(kDraggerSelectedMask);
    conformDraggerToObject();
}

void BaseOSGMediaItem::makeObjectUnselectedInOSG()
{
    GraphGuard guard(*this);
    if (m_dragger)
        m_dragger->setNodeMask(0);
}

bool BaseOSGMediaItem::selectable() const
{
    const std::shared_ptr<BasicSegment> owner = segment();
    return !owner || owner->selectable();
}

bool BaseOSGMediaItem::hiddenFromRenderer() const { return !m_root || m_root->getNodeMask() == 0; }

void BaseOSGMediaItem::setHiddenFromRenderer(bool hidden)
{
    GraphGuard guard(*this);
    const std::shared_ptr<BasicSegment> owner = segment();
    const bool visible = owner && owner->visible();
    if (!visible)
        hidden = true;
    if (!m_root || hidden == hiddenFromRenderer())
        return;
    QLXLogInArea(kLoggingOSGRender, kQLXLogFlagVerbose, kQLXLogAsync, "%@ is now %@",
                 owner ? owner->description() : QString(),
                 visible ? QStringLiteral("visible") : QStringLiteral("invisible"));
    if (hidden) {
        itemIsBeingHidden();
        m_root->setNodeMask(0);
    } else {
        itemIsBeingShown();
        m_root->setNodeMask(kShownNodeMask);
    }
}

void BaseOSGMediaItem::itemIsBeingShown()
{
    QLXLogInArea(kLoggingOSGRender, kQLXLogFlagVerbose, kQLXLogAsync, "Item %@ is being made visible", description());
}

void BaseOSGMediaItem::itemIsBeingHidden()
{
    QLXLogInArea(kLoggingOSGRender, kQLXLogFlagVerbose, kQLXLogAsync, "Item %@ is being hidden", description());
}

void BaseOSGMediaItem::checkScaleOfScreenAndAdjustGeometries(float scale)
{
    GraphGuard guard(*this);
    if (auto *handles = dynamic_cast<RetinaAwareObject *>(m_dragger.get()))
        handles->updateGeometryForCurrentScreen(scale, kHandleTypeStandard);
}

bool BaseOSGMediaItem::isPlayheadOverASegmentTransition(const plat::MediaTime &time) const
{
    const std::shared_ptr<BasicSegment> owner = segment();
    if (!owner)
        return false;
    if (const std::shared_ptr<BasicSegment> in = owner->inTransition(); in && in->targetTimeRange().containsTime(time))
        return true;
    const std::shared_ptr<BasicSegment> out = owner->outTransition();
    return out && out->targetTimeRange().containsTime(time);
}

bool BaseOSGMediaItem::isPlayheadOverTransition() const
{
    const std::shared_ptr<BasicSegment> owner = segment();
    const std::shared_ptr<Project> project = owner ? owner->project() : nullptr;
    const std::shared_ptr<UserInterfaceState> state = project ? project->uiState() : nullptr;
    return isPlayheadOverASegmentTransition(state ? state->playheadPosition() : plat::MediaTime::zero());
}

bool BaseOSGMediaItem::isPlayheadInTargetVisibleTime(const plat::MediaTime &time) const
{
    const std::shared_ptr<BasicSegment> owner = segment();
    if (!owner)
        return false;
    plat::MediaTimeRange range = owner->targetTimeRange();
    if (const std::shared_ptr<BasicSegment> in = owner->inTransition())
        range = range.unionWith(in->targetTimeRange());
    if (const std::shared_ptr<BasicSegment> out = owner->outTransition())
        range = range.unionWith(out->targetTimeRange());
    return range.containsTime(time);
}

bool BaseOSGMediaItem::shouldContentBeHiddenAtTime(const plat::MediaTime &time) const
{
    const std::shared_ptr<BasicSegment> owner = segment();
    return !owner || !owner->targetTimeRangeWithNoTransitions().containsTime(time);
}

osg::NodeCallback *BaseOSGMediaItem::standardCullCallback()
{
    const std::weak_ptr<BaseOSGMediaItem> weakSelf = weak_from_this();
    return new BlockBasedOSGNodeCallback([weakSelf](osg::Node *, osg::NodeVisitor *visitor) {
        if (visitor) {
            for (osg::Node *node : visitor->getNodePath()) {
                const osg::Camera *camera = node ? node->asCamera() : nullptr;
                if (camera && camera->getName().rfind("transition", 0) == 0)
                    return true;
            }
        }
        const BaseOSGMediaItemPtr item = weakSelf.lock();
        return !item || !item->isPlayheadOverTransition();
    });
}

QPointF BaseOSGMediaItem::convertPointToFromScreenToSelectedArea(const QPointF &point, const QRectF &selectedArea) const
{
    return QPointF(point.x() - selectedArea.x(), point.y() - selectedArea.y());
}

QPointF BaseOSGMediaItem::convertPointFromSelectedAreaToOSG(const QPointF &point, const QRectF &selectedArea) const
{
    return QPointF(point.x() - selectedArea.width() * 0.5, point.y() - selectedArea.height() * 0.5);
}

QPointF BaseOSGMediaItem::convertOSGPointToScaledItemPoint(const QPointF &point) const
{
    const std::shared_ptr<BasicSegment> owner = segment();
    const std::shared_ptr<QLXVector3> scale = owner ? owner->scale() : nullptr;
    if (!scale)
        return point;
    return QPointF(point.x() * scale->x(), point.y() * scale->z());
}

QPointF BaseOSGMediaItem::convertPointFromScreenToOSGItem(const QPointF &point, const QRectF &selectedAreaInPoints)
{
    const QPointF inArea = convertPointToFromScreenToSelectedArea(point, selectedAreaInPoints);
    return convertOSGPointToScaledItemPoint(convertPointFromSelectedAreaToOSG(inArea, selectedAreaInPoints));
}
