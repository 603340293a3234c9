#include "QLXSharedEditing/Source/OSG/OSGBasicSceneNodeTracker.h"

#include <algorithm>

std::shared_ptr<OSGBasicSceneNodeTrackedNode> OSGBasicSceneNodeTrackedNode::trackingFor(osg::Node *node,
                                                                                        osg::Group *parent,
                                                                                        ExpiryTest test)
{
    return std::make_shared<OSGBasicSceneNodeTrackedNode>(node, parent, std::move(test));
}

OSGBasicSceneNodeTrackedNode::OSGBasicSceneNodeTrackedNode(osg::Node *node, osg::Group *parent, ExpiryTest test)
    : m_node(node)
    , m_parent(parent)
    , m_test(std::move(test))
{}

bool OSGBasicSceneNodeTrackedNode::isExpired() const { return m_test && m_test(); }

void OSGBasicSceneNodeTrackedNode::removeNodeFromParent()
{
    if (!m_node || !m_parent)
        return;
    const unsigned int index = m_parent->getChildIndex(m_node.get());
    if (index < m_parent->getNumChildren())
        m_parent->removeChild(index, 1);
}

void OSGBasicSceneNodeTracker::trackNode(osg::Node *node, osg::Group *parent,
                                         OSGBasicSceneNodeTrackedNode::ExpiryTest test)
{
    if (!node || !parent)
        return;
    OSGBasicSceneNodeTrackedNodePtr tracked = OSGBasicSceneNodeTrackedNode::trackingFor(node, parent, std::move(test));
    std::lock_guard lock(m_mutex);
    m_trackedObjects.push_back(std::move(tracked));
}

void OSGBasicSceneNodeTracker::removeExpiredNodesFromTheirParents()
{
    for (const OSGBasicSceneNodeTrackedNodePtr &tracked : trackedObjects()) {
        if (!tracked->isExpired())
            continue;
        tracked->removeNodeFromParent();
        std::lock_guard lock(m_mutex);
        m_trackedObjects.erase(std::remove(m_trackedObjects.begin(), m_trackedObjects.end(), tracked),
                               m_trackedObjects.end());
    }
}

std::vector<OSGBasicSceneNodeTrackedNodePtr> OSGBasicSceneNodeTracker::trackedObjects() const
{
    std::lock_guard lock(m_mutex);
    return m_trackedObjects;
}

std::vector<OSGBasicSceneNodeTrackedNodePtr> OSGBasicSceneNodeTracker::expiredNodes() const
{
    std::vector<OSGBasicSceneNodeTrackedNodePtr> expired;
    for (const OSGBasicSceneNodeTrackedNodePtr &tracked : trackedObjects()) {
        if (tracked->isExpired())
            expired.push_back(tracked);
    }
    return expired;
}

void OSGBasicSceneNodeTracker::forgetNodes(const std::vector<OSGBasicSceneNodeTrackedNodePtr> &nodes)
{
    std::lock_guard lock(m_mutex);
    for (const OSGBasicSceneNodeTrackedNodePtr &node : nodes)
        m_trackedObjects.erase(std::remove(m_trackedObjects.begin(), m_trackedObjects.end(), node),
                               m_trackedObjects.end());
}
