#pragma once
// Item-bound animation callbacks: they tie the scene graph's time (the
// frame's simulation time, which is the playhead in project seconds) to the
// segment of the item they animate.
//
// MediaItemSegmentTime holds the item weakly and converts between segment
// and project time; it is a plain class so that callbacks of different
// scene-graph bases (a node callback, an animation path callback) can share
// it without inheriting osg::Object twice.
//
// MotionAnimationPathCallback plays an animation path (a touch of a gesture)
// in the segment's time: on every update traversal it takes the segment's
// start and stretch anew, so moving or stretching the segment moves the
// animation with it at once.
//
// Threads: the callbacks run in the update traversal of whoever draws the
// scene (the scene's graph lock held); they only read the segment.
#include "QLXSharedEditingExport.h"

#include <osg/AnimationPath>
#include <osg/NodeCallback>

#include <memory>

class BaseOSGMediaItem;
class BasicSegment;

class QLXSHAREDEDITING_EXPORT MediaItemSegmentTime
{
public:
    explicit MediaItemSegmentTime(std::weak_ptr<BaseOSGMediaItem> item = {});
    virtual ~MediaItemSegmentTime();

    std::shared_ptr<BaseOSGMediaItem> item() const { return m_item.lock(); }
    // The segment's target duration over its source duration (seconds);
    // 1.0 when the item or its segment is gone or the source is empty.
    virtual double getTargetTimeMultplier() const;
    // The segment's target start in seconds; 0 without item or segment.
    double getTargetTimeRangeOffsetForSegment() const;

protected:
    std::shared_ptr<BasicSegment> itemSegment() const;

private:
    std::weak_ptr<BaseOSGMediaItem> m_item;
};

class QLXSHAREDEDITING_EXPORT UpdateCallbackForOSGMediaItem : public osg::NodeCallback, public MediaItemSegmentTime
{
public:
    UpdateCallbackForOSGMediaItem() = default;
    explicit UpdateCallbackForOSGMediaItem(std::weak_ptr<BaseOSGMediaItem> item);
    // Clones and copies are made without the item.
    UpdateCallbackForOSGMediaItem(const UpdateCallbackForOSGMediaItem &other, const osg::CopyOp &copyop);

    osg::Object *cloneType() const override { return new UpdateCallbackForOSGMediaItem; }
    osg::Object *clone(const osg::CopyOp &copyop) const override
    {
        return new UpdateCallbackForOSGMediaItem(*this, copyop);
    }
    bool isSameKindAs(const osg::Object *object) const override
    {
        return dynamic_cast<const UpdateCallbackForOSGMediaItem *>(object) != nullptr;
    }
    const char *libraryName() const override { return "qlx"; }
    const char *className() const override { return "UpdateCallbackForOSGMediaItem"; }

protected:
    ~UpdateCallbackForOSGMediaItem() override;
};

class QLXSHAREDEDITING_EXPORT MotionAnimationPathCallback : public osg::AnimationPathCallback,
                                                            public MediaItemSegmentTime
{
public:
    // An empty path, offset 0, multiplier 1, no item.
    MotionAnimationPathCallback();
    MotionAnimationPathCallback(osg::AnimationPath *path, double timeOffset, double timeMultiplier,
                                std::weak_ptr<BaseOSGMediaItem> item);
    MotionAnimationPathCallback(const MotionAnimationPathCallback &other, const osg::CopyOp &copyop);

    osg::Object *cloneType() const override { return new MotionAnimationPathCallback; }
    osg::Object *clone(const osg::CopyOp &copyop) const override
    {
        return new MotionAnimationPathCallback(*this, copyop);
    }
    bool isSameKindAs(const osg::Object *object) const override
    {
        return dynamic_cast<const MotionAnimationPathCallback *>(object) != nullptr;
    }
    const char *libraryName() const override { return "qlx"; }
    const char *className() const override { return "MotionAnimationPathCallback"; }

    // A gesture's segment: its target duration over the gesture's own
    // duration; any other item 1.0.
    double getTargetTimeMultplier() const override;
    // First time 0, pause time the largest double.
    void reset() override;

    void operator()(osg::Node *node, osg::NodeVisitor *visitor) override;

    double firstTime() const { return _firstTime; }
    double latestTime() const { return _latestTime; }

protected:
    ~MotionAnimationPathCallback() override;
};
