#include "QLXSharedEditing/Source/OSG/Media Items/DraggerRotateCallback.h"

#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/OSG/OSGMediaUndo.h"

#include "QLXSharedModern/Vector/QLXVector3.h"

#include <QtCore/QCoreApplication>

#include <osg/Notify>

namespace {

std::shared_ptr<BasicSegment> rotateCallbackRotatable(const OSGMediaItemPtr &item)
{
    const std::shared_ptr<BasicSegment> segment = item ? item->segment() : nullptr;
    if (!segment || !segment->selected() || segment->locked() || !segment->allowsRotation())
        return nullptr;
    return segment;
}

} // namespace

DraggerRotateCallback::DraggerRotateCallback(const std::shared_ptr<OSGMediaItem> &item,
                                             const std::shared_ptr<OSGMediaUndo> &undo)
    : UndoAwareDraggerTransformCallback(undo, QCoreApplication::translate("OSGUtils", "Rotate"))
    , m_item(item)
{}

DraggerRotateCallback::~DraggerRotateCallback()
{
    m_item.reset();
    m_itemReferences.clear();
}

bool DraggerRotateCallback::receive(const osgManipulator::Scale1DCommand &command)
{
    UndoAwareDraggerTransformCallback::receive(static_cast<const osgManipulator::MotionCommand &>(command));
    const std::shared_ptr<OSGMediaUndo> undo = undoTarget();
    if (!undo)
        return false;
    switch (command.getStage()) {
    case osgManipulator::MotionCommand::START:
        m_itemReferences.clear();
        for (const OSGMediaItemPtr &item : undo->allOSGMediaItemsOrSingleItem(m_item.lock())) {
            const std::shared_ptr<BasicSegment> segment = item ? item->segment() : nullptr;
            if (!segment || !segment->selected())
                continue;
            const std::shared_ptr<QLXVector3> rotation = segment->draggerRotation();
            m_itemReferences[item] = ItemReference {rotation ? rotation->y() : 0.0};
        }
        return true;
    case osgManipulator::MotionCommand::MOVE: {
        const double delta = command.getScale() * 180.0 / 3.141592653589793;
        for (const OSGMediaItemPtr &item : undo->allOSGMediaItemsOrSingleItem(m_item.lock())) {
            const std::shared_ptr<BasicSegment> segment = rotateCallbackRotatable(item);
            if (!segment)
                continue;
            const auto found = m_itemReferences.find(item);
            if (found == m_itemReferences.end()) {
                osg::notify(osg::ALWAYS) << "[DraggerRotateCallback] Error: cannot find reference to a selected item!"
                                         << std::endl;
                continue;
            }
            if (const std::shared_ptr<QLXVector3> rotation = segment->draggerRotation())
                rotation->setY(found->second.startRotationY + delta);
            else
                segment->setDraggerRotation(QLXVector3::vectorWithX(0, found->second.startRotationY + delta, 0));
        }
        return true;
    }
    case osgManipulator::MotionCommand::FINISH: {
        Project::SegmentList rotated;
        for (const OSGMediaItemPtr &item : undo->selectedOSGMediaItems()) {
            if (const std::shared_ptr<BasicSegment> segment = rotateCallbackRotatable(item))
                rotated.push_back(segment);
        }
        if (!rotated.empty()) {
            if (const std::shared_ptr<Project> project = rotated.back()->project())
                project->setRotationWasModifiedByUser(rotated);
        }
        return false;
    }
    default: return false;
    }
}
