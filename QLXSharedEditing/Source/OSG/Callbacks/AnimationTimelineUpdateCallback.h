#pragma once
// The update callback of a scene's media-items root: once per update
// traversal it drives the keyframed animations of the items with the frame's
// simulation time. The timeline is found through the node's user data (a
// PointerToNSObject holding the AnimationTimeline); the timeline it was made
// with is kept weakly.
//
// Threads: runs in the update traversal of whoever draws the scene, with the
// scene's graph lock held.
#include "QLXSharedEditingExport.h"

#include <osg/NodeCallback>

#include <memory>

class AnimationTimeline;

class QLXSHAREDEDITING_EXPORT AnimationTimelineUpdateCallback : public osg::NodeCallback
{
public:
    explicit AnimationTimelineUpdateCallback(const std::shared_ptr<AnimationTimeline> &timeline);

    const char *libraryName() const override { return "qlx"; }
    const char *className() const override { return "AnimationTimelineUpdateCallback"; }

    void operator()(osg::Node *node, osg::NodeVisitor *visitor) override;

    std::shared_ptr<AnimationTimeline> timeline() const { return m_timeline.lock(); }

protected:
    ~AnimationTimelineUpdateCallback() override;

private:
    std::weak_ptr<AnimationTimeline> m_timeline;
};
