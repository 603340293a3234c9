#include "QLXSharedEditing/Source/OSG/Media Items/OSGBasicTransitionItem.h"

#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/OSG/OSGOpenGLView.h"
#include "QLXSharedEditing/Source/OSG/Transitions/Transitions/TransitionAnimationCurve.h"
#include "QLXSharedEditing/Source/OSG/Transitions/Transitions/TransitionFactory.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueue.h"
#include "QLXSharedEditing/Source/Transitions/TransitionSegment.h"

#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"

#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include <osg/FrameStamp>
#include <osg/MatrixTransform>
#include <osg/NodeVisitor>

#include <algorithm>
#include <cmath>

OSGBasicTransitionItem::OSGBasicTransitionItem(ConstructionKey key)
    : OSGImageMediaItem(key)
{}

OSGBasicTransitionItem::~OSGBasicTransitionItem()
{
    if (m_transition)
        m_transition->removeFromGraph();
}

std::shared_ptr<TransitionSegment> OSGBasicTransitionItem::transitionSegment() const
{
    return std::dynamic_pointer_cast<TransitionSegment>(segment());
}

OSGMediaItemPtr OSGBasicTransitionItem::fromItem() const
{
    std::lock_guard lock(m_sideLock);
    return m_fromItem.lock();
}

OSGMediaItemPtr OSGBasicTransitionItem::toItem() const
{
    std::lock_guard lock(m_sideLock);
    return m_toItem.lock();
}

OSGMediaItemPtr OSGBasicTransitionItem::anyTransitionItem() const
{
    if (OSGMediaItemPtr to = toItem())
        return to;
    return fromItem();
}

osg::ref_ptr<osg::Node> OSGBasicTransitionItem::fromNode() const
{
    std::lock_guard lock(m_sideLock);
    return m_fromItem.expired() ? nullptr : m_fromNode;
}

osg::ref_ptr<osg::Node> OSGBasicTransitionItem::toNode() const
{
    std::lock_guard lock(m_sideLock);
    return m_toItem.expired() ? nullptr : m_toNode;
}

bool OSGBasicTransitionItem::sidesAre(const OSGMediaItemPtr &from, const OSGMediaItemPtr &to) const
{
    std::lock_guard lock(m_sideLock);
    return m_fromItem.lock() == from && (from || m_fromNode == nullptr) && m_toItem.lock() == to
           && (to || m_toNode == nullptr);
}

void OSGBasicTransitionItem::setSideItems(const OSGMediaItemPtr &from, const osg::ref_ptr<osg::Node> &fromNode,
                                          const OSGMediaItemPtr &to, const osg::ref_ptr<osg::Node> &toNode)
{
    bool changed = false;
    {
        std::lock_guard lock(m_sideLock);
        // A side whose item died since counts as changed too.
        const bool sameFrom = m_fromItem.lock() == from && (from || m_fromNode == nullptr);
        const bool sameTo = m_toItem.lock() == to && (to || m_toNode == nullptr);
        if (!sameFrom) {
            m_fromItem = from;
            m_fromNode = from ? fromNode : nullptr;
        }
        if (!sameTo) {
            m_toItem = to;
            m_toNode = to ? toNode : nullptr;
        }
        changed = !sameFrom || !sameTo;
    }
    if (changed)
        resetTransition();
}

// --- Sizes ---------------------------------------------------------------------------------

QSizeF OSGBasicTransitionItem::visibleGeometrySize() const
{
    const std::shared_ptr<BasicSegment> owner = segment();
    const std::shared_ptr<Project> project = owner ? owner->project() : nullptr;
    if (const std::shared_ptr<ZephroSize> canvas = project ? project->projectCanvasSize() : nullptr)
        return canvas->sizeForGeometryUse();
    return OSGImageMediaItem::visibleGeometrySize();
}

QSizeF OSGBasicTransitionItem::visibleTextureSize() const
{
    const std::shared_ptr<BasicSegment> owner = segment();
    const std::shared_ptr<Project> project = owner ? owner->project() : nullptr;
    if (const std::shared_ptr<ZephroSize> canvas = project ? project->projectCanvasSize() : nullptr)
        return canvas->sizeForTextureUse();
    return OSGImageMediaItem::visibleTextureSize();
}

void OSGBasicTransitionItem::animatedScale(double &x, double &z) const
{
    x = 1.0;
    z = 1.0;
}

void OSGBasicTransitionItem::setInitialStateFromSegment()
{
    OSGImageMediaItem::setInitialStateFromSegment();
    GraphGuard guard(*this);
    if (m_translateTransform)
        m_translateTransform->setMatrix(osg::Matrixd::identity());
    if (m_rotateTransform)
        m_rotateTransform->setMatrix(osg::Matrixd::identity());
}

// --- Life ------------------------------------------------------------------------------------

bool OSGBasicTransitionItem::initializeOSGNodeGraph(OSGBasicScene &scene, const plat::ScreenPtr &targetDisplay,
                                                    plat::ErrorPtr *error)
{
    const bool built = OSGImageMediaItem::initializeOSGNodeGraph(scene, targetDisplay, error);
    // Shown, a transition item is never picked: only the dragger bit.
    if (m_root && m_root->getNodeMask() != 0)
        m_root->setNodeMask(static_cast<unsigned>(k_QLX_Dragger));
    if (built)
        m_uniformTimeWithinTransition = 0.0;
    return built;
}

void OSGBasicTransitionItem::updateTraversalCallback(osg::NodeVisitor *visitor)
{
    const std::shared_ptr<TransitionSegment> owner = transitionSegment();
    const osg::FrameStamp *stamp = visitor ? visitor->getFrameStamp() : nullptr;
    if (owner && stamp) {
        const double start = owner->targetTimeRangeStart().seconds();
        const double duration = owner->targetTimeRange().duration().seconds();
        double t = (stamp->getSimulationTime() - start) / duration;
        if (std::isnan(t))
            t = 1.0;
        t = std::max(std::min(t, 1.0), 0.0);
        if (m_curveChanged.exchange(false))
            m_animationCurve.reset();
        if (!m_animationCurve)
            m_animationCurve = TransitionFactory::animationCurveFor(owner->transitionCurve());
        if (m_animationCurve) {
            m_animationCurve->setCurrentProgress(static_cast<float>(t));
            t = m_animationCurve->currentValue();
        }
        m_uniformTimeWithinTransition = t;
    }
    if (consumeResetRequest())
        performTransitionReset();
    OSGImageMediaItem::updateTraversalCallback(visitor);
}

void OSGBasicTransitionItem::setHiddenFromRenderer(bool hidden)
{
    GraphGuard guard(*this);
    const std::shared_ptr<BasicSegment> owner = segment();
    const bool visible = owner && owner->visible();
    if (!visible)
        hidden = true;
    if (!m_root || hiddenFromRenderer() == hidden)
        return;
    QLXLogInArea(kLoggingOSGRender, kQLXLogFlagVerbose, kQLXLogAsync, "%@ is now %@",
                 owner ? owner->description() : QString(),
                 visible ? QStringLiteral("visible") : QStringLiteral("invisible"));
    if (hidden) {
        itemIsBeingHidden();
        m_root->setNodeMask(0);
    } else {
        itemIsBeingShown();
        m_root->setNodeMask(static_cast<unsigned>(k_QLX_Dragger));
    }
}

void OSGBasicTransitionItem::resetTransition()
{
    QLXLogInArea(kLoggingTransitions, kQLXLogFlagInfo, kQLXLogAsync, "Resetting transition for %@",
                 segment() ? segment()->description() : QString());
    m_resetRequested = true;
}

void OSGBasicTransitionItem::performTransitionReset()
{
    if (m_transition)
        m_transition->removeFromGraph();
    m_transition.reset();
}

void OSGBasicTransitionItem::projectCavasSizeChanged()
{
    QLXLogInArea(kLoggingTransitions, kQLXLogFlagInfo, kQLXLogAsync,
                 "Initiate transition reset on %@, because canvas size changed", description());
    resetTransition();
}

void OSGBasicTransitionItem::resetColorCorrectionData()
{
    OSGImageMediaItem::resetColorCorrectionData();
    resetTransition();
}

void OSGBasicTransitionItem::observeValueForKeyPath(const QString &keyPath, const std::shared_ptr<BasicSegment> &object,
                                                    const plat::KeyValueChange &change)
{
    if (keyPath == TransitionSegment::kTransitionTypeKey || keyPath == TransitionSegment::kTransitionCurveKey) {
        if (keyPath == TransitionSegment::kTransitionTypeKey)
            resetTransition();
        else
            m_curveChanged = true;
        RedrawQueue::defaultRedrawQueue()->queueRedrawNotificationWithReason(
            RedrawReason::reasonWithFlags(kRedrawRenderOSGScene, __func__, __FILE__, __LINE__));
    }
    // The item keeps the canvas origin, scale 1 and no turn: the segment's
    // placement never moves it.
    if (keyPath == kSegmentTranslation || keyPath == kSegmentScale || keyPath == kSegmentDraggerRotation)
        return;
    OSGImageMediaItem::observeValueForKeyPath(keyPath, object, change);
}
