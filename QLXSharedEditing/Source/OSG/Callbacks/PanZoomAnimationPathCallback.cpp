#include "QLXSharedEditing/Source/OSG/Callbacks/PanZoomAnimationPathCallback.h"

#include "QLXSharedEditing/Source/Dragging/SegmentDragState.h"
#include "QLXSharedEditing/Source/Mapping/UserInterfaceState.h"
#include "QLXSharedEditing/Source/Model/Effects/BasicEffect.h"
#include "QLXSharedEditing/Source/Model/PanZoomSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"

#include "QLXSharedModern/Keyframing/Keyframe.h"
#include "QLXSharedModern/Keyframing/KeyframeValues.h"
#include "QLXSharedModern/Vector/PositionAndScale.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/Exception.h"

#include <osg/Camera>
#include <osg/NodeVisitor>

#include <algorithm>
#include <cmath>

// --- Timeline-timed callback ----------------------------------------------------

ZephroTimelineAnimationPathCallback::ZephroTimelineAnimationPathCallback(
    const std::shared_ptr<UserInterfaceState> &state)
    : m_state(state)
{
    setPause(false);
}

ZephroTimelineAnimationPathCallback::~ZephroTimelineAnimationPathCallback() = default;

double ZephroTimelineAnimationPathCallback::getAnimationTime() const
{
    if (const auto state = m_state.lock())
        return state->playheadPosition().seconds();
    return osg::AnimationPathCallback::getAnimationTime();
}

// --- Path of frusta -----------------------------------------------------------------

PanZoomAnimationPath::PanZoomAnimationPath()
    : m_defaultProjection(0.0f, 0.0f, 0.0f, 0.0f)
{
    setLoopMode(NO_LOOPING);
}

PanZoomAnimationPath::~PanZoomAnimationPath() = default;

osg::Vec4f PanZoomAnimationPath::frustumOfControlPoint(const ControlPoint &point) const
{
    const double x = point.getPosition().x();
    const double y = point.getPosition().y();
    const float inverse = static_cast<float>(1.0 / point.getScale().x());
    const auto edge = [inverse](double offset, float edge) {
        return static_cast<float>(offset + static_cast<double>(edge * inverse));
    };
    return osg::Vec4f(edge(x, m_defaultProjection[0]), edge(x, m_defaultProjection[1]), edge(y, m_defaultProjection[2]),
                      edge(y, m_defaultProjection[3]));
}

bool PanZoomAnimationPath::getInterpolatedProjection(double time, osg::Vec4f &frustum) const
{
    const TimeControlPointMap &points = getTimeControlPointMap();
    if (points.empty())
        return false;
    const double period = getPeriod();
    if (period > 0.0 && getLoopMode() == SWING) {
        const double modulated = (time - getFirstTime()) / (period * 2.0);
        double fraction = modulated - std::floor(modulated);
        if (fraction > 0.5)
            fraction = 1.0 - fraction;
        time = getFirstTime() + fraction * 2.0 * period;
    } else if (period > 0.0 && getLoopMode() == LOOP) {
        const double modulated = (time - getFirstTime()) / period;
        time = getFirstTime() + (modulated - std::floor(modulated)) * period;
    }
    const auto next = points.lower_bound(time);
    if (next == points.begin()) {
        frustum = frustumOfControlPoint(next->second);
        return true;
    }
    if (next == points.end()) {
        frustum = frustumOfControlPoint(points.rbegin()->second);
        return true;
    }
    const auto previous = std::prev(next);
    const osg::Vec4f from = frustumOfControlPoint(previous->second);
    if (previous->first == next->first) {
        frustum = from;
        return true;
    }
    float u = static_cast<float>((time - previous->first) / (next->first - previous->first));
    u = std::clamp(u, 0.0f, 1.0f);
    // In-out cubic easing.
    const float w = 2.0f * u;
    const float v = w < 1.0f ? 0.5f * w * w * w : 0.5f * ((w - 2.0f) * (w - 2.0f) * (w - 2.0f) + 2.0f);
    const osg::Vec4f to = frustumOfControlPoint(next->second);
    frustum = from * (1.0f - v) + to * v;
    return true;
}

// --- The camera's callback ---------------------------------------------------------------

namespace {

std::shared_ptr<UserInterfaceState> panZoomStateOf(const std::shared_ptr<Project> &project)
{
    return project ? project->uiState() : nullptr;
}

} // namespace

PanZoomAnimationPathCallback::PanZoomAnimationPathCallback(const std::shared_ptr<Project> &project)
    : ZephroTimelineAnimationPathCallback(panZoomStateOf(project))
    , m_project(project)
{
    osg::ref_ptr<PanZoomAnimationPath> path = new PanZoomAnimationPath;
    path->insert(0.0, osg::AnimationPath::ControlPoint(osg::Vec3d(0, 0, 0), osg::Quat(), osg::Vec3d(1, 0, 0)));
    setZephroAnimationPath(path.get());
}

PanZoomAnimationPathCallback::~PanZoomAnimationPathCallback() = default;

void PanZoomAnimationPathCallback::setDefaultProjection(float fovyDegrees, float aspect)
{
    const float h = fovyDegrees * 3.1415927f / 180.0f;
    const double t = std::tan(static_cast<double>(h) * 0.5);
    m_top = t;
    m_bottom = -t;
    m_left = -static_cast<double>(aspect) * t;
    m_right = static_cast<double>(aspect) * t;
    if (auto *path = dynamic_cast<PanZoomAnimationPath *>(getAnimationPath()))
        path->setDefaultProjection(osg::Vec4f(float(m_left), float(m_right), float(m_bottom), float(m_top)));
}

void PanZoomAnimationPathCallback::setZephroAnimationPath(osg::AnimationPath *path)
{
    setAnimationPath(path);
    if (auto *zoomPath = dynamic_cast<PanZoomAnimationPath *>(path))
        zoomPath->setDefaultProjection(osg::Vec4f(float(m_left), float(m_right), float(m_bottom), float(m_top)));
}

osg::AnimationPath::ControlPoint PanZoomAnimationPathCallback::createControlPointFromKeyframe(const Keyframe &keyframe)
{
    const QVariant value = keyframe.value();
    const std::shared_ptr<PositionAndScale> framing = KeyframeValues::positionAndScaleValue(value);
    if (!framing)
        throw plat::Exception(QStringLiteral("CannotCreate"),
                              plat::format("Cannot create osg::Vec3 from a %@", KeyframeValues::className(value)));
    const float x = static_cast<float>(framing->position().x());
    const float y = static_cast<float>(framing->position().y());
    const float s = static_cast<float>(framing->scale());
    return osg::AnimationPath::ControlPoint(osg::Vec3d(x, y, 0), osg::Quat(), osg::Vec3d(s, 0, 0));
}

void PanZoomAnimationPathCallback::reconstructPathIfRequired(osg::Camera *camera)
{
    if (!camera || !m_needsRebuild)
        return;
    osg::ref_ptr<PanZoomAnimationPath> path = new PanZoomAnimationPath;
    const std::shared_ptr<Project> project = m_project.lock();
    std::vector<std::shared_ptr<PanZoomSegment>> zooms;
    if (project) {
        for (const auto &segment : project->segments()) {
            if (auto zoom = std::dynamic_pointer_cast<PanZoomSegment>(segment))
                zooms.push_back(std::move(zoom));
        }
    }
    if (!zooms.empty())
        QLXLogInArea(kLoggingOSGCamera, kQLXLogFlagVerbose, kQLXLogAsync, "Creating zooms for %d segments",
                     static_cast<int>(zooms.size()));
    for (const auto &segment : zooms) {
        double offset = 0.0;
        if (const auto drag = segment->dragState())
            offset = (segment->targetTimeRange().start() - drag->snappedTargetTimeRange().start()).seconds();
        const plat::MediaTime base = segment->convertTimeFromSourceToTarget(plat::MediaTime::zero());
        const auto effect = segment->panZoomEffect();
        for (const auto &keyframe : effect ? effect->sortedKeyframes() : std::vector<KeyframePtr>()) {
            const double time = segment->convertTargetTimeToRealtime(base + keyframe->cmTime()).seconds() - offset;
            path->insert(time, createControlPointFromKeyframe(*keyframe));
        }
    }
    if (path->empty())
        path->insert(0.0, osg::AnimationPath::ControlPoint(osg::Vec3d(0, 0, 0), osg::Quat(), osg::Vec3d(1, 0, 0)));
    setZephroAnimationPath(path.get());
    m_needsRebuild = false;
}

void PanZoomAnimationPathCallback::operator()(osg::Node *node, osg::NodeVisitor *visitor)
{
    auto *camera = dynamic_cast<osg::Camera *>(node);
    if (getAnimationPath() && visitor && visitor->getVisitorType() == osg::NodeVisitor::UPDATE_VISITOR
        && visitor->getFrameStamp() && camera) {
        reconstructPathIfRequired(camera);
        if (!m_disabled) {
            const double time = getAnimationTime();
            osg::AnimationPath::ControlPoint point;
            if (getAnimationPath()->getInterpolatedControlPoint(time, point)) {
                osg::Vec4f frustum(0.0f, 0.0f, 0.0f, 0.0f);
                if (auto *path = dynamic_cast<PanZoomAnimationPath *>(getAnimationPath()))
                    path->getInterpolatedProjection(time, frustum);
                camera->setProjectionMatrixAsFrustum(frustum[0], frustum[1], frustum[2], frustum[3], 1.0, 1000.0);
            }
        }
    }
    traverse(node, visitor);
}
