#pragma once
// The main camera's pan and zoom: the project's pan/zoom keyframes become
// an animation path of frusta, and every update traversal sets the camera's
// projection to the frustum at the playhead, eased in and out between
// keyframes.
//
//  * ZephroTimelineAnimationPathCallback: an animation-path callback whose
//    time is the timeline's playhead.
//  * PanZoomAnimationPath: control points of position (x, y) and scale s;
//    the frustum of a point is the default projection divided by s and
//    moved by the position.
//  * PanZoomAnimationPathCallback: rebuilds the path from the project when
//    asked and sets the camera's frustum every frame (near 1, far 1000).
//
// Threads: the callback runs in the update traversal on the rendering
// thread; the flags are atomic, written by the view controller on the main
// thread and seen at the next frame. The path is replaced only inside the
// traversal.
#include "QLXSharedEditingExport.h"

#include <osg/AnimationPath>
#include <osg/Vec4f>

#include <atomic>
#include <memory>

class Keyframe;
class Project;
class UserInterfaceState;

class QLXSHAREDEDITING_EXPORT ZephroTimelineAnimationPathCallback : public osg::AnimationPathCallback
{
public:
    explicit ZephroTimelineAnimationPathCallback(const std::shared_ptr<UserInterfaceState> &state);
    double getAnimationTime() const override;

protected:
    ~ZephroTimelineAnimationPathCallback() override;

private:
    std::weak_ptr<UserInterfaceState> m_state;
};

class QLXSHAREDEDITING_EXPORT PanZoomAnimationPath : public osg::AnimationPath
{
public:
    PanZoomAnimationPath();
    // (left, right, bottom, top) of the non-zoomed camera at distance 1.
    void setDefaultProjection(const osg::Vec4f &projection) { m_defaultProjection = projection; }
    const osg::Vec4f &defaultProjection() const { return m_defaultProjection; }
    // The frustum (left, right, bottom, top) at the time; false for an
    // empty path (the output is left alone).
    bool getInterpolatedProjection(double time, osg::Vec4f &frustum) const;
    osg::Vec4f frustumOfControlPoint(const ControlPoint &point) const;

protected:
    ~PanZoomAnimationPath() override;

private:
    osg::Vec4f m_defaultProjection;
};

class QLXSHAREDEDITING_EXPORT PanZoomAnimationPathCallback : public ZephroTimelineAnimationPathCallback
{
public:
    explicit PanZoomAnimationPathCallback(const std::shared_ptr<Project> &project);

    void setDefaultProjection(float fovyDegrees, float aspect);
    void setZephroAnimationPath(osg::AnimationPath *path);
    // Throws "CannotCreate" for a keyframe whose value is not a
    // PositionAndScale.
    static osg::AnimationPath::ControlPoint createControlPointFromKeyframe(const Keyframe &keyframe);
    void reconstructPathIfRequired(osg::Camera *camera);
    void operator()(osg::Node *node, osg::NodeVisitor *visitor) override;

    bool disabled() const { return m_disabled; }
    void setDisabled(bool disabled) { m_disabled = disabled; }
    bool needsRebuild() const { return m_needsRebuild; }
    void setNeedsRebuild(bool rebuild) { m_needsRebuild = rebuild; }
    // top, right, bottom, left
    double defaultTop() const { return m_top; }
    double defaultRight() const { return m_right; }

protected:
    ~PanZoomAnimationPathCallback() override;

private:
    std::weak_ptr<Project> m_project;
    std::atomic<bool> m_disabled {false};
    std::atomic<bool> m_needsRebuild {true};
    double m_top = 0, m_right = 0, m_bottom = 0, m_left = 0;
};
