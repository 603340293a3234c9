#include "QLXSharedEditing/Source/Track Grouping/TrackGroupingController.h"

#include "QLXSharedEditing/Source/Track View/Selection/SelectionView.h"

#include "QLXSharedEditing/Source/Dragging/SegmentDragState.h"
#include "QLXSharedEditing/Source/Mapping/TimelineMapper.h"
#include "QLXSharedEditing/Source/Mapping/TrackLayoutManager.h"
#include "QLXSharedEditing/Source/Mapping/TrackMappingView.h"
#include "QLXSharedEditing/Source/Mapping/UserInterfaceState.h"
#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/Model/GapSegment.h"
#include "QLXSharedEditing/Source/Model/GroupSegment.h"
#include "QLXSharedEditing/Source/RedrawNotification/AccumulatingReason.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawFlags.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueue.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawReason.h"
#include "QLXSharedEditing/Source/Track Grouping/TrackGroupSegmentDelegate.h"
#include "QLXSharedEditing/Source/Track View/Segment Layers/SegmentLayer.h"
#include "QLXSharedEditing/Source/Track View/Segment Painters/BasicSegmentPainter.h"
#include "QLXSharedEditing/Source/Track View/Segment Painters/SegmentBackground.h"
#include "QLXSharedEditing/Source/Track View/SegmentColor.h"
#include "QLXSharedEditing/Source/Track View/Timeline/TimelinesContainerViewController.h"
#include "QLXSharedEditing/Source/Transitions/TransitionSegment.h"

#include "QLXShared/Source/Layers/LayerAdditions.h"
#include "QLXShared/Source/Layers/LayerConstraintsHelper.h"
#include "QLXShared/Source/Layers/LayerNoAnimation.h"
#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXSharedModern/ObjectDeallocation/DeallocationLogging.h"
#include "QLXSharedModern/ObjectDeallocation/ObjectDeallocationManager.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Layers/ConstraintLayoutManager.h"
#include "Platform/Layers/LayerHostWidget.h"
#include "Platform/Layers/Transaction.h"

#include <QtGui/QCursor>
#include <QtGui/QLinearGradient>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <optional>
#include <typeindex>
#include <typeinfo>
#include <cmath>
#include <unordered_set>

const QString TrackGroupingController::kBadArgumentException = QStringLiteral("BadArgument");
const QString TrackGroupingController::kStateErrorException = QStringLiteral("StateError");

namespace {

constexpr RedrawFlags kTrackGroupRedrawMask = kRedrawAll
                                              & ~(kRedrawPlayheadMoved | kRedrawRenderOSGScene
                                                  | kRedrawAudioTracksModified);
constexpr RedrawFlags kTrackGroupAlwaysAnimated = kRedrawSegmentsSelectionStateChanged | kRedrawSegmentsMovedInZOrder
                                                  | kRedrawTrim | kRedrawUndo;

// An intersection of zero width or height counts as none.
bool rectsOverlap(const QRectF &a, const QRectF &b)
{
    const QRectF both = a.intersected(b);
    return both.width() > 0 && both.height() > 0;
}

} // namespace

// Follows the pointer over the widget that shows the group: every move
// hit-tests the regions; a press decides afresh from the regions under it
// (so a stale decision never turns a press mid-segment into a trim). It
// never takes an event.
class TrackGroupCursorTracker : public QObject
{
public:
    TrackGroupCursorTracker(const std::weak_ptr<TrackGroupingController> &controller, QObject *parent)
        : QObject(parent)
        , m_controller(controller)
    {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
            if (auto controller = m_controller.lock()) {
                const auto *mouse = static_cast<QMouseEvent *>(event);
                controller->pointerMovedTo(mouse->position(), event->type() == QEvent::MouseButtonPress);
            }
            break;
        case QEvent::Leave:
            if (auto controller = m_controller.lock())
                controller->pointerMovedTo(QPointF(-1e9, -1e9));
            break;
        default: break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::weak_ptr<TrackGroupingController> m_controller;
};

// --- Construction ----------------------------------------------------------------------------

TrackGroupingController::TrackGroupingController() = default;

TrackGroupingController::TrackGroupingController(const Setup &setup)
    : m_name(setup.name)
    , m_mediaGroup(setup.group)
    , m_state(setup.state)
    , m_layoutManager(setup.layoutManager)
    , m_mappingView(setup.mappingView)
    , m_backgroundColour(setup.backgroundColour)
    , m_container(setup.container)
{
    if (!setup.group)
        plat::Exception::raise(kBadArgumentException, "Can't setup a TrackGroupController with a nil media group");
    if (!setup.state)
        plat::Exception::raise(kBadArgumentException,
                               "Can't setup a TrackGroupController with a nil userInterfaceState");
    m_maximumHeight = -1;
    m_allowedToCreateTrackingAreas = true;
    m_anchorSegmentsToRightHandSide = false;
    m_setCursorBasedOnWhatItIsOver = true;
    m_canUpdateThumbnails = false;
    m_projectReadyToVisualize = false;
    m_dragHandleWidth = 10;
    m_handleWidth = int(SegmentBackground::segmentBackground()->segmentRadius());
}

std::shared_ptr<TrackGroupingController> TrackGroupingController::create(const Setup &setup)
{
    std::shared_ptr<TrackGroupingController> controller(new TrackGroupingController(setup));
    controller->loadView();
    RedrawQueue::defaultRedrawQueue()->registerObserver(controller, kTrackGroupRedrawMask);
    controller->m_registered = true;
    ObjectDeallocationManager::trackObject(controller);
    return controller;
}

TimelineTrackGroup::Factory TrackGroupingController::factory()
{
    return [](const Setup &setup) -> std::shared_ptr<TimelineTrackGroup> { return create(setup); };
}

TrackGroupingController::~TrackGroupingController()
{
    m_observations.clear();
    if (m_registered)
        RedrawQueue::defaultRedrawQueue()->deregisterObserver(this);
    // The last reference may go on a redraw thread: the tracker, a child of
    // the widget, then goes on the main thread.
    if (QObject *tracker = m_cursorTracker.data()) {
        if (plat::DispatchQueue::isMainThread())
            delete tracker;
        else
            tracker->deleteLater();
    }
    if (m_registered)
        DeallocationLogging::QLXLogDeallocation(this);
}

QStringList TrackGroupingController::redrawObserverClassNames() const
{
    return {QStringLiteral("TrackGroupingController")};
}

// The group's view is a layer: it clips its segments, lays out its
// constrained sublayers (the background) and tells the controller when its
// size changes.
void TrackGroupingController::loadView()
{
    m_layer = plat::Layer::layer();
    m_layer->setName(m_name);
    m_layer->setMasksToBounds(true);
    m_layer->setDelegate(weak_from_this());
    if (m_backgroundColour) {
        m_backgroundLayer = plat::Layer::layer();
        m_backgroundLayer->setName(QStringLiteral("background"));
        m_backgroundLayer->setDelegate(weak_from_this());
        m_backgroundLayer->setNeedsDisplayOnBoundsChange(true);
        LayerConstraintsHelper::constrainToSuperlayer(*m_backgroundLayer);
        m_backgroundLayer->setNeedsLayout();
        m_backgroundLayer->setZPosition(1.0);
        m_layer->addSublayer(m_backgroundLayer);
    }
    // The segment layers live in a layer of no size (it is never hit
    // itself) placed where time zero lies, above the background.
    m_segmentsLayer = plat::Layer::layer();
    m_segmentsLayer->setName(QStringLiteral("segments"));
    LayerNoAnimation::beginNoAnimation();
    m_segmentsLayer->setAnchorPoint(QPointF(0, 0));
    m_segmentsLayer->setZPosition(2.0);
    LayerNoAnimation::endNoAnimation();
    m_layer->addSublayer(m_segmentsLayer);
    m_layer->setLayoutManager(plat::ConstraintLayoutManager::layoutManager());

    std::weak_ptr<TrackGroupingController> weakSelf = weak_from_this();
    auto onMain = [weakSelf](void (TrackGroupingController::*method)()) {
        return [weakSelf, method](const plat::Notification &) {
            plat::DispatchQueue::main()->async([weakSelf, method] {
                if (auto self = weakSelf.lock())
                    ((*self).*method)();
            });
        };
    };
    auto &centre = plat::NotificationCenter::defaultCenter();
    m_observations.push_back(
        centre.addObserver(kSelectionBeganDrag, {}, onMain(&TrackGroupingController::selectionViewStartedDragging)));
    m_observations.push_back(
        centre.addObserver(kSelectionEndedDrag, {}, onMain(&TrackGroupingController::selectionViewEndedDragging)));
}

void TrackGroupingController::setMapper(const std::shared_ptr<TimelineMapper> &mapper)
{
    if (!mapper)
        plat::Exception::raise(kStateErrorException, "No timeline mapper provided - invalid call");
    m_mapper = mapper;
    m_projectReadyToVisualize = true;
    m_painter = BasicSegmentPainter::painterWithController(weak_from_this(), mapper);
}

void TrackGroupingController::setSegmentDelegate(const std::weak_ptr<TrackGroupSegmentDelegate> &delegate)
{
    m_segmentDelegate = delegate;
}

void TrackGroupingController::setMediaGroup(const std::shared_ptr<GroupSegment> &group)
{
    m_mediaGroup = group;
    m_keptLayers.clear();
    m_passPlaces.clear();
    m_passPlacesFresh = false;
    m_passScrollable = false;
    if (group)
        return;
    std::vector<std::shared_ptr<SegmentLayer>> layers = segmentLayers();
    for (const auto &layer : layers)
        removeSegmentLayer(layer);
    m_segmentLayers.clear();
    removeTrackingAreasNow();
}

void TrackGroupingController::cleanUp()
{
    setMediaGroup(nullptr);
    m_observations.clear();
    if (m_layer)
        m_layer->removeFromSuperlayer();
    delete m_cursorTracker.data();
    m_painter.reset();
    m_mappingView.reset();
    m_layoutManager.reset();
    m_state.reset();
}

// --- What segment layers read ---------------------------------------------------------------

std::shared_ptr<TimelineMapper> TrackGroupingController::mapper() const { return m_mapper; }

plat::MediaTimeRange TrackGroupingController::timeRangeToVisualize() const
{
    auto state = m_state.lock();
    return state ? state->timeRangeBeingVisualized() : plat::MediaTimeRange::zero();
}

int TrackGroupingController::handleWidth() const { return m_handleWidth; }

// The timeline is the first responder while the widget that shows it has
// the keyboard focus.
bool TrackGroupingController::isFirstResponder() const
{
    QWidget *widget = view();
    return widget && widget->hasFocus();
}

bool TrackGroupingController::canUpdateThumbnails() const { return m_canUpdateThumbnails; }

bool TrackGroupingController::canUpdateWaveformThumbnails() const { return m_canUpdateWaveformThumbnails; }

std::shared_ptr<BasicSegmentPainter> TrackGroupingController::painter() const { return m_painter; }

std::shared_ptr<TrackGroupSegmentDelegate> TrackGroupingController::segmentDelegate() const
{
    return m_segmentDelegate.lock();
}

QWidget *TrackGroupingController::view() const
{
    return m_layer ? plat::LayerHostWidget::hostOfLayer(*m_layer) : nullptr;
}

std::shared_ptr<GroupSegment> TrackGroupingController::mediaGroup() const { return m_mediaGroup.lock(); }

std::shared_ptr<TrackMapping> TrackGroupingController::trackMapping() const
{
    auto layout = m_layoutManager.lock();
    return layout ? layout->mapping() : nullptr;
}

std::vector<std::shared_ptr<SegmentLayer>> TrackGroupingController::segmentLayers() const
{
    std::vector<std::shared_ptr<SegmentLayer>> layers;
    layers.reserve(m_segmentLayers.size());
    for (const auto &[uid, layer] : m_segmentLayers)
        layers.push_back(layer);
    return layers;
}

// --- Switches --------------------------------------------------------------------------------

void TrackGroupingController::queueReason(quint64 flags, const char *method, int line) const
{
    RedrawQueue::defaultRedrawQueue()->queueRedrawNotificationWithReason(
        RedrawReason::reasonWithFlags(flags, false, QString::fromLatin1(method), __FILE__, line));
}

void TrackGroupingController::setCanUpdateThumbnails(bool can)
{
    m_canUpdateThumbnails = can;
    queueReason(kRedrawSegmentsMoved, __func__, __LINE__);
}

void TrackGroupingController::setCanUpdateWaveformThumbnails(bool can)
{
    m_canUpdateWaveformThumbnails = can;
    queueReason(kRedrawSegmentsMoved, __func__, __LINE__);
}

void TrackGroupingController::changedFirstResponder()
{
    queueReason(kRedrawSegmentsSelectionStateChanged, __func__, __LINE__);
}

void TrackGroupingController::setAnchorSegmentsToRightHandSide(bool anchor)
{
    if (anchor == m_anchorSegmentsToRightHandSide)
        return;
    m_anchorSegmentsToRightHandSide = anchor;
    auto group = mediaGroup();
    if (!group)
        return;
    iterateSegments(group->selectedSegments(),
                    [this, anchor](const SegmentPtr &segment, const QRectF &, const QRectF &, const QRectF &) {
                        if (auto layer = std::dynamic_pointer_cast<SegmentLayer>(layerForSegment(segment)))
                            layer->setAnchorThumbnailsToRightHandSide(anchor);
                    });
}

// --- Redraw ------------------------------------------------------------------------------------

void TrackGroupingController::redrawQueueNotification(const RedrawReasonPtr &reason)
{
    if (!reason)
        return;
    const bool animate = reason->hasAnyFlags(kTrackGroupAlwaysAnimated) || reason->animate();
    std::weak_ptr<TrackGroupingController> weakSelf = weak_from_this();
    plat::DispatchQueue::main()->async([weakSelf, reason, animate] {
        auto self = weakSelf.lock();
        if (!self)
            return;
        if (auto group = self->mediaGroup()) {
            auto mapping = self->trackMapping();
            if (reason->hasFlags(kRedrawSegmentsMovedInZOrder) && !(mapping && mapping->draggingInProgress())) {
                plat::ErrorPtr error;
                if (!group->recalculateZOrdersForAllSegments(&error))
                    QLXLog(kQLXLogFlagError, kQLXLogAsync, "Error recalculating z orders for segments: %@",
                           error ? error->localizedDescription() : QString());
            }
            self->synchronizeSegmentsWithReason(reason, animate);
        }
        self->m_performingRedraw = false;
        if (auto accumulated = std::exchange(self->m_accumulatedReason, nullptr))
            RedrawQueue::defaultRedrawQueue()->queueRedrawNotificationWithReason(accumulated);
    });
}

void TrackGroupingController::removeSegmentLayer(const std::shared_ptr<SegmentLayer> &layer)
{
    if (auto delegate = m_segmentDelegate.lock())
        delegate->trackGroupSegmentLayerRemoved(*this, layer->segment());
    layer->removeFromSuperlayer();
}

// One pass: the segments that meet the visible range plus the dragged ones
// (each listed once), a layer per segment found by its uid (a dragged
// segment's layer lives in the root layer and is reused there), new layers
// added and layers of segments no longer reached removed.
void TrackGroupingController::synchronizeSegmentsWithReason(const RedrawReasonPtr &reason, bool animate)
{
    if (m_performingRedraw) {
        QLXLogInArea(kLoggingRedrawOptimization, kQLXLogFlagInfo, kQLXLogAsync,
                     "%@:%@ Skipping redraw as we're already doing it.", QStringLiteral("TrackGroupingController"),
                     m_name);
        if (!m_accumulatedReason)
            m_accumulatedReason = AccumulatingReason::empty();
        if (reason)
            m_accumulatedReason->accumulateReason(reason);
        return;
    }
    m_performingRedraw = true;
    if (!m_layer)
        return;
    if (synchronizeScroll(reason, animate))
        return;
    m_passScrollable = false;

    SegmentList segments;
    std::vector<std::size_t> memberPlaces;
    // Dragged segments listed beyond the visible range.
    std::vector<const BasicSegment *> draggedBeyond;
    auto group = mediaGroup();
    if (group) {
        m_passMemberChanges = group->memberChangeCount();
        segments = group->segmentsForTimeRange(timeRangeToVisualize(), memberPlaces);
        // Without a drag (almost every pass) nothing is added.
        const SegmentList dragged = group->draggedSegments();
        if (!dragged.empty()) {
            std::unordered_set<const BasicSegment *> listed;
            for (const auto &segment : segments)
                listed.insert(segment.get());
            for (const auto &segment : dragged)
                if (listed.insert(segment.get()).second) {
                    segments.push_back(segment);
                    draggedBeyond.push_back(segment.get());
                }
        }
    }
    m_passPlaces.clear();
    m_passPlacesFresh = false;
    m_passRange = timeRangeToVisualize();
    m_passViewWidth = m_mapper ? m_mapper->viewWidth() : 0;
    ++m_updateCount;

    plat::Transaction::begin();
    if (animate) {
        plat::Transaction::setDisableActions(false);
        plat::Transaction::setAnimationDuration(kRowChangeAnimationSeconds);
    } else {
        plat::Transaction::setDisableActions(true);
        plat::Transaction::setAnimationDuration(0);
    }
    // Time zero's place in the group layer: the segments layer moves there
    // with the pass (animated as its layers are), and the layers take their
    // rectangles less that offset.
    m_segmentsOffset = m_mapper && m_passRange.isValid()
                           ? m_mapper->convertTimeToPixelLocation(plat::MediaTime::zero(), m_passRange)
                           : 0.0;
    m_segmentsLayer->setPosition(QPointF(m_segmentsOffset, 0));
    // The layers the pass reaches, sorted once it is over (a set would
    // allocate for each of thousands of layers).
    std::vector<const SegmentLayer *> reachedLayers;
    reachedLayers.reserve(segments.size());
    std::vector<std::shared_ptr<SegmentLayer>> created;
    const plat::LayerPtr root = m_layer->rootLayer();
    const bool selectionChanged = reason && reason->hasFlags(kRedrawSegmentsSelectionStateChanged);
    const SegmentLayer::PassReasonScope passReason(reason);
    std::optional<double> newLayerScale;
    try {
        iterateSegmentsWithPlaces(
            segments, memberPlaces,
            [&](const SegmentPtr &segment, const QRectF &drawRect, const QRectF &snappedRect, std::size_t memberPlace) {
                const std::shared_ptr<SegmentLayer> layer = placeSegmentLayer(segment, drawRect, snappedRect, reason,
                                                                              animate, root, newLayerScale, created);
                reachedLayers.push_back(layer.get());
                if (draggedBeyond.empty()
                    || std::find(draggedBeyond.begin(), draggedBeyond.end(), segment.get()) == draggedBeyond.end())
                    m_passPlaces.push_back({segment, drawRect, memberPlace});
                if (selectionChanged)
                    layer->setSelectionOutline(true);
            });
    } catch (...) {
        plat::Transaction::commit();
        throw;
    }
    plat::Transaction::commit();
    std::sort(reachedLayers.begin(), reachedLayers.end(), std::less<const SegmentLayer *>());
    const auto reached = [&reachedLayers](const SegmentLayer *layer) {
        return std::binary_search(reachedLayers.begin(), reachedLayers.end(), layer, std::less<const SegmentLayer *>());
    };

    queueUpdateOfTrackingAreas();
    m_passPlacesFresh = true;

    LayerNoAnimation::beginNoAnimation();
    addCreatedLayers(created);
    // Layers not reached, in sublayer order, then any other not reached.
    for (const auto &sublayer : m_segmentsLayer->sublayers()) {
        auto layer = std::dynamic_pointer_cast<SegmentLayer>(sublayer);
        if (!layer || reached(layer.get()))
            continue;
        bool current = false;
        if (layer->segment()) {
            auto known = m_segmentLayers.find(layer->segment()->uid());
            if (known != m_segmentLayers.end() && known->second == layer) {
                m_segmentLayers.erase(known);
                current = true;
            }
        }
        removeSegmentLayer(layer);
        if (current)
            keepLayer(layer);
    }
    for (auto it = m_segmentLayers.begin(); it != m_segmentLayers.end();) {
        if (reached(it->second.get())) {
            ++it;
            continue;
        }
        removeSegmentLayer(it->second);
        it = m_segmentLayers.erase(it);
    }
    trimKeptLayers(group);
    // A scroll alone may follow when no drag placed layers beyond the range.
    m_passScrollable = group && group->draggedSegments().empty() && m_passRange.isValid() && m_mapper;
    if (auto delegate = m_segmentDelegate.lock())
        delegate->trackGroupSynchronizedLayers(*this);
    LayerNoAnimation::endNoAnimation();
}

std::shared_ptr<SegmentLayer> TrackGroupingController::shownLayerOf(const SegmentPtr &segment,
                                                                    const plat::LayerPtr &root) const
{
    auto found = m_segmentLayers.find(segment->uid());
    if (found == m_segmentLayers.end())
        return nullptr;
    const plat::LayerPtr parent = found->second->superlayer();
    return parent && (parent == m_segmentsLayer || parent == root) ? found->second : nullptr;
}

std::shared_ptr<SegmentLayer> TrackGroupingController::placeSegmentLayer(
    const SegmentPtr &segment, const QRectF &drawRect, const QRectF &snappedRect, const RedrawReasonPtr &reason,
    bool animate, const plat::LayerPtr &root, std::optional<double> &newLayerScale,
    std::vector<std::shared_ptr<SegmentLayer>> &created)
{
    // The pass's rectangles are the group layer's; the layers' are the
    // segments layer's (a dragged layer's are converted from there too).
    const QRectF frame = drawRect.translated(-m_segmentsOffset, 0);
    std::shared_ptr<SegmentLayer> layer = shownLayerOf(segment, root);
    if (layer) {
        // A shown layer is laid out again only when its size or its
        // track layer's constraints change (both ask for it themselves).
        layer->setDisableAllAnimation(!animate);
        layer->setSnappedRect(snappedRect.translated(-m_segmentsOffset, 0));
    } else {
        layer = takeKeptLayer(segment, newLayerScale);
        if (!layer)
            layer = SegmentLayer::layerWithSegment(segment, shared_from_this());
        layer->setDisableAllAnimation(!animate);
        layer->setSnappedRect(snappedRect.translated(-m_segmentsOffset, 0));
        created.push_back(layer);
        layer->setNeedsDisplay();
    }
    layer->setFrame(frame, reason);
    return layer;
}

void TrackGroupingController::addCreatedLayers(const std::vector<std::shared_ptr<SegmentLayer>> &created)
{
    const plat::LayerPtr actions = [this] {
        auto container = m_container.lock();
        return container ? container->actionsContainerLayer() : nullptr;
    }();
    for (const auto &layer : created) {
        auto previous = m_segmentLayers.find(layer->segment()->uid());
        if (previous != m_segmentLayers.end() && previous->second != layer) {
            // A layer that had left the tree: its successor takes over.
            previous->second->removeFromSuperlayer();
        }
        m_segmentLayers[layer->segment()->uid()] = layer;
        m_segmentsLayer->addSublayer(layer);
        layer->addSegmentActions(actions);
        if (auto delegate = m_segmentDelegate.lock())
            delegate->trackGroupSegmentLayerAdded(*this, layer->segment(), layer->frameInGroup(layer->frame()), view());
    }
}

// Between two passes that differ by a scroll alone (the same group, visible
// duration and view width, no drag, no member changed, no other change
// named), a segment the
// visible range holds before and after, away from both edges, looks the
// same and keeps its place in the timeline's content pixels: moving the
// segments layer shows it where a whole pass would. The segments whose
// ranges meet the bands the edges swept, widened by two pixels (the mapper
// rounds an edge left of the view away from zero), are those that came,
// went or are cut by an edge; they alone are placed, made or dropped. A
// jump of half the visible duration or more runs the whole pass.
bool TrackGroupingController::synchronizeScroll(const RedrawReasonPtr &reason, bool animate)
{
    if (!m_passScrollable || animate || !reason || reason->redrawFlags() != kRedrawTimelineMoved || !m_mapper)
        return false;
    const auto group = mediaGroup();
    const plat::MediaTimeRange before = m_passRange;
    const plat::MediaTimeRange visible = timeRangeToVisualize();
    if (!group || group->memberChangeCount() != m_passMemberChanges || !visible.isValid()
        || visible.duration().compare(before.duration()) != 0 || m_mapper->viewWidth() != m_passViewWidth
        || !group->draggedSegments().empty())
        return false;
    const plat::MediaTime moved = visible.start() > before.start() ? visible.start() - before.start()
                                                                   : before.start() - visible.start();
    const plat::MediaTime margin = m_mapper->convertPixelsToProjectTime(2, visible);
    if (!moved.isNumeric() || !margin.isNumeric() || moved.multiplyByFloat64(2).compare(visible.duration()) >= 0)
        return false;

    const auto band = [&](const plat::MediaTime &a, const plat::MediaTime &b) {
        const plat::MediaTime low = plat::MediaTime::minimum(a, b) - margin;
        const plat::MediaTime high = plat::MediaTime::maximum(a, b) + margin;
        return plat::MediaTimeRange::makeFromTimeToTime(low, high);
    };
    std::vector<std::size_t> places;
    SegmentList touched = group->segmentsForTimeRange(band(before.start(), visible.start()), places);
    std::vector<std::size_t> endPlaces;
    const SegmentList atTheEnd = group->segmentsForTimeRange(band(before.end(), visible.end()), endPlaces);
    std::unordered_set<const BasicSegment *> replaced;
    replaced.reserve((touched.size() + atTheEnd.size()) * 2 + 8);
    for (const auto &segment : touched)
        replaced.insert(segment.get());
    for (std::size_t i = 0; i < atTheEnd.size(); ++i)
        if (replaced.insert(atTheEnd[i].get()).second) {
            touched.push_back(atTheEnd[i]);
            places.push_back(endPlaces[i]);
        }

    const double previousOffset = m_segmentsOffset;
    m_passPlaces.clear();
    m_passPlacesFresh = false;
    m_passRange = visible;
    ++m_updateCount;
    m_segmentsOffset = m_mapper->convertTimeToPixelLocation(plat::MediaTime::zero(), visible);

    const plat::MediaTime start = visible.start();
    const plat::MediaTime end = visible.end();
    const auto meetsVisible = [&](const BasicSegment &segment) {
        // As the group's range query decides.
        const plat::MediaTimeRange own = segment.targetTimeRange();
        return !own.isValid()
               || plat::MediaTime::maximum(own.start(), start).compare(plat::MediaTime::minimum(own.end(), end)) < 0;
    };
    std::vector<PlacedSegment> placed;
    std::vector<std::shared_ptr<SegmentLayer>> created;
    std::vector<std::shared_ptr<SegmentLayer>> gone;
    const plat::LayerPtr root = m_layer->rootLayer();
    std::optional<double> newLayerScale;
    {
        const SegmentLayer::PassReasonScope passReason(reason);
        plat::Transaction::begin();
        plat::Transaction::setDisableActions(true);
        plat::Transaction::setAnimationDuration(0);
        m_segmentsLayer->setPosition(QPointF(m_segmentsOffset, 0));
        std::unordered_set<const BasicSegment *> visited;
        try {
            iterateSegmentsWithPlaces(touched, places,
                                      [&](const SegmentPtr &segment, const QRectF &drawRect, const QRectF &snappedRect,
                                          std::size_t memberPlace) {
                                          visited.insert(segment.get());
                                          if (!meetsVisible(*segment)) {
                                              if (auto layer = shownLayerOf(segment, root))
                                                  gone.push_back(layer);
                                              return;
                                          }
                                          placeSegmentLayer(segment, drawRect, snappedRect, reason, false, root,
                                                            newLayerScale, created);
                                          placed.push_back({segment, drawRect, memberPlace});
                                      });
        } catch (...) {
            plat::Transaction::commit();
            throw;
        }
        plat::Transaction::commit();
        // A segment the pass does not visit (its kind or row is not shown)
        // has no layer to keep.
        for (const auto &segment : touched)
            if (!visited.count(segment.get()))
                if (auto layer = shownLayerOf(segment, root))
                    gone.push_back(layer);
    }

    if (m_allowedToCreateTrackingAreas) {
        const QRectF bounds = m_layer->bounds();
        if (m_trackingAreasCurrent && m_pendingAreaOperations.load() == 0 && bounds.left() == 0
            && bounds.right() == m_passViewWidth)
            scrollTrackingAreas(m_segmentsOffset - previousOffset, replaced, std::move(placed));
        else
            queueUpdateOfTrackingAreas();
    }

    LayerNoAnimation::beginNoAnimation();
    addCreatedLayers(created);
    for (const auto &layer : gone) {
        auto known = m_segmentLayers.find(layer->segment()->uid());
        const bool current = known != m_segmentLayers.end() && known->second == layer;
        if (current)
            m_segmentLayers.erase(known);
        removeSegmentLayer(layer);
        if (current)
            keepLayer(layer);
    }
    trimKeptLayers(group, false);
    // The actions rows sit beside their segments' stills, in a layer of
    // their own: they follow the scroll.
    if (auto container = m_container.lock())
        if (const plat::LayerPtr actions = container->actionsContainerLayer(); actions && !actions->sublayers().empty())
            actions->setNeedsLayout();
    if (auto delegate = m_segmentDelegate.lock())
        delegate->trackGroupSynchronizedLayers(*this);
    LayerNoAnimation::endNoAnimation();
    return true;
}

void TrackGroupingController::keepLayer(const std::shared_ptr<SegmentLayer> &layer)
{
    // Only plain segment layers may be shown again (see canReturnToView).
    const SegmentPtr segment = layer->segment();
    if (!segment || typeid(*layer) != typeid(SegmentLayer) || layer->actionsLayer() || segment->segmentIsBeingDragged())
        return;
    m_keptLayers[segment->uid()] = KeptLayer {layer, m_updateCount};
}

std::shared_ptr<SegmentLayer> TrackGroupingController::takeKeptLayer(const SegmentPtr &segment,
                                                                     std::optional<double> &scale)
{
    if (m_keptLayers.empty())
        return nullptr;
    const auto found = m_keptLayers.find(segment->uid());
    if (found == m_keptLayers.end())
        return nullptr;
    const std::shared_ptr<SegmentLayer> layer = std::move(found->second.layer);
    m_keptLayers.erase(found);
    if (!scale)
        scale = SegmentLayer::contentsScaleForNewLayer(this);
    if (layer->segment() != segment || !layer->canReturnToView(*scale))
        return nullptr;
    layer->prepareToReturnToView();
    return layer;
}

void TrackGroupingController::trimKeptLayers(const std::shared_ptr<GroupSegment> &group, bool membersMayHaveChanged)
{
    for (auto it = m_keptLayers.begin(); membersMayHaveChanged && it != m_keptLayers.end();) {
        const SegmentPtr segment = it->second.layer->segment();
        if (group && segment && segment->owningGroup() == group)
            ++it;
        else
            it = m_keptLayers.erase(it);
    }
    // As many as the group has shown at once since the zoom level last
    // changed: a scroll past the end and back finds its layers again.
    const plat::MediaTime shownDuration = timeRangeToVisualize().duration();
    if (!(shownDuration == m_mostShownDuration)) {
        m_mostShownDuration = shownDuration;
        m_mostShownAtOnce = 0;
    }
    m_mostShownAtOnce = std::max(m_mostShownAtOnce, m_segmentLayers.size());
    const std::size_t bound = std::max(kMinimumKeptLayers, m_mostShownAtOnce);
    if (m_keptLayers.size() <= bound)
        return;
    std::vector<std::pair<int, QString>> byAge;
    byAge.reserve(m_keptLayers.size());
    for (const auto &[uid, kept] : m_keptLayers)
        byAge.emplace_back(kept.takenInPass, uid);
    const auto excess = std::ptrdiff_t(m_keptLayers.size() - bound);
    std::nth_element(byAge.begin(), byAge.begin() + excess, byAge.end());
    for (auto it = byAge.begin(); it != byAge.begin() + excess; ++it)
        m_keptLayers.erase(it->second);
}

// --- Iteration ---------------------------------------------------------------------------------

void TrackGroupingController::iterateSegments(const SegmentList &segments, const SegmentVisitor &visitor) const
{
    if (!visitor)
        return;
    if (!mediaGroup()) {
        QLXLog(kQLXLogFlagVerbose, kQLXLogAsync, "Request to iterate segments array ignored - no project");
        return;
    }
    const plat::MediaTimeRange visible = timeRangeToVisualize();
    if (!visible.isValid()) {
        QLXLogInArea(kLoggingDebug, kQLXLogFlagWarning, kQLXLogAsync,
                     "Ignoring current visualization range as it's invalid. Wont iterate the specified segments");
        return;
    }
    if (!m_mapper)
        plat::Exception::raise(kStateErrorException,
                               "Can't iterate specified segments - we have a nil timeline mapper - bad");
    const int notFound = TrackMapping::trackNotFoundID();
    // One visit reads each row's place and each kind's admission once: the
    // rows and the admitted kinds do not change while it runs, and a pass
    // visits thousands of segments in a few rows.
    struct RowPlace
    {
        int zOrder;
        int y;
        int height;
    };
    std::vector<RowPlace> rows;
    const auto rowOf = [&](int zOrder) -> RowPlace {
        for (const RowPlace &row : rows)
            if (row.zOrder == zOrder)
                return row;
        const int y = groupLocalPixelStartOfTrackForZOrder(zOrder);
        rows.push_back({zOrder, y, heightOfZOrder(zOrder)});
        return rows.back();
    };
    std::vector<std::pair<std::type_index, bool>> kinds;
    const auto admitted = [&](const SegmentPtr &segment) {
        const std::type_index kind(typeid(*segment));
        for (const auto &[known, allowed] : kinds)
            if (known == kind)
                return allowed;
        kinds.emplace_back(kind, isAllowedType(segment));
        return kinds.back().second;
    };
    std::optional<int> groupHeight;
    for (const auto &segment : segments) {
        if (!segment || !admitted(segment))
            continue;
        const RowPlace row = rowOf(segment->zOrder());
        if (row.y == notFound)
            continue;
        const int y = row.y;
        const int h = row.height;
        // A segment never dragged has no drag state: it sits where it is.
        const auto dragState = segment->dragStateIfMade();
        const int snappedZ = dragState ? dragState->snappedZOrder() : segment->zOrder();
        const RowPlace snappedRow = snappedZ == segment->zOrder() ? row : rowOf(snappedZ);
        const int sy = snappedRow.y;
        const int sh = snappedRow.height;
        // Ranges equal to the drawn one (no transitions, not moved by a
        // drag) map to the same pixels: mapped once.
        const plat::MediaTimeRange target = segment->targetTimeRange();
        QRectF drawRect = m_mapper->convertSegmentToPixels(target, float(h), visible);
        const plat::MediaTimeRange eventRange = segment->targetTimeRangeWithNoTransitions();
        QRectF eventRect = eventRange == target ? drawRect
                                                : m_mapper->convertSegmentToPixels(eventRange, float(h), visible);
        QRectF snapped = drawRect;
        if (dragState) {
            const plat::MediaTimeRange snappedRange = dragState->snappedTargetTimeRange();
            if (snappedRange != target || sh != h)
                snapped = m_mapper->convertSegmentToPixels(snappedRange, float(sh), visible);
        }
        double rowY = y;
        double rowHeight = h;
        if (dynamic_cast<const GapSegment *>(segment.get())) {
            if (!groupHeight)
                groupHeight = heightInPixels();
            rowY = 0;
            rowHeight = *groupHeight;
        }
        drawRect.setY(rowY);
        drawRect.setHeight(rowHeight);
        eventRect.setY(rowY);
        eventRect.setHeight(rowHeight);
        snapped.setY(sy);
        snapped.setHeight(sh);
        visitor(segment, drawRect, snapped, eventRect);
    }
}

// The visit follows the list: each visited segment's place is found by
// walking the list along with it.
void TrackGroupingController::iterateSegmentsWithPlaces(const SegmentList &segments,
                                                        const std::vector<std::size_t> &memberPlaces,
                                                        const PlacedSegmentVisitor &visitor) const
{
    std::size_t listed = 0;
    iterateSegments(
        segments, [&](const SegmentPtr &segment, const QRectF &drawRect, const QRectF &snappedRect, const QRectF &) {
            while (listed < segments.size() && segments[listed] != segment)
                ++listed;
            visitor(segment, drawRect, snappedRect, listed < memberPlaces.size() ? memberPlaces[listed] : 0);
        });
}

void TrackGroupingController::iterateMappedTracksFromMinToMax(
    const std::function<void(const TrackMapping::TrackPtr &, int)> &block) const
{
    if (!block || !m_mappingView)
        return;
    const int notFound = TrackMapping::trackNotFoundID();
    bool started = false;
    for (qint64 id = m_mappingView->minimumTrackID(); id <= qint64(m_mappingView->maxTrackIDThroughView()); ++id) {
        if (m_mappingView->maxTrackIDThroughView() == notFound)
            break;
        auto track = m_mappingView->getMappedTrackAtIndex(int(id));
        if (!started && !track)
            continue;
        started = true;
        block(track, int(id));
    }
}

void TrackGroupingController::iterateVisibleMappedTracks(
    const std::function<void(const TrackMapping::TrackPtr &, int)> &block) const
{
    if (!block || !m_mappingView)
        return;
    for (const auto &track : m_mappingView->mappedTracksInView())
        block(track, int(track->trackID()));
}

// --- Layers ------------------------------------------------------------------------------------

std::shared_ptr<plat::Layer> TrackGroupingController::layerForSegment(const SegmentPtr &segment) const
{
    if (!segment)
        return nullptr;
    const QString uid = segment->uid();
    if (auto found = m_segmentLayers.find(uid); found != m_segmentLayers.end())
        return found->second;
    auto within = [&uid](const std::vector<plat::LayerPtr> &layers) -> plat::LayerPtr {
        for (const auto &candidate : layers) {
            auto layer = std::dynamic_pointer_cast<SegmentLayer>(candidate);
            if (layer && layer->segment() && layer->segment()->uid() == uid)
                return layer;
        }
        return nullptr;
    };
    if (!m_layer)
        return nullptr;
    if (auto layer = within(m_segmentsLayer->sublayers()))
        return layer;
    return within(m_layer->rootLayer()->sublayers());
}

void TrackGroupingController::constructSegmentLayersFor(
    const std::vector<SegmentPtr> &segments, const std::shared_ptr<plat::Layer> &insertInto, double, double yOffset,
    const std::function<void(const std::shared_ptr<plat::Layer> &)> &handler)
{
    if (!insertInto)
        return;
    const QWidget *host = view();
    const double scale = host ? host->devicePixelRatioF() : 1.0;
    iterateSegments(segments, [&](const SegmentPtr &segment, const QRectF &drawRect, const QRectF &, const QRectF &) {
        QRectF rect = drawRect.toAlignedRect();
        rect.translate(0, yOffset);
        const plat::LayerPtr parent = m_layer->superlayer();
        rect = parent ? parent->convertRectFromLayer(rect, m_layer.get()) : QRectF();
        auto snapshot = plat::Layer::layer();
        snapshot->setContentsScale(scale);
        snapshot->setFrame(rect);
        snapshot->setBackgroundColor(QColor::fromRgbF(1, 1, 0, 0.2f));
        if (auto shown = layerForSegment(segment))
            snapshot->setContents(LayerAdditions::cgImageRef(*shown));
        if (std::dynamic_pointer_cast<TransitionSegment>(segment))
            snapshot->setZPosition(25);
        if (handler)
            handler(snapshot);
        insertInto->addSublayer(snapshot);
    });
}

void TrackGroupingController::drawLayer(plat::Layer &layer, QPainter &painter)
{
    if (layer.name() != QLatin1String("background") || !m_backgroundColour)
        return;
    const QRectF bounds = layer.bounds();
    // 90 degrees: from the bottom edge up (the layer's y grows upward).
    QLinearGradient gradient(bounds.bottomLeft(), bounds.topLeft());
    gradient.setStops(m_backgroundColour->innerGradient());
    painter.fillRect(bounds, gradient);
}

bool TrackGroupingController::drawsLayer(const plat::Layer &layer) const
{
    return m_backgroundLayer && &layer == m_backgroundLayer.get();
}

bool TrackGroupingController::layoutSublayersOfLayer(plat::Layer &layer)
{
    if (&layer == m_layer.get() && layer.bounds().size() != m_lastLaidOutSize) {
        m_lastLaidOutSize = layer.bounds().size();
        groupSizeChanged();
    }
    return false;
}

void TrackGroupingController::groupSizeChanged()
{
    if (m_backgroundLayer)
        m_backgroundLayer->setNeedsLayout();
    queueUpdateOfTrackingAreas();
}

// --- Geometry ----------------------------------------------------------------------------------

bool TrackGroupingController::isAllowedType(const SegmentPtr &segment) const
{
    return !m_mappingView || m_mappingView->isAllowedType(segment);
}

QRectF TrackGroupingController::drawRectForSegment(const SegmentPtr &segment, int height, bool eventRectOnly) const
{
    if (!m_mapper)
        return {};
    const plat::MediaTimeRange range = !segment        ? plat::MediaTimeRange::zero()
                                       : eventRectOnly ? segment->targetTimeRangeWithNoTransitions()
                                                       : segment->targetTimeRange();
    return m_mapper->convertSegmentToPixels(range, float(height), timeRangeToVisualize());
}

int TrackGroupingController::groupLocalPixelStartOfTrackForZOrder(int zOrder) const
{
    return m_mappingView ? m_mappingView->yPixelOfZOrder(zOrder) : TrackMapping::trackNotFoundID();
}

int TrackGroupingController::heightOfZOrder(int zOrder) const
{
    auto mapping = trackMapping();
    return mapping ? int(mapping->preferredHeightOfTrackWithID(zOrder)) : 0;
}

TrackRange TrackGroupingController::groupLocalTrackRangeOfTrackForZOrder(int zOrder) const
{
    return TrackRange::rangeWithStartPixel(groupLocalPixelStartOfTrackForZOrder(zOrder), heightOfZOrder(zOrder));
}

qint64 TrackGroupingController::groupLocalVerticalCenterOfTrackWithZOrder(qint64 zOrder) const
{
    const int start = groupLocalPixelStartOfTrackForZOrder(int(zOrder));
    if (start == TrackMapping::trackNotFoundID())
        return TrackMapping::trackNotFoundID();
    return qint64(std::trunc(double(start) + 0.5 * double(heightOfZOrder(int(zOrder)))));
}

int TrackGroupingController::heightInPixels() const
{
    if (!m_layoutManager.lock() || !trackMapping() || !m_mappingView)
        return 0;
    const int notFound = TrackMapping::trackNotFoundID();
    const int minimum = m_mappingView->minTrackIDThroughView();
    const int maximum = m_mappingView->maxTrackIDThroughView();
    if (minimum == notFound || maximum == notFound)
        return SegmentLayer::baseTrackHeight();
    if (maximum < minimum)
        return 0;
    int height = 0;
    for (qint64 id = minimum; id <= maximum; ++id)
        height += heightOfZOrder(int(id));
    return height;
}

// Window points are the showing widget's; without one, the root layer's.
QPointF TrackGroupingController::convertWindowPointToLocalCoordinates(const QPointF &point) const
{
    if (!m_layer)
        return point;
    if (auto *host = plat::LayerHostWidget::hostOfLayer(*m_layer))
        return host->layerPointFromWidgetPoint(point, m_layer.get());
    return m_layer->convertPointFromLayer(point, m_layer->rootLayer().get());
}

QPointF TrackGroupingController::convertLocalPointToWindowCoordinates(const QPointF &point) const
{
    if (!m_layer)
        return point;
    if (auto *host = plat::LayerHostWidget::hostOfLayer(*m_layer))
        return host->widgetPointFromLayerPoint(point, m_layer.get());
    return m_layer->convertPointToLayer(point, m_layer->rootLayer().get());
}

// --- Hit tests ---------------------------------------------------------------------------------

std::optional<SnapInfo> TrackGroupingController::zOrderOfPoint(const QPointF &windowPoint) const
{
    if (!m_mappingView)
        return std::nullopt;
    const QPointF local = convertWindowPointToLocalCoordinates(windowPoint);
    const int z = m_mappingView->zOrderOfYPixel(int(local.y()));
    if (z == TrackMapping::trackNotFoundID()) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Can't find the zOrder of point %dx%d, no track maps to it",
               int(local.x()), int(local.y()));
        return std::nullopt;
    }
    SnapInfo info;
    info.snapToZOrder = z;
    info.specificRowHeight = heightOfZOrder(z);
    const qint64 centre = groupLocalVerticalCenterOfTrackWithZOrder(z);
    info.verticalCenterInWindowCoords = centre == TrackMapping::trackNotFoundID()
                                            ? int(windowPoint.y())
                                            : int(convertLocalPointToWindowCoordinates(QPointF(0, double(centre))).y());
    return info;
}

// Between rows of different heights the smaller current row is centred
// over the taller candidate: the pointer must reach that centred span
// before the row changes, so a drag does not flicker.
std::optional<SnapInfo> TrackGroupingController::zOrderOfPoint(const QPointF &windowPoint,
                                                               std::optional<SnapInfo> current) const
{
    std::optional<SnapInfo> candidate = zOrderOfPoint(windowPoint);
    if (current)
        current->specificRowHeight = heightOfZOrder(current->snapToZOrder);
    if (current && candidate && current->snapToZOrder != candidate->snapToZOrder
        && current->specificRowHeight < candidate->specificRowHeight) {
        const TrackRange centred = groupLocalTrackRangeOfTrackForZOrder(current->snapToZOrder)
                                       .centerOverVertical(
                                           groupLocalTrackRangeOfTrackForZOrder(candidate->snapToZOrder));
        return pointInWindowCoordinates(windowPoint, centred) ? candidate : current;
    }
    return candidate;
}

bool TrackGroupingController::pointInWindowCoordinates(const QPointF &windowPoint, const TrackRange &range) const
{
    const double y = convertWindowPointToLocalCoordinates(windowPoint).y();
    return y > range.start && y < range.end();
}

std::set<TimelineTrackGroup::SegmentPtr> TrackGroupingController::segmentsIntersectingContainerRect(
    const QRectF &rect, const plat::Layer &containerLayer) const
{
    std::set<SegmentPtr> hit;
    auto group = mediaGroup();
    if (!group || !m_layer)
        return hit;
    iterateSegments(group->segments(),
                    [&](const SegmentPtr &segment, const QRectF &, const QRectF &, const QRectF &eventRect) {
                        if (containerLayer.convertRectFromLayer(eventRect, m_layer.get()).intersects(rect))
                            hit.insert(segment);
                    });
    return hit;
}

// --- Tracks ------------------------------------------------------------------------------------

// A new row above the highest one (the view's lowest ID when it has none);
// never outside the view's IDs, where the other group's rows live.
void TrackGroupingController::insertNewEmptyTrackAtTop()
{
    auto mapping = trackMapping();
    if (!mapping || !m_mappingView)
        return;
    const int highest = m_mappingView->maxTrackIDThroughView();
    const int id = highest == TrackMapping::trackNotFoundID()
                       ? std::clamp(0, m_mappingView->minimumTrackID(), m_mappingView->maximumTrackID())
                       : highest + 1;
    if (id > m_mappingView->maximumTrackID()) {
        QLXLog(kQLXLogFlagWarning, kQLXLogAsync, "No room for a new track above %d in %@", highest, m_name);
        return;
    }
    mapping->getOrCreateACopyOfTrack(id);
    QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "New max @ %@, %d", m_name, id);
}

void TrackGroupingController::insertNewEmptyTrackAtBottom()
{
    auto mapping = trackMapping();
    if (!mapping || !m_mappingView)
        return;
    const int lowest = m_mappingView->minTrackIDThroughView();
    const int id = lowest == TrackMapping::trackNotFoundID()
                       ? std::clamp(0, m_mappingView->minimumTrackID(), m_mappingView->maximumTrackID())
                       : lowest - 1;
    if (id < m_mappingView->minimumTrackID()) {
        QLXLog(kQLXLogFlagWarning, kQLXLogAsync, "No room for a new track below %d in %@", lowest, m_name);
        return;
    }
    mapping->getOrCreateACopyOfTrack(id);
    QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "New min at %@, %d / %d", m_name, id, m_mappingView->minTrackIDThroughView());
}

// --- Trim handles and cursor ----------------------------------------------------------------

// Rebuilds run on the main queue one after another; at most three wait.
void TrackGroupingController::queueUpdateOfTrackingAreas()
{
    // Asked for by anything but a pass: the rebuild maps the segments anew.
    m_passPlacesFresh = false;
    m_trackingAreasCurrent = false;
    if (!m_allowedToCreateTrackingAreas) {
        QLXLogInArea(kLoggingTrackingRectangles, kQLXLogFlagInfo, kQLXLogAsync,
                     "Not allowedToCreateTrackingAreasAtTheMoment. Ignored (could miss recreation).");
        return;
    }
    int pending = m_pendingAreaOperations.load();
    do {
        if (pending >= kMaximumPendingTrackingAreaOperations) {
            QLXLogInArea(kLoggingTrackingRectangles, kQLXLogFlagInfo, kQLXLogAsync,
                         "Already items in the recreation queue. Ignored.");
            return;
        }
    } while (!m_pendingAreaOperations.compare_exchange_weak(pending, pending + 1));
    std::weak_ptr<TrackGroupingController> weakSelf = weak_from_this();
    plat::DispatchQueue::main()->async([weakSelf] {
        if (auto self = weakSelf.lock()) {
            self->recreateTrackingAreas();
            --self->m_pendingAreaOperations;
        }
    });
}

void TrackGroupingController::removeTrackingAreas()
{
    std::weak_ptr<TrackGroupingController> weakSelf = weak_from_this();
    plat::DispatchQueue::main()->async([weakSelf] {
        if (auto self = weakSelf.lock())
            self->removeTrackingAreasNow();
    });
}

void TrackGroupingController::removeTrackingAreasNow()
{
    QLXLogInArea(kLoggingTrackingRectangles, kQLXLogFlagInfo, kQLXLogAsync, "Removing all tracking areas for %@",
                 m_name);
    m_trackingAreas.clear();
    m_infoUnderPointer.reset();
    m_trackingAreasCurrent = false;
}

int TrackGroupingController::trackingAreasHash() const
{
    if (auto group = mediaGroup())
        iterateSegments(group->segments(), [](const SegmentPtr &, const QRectF &, const QRectF &, const QRectF &) {});
    return 0;
}

void TrackGroupingController::attachCursorTracker()
{
    QWidget *host = view();
    if (!host || (m_cursorTracker && m_cursorTracker->parent() == host))
        return;
    delete m_cursorTracker.data();
    auto *tracker = new TrackGroupCursorTracker(weak_from_this(), host);
    host->setMouseTracking(true);
    host->installEventFilter(tracker);
    m_cursorTracker = tracker;
}

void TrackGroupingController::recreateTrackingAreas()
{
    if (!m_allowedToCreateTrackingAreas)
        return;
    attachCursorTracker();
    removeTrackingAreasNow();
    std::shared_ptr<TrackGroupTrackingInfo> last;
    int count = 0;
    visitSegmentsForTrackingAreas([&](const SegmentPtr &segment, const QRectF &drawRect, std::size_t memberPlace) {
        last = recreateTrackingAreaForSegment(segment, drawRect, memberPlace);
        if (last)
            ++count;
    });
    if (last) {
        std::weak_ptr<TrackGroupingController> weakSelf = weak_from_this();
        plat::DispatchQueue::main()->async([weakSelf, last] {
            if (auto self = weakSelf.lock())
                self->handleMouseEnteredAt(self->pointerInWindow(), last);
        });
    }
    QLXLogInArea(kLoggingTrackingRectangles, kQLXLogFlagInfo, kQLXLogAsync, "Recreating tracking %d areas for %@",
                 count, m_name);
    m_needToResetMouseCursor = false;
    m_trackingAreasCurrent = true;
}

// What a rebuild after the scroll would make: the regions of the segments
// the scroll did not place again are theirs moved by dx (such a segment lies
// inside the view before and after, and so do its handles); those of the
// segments it placed are made anew. The pointer's record is dropped, as a
// rebuild drops it.
void TrackGroupingController::scrollTrackingAreas(double dx, const std::unordered_set<const BasicSegment *> &replaced,
                                                  std::vector<PlacedSegment> placed)
{
    std::vector<TrackGroupTrackingArea> moved;
    moved.reserve(m_trackingAreas.size());
    for (TrackGroupTrackingArea &area : m_trackingAreas) {
        if (!area.info || (area.info->segment && replaced.count(area.info->segment.get())))
            continue;
        std::optional<QRectF> &own = area.leftHandle ? area.info->leftHandleRect : area.info->rightHandleRect;
        area.rect.translate(dx, 0);
        if (own)
            own->translate(dx, 0);
        if (!isAnyOfRectVisibleInView(area.rect)) {
            own.reset();
            continue;
        }
        moved.push_back(std::move(area));
    }
    // The new regions, in the group's order, merged with the moved ones.
    std::stable_sort(placed.begin(), placed.end(),
                     [](const PlacedSegment &a, const PlacedSegment &b) { return a.memberPlace < b.memberPlace; });
    m_trackingAreas.clear();
    m_infoUnderPointer.reset();
    for (const PlacedSegment &segment : placed)
        recreateTrackingAreaForSegment(segment.segment, segment.rect, segment.memberPlace);
    std::vector<TrackGroupTrackingArea> made = std::exchange(m_trackingAreas, {});
    m_trackingAreas.reserve(moved.size() + made.size());
    std::merge(std::make_move_iterator(moved.begin()), std::make_move_iterator(moved.end()),
               std::make_move_iterator(made.begin()), std::make_move_iterator(made.end()),
               std::back_inserter(m_trackingAreas),
               [](const TrackGroupTrackingArea &a, const TrackGroupTrackingArea &b) {
                   return a.info->memberPlace < b.info->memberPlace;
               });
    if (!m_trackingAreas.empty()) {
        std::weak_ptr<TrackGroupingController> weakSelf = weak_from_this();
        plat::DispatchQueue::main()->async([weakSelf, last = m_trackingAreas.back().info] {
            if (auto self = weakSelf.lock())
                self->handleMouseEnteredAt(self->pointerInWindow(), last);
        });
    }
    m_needToResetMouseCursor = false;
}

// Only handles inside the group layer get a region. A segment beyond the
// visible range maps to pixels at or before 0, or at or after the view
// width (times are rounded to whole pixels from the range start), so while
// the group layer lies within the view width the segments of the visible
// range are all that can have one, placed where the last pass put them as
// long as nothing has asked for a rebuild since (a layout, a size change)
// and the range and width are the same. Else the segments that meet the
// visible range, widened by a few pixels for rounding, are mapped anew.
void TrackGroupingController::visitSegmentsForTrackingAreas(
    const std::function<void(const SegmentPtr &, const QRectF &, std::size_t)> &visit) const
{
    auto group = mediaGroup();
    if (!group)
        return;
    plat::MediaTimeRange near = timeRangeToVisualize();
    const QRectF bounds = m_layer ? m_layer->bounds() : QRectF();
    if (m_passPlacesFresh && m_mapper && near.isValid() && near == m_passRange
        && m_mapper->viewWidth() == m_passViewWidth && bounds.left() >= 0 && bounds.right() <= m_passViewWidth) {
        for (const PlacedSegment &placed : m_passPlaces)
            visit(placed.segment, placed.rect, placed.memberPlace);
        return;
    }
    if (near.isValid() && m_mapper) {
        const plat::MediaTime margin = m_mapper->convertPixelsToProjectTime(4, near);
        if (margin.isNumeric())
            near = plat::MediaTimeRange(near.start() - margin, near.duration() + margin + margin);
    }
    std::vector<std::size_t> places;
    const SegmentList segments = group->segmentsForTimeRange(near, places);
    iterateSegmentsWithPlaces(segments, places,
                              [&](const SegmentPtr &segment, const QRectF &drawRect, const QRectF &,
                                  std::size_t memberPlace) { visit(segment, drawRect, memberPlace); });
}

std::shared_ptr<TrackGroupTrackingInfo> TrackGroupingController::recreateTrackingAreaForSegment(
    const SegmentPtr &segment, const QRectF &rect, std::size_t memberPlace)
{
    auto info = std::make_shared<TrackGroupTrackingInfo>();
    const double handle = m_dragHandleWidth;
    const QRectF middle = rect.width() > 2 * handle ? rect.adjusted(handle, 0, -handle, 0) : QRectF();
    QRectF left = reduceHandle(dragHandleRectIn(rect, true), middle);
    QRectF right = reduceHandle(dragHandleRectIn(rect, false), middle);
    if (auto transition = std::dynamic_pointer_cast<TransitionSegment>(segment);
        transition && transition->isContainedInSegment()) {
        if (transition->fromSegment())
            right = QRectF();
        else
            left = QRectF();
    }
    info->segment = segment;
    info->originalTimeRange = segment->targetTimeRange();
    info->memberPlace = memberPlace;
    bool added = false;
    const auto in = segment->inTransition();
    if (!(in && !in->isContainedInSegment()))
        added = smartAddTrackingArea(left, true, info) || added;
    const auto out = segment->outTransition();
    if (!(out && !out->isContainedInSegment()))
        added = smartAddTrackingArea(right, false, info) || added;
    return added ? info : nullptr;
}

QRectF TrackGroupingController::dragHandleRectIn(const QRectF &rect, bool leftSide) const
{
    const double width = std::min(double(m_dragHandleWidth), rect.width() / 2.0);
    const double x = leftSide ? rect.x() : rect.x() + rect.width() - width;
    return QRectF(x, rect.y(), width, rect.height());
}

// A partial overlap leaves the part of the handle beside the other
// rectangle (the larger side when it overlaps in the middle).
QRectF TrackGroupingController::reduceHandle(const QRectF &handle, const QRectF &other)
{
    if (!rectsOverlap(handle, other))
        return handle;
    const QRectF both = handle.intersected(other);
    if (both == handle)
        return QRectF();
    const double leftPart = both.left() - handle.left();
    const double rightPart = handle.right() - both.right();
    if (leftPart >= rightPart)
        return QRectF(handle.left(), handle.top(), leftPart, handle.height());
    return QRectF(both.right(), handle.top(), rightPart, handle.height());
}

bool TrackGroupingController::isAnyOfRectVisibleInView(const QRectF &rect) const
{
    if (rect.isEmpty() || !m_layer)
        return false;
    return rectsOverlap(rect, m_layer->bounds());
}

bool TrackGroupingController::smartAddTrackingArea(const QRectF &rect, bool leftHandle,
                                                   const std::shared_ptr<TrackGroupTrackingInfo> &info)
{
    if (!isAnyOfRectVisibleInView(rect))
        return false;
    if (leftHandle)
        info->leftHandleRect = rect;
    else
        info->rightHandleRect = rect;
    m_trackingAreas.push_back({rect, leftHandle, info});
    bool answer = true;
    if (m_needToResetMouseCursor)
        answer = handleMouseEnteredAt(pointerInWindow(), info);
    return answer;
}

QPointF TrackGroupingController::pointerInWindow() const
{
    QWidget *host = view();
    return host ? QPointF(host->mapFromGlobal(QCursor::pos())) : QPointF(-1e9, -1e9);
}

void TrackGroupingController::applyCursor(Qt::CursorShape shape)
{
    m_cursorShape = shape;
    if (QWidget *host = view())
        host->setCursor(shape);
}

bool TrackGroupingController::handleMouseEnteredAt(const QPointF &windowPoint,
                                                   const std::shared_ptr<TrackGroupTrackingInfo> &info)
{
    if (!m_setCursorBasedOnWhatItIsOver)
        return false;
    Qt::CursorShape shape = Qt::ArrowCursor;
    m_currentResizeOperation = 0;
    if (info && info->segment) {
        const int type = areaOverMouseAsDragType(windowPoint, *info);
        m_currentResizeOperation = type;
        if (type != 0)
            shape = Qt::SizeHorCursor;
    }
    applyCursor(shape);
    return true;
}

int TrackGroupingController::areaOverMouseAsDragType(const QPointF &windowPoint,
                                                     const TrackGroupTrackingInfo &info) const
{
    const QPointF local = convertWindowPointToLocalCoordinates(windowPoint);
    const QRectF left = info.leftHandleRect.value_or(QRectF());
    const QRectF right = info.rightHandleRect.value_or(QRectF());
    // Half-open on the far edges, as a point in a rectangle is.
    auto inside = [&local](const QRectF &r) {
        return !r.isEmpty() && local.x() >= r.left() && local.x() < r.right() && local.y() >= r.top()
               && local.y() < r.bottom();
    };
    if (inside(left))
        return 1;
    if (inside(right))
        return 2;
    return 0;
}

void TrackGroupingController::mouseEntered(const QPointF &windowPoint,
                                           const std::shared_ptr<TrackGroupTrackingInfo> &info)
{
    handleMouseEnteredAt(windowPoint, info ? std::make_shared<TrackGroupTrackingInfo>(*info) : nullptr);
}

void TrackGroupingController::mouseExited(const QPointF &windowPoint,
                                          const std::shared_ptr<TrackGroupTrackingInfo> &info)
{
    if (!m_setCursorBasedOnWhatItIsOver) {
        handleMouseEnteredAt(windowPoint, nullptr);
        return;
    }
    auto copy = info ? std::make_shared<TrackGroupTrackingInfo>(*info) : nullptr;
    if (copy && copy->segment)
        applyCursor(Qt::ArrowCursor);
    handleMouseEnteredAt(windowPoint, copy);
}

const TrackGroupTrackingArea *TrackGroupingController::trackingAreaAt(const QPointF &windowPoint) const
{
    const QPointF local = convertWindowPointToLocalCoordinates(windowPoint);
    for (const auto &area : m_trackingAreas)
        if (local.x() >= area.rect.left() && local.x() < area.rect.right() && local.y() >= area.rect.top()
            && local.y() < area.rect.bottom())
            return &area;
    return nullptr;
}

void TrackGroupingController::pointerMovedTo(const QPointF &windowPoint, bool press)
{
    const TrackGroupTrackingArea *area = trackingAreaAt(windowPoint);
    const std::shared_ptr<TrackGroupTrackingInfo> now = area ? area->info : nullptr;
    if (press) {
        m_infoUnderPointer = now;
        handleMouseEnteredAt(windowPoint, now);
        return;
    }
    if (now == m_infoUnderPointer) {
        // Within one segment's record the pointer may cross from one handle to the other.
        if (now)
            mouseEntered(windowPoint, now);
        return;
    }
    auto before = std::exchange(m_infoUnderPointer, now);
    if (before)
        mouseExited(windowPoint, before);
    if (now)
        mouseEntered(windowPoint, now);
}

void TrackGroupingController::selectionViewStartedDragging()
{
    m_allowedToCreateTrackingAreas = false;
    removeTrackingAreas();
    QLXLog(kQLXLogFlagVerbose, kQLXLogAsync, "Selection view began dragging; will hold off on our tracking areas");
}

void TrackGroupingController::selectionViewEndedDragging()
{
    QLXLog(kQLXLogFlagVerbose, kQLXLogAsync, "Selection view finished dragging; we're back to business.");
    m_allowedToCreateTrackingAreas = true;
    queueUpdateOfTrackingAreas();
}

void TrackGroupingController::startedDragEventVia(const QMouseEvent *)
{
    removeTrackingAreasNow();
    setAnchorSegmentsToRightHandSide(true);
}

void TrackGroupingController::stoppedDragEventVia(const QMouseEvent *)
{
    queueUpdateOfTrackingAreas();
    setAnchorSegmentsToRightHandSide(false);
}
