#include "QLXSharedEditing/Source/OSG/Media Items/DraggerTranslateCallback.h"

#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/OSG/Categories/QLXVector3OSG.h"
#include "QLXSharedEditing/Source/OSG/Media Items/BaseOSGMediaItem.h"
#include "QLXSharedEditing/Source/OSG/OSGMediaUndo.h"

#include "QLXSharedModern/Vector/QLXVector3.h"

#include <QtCore/QCoreApplication>

namespace {

// The item's segment when the item takes part in a move.
std::shared_ptr<BasicSegment> translateCallbackMovable(const OSGMediaItemPtr &item)
{
    const std::shared_ptr<BasicSegment> segment = item ? item->segment() : nullptr;
    if (!segment || !item->translateTransform())
        return nullptr;
    if (!segment->selected() || segment->locked() || !segment->allowsTranslation())
        return nullptr;
    return segment;
}

} // namespace

DraggerTranslateCallback::DraggerTranslateCallback(const std::shared_ptr<BaseOSGMediaItem> &item,
                                                   const std::shared_ptr<OSGMediaUndo> &undo)
    : UndoAwareDraggerTransformCallback(undo, QCoreApplication::translate("OSGUtils", "Move"))
    , m_item(item)
{}

DraggerTranslateCallback::~DraggerTranslateCallback()
{
    m_item.reset();
    m_startTranslations.clear();
}

bool DraggerTranslateCallback::receive(const osgManipulator::TranslateInPlaneCommand &command)
{
    const std::shared_ptr<BaseOSGMediaItem> dragged = m_item.lock();
    const std::shared_ptr<BasicSegment> draggedSegment = dragged ? dragged->segment() : nullptr;
    if (!draggedSegment || !draggedSegment->allowsTranslation())
        return false;
    UndoAwareDraggerTransformCallback::receive(static_cast<const osgManipulator::MotionCommand &>(command));
    const std::shared_ptr<OSGMediaUndo> undo = undoTarget();
    const std::vector<OSGMediaItemPtr> items = undo ? undo->allOSGMediaItems() : std::vector<OSGMediaItemPtr> {};
    switch (command.getStage()) {
    case osgManipulator::MotionCommand::START:
        m_startTranslations.clear();
        for (const OSGMediaItemPtr &item : items) {
            const std::shared_ptr<BasicSegment> segment = item->segment();
            const std::shared_ptr<QLXVector3> translation = segment ? segment->translation() : nullptr;
            m_startTranslations[item] = translation ? QLXVector3OSG::asOSGVec3(*translation) : osg::Vec3f();
        }
        return true;
    case osgManipulator::MotionCommand::MOVE: {
        const osg::Vec3d offset = command.getTranslation();
        const osg::Vec3f t(static_cast<float>(offset.x()), static_cast<float>(offset.y()),
                           static_cast<float>(offset.z()));
        for (const OSGMediaItemPtr &item : items) {
            const std::shared_ptr<BasicSegment> segment = translateCallbackMovable(item);
            const auto start = m_startTranslations.find(item);
            if (!segment || start == m_startTranslations.end())
                continue;
            const osg::Vec3f moved = start->second + t;
            segment->setTranslation(QLXVector3::vectorWithX(moved.x(), moved.y(), moved.z()));
        }
        return true;
    }
    case osgManipulator::MotionCommand::FINISH: {
        Project::SegmentList moved;
        for (const OSGMediaItemPtr &item : items) {
            if (const std::shared_ptr<BasicSegment> segment = translateCallbackMovable(item))
                moved.push_back(segment);
        }
        if (!moved.empty()) {
            if (const std::shared_ptr<Project> project = moved.back()->project())
                project->setTranslationWasModifedByUser(moved);
        }
        return false;
    }
    default: return false;
    }
}
