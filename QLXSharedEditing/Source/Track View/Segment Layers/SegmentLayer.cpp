#include "QLXSharedEditing/Source/Track View/Segment Layers/SegmentLayer.h"

#include "QLXSharedEditing/Source/Dragging/SegmentDragState.h"
#include "QLXSharedEditing/Source/Model/AssetSegment.h"
#include "QLXSharedEditing/Source/Model/AudioVisualSegment.h"
#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/Model/ScreencastSegment.h"
#include "QLXSharedEditing/Source/Model/Segment.h"
#include "QLXSharedEditing/Source/Model/SegmentCollection.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawFlags.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueue.h"
#include "QLXSharedEditing/Source/Track Grouping/TrackGroupSegmentDelegate.h"
#include "QLXSharedEditing/Source/Track Grouping/TrackGroupingController.h"
#include "QLXSharedEditing/Source/Track View/Segment Layers/SegmentCenterLayer.h"
#include "QLXSharedEditing/Source/Track View/Segment Layers/SegmentHandleLayer.h"
#include "QLXSharedEditing/Source/Track View/Segment Layers/SegmentLayoutManager.h"
#include "QLXSharedEditing/Source/Track View/Segment Layers/StillImageLayer.h"
#include "QLXSharedEditing/Source/Track View/Segment Layers/ThumbnailLayer.h"
#include "QLXSharedEditing/Source/Track View/Segment Layers/TransitionSegmentLayer.h"
#include "QLXSharedEditing/Source/Track View/SegmentColor.h"
#include "QLXSharedEditing/Source/Transitions/TransitionSegment.h"

#include "QLXShared/Source/Layers/LayerAdditions.h"
#include "QLXShared/Source/Layers/LayerConstraintsHelper.h"
#include "QLXShared/Source/Layers/LayerNoAnimation.h"
#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXSharedModern/Selection/ScaleAwareLayer.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Layers/ConstraintLayoutManager.h"
#include "Platform/Layers/Transaction.h"

#include <QtWidgets/QWidget>

#include <cmath>
#include <typeinfo>
#include <unordered_set>

namespace {

const QString kTransitionTypeKey = QStringLiteral("transitionType");

bool rectsEqualWithTolerance(const QRectF &a, const QRectF &b, double tolerance)
{
    return std::abs(a.x() - b.x()) <= tolerance && std::abs(a.y() - b.y()) <= tolerance
           && std::abs(a.width() - b.width()) <= tolerance && std::abs(a.height() - b.height()) <= tolerance;
}

// Every field less than a point apart: a move of a whole point (a scroll
// of one pixel) is a move.
bool underAPointApart(const QRectF &a, const QRectF &b)
{
    return std::abs(a.x() - b.x()) < 1.0 && std::abs(a.y() - b.y()) < 1.0 && std::abs(a.width() - b.width()) < 1.0
           && std::abs(a.height() - b.height()) < 1.0;
}

bool sizesEqualWithTolerance(const QSizeF &a, const QSizeF &b, double tolerance)
{
    return std::abs(a.width() - b.width()) <= tolerance && std::abs(a.height() - b.height()) <= tolerance;
}

// Null actions for the keys a layout pass sets.
void disableGeometryAnimations(plat::Layer &layer)
{
    QHash<QString, plat::AnimationPtr> actions = layer.actions();
    for (const char *key : {"contents", "frame", "position", "bounds"})
        actions.insert(QString::fromLatin1(key), plat::AnimationPtr());
    layer.setActions(actions);
}

QColor withAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(float(alpha));
    return colour;
}

// Runs the block on the main thread: at once when already there, else
// queued to the main queue.
void onMainThread(std::function<void()> block)
{
    if (plat::DispatchQueue::isMainThread())
        block();
    else
        plat::DispatchQueue::main()->async(std::move(block));
}

} // namespace

SegmentLayer::SegmentLayer() = default;

SegmentLayer::~SegmentLayer()
{
    m_observations.clear();
    if (const RedrawQueuePtr queue = RedrawQueue::defaultRedrawQueue())
        queue->deregisterObserver(this);
}

std::shared_ptr<SegmentLayer> SegmentLayer::layerWithSegment(const SegmentPtr &segment,
                                                             const std::shared_ptr<TrackGroupingController> &controller)
{
    if (std::dynamic_pointer_cast<TransitionSegment>(segment))
        return layerOfClassWithSegment<TransitionSegmentLayer>(segment, controller);
    auto layer = std::make_shared<SegmentLayer>();
    setUpLayer(layer, segment, controller);
    return layer;
}

void SegmentLayer::setUpLayer(const std::shared_ptr<SegmentLayer> &layer, const SegmentPtr &segment,
                              const std::shared_ptr<TrackGroupingController> &controller)
{
    // A new layer takes its looks at once.
    plat::Transaction::begin();
    plat::Transaction::setDisableActions(true);
    layer->m_segment = segment;
    layer->m_controller = controller;
    layer->initialiseTree();
    // The layer acts only on undo and collection changes itself (every other
    // flag reaches it through the group's setFrame): a scroll, which makes
    // no call to any of the thousands of layers it moves, is not delivered
    // to each of them.
    RedrawQueue::defaultRedrawQueue()->registerObserver(std::static_pointer_cast<RedrawQueueObserver>(layer),
                                                        kSegmentLayerRedrawFlags);
    if (segment)
        layer->setName(QStringLiteral("SegmentLayer for %1").arg(segment->uid()));
    layer->setOpacity(layer->normalTrackOpacity());
    layer->observeSegment();
    layer->m_trackLayer->setCornerRadius(layer->trackCornerRadius());
    layer->setSelectionOutline(true);
    ScaleAwareLayer::setScaleOnLayer(*layer, contentsScaleForNewLayer(controller.get()), true);
    layer->syncMarkersToSegmentLayer();
    plat::Transaction::commit();
}

double SegmentLayer::contentsScaleForNewLayer(const TrackGroupingController *controller)
{
    const QWidget *view = controller ? controller->view() : nullptr;
    if (const QWidget *window = view ? view->window() : nullptr)
        return std::max(1.0, window->devicePixelRatioF());
    return ScaleAwareLayer().contentsScale();
}

void SegmentLayer::initialiseTree()
{
    setZPosition(defaultLayerZPosition());
    setMasksToBounds(false);
    setLayoutManager(std::make_shared<plat::ConstraintLayoutManager>());
    setOpacity(normalTrackOpacity());

    const QString uid = m_segment ? m_segment->uid() : QString();
    m_trackLayer = plat::Layer::layer();
    m_trackLayer->setName(QStringLiteral("segment-%1").arg(uid));
    m_trackLayer->setZPosition(5.0);
    m_trackLayer->setMasksToBounds(false);
    m_trackLayer->setLayoutManager(std::make_shared<SegmentLayoutManager>());
    m_trackLayer->setDelegate(
        std::static_pointer_cast<plat::LayerDelegate>(std::static_pointer_cast<SegmentLayer>(shared_from_this())));
    m_trackLayer->setCornerRadius(trackCornerRadius());
    addSublayer(m_trackLayer);
    LayerConstraintsHelper::constrainToSuperHeightWidth(*m_trackLayer);

    m_waveformLayer = plat::Layer::layer();
    m_waveformLayer->setName(QStringLiteral("waveform"));
    m_waveformLayer->setZPosition(6.0);
    m_waveformLayer->setMasksToBounds(true);
    m_trackLayer->addSublayer(m_waveformLayer);

    m_markersLayer = plat::Layer::layer();
    m_markersLayer->setName(QStringLiteral("markers"));
    m_markersLayer->setZPosition(10.0);
    m_markersLayer->setMasksToBounds(true);
    m_trackLayer->addSublayer(m_markersLayer);

    if (useGradientFillLayers()) {
        m_trackLayer->addSublayer(SegmentCenterLayer::centerWithName(QStringLiteral("center")));
        m_trackLayer->addSublayer(SegmentHandleLayer::handleWithName(QStringLiteral("left"), false));
        m_trackLayer->addSublayer(SegmentHandleLayer::handleWithName(QStringLiteral("right"), true));
    }
    for (const plat::LayerPtr &sublayer : m_trackLayer->sublayers())
        disableGeometryAnimations(*sublayer);
    hideEmptyContainers();
}

void SegmentLayer::hideEmptyContainers()
{
    for (plat::Layer *container : {m_waveformLayer.get(), m_markersLayer.get()})
        if (container && container->isHidden() == container->hasSublayers())
            container->setHidden(!container->hasSublayers());
}

QSet<QString> SegmentLayer::pathsToObserveOnSegments(const BasicSegment &segment)
{
    QSet<QString> paths {kSegmentSelected, kTransitionTypeKey,     kVisualChange,
                         kSegmentMarkers,  kSegmentIsBeingDragged, kSegmentDraggingOffsetInPixels,
                         kSegmentLocked};
    if (dynamic_cast<const AssetSegment *>(&segment)) {
        paths.insert(kSegmentAssetKey);
        paths.insert(kSegmentThumbnailImage);
    }
    if (dynamic_cast<const AudioVisualSegment *>(&segment)) {
        paths.insert(kAssetShowMouseClickAnimations);
        paths.insert(kAssetShowKeypressAnimations);
        paths.insert(kAssetShowMousePointer);
    }
    return paths;
}

// --- Appearance -------------------------------------------------------------------

float SegmentLayer::trackSelectedBorderWidth() const
{
    const auto group = controller();
    return group && group->isFirstResponder() ? 2.0f : 1.0f;
}

QColor SegmentLayer::trackSelectedColor() const
{
    const auto collection = m_segment ? m_segment->collection() : nullptr;
    const QColor colour = collection && collection->count() >= 1 ? QColor::fromRgbF(0, 1, 0)
                                                                 : QColor::fromRgbF(1, 1, 0);
    const auto group = controller();
    return group && group->isFirstResponder() ? colour : withAlpha(colour, 0.75);
}

QColor SegmentLayer::trackBorderColour() const
{
    const SegmentColorPtr colour = m_segment ? m_segment->color() : nullptr;
    return colour ? colour->outerDarknessColour() : QColor();
}

QColor SegmentLayer::trackInnerColour() const
{
    const SegmentColorPtr colour = m_segment ? m_segment->color() : nullptr;
    return colour ? colour->innerColour() : QColor();
}

QColor SegmentLayer::thumbnailBorderColour() const { return trackBorderColour(); }

float SegmentLayer::handleWidth() const
{
    const auto group = controller();
    return group ? float(group->handleWidth()) : 0.0f;
}

QRectF SegmentLayer::frameInGroup(const QRectF &rect) const
{
    // A layer the group places before adding it (a new one, or one shown
    // again) takes the segments layer's place too.
    const plat::LayerPtr parent = superlayer();
    const auto group = controller();
    const plat::LayerPtr segments = group ? group->segmentsLayer() : nullptr;
    if (!segments || (parent && parent != segments))
        return rect;
    return rect.translated(segments->position());
}

plat::MediaTimeRange SegmentLayer::timeRangeToVisualize() const
{
    const auto group = controller();
    return group ? group->timeRangeToVisualize() : plat::MediaTimeRange::zero();
}

AssetSegment *SegmentLayer::assetSegment() const { return dynamic_cast<AssetSegment *>(m_segment.get()); }

ScreencastSegment *SegmentLayer::screencastSegment() const
{
    return dynamic_cast<ScreencastSegment *>(m_segment.get());
}

std::vector<plat::LayerPtr> SegmentLayer::outlineLayers() const
{
    std::vector<plat::LayerPtr> layers;
    for (const plat::LayerPtr &sublayer : m_trackLayer->sublayers()) {
        const QString &name = sublayer->name();
        if (name == QLatin1String("center") || name == QLatin1String("right") || name == QLatin1String("left"))
            layers.push_back(sublayer);
    }
    return layers;
}

std::optional<plat::AnimationPtr> SegmentLayer::actionForLayer(plat::Layer &, const QString &)
{
    if (m_disableAllAnimation)
        return plat::AnimationPtr();
    return std::nullopt;
}

// The host shows the tree at another backing scale: the segment layer (whose
// scale the blocks it makes later take), the track layer and everything in
// it take the scale, and the containers are laid out again (they are inset
// by one device pixel). The still and the lock badge, whose inset is one of
// the scale too, are placed again at once rather than at the next pass
// (while a drag moves the layer, its next step places them).
bool SegmentLayer::layerShouldInheritContentsScale(plat::Layer &layer, double newScale, QWidget *)
{
    const bool changed = contentsScale() != newScale;
    setContentsScale(newScale);
    ScaleAwareLayer::setScaleOnLayer(layer, newScale, true);
    const auto group = controller();
    if (changed && &layer == m_trackLayer.get() && m_segment && !m_segment->segmentIsBeingDragged() && group
        && group->canUpdateThumbnails()) {
        LayerNoAnimation::beginNoAnimation();
        updateThumbnails(frameInGroup(frame()), RedrawReasonPtr(), true);
        LayerNoAnimation::endNoAnimation();
    }
    return true;
}

QStringList SegmentLayer::redrawObserverClassNames() const { return {QStringLiteral("SegmentLayer")}; }

// --- Selection ------------------------------------------------------------------------

void SegmentLayer::setSelectionOutline(bool force)
{
    if (!m_segment)
        return;
    const bool selected = m_segment->selected();
    const bool showingSelected = m_trackLayer->borderColor() == trackSelectedColor();
    if (selected == showingSelected && !force)
        return;
    if (selected) {
        m_trackLayer->setBorderColor(trackSelectedColor());
        m_trackLayer->setBorderWidth(trackSelectedBorderWidth());
    } else {
        if (!useGradientFillLayers())
            m_trackLayer->setBorderColor(trackBorderColour());
        m_trackLayer->setBorderWidth(trackBorderWidth());
    }
    if (!useGradientFillLayers())
        m_trackLayer->setBackgroundColor(trackInnerColour());
    if (const auto group = controller()) {
        if (const auto delegate = group->segmentDelegate())
            delegate->trackGroupSegmentLayerSelectionChanged(*group, m_segment, frameInGroup(frame()), group->view());
    }
}

// --- Frame --------------------------------------------------------------------------------

namespace {

// The segments a reason names under kReasonUserInfoAffectedSegments (empty:
// the reason concerns every segment).
std::unordered_set<const BasicSegment *> segmentLayerAffectedSegments(const RedrawReason &reason)
{
    std::unordered_set<const BasicSegment *> affected;
    for (const QVariant &value : reason.userInfo().value(kReasonUserInfoAffectedSegments).toList())
        affected.insert(value.value<std::shared_ptr<BasicSegment>>().get());
    return affected;
}

// The reason of the pass that runs now and what it names (main thread).
struct SegmentLayerPassReason
{
    const RedrawReason *reason = nullptr;
    std::unordered_set<const BasicSegment *> affected;
};
SegmentLayerPassReason g_segmentLayerPassReason;

} // namespace

SegmentLayer::PassReasonScope::PassReasonScope(const RedrawReasonPtr &reason)
{
    if (!reason || !plat::DispatchQueue::isMainThread())
        return;
    g_segmentLayerPassReason.reason = reason.get();
    g_segmentLayerPassReason.affected = segmentLayerAffectedSegments(*reason);
}

SegmentLayer::PassReasonScope::~PassReasonScope()
{
    if (!plat::DispatchQueue::isMainThread())
        return;
    g_segmentLayerPassReason.reason = nullptr;
    g_segmentLayerPassReason.affected.clear();
}

void SegmentLayer::setFrame(const QRectF &newFrame, const RedrawReasonPtr &reason)
{
    // A layer's first frame, new or shown again, and the places of its
    // parts are taken at once, even in an animated pass (an undo that brings
    // a segment back): it has no place on screen to move from.
    struct NoActionsAtFirstPlace
    {
        bool active;
        explicit NoActionsAtFirstPlace(bool firstPlace)
            : active(firstPlace)
        {
            if (active) {
                plat::Transaction::begin();
                plat::Transaction::setDisableActions(true);
            }
        }
        ~NoActionsAtFirstPlace()
        {
            if (active)
                plat::Transaction::commit();
        }
    } const noActions(!m_placed && !(m_segment && m_segment->segmentIsBeingDragged()));
    bool relatesToUs = true;
    if (reason) {
        const bool inPass = reason.get() == g_segmentLayerPassReason.reason && plat::DispatchQueue::isMainThread();
        const std::unordered_set<const BasicSegment *> read = inPass ? std::unordered_set<const BasicSegment *>()
                                                                     : segmentLayerAffectedSegments(*reason);
        const std::unordered_set<const BasicSegment *> &affected = inPass ? g_segmentLayerPassReason.affected : read;
        if (!affected.empty())
            relatesToUs = affected.count(m_segment.get()) != 0;
    }
    const double oldWidth = frame().width();
    const double oldHandleWidth = handleWidth();
    const bool skipAnimation = reason
                               && (reason->hasFlags(kRedrawSegmentInsertedNew)
                                   || reason->hasFlags(kRedrawDraggingCompleted));
    QRectF target = dragTargetFrame();
    QRectF placed = frameInGroup(newFrame);

    if (m_segment && m_segment->segmentIsBeingDragged()) {
        const auto dragState = m_segment->dragState();
        if (m_originalPositionLayer) {
            if (dragState && dragState->copy()) {
                m_originalPositionLayer->setOpacity(1.0f);
                m_originalPositionLayer->setFrame(newFrame);
            } else {
                m_originalPositionLayer->setOpacity(0.0f);
            }
        }
        const plat::LayerPtr previous = previousNonRootLayer();
        const plat::LayerPtr root = rootLayer();
        if (previous) {
            placed = root->convertRectFromLayer(newFrame, previous.get());
            target = root->convertRectFromLayer(target, previous.get());
        } else {
            placed = QRectF();
            target = QRectF();
        }
    } else if (!m_placed || !underAPointApart(frame(), newFrame)) {
        // The first place of a layer is taken at once, and exactly: it is
        // not shown anywhere yet, so it has no row to move from.
        if (skipAnimation || !m_placed || frame().y() == newFrame.y()) {
            plat::Layer::setFrame(newFrame);
            setMarkerPositions();
        } else {
            // A change of row animates even in a pass without animation.
            m_disableAllAnimation = false;
            plat::Transaction::flush();
            plat::Transaction::begin();
            plat::Transaction::setDisableActions(false);
            plat::Transaction::setAnimationDuration(0.25);
            plat::Layer::setFrame(newFrame);
            setMarkerPositions();
            plat::Transaction::commit();
        }
    }

    if (!m_segment || !m_segment->segmentIsBeingDragged())
        m_placed = true;
    applyTrackLayerOffset();
    moveDragTarget(target, reason);

    if (useGradientFillLayers() && ((oldWidth > 2 * oldHandleWidth) != (frame().width() > 2 * double(handleWidth())))) {
        for (const plat::LayerPtr &outline : outlineLayers())
            outline->setNeedsDisplay();
    }
    if (const auto group = controller(); group && group->canUpdateThumbnails())
        updateThumbnails(placed, reason, relatesToUs);
    hideEmptyContainers();
}

void SegmentLayer::applyTrackLayerOffset()
{
    const auto dragState = m_segment ? m_segment->dragState() : nullptr;
    const QSizeF offset = dragState ? dragState->draggingOffsetInPixels() : QSizeF(0, 0);
    const std::size_t constraintCount = m_trackLayer->constraints().size();
    if (constraintCount == 0 || !sizesEqualWithTolerance(m_previousTrackLayerOffset, offset, 1.0)
        || constraintCount == 2) {
        LayerConstraintsHelper::constrainToSameWidthHeightWithCenterAtVerticalOffset(
            *m_trackLayer, int(-offset.height()), int(-offset.width()));
        m_previousTrackLayerOffset = offset;
    }
}

void SegmentLayer::moveDragTarget(const QRectF &target, const RedrawReasonPtr &reason)
{
    const plat::LayerPtr dragTarget = m_trackDragTargetPositionLayer;
    if (isHidden() || !dragTarget || dragTarget->opacity() != 1.0f || target == dragTarget->frame())
        return;
    const QRectF current = dragTarget->frame();
    const int jumpX = int(std::abs(target.x() - current.x()));
    const int jumpY = int(std::abs(target.y() - current.y()));
    const QRectF onScreen = dragTarget->presentationLayer()->frame();
    const bool large = jumpX > 25 || jumpY > 5 || !rectsEqualWithTolerance(onScreen, current, 1.0)
                       || (reason && reason->hasFlags(kRedrawUndo));
    const bool animate = large && !current.isEmpty();
    plat::Transaction::flush();
    if (animate) {
        plat::Transaction::begin();
        plat::Transaction::setDisableActions(false);
        m_disableAllAnimation = false;
        plat::Transaction::setAnimationDuration(0.15);
    } else {
        LayerNoAnimation::beginNoAnimation();
    }
    dragTarget->setFrame(target);
    plat::Transaction::commit();
}

void SegmentLayer::removeFromSuperlayer()
{
    if (m_actionsLayer)
        m_actionsLayer->removeFromSuperlayer();
    plat::Layer::removeFromSuperlayer();
}

// --- Shown again ------------------------------------------------------------------------------

bool SegmentLayer::canReturnToView(double scale) const
{
    if (!m_segment || typeid(*this) != typeid(SegmentLayer) || m_actionsLayer || m_dragStateChangedOutOfTree
        || superlayer() || previousNonRootLayer() || m_segment->segmentIsBeingDragged() || contentsScale() != scale)
        return false;
    // A still keeps the first picture it was given: a segment whose picture
    // changed since (another shape, a new asset) is shown by a new layer.
    const plat::LayerPtr still = LayerAdditions::sublayerWithName(*m_trackLayer, QStringLiteral("videoThumbIcon"));
    const auto *image = dynamic_cast<const StillImageLayer *>(still.get());
    if (!image || image->retainedImageContents().isNull())
        return true;
    return image->retainedImageContents().cacheKey() == thumbnailForSegment(*m_segment).cacheKey();
}

void SegmentLayer::prepareToReturnToView()
{
    m_placed = false;
    throwAwayThumbnails();
    setSelectionOutline(true);
}

// --- Redraw queue and observations -------------------------------------------------------

void SegmentLayer::redrawQueueNotification(const RedrawReasonPtr &reason)
{
    if (!reason || !reason->hasAnyFlags(kSegmentLayerRedrawFlags))
        return;
    std::weak_ptr<SegmentLayer> weak = std::static_pointer_cast<SegmentLayer>(shared_from_this());
    plat::DispatchQueue::main()->async([weak] {
        if (const auto layer = weak.lock())
            layer->setSelectionOutline(true);
    });
}

void SegmentLayer::queueRedraw(quint64 flags, const char *method, int line) const
{
    RedrawQueue::defaultRedrawQueue()->queueRedrawNotificationWithReason(
        RedrawReason::reasonWithFlags(flags, method, __FILE__, line));
}

// Every layer's observations of its segment: an edit of many segments
// (a cut with its ripple) reaches the layers in one call, each layer
// hearing of its own keys as a change of one segment tells it.
const plat::ObserverGroupPtr &SegmentLayer::segmentObserverGroup()
{
    static const plat::ObserverGroupPtr group = plat::ObserverGroup::make(
        [](const std::vector<plat::ObserverGroup::Change> &changes) {
            for (const plat::ObserverGroup::Change &change : changes) {
                const auto layer = std::static_pointer_cast<SegmentLayer>(change.context.lock());
                if (!layer)
                    continue;
                // Only the visual change's value is read, from the segment
                // the layer holds (the call may come through a sink, later).
                const SegmentPtr shown = layer->segment();
                layer->segmentKeyChanged(change.keyPath, change.keyPath == kVisualChange && shown
                                                             ? shown->valueForKeyPath(change.keyPath)
                                                             : QVariant());
            }
        });
    return group;
}

void SegmentLayer::observeSegment()
{
    if (!m_segment)
        return;
    const auto self = std::static_pointer_cast<SegmentLayer>(shared_from_this());
    std::weak_ptr<SegmentLayer> weak = self;
    for (const QString &path : pathsToObserveOnSegments(*m_segment)) {
        // Only the visual change's value is read.
        const plat::ObservingOptions options = path == kVisualChange
                                                   ? plat::ObservingOptions(plat::ObservingOption::New)
                                                   : plat::ObservingOptions();
        m_observations.push_back(m_segment->observe(
            path, options,
            [weak, path](const plat::KeyValueChange &change) {
                if (const auto layer = weak.lock())
                    layer->segmentKeyChanged(path, change.newValue);
            },
            segmentObserverGroup(), std::weak_ptr<void>(self)));
    }
}

void SegmentLayer::segmentKeyChanged(const QString &keyPath, const QVariant &newValue)
{
    std::weak_ptr<SegmentLayer> weak = std::static_pointer_cast<SegmentLayer>(shared_from_this());
    const auto later = [weak](void (*reaction)(SegmentLayer &)) {
        plat::DispatchQueue::main()->async([weak, reaction] {
            if (const auto layer = weak.lock())
                reaction(*layer);
        });
    };
    const auto here = [weak](void (*reaction)(SegmentLayer &)) {
        onMainThread([weak, reaction] {
            if (const auto layer = weak.lock())
                reaction(*layer);
        });
    };
    if (keyPath == kSegmentMarkers) {
        here([](SegmentLayer &layer) { layer.syncMarkersToSegmentLayer(); });
    } else if (keyPath == kSegmentSelected) {
        here([](SegmentLayer &layer) { layer.setSelectionOutline(false); });
    } else if (keyPath == kTransitionTypeKey) {
        here([](SegmentLayer &layer) { layer.m_trackLayer->setNeedsDisplay(); });
    } else if (keyPath == kSegmentAssetKey) {
        here([](SegmentLayer &layer) {
            layer.throwAwayThumbnails();
            layer.forgetStillImage();
        });
        queueRedraw(kRedrawThumbnailsThrownAway, __func__, __LINE__);
    } else if (keyPath == kSegmentLocked) {
        later([](SegmentLayer &layer) {
            plat::Transaction::begin();
            plat::Transaction::setAnimationDuration(1.0);
            for (const plat::LayerPtr &outline : layer.outlineLayers())
                outline->setNeedsDisplay();
            plat::Transaction::commit();
            layer.setFrame(layer.frame(), RedrawReasonPtr());
        });
    } else if (keyPath == kSegmentThumbnailImage) {
        later([](SegmentLayer &layer) { layer.setFrame(layer.frame(), RedrawReasonPtr()); });
    } else if (keyPath == kVisualChange) {
        if (newValue.toMap().value(kVisualChangeReason).toInt() == 1) {
            QLXLogInArea(kLoggingRedrawOptimization, kQLXLogFlagInfo, kQLXLogAsync,
                         "Completed loading thumbnails for %@", m_segment->readableUID());
        }
        queueRedraw(kRedrawThumbnailsMaybeChanged, __func__, __LINE__);
    } else if (keyPath == kAssetShowKeypressAnimations || keyPath == kAssetShowMouseClickAnimations
               || keyPath == kAssetShowMousePointer) {
        later([](SegmentLayer &layer) { layer.updateActionLayerState(); });
    } else if (keyPath == kSegmentIsBeingDragged) {
        here([](SegmentLayer &layer) { layer.segmentDragStateChanged(layer.m_segment->segmentIsBeingDragged()); });
    }
    // "dragState.draggingOffsetInPixels": the next setFrame applies the offset.
}

// --- Dragging ---------------------------------------------------------------------------------

void SegmentLayer::segmentDragStateChanged(bool dragging)
{
    if (!superlayer() && !previousNonRootLayer())
        m_dragStateChangedOutOfTree = true;
    if (dragging) {
        moveSelfToRootLayer();
        if (!m_trackDragTargetPositionLayer && showDraggedSegmentTarget()) {
            SegmentColorPtr colours = m_segment->color();
            if (!colours)
                colours = SegmentColor::audioSegment();
            auto target = ScaleAwareLayer::create();
            target->setCornerRadius(m_trackLayer->cornerRadius());
            target->setBorderWidth(dragTargetBorderWidth());
            target->setBorderColor(colours->innerColour());
            target->setBackgroundColor(colours->outerDarknessColour());
            if (showShadow()) {
                m_trackLayer->setShadowOffset(QSizeF(0, -3));
                m_trackLayer->setShadowRadius(3.0);
                m_trackLayer->setShadowColor(Qt::black);
            }
            if (const plat::LayerPtr parent = superlayer())
                parent->addSublayer(target);
            m_trackDragTargetPositionLayer = target;
        }
        if (showShadow())
            m_trackLayer->setShadowOpacity(1.0f);
        if (m_trackDragTargetPositionLayer) {
            LayerNoAnimation::beginNoAnimation();
            m_trackDragTargetPositionLayer->setFrame(QRectF());
            LayerNoAnimation::endNoAnimation();
            const bool transition = m_segment->segmentClassHierarchy().contains(QStringLiteral("TransitionSegment"));
            m_trackDragTargetPositionLayer->setZPosition(transition ? 12.0 : 11.0);
            m_trackDragTargetPositionLayer->setOpacity(1.0f);
        }
        m_trackLayer->setZPosition(18.0);
        setZPosition(18.0);
        if (m_actionsLayer)
            m_actionsLayer->setZPosition(zPosition() + 1);
        return;
    }
    LayerNoAnimation::beginNoAnimation();
    m_disableAllAnimation = true;
    if (m_trackDragTargetPositionLayer) {
        m_trackDragTargetPositionLayer->setOpacity(0.0f);
        m_trackDragTargetPositionLayer->setZPosition(4.0);
    }
    moveSelfFromRootBackToPreviousLayer();
    if (showShadow())
        m_trackLayer->setShadowOpacity(0.0f);
    m_trackLayer->setZPosition(5.0);
    setZPosition(defaultLayerZPosition());
    if (m_actionsLayer)
        m_actionsLayer->setZPosition(17.0);
    LayerNoAnimation::endNoAnimation();
}

void SegmentLayer::moveSelfToRootLayer()
{
    if (previousNonRootLayer())
        return;
    const plat::LayerPtr parent = superlayer();
    if (!parent)
        return;
    m_previousNonRootLayer = parent;
    const plat::LayerPtr root = rootLayer();
    const QPointF position = root->convertPointFromLayer(this->position(), parent.get());
    plat::Transaction::flush();
    LayerNoAnimation::beginNoAnimation();
    m_disableAllAnimation = true;
    createOriginalPositionLayer();
    root->addSublayer(std::static_pointer_cast<SegmentLayer>(shared_from_this()));
    setPosition(position);
    LayerNoAnimation::endNoAnimation();
    plat::Transaction::flush();
}

void SegmentLayer::createOriginalPositionLayer()
{
    auto snapshot = plat::Layer::layer();
    snapshot->setContentsScale(contentsScale());
    snapshot->setFrame(frame());
    snapshot->setZPosition(zPosition());
    snapshot->setOpacity(0.0f);
    // The snapshot shows the unselected border.
    const QColor border = m_trackLayer->borderColor();
    plat::Transaction::begin();
    plat::Transaction::setDisableActions(true);
    m_trackLayer->setBorderColor(trackBorderColour());
    snapshot->setContents(LayerAdditions::cgImageRef(*this));
    m_trackLayer->setBorderColor(border);
    plat::Transaction::commit();
    if (const plat::LayerPtr previous = previousNonRootLayer())
        previous->addSublayer(snapshot);
    m_originalPositionLayer = snapshot;
}

void SegmentLayer::moveSelfFromRootBackToPreviousLayer()
{
    const plat::LayerPtr previous = previousNonRootLayer();
    if (!previous)
        return;
    const plat::LayerPtr current = superlayer();
    const QPointF position = previous->convertPointFromLayer(this->position(), current.get());
    if (m_originalPositionLayer && m_originalPositionLayer->opacity() == 1.0f) {
        LayerConstraintsHelper::constrainToSameWidthHeightWithCenterAtVerticalOffset(*m_trackLayer, 0, 0);
        m_previousTrackLayerOffset = QSizeF(0, 0);
    }
    if (m_originalPositionLayer)
        m_originalPositionLayer->removeFromSuperlayer();
    m_originalPositionLayer.reset();
    // The root keeps its background: the timeline's colour lives there.
    previous->addSublayer(std::static_pointer_cast<SegmentLayer>(shared_from_this()));
    setPosition(position);
    setZPosition(defaultLayerZPosition());
    setOpacity(normalTrackOpacity());
    m_previousNonRootLayer.reset();
}
