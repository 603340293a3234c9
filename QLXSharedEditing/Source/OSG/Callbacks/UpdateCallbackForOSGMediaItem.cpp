#include "QLXSharedEditing/Source/OSG/Callbacks/UpdateCallbackForOSGMediaItem.h"

#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/Model/GestureSegment.h"
#include "QLXSharedEditing/Source/OSG/Media Items/BaseOSGMediaItem.h"

#include <osg/FrameStamp>
#include <osg/NodeVisitor>

#include <cfloat>

MediaItemSegmentTime::MediaItemSegmentTime(std::weak_ptr<BaseOSGMediaItem> item)
    : m_item(std::move(item))
{}

MediaItemSegmentTime::~MediaItemSegmentTime() = default;

std::shared_ptr<BasicSegment> MediaItemSegmentTime::itemSegment() const
{
    const std::shared_ptr<BaseOSGMediaItem> owner = item();
    return owner ? owner->segment() : nullptr;
}

double MediaItemSegmentTime::getTargetTimeMultplier() const
{
    const std::shared_ptr<BasicSegment> segment = itemSegment();
    if (!segment)
        return 1.0;
    const double source = segment->sourceTimeRange().duration().seconds();
    const double target = segment->targetTimeRange().duration().seconds();
    return source > 0 && target > 0 ? target / source : 1.0;
}

double MediaItemSegmentTime::getTargetTimeRangeOffsetForSegment() const
{
    const std::shared_ptr<BasicSegment> segment = itemSegment();
    return segment ? segment->targetTimeRangeStart().seconds() : 0.0;
}

// --- UpdateCallbackForOSGMediaItem -------------------------------------------------

UpdateCallbackForOSGMediaItem::UpdateCallbackForOSGMediaItem(std::weak_ptr<BaseOSGMediaItem> item)
    : MediaItemSegmentTime(std::move(item))
{}

UpdateCallbackForOSGMediaItem::UpdateCallbackForOSGMediaItem(const UpdateCallbackForOSGMediaItem &other,
                                                             const osg::CopyOp &copyop)
    : osg::Object(other, copyop)
    , osg::Callback(other, copyop)
    , osg::NodeCallback(other, copyop)
{}

UpdateCallbackForOSGMediaItem::~UpdateCallbackForOSGMediaItem() = default;

// --- MotionAnimationPathCallback -----------------------------------------------------

MotionAnimationPathCallback::MotionAnimationPathCallback() = default;

MotionAnimationPathCallback::MotionAnimationPathCallback(osg::AnimationPath *path, double timeOffset,
                                                         double timeMultiplier, std::weak_ptr<BaseOSGMediaItem> item)
    : osg::AnimationPathCallback(path, timeOffset, timeMultiplier)
    , MediaItemSegmentTime(std::move(item))
{}

MotionAnimationPathCallback::MotionAnimationPathCallback(const MotionAnimationPathCallback &other,
                                                         const osg::CopyOp &copyop)
    : osg::Object(other, copyop)
    , osg::Callback(other, copyop)
    , osg::AnimationPathCallback(other, copyop)
{}

MotionAnimationPathCallback::~MotionAnimationPathCallback() = default;

double MotionAnimationPathCallback::getTargetTimeMultplier() const
{
    const auto gestureSegment = std::dynamic_pointer_cast<GestureSegment>(itemSegment());
    if (!gestureSegment)
        return 1.0;
    const GesturePtr gesture = gestureSegment->gesture();
    const double recorded = gesture ? gesture->duration() : 0.0;
    const double target = gestureSegment->targetTimeRange().duration().seconds();
    return recorded > 0 && target > 0 ? target / recorded : 1.0;
}

void MotionAnimationPathCallback::reset()
{
    _firstTime = 0.0;
    _pauseTime = DBL_MAX;
}

void MotionAnimationPathCallback::operator()(osg::Node *node, osg::NodeVisitor *visitor)
{
    if (_animationPath.valid() && visitor && visitor->getVisitorType() == osg::NodeVisitor::UPDATE_VISITOR
        && visitor->getFrameStamp()) {
        _latestTime = visitor->getFrameStamp()->getSimulationTime();
        _firstTime = 0.0;
        _timeMultiplier = 1.0 / getTargetTimeMultplier();
        _timeOffset = getTargetTimeRangeOffsetForSegment();
    }
    osg::AnimationPathCallback::operator()(node, visitor);
}
