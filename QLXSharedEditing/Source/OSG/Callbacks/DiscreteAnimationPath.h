#pragma once
// An animation path that steps from sample to sample: at a time it answers
// the last control point strictly before it (the first before the first
// key, the last past the last key), never a blend of two. A gesture's
// touches jump between their recorded positions with it.
#include "QLXSharedEditingExport.h"

#include <osg/AnimationPath>

class QLXSHAREDEDITING_EXPORT DiscreteAnimationPath : public osg::AnimationPath
{
public:
    DiscreteAnimationPath() = default;
    DiscreteAnimationPath(const DiscreteAnimationPath &other, const osg::CopyOp &copyop = osg::CopyOp::SHALLOW_COPY)
        : osg::Object(other, copyop)
        , osg::AnimationPath(other, copyop)
    {}

    osg::Object *cloneType() const override { return new DiscreteAnimationPath; }
    osg::Object *clone(const osg::CopyOp &copyop) const override { return new DiscreteAnimationPath(*this, copyop); }
    bool isSameKindAs(const osg::Object *object) const override
    {
        return dynamic_cast<const DiscreteAnimationPath *>(object) != nullptr;
    }
    const char *libraryName() const override { return "qlx"; }
    const char *className() const override { return "DiscreteAnimationPath"; }

    bool getInterpolatedControlPoint(double time, ControlPoint &controlPoint) const override;

protected:
    ~DiscreteAnimationPath() override = default;
};
