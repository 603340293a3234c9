#include "QLXSharedEditing/Source/OSG/Media Items/UndoAwareDraggerTransformCallback.h"

#include "QLXSharedEditing/Source/OSG/OSGMediaUndo.h"

UndoAwareDraggerTransformCallback::UndoAwareDraggerTransformCallback(const std::shared_ptr<OSGMediaUndo> &undo,
                                                                     const QString &actionName)
    : osgManipulator::DraggerTransformCallback(nullptr, HANDLE_ALL)
    , m_undo(undo)
    , m_actionName(actionName)
{}

UndoAwareDraggerTransformCallback::~UndoAwareDraggerTransformCallback() = default;

bool UndoAwareDraggerTransformCallback::receive(const osgManipulator::MotionCommand &command)
{
    const std::shared_ptr<OSGMediaUndo> undo = m_undo.lock();
    if (!undo)
        return false;
    if (command.getStage() == osgManipulator::MotionCommand::START)
        m_registered = false;
    if (command.getStage() == osgManipulator::MotionCommand::MOVE && !m_registered) {
        undo->registerUndoForSelectedItems(m_actionName);
        m_registered = true;
    }
    return osgManipulator::DraggerTransformCallback::receive(command);
}
