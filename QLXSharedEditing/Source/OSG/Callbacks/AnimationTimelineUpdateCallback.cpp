#include "QLXSharedEditing/Source/OSG/Callbacks/AnimationTimelineUpdateCallback.h"

#include "QLXSharedEditing/Source/OSG/PointerToNSObject.h"

#include "QLXSharedModern/Animation/AnimationTimeline.h"

#include <osg/FrameStamp>
#include <osg/Node>
#include <osg/NodeVisitor>

AnimationTimelineUpdateCallback::AnimationTimelineUpdateCallback(const std::shared_ptr<AnimationTimeline> &timeline)
    : m_timeline(timeline)
{}

AnimationTimelineUpdateCallback::~AnimationTimelineUpdateCallback() = default;

void AnimationTimelineUpdateCallback::operator()(osg::Node *node, osg::NodeVisitor *visitor)
{
    if (node && visitor && visitor->getVisitorType() == osg::NodeVisitor::UPDATE_VISITOR) {
        const auto *holder = dynamic_cast<const PointerToNSObject *>(node->getUserData());
        const osg::FrameStamp *stamp = visitor->getFrameStamp();
        if (holder && stamp) {
            if (const std::shared_ptr<AnimationTimeline> timeline = holder->object<AnimationTimeline>())
                timeline->updateWithTime(stamp->getSimulationTime());
        }
    }
    traverse(node, visitor);
}
