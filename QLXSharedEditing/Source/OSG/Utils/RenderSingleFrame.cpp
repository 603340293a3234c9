#include "QLXSharedEditing/Source/OSG/Utils/RenderSingleFrame.h"

#include <osg/Node>
#include <osg/NodeVisitor>

void RenderSingleFrame::operator()(osg::Node *node, osg::NodeVisitor *visitor)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_renderNext)
            return;
    }
    traverse(node, visitor);
    std::lock_guard lock(m_mutex);
    m_renderNext = false;
}

void RenderSingleFrame::setRenderNextFrame()
{
    std::lock_guard lock(m_mutex);
    m_renderNext = true;
}

bool RenderSingleFrame::rendersNextFrame() const
{
    std::lock_guard lock(m_mutex);
    return m_renderNext;
}
