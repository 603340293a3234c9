// The timeline view's clicks and drags: presses on layer buttons, segment
// selection, segment drags through the drag manager with snapping, the
// rubber band and the undo group of each gesture.
#include "QLXSharedEditing/Source/Track View/Top Level/TopLevelTrackView.h"

#include "QLXSharedEditing/Source/Mapping/TimelineMapper.h"
#include "QLXSharedEditing/Source/Mapping/TrackMapping.h"
#include "QLXSharedEditing/Source/Mapping/TrackMappingView.h"
#include "QLXSharedEditing/Source/Mapping/UserInterfaceState.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueue.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawReason.h"
#include "QLXSharedEditing/Source/Snapping/SnapTimeTarget.h"
#include "QLXSharedEditing/Source/Snapping/TimelineSnapper.h"
#include "QLXSharedEditing/Source/Track View/ActionsLayer.h"
#include "QLXSharedEditing/Source/Track View/Segment Layers/SegmentLayer.h"
#include "QLXSharedEditing/Source/Track View/Timeline Trackline/Markers/SegmentMarkerLayer.h"
#include "QLXSharedEditing/Source/Track View/Timeline/TimelineTrackGroup.h"
#include "QLXSharedEditing/Source/Track View/Timeline/TimelinesContainerViewController.h"
#include "QLXSharedEditing/Source/Track View/Top Level/TopLevelScrollView.h"
#include "QLXSharedEditing/Source/Track View/Top Level/TopLevelTrackViewController.h"
#include "QLXSharedEditing/Source/Transitions/TransitionSegment.h"
#include "QLXSharedEditing/Source/UI/KeyModifiers.h"

#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXShared/Source/Layers/LayerAdditions.h"
#include "QLXShared/Source/Layers/LayerNoAnimation.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXSharedModern/BlackWindow/QLXWindowTheme.h"
#include "QLXSharedModern/Categories/StringCMTimeAdditions.h"

#include "Platform/Foundation/UndoManager.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Layers/Layer.h"

#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <cmath>
#include <utility>

SegmentDoubleClickNotification::~SegmentDoubleClickNotification() = default;

// --- The drag manager's collaborators -----------------------------------------------------

// Feedback of the drag manager: handed to the view on the main queue.
class TopLevelTrackView::DragFeedback : public TrackDragManagerDelegate
{
public:
    explicit DragFeedback(TopLevelTrackView *view)
        : m_view(view)
    {}
    void trackDragManagerResnapRequired() override
    {
        QPointer<TopLevelTrackView> view = m_view;
        Serializer::asyncOnMain([view] {
            if (view)
                view->trackDragManagerResnapRequired();
        });
    }
    void trackDragManagerNumberOfTracksWasModified() override
    {
        QPointer<TopLevelTrackView> view = m_view;
        Serializer::asyncOnMain([view] {
            if (view)
                view->trackDragManagerNumberOfTracksWasModified();
        });
    }
    void showAbsoluteIntersectionRange(const plat::MediaTimeRange &range, const plat::MediaTime &center) override
    {
        if (m_view)
            m_view->showAbsoluteIntersectionRange(range, center);
    }
    void showAbsoluteDraggingRange(const plat::MediaTimeRange &range, const plat::MediaTime &center) override
    {
        if (m_view)
            m_view->showAbsoluteDraggingRange(range, center);
    }

private:
    QPointer<TopLevelTrackView> m_view;
};

// The whole track area as a drag sees it. "Window" points are the view's
// window coordinates (y down); rows are looked up in the edits group's
// window onto the rows, whose pixels are those of the container layer (the
// edits group sits at its bottom, y up).
class TopLevelTrackView::EntireTrackView : public QLXEntireTrackView
{
public:
    explicit EntireTrackView(TopLevelTrackView *view)
        : m_view(view)
    {}

    std::optional<SnapInfo> zOrderOfPointInWindow(QPointF pointInWindow, const std::optional<SnapInfo> &) override
    {
        auto container = m_view ? m_view->timelinesController() : nullptr;
        auto rows = container ? container->editsMappingView() : nullptr;
        auto mapping = container ? container->trackMapping() : nullptr;
        if (!rows || !mapping)
            return std::nullopt;
        const QPointF point = m_view->containerPointFromWindowPoint(pointInWindow);
        SnapInfo info;
        info.snapToZOrder = rows->zOrderOfYPixel(int(std::floor(point.y())));
        info.verticalCenterInWindowCoords = int(pointInWindow.y());
        if (info.snapToZOrder != TrackMapping::trackNotFoundID()) {
            const int bottom = rows->yPixelOfZOrder(info.snapToZOrder);
            info.specificRowHeight = mapping->preferredHeightOfTrackWithID(info.snapToZOrder);
            if (bottom != TrackMapping::trackNotFoundID()) {
                const QPointF center = m_view->windowPointFromContainerPoint(
                    QPointF(point.x(), bottom + info.specificRowHeight / 2.0));
                info.verticalCenterInWindowCoords = int(std::lround(center.y()));
            }
        }
        return info;
    }
    void scrollUpOrInsertEmptyTrackAtTop() override
    {
        if (auto controller = m_view ? m_view->controller() : nullptr)
            controller->scrollTrackContentUpAndCreateNewTrackIfNeeded(true);
    }
    void scrollDownOrInsertEmptyTrackAtBottom() override
    {
        if (auto controller = m_view ? m_view->controller() : nullptr)
            controller->scrollTrackContentDownAndCreateNewTrackIfNeeded(true);
    }
    std::shared_ptr<TrackMapping> trackMapping() const override { return m_view ? m_view->trackMapping() : nullptr; }
    std::shared_ptr<TimelineMapper> timelineMapper() const override
    {
        auto controller = m_view ? m_view->controller() : nullptr;
        return controller ? controller->timelineMapper() : nullptr;
    }
    std::shared_ptr<GroupSegment> mediaGroup() const override
    {
        auto controller = m_view ? m_view->controller() : nullptr;
        return controller ? controller->mediaGroup() : nullptr;
    }
    std::shared_ptr<UserInterfaceState> userInterfaceState() const override
    {
        auto controller = m_view ? m_view->controller() : nullptr;
        return controller && !controller->cleanedUp() ? controller->userInterfaceState() : nullptr;
    }
    QWidget *trackView() const override { return m_view.data(); }
    QWidget *editsGroupView() const override { return m_view.data(); }
    bool canWeChangeTracks() const override
    {
        auto container = m_view ? m_view->timelinesController() : nullptr;
        auto real = std::dynamic_pointer_cast<TimelinesContainerViewController>(container);
        return real ? real->canWeChangeTracks() : true;
    }
    // The x of the timeline (the scroll area's left edge is pixel 0).
    std::optional<QPointF> convertScreenPointToTrackView(QPointF screenPoint) const override
    {
        if (!m_view)
            return std::nullopt;
        return m_view->containerPointFromWindowPoint(
            m_view->windowPointFromWidgetPoint(m_view->mapFromGlobal(screenPoint)));
    }
    // The view's own coordinates (y down); the rows' visible part is the
    // scroll area.
    std::optional<QPointF> convertScreenPointToEditsGroupView(QPointF screenPoint) const override
    {
        if (!m_view)
            return std::nullopt;
        return m_view->mapFromGlobal(screenPoint);
    }
    QRectF visibleRectOfEditsGroupView() const override
    {
        auto controller = m_view ? m_view->controller() : nullptr;
        auto scroll = controller ? controller->viewShowingAllTracks() : nullptr;
        if (!scroll)
            return {};
        const QRectF bounds = scroll->bounds();
        const QPointF a = m_view->widgetPointFromLayerPoint(bounds.topLeft(), scroll.get());
        const QPointF b = m_view->widgetPointFromLayerPoint(bounds.bottomRight(), scroll.get());
        return QRectF(a, b).normalized();
    }

private:
    QPointer<TopLevelTrackView> m_view;
};

// --- Creation ---------------------------------------------------------------------------------

const QString TopLevelTrackView::kShowSegmentDragPopover = QStringLiteral("kShowSegmentDragPopover");
const QString TopLevelTrackView::kSegmentTrackDragPopoverHintsRemaining = QStringLiteral(
    "kSegmentTrackDragPopoverHintsRemaining");
const QString TopLevelTrackView::kPasteboardAssetReference = QStringLiteral("com.quillobrantex.AssetReference");
const QString TopLevelTrackView::kPasteboardFileNames = QStringLiteral("text/uri-list");
const QString TopLevelTrackView::kPasteboardTypeArrayOfSegments = QStringLiteral("com.quillobrantex.arrayOfSegments");
const QString TopLevelTrackView::kAddToMenu_AddBeforeTag = QStringLiteral("kAddToMenu_AddBeforeTag");
const QString TopLevelTrackView::kAddToMenu_Items = QStringLiteral("kAddToMenu_Items");
const QString TopLevelTrackView::kAddToMenu_InsertSeparatorBefore = QStringLiteral("kAddToMenu_InsertSeparatorBefore");
const QString TopLevelTrackView::kAddToMenu_InsertSeparatorAfter = QStringLiteral("kAddToMenu_InsertSeparatorAfter");
const QString TopLevelTrackView::kGestureQueueLabel = QStringLiteral("com.qlx.v3.gestures");

void TopLevelTrackView::setController(const std::weak_ptr<TopLevelTrackViewController> &controller)
{
    m_controller = controller;
}

std::shared_ptr<TimelinesContainerInterface> TopLevelTrackView::timelinesController() const
{
    auto controller = this->controller();
    return controller ? controller->timelinesViewController() : nullptr;
}

std::shared_ptr<TimelineTrackGroup> TopLevelTrackView::editsGroup() const
{
    auto real = std::dynamic_pointer_cast<TimelinesContainerViewController>(timelinesController());
    return real ? real->editsGroup() : nullptr;
}

std::shared_ptr<TrackMapping> TopLevelTrackView::trackMapping() const
{
    auto container = timelinesController();
    return container ? container->trackMapping() : nullptr;
}

std::shared_ptr<plat::UndoManager> TopLevelTrackView::undoManager() const
{
    auto controller = this->controller();
    auto group = controller ? controller->mediaGroup() : nullptr;
    return group ? group->undoManager() : nullptr;
}

void TopLevelTrackView::setEventNotification(const std::weak_ptr<SelectionViewEventNotification> &receiver)
{
    m_eventNotification = receiver;
}

void TopLevelTrackView::setTrackTrimNotifications(const std::weak_ptr<TrackTrimmingNotifications> &receiver)
{
    m_trackTrimNotifications = receiver;
    if (m_dragManager)
        m_dragManager->setTrackTrimNotifications(receiver);
}

void TopLevelTrackView::setAudioGroupingDelegate(const std::weak_ptr<AudioReconstructionNotificationDelegate> &receiver)
{
    m_audioGroupingDelegate = receiver;
    if (m_dragManager)
        m_dragManager->setAudioGroupingDelegate(receiver);
}

void TopLevelTrackView::setSegmentDoubleClickNotification(const std::weak_ptr<SegmentDoubleClickNotification> &receiver)
{
    m_segmentDoubleClickNotification = receiver;
}

// --- Coordinates ---------------------------------------------------------------------------------

QPointF TopLevelTrackView::windowPointFromWidgetPoint(QPointF widgetPoint) const
{
    return widgetPoint + QPointF(mapTo(window(), QPoint(0, 0)));
}

QPointF TopLevelTrackView::widgetPointFromWindowPoint(QPointF windowPoint) const
{
    return windowPoint - QPointF(mapTo(window(), QPoint(0, 0)));
}

QPointF TopLevelTrackView::containerPointFromWindowPoint(QPointF windowPoint) const
{
    auto container = timelinesController();
    auto document = container ? container->documentLayer() : nullptr;
    if (!document)
        return {};
    return layerPointFromWidgetPoint(widgetPointFromWindowPoint(windowPoint), document.get());
}

QPointF TopLevelTrackView::windowPointFromContainerPoint(QPointF containerPoint) const
{
    auto container = timelinesController();
    auto document = container ? container->documentLayer() : nullptr;
    if (!document)
        return {};
    return windowPointFromWidgetPoint(widgetPointFromLayerPoint(containerPoint, document.get()));
}

plat::MediaTime TopLevelTrackView::projectTimeAtContainerX(double x) const
{
    auto controller = this->controller();
    auto mapper = controller ? controller->timelineMapper() : nullptr;
    if (!mapper)
        return plat::MediaTime::zero();
    return mapper->convertPixelPositionToProjectTime(x, controller->visualizationRange());
}

QRectF TopLevelTrackView::currentSelection(QPointF containerPoint) const
{
    auto container = timelinesController();
    if (!container || !container->documentLayer())
        return {};
    const double scale = std::max(1.0, devicePixelRatioF());
    const auto align = [scale](double value) { return std::round(value * scale) / scale; };
    const double left = align(std::min(m_startOfDrag.x(), containerPoint.x()));
    const double right = align(std::max(m_startOfDrag.x(), containerPoint.x()));
    const double bottom = align(std::min(m_startOfDrag.y(), containerPoint.y()));
    const double top = align(std::max(m_startOfDrag.y(), containerPoint.y()));
    return QRectF(left, bottom, right - left, top - bottom);
}

bool TopLevelTrackView::mouseMovementIndicatesDrag(QPointF pointInWindow) const
{
    return containerPointFromWindowPoint(pointInWindow) != m_startOfDrag;
}

TopLevelTrackView::SegmentPtr TopLevelTrackView::segmentsUnderPointOFEvent(const QMouseEvent &event) const
{
    auto container = timelinesController();
    if (!container)
        return nullptr;
    return container->segmentAtPointInTimelinesContainer(
        containerPointFromWindowPoint(windowPointFromWidgetPoint(event.position())));
}

bool TopLevelTrackView::sendEventMethodToLayerButtons(const QMouseEvent &event, const LayerEventSelector &selector)
{
    auto root = rootLayer();
    return root && LayerAdditions::propagateToLayer(*root, selector, event);
}

std::shared_ptr<ActionsLayer> TopLevelTrackView::findActionsAncestor(std::shared_ptr<plat::Layer> layer)
{
    for (; layer; layer = layer->superlayer())
        if (auto actions = std::dynamic_pointer_cast<ActionsLayer>(layer))
            return actions;
    return nullptr;
}

void TopLevelTrackView::presentError(const plat::ErrorPtr &error) const
{
    if (error)
        Project::presentError(error);
}

// --- Events ------------------------------------------------------------------------------------

void TopLevelTrackView::mousePressEvent(QMouseEvent *event) { pressWithClickCount(event, 1); }

// The second press of a double click.
void TopLevelTrackView::mouseDoubleClickEvent(QMouseEvent *event) { pressWithClickCount(event, 2); }

void TopLevelTrackView::pressWithClickCount(QMouseEvent *event, int clickCount)
{
    event->accept();
    m_lastGlobalPointer = event->globalPosition();
    if (event->button() == Qt::RightButton) {
        rightMouseDown(event);
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    // The container of the rows sees a press over them first: the blade
    // splits there, and the move-playhead key drags the playhead.
    m_pressTakenByContainer = offerPressToContainer(*event);
    if (m_pressTakenByContainer)
        return;
    mouseDown(event, clickCount);
}

bool TopLevelTrackView::offerPressToContainer(const QMouseEvent &event)
{
    auto container = timelinesController();
    auto controller = this->controller();
    auto rows = controller ? controller->viewShowingAllTracks() : nullptr;
    if (!container || !rows || !rows->bounds().contains(layerPointFromWidgetPoint(event.position(), rows.get())))
        return false;
    return container->mouseDown(containerPointFromWindowPoint(windowPointFromWidgetPoint(event.position())));
}

void TopLevelTrackView::mouseMoveEvent(QMouseEvent *event)
{
    m_lastGlobalPointer = event->globalPosition();
    if (m_pressTakenByContainer && (event->buttons() & Qt::LeftButton)) {
        auto container = timelinesController();
        if (container && container->isTrackingMouse())
            container->mouseTrackingEvent(containerPointFromWindowPoint(windowPointFromWidgetPoint(event->position())),
                                          true);
        return;
    }
    if (event->buttons() & Qt::LeftButton)
        mouseDragged(event);
    else if (event->buttons() == Qt::NoButton)
        mouseMoved(event);
}

void TopLevelTrackView::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    auto container = timelinesController();
    if (std::exchange(m_pressTakenByContainer, false)) {
        if (container && container->isTrackingMouse())
            container->mouseTrackingEvent(containerPointFromWindowPoint(windowPointFromWidgetPoint(event->position())),
                                          false);
        if (container)
            container->mouseUp();
        return;
    }
    mouseUp(event);
    if (container)
        container->mouseUp();
}

void TopLevelTrackView::leaveEvent(QEvent *event)
{
    mouseExited();
    plat::LayerHostWidget::leaveEvent(event);
}

// --- Press ---------------------------------------------------------------------------------------

void TopLevelTrackView::ensureDragManager(bool withAudioGrouping)
{
    if (m_dragManager)
        return;
    if (!m_entireTrackView)
        m_entireTrackView = std::make_shared<EntireTrackView>(this);
    if (!m_dragFeedback)
        m_dragFeedback = std::make_shared<DragFeedback>(this);
    if (!trackMapping())
        return; // nothing to drag on yet
    m_dragManager = TrackDragManager::dragManagerForGroup(m_entireTrackView, undoManager());
    m_dragManager->setDelegate(std::weak_ptr<TrackDragManagerDelegate>(m_dragFeedback));
    m_dragManager->setTrackTrimNotifications(m_trackTrimNotifications);
    // The pointer as the events report it (the same place as the server's
    // pointer, without a round trip to the server).
    QPointer<TopLevelTrackView> self = this;
    m_dragManager->setPointerLocationSource([self] { return self ? self->m_lastGlobalPointer : QCursor::pos(); });
    if (withAudioGrouping)
        m_dragManager->setAudioGroupingDelegate(m_audioGroupingDelegate);
}

void TopLevelTrackView::mouseDown(QMouseEvent *event, int clickCount)
{
    SegmentMarkerLayer::deselectAll();
    m_movePlayheadWhenDraggingInTrackView = KeyModifiers::shortcutMovePlayheadByDraggingInTracKView();
    m_layerHandledPreviousMouseDown = sendEventMethodToLayerButtons(*event, EventAwareLayer::mouseDownSelector());
    if (m_layerHandledPreviousMouseDown)
        return;

    auto controller = this->controller();
    auto undo = undoManager();
    if (m_performEndUndoOnMouseUp && m_openUndoManager) {
        // A press without its release (the release went elsewhere): close
        // the earlier gesture's group first.
        m_openUndoManager->endUndoGrouping();
    }
    m_performEndUndoOnMouseUp = true;
    m_openUndoManager = undo;
    if (undo)
        undo->beginUndoGrouping();
    ensureDragManager(true);

    const QPointF windowPoint = windowPointFromWidgetPoint(event->position());
    const QPointF point = containerPointFromWindowPoint(windowPoint);
    auto container = timelinesController();
    const SegmentPtr segment = container ? container->segmentAtPointInTimelinesContainer(point) : nullptr;
    m_segmentClickedOver = segment;
    m_clickedOverASegment = segment != nullptr;
    m_processMouseDownSelectionInMouseUp = false;
    m_draggedMouseSinceLastMouseDown = false;

    auto state = controller && !controller->cleanedUp() ? controller->userInterfaceState() : nullptr;
    const int mode = state ? state->uiMode() : 0;
    if (mode == 2) {
        if (segment) {
            QApplication::beep();
        } else {
            m_startOfDrag = point;
            m_startOfDragSet = true;
            if (controller)
                controller->processMouseDown(event);
            RedrawQueue::defaultRedrawQueue()->queueRedrawNotificationWithReason(
                QLX_REDRAW_REASON(kRedrawRemoveHelpfullArea));
        }
        return;
    }

    if (!m_movePlayheadWhenDraggingInTrackView) {
        m_startOfDrag = point;
        m_startOfDragSet = true;
        if (auto receiver = m_eventNotification.lock())
            receiver->selectionViewMouseDown(this);
        m_addToExistingSelectionOnClick = KeyModifiers::shortcutAddToExistingSelection();
        if (segment && segment->selected()) {
            m_processMouseDownSelectionInMouseUp = true;
        } else if (controller) {
            plat::ErrorPtr error;
            if (!controller->processMouseDragOnTimeline(currentSelection(point), m_addToExistingSelectionOnClick, event,
                                                        &error))
                presentError(error);
        }
        if (mode == 8 || mode == 10) {
            m_performEndUndoOnMouseUp = false;
            if (m_openUndoManager)
                m_openUndoManager->endUndoGrouping();
            m_openUndoManager.reset();
            m_startOfDrag = QPointF();
            m_startOfDragSet = false;
            m_clickedOverASegment = false;
            m_segmentClickedOver.reset();
            m_draggingNewTransitionSegment = false;
            m_addToExistingSelectionOnClick = false;
            m_processMouseDownSelectionInMouseUp = false;
        }
    }
    if (auto group = editsGroup())
        group->startedDragEventVia(event);
    // Move or trim is decided by the end handle under the press, never by
    // an operation left over from an earlier hover.
    m_resizeOperationAtPress = container ? container->currentResizeOperation() : 0;

    if (clickCount == 2 && segment)
        if (auto receiver = m_segmentDoubleClickNotification.lock())
            receiver->segmentWasDoubleClickedOn(segment);
}

// --- Drag ------------------------------------------------------------------------------------------

void TopLevelTrackView::mouseDragged(QMouseEvent *event)
{
    if (m_layerHandledPreviousMouseDown) {
        sendEventMethodToLayerButtons(*event, EventAwareLayer::mouseDraggedSelector());
        return;
    }
    m_addToExistingSelectionOnClick = KeyModifiers::shortcutAddToExistingSelection();
    m_doingMouseDrag = true;
    m_lastPointInWindowDuringDrag = windowPointFromWidgetPoint(event->position());
    if (processMouseDragWithPointInWindow(m_lastPointInWindowDuringDrag, event))
        event->accept();
    else
        event->ignore();
}

void TopLevelTrackView::processEventAsThoughtItsADrag(const QInputEvent *event)
{
    m_lastGlobalPointer = QCursor::pos();
    const QPointF widgetPoint = mapFromGlobal(m_lastGlobalPointer);
    const auto *mouse = dynamic_cast<const QMouseEvent *>(event);
    processMouseDragWithPointInWindow(windowPointFromWidgetPoint(widgetPoint), mouse);
}

bool TopLevelTrackView::processMouseDragWithPointInWindow(QPointF pointInWindow, const QMouseEvent *event)
{
    if (!m_startOfDragSet || m_movePlayheadWhenDraggingInTrackView)
        return false;
    const QPointF point = containerPointFromWindowPoint(pointInWindow);
    if (!mouseMovementIndicatesDrag(pointInWindow))
        return true;
    m_draggedMouseSinceLastMouseDown = true;
    auto controller = this->controller();

    if (m_clickedOverASegment) {
        showDraggingHint();
        const bool copying = KeyModifiers::isCopyingSegmentsActive()
                             && (Project::enableCopyingSegmentsWhileDragging()
                                 || std::dynamic_pointer_cast<TransitionSegment>(m_segmentClickedOver.lock()));
        setCursor(copying ? Qt::DragCopyCursor : Qt::ArrowCursor);
        if (!m_dragManager)
            ensureDragManager(true);
        if (!m_dragManager)
            return true;
        if (!m_dragManager->isDragging()) {
            startDrag(pointInWindow);
            return true;
        }
        plat::MediaTime time = projectTimeAtContainerX(point.x());
        if (KeyModifiers::isSnappingSegmentsActive() && m_timelineSnapper && m_dragStartTime.isValid()) {
            const plat::MediaTime delta = time - m_dragStartTime;
            if (auto target = m_timelineSnapper->snapTime(delta, m_playheadPositionAtTimeOfEdgeDragging))
                time = m_dragStartTime + target->snapOffset();
        }
        plat::ErrorPtr error;
        if (!m_dragManager->snapToTime(time, pointInWindow, &error))
            QLXLog(kQLXLogFlagError, kQLXLogAsync, "Cant snap dragged segments to %@, %@",
                   StringCMTimeAdditions::niceStringForCMTime(time),
                   error ? error->description() : QStringLiteral("(no error)"));
        return true;
    }

    const bool leftEvent = event && (event->buttons() & Qt::LeftButton)
                           && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseMove
                               || event->type() == QEvent::MouseButtonDblClick);
    if (!leftEvent || !controller)
        return true;
    const QRectF selection = currentSelection(point);
    plat::ErrorPtr error;
    if (!controller->processMouseDragOnTimeline(selection, m_addToExistingSelectionOnClick,
                                                const_cast<QMouseEvent *>(event), &error))
        presentError(error);
    if (controller->allowSelectionRectangleMode()) {
        auto container = timelinesController();
        auto document = container ? container->documentLayer() : nullptr;
        const bool beyond = std::abs(point.x() - m_startOfDrag.x()) > kRubberBandThreshold
                            || std::abs(point.y() - m_startOfDrag.y()) > kRubberBandThreshold;
        if (!m_selectionLayer && beyond && document) {
            m_selectionLayer = plat::Layer::layer();
            m_selectionLayer->setName(QStringLiteral("rubberBand"));
            m_selectionLayer->setCornerRadius(2.0);
            m_selectionLayer->setBorderWidth(1.0);
            m_selectionLayer->setZPosition(16.0);
            m_selectionLayer->setBorderColor(QColor::fromRgbF(0.8f, 0.8f, 0.8f, 0.9f));
            m_selectionLayer->setBackgroundColor(QColor::fromRgbF(0.4f, 0.4f, 0.4f, 0.4f));
            document->addSublayer(m_selectionLayer);
        }
        if (m_selectionLayer) {
            LayerNoAnimation::beginNoAnimation();
            m_selectionLayer->setFrame(selection);
            LayerNoAnimation::endNoAnimation();
        }
    }
    return true;
}

void TopLevelTrackView::startDrag(QPointF pointInWindow)
{
    auto controller = this->controller();
    auto mapper = controller ? controller->timelineMapper() : nullptr;
    auto group = controller ? controller->mediaGroup() : nullptr;
    auto project = mapper ? mapper->project() : nullptr;
    if (!controller || !group || !m_dragManager)
        return;
    m_dragStartTime = projectTimeAtContainerX(m_startOfDrag.x());
    const int operation = m_resizeOperationAtPress;

    TrackDragManager::SegmentList segments = group->selectedSegments();
    const auto contains = [&segments](const SegmentPtr &segment) {
        return segment && std::find(segments.begin(), segments.end(), segment) != segments.end();
    };
    const SegmentPtr clicked = m_segmentClickedOver.lock();
    if (operation != 0) {
        auto transition = std::dynamic_pointer_cast<TransitionSegment>(clicked);
        if (transition && transition->isContainedInSegment()
            && ((operation == 2 && transition->fromSegment()) || (operation == 1 && transition->toSegment()))) {
            segments.erase(std::remove(segments.begin(), segments.end(), clicked), segments.end());
            if (SegmentPtr holder = transition->containingSegment(); holder && !contains(holder))
                segments.push_back(holder);
        }
    } else {
        TrackDragManager::SegmentList added;
        const auto addOnce = [&](const SegmentPtr &segment) {
            if (segment && !contains(segment) && std::find(added.begin(), added.end(), segment) == added.end())
                added.push_back(segment);
        };
        for (const SegmentPtr &segment : group->selectedSegments()) {
            if (auto in = std::dynamic_pointer_cast<TransitionSegment>(segment->inTransition()))
                if (in->isContainedInSegment() || contains(in->fromSegment()))
                    addOnce(in);
            if (auto out = std::dynamic_pointer_cast<TransitionSegment>(segment->outTransition()))
                if (out->isContainedInSegment() || contains(out->toSegment()))
                    addOnce(out);
        }
        segments.insert(segments.end(), added.begin(), added.end());
    }
    const TrackDragManager::SegmentList all = project ? project->segments() : group->segments();
    m_dragManager->dragStarted(pointInWindow, m_dragStartTime, segments, operation, all);
    if (project) {
        m_timelineSnapper = TimelineSnapper::snapperWithProject(project, operation);
        m_timelineSnapper->setThreshold(
            mapper->convertPixelPositionToProjectTime(kSnapThresholdPixels, controller->zeroedVisualizationRange()));
    }
    if (mapper)
        mapper->setMaximumVirtualTimelineDurationAnimationOverrideToCurrent();
    if (auto state = controller->userInterfaceState())
        m_playheadPositionAtTimeOfEdgeDragging = state->playheadPosition();
}

// Ends the running segment drag (commit on a release, not on a cancel) and
// puts the playhead back where it was when the drag started.
void TopLevelTrackView::endSegmentDrag(bool commit)
{
    if (!m_dragManager || !m_dragManager->isDragging())
        return;
    m_dragManager->dragEnded(commit);
    auto controller = this->controller();
    if (auto mapper = controller ? controller->timelineMapper() : nullptr)
        mapper->resetMaximumVirtualTimelineDurationAnimationOverride();
    RedrawQueue::defaultRedrawQueue()->queueRedrawNotificationWithReason(
        QLX_REDRAW_REASON(kRedrawDraggingCompleted | kRedrawTimelineDurationChanged));
    if (m_playheadPositionAtTimeOfEdgeDragging.isValid()) {
        auto state = controller && !controller->cleanedUp() ? controller->userInterfaceState() : nullptr;
        if (state)
            state->setPlayheadPosition(m_playheadPositionAtTimeOfEdgeDragging);
        m_playheadPositionAtTimeOfEdgeDragging = plat::MediaTime::invalid();
    }
}

// --- Release -----------------------------------------------------------------------------------------

void TopLevelTrackView::resetGestureState()
{
    if (m_selectionLayer)
        m_selectionLayer->removeFromSuperlayer();
    m_selectionLayer.reset();
    m_startOfDrag = QPointF();
    m_startOfDragSet = false;
    m_resizeOperationAtPress = 0;
    if (m_performEndUndoOnMouseUp) {
        if (m_openUndoManager)
            m_openUndoManager->endUndoGrouping();
        m_performEndUndoOnMouseUp = false;
    }
    m_openUndoManager.reset();
    m_addToExistingSelectionOnClick = false;
    m_doingMouseDrag = false;
    m_clickedOverASegment = false;
    m_draggingNewTransitionSegment = false;
    m_segmentClickedOver.reset();
    m_timelineSnapper.reset();
    m_dragStartTime = plat::MediaTime::invalid();
}

void TopLevelTrackView::mouseUp(QMouseEvent *event)
{
    if (sendEventMethodToLayerButtons(*event, EventAwareLayer::mouseUpSelector())) {
        // The layer took the release; the gesture's undo group still closes.
        m_layerHandledPreviousMouseDown = false;
        if (m_performEndUndoOnMouseUp) {
            if (m_openUndoManager)
                m_openUndoManager->endUndoGrouping();
            m_performEndUndoOnMouseUp = false;
            m_openUndoManager.reset();
        }
        return;
    }
    auto controller = this->controller();
    m_addToExistingSelectionOnClick = KeyModifiers::shortcutAddToExistingSelection();
    hideDragPopover(true);
    if (m_processMouseDownSelectionInMouseUp && !m_draggedMouseSinceLastMouseDown && controller
        && !m_movePlayheadWhenDraggingInTrackView && segmentsUnderPointOFEvent(*event)) {
        const QPointF point = containerPointFromWindowPoint(windowPointFromWidgetPoint(event->position()));
        plat::ErrorPtr error;
        if (!controller->processMouseDragOnTimeline(QRectF(point, QSizeF(0, 0)), m_addToExistingSelectionOnClick, event,
                                                    &error))
            presentError(error);
    }
    m_processMouseDownSelectionInMouseUp = false;
    endSegmentDrag(true);

    if (auto group = editsGroup())
        group->stoppedDragEventVia(event);
    if (controller) {
        plat::ErrorPtr error;
        if (!controller->processMouseUp(event, &error))
            presentError(error);
    }
    if (auto receiver = m_eventNotification.lock())
        receiver->selectionViewMouseUp(this);
    resetGestureState();
    m_layerHandledPreviousMouseDown = false;
    unsetCursor();
}

// --- Hover ---------------------------------------------------------------------------------------------

void TopLevelTrackView::mouseMoved(QMouseEvent *event)
{
    if (auto actions = findActionsAncestor(hitTest(event->position()))) {
        auto owner = actions->owner();
        auto previous = m_previouslyHighlightedSegmentLayer.lock();
        if (owner && owner != previous) {
            owner->highlightActions();
            if (previous)
                previous->toneDownActions();
            m_previouslyHighlightedSegmentLayer = owner;
        }
    }
    if (!m_layerHandledPreviousMouseDown)
        sendEventMethodToLayerButtons(*event, EventAwareLayer::mouseMovedSelector());
}

void TopLevelTrackView::mouseExited()
{
    std::vector<std::shared_ptr<plat::Layer>> candidates;
    if (auto root = rootLayer())
        candidates = root->sublayers();
    if (m_actionsContainerLayer)
        for (const auto &layer : m_actionsContainerLayer->sublayers())
            candidates.push_back(layer);
    for (const auto &layer : candidates)
        if (auto actions = std::dynamic_pointer_cast<ActionsLayer>(layer))
            if (auto owner = actions->owner())
                owner->toneDownActions();
    m_previouslyHighlightedSegmentLayer.reset();
}

// --- Drag-manager feedback -------------------------------------------------------------------------------

void TopLevelTrackView::trackDragManagerNumberOfTracksWasModified()
{
    RedrawQueue::defaultRedrawQueue()->queueRedrawNotificationWithReason(
        QLX_REDRAW_REASON(kRedrawSegmentsMovedInZOrder | kRedrawRelayoutTracks | kRedrawSegmentsMoved));
    processMouseDragWithPointInWindow(m_lastPointInWindowDuringDrag, nullptr);
}

void TopLevelTrackView::trackDragManagerResnapRequired()
{
    if (m_doingMouseDrag) {
        RedrawQueue::defaultRedrawQueue()->queueRedrawNotificationWithReason(QLX_REDRAW_REASON(kRedrawSegmentsMoved));
        processMouseDragWithPointInWindow(m_lastPointInWindowDuringDrag, nullptr);
    } else if (auto controller = this->controller()) {
        controller->redrawEntireTimeline();
    }
}

// The range markers of a drag are not shown on this timeline.
void TopLevelTrackView::showAbsoluteDraggingRange(const plat::MediaTimeRange &, const plat::MediaTime &) {}
void TopLevelTrackView::showAbsoluteIntersectionRange(const plat::MediaTimeRange &, const plat::MediaTime &) {}

// --- A new transition dragged in -------------------------------------------------------------------------

void TopLevelTrackView::startDragWithTransitionSegment(const std::shared_ptr<TransitionSegment> &transition)
{
    auto controller = this->controller();
    auto mapper = controller ? controller->timelineMapper() : nullptr;
    auto container = timelinesController();
    auto rows = container ? container->editsMappingView() : nullptr;
    auto mapping = trackMapping();
    if (!transition || !controller || !mapper || !rows || !mapping)
        return;
    const double x = mapper->convertTimeToPixelLocation(transition->targetTimeRangeStart() + transition->halfDuration(),
                                                        controller->visualizationRange());
    const int z = int(transition->zOrder());
    const double y = rows->yPixelOfZOrder(z) + mapping->preferredHeightOfTrackWithID(z) / 2.0;
    m_startOfDrag = QPointF(x, y);
    m_startOfDragSet = true;
    m_resizeOperationAtPress = 0;
    m_draggedMouseSinceLastMouseDown = true;
    m_clickedOverASegment = true;
    m_draggingNewTransitionSegment = true;
    m_segmentClickedOver = transition;
    ensureDragManager(false);
    if (!m_dragManager || m_dragManager->isDragging())
        return;
    m_dragStartTime = projectTimeAtContainerX(m_startOfDrag.x());
    auto project = mapper->project();
    const TrackDragManager::SegmentList all = project ? project->segments() : TrackDragManager::SegmentList {};
    m_dragManager->dragStarted(windowPointFromContainerPoint(m_startOfDrag), m_dragStartTime, {transition},
                               TrackDragManager::kDragModeMove, all);
    if (project) {
        m_timelineSnapper = TimelineSnapper::snapperWithProject(project, 0);
        m_timelineSnapper->setThreshold(
            mapper->convertPixelPositionToProjectTime(kSnapThresholdPixels, controller->zeroedVisualizationRange()));
    }
    if (auto state = controller->userInterfaceState())
        m_playheadPositionAtTimeOfEdgeDragging = state->playheadPosition();
}

void TopLevelTrackView::processDragWithTransitionSegmentAtLocation(QPointF pointInWindow)
{
    m_doingMouseDrag = true;
    m_lastPointInWindowDuringDrag = pointInWindow;
    processMouseDragWithPointInWindow(pointInWindow, nullptr);
}

void TopLevelTrackView::cancelDraggingTransitionSegment()
{
    endSegmentDrag(false);
    if (auto group = editsGroup())
        group->stoppedDragEventVia(nullptr);
    // This path opens no undo group: leave any open one to its release.
    const bool open = m_performEndUndoOnMouseUp;
    m_performEndUndoOnMouseUp = false;
    auto openManager = m_openUndoManager;
    resetGestureState();
    m_performEndUndoOnMouseUp = open;
    m_openUndoManager = openManager;
    m_layerHandledPreviousMouseDown = false;
}
