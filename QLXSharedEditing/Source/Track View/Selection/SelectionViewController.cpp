#include "QLXSharedEditing/Source/Track View/Selection/SelectionViewController.h"

#include "QLXSharedEditing/Source/Mapping/TimelineMapper.h"
#include "QLXSharedEditing/Source/Model/GroupSegment.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawFlags.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueue.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawReason.h"
#include "QLXSharedEditing/Source/Track View/Selection/ExportRangeViewController.h"
#include "QLXSharedEditing/Source/Track View/Selection/RippleDeleteRangeViewController.h"
#include "QLXSharedEditing/Source/Track View/Selection/SelectionLayoutManager.h"
#include "QLXSharedEditing/Source/Track View/Selection/SelectionView.h"
#include "QLXSharedEditing/Source/UI/KeyModifiers.h"

#include "QLXSharedModern/BlackWindow/QLXWindowTheme.h"
#include "QLXSharedModern/Categories/StringCMTimeAdditions.h"
#include "QLXSharedModern/ObjectDeallocation/ObjectDeallocationManager.h"

#include "QLXShared/Source/Layers/LayerNoAnimation.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Layers/Layer.h"
#include "Platform/Layers/LayerHostWidget.h"
#include "Platform/Layers/MonochromeTintEffect.h"

#include <QtCore/QThread>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

const QString SelectionViewController::kNoMapper = QStringLiteral("NoMapper");

namespace {

const QString kHandleLeft = QStringLiteral("handleLeft");
const QString kHandleRight = QStringLiteral("handleRight");
const QString kCenter = QStringLiteral("center");
const QString kShowLeftKey = QStringLiteral("showLeftDragHandle");
const QString kShowRightKey = QStringLiteral("showRightDragHandle");

std::mutex g_selectorMakersMutex; // leaf
std::map<SelectionViewControlling::Kind, SelectionViewController::Maker> &selectorMakers()
{
    static std::map<SelectionViewControlling::Kind, SelectionViewController::Maker> makers;
    return makers;
}

} // namespace

// --- Creation ----------------------------------------------------------------------------------

SelectionViewController::SelectionViewController() = default;

// The widget goes with its selector; a selector let go of off the main
// thread leaves it to the main thread.
SelectionViewController::~SelectionViewController()
{
    if (!m_view)
        return;
    if (QThread::currentThread() == m_view->thread()) {
        m_view->setTrackingAreas({});
        delete m_view.data();
    } else {
        m_view->deleteLater();
    }
}

void SelectionViewController::initialise(const InformationProvider &provider)
{
    if (!provider.lock())
        throw plat::Exception(kNoMapper, QStringLiteral("Must be initialized with a non-nil information provider"));
    m_infoProvider = provider;
    m_layoutManager = SelectionLayoutManager::initWithSelectionController(weak_from_this());
    ObjectDeallocationManager::trackObject(shared_from_this());
}

void SelectionViewController::setMakerForKind(Kind kind, Maker maker)
{
    std::lock_guard lock(g_selectorMakersMutex);
    selectorMakers()[kind] = std::move(maker);
}

std::shared_ptr<SelectionViewControlling> SelectionViewController::makeSelector(Kind kind,
                                                                                const InformationProvider &provider)
{
    Maker registered;
    {
        std::lock_guard lock(g_selectorMakersMutex);
        if (const auto found = selectorMakers().find(kind); found != selectorMakers().end())
            registered = found->second;
    }
    if (registered)
        return registered(provider);
    switch (kind) {
    case Kind::Trim: return initWithInformationProvider<SelectionViewController>(provider);
    case Kind::RippleDelete: return initWithInformationProvider<RippleDeleteRangeViewController>(provider);
    case Kind::Export: return initWithInformationProvider<ExportRangeViewController>(provider);
    }
    return nullptr;
}

// --- View --------------------------------------------------------------------------------------

plat::LayerHostWidget *SelectionViewController::centerView() const { return m_centerView.data(); }

SelectionView *SelectionViewController::selectionView() const { return m_view.data(); }

QWidget *SelectionViewController::view() const { return m_view.data(); }

void SelectionViewController::loadView()
{
    if (m_view)
        return;
    m_view = new SelectionView();
    m_view->setObjectName(nameOfNibToLoad());
    m_view->setSelectionViewController(weak_from_this());
    m_centerView = new plat::LayerHostWidget(m_view);
    m_centerView->setObjectName(kCenter);
    // The selection view takes the pointer for the layers it hosts.
    m_centerView->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_centerView->setRootLayer(setupDraggingLayer());
    setupConstraints();
    setupTrackingAreas();
}

std::shared_ptr<plat::Layer> SelectionViewController::setupDraggingLayer()
{
    const std::weak_ptr<plat::LayerDelegate> self = std::static_pointer_cast<plat::LayerDelegate>(shared_from_this());
    m_draggingLayer = plat::Layer::layer();
    m_draggingLayer->setName(QStringLiteral("draggingLayer"));
    m_draggingLayer->setMasksToBounds(false);
    m_draggingLayer->setDelegate(self);
    m_draggingLayer->setLayoutManager(m_layoutManager);
    m_draggingLayer->setShadowOffset(QSizeF(0, -1));
    m_draggingLayer->setShadowColor(QColor(0, 0, 0));
    m_draggingLayer->setShadowOpacity(0.5f);
    m_draggingLayer->setShadowRadius(2);
    for (const QString &name : {kHandleLeft, kHandleRight, kCenter}) {
        auto layer = plat::Layer::layer();
        layer->setName(name);
        layer->setDelegate(self);
        layer->setNeedsDisplayOnBoundsChange(true);
        if (name == kHandleRight)
            layer->setMasksToBounds(false);
        if (m_colourInsideOfSelection)
            layer->setBackgroundColor(selectionBackgroundColor());
        m_draggingLayer->addSublayer(layer);
    }
    m_draggingLayer->setNeedsDisplay();
    return m_draggingLayer;
}

// The centre view fills the selection view edge to edge.
void SelectionViewController::setupConstraints()
{
    delete m_view->layout();
    auto *layout = new QVBoxLayout(m_view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_centerView);
}

void SelectionViewController::setEventDelegate(const std::weak_ptr<SelectionViewEventNotification> &delegate)
{
    if (!m_view)
        loadView();
    m_view->setEventDelegate(delegate);
}

void SelectionViewController::cleanUp()
{
    m_delegate.reset();
    if (m_view) {
        m_view->setEventDelegate({});
        m_view->hide();
        m_view->setParent(nullptr);
    }
    if (m_draggingLayer)
        m_draggingLayer->setLayoutManager(nullptr);
    m_layoutManager.reset();
}

// --- Geometry ----------------------------------------------------------------------------------

int SelectionViewController::sideBeingTrimmed() const { return m_view && m_view->isLeftHandle() ? 0 : 1; }

int SelectionViewController::dragHandleBorderHeight() const { return int(std::floor(dragHandleDrawWidth() * 0.25)); }

QRectF SelectionViewController::leftDragHandleRect() const
{
    const double height = m_centerView ? m_centerView->height() : 0;
    const int left = m_layoutManager ? m_layoutManager->leftHandlePixelOffset() : 0;
    return QRectF(left, 0, m_dragHandleWidth, height);
}

QRectF SelectionViewController::rightDragHandleRect() const
{
    const double width = m_centerView ? m_centerView->width() : 0;
    const double height = m_centerView ? m_centerView->height() : 0;
    const int right = m_layoutManager ? m_layoutManager->rightHandlePixelOffset() : 0;
    return QRectF(width - m_dragHandleWidth - right, 0, m_dragHandleWidth, height);
}

std::shared_ptr<plat::Layer> SelectionViewController::leftHandleLayer() const
{
    return m_draggingLayer ? m_draggingLayer->sublayerNamed(kHandleLeft) : nullptr;
}

std::shared_ptr<plat::Layer> SelectionViewController::rightHandleLayer() const
{
    return m_draggingLayer ? m_draggingLayer->sublayerNamed(kHandleRight) : nullptr;
}

std::shared_ptr<plat::Layer> SelectionViewController::centerLayer() const
{
    return m_draggingLayer ? m_draggingLayer->sublayerNamed(kCenter) : nullptr;
}

void SelectionViewController::layoutHandles()
{
    if (m_draggingLayer)
        m_draggingLayer->setNeedsLayout();
    if (m_view)
        m_view->updatePointerRegion();
}

// --- Colour hooks ------------------------------------------------------------------------------

QColor SelectionViewController::lightBorderColor() const
{
    return QLXWindowTheme::theme()->trimSelectionTopOfTrimHandle();
}

QColor SelectionViewController::darkBorderColor() const
{
    return QLXWindowTheme::theme()->trimSelectionBottomOfTrimHandle();
}

QColor SelectionViewController::darkShadowColor() const
{
    return QLXWindowTheme::theme()->trimSelectionHandleInsetInside();
}

QColor SelectionViewController::selectionBackgroundColor() const { return QColor::fromRgbF(1, 1, 1, 0.15f); }

// --- Handles shown -----------------------------------------------------------------------------

void SelectionViewController::setShowLeftDragHandle(bool show)
{
    if (m_showLeftDragHandle == show)
        return;
    m_showLeftDragHandle = show;
    for (const auto &handle : {leftHandleLayer(), rightHandleLayer()})
        if (handle)
            handle->setNeedsDisplay();
    setupTrackingAreas();
}

void SelectionViewController::setShowRightDragHandle(bool show)
{
    if (m_showRightDragHandle == show)
        return;
    m_showRightDragHandle = show;
    for (const auto &handle : {leftHandleLayer(), rightHandleLayer()})
        if (handle)
            handle->setNeedsDisplay();
    setupTrackingAreas();
}

// --- Provider ----------------------------------------------------------------------------------

plat::MediaTimeRange SelectionViewController::visibleRange() const
{
    const auto provider = infoProvider();
    return provider ? provider->currentTimeRangeBeingVisualized() : plat::MediaTimeRange::zero();
}

double SelectionViewController::scrollerWidth() const
{
    const auto provider = infoProvider();
    return provider ? provider->verticalScrollerWidth() : 0.0;
}

plat::MediaTime SelectionViewController::absoluteTimeForPixelOffset(double offset, int edge) const
{
    const auto provider = infoProvider();
    const auto mapper = provider ? provider->timelineMapper() : nullptr;
    if (!mapper)
        return plat::MediaTime::zero();
    const plat::MediaTimeRange visible = visibleRange();
    if (edge == 0)
        return mapper->convertPixelPositionToProjectTime(offset, visible);
    return visible.start() + visible.end()
           - mapper->convertPixelPositionToProjectTime(offset - scrollerWidth(), visible);
}

// --- Trimming ----------------------------------------------------------------------------------

void SelectionViewController::setInDrag(bool inDrag)
{
    if (inDrag)
        ++m_dragGeneration;
    m_inDrag = inDrag;
}

void SelectionViewController::beginTrimAdjustment(int)
{
    const int side = sideBeingTrimmed();
    const auto provider = infoProvider();
    m_startOfTrimOperation = side == 1 && provider ? provider->currentProjectDuration() : plat::MediaTime::zero();
    m_currentLeftPixelOffset = m_layoutManager ? m_layoutManager->leftHandlePixelOffset() : 0;
    m_currentRightPixelOffset = m_layoutManager ? m_layoutManager->rightHandlePixelOffset() : 0;
    const plat::MediaTimeRange visible = visibleRange();
    m_currentLeftAbsoluteTime = visible.start();
    m_currentRightAbsoluteTime = visible.end();
    RedrawQueue::defaultRedrawQueue()->queueRedrawNotificationWithReason(QLX_REDRAW_REASON(kRedrawRemoveHelpfullArea));
    if (const auto feedback = delegate())
        feedback->selectionViewBeganTrim(side, m_startOfTrimOperation);
    setInDrag(true);
}

// One step of a handle drag. The reported times are those of this step's
// handle position (the offsets are applied to the layers only on tracking
// steps), so every report and the final range include the latest move.
void SelectionViewController::adjustTrimPositionByPixels(double pixels, bool leftHandle, bool complete)
{
    m_lastDistanceMoved = pixels;
    double distance = leftHandle ? pixels : -pixels;
    m_adjustTrimHasBeenPerformed = true;
    m_lastIsLeftHandle = leftHandle;
    const int side = leftHandle ? 0 : 1;

    const auto provider = infoProvider();
    const auto mapper = provider ? provider->timelineMapper() : nullptr;
    const plat::MediaTimeRange visible = visibleRange();
    const double maximum = (mapper ? mapper->convertTimeToPixelLocation(visible.end(), visible) : 0.0)
                           + scrollerWidth();
    const double currentLeft = m_currentLeftPixelOffset;
    const double currentRight = m_currentRightPixelOffset;
    const double position = leftHandle ? currentLeft + distance : maximum - currentRight - distance;
    QLXLog(kQLXLogFlagInfo, kQLXLogAsync,
           "LR? %@, Max: %lf, CL: %d / CR: %d, Dist: %lf, Absolute pixel position from start: %lf",
           leftHandle ? QStringLiteral("Left") : QStringLiteral("Right"), maximum, m_currentLeftPixelOffset,
           m_currentRightPixelOffset, distance, position);

    std::optional<plat::MediaTime> snapped;
    if (KeyModifiers::isSnappingSegmentsActive() && mapper && provider) {
        const plat::MediaTime time = mapper->convertPixelPositionToProjectTime(position, visible);
        const plat::MediaTime snappedTime = provider->snapTimeToTrackViewBoundaries(time);
        const double x = mapper->convertTimeToPixelLocation(snappedTime, visible);
        distance = leftHandle ? x - currentLeft : maximum - currentRight - x;
        snapped = snappedTime;
    }

    // This step's offset of the moved handle, kept inside the strip and
    // short of the other handle.
    const int leftNow = m_layoutManager ? m_layoutManager->leftHandlePixelOffset() : 0;
    const int rightNow = m_layoutManager ? m_layoutManager->rightHandlePixelOffset() : 0;
    const double viewWidth = m_view ? m_view->width() : 0.0;
    const int moved = int(std::trunc((leftHandle ? currentLeft : currentRight) + distance));
    const int offset = leftHandle
                           ? std::max(0, std::min(moved, int(std::trunc(viewWidth - rightNow)) - 2 * m_dragHandleWidth))
                           : std::min(std::max(0, moved), int(std::trunc(viewWidth - leftNow)) - 2 * m_dragHandleWidth);

    m_currentLeftAbsoluteTime = absoluteTimeForPixelOffset(leftHandle ? offset : leftNow, 0);
    m_currentRightAbsoluteTime = absoluteTimeForPixelOffset(leftHandle ? rightNow : offset, 1);
    if (snapped)
        (leftHandle ? m_currentLeftAbsoluteTime : m_currentRightAbsoluteTime) = *snapped;
    if (leftHandle)
        m_currentLeftAbsoluteTime = plat::MediaTime::minimum(m_currentLeftAbsoluteTime, m_currentRightAbsoluteTime);
    else
        m_currentRightAbsoluteTime = plat::MediaTime::maximum(m_currentLeftAbsoluteTime, m_currentRightAbsoluteTime);
    const plat::MediaTime movedTime = leftHandle ? m_currentLeftAbsoluteTime : m_currentRightAbsoluteTime;
    const plat::MediaTimeRange range = plat::MediaTimeRange::makeFromTimeToTime(m_currentLeftAbsoluteTime,
                                                                                m_currentRightAbsoluteTime);

    if (complete) {
        float delay = 0;
        if (const auto feedback = delegate())
            feedback->selectionViewWillEndTrim(side, &delay);
        if (m_automaticallyReturnHandles) {
            if (delay > 0) {
                const std::weak_ptr<SelectionViewController> weakSelf = weak_from_this();
                GroupSegment::modelScheduler()->runOnMainAfter(delay, [weakSelf] {
                    if (const auto self = weakSelf.lock())
                        self->resetHandlePixelOffsets();
                });
            } else {
                resetHandlePixelOffsets();
            }
        }
        layoutHandles();
        QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Inform delegate of trim with time range: %@",
               StringCMTimeAdditions::niceStringForCMTimeRange(range, 5));
        if (const auto feedback = delegate())
            feedback->selectionViewEndedTrim(side, range);
        return;
    }

    if (m_layoutManager)
        (leftHandle ? static_cast<void>(m_layoutManager->setLeftHandlePixelOffset(offset))
                    : static_cast<void>(m_layoutManager->setRightHandlePixelOffset(offset)));
    if (m_draggingLayer) {
        LayerNoAnimation::beginNoAnimation();
        m_draggingLayer->setNeedsLayout();
        m_draggingLayer->layoutIfNeeded();
        LayerNoAnimation::endNoAnimation();
    }
    if (m_view)
        m_view->updatePointerRegion();
    QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Trim handle moved to absolute time %@",
           StringCMTimeAdditions::niceStringForCMTime(movedTime, 2));
    if (const auto feedback = delegate())
        feedback->selectionViewTrackingTrim(side, movedTime, range);
}

void SelectionViewController::resetHandlePixelOffsets()
{
    if (m_layoutManager) {
        m_layoutManager->setLeftHandlePixelOffset(0);
        m_layoutManager->setRightHandlePixelOffset(0);
    }
    m_currentLeftPixelOffset = 0;
    m_currentRightPixelOffset = 0;
    layoutHandles();
    const std::weak_ptr<SelectionViewController> weakSelf = weak_from_this();
    const quint64 generation = m_dragGeneration;
    GroupSegment::modelScheduler()->runOnMainAfter(kTurnOffInDragDelay, [weakSelf, generation] {
        const auto self = weakSelf.lock();
        if (self && self->m_dragGeneration == generation)
            self->turnOffInDrag();
    });
}

void SelectionViewController::turnOffInDrag() { m_inDrag = false; }

void SelectionViewController::setInitialPixelOffsets(int left, int rightOffset)
{
    resetHandlePixelOffsets();
    if (m_layoutManager) {
        m_layoutManager->setLeftHandlePixelOffset(left);
        m_layoutManager->setRightHandlePixelOffset(rightOffset);
    }
    m_adjustTrimHasBeenPerformed = false;
    layoutHandles();
}

void SelectionViewController::updateLastTrimPositionInCaseOfVisualizationRangeChange()
{
    if (m_adjustTrimHasBeenPerformed)
        adjustTrimPositionByPixels(m_lastDistanceMoved, m_lastIsLeftHandle, false);
}

// --- Dimmed mode -------------------------------------------------------------------------------

void SelectionViewController::makeUIUnobtrusive()
{
    if (m_uiIsUnobtrusive)
        return;
    m_previousState = {{kShowLeftKey, m_showLeftDragHandle}, {kShowRightKey, m_showRightDragHandle}};
    setShowLeftDragHandle(false);
    setShowRightDragHandle(false);
    if (m_view) {
        auto *tint = new plat::MonochromeTintEffect(m_view);
        tint->setColor(QColor::fromRgbF(0.2f, 0.2f, 0.2f));
        tint->setIntensity(1.0);
        m_view->setGraphicsEffect(tint);
    }
    m_uiIsUnobtrusive = true;
}

void SelectionViewController::revertUIToNormalState()
{
    if (!m_uiIsUnobtrusive)
        return;
    setShowLeftDragHandle(m_previousState.value(kShowLeftKey, true).toBool());
    setShowRightDragHandle(m_previousState.value(kShowRightKey, true).toBool());
    m_previousState.clear();
    if (m_view)
        m_view->setGraphicsEffect(nullptr);
    m_uiIsUnobtrusive = false;
}

// --- Pointer areas -----------------------------------------------------------------------------

void SelectionViewController::setupTrackingAreas()
{
    if (!m_view)
        return;
    removeAllTrackingRects();
    std::vector<QRect> areas;
    if (m_showLeftDragHandle)
        areas.push_back(leftDragHandleRect().toRect());
    if (m_showRightDragHandle)
        areas.push_back(rightDragHandleRect().toRect());
    m_view->setTrackingAreas(std::move(areas));
    m_view->updatePointerRegion();
}

void SelectionViewController::removeAllTrackingRects()
{
    if (m_view)
        m_view->setTrackingAreas({});
}

void SelectionViewController::mouseEntered(const QVariantMap &userInfo)
{
    if (m_view && userInfo.value(QStringLiteral("view")).toString() == QStringLiteral("handle"))
        m_view->setCursor(Qt::SizeHorCursor);
}

void SelectionViewController::mouseExited(const QVariantMap &userInfo)
{
    if (m_view && userInfo.value(QStringLiteral("view")).toString() == QStringLiteral("handle"))
        m_view->setCursor(Qt::ArrowCursor);
}

void SelectionViewController::takeOverDragAt(const QPointF &pointInView)
{
    if (!m_view)
        return;
    const QWidget *window = m_view->window();
    const QPointF pointInWindow = window ? QPointF(m_view->mapTo(window, pointInView.toPoint())) : pointInView;
    m_view->beginDragAt(pointInView, pointInWindow);
}

// --- Layer delegate (actions and scale; the drawing is in SelectionViewControllerDrawing.cpp) --

std::optional<plat::AnimationPtr> SelectionViewController::actionForLayer(plat::Layer &, const QString &key)
{
    if (!m_inDrag && (key == QStringLiteral("bounds") || key == QStringLiteral("position")))
        return plat::AnimationPtr();
    return std::nullopt;
}

bool SelectionViewController::layerShouldInheritContentsScale(plat::Layer &, double, QWidget *) { return true; }
