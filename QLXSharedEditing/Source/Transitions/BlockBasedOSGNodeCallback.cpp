#include "QLXSharedEditing/Source/Transitions/BlockBasedOSGNodeCallback.h"

#include <osg/Node>
#include <osg/NodeVisitor>

BlockBasedOSGNodeCallback::BlockBasedOSGNodeCallback(Block block)
    : m_block(std::move(block))
{}

BlockBasedOSGNodeCallback::~BlockBasedOSGNodeCallback() { m_block = nullptr; }

void BlockBasedOSGNodeCallback::operator()(osg::Node *node, osg::NodeVisitor *visitor)
{
    if (!m_block || m_block(node, visitor))
        traverse(node, visitor);
}
