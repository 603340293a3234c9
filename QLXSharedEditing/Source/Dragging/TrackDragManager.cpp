#include "QLXSharedEditing/Source/Dragging/TrackDragManager.h"

#include "QLXSharedEditing/Source/Dragging/SegmentDragState.h"
#include "QLXSharedEditing/Source/Mapping/TimelineMapper.h"
#include "QLXSharedEditing/Source/Mapping/TrackMapping.h"
#include "QLXSharedEditing/Source/Mapping/UserInterfaceState.h"
#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueue.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawReason.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawScheduler.h"
#include "QLXSharedEditing/Source/Transitions/TransitionSegment.h"
#include "QLXSharedEditing/Source/UI/KeyModifiers.h"

#include "QLXSharedModern/Error/ErrorDomain.h"

#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXShared/Source/Utils/DesktopScreens.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/UndoManager.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QWidget>

#include <cmath>
#include <set>

const QString TrackDragManager::kBadParamException = QStringLiteral("BadParam");
const QString TrackDragManager::kModelSerializerLabel = QStringLiteral("com.qlx.v3.model.dragging");

// A repeating timer on the model's scheduler: each tick runs the handler on
// the main thread and books the next one, until the timer is stopped.
class TrackDragManager::RepeatingTimer : public std::enable_shared_from_this<RepeatingTimer>
{
public:
    RepeatingTimer(double interval, std::function<void()> handler)
        : m_interval(interval)
        , m_handler(std::move(handler))
    {}
    void start() { book(); }
    void stop() { m_running = false; }

private:
    void book()
    {
        const std::weak_ptr<RepeatingTimer> weakSelf = weak_from_this();
        GroupSegment::modelScheduler()->runOnMainAfter(m_interval, [weakSelf] {
            const auto self = weakSelf.lock();
            if (!self || !self->m_running)
                return;
            self->book();
            self->m_handler();
        });
    }

    const double m_interval;
    const std::function<void()> m_handler;
    bool m_running = true; // main thread
};

namespace {

std::shared_ptr<TransitionSegment> asDraggedTransition(const std::shared_ptr<BasicSegment> &segment)
{
    return std::dynamic_pointer_cast<TransitionSegment>(segment);
}

} // namespace

// --- Collaborators' defaults --------------------------------------------------------------

TrackTrimmingNotifications::~TrackTrimmingNotifications() = default;
AudioReconstructionNotificationDelegate::~AudioReconstructionNotificationDelegate() = default;
QLXEntireTrackView::~QLXEntireTrackView() = default;

std::optional<QPointF> QLXEntireTrackView::convertScreenPointToTrackView(QPointF screenPoint) const
{
    if (QWidget *view = trackView())
        return view->mapFromGlobal(screenPoint);
    return std::nullopt;
}

std::optional<QPointF> QLXEntireTrackView::convertScreenPointToEditsGroupView(QPointF screenPoint) const
{
    if (QWidget *view = editsGroupView())
        return view->mapFromGlobal(screenPoint);
    return std::nullopt;
}

QRectF QLXEntireTrackView::visibleRectOfEditsGroupView() const
{
    if (QWidget *view = editsGroupView())
        return QRectF(view->visibleRegion().boundingRect());
    return QRectF();
}

std::shared_ptr<InsertionRetractionOperation> InsertionRetractionOperation::operationWithGroup(
    const std::shared_ptr<TrackDragManager> &manager, const std::shared_ptr<BasicSegment> &gap)
{
    auto operation = std::make_shared<InsertionRetractionOperation>();
    operation->m_dragManager = manager;
    operation->m_gap = gap;
    return operation;
}

// --- Making -------------------------------------------------------------------------------

std::shared_ptr<TrackDragManager> TrackDragManager::dragManagerForGroup(
    const std::shared_ptr<QLXEntireTrackView> &container, const std::shared_ptr<plat::UndoManager> &undoManager)
{
    return std::make_shared<TrackDragManager>(container, undoManager);
}

TrackDragManager::TrackDragManager(std::shared_ptr<QLXEntireTrackView> container,
                                   std::shared_ptr<plat::UndoManager> undoManager)
    : m_pointerLocation([] { return desktop_screens::mouseLocation(); })
    , m_entireTrackView(std::move(container))
    , m_undoManager(std::move(undoManager))
{
    if (!m_entireTrackView)
        plat::Exception::raise(kBadParamException, "TrackGroupingController must be specified");
    const auto mapping = m_entireTrackView->trackMapping();
    if (!mapping)
        plat::Exception::raise(kBadParamException, "TrackMapping must be specified");
    m_trackMapping = mapping;
}

TrackDragManager::~TrackDragManager() { stopTimers(); }

std::shared_ptr<GroupSegment> TrackDragManager::mediaGroup() const { return m_entireTrackView->mediaGroup(); }

std::shared_ptr<UserInterfaceState> TrackDragManager::uiState() const
{
    return m_entireTrackView->userInterfaceState();
}

std::shared_ptr<TimelineMapper> TrackDragManager::timelineMapper() const
{
    const auto state = uiState();
    return state ? state->timelineMapper() : nullptr;
}

QString TrackDragManager::describeError(const plat::ErrorPtr &error)
{
    return error ? error->description() : QStringLiteral("(null)");
}

void TrackDragManager::queueRedraw(RedrawFlags flags, const char *method, int line, const QVariantMap &userInfo)
{
    const auto reason = RedrawReason::reasonWithFlags(flags, method, __FILE__, line);
    if (!userInfo.isEmpty())
        reason->setUserInfo(userInfo);
    RedrawQueue::defaultRedrawQueue()->queueRedrawNotificationWithReason(reason);
}

// --- Start --------------------------------------------------------------------------------

void TrackDragManager::dragStarted(QPointF pointInWindow, const plat::MediaTime &dragStartTime,
                                   const SegmentList &segments, int mode, const SegmentList &allSegments)
{
    prepareForUndo();
    const auto mapping = trackMapping();
    if (mapping)
        mapping->draggingStarted(allSegments);
    m_startDragTime = dragStartTime;
    m_startOfDrag = pointInWindow;
    m_dragGroup = SegmentDraggingMapping::dragMappingFor(segments, dragStartTime, mapping);
    if (const auto feedback = delegate())
        m_dragGroup->setNotificationDelegate(std::weak_ptr<SegmentDraggingMappingNotificationDelegate>(feedback));
    const auto state = uiState();
    m_startDragVisualisationRange = state ? state->timeRangeBeingVisualized() : plat::MediaTimeRange::invalid();
    const std::optional<SnapInfo> row = m_entireTrackView->zOrderOfPointInWindow(pointInWindow, std::nullopt);
    m_clickOffsetFromCenterOfSegment = QPointF(0, row ? pointInWindow.y() - row->verticalCenterInWindowCoords : 0);
    m_startOfDragZOrder = row ? row->snapToZOrder : TrackMapping::trackNotFoundID();
    m_dragMode = mode;
    m_minimumDragTime = plat::MediaTime::invalid();
    m_maximumDragTime = plat::MediaTime::invalid();
    if (!mapping)
        return;
    if (mode == kDragModeMove) {
        for (const SegmentPtr &segment : segments)
            segment->setSegmentIsBeingDragged(true);
    } else {
        computeTrimLimits();
    }
}

// --- Pointer moves ------------------------------------------------------------------------

bool TrackDragManager::snapToTime(const plat::MediaTime &time, QPointF pointInWindow, plat::ErrorPtr *error)
{
    if (!m_dragGroup)
        return true;
    startOrStopInsertionAndScrollTimers(time);
    if (m_dragMode == kDragModeStartEdge || m_dragMode == kDragModeEndEdge)
        return trimToTime(time, error);
    if (m_dragMode != kDragModeMove)
        return true;

    bool succeeded = true;
    plat::ErrorPtr cause;
    const QPointF rowPoint(pointInWindow.x(), pointInWindow.y() - m_clickOffsetFromCenterOfSegment.y());
    m_currentSnappingInfo = m_entireTrackView->zOrderOfPointInWindow(rowPoint, m_currentSnappingInfo);

    const auto state = uiState();
    const auto mapper = timelineMapper();
    const plat::MediaTimeRange visible = state ? state->timeRangeBeingVisualized() : plat::MediaTimeRange::invalid();
    double offsetX = 0;
    if (mapper && visible.isValid() && m_startDragVisualisationRange.isValid()) {
        const plat::MediaTime distance = m_startDragTime - time;
        const plat::MediaTime scrolled = m_startDragVisualisationRange.start() - visible.start();
        offsetX = mapper->convertTimeToPixelLocation(distance, plat::MediaTimeRange(scrolled, visible.duration()));
    }
    const bool canChangeTracks = m_entireTrackView->canWeChangeTracks();
    const double offsetY = canChangeTracks ? std::trunc(m_startOfDrag.y() - pointInWindow.y()) : 0.0;
    for (const SegmentPtr &segment : m_dragGroup->segmentsBeingDragged())
        segment->dragState()->setDraggingOffsetInPixels(QSizeF(offsetX, offsetY));

    const auto mapping = trackMapping();
    if (m_currentSnappingInfo && mapping) {
        int trackOffset = 0;
        if (canChangeTracks && m_startOfDragZOrder != TrackMapping::trackNotFoundID()
            && m_currentSnappingInfo->snapToZOrder != TrackMapping::trackNotFoundID())
            trackOffset = int(m_currentSnappingInfo->snapToZOrder - m_startOfDragZOrder);
        succeeded = mapping->setAndClampDraggedSegmentsToZOrderDelta(
            trackOffset, KeyModifiers::shortcutDraggedSegmentsHavePriority(), &cause);
    }
    m_dragGroup->snapToTime(time);

    if (!succeeded) {
        ErrorDomain::setErrorCausedByError(error, kErrorInvalidSegmentOperation, cause);
        return false;
    }
    QVariantList affected;
    for (const SegmentPtr &segment : m_dragGroup->segmentsBeingDragged())
        affected.push_back(QVariant::fromValue(segment));
    queueRedraw(kRedrawSegmentsMoved, __func__, __LINE__, {{kReasonUserInfoAffectedSegments, affected}});
    return true;
}

// --- Auto-scroll --------------------------------------------------------------------------

plat::MediaTime TrackDragManager::getMousePositionAsProjectTime() const
{
    const auto mapper = timelineMapper();
    const auto state = uiState();
    const std::optional<QPointF> inView = m_entireTrackView->convertScreenPointToTrackView(m_pointerLocation());
    if (!mapper || !state || !inView)
        return plat::MediaTime::invalid();
    return mapper->convertPixelPositionToProjectTimeWithNoClamping(int(std::trunc(inView->x())),
                                                                   state->timeRangeBeingVisualized());
}

void TrackDragManager::startOrStopInsertionAndScrollTimers(const plat::MediaTime &time)
{
    const plat::MediaTime pointer = getMousePositionAsProjectTime();
    const auto state = uiState();
    const plat::MediaTimeRange visible = state ? state->timeRangeBeingVisualized() : plat::MediaTimeRange::invalid();
    bool left = pointer.isValid() && visible.isValid() && pointer < visible.start();
    bool right = pointer.isValid() && visible.isValid() && pointer > visible.end();
    const plat::MediaTime delta = time - m_startDragTime;
    // A trimmed edge at its limit stops the scrolling its way.
    if (m_dragMode == kDragModeStartEdge && m_maximumDragTime.isValid() && !m_maximumDragTime.isNegativeInfinity()
        && delta < plat::MediaTime::zero() - m_maximumDragTime)
        left = false;
    if (m_dragMode == kDragModeEndEdge && m_maximumDragTime.isValid() && !(delta <= m_maximumDragTime))
        right = false;

    keepTimerRunning(m_insertionTimer, left || right, kInsertionTimerInterval,
                     &TrackDragManager::relevantInsertionTimer);

    const std::optional<QPointF> inEdits = m_entireTrackView->convertScreenPointToEditsGroupView(m_pointerLocation());
    const QRectF rows = m_entireTrackView->visibleRectOfEditsGroupView();
    // y grows downwards: below the rows is past their bottom.
    m_draggingBelowTimeline = inEdits && !rows.isNull() && inEdits->y() > rows.bottom();
    m_draggingAboveTimeline = inEdits && !rows.isNull() && inEdits->y() < rows.top();
    keepTimerRunning(m_zOrderScrollTimer,
                     m_dragMode == kDragModeMove && (m_draggingAboveTimeline || m_draggingBelowTimeline),
                     kZOrderScrollTimerInterval, &TrackDragManager::zOrderScrollTimerHandler);
}

void TrackDragManager::keepTimerRunning(std::shared_ptr<RepeatingTimer> &timer, bool wanted, double interval,
                                        void (TrackDragManager::*handler)())
{
    if (wanted && !timer) {
        const std::weak_ptr<TrackDragManager> weakSelf = weak_from_this();
        timer = std::make_shared<RepeatingTimer>(interval, [weakSelf, handler] {
            if (const auto self = weakSelf.lock())
                ((*self).*handler)();
        });
        timer->start();
    } else if (!wanted && timer) {
        timer->stop();
        timer.reset();
    }
}

void TrackDragManager::stopTimers()
{
    keepTimerRunning(m_insertionTimer, false, kInsertionTimerInterval, &TrackDragManager::relevantInsertionTimer);
    keepTimerRunning(m_zOrderScrollTimer, false, kZOrderScrollTimerInterval,
                     &TrackDragManager::zOrderScrollTimerHandler);
}

void TrackDragManager::relevantInsertionTimer()
{
    if (m_insertionTimer)
        performRelevantInsertion();
}

void TrackDragManager::zOrderScrollTimerHandler()
{
    if (m_zOrderScrollTimer)
        performRelevantZOrderScroll();
}

void TrackDragManager::performRelevantZOrderScroll()
{
    if (!isDragging())
        return;
    if (m_draggingBelowTimeline)
        m_entireTrackView->scrollDownOrInsertEmptyTrackAtBottom();
    else if (m_draggingAboveTimeline)
        m_entireTrackView->scrollUpOrInsertEmptyTrackAtTop();
    else
        return;
    if (const auto feedback = delegate())
        feedback->trackDragManagerNumberOfTracksWasModified();
}

bool TrackDragManager::performRelevantInsertion(plat::ErrorPtr *error)
{
    const auto group = mediaGroup();
    const auto state = uiState();
    if (!isDragging() || !group || !state)
        return false;
    const plat::MediaTimeRange before = state->timeRangeBeingVisualized();
    const plat::MediaTime pointer = getMousePositionAsProjectTime();
    if (!before.isValid() || !pointer.isValid())
        return false;
    const plat::MediaTime projectEnd = group->durationOfSegmentsAsRange().end();
    plat::MediaTime over = pointer - before.end();
    bool succeeded = true;
    bool changed = false;
    if (pointer < before.start()) {
        // The view starts at the pointer, never before zero.
        over = pointer < plat::MediaTime::zero() ? before.start() : before.start() - pointer;
        state->setTimeRangeBeingVisualizedAnimated(plat::MediaTimeRange(before.start() - over, before.duration()));
    } else if (pointer > projectEnd) {
        const auto gap = m_rightmostInsertion ? m_rightmostInsertion->gap() : nullptr;
        if (gap) {
            if (!gap->setTargetDuration(gap->targetTimeRange().duration() + over, error))
                succeeded = false;
            state->setTimeRangeBeingVisualizedAnimated(plat::MediaTimeRange(before.start() + over, before.duration()));
            changed = true;
        } else {
            const auto inserted = group->insertGapAt(projectEnd, over, error);
            if (!inserted) {
                succeeded = false;
            } else {
                m_rightmostInsertion = InsertionRetractionOperation::operationWithGroup(shared_from_this(), inserted);
                changed = true;
            }
            const plat::MediaTime newEnd = group->durationOfSegments();
            state->setTimeRangeBeingVisualizedAnimated(
                plat::MediaTimeRange(newEnd - before.duration(), before.duration()));
        }
    } else {
        state->setTimeRangeBeingVisualizedAnimated(plat::MediaTimeRange(before.start() + over, before.duration()));
    }
    if (state->timeRangeBeingVisualized() != before)
        changed = true;
    if (changed) {
        if (const auto feedback = delegate())
            feedback->trackDragManagerResnapRequired();
    }
    return changed && succeeded;
}

// --- End ----------------------------------------------------------------------------------

void TrackDragManager::dragEnded(bool commit)
{
    if (!m_dragGroup)
        return;
    // Nothing scrolls once the drag is over (not even during a prompt).
    stopTimers();
    const SegmentList dragged = m_dragGroup->segmentsBeingDragged();
    const auto mapping = trackMapping();
    if (mapping)
        mapping->draggingEnded();
    if (const auto notifications = m_trackTrimNotifications.lock())
        notifications->endedDragOfSegments(dragged, plat::MediaTime::invalid(), m_dragMode);

    bool changed = false;
    const bool trimming = m_dragMode == kDragModeStartEdge || m_dragMode == kDragModeEndEdge;
    if (trimming) {
        for (const SegmentPtr &segment : dragged)
            segment->setSegmentIsBeingResized(false);
        // The trims went to the model live: kept with their undo step, or,
        // when the drag is cancelled, taken back (nothing the user cannot
        // undo is left).
        changed = commit;
        const auto group = mediaGroup();
        if (!commit && group && m_preparedUndoState)
            group->performUndoUsingPreviousState(*m_preparedUndoState);
    } else if (commit) {
        changed = commitMove();
    }
    // The gap at the end goes whether the drag was committed or cancelled.
    retractRightmostInsertion();
    if (changed)
        setupUndoInvocationUsingPreparedState();

    for (const SegmentPtr &segment : dragged)
        segment->setSegmentIsBeingDragged(false);
    if (mapping)
        mapping->deleteEmptyTracksAtStartOrEnd();
    m_dragGroup.reset();
    m_dragMode = kDragModeMove;
    m_preparedUndoState.reset();
    m_minimumDragTime = plat::MediaTime::invalid();
    m_maximumDragTime = plat::MediaTime::invalid();
    queueRedraw(kRedrawRelayoutTracks, __func__, __LINE__);
}

bool TrackDragManager::commitMove()
{
    const auto group = mediaGroup();
    if (!group)
        return false;
    const SegmentList sorted = GroupSegment::sortSegmentsBySnappedZOrder(m_dragGroup->segmentsBeingDragged());
    if (sorted.size() == 1) {
        if (const auto transition = asDraggedTransition(sorted.front())) {
            if (transition->dragState()->snappedDraggingValid()) {
                dropTransitionSegment(transition, KeyModifiers::isCopyingSegmentsActive());
                return true;
            }
            if (std::dynamic_pointer_cast<DraggedTransitionSegment>(transition))
                group->removeSegment(transition);
            return false;
        }
    }
    bool changed = false;
    if (Project::enableCopyingSegmentsWhileDragging() && KeyModifiers::isCopyingSegmentsActive()) {
        plat::ErrorPtr error;
        const auto copies = group->copySegmentsAndInsertAtSnappedLocationWithNewUIDs(sorted, &error);
        if (!copies) {
            QLXLog(kQLXLogFlagError, kQLXLogAsync, "Error copying segments: %@", describeError(error));
        } else if (!copies->empty()) {
            group->unselectAllSegments();
            group->selectSegments(*copies);
            changed = true;
        }
    } else {
        const std::set<SegmentPtr> ignoring(sorted.begin(), sorted.end());
        for (auto it = sorted.rbegin(); it != sorted.rend(); ++it) {
            const SegmentPtr &segment = *it;
            const auto state = segment->dragState();
            if (!state->snappedDraggingValid())
                continue;
            const plat::MediaTime snappedStart = state->snappedTargetTimeRange().start();
            const int snappedZOrder = state->snappedZOrder();
            if (snappedStart != segment->targetTimeRange().start()) {
                plat::ErrorPtr error;
                if (!segment->moveSegmentTargetTo(snappedStart, &error))
                    QLXLog(kQLXLogFlagError, kQLXLogAsync, "Cannot move the segment to %@, %@",
                           snappedStart.description(), describeError(error));
                changed = true;
            }
            if (snappedZOrder != segment->zOrder()) {
                plat::ErrorPtr error;
                if (!segment->setZOrder(snappedZOrder, ignoring, &error))
                    QLXLog(kQLXLogFlagError, kQLXLogAsync, "Cannot move the segment to zOrder %d, %@", snappedZOrder,
                           describeError(error));
                changed = true;
            }
        }
    }
    if (!group->removeInvalidTransitions(sorted).empty())
        changed = true;
    return changed;
}

void TrackDragManager::retractRightmostInsertion()
{
    if (!m_rightmostInsertion)
        return;
    const auto gap = m_rightmostInsertion->gap();
    const auto group = mediaGroup();
    m_rightmostInsertion.reset();
    if (!gap || !group)
        return;
    const plat::MediaTime gapEnd = gap->targetTimeRange().end();
    group->removeGap(gap, false);
    const plat::MediaTime newEnd = group->durationOfSegments();
    const auto state = uiState();
    if (state && gapEnd > newEnd)
        state->moveVisualizationRangeLeftBy(gapEnd - newEnd);
}

void TrackDragManager::dropTransitionSegment(const std::shared_ptr<TransitionSegment> &transition, bool)
{
    const auto group = mediaGroup();
    if (!transition || !group)
        return;
    const auto state = transition->dragState();
    const bool keep = state->copy();
    const auto existing = std::dynamic_pointer_cast<TransitionSegment>(state->snappedExistingSegment());
    if (existing == transition)
        return;
    if (existing) {
        if (!keep)
            group->removeSegment(transition);
        existing->copyTransitionPropertiesFrom(*transition);
        group->unselectAllSegments();
        group->selectAndScrollToSegments({existing});
        return;
    }
    const auto from = state->snappedTransitionFrom();
    const auto to = state->snappedTransitionTo();
    if (!from && !to)
        return;
    const auto describe = [](const SegmentPtr &segment) {
        return segment ? segment->description() : QStringLiteral("(null)");
    };
    const plat::MediaTime duration = transition->targetTimeRange().duration();
    bool rippleTrim = true;
    plat::ErrorPtr error;
    if (!group->validateTransitionFromSegment(from, to, duration, true, &rippleTrim, &error)) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Error validating dropping transition on (%@, %@): %@", describe(from),
               describe(to), describeError(error));
        return;
    }
    if (rippleTrim && !(m_rippleTrimPrompt && m_rippleTrimPrompt()))
        return;
    const auto audio = m_audioGroupingDelegate.lock();
    if (audio)
        audio->beginGroupingAudioAVReconstructions();
    const auto added = group->addTransitionFromSegment(from, to, duration, true, true, &error);
    if (added) {
        added->copyTransitionPropertiesFrom(*transition);
        if (!keep)
            group->removeSegment(transition);
        group->unselectAllSegments();
        group->selectAndScrollToSegments({added});
    } else {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Error dropping transition on (%@, %@): %@", describe(from),
               describe(to), describeError(error));
    }
    if (audio)
        audio->endGroupingOfAudioAVReconstructions();
}

// --- Undo ---------------------------------------------------------------------------------

GroupSegment::UndoSnapshot TrackDragManager::undoState() const
{
    const auto group = mediaGroup();
    return group ? group->prepareUndoState() : GroupSegment::UndoSnapshot();
}

void TrackDragManager::prepareForUndo() { m_preparedUndoState = undoState(); }

void TrackDragManager::setupUndoInvocationUsingPreparedState()
{
    if (!m_preparedUndoState || !m_undoManager)
        return;
    const std::weak_ptr<TrackDragManager> weakSelf = weak_from_this();
    m_undoManager->registerUndo(this, [weakSelf, snapshot = *m_preparedUndoState] {
        if (const auto self = weakSelf.lock())
            self->restoreProjectAndMappingUsing(snapshot);
    });
    if (!m_undoManager->isUndoing() && !m_undoManager->isRedoing())
        m_undoManager->setActionName(QCoreApplication::translate("TrackDragManager", "Dragging"));
}

void TrackDragManager::restoreProjectAndMappingUsing(const GroupSegment::UndoSnapshot &snapshot)
{
    const auto group = mediaGroup();
    if (!group)
        return;
    prepareForUndo();
    if (!group->performUndoUsingPreviousState(snapshot)) {
        group->abandonRunningUndoStep();
        m_preparedUndoState.reset();
        return;
    }
    queueRedraw(kRedrawUndo | kRedrawRelayoutTracks, __func__, __LINE__);
    setupUndoInvocationUsingPreparedState();
    m_preparedUndoState.reset();
}
