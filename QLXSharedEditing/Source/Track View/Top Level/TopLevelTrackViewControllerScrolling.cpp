// The timeline controller's visible range, playhead, scroller, swipes and
// vertical row scrolling.
#include "QLXSharedEditing/Source/Track View/Top Level/TopLevelTrackViewController.h"

#include "QLXSharedEditing/Source/Mapping/TimelineMapper.h"
#include "QLXSharedEditing/Source/Mapping/TrackMapping.h"
#include "QLXSharedEditing/Source/Mapping/TrackMappingView.h"
#include "QLXSharedEditing/Source/Mapping/UserInterfaceState.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueue.h"
#include "QLXSharedEditing/Source/Track View/Playback/PlayheadView.h"
#include "QLXSharedEditing/Source/Track View/Top Level/TopLevelScrollView.h"
#include "QLXSharedEditing/Source/Track View/Top Level/TopLevelTrackViewControllerEvents.h"
#include "QLXSharedEditing/Source/UI/KeyModifiers.h"

#include "QLXShared/Source/Animators/PropertyAnimator.h"
#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXShared/Source/Layers/LayerNoAnimation.h"
#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXShared/Source/Utils/MovingAverage.h"
#include "QLXSharedModern/BlackWindow/Views/BlackViews.h"
#include "QLXSharedModern/Categories/StringCMTimeAdditions.h"

#include "Platform/Layers/LayerHostWidget.h"
#include "Platform/Layers/Transaction.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QSignalBlocker>
#include <QtGui/QPainter>

#include <cmath>

namespace {

constexpr int kScrollerSteps = 10000;

bool isUsableRange(const plat::MediaTimeRange &range)
{
    return range.start().isValid() && range.duration().isValid() && range.duration().epoch() == 0
           && range.duration().compare(plat::MediaTime::zero()) >= 0;
}

void runOnMain(std::function<void()> block) { Serializer::dispatchOnMainIfRequired(std::move(block)); }

} // namespace

// --- Playhead ---------------------------------------------------------------------------------

QRectF TopLevelTrackViewController::playheadFrameForPosition(const plat::MediaTime &time) const
{
    auto state = m_state;
    auto mapper = state ? state->timelineMapper() : nullptr;
    const double pixel = mapper ? mapper->convertTimeToPixelLocation(time, state->timeRangeBeingVisualized()) : 0.0;
    const double height = m_scrollLayer ? m_scrollLayer->frame().height() : 0.0;
    return QRectF(std::trunc(pixel) - kPlayheadWidth / 2.0, 0, kPlayheadWidth, height);
}

void TopLevelTrackViewController::movePlayheadLayerIntoPosition(const RedrawReasonPtr &reason)
{
    if (!m_playheadLayer || !m_state)
        return;
    const bool animated = reason && reason->animate();
    const QRectF frame = playheadFrameForPosition(m_state->playheadDrawPosition());
    if (!animated)
        LayerNoAnimation::beginNoAnimation();
    m_playheadLayer->setFrame(frame);
    m_playheadLayer->setNeedsDisplay();
    if (!animated)
        LayerNoAnimation::endNoAnimation();
}

bool TopLevelTrackViewController::drawsLayer(const plat::Layer &layer) const
{
    return layer.name() == QLatin1String("playhead") || layer.name() == QLatin1String("split");
}

// Two lines over the layer's height: a grey one of the layer's width, and a
// thin light one (red for the split indicator) over it.
void TopLevelTrackViewController::drawLayer(plat::Layer &layer, QPainter &painter)
{
    const bool playhead = layer.name() == QLatin1String("playhead");
    if (!playhead && layer.name() != QLatin1String("split"))
        return;
    const QRectF bounds = layer.bounds();
    const double width = bounds.width();
    const double x = bounds.x() + width / 2.0;
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(QColor::fromRgbF(0.5f, 0.5f, 0.5f, 1.0f), width, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(QPointF(x, bounds.top()), QPointF(x, bounds.bottom()));
    const QColor inner = playhead ? QColor::fromRgbF(0.8f, 0.8f, 0.8f, 1.0f) : QColor::fromRgbF(1.0f, 0.1f, 0.1f, 1.0f);
    // The layer takes the window's backing scale (layerShouldInheritContentsScale).
    const double innerWidth = layer.contentsScale() <= 1.0 ? 1.0 : 0.75;
    painter.setPen(QPen(inner, innerWidth, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(QPointF(x, bounds.top()), QPointF(x, bounds.bottom()));
}

bool TopLevelTrackViewController::layerShouldInheritContentsScale(plat::Layer &, double, QWidget *) { return true; }

void TopLevelTrackViewController::updatePlayheadPositionBasedOnModel()
{
    movePlayheadLayerIntoPosition();
    auto state = m_state;
    if (!state)
        return;
    const plat::MediaTime playhead = state->playheadPosition();
    const plat::MediaTimeRange visible = state->timeRangeBeingVisualized();
    if (!isUsableRange(visible)) {
        QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Visualized Timerange %@ not valid, ignoring request to %s",
               visible.description(), "updatePlayheadPositionBasedOnModel");
        return;
    }
    const plat::MediaTime duration = visible.duration();
    const plat::MediaTime step = TimelineMapper::multiplyTime(duration, kPagingStep);
    plat::MediaTime start = visible.start();
    const plat::MediaTime zero = plat::MediaTime::zero();
    if (playhead < start) {
        while (playhead < start && start > zero)
            start = plat::MediaTime::maximum(zero, start - step);
        state->setTimeRangeBeingVisualized(plat::MediaTimeRange(start, duration));
        QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Moved visualization range because playhead went off the end (left)");
    } else if (playhead > start + duration) {
        const plat::MediaTime last = plat::MediaTime::maximum(zero, state->durationOfProjectSegments() - duration);
        // A zero step could never catch up.
        while (playhead > start + duration && start < last && step > zero)
            start = plat::MediaTime::minimum(last, start + step);
        state->setTimeRangeBeingVisualized(plat::MediaTimeRange(start, duration));
        QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Moved visualization range because playhead went off the end (right)");
    }
}

void TopLevelTrackViewController::forcePlayheadViewToTime(const plat::MediaTime &time)
{
    if (m_playheadView)
        m_playheadView->setPlayheadTime(time);
}

void TopLevelTrackViewController::playheadMovedToPixelLocation(int x, bool mouseDown)
{
    auto state = m_state;
    auto mapper = state ? state->timelineMapper() : nullptr;
    if (!mapper)
        return;
    plat::MediaTime t = mapper->convertPixelPositionToProjectTime(x, state->timeRangeBeingVisualized());
    auto group = mediaGroup();
    if (group && KeyModifiers::isSnappingSegmentsActive())
        t = group->snapTimeToSegmentsAroundThisTimeIncludingPlayhead(
            t, state->convertPixelsToProjectTime(kSnappingTolerancePixels), false);
    if (mouseDown)
        state->mouseDownOnTimeLineAt(t);
    else
        state->mouseUpOnTimeLineAt(t);
    movePlayheadLayerIntoPosition();
}

void TopLevelTrackViewController::playheadFinishedMovetoPixelLocation(double x)
{
    auto state = m_state;
    auto mapper = state ? state->timelineMapper() : nullptr;
    if (!mapper)
        return;
    const plat::MediaTime t = mapper->convertPixelPositionToProjectTime(x, state->timeRangeBeingVisualized());
    if (auto scrubbing = m_scrubbing.lock())
        scrubbing->scrubActionDidEndAtTime(t);
}

// --- Scroller ------------------------------------------------------------------------------------

void TopLevelTrackViewController::setScrollerFloatValue(double value)
{
    m_scrollerValue = value;
    if (!m_scroller)
        return;
    const QSignalBlocker blocker(m_scroller.data());
    m_scroller->setValue(int(std::lround(std::clamp(value, 0.0, 1.0) * m_scroller->maximum())));
}

double TopLevelTrackViewController::scrollerFloatValue() const { return m_scrollerValue; }

void TopLevelTrackViewController::setKnobProportion(double proportion)
{
    m_knobProportion = proportion;
    if (!m_scroller)
        return;
    // The bar's page step is the knob: page / (range + page) = proportion.
    const double clamped = std::clamp(proportion, 0.0, 0.999);
    const QSignalBlocker blocker(m_scroller.data());
    m_scroller->setRange(0, kScrollerSteps);
    m_scroller->setPageStep(std::max(1, int(std::lround(kScrollerSteps * clamped / (1.0 - clamped)))));
    m_scroller->setValue(int(std::lround(std::clamp(m_scrollerValue, 0.0, 1.0) * kScrollerSteps)));
}

double TopLevelTrackViewController::knobProportion() const { return m_knobProportion; }

void TopLevelTrackViewController::moveScrollBarBasedOnVisualizedRange()
{
    auto state = m_state;
    auto mapper = state ? state->timelineMapper() : nullptr;
    if (!mapper || !mapper->isInValidState())
        return;
    const double start = state->timeRangeBeingVisualized().start().seconds();
    const double maximum = mapper->maximumOffsetTime().seconds();
    if (!(maximum > 0))
        return;
    std::weak_ptr<TopLevelTrackViewController> weakSelf = weak_from_this();
    runOnMain([weakSelf, value = start / maximum] {
        if (auto self = weakSelf.lock())
            self->setScrollerFloatValue(value);
    });
}

void TopLevelTrackViewController::moveVisualizationBasedOnScrollerPosition()
{
    auto state = m_state;
    auto mapper = state ? state->timelineMapper() : nullptr;
    if (!mapper || !mapper->isInValidState())
        return;
    const plat::MediaTime maximum = mapper->maximumOffsetTime();
    const float product = float(m_scrollerValue) * float(maximum.value());
    const plat::MediaTime t = plat::MediaTime::make(std::int64_t(std::trunc(product)), maximum.timescale());
    std::weak_ptr<TopLevelTrackViewController> weakSelf = weak_from_this();
    runOnMain([weakSelf, state, t] {
        state->moveVisualizedTimeRangeTo(t);
        if (auto self = weakSelf.lock())
            self->showOrHideTrimHandlesAndRepositionPlayhead();
    });
}

void TopLevelTrackViewController::scrollerMoved(int hitPart)
{
    auto state = m_state;
    if (!state)
        return;
    if (hitPart == 1 || hitPart == 3) {
        const plat::MediaTimeRange visible = state->timeRangeBeingVisualized();
        plat::MediaTime start = hitPart == 1 ? visible.start() - visible.duration()
                                             : visible.start() + visible.duration();
        // A page never goes before zero nor past the scrollable length.
        start = plat::MediaTime::maximum(plat::MediaTime::zero(), start);
        const plat::MediaTimeRange paged = state->clampTimeRangeToMaximumVirtualTimeline(
            plat::MediaTimeRange(start, visible.duration()));
        state->setTimeRangeBeingVisualized(paged);
        return;
    }
    moveVisualizationBasedOnScrollerPosition();
}

void TopLevelTrackViewController::updateKnobProportionFromModel()
{
    auto state = m_state;
    if (!state)
        return;
    const double zoom = state->uiZoomLevel();
    if (m_scroller)
        m_scroller->setVisible(zoom > 0);
    if (m_zoomTool) {
        // The zoom slider shows the level without setting it again.
        const QSignalBlocker blocker(m_zoomTool.data());
        m_zoomTool->setValue(int(std::lround(zoom * m_zoomTool->maximum())));
    }
    double again = zoom;
    m_modelSerializer->serialize([&] {
        if (m_state)
            again = m_state->uiZoomLevel();
    });
    if (1.0 - again != knobProportion()) {
        setKnobProportion(1.0 - again);
        showOrHideTrimHandlesAndRepositionPlayhead();
    }
}

// --- Range selector handles --------------------------------------------------------------------

void TopLevelTrackViewController::showTrimHandles()
{
    m_leftHandleShown = m_rightHandleShown = true;
    if (auto selector = trimSelectionController()) {
        selector->showLeftHandle(true);
        selector->showRightHandle(true);
    }
}

void TopLevelTrackViewController::showOrHideTrimHandles()
{
    auto state = m_state;
    if (!state)
        return;
    if (state->uiZoomLevel() == 0) {
        showTrimHandles();
        return;
    }
    auto group = mediaGroup();
    auto project = std::dynamic_pointer_cast<Project>(group);
    const bool resolving = project && project->resolutionInProgress();
    const plat::MediaTimeRange visible = state->timeRangeBeingVisualized();
    const float threshold = kTrimHandleThreshold;
    m_leftHandleShown = visible.start().seconds() < double(threshold) && !resolving;
    const double groupEnd = group ? group->targetTimeRangeOfGroup().end().seconds() : 0.0;
    m_rightHandleShown = (visible.end().seconds() - groupEnd) > -double(threshold) && !resolving;
    if (auto selector = trimSelectionController()) {
        selector->showLeftHandle(m_leftHandleShown);
        selector->showRightHandle(m_rightHandleShown);
    }
}

void TopLevelTrackViewController::showOrHideTrimHandlesAndRepositionPlayhead()
{
    showOrHideTrimHandles();
    queueReason(kRedrawPlayheadMoved, __func__, __LINE__);
}

// --- Swipes ----------------------------------------------------------------------------------------

void TopLevelTrackViewController::startSwipe()
{
    m_ballisticsSerializer->serialize([&] {
        m_currentScrollerKnobValue = float(m_scrollerValue);
        m_previousSwipeDelta = 0;
        m_previousSwipeAmount = 0;
        m_havePreviousSwipeAmount = false;
        m_ageOfLastSwipeAmount.reset();
    });
}

void TopLevelTrackViewController::swipedBy(float amount)
{
    auto state = m_state;
    double zoom = state ? state->uiZoomLevel() : 0.99;
    if (std::isnan(zoom))
        zoom = 0.99;
    const float gain = float(1.0 - std::min(0.99, zoom)) * kSwipeGain;
    const float scaled = amount * gain;
    m_ballisticsSerializer->serialize([&] {
        if (m_havePreviousSwipeAmount) {
            m_previousSwipeDelta = scaled - m_previousSwipeAmount;
            m_previousSwipeDeltaAverage->add(m_previousSwipeDelta);
        }
        m_previousSwipeAmount = scaled;
        m_havePreviousSwipeAmount = true;
        m_cumulativeSwipeDelta = 0;
        m_ageOfLastSwipeAmount = QDateTime::currentDateTimeUtc();
        QLXLogInArea(kLoggingProjectTrackScrollerBallistics, kQLXLogFlagVerbose, kQLXLogAsync,
                     "Swiped amount %2f, psd: %f (avg: %2f)", double(scaled), double(m_previousSwipeDelta),
                     m_previousSwipeDeltaAverage->average());
    });
    const float base = m_currentScrollerKnobValue;
    std::weak_ptr<TopLevelTrackViewController> weakSelf = weak_from_this();
    runOnMain([weakSelf, value = double(base + scaled)] {
        if (auto self = weakSelf.lock()) {
            self->setScrollerFloatValue(value);
            self->moveVisualizationBasedOnScrollerPosition();
        }
    });
}

void TopLevelTrackViewController::beginBallistics()
{
    cancelSwipeBallisticsOperation();
    bool start = false;
    m_ballisticsSerializer->serialize([&] {
        const double age = m_ageOfLastSwipeAmount
                               ? std::abs(m_ageOfLastSwipeAmount->msecsTo(QDateTime::currentDateTimeUtc())) / 1000.0
                               : 0.0;
        if (age > kBallisticsMaximumAge) {
            QLXLogInArea(kLoggingProjectTrackScrollerBallistics, kQLXLogFlagVerbose, kQLXLogAsync,
                         "Ballistics ignored - swipe age too old");
            return;
        }
        if (m_coasting)
            return;
        m_coasting = true;
        start = true;
        QLXLogInArea(kLoggingProjectTrackScrollerBallistics, kQLXLogFlagVerbose, kQLXLogAsync, "Began ballistics");
    });
    if (!start)
        return;
    // The animator lives on the main thread.
    std::weak_ptr<TopLevelTrackViewController> weakSelf = weak_from_this();
    runOnMain([weakSelf] {
        auto self = weakSelf.lock();
        if (!self || !self->isCoasting())
            return;
        auto target = std::make_shared<TopLevelTrackViewControllerEvents>(weakSelf);
        auto animator = PropertyAnimator::animateTarget(target, "ballisticsAnimation");
        animator->setCompletionSelector("ballisticsAnimationComplete", target);
        self->m_ballisticsTarget = target;
        self->m_ballisticsAnimator = animator;
        animator->startAnimationFrom(0.0f, 1.0f, float(kBallisticsDuration));
    });
}

bool TopLevelTrackViewController::isCoasting() const
{
    bool coasting = false;
    m_ballisticsSerializer->serialize([&] { coasting = m_coasting; });
    return coasting;
}

float TopLevelTrackViewController::previousSwipeAmount() const { return m_previousSwipeAmount; }
float TopLevelTrackViewController::currentScrollerKnobValue() const { return m_currentScrollerKnobValue; }

void TopLevelTrackViewController::ballisticsAnimation(double value)
{
    float knob = 0;
    bool move = false;
    m_ballisticsSerializer->serialize([&] {
        if (!m_havePreviousSwipeAmount || !m_coasting)
            return;
        const float speed = float(m_previousSwipeDeltaAverage->average() * (1.0 - value));
        if (speed == 0)
            return;
        m_cumulativeSwipeDelta += speed;
        knob = m_currentScrollerKnobValue + m_cumulativeSwipeDelta + m_previousSwipeAmount;
        move = true;
        QLXLogInArea(kLoggingProjectTrackScrollerBallistics, kQLXLogFlagVerbose, kQLXLogAsync,
                     "Ballistic %f add %f to %f -> %f", value, double(speed), double(m_cumulativeSwipeDelta),
                     double(knob));
    });
    if (!move)
        return;
    std::weak_ptr<TopLevelTrackViewController> weakSelf = weak_from_this();
    QMetaObject::invokeMethod(
        qApp,
        [weakSelf, knob] {
            auto self = weakSelf.lock();
            // Coasting may have been cancelled meanwhile.
            if (!self || !self->isCoasting())
                return;
            self->setScrollerFloatValue(knob);
            self->moveVisualizationBasedOnScrollerPosition();
        },
        Qt::QueuedConnection);
}

void TopLevelTrackViewController::ballisticsAnimationComplete()
{
    m_ballisticsSerializer->serialize([&] {
        m_cumulativeSwipeDelta = 0;
        m_previousSwipeDelta = 0;
        m_previousSwipeAmount = 0;
        m_havePreviousSwipeAmount = false;
    });
    cancelSwipeBallisticsOperation();
    endSwipe();
    QLXLogInArea(kLoggingProjectTrackScrollerBallistics, kQLXLogFlagVerbose, kQLXLogAsync, "Ballistics completed");
}

void TopLevelTrackViewController::cancelSwipeBallisticsOperation()
{
    bool wasCoasting = false;
    m_ballisticsSerializer->serialize([&] {
        wasCoasting = m_coasting;
        m_coasting = false;
        if (wasCoasting)
            QLXLogInArea(kLoggingProjectTrackScrollerBallistics, kQLXLogFlagVerbose, kQLXLogAsync,
                         "cancelSwipeBallisticsOperation");
    });
    if (!wasCoasting)
        return;
    std::weak_ptr<TopLevelTrackViewController> weakSelf = weak_from_this();
    runOnMain([weakSelf] {
        auto self = weakSelf.lock();
        if (!self || !self->m_ballisticsAnimator)
            return;
        auto animator = std::move(self->m_ballisticsAnimator);
        self->m_ballisticsTarget.reset();
        animator->stopAnimation();
    });
}

void TopLevelTrackViewController::endSwipe()
{
    m_ballisticsSerializer->serialize([&] {
        m_currentScrollerKnobValue = 0;
        m_ageOfLastSwipeAmount.reset();
    });
}

// --- Vertical rows ------------------------------------------------------------------------------

QRectF TopLevelTrackViewController::documentVisibleRect() const
{
    return m_scrollView ? m_scrollView->documentVisibleRect() : QRectF();
}

void TopLevelTrackViewController::setDocumentOffset(double visibleY)
{
    if (m_scrollView)
        m_scrollView->setDocumentOffset(visibleY);
}

int TopLevelTrackViewController::maxTrackCurrentVisible() const
{
    auto view = m_container ? m_container->editsMappingView() : nullptr;
    auto mapping = m_container ? m_container->trackMapping() : nullptr;
    if (!view || !mapping)
        return 0;
    const QRectF visible = documentVisibleRect();
    const int z = view->zOrderOfYPixel(int(visible.y() + visible.height()));
    // The top edge above every row: the highest row shows whole.
    if (z == TrackMapping::trackNotFoundID())
        return view->maxTrackIDThroughView();
    const int y = view->yPixelOfZOrder(z);
    const qint64 h = mapping->preferredHeightOfTrackWithID(z);
    return double(y + h) > visible.y() + visible.height() ? z - 1 : z;
}

int TopLevelTrackViewController::minTrackCurrentVisible() const
{
    auto view = m_container ? m_container->editsMappingView() : nullptr;
    if (!view)
        return 0;
    const QRectF visible = documentVisibleRect();
    const int z = view->zOrderOfYPixel(int(visible.y()));
    // The bottom edge below every row: the lowest row shows whole.
    if (z == TrackMapping::trackNotFoundID())
        return view->minTrackIDThroughView();
    return visible.y() > view->yPixelOfZOrder(z) ? z + 1 : z;
}

bool TopLevelTrackViewController::scrollTrackContentUpAndCreateNewTrackIfNeeded(bool create)
{
    auto view = m_container ? m_container->editsMappingView() : nullptr;
    auto mapping = m_container ? m_container->trackMapping() : nullptr;
    if (!view || !mapping)
        return false;
    const int top = maxTrackCurrentVisible();
    if (top >= mapping->maximumTrackIDWhenGrowing())
        return false;
    if (create && top >= view->maxTrackIDThroughView())
        m_container->insertNewEmptyTrackAtTop();
    return scrollTrackContentToTrack(top + 1);
}

bool TopLevelTrackViewController::scrollTrackContentDownAndCreateNewTrackIfNeeded(bool create)
{
    auto view = m_container ? m_container->editsMappingView() : nullptr;
    auto mapping = m_container ? m_container->trackMapping() : nullptr;
    if (!view || !mapping)
        return false;
    const int bottom = minTrackCurrentVisible();
    if (mapping->minimumTrackIDWhenGrowing() >= bottom)
        return false;
    if (create && view->minTrackIDThroughView() >= bottom)
        m_container->insertNewEmptyTrackAtBottom();
    return scrollTrackContentToTrack(bottom - 1);
}

bool TopLevelTrackViewController::scrollTrackContentToTrack(int trackID)
{
    auto view = m_container ? m_container->editsMappingView() : nullptr;
    auto mapping = m_container ? m_container->trackMapping() : nullptr;
    if (!view || !mapping)
        return false;
    QRectF visible = documentVisibleRect();
    const double y = view->yPixelOfZOrder(trackID);
    const double h = double(mapping->preferredHeightOfTrackWithID(trackID));
    if (visible.y() > y)
        visible.moveTop(y);
    else if (y + h > visible.y() + visible.height())
        visible.moveTop(y + h - visible.height());
    return scrollTrackContentToDocumentBasedRect(visible);
}

bool TopLevelTrackViewController::scrollTrackContentToDocumentBasedRect(const QRectF &rect)
{
    if (!m_scrollLayer)
        return false;
    const QRectF visible = documentVisibleRect();
    double y = visible.y();
    if (rect.y() < y)
        y = rect.y();
    else if (rect.y() + rect.height() > y + visible.height())
        y = rect.y() + rect.height() - visible.height();
    const double before = m_scrollView ? m_scrollView->visibleY() : 0.0;
    // The scroll animates (implicit actions allowed).
    plat::Transaction::begin();
    plat::Transaction::setDisableActions(false);
    setDocumentOffset(y);
    plat::Transaction::commit();
    return m_scrollView && m_scrollView->visibleY() != before;
}

bool TopLevelTrackViewController::scrollTrackContentToPanZoomTrack()
{
    if (!m_container || !m_container->documentLayer())
        return false;
    QRectF visible = documentVisibleRect();
    visible.moveTop(m_container->documentLayer()->bounds().height() - visible.height());
    return scrollTrackContentToDocumentBasedRect(visible);
}

QRectF TopLevelTrackViewController::frameForSegmentInScrollersDocumentView(const SegmentPtr &segment)
{
    QRectF rect;
    std::shared_ptr<plat::Layer> related;
    if (!m_container || !m_container->frameForSegment(segment, &rect, &related) || !related)
        return {};
    auto document = m_container->documentLayer();
    if (!document)
        return {};
    return document->convertRectFromLayer(rect, related.get());
}

// --- Information for range selectors -----------------------------------------------------------

plat::MediaTime TopLevelTrackViewController::snapTimeToTrackViewBoundaries(const plat::MediaTime &time)
{
    auto group = mediaGroup();
    auto state = m_state;
    if (!group || !state)
        return plat::MediaTime::zero();
    return group->snapTimeToSegmentsAroundThisTimeIncludingPlayhead(
        time, state->convertPixelsToProjectTime(kSnappingTolerancePixels), true);
}

plat::MediaTimeRange TopLevelTrackViewController::currentTimeRangeBeingVisualized()
{
    plat::MediaTimeRange range(plat::MediaTime::zero(), plat::MediaTime::zero());
    m_modelSerializer->serialize([&] {
        if (m_state)
            range = m_state->timeRangeBeingVisualized();
    });
    return range;
}

plat::MediaTime TopLevelTrackViewController::currentProjectDuration()
{
    plat::MediaTime duration = plat::MediaTime::zero();
    m_modelSerializer->serialize([&] {
        if (m_mediaGroup)
            duration = m_mediaGroup->durationOfSegments();
    });
    return duration;
}

std::shared_ptr<TimelineMapper> TopLevelTrackViewController::timelineMapper()
{
    std::shared_ptr<TimelineMapper> mapper;
    m_modelSerializer->serialize([&] {
        if (m_state)
            mapper = m_state->timelineMapper();
    });
    return mapper;
}

plat::MediaTimeRange TopLevelTrackViewController::visualizationRange() const
{
    auto state = m_state;
    return state ? state->timeRangeBeingVisualized() : plat::MediaTimeRange::invalid();
}

plat::MediaTimeRange TopLevelTrackViewController::zeroedVisualizationRange()
{
    return plat::MediaTimeRange(plat::MediaTime::zero(), currentTimeRangeBeingVisualized().duration());
}
