// The segment's frame view: what the scene reads per frame, made once per
// change and then read without locks (SegmentFrameView.h).
#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/Model/SegmentFrameView.h"

#include "QLXSharedEditing/Source/Dragging/SegmentDragState.h"

#include "QLXSharedModern/Keyframing/FrameInputsEpoch.h"
#include "QLXSharedModern/Vector/QLXVector3.h"

#include <utility>

namespace {

SegmentFrameView::Vector vectorOf(const std::shared_ptr<QLXVector3> &vector, double missing)
{
    if (!vector)
        return {missing, missing, missing};
    return {vector->x(), vector->y(), vector->z()};
}

} // namespace

QVariant SegmentFrameView::Curve::valueForTime(double seconds) const
{
    if (!present)
        return {};
    if (keyframes && !keyframes->isEmpty())
        return keyframes->valueForTime(seconds);
    return fallback;
}

SegmentFrameView::Counts SegmentFrameView::countsNow(const BasicSegment &segment, const SegmentDragState *drag)
{
    Counts counts;
    counts.content = segment.contentRevision();
    counts.drag = drag ? drag->snappedRangeChangeCount() : 0;
    return counts;
}

bool SegmentFrameView::holdsList(const BasicEffect *effect, const Curve &curve)
{
    // The view holds its list, so no other list can have taken its address.
    return !effect || effect->listAddress() == curve.keyframes.get();
}

SegmentFrameView::Curve SegmentFrameView::curveOf(const std::shared_ptr<BasicEffect> &effect)
{
    Curve curve;
    if (!effect)
        return curve;
    curve.present = true;
    curve.keyframes = effect->list();
    if (curve.keyframes->isEmpty()) {
        const KeyframePtr value = effect->defaultValue();
        curve.fallback = value ? value->numberValue() : QVariant();
    }
    return curve;
}

bool SegmentFrameView::isCurrentFor(const BasicSegment &segment) const
{
    return countsNow(segment, m_drag.get()) == m_madeAt && holdsList(m_opacityEffect.get(), m_opacityCurve)
           && holdsList(m_panZoomEffect.get(), m_panZoomCurve);
}

std::shared_ptr<const SegmentFrameView> BasicSegment::frameView() const
{
    // Read before anything is looked at: a view found current now is
    // current at least as of this epoch.
    const std::uint64_t epoch = frameinputs::epoch();
    std::shared_ptr<const SegmentFrameView> view;
    {
        std::lock_guard lock(m_frameViewLock);
        view = m_frameView;
    }
    if (view) {
        if (view->m_currentAtEpoch.load(std::memory_order_relaxed) == epoch)
            return view;
        if (view->isCurrentFor(*this)) {
            view->m_currentAtEpoch.store(epoch, std::memory_order_relaxed);
            return view;
        }
    }
    view = makeFrameView();
    view->m_currentAtEpoch.store(epoch, std::memory_order_relaxed);
    // Two readers may both make one after a change; either view is right for
    // the counts it carries, and a later change makes the next read look again.
    std::shared_ptr<const SegmentFrameView> replaced;
    {
        std::lock_guard lock(m_frameViewLock);
        replaced = std::exchange(m_frameView, view);
    }
    // The view it replaces (and effects only it still held) is freed here,
    // outside the lock.
    replaced.reset();
    return view;
}

std::shared_ptr<const SegmentFrameView> BasicSegment::makeFrameView() const
{
    auto view = std::make_shared<SegmentFrameView>();
    // The counts are read before anything is copied, the keyframes made
    // again from the ramps included: a change made meanwhile leaves the view
    // older than its values, and the next read makes it again. The keyframe
    // lists are compared themselves: a view holds the lists it read.
    const std::shared_ptr<SegmentDragState> drag = dragState();
    const std::shared_ptr<const EffectsMap> map = effectsMap();
    const auto effectIn = [&map](const QString &name) -> std::shared_ptr<BasicEffect> {
        const auto it = map->find(name);
        return it != map->end() ? it->second : nullptr;
    };
    view->m_drag = drag;
    view->m_opacityEffect = effectIn(kEffectNameOpacity);
    view->m_panZoomEffect = effectIn(kEffectNamePanZoom);
    view->m_madeAt = SegmentFrameView::countsNow(*this, drag.get());
    // Looking the effects up brings their keyframes up to date with the
    // ramps and the snapped range.
    const std::shared_ptr<BasicEffect> opacity = effectHavingName(kEffectNameOpacity);
    const std::shared_ptr<BasicEffect> panZoom = effectHavingName(kEffectNamePanZoom);
    view->m_opacityCurve = SegmentFrameView::curveOf(opacity);
    view->m_panZoomCurve = SegmentFrameView::curveOf(panZoom);
    const plat::MediaTimeRange range = targetTimeRange();
    view->m_startSeconds = range.start().seconds();
    view->m_durationSeconds = range.duration().seconds();
    view->m_translation = vectorOf(translation(), 0.0);
    view->m_scale = vectorOf(scale(), 1.0);
    view->m_rotation = vectorOf(draggerRotation(), 0.0);
    {
        // As opacity() reads it, without storing the default.
        std::lock_guard lock(m_bagLock);
        view->m_opacity = m_hotOpacity
                              ? *m_hotOpacity
                              : (hasProperty(kSegmentOpacityKey) ? getFloatProperty(kSegmentOpacityKey) : 1.0f);
    }
    return view;
}

const SegmentFrameViewSet::Views &SegmentFrameViewSet::viewsOf(
    const std::vector<std::shared_ptr<BasicSegment>> &segments)
{
    // Read before any segment is asked: views found current then are
    // current at least as of this epoch.
    const std::uint64_t epoch = frameinputs::epoch();
    bool same = epoch == m_epoch && segments.size() == m_segments.size();
    for (std::size_t i = 0; same && i < segments.size(); ++i)
        same = segments[i].get() == m_segments[i];
    if (same)
        return m_views;
    m_segments.resize(segments.size());
    m_views.resize(segments.size());
    for (std::size_t i = 0; i < segments.size(); ++i) {
        m_segments[i] = segments[i].get();
        m_views[i] = segments[i] ? segments[i]->frameView() : nullptr;
    }
    m_epoch = epoch;
    return m_views;
}
