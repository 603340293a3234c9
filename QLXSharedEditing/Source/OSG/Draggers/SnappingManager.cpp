#include "QLXSharedEditing/Source/OSG/Draggers/SnappingManager.h"

#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/OSG/Media Items/BaseOSGMediaItem.h"
#include "QLXSharedEditing/Source/OSG/OSGHostView.h"
#include "QLXSharedEditing/Source/OSG/OSGMediaUndo.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawFlags.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueue.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawReason.h"
#include "QLXSharedEditing/Source/UI/KeyModifiers.h"

#include "Platform/Foundation/HostClock.h"

#include <osg/BlendFunc>
#include <osg/LineWidth>
#include <osg/NodeVisitor>

#include <cmath>

namespace {

constexpr float kStartingBestDistance = 300.0f;
const osg::Vec4f kGuideColour(1, 1, 0, 0.5f);

osg::Vec3f projectToWindow(const osg::Vec3f &point, const osg::Matrixd &localToWorld, const osg::Matrixd &toWindow)
{
    // Each product divides by the homogeneous coordinate (osg's Vec3 * Matrix).
    const osg::Vec3d world = osg::Vec3d(point) * localToWorld;
    const osg::Vec3d window = world * toWindow;
    return osg::Vec3f(static_cast<float>(window.x()), static_cast<float>(window.y()), static_cast<float>(window.z()));
}

} // namespace

// --- LineFaderCallback ---------------------------------------------------------------

LineFaderCallback::LineFaderCallback(OSGHostView *hostView)
    : m_hostView(hostView)
{}

LineFaderCallback::~LineFaderCallback() = default;

void LineFaderCallback::AddFadeItem(osg::Vec4Array *colours)
{
    FadeItem item;
    item.colours = colours;
    m_items.push_back(item);
}

void LineFaderCallback::requestRedraw()
{
    if (m_hostView)
        m_hostView->setNeedsDisplay();
}

void LineFaderCallback::FadeIn(std::size_t index)
{
    if (index >= m_items.size())
        return;
    m_items[index].restart = true;
    m_items[index].fadeOut = false;
    requestRedraw();
}

void LineFaderCallback::FadeOut(std::size_t index)
{
    if (index >= m_items.size())
        return;
    m_items[index].restart = true;
    m_items[index].fadeOut = true;
    requestRedraw();
}

bool LineFaderCallback::isFading(std::size_t index) const
{
    return index < m_items.size() && (m_items[index].restart || m_items[index].elapsed < kDuration);
}

bool LineFaderCallback::isFadingOut(std::size_t index) const { return isFading(index) && m_items[index].fadeOut; }

void LineFaderCallback::operator()(osg::Node *node, osg::NodeVisitor *visitor)
{
    if (!m_hostView || !visitor || visitor->getVisitorType() != osg::NodeVisitor::UPDATE_VISITOR) {
        traverse(node, visitor);
        return;
    }
    bool running = false;
    for (FadeItem &item : m_items) {
        const double now = plat::HostClock::toSeconds(plat::HostClock::now());
        if (item.restart) {
            item.start = now;
            item.elapsed = 0;
            item.restart = false;
        }
        if (item.elapsed < kDuration) {
            item.elapsed = now - item.start;
            const double fraction = item.elapsed / kDuration;
            const float alpha = static_cast<float>(item.fadeOut ? 1.0 - fraction : fraction);
            if (item.colours && !item.colours->empty()) {
                (*item.colours)[0].a() = alpha;
                item.colours->dirty();
            }
            if (item.elapsed < kDuration)
                running = true;
        }
    }
    if (running)
        RedrawQueue::defaultRedrawQueue()->queueRedrawNotificationWithReason(
            RedrawReason::reasonWithFlags(kRedrawRenderOSGScene));
    traverse(node, visitor);
}

// --- SnappingManager ---------------------------------------------------------------

SnappingManager::SnappingManager() = default;

SnappingManager::~SnappingManager() = default;

void SnappingManager::setupWithProjectScene(const std::shared_ptr<OSGMediaUndo> &scene, OSGHostView *hostView)
{
    m_scene = scene;
    m_hostView = hostView;
    m_overlay = new osg::Group;
    m_overlay->setName("SnappingManager overlay graph");
    osg::ref_ptr<osg::Group> lines = new osg::Group;
    lines->setName("SnappingManager lines");
    osg::StateSet *state = lines->getOrCreateStateSet();
    state->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
    state->setAttributeAndModes(new osg::BlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA), osg::StateAttribute::ON);
    state->setAttribute(new osg::LineWidth(1.0f));
    m_fader = new LineFaderCallback(hostView);
    for (int guide = 0; guide < 4; ++guide) {
        const bool vertical = guide >= kVerticalGuide;
        auto *vertices = new osg::Vec3Array;
        vertices->push_back(vertical ? osg::Vec3f(0, -100, 0) : osg::Vec3f(-100, 0, 0));
        vertices->push_back(vertical ? osg::Vec3f(0, 3000, 0) : osg::Vec3f(5000, 0, 0));
        auto *colours = new osg::Vec4Array;
        colours->push_back(kGuideColour);
        m_guides[guide] = new osg::Geometry;
        m_guides[guide]->setVertexArray(vertices);
        m_guides[guide]->setColorArray(colours, osg::Array::BIND_OVERALL);
        m_guides[guide]->addPrimitiveSet(new osg::DrawArrays(osg::PrimitiveSet::LINES, 0, 2));
        m_guides[guide]->setUseDisplayList(false);
        m_guideGeodes[guide] = new osg::Geode;
        m_guideGeodes[guide]->addDrawable(m_guides[guide].get());
        m_guideGeodes[guide]->setNodeMask(0);
        lines->addChild(m_guideGeodes[guide].get());
        m_fader->AddFadeItem(colours);
    }
    lines->setUpdateCallback(m_fader.get());
    m_overlay->addChild(lines.get());
}

bool SnappingManager::snappingIsActive() const { return KeyModifiers::isSnappingActive(); }

bool SnappingManager::snappingToCornersIsActive() const
{
    return KeyModifiers::isSnappingToTargetCornersActive()
           || (KeyModifiers::isControlBeingHeld() && KeyModifiers::isAltBeingHeld());
}

void SnappingManager::refresh()
{
    m_xTargets.clear();
    m_yTargets.clear();
    osg::Camera *camera = m_camera.get();
    const std::shared_ptr<OSGMediaUndo> scene = m_scene.lock();
    if (!camera || !camera->getViewport())
        return;
    const osg::Matrixd toWindow = camera->getViewMatrix() * camera->getProjectionMatrix()
                                  * camera->getViewport()->computeWindowMatrix();
    const bool corners = snappingToCornersIsActive();
    const auto add = [&](const osg::Vec3f &window) {
        m_xTargets.push_back(window.x());
        m_yTargets.push_back(window.y());
    };
    if (scene) {
        for (const OSGMediaItemPtr &candidate : scene->osgMediaItemsOverPlayheadIncludingTransitions()) {
            const auto item = std::dynamic_pointer_cast<BaseOSGMediaItem>(candidate);
            const std::shared_ptr<BasicSegment> segment = item ? item->segment() : nullptr;
            if (!item || (segment && segment->selected()))
                continue;
            const osg::Matrixd localToWorld = item->getLocalToWorldMatrix();
            const QSizeF size = item->scaledVisibleGeometrySize();
            const float hw = static_cast<float>(size.width() / 2);
            const float hh = static_cast<float>(size.height() / 2);
            std::vector<osg::Vec3f> points;
            if (corners)
                points = {{-hw, 0, -hh}, {hw, 0, -hh}, {-hw, 0, hh}, {hw, 0, hh}};
            for (const osg::Vec3f &p : {osg::Vec3f(0, 0, -hh), osg::Vec3f(0, 0, hh), osg::Vec3f(-hw, 0, 0),
                                        osg::Vec3f(hw, 0, 0), osg::Vec3f(0, 0, 0)})
                points.push_back(p);
            for (const osg::Vec3f &p : points)
                add(projectToWindow(p, localToWorld, toWindow));
        }
    }
    add(projectToWindow(osg::Vec3f(0, 0, 0), osg::Matrixd::identity(), toWindow));
}

bool SnappingManager::snapPoint(const osg::Vec2f &p, osg::Vec2f &q)
{
    q = p;
    int bestX = -1;
    int bestY = -1;
    if (snappingIsActive() && !m_xTargets.empty()) {
        float bestXDistance = kStartingBestDistance;
        float bestYDistance = kStartingBestDistance;
        for (std::size_t i = 0; i < m_xTargets.size(); ++i) {
            const float dx = std::fabs(p.x() - m_xTargets[i]);
            if (dx < kThreshold && dx < bestXDistance) {
                bestXDistance = dx;
                bestX = static_cast<int>(i);
            }
            const float dy = std::fabs(p.y() - m_yTargets[i]);
            if (dy < kThreshold && dy < bestYDistance) {
                bestYDistance = dy;
                bestY = static_cast<int>(i);
            }
        }
    }
    if (bestX >= 0)
        q.x() = m_xTargets[bestX];
    updateGuide(true, bestX);
    if (bestY >= 0)
        q.y() = m_yTargets[bestY];
    updateGuide(false, bestY);
    return bestX >= 0 || bestY >= 0;
}

bool SnappingManager::snapPointVec(const std::vector<osg::Vec2f> &points, osg::Vec2f &offset, int &xPointIndex,
                                   int &xTargetIndex, int &yPointIndex, int &yTargetIndex)
{
    offset.set(0, 0);
    xPointIndex = xTargetIndex = yPointIndex = yTargetIndex = -1;
    if (snappingIsActive() && !points.empty()) {
        float bestXDistance = kStartingBestDistance;
        float bestYDistance = kStartingBestDistance;
        for (std::size_t i = 0; i < points.size(); ++i) {
            for (std::size_t j = 0; j < m_xTargets.size(); ++j) {
                const float dx = m_xTargets[j] - points[i].x();
                if (std::fabs(dx) < kThreshold && std::fabs(dx) < bestXDistance) {
                    bestXDistance = std::fabs(dx);
                    offset.x() = dx;
                    xPointIndex = static_cast<int>(i);
                    xTargetIndex = static_cast<int>(j);
                }
                const float dy = m_yTargets[j] - points[i].y();
                if (std::fabs(dy) < kThreshold && std::fabs(dy) < bestYDistance) {
                    bestYDistance = std::fabs(dy);
                    offset.y() = dy;
                    yPointIndex = static_cast<int>(i);
                    yTargetIndex = static_cast<int>(j);
                }
            }
        }
    }
    updateGuide(true, xTargetIndex);
    updateGuide(false, yTargetIndex);
    return xTargetIndex >= 0 || yTargetIndex >= 0;
}

void SnappingManager::moveGuide(Guide guide, bool vertical, float position)
{
    auto *vertices = m_guides[guide] ? dynamic_cast<osg::Vec3Array *>(m_guides[guide]->getVertexArray()) : nullptr;
    if (!vertices || vertices->size() < 2)
        return;
    for (osg::Vec3f &vertex : *vertices) {
        if (vertical)
            vertex.x() = position;
        else
            vertex.y() = position;
    }
    vertices->dirty();
    m_guides[guide]->dirtyBound();
}

void SnappingManager::startFadeOutOf(Guide guide, Guide fadeOut, bool vertical)
{
    const auto *vertices = dynamic_cast<const osg::Vec3Array *>(m_guides[guide]->getVertexArray());
    if (vertices && !vertices->empty())
        moveGuide(fadeOut, vertical, vertical ? (*vertices)[0].x() : (*vertices)[0].y());
    m_fader->FadeOut(fadeOut);
    m_guideGeodes[fadeOut]->setNodeMask(0xffff);
}

void SnappingManager::updateGuide(bool vertical, int target)
{
    const Guide guide = vertical ? kVerticalGuide : kHorizontalGuide;
    const Guide fadeOut = vertical ? kVerticalFadeOutGuide : kHorizontalFadeOutGuide;
    int &shown = vertical ? m_shownX : m_shownY;
    const std::vector<float> &targets = vertical ? m_xTargets : m_yTargets;
    const bool built = m_guides[guide] && m_fader;
    if (target >= 0) {
        if (!built || !m_showSnappingLines || target == shown)
            return;
        if (shown != -1)
            startFadeOutOf(guide, fadeOut, vertical);
        moveGuide(guide, vertical, targets[target]);
        shown = target;
        m_fader->FadeIn(guide);
        m_guideGeodes[guide]->setNodeMask(0xffff);
        return;
    }
    if (built) {
        if (m_showSnappingLines && shown != -1)
            startFadeOutOf(guide, fadeOut, vertical);
        m_guideGeodes[guide]->setNodeMask(0);
    }
    shown = -1;
}

void SnappingManager::setShowSnappingLines(bool show)
{
    if (!show) {
        for (const auto &geode : m_guideGeodes)
            if (geode)
                geode->setNodeMask(0);
        // A new drag starts with no guide shown, so its first snap shows
        // its guide even onto the target shown last.
        m_shownX = -1;
        m_shownY = -1;
    }
    m_showSnappingLines = show;
}
