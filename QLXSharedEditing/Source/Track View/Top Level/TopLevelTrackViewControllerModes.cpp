// The timeline controller's editing modes: rubber-band selection, pan/zoom
// creation with its undo, and the split-mode indicator.
#include "QLXSharedEditing/Source/Track View/Top Level/TopLevelTrackViewController.h"

#include "QLXSharedEditing/Source/Mapping/TimelineMapper.h"
#include "QLXSharedEditing/Source/Mapping/UserInterfaceState.h"
#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueue.h"
#include "QLXSharedEditing/Source/UI/KeyModifiers.h"

#include "QLXShared/Source/Layers/LayerNoAnimation.h"

#include "Platform/Foundation/UndoManager.h"
#include "Platform/Layers/LayerHostWidget.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QCursor>
#include <QtGui/QMouseEvent>

// --- Pointer helpers ---------------------------------------------------------------------------

plat::MediaTime TopLevelTrackViewController::getTimeOfMouseClick(QMouseEvent *event) const
{
    auto state = m_state;
    auto mapper = state ? state->timelineMapper() : nullptr;
    if (!mapper || !event || !m_trackHost || !m_scrollLayer)
        return plat::MediaTime::zero();
    const QPointF point = m_trackHost->layerPointFromWidgetPoint(event->position(), m_scrollLayer.get());
    return mapper->convertPixelPositionToProjectTime(point.x(), state->timeRangeBeingVisualized());
}

bool TopLevelTrackViewController::isMouseInsideTrackView(QMouseEvent *event) const
{
    return event && m_trackHost && m_trackHost->rect().contains(event->position().toPoint());
}

QPointF TopLevelTrackViewController::containerPointFromHostPoint(const QPointF &hostPoint) const
{
    auto document = m_container ? m_container->documentLayer() : nullptr;
    if (!m_trackHost || !document)
        return {};
    return m_trackHost->layerPointFromWidgetPoint(hostPoint, document.get());
}

bool TopLevelTrackViewController::allowSelectionRectangleMode() const { return timelineUiMode() == 0; }

bool TopLevelTrackViewController::shouldShowOtherIndicatorLayer() const { return timelineUiMode() == 5; }

plat::MediaTime TopLevelTrackViewController::playheadTimeBeforeModeChange() const
{
    std::lock_guard lock(m_rangeMutex);
    return m_playheadTimeBeforeModeChange;
}

// --- Drags ---------------------------------------------------------------------------------------

bool TopLevelTrackViewController::processMouseDragOnTimeline(const QRectF &rect, bool addToExistingSelection,
                                                             QMouseEvent *event, plat::ErrorPtr *error)
{
    switch (timelineUiMode()) {
    case 0: processMouseScrubbing(rect, addToExistingSelection, event); return true;
    case 2: return processMouseCreatePanZoom(event, error);
    case 8: processMouseRippleDeleteRange(rect, event); return true;
    case 10: processMouseExportRange(rect, event); return true;
    default: return true;
    }
}

void TopLevelTrackViewController::processMouseScrubbing(const QRectF &rect, bool addToSelection, QMouseEvent *event)
{
    auto group = mediaGroup();
    if (!group || !m_container)
        return;
    // A click hands a rectangle of no size: it stands for the pixel under
    // the pointer (an empty rectangle meets nothing).
    QRectF hitRect = rect;
    if (hitRect.width() <= 0)
        hitRect.setWidth(1);
    if (hitRect.height() <= 0)
        hitRect.setHeight(1);
    const std::set<SegmentPtr> underRect = m_container->segmentsInContainerRect(hitRect);
    const std::set<SegmentPtr> hit = BasicSegment::addSegmentCollectionsForSegments(underRect);
    std::set<SegmentPtr> selected;
    for (const SegmentPtr &segment : group->selectedSegments())
        selected.insert(segment);
    std::vector<SegmentPtr> toUnselect;
    std::vector<SegmentPtr> toSelect;
    const auto notIn = [](const std::set<SegmentPtr> &from, const std::set<SegmentPtr> &minus) {
        std::vector<SegmentPtr> out;
        for (const SegmentPtr &segment : from)
            if (!minus.count(segment))
                out.push_back(segment);
        return out;
    };
    if (!addToSelection) {
        toUnselect = notIn(selected, hit);
        toSelect = notIn(hit, selected);
    } else {
        const bool singleClick = event && event->button() == Qt::LeftButton
                                 && (event->type() == QEvent::MouseButtonPress
                                     || event->type() == QEvent::MouseButtonRelease);
        const bool overlap = std::any_of(hit.begin(), hit.end(),
                                         [&](const SegmentPtr &s) { return selected.count(s); });
        if (singleClick && overlap)
            toUnselect.assign(hit.begin(), hit.end());
        else
            toSelect = notIn(hit, selected);
    }
    for (const SegmentPtr &segment : toUnselect)
        segment->unselect();
    for (const SegmentPtr &segment : toSelect)
        segment->select();
}

// --- Pan/zoom creation ------------------------------------------------------------------------------

void TopLevelTrackViewController::registerUndoForState(const GroupSegment::UndoSnapshot &state, bool panZoomAddition)
{
    auto group = mediaGroup();
    auto undoManager = group ? group->undoManager() : nullptr;
    if (!undoManager)
        return;
    std::function<void(TopLevelTrackViewController &)> action;
    if (panZoomAddition)
        action = [state](TopLevelTrackViewController &self) { self.undoPanZoomAddition(state); };
    else
        action = [state](TopLevelTrackViewController &self) { self.undoCreationOfNewSegmentUsingPreviousState(state); };
    undoManager->registerUndoWithTarget(shared_from_this(), std::move(action));
}

void TopLevelTrackViewController::processMouseDown(QMouseEvent *event)
{
    if (timelineUiMode() != 2)
        return;
    auto group = mediaGroup();
    if (!group)
        return;
    const plat::MediaTime t = getTimeOfMouseClick(event);
    m_maximumNewSegmentDuration = plat::MediaTime::positiveInfinity();
    if (SegmentPtr next = group->segmentToTheRightOfTime(t, {kPanZoomTrack}))
        m_maximumNewSegmentDuration = next->targetTimeRangeStart() - t;
    m_allowCreationOfNewSegment = true;
    const GroupSegment::UndoSnapshot state = group->prepareUndoState();
    if (auto undoManager = group->undoManager())
        undoManager->setActionName(QCoreApplication::translate("TopLevelTrackViewController", "Add Pan/Zoom"));
    registerUndoForState(state, false);
}

bool TopLevelTrackViewController::processMouseCreatePanZoom(QMouseEvent *event, plat::ErrorPtr *error)
{
    auto group = mediaGroup();
    auto state = m_state;
    if (!group || !state)
        return false;
    const plat::MediaTime t = getTimeOfMouseClick(event);
    auto mapper = state->timelineMapper();
    const plat::MediaTime onePixel = mapper ? mapper->convertPixelPositionToProjectTime(
                                         1.0, state->zeroedTimeRangeBeingVisualized())
                                            : plat::MediaTime::zero();
    if (!m_segmentBeingCreated) {
        const GroupSegment::UndoSnapshot undoState = group->prepareUndoState();
        SegmentPtr created = group->addPanZoomSegment(plat::MediaTimeRange(t, onePixel), error);
        if (!created)
            return false;
        m_segmentBeingCreated = created;
        created->setObjectIsBeingCreated(true);
        registerUndoForState(undoState, true);
        if (auto undoManager = group->undoManager())
            undoManager->setActionName(QCoreApplication::translate("TopLevelTrackViewController", "Create Pan/Zoom"));
        return true;
    }
    plat::MediaTime duration = t - m_segmentBeingCreated->targetTimeRangeStart();
    duration = plat::MediaTime::minimum(duration, m_maximumNewSegmentDuration);
    duration = plat::MediaTime::maximum(onePixel, duration);
    if (!m_segmentBeingCreated->setTargetDuration(duration, error))
        return false;
    queueReason(kRedrawSegmentsMoved, __func__, __LINE__);
    return true;
}

bool TopLevelTrackViewController::processMouseUp(QMouseEvent *event, plat::ErrorPtr *error)
{
    if (m_allowCreationOfNewSegment && timelineUiMode() == 2) {
        auto group = mediaGroup();
        if (group && !m_segmentBeingCreated) {
            const plat::MediaTime t = getTimeOfMouseClick(event);
            const GroupSegment::UndoSnapshot undoState = group->prepareUndoState();
            const plat::MediaTime fourSeconds = plat::MediaTime::makeWithSeconds(4, 1000);
            SegmentPtr created = group->addPanZoomSegment(
                plat::MediaTimeRange(t, plat::MediaTime::minimum(fourSeconds, m_maximumNewSegmentDuration)), error);
            if (!created)
                return false;
            m_segmentBeingCreated = created;
            registerUndoForState(undoState, true);
            if (auto undoManager = group->undoManager())
                undoManager->setActionName(
                    QCoreApplication::translate("TopLevelTrackViewController", "Create Pan/Zoom"));
        }
        if (m_segmentBeingCreated) {
            if (auto receiver = m_contextActionNotification.lock())
                receiver->contextNotificationPanZoomSegmentCreated(m_segmentBeingCreated);
            m_segmentBeingCreated->setObjectIsBeingCreated(false);
        }
        m_maximumNewSegmentDuration = plat::MediaTime::positiveInfinity();
        m_segmentBeingCreated.reset();
        queueReason(kRedrawPanZoomAnimationModified | kRedrawSegmentsMoved, __func__, __LINE__);
    }
    m_allowCreationOfNewSegment = false;
    removeAllVisualizations();
    return true;
}

void TopLevelTrackViewController::undoCreationOfNewSegmentUsingPreviousState(const GroupSegment::UndoSnapshot &state)
{
    auto group = mediaGroup();
    if (!group)
        return;
    const GroupSegment::UndoSnapshot current = group->prepareUndoState();
    group->performUndoUsingPreviousState(state);
    registerUndoForState(current, false);
}

void TopLevelTrackViewController::undoPanZoomAddition(const GroupSegment::UndoSnapshot &state)
{
    auto group = mediaGroup();
    if (!group)
        return;
    const GroupSegment::UndoSnapshot current = group->prepareUndoState();
    group->performUndoUsingPreviousState(state);
    registerUndoForState(current, true);
    queueReason(kRedrawSegmentsMoved, __func__, __LINE__);
}

// --- Split mode ----------------------------------------------------------------------------------

void TopLevelTrackViewController::uiModeChanged()
{
    auto state = m_state;
    const int mode = state ? state->uiMode() : 0;
    if (mode != 5 && m_splitTracking) {
        m_splitTracking = false;
        if (m_trackHost)
            m_trackHost->setMouseTracking(false);
        plat::MediaTime restore;
        {
            std::lock_guard lock(m_rangeMutex);
            restore = m_playheadTimeBeforeModeChange;
            m_playheadTimeBeforeModeChange = plat::MediaTime::invalid();
        }
        if (restore.isValid() && state)
            state->setPlayheadPosition(restore);
    }
    if (mode == 5) {
        if (!m_splitTracking) {
            m_splitTracking = true;
            if (m_trackHost)
                m_trackHost->setMouseTracking(true);
        }
        if (m_indicatorLayer && !m_indicatorLayer->superlayer() && m_scrollLayer) {
            // The playhead to come back to is recorded before the indicator
            // first moves it to the pointer.
            {
                std::lock_guard lock(m_rangeMutex);
                m_playheadTimeBeforeModeChange = state->playheadPosition();
            }
            // Out of the tree the line missed any backing scale the host
            // handed out meanwhile; it takes the playhead's, which stays shown.
            if (m_playheadLayer)
                m_indicatorLayer->setContentsScale(m_playheadLayer->contentsScale());
            m_scrollLayer->addSublayer(m_indicatorLayer);
        }
        moveOtherOperationIndicatorLayerIntoPosition();
    } else if (m_indicatorLayer) {
        m_indicatorLayer->removeFromSuperlayer();
    }
}

void TopLevelTrackViewController::mouseMoved(QMouseEvent *event)
{
    if (timelineUiMode() == 5 && event)
        moveOtherOperationIndicatorLayerIntoPosition(event->position());
}

void TopLevelTrackViewController::moveOtherOperationIndicatorLayerIntoPosition(std::optional<QPointF> hostPoint)
{
    auto state = m_state;
    auto mapper = state ? state->timelineMapper() : nullptr;
    if (!m_indicatorLayer || !m_trackHost || !m_scrollLayer || !state)
        return;
    const QPointF widgetPoint = hostPoint ? *hostPoint : QPointF(m_trackHost->mapFromGlobal(QCursor::pos()));
    const QPointF inScroll = m_trackHost->layerPointFromWidgetPoint(widgetPoint, m_scrollLayer.get());
    plat::MediaTime t = mapper ? mapper->convertPixelPositionToProjectTime(
                            std::trunc(inScroll.x()) - kPlayheadWidth / 2.0, state->timeRangeBeingVisualized())
                               : plat::MediaTime::zero();
    auto group = mediaGroup();
    if (group && KeyModifiers::isSnappingSegmentsActive())
        t = group->snapTimeToSegmentsAroundThisTime(t, state->convertPixelsToProjectTime(kSnappingTolerancePixels),
                                                    playheadTimeBeforeModeChange());
    state->setPlayheadPosition(t);
    QRectF frame = playheadFrameForPosition(t);
    const SegmentPtr hovered = m_container ? m_container->segmentAtPointInTimelinesContainer(
                                   containerPointFromHostPoint(widgetPoint))
                                           : nullptr;
    bool hoverChanged = false;
    if (hovered != m_previousSegmentBeingHoveredOver.lock()) {
        m_previousSegmentBeingHoveredOver = hovered;
        hoverChanged = true;
    }
    if (hovered && timelineUiMode() == 5) {
        if (auto layer = m_container->findLayerForSegment(hovered); layer && layer->superlayer()) {
            const QRectF row = m_indicatorLayer->superlayer() ? m_indicatorLayer->superlayer()->convertRectFromLayer(
                                   layer->frame(), layer->superlayer().get())
                                                              : QRectF();
            frame.setY(row.y());
            frame.setHeight(row.height());
        }
    }
    if (!hoverChanged)
        LayerNoAnimation::beginNoAnimation();
    m_indicatorLayer->setFrame(frame);
    m_indicatorLayer->setNeedsDisplay();
    if (!hoverChanged)
        LayerNoAnimation::endNoAnimation();
}
