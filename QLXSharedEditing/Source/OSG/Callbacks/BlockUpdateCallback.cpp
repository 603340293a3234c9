#include "QLXSharedEditing/Source/OSG/Callbacks/BlockUpdateCallback.h"

BlockUpdateCallback::BlockUpdateCallback(Block block)
    : m_block(std::move(block))
{}

BlockUpdateCallback::~BlockUpdateCallback() = default;

void BlockUpdateCallback::operator()(osg::Node *node, osg::NodeVisitor *visitor)
{
    if (m_block && visitor)
        m_block(node, visitor);
    traverse(node, visitor);
}

BlockDraggerTransformCallback::BlockDraggerTransformCallback(const std::shared_ptr<OSGMediaUndo> &undo,
                                                             const QString &actionName, Block block)
    : UndoAwareDraggerTransformCallback(undo, actionName)
    , m_block(std::move(block))
{}

BlockDraggerTransformCallback::~BlockDraggerTransformCallback() = default;

bool BlockDraggerTransformCallback::receive(const osgManipulator::MotionCommand &command)
{
    const bool handled = UndoAwareDraggerTransformCallback::receive(command);
    if (m_block)
        m_block(command);
    return handled;
}
