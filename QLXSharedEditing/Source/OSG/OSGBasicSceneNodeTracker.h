#pragma once
// Short-lived nodes of a scene (click animations of a running recording):
// each hangs under a group until its expiry test answers true, then the next
// expiry pass takes it off the group and forgets it.
//
// Threads: trackNode() may come from any thread; the list is changed only
// under the tracker's mutex (a leaf lock: no test and no graph change runs
// while it is held). The expiry pass works on a copy, so tracking may go on
// while nodes expire; nodes are taken off their parents outside the lock, on
// the thread that runs the pass (which holds the scene's graph lock).
#include "QLXSharedEditingExport.h"

#include <osg/Group>
#include <osg/Node>
#include <osg/ref_ptr>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QLXSHAREDEDITING_EXPORT OSGBasicSceneNodeTrackedNode
{
public:
    using ExpiryTest = std::function<bool()>;

    static std::shared_ptr<OSGBasicSceneNodeTrackedNode> trackingFor(osg::Node *node, osg::Group *parent,
                                                                     ExpiryTest test);
    OSGBasicSceneNodeTrackedNode(osg::Node *node, osg::Group *parent, ExpiryTest test);

    osg::Node *node() const { return m_node.get(); }
    osg::Group *parent() const { return m_parent.get(); }
    // Without a test a node never expires.
    bool isExpired() const;
    // Takes the node off its parent; nothing when either is missing or the
    // node is no longer a child.
    void removeNodeFromParent();

private:
    osg::ref_ptr<osg::Node> m_node;
    osg::ref_ptr<osg::Group> m_parent;
    ExpiryTest m_test;
};

using OSGBasicSceneNodeTrackedNodePtr = std::shared_ptr<OSGBasicSceneNodeTrackedNode>;

class QLXSHAREDEDITING_EXPORT OSGBasicSceneNodeTracker
{
public:
    // Nothing without a node or a parent.
    void trackNode(osg::Node *node, osg::Group *parent, OSGBasicSceneNodeTrackedNode::ExpiryTest test);
    void removeExpiredNodesFromTheirParents();
    // The nodes whose tests answer true now (the tests run outside the lock).
    std::vector<OSGBasicSceneNodeTrackedNodePtr> expiredNodes() const;
    void forgetNodes(const std::vector<OSGBasicSceneNodeTrackedNodePtr> &nodes);
    std::vector<OSGBasicSceneNodeTrackedNodePtr> trackedObjects() const;

private:
    mutable std::mutex m_mutex; // leaf
    std::vector<OSGBasicSceneNodeTrackedNodePtr> m_trackedObjects; // m_mutex
};
