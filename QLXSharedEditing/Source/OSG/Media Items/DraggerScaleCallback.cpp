#include "QLXSharedEditing/Source/OSG/Media Items/DraggerScaleCallback.h"

#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/OSG/Categories/QLXVector3OSG.h"
#include "QLXSharedEditing/Source/OSG/Draggers/PlaneHandleDraggers.h"
#include "QLXSharedEditing/Source/OSG/Draggers/TranslateScalePlaneDragger.h"
#include "QLXSharedEditing/Source/OSG/Media Items/BaseOSGMediaItem.h"
#include "QLXSharedEditing/Source/OSG/OSGBasicScene.h"
#include "QLXSharedEditing/Source/OSG/OSGMediaUndo.h"
#include "QLXSharedEditing/Source/UI/KeyModifiers.h"

#include "QLXSharedModern/Vector/QLXVector3.h"

#include <QtCore/QCoreApplication>

#include <osg/Matrixd>
#include <osg/Matrixf>

std::atomic<bool> DraggerScaleCallback::s_useUniformScale {false};

namespace {

osg::Vec3f scaleCallbackVector(const std::shared_ptr<QLXVector3> &vector)
{
    return vector ? QLXVector3OSG::asOSGVec3(*vector) : osg::Vec3f();
}

// The scale handles of the item's handle dragger, when it has them.
ScalePlaneDragger *scaleCallbackPlaneDragger(const std::shared_ptr<BaseOSGMediaItem> &item)
{
    auto *handles = item ? dynamic_cast<TranslateScalePlaneDragger *>(item->getDragger()) : nullptr;
    return handles ? dynamic_cast<ScalePlaneDragger *>(handles->currentScaleDragger()) : nullptr;
}

// The item's segment when it takes part in a resize.
std::shared_ptr<BasicSegment> scaleCallbackResizable(const OSGMediaItemPtr &item)
{
    const std::shared_ptr<BasicSegment> segment = item ? item->segment() : nullptr;
    if (!segment || !segment->selected() || !segment->allowsRescalling())
        return nullptr;
    return segment;
}

} // namespace

DraggerScaleCallback::DraggerScaleCallback(const std::shared_ptr<BaseOSGMediaItem> &item,
                                           const std::shared_ptr<OSGMediaUndo> &undo)
    : UndoAwareDraggerTransformCallback(undo, QCoreApplication::translate("OSGUtils", "Resize"))
    , m_item(item)
{}

DraggerScaleCallback::~DraggerScaleCallback()
{
    m_item.reset();
    m_itemReferences.clear();
}

const DraggerScaleCallback::ItemReference *DraggerScaleCallback::referenceFor(
    const std::shared_ptr<OSGMediaItem> &item) const
{
    const auto found = m_itemReferences.find(item);
    return found == m_itemReferences.end() ? nullptr : &found->second;
}

osg::Vec3f DraggerScaleCallback::getScaleCenter(const osgManipulator::Scale2DCommand &command,
                                                const osgManipulator::Scale2DDragger *dragger)
{
    if (!dragger)
        return osg::Vec3f(0, 0, 0);
    const osg::Vec2d reference = command.getReferencePoint();
    osg::Vec2d position;
    if (reference.x() < 0)
        position = reference.y() < 0 ? dragger->getTopRightHandlePosition() : dragger->getBottomRightHandlePosition();
    else
        position = reference.y() < 0 ? dragger->getTopLeftHandlePosition() : dragger->getBottomLeftHandlePosition();
    return osg::Vec3f(static_cast<float>(position.x()), 0.0f, static_cast<float>(position.y()));
}

osg::Vec3f DraggerScaleCallback::getScaleCenterForSide(const osgManipulator::Scale1DCommand &command,
                                                       const ScalePlaneDragger *dragger, bool horizontal)
{
    if (!dragger)
        return osg::Vec3f(0, 0, 0);
    const osgManipulator::Scale1DDragger *edge = horizontal ? dragger->horizontalEdgeDragger()
                                                            : dragger->verticalEdgeDragger();
    if (!edge)
        return osg::Vec3f(0, 0, 0);
    const float v = static_cast<float>(static_cast<float>(command.getScaleCenter()) < 0.0f
                                           ? edge->getLeftHandlePosition()
                                           : edge->getRightHandlePosition());
    return horizontal ? osg::Vec3f(v, 0, 0) : osg::Vec3f(0, 0, v);
}

bool DraggerScaleCallback::receive(const osgManipulator::MotionCommand &command)
{
    const std::shared_ptr<BaseOSGMediaItem> dragged = m_item.lock();
    if (!dragged)
        return false;
    UndoAwareDraggerTransformCallback::receive(command);

    const auto *edgeCommand = dynamic_cast<const osgManipulator::Scale1DCommand *>(&command);
    const auto *cornerCommand = dynamic_cast<const osgManipulator::Scale2DCommand *>(&command);
    const bool is1D = edgeCommand != nullptr;
    ScalePlaneDragger *draggedHandles = scaleCallbackPlaneDragger(dragged);
    bool horizontal = true;
    if (is1D && draggedHandles)
        horizontal = draggedHandles->askedSubDragger() != draggedHandles->verticalEdgeDragger();

    const std::shared_ptr<OSGMediaUndo> undo = undoTarget();
    const std::vector<OSGMediaItemPtr> items = undo ? undo->allOSGMediaItemsOrSingleItem(dragged)
                                                    : std::vector<OSGMediaItemPtr> {dragged};
    Project::SegmentList segments;
    for (const OSGMediaItemPtr &item : items)
        if (const std::shared_ptr<BasicSegment> segment = item ? item->segment() : nullptr)
            segments.push_back(segment);

    const std::shared_ptr<OSGBasicScene> scene = dragged->scene();
    if (scene && scene->mulitipleSelectionActionsAppliesToSingleItem()) {
        const std::shared_ptr<BasicSegment> own = dragged->segment();
        if (own && own->project()) {
            bool uniform = Project::selectionImpliesFixedAspectRatioWith(segments);
            if (KeyModifiers::isShiftBeingHeld())
                uniform = !uniform;
            s_useUniformScale = uniform;
        }
    }

    switch (command.getStage()) {
    case osgManipulator::MotionCommand::START:
        m_itemReferences.clear();
        for (const OSGMediaItemPtr &item : items) {
            const std::shared_ptr<BasicSegment> segment = scaleCallbackResizable(item);
            if (!segment)
                continue;
            ItemReference reference;
            reference.startScale = scaleCallbackVector(segment->scale());
            reference.startTranslation = scaleCallbackVector(segment->translation());
            if (is1D) {
                reference.scaleCenter = osg::Vec3f(0, -1, 0);
                reference.horizontal = horizontal;
            } else {
                const auto base = std::dynamic_pointer_cast<BaseOSGMediaItem>(item);
                ScalePlaneDragger *handles = scaleCallbackPlaneDragger(base);
                reference.scaleCenter = handles && cornerCommand
                                            ? getScaleCenter(*cornerCommand, handles->cornerDragger())
                                            : osg::Vec3f(0, 0, 0);
                reference.horizontal = false;
            }
            m_itemReferences[item] = reference;
        }
        return true;
    case osgManipulator::MotionCommand::MOVE: {
        if (!is1D && !cornerCommand)
            return true;
        const bool uniform = s_useUniformScale.load();
        for (const OSGMediaItemPtr &item : items) {
            const std::shared_ptr<BasicSegment> segment = scaleCallbackResizable(item);
            const auto found = m_itemReferences.find(item);
            if (!segment || found == m_itemReferences.end())
                continue;
            ItemReference &e = found->second;
            const auto base = std::dynamic_pointer_cast<BaseOSGMediaItem>(item);
            osg::Matrixf s;
            if (!is1D) {
                const osg::Vec2d factors = cornerCommand->getScale();
                if (uniform) {
                    const float k = static_cast<float>(std::min(factors.x(), factors.y()));
                    s = osg::Matrixf::scale(k, 1.0f, k);
                } else {
                    s = osg::Matrixf::scale(static_cast<float>(factors.x()), 1.0f, static_cast<float>(factors.y()));
                }
            } else {
                const float k = static_cast<float>(edgeCommand->getScale());
                if (e.scaleCenter.y() < -0.1f) {
                    ScalePlaneDragger *handles = scaleCallbackPlaneDragger(base);
                    if (!uniform)
                        e.scaleCenter = base && base->getDragger()
                                            ? getScaleCenterForSide(*edgeCommand, handles, horizontal)
                                            : e.scaleCenter;
                    else if (handles)
                        e.scaleCenter = getScaleCenterForSide(*edgeCommand, handles, horizontal);
                }
                if (uniform)
                    s = osg::Matrixf::scale(k, 1.0f, k);
                else
                    s = e.horizontal ? osg::Matrixf::scale(k, 1.0f, 1.0f) : osg::Matrixf::scale(1.0f, 1.0f, k);
            }
            const osg::Vec3f c = e.scaleCenter;
            const osg::Matrixd m(osg::Matrixf::translate(-c) * s * osg::Matrixf::translate(c));
            const osg::Matrixd r = osg::Matrixd::scale(osg::Vec3d(e.startScale)) * m;
            osg::Vec3d p = r.getTrans();
            if (osg::MatrixTransform *rotation = item->rotateTransform())
                p = p * rotation->getMatrix();
            const double scaleX = osg::Vec3d(r(0, 0), r(1, 0), r(2, 0)).length();
            const double scaleZ = osg::Vec3d(r(0, 2), r(1, 2), r(2, 2)).length();
            segment->setScale(QLXVector3::vectorWithX(scaleX, 1.0, scaleZ));
            const osg::Vec3d moved = osg::Vec3d(e.startTranslation) + p;
            segment->setTranslation(QLXVector3::vectorWithX(moved.x(), moved.y(), moved.z()));
        }
        return true;
    }
    case osgManipulator::MotionCommand::FINISH: {
        Project::SegmentList resized;
        const std::vector<OSGMediaItemPtr> selected = undo ? undo->selectedOSGMediaItems()
                                                           : std::vector<OSGMediaItemPtr> {};
        for (const OSGMediaItemPtr &item : selected) {
            const std::shared_ptr<BasicSegment> segment = scaleCallbackResizable(item);
            if (segment && !segment->locked())
                resized.push_back(segment);
        }
        if (!resized.empty()) {
            if (const std::shared_ptr<Project> project = resized.back()->project())
                project->setScalingWasModifiedByUser(resized);
        }
        return false;
    }
    default: return false;
    }
}
