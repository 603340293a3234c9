#include "QLXSharedEditing/Source/Track View/Timeline/TimelinesContainerViewController.h"

#include "QLXSharedEditing/Source/Mapping/TrackLayoutManager.h"
#include "QLXSharedEditing/Source/Mapping/TrackMappingView.h"
#include "QLXSharedEditing/Source/Mapping/UserInterfaceState.h"
#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/Model/GroupSegment.h"
#include "QLXSharedEditing/Source/Model/PanZoomSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueue.h"
#include "QLXSharedEditing/Source/Track View/ActionsLayoutManager.h"
#include "QLXSharedEditing/Source/Track View/Segment Layers/SegmentLayer.h"
#include "QLXSharedEditing/Source/Track View/Segment Layers/SegmentLayoutManager.h"
#include "QLXSharedEditing/Source/Track View/SegmentColor.h"
#include "QLXSharedEditing/Source/Track View/Timeline Trackline/TimelineTrackLineController.h"
#include "QLXSharedEditing/Source/Transitions/TransitionSegment.h"
#include "QLXSharedEditing/Source/UI/KeyModifiers.h"

#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXShared/Source/Layers/LayerConstraintsHelper.h"
#include "QLXShared/Source/Layers/LayerNoAnimation.h"
#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXSharedModern/Categories/StringCMTimeAdditions.h"
#include "QLXSharedModern/Selection/ScaleAwareLayer.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Layers/ConstraintLayoutManager.h"
#include "Platform/Layers/Transaction.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QWidget>

#include <cmath>

namespace {
const QString kHintsRemainingDefault = QStringLiteral("kSegmentTrackDragPopoverHintsRemaining");
constexpr int kSpecialTrack = 12500;
// The container layer's layout: its constraints (the actions layer), then
// the two groups stacked over its new bounds.
class TimelinesLayoutManager final : public plat::ConstraintLayoutManager
{
public:
    explicit TimelinesLayoutManager(std::weak_ptr<TimelinesContainerViewController> container)
        : m_container(std::move(container))
    {}
    void layoutSublayersOfLayer(plat::Layer &layer) override
    {
        plat::ConstraintLayoutManager::layoutSublayersOfLayer(layer);
        if (auto container = m_container.lock())
            container->layoutGroups();
    }

private:
    std::weak_ptr<TimelinesContainerViewController> m_container;
};
} // namespace

TimelinesContainerViewController::TimelinesContainerViewController(TimelineTrackGroup::Factory groups)
    : m_groupFactory(groups ? std::move(groups) : TimelineTrackGroup::defaultFactory())
{
    m_layer = ScaleAwareLayer::create();
    m_layer->setName(QStringLiteral("timelines"));
    m_layer->setMasksToBounds(false);
}

std::shared_ptr<TimelinesContainerViewController> TimelinesContainerViewController::create(
    TimelineTrackGroup::Factory groups)
{
    std::shared_ptr<TimelinesContainerViewController> container(
        new TimelinesContainerViewController(std::move(groups)));
    container->m_layer->setLayoutManager(std::make_shared<TimelinesLayoutManager>(container));
    RedrawQueue::defaultRedrawQueue()->registerObserver(container, kRedrawAll);
    container->m_registered = true;
    return container;
}

TimelinesContainerViewController::~TimelinesContainerViewController()
{
    if (m_registered)
        RedrawQueue::defaultRedrawQueue()->deregisterObserver(this);
    if (auto state = m_state.lock())
        state->removeObjectAsObserverOfProperties(this);
}

QStringList TimelinesContainerViewController::redrawObserverClassNames() const
{
    return {QStringLiteral("TimelinesContainerViewController")};
}

// --- Binding --------------------------------------------------------------------------------

void TimelinesContainerViewController::setUserInterfaceState(const std::shared_ptr<UserInterfaceState> &state)
{
    auto current = m_state.lock();
    if (current == state)
        return;
    if (current)
        current->removeObjectAsObserverOfProperties(this);
    m_state = state;
    if (!state)
        return;
    std::weak_ptr<TimelinesContainerViewController> weakSelf = weak_from_this();
    state->addObjectAsObserverOfProperties(this, [weakSelf](const plat::KeyValueChange &change) {
        if (auto self = weakSelf.lock())
            self->observeState(change);
    });
}

// A change of the visible range redraws: scaled when its duration changed,
// else moved.
void TimelinesContainerViewController::observeState(const plat::KeyValueChange &change)
{
    if (change.isPrior
        || (change.keyPath != kTimeRangeBeingVisualized && change.keyPath != kTimeRangeBeingVisualizedAnimated))
        return;
    const plat::MediaTimeRange now = change.newValue.isValid() ? change.newValue.value<plat::MediaTimeRange>()
                                                               : plat::MediaTimeRange::zero();
    bool scaled = false;
    if (change.oldValue.isValid()) {
        const plat::MediaTimeRange before = change.oldValue.value<plat::MediaTimeRange>();
        scaled = before.duration().compare(now.duration()) != 0;
    }
    RedrawQueue::defaultRedrawQueue()->queueRedrawNotificationWithReason(
        QLX_REDRAW_REASON(scaled ? kRedrawTimelineScaled : kRedrawTimelineMoved));
}

void TimelinesContainerViewController::stopShowingGroup()
{
    if (auto old = m_mediaGroup.lock())
        old->removeMediaGroupObserver(shared_from_this());
    std::shared_ptr<TrackLayoutManager> layout;
    {
        std::lock_guard lock(m_mutex);
        layout = m_layoutManager;
    }
    if (layout)
        layout->setDelegate(nullptr);
    for (const auto &group : allGroups())
        group->setMediaGroup(nullptr);
    m_mediaGroup.reset();
}

// A second group replaces the first one's group layers and actions layer
// (they are taken down, not left behind).
void TimelinesContainerViewController::tearDownGroups()
{
    std::vector<std::shared_ptr<TimelineTrackGroup>> groups;
    {
        std::lock_guard lock(m_mutex);
        if (m_editsGroup)
            groups.push_back(std::move(m_editsGroup));
        if (m_specialsGroup)
            groups.push_back(std::move(m_specialsGroup));
        m_editsGroup.reset();
        m_specialsGroup.reset();
    }
    m_laidOutHeights.reset();
    for (const auto &group : groups) {
        if (auto layer = group->layer())
            layer->removeFromSuperlayer();
        group->cleanUp();
    }
    if (m_actionsLayer) {
        m_actionsLayer->removeFromSuperlayer();
        m_actionsLayer.reset();
    }
}

void TimelinesContainerViewController::setMediaGroup(const std::shared_ptr<GroupSegment> &group)
{
    if (m_mediaGroup.lock() == group)
        return;
    stopShowingGroup();
    if (!group)
        return;
    tearDownGroups();
    auto state = m_state.lock();
    m_mediaGroup = group;
    auto layout = TrackLayoutManager::layoutWithGroup(group, 0);
    layout->setDelegate(shared_from_this());
    QSet<QString> editableTypes = BasicSegment::allSegmentTypes();
    editableTypes.remove(PanZoomSegment::kClassName);
    auto specials = TrackMappingView::mappingViewForTypes(QSet<QString> {PanZoomSegment::kClassName}, kSpecialTrack,
                                                          kSpecialTrack, layout->mapping());
    auto edits = TrackMappingView::mappingViewForTypes(editableTypes, -200, kSpecialTrack - 1, layout->mapping());
    {
        std::lock_guard lock(m_mutex);
        m_layoutManager = layout;
        m_specialsView = specials;
        m_editsView = edits;
    }
    if (!state || !state->timelineMapper())
        throw plat::Exception(UserInterfaceState::kStateErrorException,
                              QStringLiteral("TimelineMapper is nil - invalid"));
    if (m_groupFactory) {
        const auto purple = SegmentColor::colorAsBackground(*SegmentColor::purple());
        auto editsGroup = m_groupFactory(
            {group, state, layout, edits, QStringLiteral("editable"), std::nullopt, nullptr, weak_from_this()});
        auto specialsGroup = m_groupFactory({group, state, layout, specials, QStringLiteral("specials"),
                                             purple ? std::optional(purple->innerColour()) : std::nullopt, purple,
                                             weak_from_this()});
        std::lock_guard lock(m_mutex);
        m_editsGroup = editsGroup;
        m_specialsGroup = specialsGroup;
    }
    for (const auto &trackGroup : allGroups()) {
        trackGroup->setSegmentDelegate(weak_from_this());
        trackGroup->setMapper(state->timelineMapper());
    }
    // A new layer takes its looks at once.
    LayerNoAnimation::beginNoAnimation();
    m_actionsLayer = plat::Layer::layer();
    m_actionsLayer->setMasksToBounds(true);
    m_actionsLayer->setName(QStringLiteral("actionsContainer"));
    m_actionsLayer->setZPosition(20);
    QHash<QString, plat::AnimationPtr> none;
    for (const char *key : {"frame", "onLayout", "position", "bounds"})
        none.insert(QString::fromLatin1(key), nullptr);
    m_actionsLayer->setActions(none);
    m_actionsLayer->setLayoutManager(std::make_shared<ActionsLayoutManager>());
    LayerConstraintsHelper::constrainToSuperlayer(*m_actionsLayer);
    m_layer->addSublayer(m_actionsLayer);
    LayerNoAnimation::endNoAnimation();
    if (auto edits = editsGroup(); edits && edits->layer()) {
        edits->layer()->setName(QStringLiteral("editsGroup"));
        m_layer->addSublayer(edits->layer());
    }
    if (auto specials = specialsGroup(); specials && specials->layer()) {
        specials->layer()->setName(QStringLiteral("specialsGroup"));
        m_layer->addSublayer(specials->layer());
    }
    layoutGroups();
    group->addMediaGroupObserver(shared_from_this());
}

void TimelinesContainerViewController::setHandlerWhenViewShownForFirstTime(std::function<void()> handler)
{
    m_firstShowHandler = std::move(handler);
}

void TimelinesContainerViewController::updateUIStateWithViewWidthAndFireHandlerIfRequired()
{
    auto state = m_state.lock();
    if (!m_mediaGroup.lock() || !state || !m_layer)
        return;
    const QRectF frame = m_layer->frame();
    const double width = frame.width();
    if (std::isnan(width) || std::isnan(m_lastViewFrame.width()) || width != m_lastViewFrame.width()) {
        RedrawQueue::defaultRedrawQueue()->queueRedrawNotificationWithReason(QLX_REDRAW_REASON(kRedrawRelayoutTracks));
        if (width > 0) {
            state->setViewWidth(int(width));
            if (!m_haveNotifiedOfFirstSizeChange) {
                m_haveNotifiedOfFirstSizeChange = true;
                if (auto handler = std::exchange(m_firstShowHandler, nullptr))
                    handler();
            }
        }
    }
    m_lastViewFrame = frame;
    layoutGroups();
}

void TimelinesContainerViewController::initializeDefaultState()
{
    auto group = m_mediaGroup.lock();
    if (!group)
        return;
    QLXLog(kQLXLogFlagVerbose, kQLXLogAsync, "Timelines has new owningGroup. Will now visualize: %@",
           StringCMTimeAdditions::niceStringForCMTime(group->durationOfSegments()));
    mediaGroupSegmentsAdded(group->segments(), group, QLX_REDRAW_REASON(kRedrawSegmentInsertedInitial));
}

void TimelinesContainerViewController::setSegmentDelegate(const std::weak_ptr<TrackGroupSegmentDelegate> &delegate)
{
    m_segmentDelegate = delegate;
}

void TimelinesContainerViewController::setTopLevelController(
    const std::weak_ptr<TimelineTrackLinePlayheadReceiver> &controller)
{
    m_topLevel = controller;
}

void TimelinesContainerViewController::cleanUp()
{
    m_cleanedUp = true;
    m_firstShowHandler = nullptr;
    stopShowingGroup();
    tearDownGroups();
    {
        std::lock_guard lock(m_mutex);
        m_layoutManager.reset();
    }
    setUserInterfaceState(nullptr);
    for (const auto &layer : m_layer->sublayers())
        layer->removeFromSuperlayer();
    m_layer->removeFromSuperlayer();
}

// --- Rows and groups -------------------------------------------------------------------------

std::shared_ptr<TrackLayoutManager> TimelinesContainerViewController::layoutManager() const
{
    std::lock_guard lock(m_mutex);
    return m_layoutManager;
}

std::shared_ptr<TimelineTrackGroup> TimelinesContainerViewController::editsGroup() const
{
    std::lock_guard lock(m_mutex);
    return m_editsGroup;
}

std::shared_ptr<TimelineTrackGroup> TimelinesContainerViewController::specialsGroup() const
{
    std::lock_guard lock(m_mutex);
    return m_specialsGroup;
}

std::vector<std::shared_ptr<TimelineTrackGroup>> TimelinesContainerViewController::allGroups() const
{
    std::lock_guard lock(m_mutex);
    if (m_editsGroup && m_specialsGroup)
        return {m_editsGroup, m_specialsGroup};
    return {};
}

std::shared_ptr<TrackMappingView> TimelinesContainerViewController::editsMappingView() const
{
    std::lock_guard lock(m_mutex);
    return m_editsView;
}

std::shared_ptr<TrackMapping> TimelinesContainerViewController::trackMapping() const
{
    auto layout = layoutManager();
    return layout ? layout->mapping() : nullptr;
}

std::shared_ptr<plat::Layer> TimelinesContainerViewController::specialsGroupLayer() const
{
    auto group = specialsGroup();
    return group ? group->layer() : nullptr;
}

void TimelinesContainerViewController::layoutGroups()
{
    auto edits = editsGroup();
    auto specials = specialsGroup();
    if (!edits || !specials || !edits->layer() || !specials->layer())
        return;
    const int editsRows = edits->heightInPixels();
    const int specialsRows = specials->heightInPixels();
    const double width = m_layer->bounds().width();
    const double editsHeight = std::max(0.0, std::max(double(editsRows), m_layer->bounds().height() - specialsRows));
    const QRectF editsFrame(0, 0, width, editsHeight);
    const QRectF specialsFrame(0, editsHeight, width, specialsRows);
    if (edits->layer()->frame() == editsFrame && specials->layer()->frame() == specialsFrame)
        return;
    // A change of the groups' own heights (rows came or went) animates; the
    // first layout and a change of the container's size do not.
    const bool animate = m_laidOutHeights
                         && (m_laidOutHeights->first != editsRows || m_laidOutHeights->second != specialsRows);
    m_laidOutHeights = std::make_pair(editsRows, specialsRows);
    plat::Transaction::begin();
    if (animate)
        plat::Transaction::setAnimationDuration(kGroupHeightAnimationSeconds);
    else
        plat::Transaction::setDisableActions(true);
    edits->layer()->setFrame(editsFrame);
    specials->layer()->setFrame(specialsFrame);
    plat::Transaction::commit();
    queueUpdateTrackingAreas();
}

void TimelinesContainerViewController::redrawQueueNotification(const RedrawReasonPtr &)
{
    // Rows may have come or gone: the groups' heights are looked at again
    // on the main thread.
    std::weak_ptr<TimelinesContainerViewController> weakSelf = weak_from_this();
    Serializer::asyncOnMain([weakSelf] {
        auto self = weakSelf.lock();
        if (self && !self->m_cleanedUp.load())
            self->layoutGroups();
    });
}

void TimelinesContainerViewController::setShouldChangeCursorBaseOnWhatItIsOver(bool change)
{
    for (const auto &group : allGroups())
        group->setSetCursorBasedOnWhatItIsOver(change);
}

void TimelinesContainerViewController::queueUpdateTrackingAreas()
{
    for (const auto &group : allGroups())
        group->queueUpdateOfTrackingAreas();
}

void TimelinesContainerViewController::iterateTrackGroupControllers(
    const std::function<void(const std::shared_ptr<TimelineTrackGroup> &)> &block) const
{
    if (!block)
        return;
    for (const auto &group : allGroups())
        block(group);
}

QImage TimelinesContainerViewController::screenCacheImageForView(QWidget *view)
{
    if (!view || !view->window() || !view->isVisible())
        return {};
    QScreen *screen = view->window()->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    // The view's rectangle in its window; only that window is captured.
    const QPoint origin = view->mapTo(view->window(), QPoint(0, 0));
    return screen->grabWindow(view->window()->winId(), origin.x(), origin.y(), view->width(), view->height()).toImage();
}

int TimelinesContainerViewController::heightOfAllGroups() const
{
    int height = 0;
    for (const auto &group : allGroups())
        height += group->heightInPixels();
    return height;
}

int TimelinesContainerViewController::currentResizeOperation() const
{
    int operation = 0;
    for (const auto &group : allGroups())
        operation = std::max(operation, group->currentResizeOperation());
    return operation;
}

void TimelinesContainerViewController::insertNewEmptyTrackAtTop()
{
    if (auto group = editsGroup())
        group->insertNewEmptyTrackAtTop();
}

void TimelinesContainerViewController::insertNewEmptyTrackAtBottom()
{
    if (auto group = editsGroup())
        group->insertNewEmptyTrackAtBottom();
}

std::set<TimelinesContainerViewController::SegmentPtr> TimelinesContainerViewController::segmentsInContainerRect(
    const QRectF &rect) const
{
    std::set<SegmentPtr> hit;
    for (const auto &group : allGroups())
        hit.merge(group->segmentsIntersectingContainerRect(rect, *m_layer));
    return hit;
}

TimelinesContainerViewController::SegmentPtr TimelinesContainerViewController::segmentAtPointInTimelinesContainer(
    const QPointF &point) const
{
    const auto hit = segmentsInContainerRect(QRectF(point, QSizeF(1, 1)));
    return hit.empty() ? nullptr : *hit.begin();
}

std::shared_ptr<plat::Layer> TimelinesContainerViewController::findLayerForSegment(const SegmentPtr &segment) const
{
    for (const auto &group : allGroups())
        if (auto layer = group->layerForSegment(segment))
            return layer;
    return nullptr;
}

bool TimelinesContainerViewController::frameForSegment(const SegmentPtr &segment, QRectF *rect,
                                                       std::shared_ptr<plat::Layer> *relatedLayer) const
{
    for (const auto &group : allGroups()) {
        if (auto layer = group->layerForSegment(segment)) {
            if (rect)
                *rect = layer->frame();
            if (relatedLayer)
                *relatedLayer = layer->superlayer() ? layer->superlayer() : group->layer();
            return true;
        }
    }
    return false;
}

void TimelinesContainerViewController::constructSegmentLayersFor(
    const std::vector<SegmentPtr> &segments, const std::shared_ptr<plat::Layer> &insertInto,
    const std::function<void(const std::shared_ptr<plat::Layer> &)> &handler)
{
    const double yOffset = m_layer->frame().y();
    for (const auto &group : allGroups())
        group->constructSegmentLayersFor(segments, insertInto, 0, yOffset, handler);
}

bool TimelinesContainerViewController::canWeChangeTracks() const
{
    auto group = m_mediaGroup.lock();
    auto specials = specialsMappingView();
    if (!group || !specials)
        return true;
    for (const auto &segment : group->selectedSegments())
        if (specials->isAllowedType(segment))
            return false;
    return true;
}

bool TimelinesContainerViewController::canWePerformZInsertions(bool draggingNewTransitionSegment) const
{
    if (draggingNewTransitionSegment)
        return false;
    if (auto group = m_mediaGroup.lock()) {
        for (const auto &segment : group->selectedSegments()) {
            auto transition = std::dynamic_pointer_cast<TransitionSegment>(segment);
            if (!transition)
                continue;
            const auto from = transition->fromSegment();
            const auto to = transition->toSegment();
            if ((from && !from->selected()) || (to && !to->selected()))
                return false;
        }
    }
    return canWeChangeTracks();
}

QString TimelinesContainerViewController::dragHintViewHintsRemainingText() const
{
    const qint64 remaining = plat::UserDefaults::standardUserDefaults().integerForKey(kHintsRemainingDefault);
    return QCoreApplication::translate("TimelinesContainerViewController", "This hint will show %1 more times")
        .arg(remaining);
}

void TimelinesContainerViewController::enableThumbnailGeneration()
{
    for (const auto &group : allGroups())
        group->setCanUpdateThumbnails(true);
    std::weak_ptr<TimelinesContainerViewController> weakSelf = weak_from_this();
    Serializer::asyncDelayedOnMainAfter(1.5f, [weakSelf] {
        auto self = weakSelf.lock();
        if (!self)
            return;
        for (const auto &group : self->allGroups())
            group->setCanUpdateWaveformThumbnails(true);
        RedrawQueue::defaultRedrawQueue()->queueRedrawNotificationWithReason(QLX_REDRAW_REASON(kRedrawAll));
    });
}

void TimelinesContainerViewController::changedFirstResponder()
{
    for (const auto &group : allGroups())
        group->changedFirstResponder();
}

// --- Mouse -----------------------------------------------------------------------------------------

bool TimelinesContainerViewController::mouseDown(const QPointF &containerPoint, plat::ErrorPtr *error)
{
    m_mouseIsDown = true;
    auto state = m_state.lock();
    auto group = m_mediaGroup.lock();
    if (!state || !group)
        return false;
    if (state->uiMode() != 5) {
        if (!KeyModifiers::shortcutMovePlayheadByDraggingInTracKView())
            return false;
        if (m_trackingMouse) {
            QLXLog(kQLXLogFlagError, kQLXLogAsync, "Odd. Can't begin tracking on %@, %@",
                   QStringLiteral("TimelinesContainerView"), QStringLiteral("tracking is already running"));
            return true;
        }
        // The playhead goes to the press and follows the pointer until the
        // release.
        m_trackingMouse = true;
        mouseTrackingEvent(containerPoint, true);
        return true;
    }
    const plat::MediaTime playhead = state->playheadPosition();
    SegmentPtr segment = segmentAtPointInTimelinesContainer(containerPoint);
    if (auto transition = std::dynamic_pointer_cast<TransitionSegment>(segment)) {
        if (transition->isContainedInSegment())
            segment = transition->fromSegment() ? transition->fromSegment() : transition->toSegment();
        else if (transition->fromSegment() && transition->fromSegment()->targetTimeRange().containsTime(playhead))
            segment = transition->fromSegment();
        else
            segment = transition->toSegment();
    }
    plat::ErrorPtr failure;
    const auto reason = QLX_REDRAW_REASON(kRedrawSegmentInsertedInitial);
    if (segment)
        group->splitSegments({segment}, playhead, plat::MediaTime::zero(), reason, true, &failure);
    else
        group->splitAllAtTime(playhead, plat::MediaTime::zero(), reason, &failure);
    RedrawQueue::defaultRedrawQueue()->queueRedrawNotificationWithReason(
        QLX_REDRAW_REASON(kRedrawSegmentInsertDueToCut));
    if (failure) {
        Project::presentError(failure);
        if (error)
            *error = failure;
    }
    return true;
}

void TimelinesContainerViewController::mouseUp()
{
    m_mouseIsDown = false;
    m_trackingMouse = false;
}

void TimelinesContainerViewController::mouseTrackingEvent(const QPointF &containerPoint, bool pressed)
{
    if (!m_trackingMouse)
        return;
    if (auto topLevel = m_topLevel.lock())
        topLevel->playheadMovedToPixelLocation(int(containerPoint.x()), pressed);
    if (!pressed)
        m_trackingMouse = false;
}

// --- Protocols -----------------------------------------------------------------------------------

int TimelinesContainerViewController::trackMappingHeightOfMappedTrack(const MappedTrack &track)
{
    double height = SegmentLayer::baseTrackHeight();
    for (const auto &segment : track.segments())
        height = std::max(height, SegmentLayoutManager::heightsForSegment(segment.get()).total);
    return int(height);
}

void TimelinesContainerViewController::mediaGroupSegmentsAdded(const SegmentList &segments,
                                                               const std::shared_ptr<GroupSegment> &,
                                                               const RedrawReasonPtr &reason)
{
    if (segments.empty())
        return;
    auto layout = layoutManager();
    if (!layout)
        return;
    plat::ErrorPtr error;
    if (!layout->addSegments(segments, false, false, reason, &error)) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Can't add segments into the layout, %@",
               error ? error->localizedDescription() : QString());
        if (error)
            Project::presentError(error);
        return;
    }
    queueRedrawForChangedMembers(reason, kRedrawSegmentInsertedNew);
}

void TimelinesContainerViewController::mediaGroupSegmentsRemoved(const SegmentList &segments,
                                                                 const std::shared_ptr<GroupSegment> &,
                                                                 const RedrawReasonPtr &reason)
{
    if (auto mapping = trackMapping())
        mapping->deleteReferencesToSegments(segments);
    queueRedrawForChangedMembers(reason, kRedrawSegmentsMoved);
}

// Members that came or went through the model alone (a transition added by
// the inspector, say) are shown by a pass of their own: a redraw with the
// change's flags (its handler, if any, stays with the caller's redraw). The
// queue folds it into the caller's own redraw when there is one.
void TimelinesContainerViewController::queueRedrawForChangedMembers(const RedrawReasonPtr &reason,
                                                                    RedrawFlags fallback) const
{
    const RedrawFlags flags = reason && reason->redrawFlags() ? reason->redrawFlags() : fallback;
    RedrawQueue::defaultRedrawQueue()->queueRedrawNotificationWithReason(
        QLX_REDRAW_REASON(flags | kRedrawRelayoutTracks));
}

void TimelinesContainerViewController::trackGroupSegmentLayerAdded(TrackGroupingController &group,
                                                                   const SegmentPtr &segment, const QRectF &frame,
                                                                   QWidget *within)
{
    if (auto delegate = m_segmentDelegate.lock())
        delegate->trackGroupSegmentLayerAdded(group, segment, frame, within);
}

void TimelinesContainerViewController::trackGroupSegmentLayerRemoved(TrackGroupingController &group,
                                                                     const SegmentPtr &segment)
{
    if (auto delegate = m_segmentDelegate.lock())
        delegate->trackGroupSegmentLayerRemoved(group, segment);
}

void TimelinesContainerViewController::trackGroupSynchronizedLayers(TrackGroupingController &group)
{
    if (auto delegate = m_segmentDelegate.lock())
        delegate->trackGroupSynchronizedLayers(group);
}

void TimelinesContainerViewController::trackGroupSegmentLayerSelectionChanged(TrackGroupingController &group,
                                                                              const SegmentPtr &segment,
                                                                              const QRectF &frame, QWidget *within)
{
    if (auto delegate = m_segmentDelegate.lock())
        delegate->trackGroupSegmentLayerSelectionChanged(group, segment, frame, within);
}
