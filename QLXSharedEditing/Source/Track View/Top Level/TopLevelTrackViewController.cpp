#include "QLXSharedEditing/Source/Track View/Top Level/TopLevelTrackViewController.h"

#include "QLXSharedEditing/Source/Mapping/TimelineMapper.h"
#include "QLXSharedEditing/Source/Mapping/UserInterfaceState.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueue.h"
#include "QLXSharedEditing/Source/Track View/Playback/PlayheadView.h"
#include "QLXSharedEditing/Source/Track View/Timeline/TimelinesContainerViewController.h"
#include "QLXSharedEditing/Source/Track View/Timeline Trackline/TimelineTrackLine.h"
#include "QLXSharedEditing/Source/Track View/Top Level/TimelineMediaDropDestination.h"
#include "QLXSharedEditing/Source/Track View/Top Level/TopLevelScrollView.h"
#include "QLXSharedEditing/Source/Track View/Top Level/TopLevelTrackViewControllerEvents.h"

#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXShared/Source/Layers/LayerNoAnimation.h"
#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXShared/Source/Utils/MovingAverage.h"
#include "QLXSharedModern/BlackWindow/QLXWindowTheme.h"
#include "QLXSharedModern/BlackWindow/Views/BlackViews.h"
#include "QLXSharedModern/Selection/ScaleAwareLayer.h"

#include "Platform/Layers/LayerHostWidget.h"
#include "Platform/Layers/Transaction.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>
#include <QtWidgets/QVBoxLayout>

namespace {

const QString kNoViewController = QStringLiteral("NoViewController");
const QString kBadSetup = QStringLiteral("BadSetup");
const QString kStateError = QStringLiteral("StateError");
const QString kNoTrimController = QStringLiteral("NoTrimController");
const QString kCantAddTools = QStringLiteral("CantAddTools");
const QString kCantAddSharingTools = QStringLiteral("CantAddSharingTools");

// Pins the subview edge to edge into its container (the container's own
// layout is replaced; an earlier subview stays in the container).
void pinSubview(QWidget *container, QWidget *subview)
{
    delete container->layout();
    auto *layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    subview->setParent(container);
    layout->addWidget(subview);
    subview->show();
}

} // namespace

// --- Creation ------------------------------------------------------------------------------

TopLevelTrackViewController::TopLevelTrackViewController(std::shared_ptr<TimelinesContainerInterface> container,
                                                         SelectionViewControlling::Factory selectors)
    : m_modelSerializer(Serializer::serializerWithQueueName(QStringLiteral("com.qlx.v3.model")))
    , m_container(std::move(container))
    , m_selectorFactory(selectors ? std::move(selectors) : SelectionViewControlling::defaultFactory())
    , m_ballisticsSerializer(Serializer::serializerWithQueueName(QStringLiteral("com.quillobrantex.com.v3.ballistics")))
    , m_previousSwipeDeltaAverage(std::make_unique<MovingAverage>())
{
    m_previousSwipeDeltaAverage->setWindowSize(4);
}

std::shared_ptr<TopLevelTrackViewController> TopLevelTrackViewController::create(
    std::shared_ptr<TimelinesContainerInterface> container, SelectionViewControlling::Factory selectors)
{
    return std::shared_ptr<TopLevelTrackViewController>(
        new TopLevelTrackViewController(std::move(container), std::move(selectors)));
}

TopLevelTrackViewController::~TopLevelTrackViewController()
{
    if (m_registeredOnRedrawQueue)
        RedrawQueue::defaultRedrawQueue()->deregisterObserver(this);
    if (m_state)
        m_state->removeObjectAsObserverOfProperties(this);
    delete m_view.data();
}

QStringList TopLevelTrackViewController::redrawObserverClassNames() const
{
    return {QStringLiteral("TopLevelTrackViewController")};
}

QWidget *TopLevelTrackViewController::view() const { return m_view.data(); }

std::shared_ptr<SelectionViewControlling> TopLevelTrackViewController::trimSelectionController() const
{
    std::lock_guard lock(m_selectorMutex);
    return m_trimSelector;
}

// --- View tree ------------------------------------------------------------------------------

void TopLevelTrackViewController::loadView()
{
    if (m_view)
        return;
    if (!m_container)
        throw plat::Exception(kNoViewController,
                              QStringLiteral("Object %1 doesn't have a valid timelinesViewController. Can't initialize")
                                  .arg(QStringLiteral("TopLevelTrackViewController")));
    m_view = new QWidget();
    m_view->setObjectName(QStringLiteral("TopLevelTrackView"));
    // The host fades the timeline in.
    auto *fade = new QGraphicsOpacityEffect(m_view);
    fade->setOpacity(0.0);
    m_view->setGraphicsEffect(fade);
    // Fully opaque, the effect changes nothing but would make every change
    // repaint the whole view into its picture: it is off until the
    // opacity falls again.
    QObject::connect(fade, &QGraphicsOpacityEffect::opacityChanged, fade,
                     [fade](qreal opacity) { fade->setEnabled(opacity < 1.0); });
    m_events = new TopLevelTrackViewControllerEvents(weak_from_this(), m_view);

    auto *column = new QVBoxLayout(m_view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The ruler's place: filled once the ruler is installed.
    auto *rulerSlot = new QWidget(m_view);
    rulerSlot->setObjectName(QStringLiteral("rulerSlot"));
    auto *rulerLayout = new QVBoxLayout(rulerSlot);
    rulerLayout->setContentsMargins(0, 0, 0, 0);
    rulerSlot->hide();
    column->addWidget(rulerSlot);

    // The track area: one layer tree.
    m_topView = new TopLevelTrackView(m_view);
    m_topView->setController(weak_from_this());
    m_trackHost = m_topView.data();
    m_trackHost->setObjectName(QStringLiteral("trackArea"));
    m_trackHost->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_rootLayer = m_topView->rootLayer();
    m_scrollLayer = plat::Layer::layer();
    m_scrollLayer->setName(QStringLiteral("scroll"));
    m_scrollLayer->setMasksToBounds(true);
    m_rootLayer->addSublayer(m_scrollLayer);
    if (auto document = m_container->documentLayer())
        m_scrollLayer->addSublayer(document);
    m_scrollView = TopLevelScrollView::create(m_trackHost, m_scrollLayer);
    m_scrollView->setController(m_container);
    m_scrollView->awakeFromNib();
    m_topView->setScrollView(m_scrollView);
    if (auto real = std::dynamic_pointer_cast<TimelinesContainerViewController>(m_container))
        m_topView->setActionsContainerLayer(real->actionsContainerLayer());
    m_mediaDrop = std::make_shared<TimelineMediaDropDestination>(weak_from_this());
    m_topView->setDraggingDelegate(m_mediaDrop);
    m_trackHost->installEventFilter(m_events);
    column->addWidget(m_trackHost, 1);

    // The control strip.
    m_lowerControls = new BlackBoxView(m_view);
    m_lowerControls->setObjectName(QStringLiteral("lowerControlsContainer"));
    m_lowerControls->setFixedHeight(33);
    auto *strip = new QHBoxLayout(m_lowerControls);
    strip->setContentsMargins(0, 0, 0, 0);
    m_toolsView = new QWidget(m_lowerControls);
    m_toolsView->setMinimumWidth(200);
    m_toolsView->setFixedHeight(32);
    m_playButton = new QPushButton(m_lowerControls);
    m_playButton->setObjectName(QStringLiteral("playButton"));
    m_playButton->setFixedHeight(26);
    m_playButton->setCheckable(true);
    m_playheadView = new PlayheadView(m_lowerControls);
    m_playheadView->setFixedSize(130, 26);
    m_scroller = new BlackScroller(Qt::Horizontal, m_lowerControls);
    m_scroller->setMinimumWidth(50);
    m_scroller->setFixedHeight(12);
    m_scroller->setRange(0, 10000);
    m_leftZoom = new QPushButton(m_lowerControls);
    m_leftZoom->setObjectName(QStringLiteral("icon_zoom_in"));
    m_leftZoom->setFixedWidth(32);
    m_zoomTool = new QSlider(Qt::Horizontal, m_lowerControls);
    m_zoomTool->setFixedWidth(100);
    m_zoomTool->setRange(0, 1000);
    m_rightZoom = new QPushButton(m_lowerControls);
    m_rightZoom->setObjectName(QStringLiteral("icon_zoom_out"));
    m_rightZoom->setFixedWidth(32);
    m_sharingView = new QWidget(m_lowerControls);
    m_sharingView->setFixedHeight(32);
    strip->addWidget(m_toolsView, 0, Qt::AlignVCenter);
    strip->addWidget(m_playButton, 0, Qt::AlignVCenter);
    strip->addWidget(m_playheadView, 0, Qt::AlignVCenter);
    strip->addWidget(m_scroller, 1, Qt::AlignVCenter);
    strip->addWidget(m_leftZoom, 0, Qt::AlignVCenter);
    strip->addWidget(m_zoomTool, 0, Qt::AlignVCenter);
    strip->addWidget(m_rightZoom, 0, Qt::AlignVCenter);
    strip->addWidget(m_sharingView, 0, Qt::AlignVCenter);
    column->addSpacing(toolsBorderPadding);
    column->addWidget(m_lowerControls);

    std::weak_ptr<TopLevelTrackViewController> weakSelf = weak_from_this();
    QObject::connect(m_scroller, &QScrollBar::actionTriggered, m_events, [weakSelf](int action) {
        auto self = weakSelf.lock();
        if (!self || !self->m_scroller)
            return;
        if (action == QAbstractSlider::SliderPageStepSub)
            self->scrollerMoved(1);
        else if (action == QAbstractSlider::SliderPageStepAdd)
            self->scrollerMoved(3);
        else if (action != QAbstractSlider::SliderNoAction) {
            const int maximum = std::max(1, self->m_scroller->maximum());
            self->m_scrollerValue = double(self->m_scroller->sliderPosition()) / maximum;
            self->scrollerMoved(0);
        }
    });
    QObject::connect(m_leftZoom, &QPushButton::clicked, m_events, [weakSelf] {
        if (auto self = weakSelf.lock())
            self->zoomIn();
    });
    QObject::connect(m_rightZoom, &QPushButton::clicked, m_events, [weakSelf] {
        if (auto self = weakSelf.lock())
            self->zoomOut();
    });
    QObject::connect(m_zoomTool, &QSlider::valueChanged, m_events, [weakSelf](int value) {
        auto self = weakSelf.lock();
        auto state = self ? self->m_state : nullptr;
        if (state)
            state->setUiZoomLevel(value / 1000.0);
    });

    {
        auto selector = m_selectorFactory ? m_selectorFactory(SelectionViewControlling::Kind::Trim, weak_from_this())
                                          : nullptr;
        if (selector) {
            selector->loadView();
            if (QWidget *selectorView = selector->view()) {
                selectorView->setParent(m_view);
                selectorView->raise();
                selectorView->show();
            }
        }
        std::lock_guard lock(m_selectorMutex);
        m_trimSelector = selector;
    }
    m_container->setSegmentDelegate(weak_from_this());
    showTrimHandles();
    layoutTrackArea();
}

void TopLevelTrackViewController::createPlacementConstraintsOn()
{
    if (!m_view)
        loadView();
    layoutTrackArea();
}

// The tracks sit w in from the sides, h below the top and h + 3 above the
// strip; the selector spans them with its handles around.
void TopLevelTrackViewController::layoutTrackArea()
{
    if (!m_trackHost || !m_scrollLayer)
        return;
    auto selector = trimSelectionController();
    const int w = selector ? selector->dragHandleWidth() : 0;
    const int h = selector ? selector->dragHandleBorderHeight() : 0;
    const QSizeF size = m_trackHost->size();
    plat::Transaction::begin();
    plat::Transaction::setDisableActions(true);
    m_rootLayer->setFrame(QRectF(QPointF(0, 0), size));
    const QRectF tracks(w, h + toolsBorderPadding, std::max(0.0, size.width() - 2 * w),
                        std::max(0.0, size.height() - 2 * h - toolsBorderPadding));
    m_scrollLayer->setFrame(tracks);
    plat::Transaction::commit();
    if (m_scrollView)
        m_scrollView->updateConstraints();
    if (selector && selector->view() && m_view) {
        const QPoint origin = m_trackHost->mapTo(m_view.data(), QPoint(0, 0));
        selector->view()->setGeometry(origin.x(), origin.y(), int(size.width()), int(size.height()));
    }
    placeContextSelectors();
    if (m_container)
        m_container->updateUIStateWithViewWidthAndFireHandlerIfRequired();
    movePlayheadLayerIntoPosition();
}

void TopLevelTrackViewController::invalidateIntrinsicContentSizeOnTrackAndSelection()
{
    if (m_view) {
        m_view->updateGeometry();
        if (m_view->layout())
            m_view->layout()->activate();
    }
    layoutTrackArea();
}

void TopLevelTrackViewController::setToolsSubview(QWidget *view)
{
    if (!view)
        throw plat::Exception(kCantAddTools, QStringLiteral("Must add a non-nil view as the tool subview"));
    if (!m_toolsView)
        return;
    pinSubview(m_toolsView, view);
    m_toolsSubview = view;
}

void TopLevelTrackViewController::setSharingSubview(QWidget *view)
{
    if (!view)
        throw plat::Exception(kCantAddSharingTools,
                              QStringLiteral("Must add a non-nil view as the sharing tool subview"));
    if (!m_sharingView)
        return;
    pinSubview(m_sharingView, view);
    m_sharingSubview = view;
}

// --- Binding ---------------------------------------------------------------------------------

void TopLevelTrackViewController::setTrimFeedback(const std::shared_ptr<SelectionViewFeedback> &feedback)
{
    auto selector = trimSelectionController();
    if (feedback && !selector)
        throw plat::Exception(
            kNoTrimController,
            QStringLiteral("Can't set delegate on trim controller - the trim controller hasnt been created yet"));
    if (selector) {
        selector->setDelegate(feedback);
        selector->setEventDelegate(feedback);
    }
    if (m_topView)
        m_topView->setEventNotification(feedback);
    m_trimFeedback = feedback;
}

void TopLevelTrackViewController::setMillionsOfDelegates(
    const std::shared_ptr<SegmentDoubleClickNotification> &doubleClicks,
    const std::shared_ptr<TrackTrimmingNotifications> &trims,
    const std::shared_ptr<AudioReconstructionNotificationDelegate> &audioGrouping)
{
    if (!m_topView)
        return;
    if (doubleClicks)
        m_topView->setSegmentDoubleClickNotification(doubleClicks);
    if (trims)
        m_topView->setTrackTrimNotifications(trims);
    if (audioGrouping)
        m_topView->setAudioGroupingDelegate(audioGrouping);
}

void TopLevelTrackViewController::clearMillionsOfDelegates()
{
    if (!m_topView)
        return;
    m_topView->setSegmentDoubleClickNotification({});
    m_topView->setTrackTrimNotifications({});
    m_topView->setAudioGroupingDelegate({});
}

void TopLevelTrackViewController::setCustomRightClickContextMenu(QMenu *menu)
{
    if (m_topView)
        m_topView->setCustomRightClickContextMenu(menu);
}

void TopLevelTrackViewController::addToContextMenu(const QVariantMap &options,
                                                   const std::function<QAction *(const QVariantMap &)> &handler)
{
    if (m_topView)
        m_topView->addToContextMenu(options, handler);
}

void TopLevelTrackViewController::showRightClickContextMenuAtPoint(QPointF pointInWindow)
{
    if (m_topView)
        m_topView->showRightClickContextMenuAtPoint(pointInWindow);
}

void TopLevelTrackViewController::flagsChanged(const QInputEvent *event)
{
    if (m_topView)
        m_topView->processEventAsThoughtItsADrag(event);
}

void TopLevelTrackViewController::zoomIn()
{
    std::shared_ptr<UserInterfaceState> state;
    m_modelSerializer->serialize([&] { state = m_state; });
    if (state)
        state->setUiZoomLevel(std::min(1.0, state->uiZoomLevel() + kZoomButtonStep), 2);
}

void TopLevelTrackViewController::zoomOut()
{
    std::shared_ptr<UserInterfaceState> state;
    m_modelSerializer->serialize([&] { state = m_state; });
    if (state)
        state->setUiZoomLevel(std::max(0.0, state->uiZoomLevel() - kZoomButtonStep), 2);
}

void TopLevelTrackViewController::setScrubbingNotification(const std::weak_ptr<ScrubbingActionNotification> &receiver)
{
    m_scrubbing = receiver;
}

void TopLevelTrackViewController::setContextActionNotification(
    const std::weak_ptr<ContextActionNotifications> &receiver)
{
    m_contextActionNotification = receiver;
}

void TopLevelTrackViewController::setMediaGroup(const std::shared_ptr<GroupSegment> &group,
                                                const std::shared_ptr<UserInterfaceState> &state,
                                                QWidget *primaryWindow, std::function<void()> firstTimeShowHandler)
{
    m_primaryWindow = primaryWindow;
    setUserInterfaceState(state);
    setMediaGroup(group);
    m_container->setHandlerWhenViewShownForFirstTime(std::move(firstTimeShowHandler));
    if (state && state->scrollingManager())
        state->scrollingManager()->setTrackViewController(weak_from_this());
    m_container->updateUIStateWithViewWidthAndFireHandlerIfRequired();
}

void TopLevelTrackViewController::setUserInterfaceState(const std::shared_ptr<UserInterfaceState> &state)
{
    bool changed = false;
    m_modelSerializer->serialize([&] {
        if (m_state == state)
            return;
        changed = true;
        if (m_state)
            m_state->removeObjectAsObserverOfProperties(this);
        m_state = state;
        if (state) {
            std::weak_ptr<TopLevelTrackViewController> weakSelf = weak_from_this();
            state->addObjectAsObserverOfProperties(this, [weakSelf](const plat::KeyValueChange &change) {
                if (auto self = weakSelf.lock())
                    self->observeStateChange(change);
            });
        }
    });
    if (changed && m_playheadView)
        m_playheadView->setUiState(state);
}

void TopLevelTrackViewController::setMediaGroup(const std::shared_ptr<GroupSegment> &group)
{
    bool changed = false;
    bool nilGroup = false;
    std::shared_ptr<UserInterfaceState> state;
    m_modelSerializer->serialize([&] {
        if (m_mediaGroup == group)
            return;
        state = m_state;
        // A group needs the state first; a refused group is not kept (a nil
        // group needs no state).
        if (group && !state)
            return;
        changed = true;
        m_mediaGroup = group;
        nilGroup = !group;
    });
    if (group && !state && mediaGroup() != group)
        throw plat::Exception(kBadSetup,
                              QStringLiteral("Cannot setup owningGroup - please set a userInterfaceState first"));
    if (!changed)
        return;
    auto project = std::dynamic_pointer_cast<Project>(group);
    if (m_playheadView) {
        if (project)
            m_playheadView->setProjectFPS(project->encodingFrameDuration());
        else if (group)
            // A frame duration, not a rate: one frame at the group's rate.
            m_playheadView->setProjectFPS(plat::MediaTime::makeWithSeconds(1.0 / group->fps(), 1000));
    }
    m_container->setUserInterfaceState(state);
    m_container->setMediaGroup(group);
    m_resolutionToken.cancel();
    if (nilGroup) {
        if (m_indicatorLayer) {
            m_indicatorLayer->removeFromSuperlayer();
            m_indicatorLayer.reset();
        }
        if (m_playheadLayer) {
            m_playheadLayer->removeFromSuperlayer();
            m_playheadLayer.reset();
        }
        return;
    }
    if (auto container = std::dynamic_pointer_cast<TimelinesContainerViewController>(m_container))
        container->setTopLevelController(weak_from_this());
    m_timelineController = TimelineTrackLineController::initWithTopLevelViewController(weak_from_this());
    auto mapper = state->timelineMapper();
    if (!mapper)
        throw plat::Exception(kStateError, QStringLiteral("TimelineMapper is nil - invalid"));
    m_timelineController->setTimelineMapper(mapper);
    m_timelineController->setTimeRangeToVisualize(state->timeRangeBeingVisualized());
    if (project) {
        std::weak_ptr<TopLevelTrackViewController> weakSelf = weak_from_this();
        m_resolutionToken = project->observe(QStringLiteral("resolutionInProgress"), plat::ObservingOption::New,
                                             [weakSelf](const plat::KeyValueChange &) {
                                                 Serializer::dispatchOnMainIfRequired([weakSelf] {
                                                     if (auto self = weakSelf.lock())
                                                         self->showOrHideTrimHandles();
                                                 });
                                             });
    }
    // The ruler goes above the tracks a second later.
    std::weak_ptr<TopLevelTrackViewController> weakSelf = weak_from_this();
    std::weak_ptr<TimelineTrackLineController> weakRuler = m_timelineController;
    Serializer::asyncDelayedOnMainAfter(1.0f, [weakSelf, weakRuler] {
        auto self = weakSelf.lock();
        auto ruler = weakRuler.lock();
        if (!self || !ruler || self->m_timelineController != ruler || !self->m_view || !ruler->view())
            return;
        auto *slot = self->m_view->findChild<QWidget *>(QStringLiteral("rulerSlot"));
        if (!slot)
            return;
        if (self->m_ruler && self->m_ruler != ruler->view())
            self->m_ruler->deleteLater();
        self->m_ruler = ruler->view();
        auto selector = self->trimSelectionController();
        const int w = selector ? selector->dragHandleWidth() : 0;
        slot->layout()->setContentsMargins(w, 0, w, 0);
        slot->layout()->addWidget(ruler->view());
        ruler->view()->updateStepDuration();
        slot->show();
    });

    // New layers take their looks at once.
    LayerNoAnimation::beginNoAnimation();
    m_indicatorLayer = ScaleAwareLayer::create();
    m_indicatorLayer->setName(QStringLiteral("split"));
    m_indicatorLayer->setDelegate(weak_from_this());
    m_indicatorLayer->setZPosition(21);
    m_indicatorLayer->setNeedsDisplayOnBoundsChange(true);

    if (m_playheadLayer)
        m_playheadLayer->removeFromSuperlayer();
    m_playheadLayer = ScaleAwareLayer::create();
    m_playheadLayer->setName(QStringLiteral("playhead"));
    m_playheadLayer->setDelegate(weak_from_this());
    m_playheadLayer->setZPosition(21);
    m_playheadLayer->setNeedsDisplayOnBoundsChange(true);
    if (m_scrollLayer)
        m_scrollLayer->addSublayer(m_playheadLayer);
    LayerNoAnimation::endNoAnimation();
    movePlayheadLayerIntoPosition();
}

std::shared_ptr<GroupSegment> TopLevelTrackViewController::mediaGroup() const
{
    std::shared_ptr<GroupSegment> group;
    m_modelSerializer->serialize([&] { group = m_mediaGroup; });
    return group;
}

std::shared_ptr<Project> TopLevelTrackViewController::project() const
{
    return std::dynamic_pointer_cast<Project>(mediaGroup());
}

std::shared_ptr<UserInterfaceState> TopLevelTrackViewController::userInterfaceState() const
{
    std::shared_ptr<UserInterfaceState> state;
    m_modelSerializer->serialize([&] { state = m_state; });
    if (!state && !m_cleanedUp.load())
        throw plat::Exception(kStateError,
                              QStringLiteral("Call to get userInterfaceState, after cleanup. Can't be done, "
                                             "it's nil - indicates potentially bad cleanup"));
    return state;
}

void TopLevelTrackViewController::initializeDefaultState()
{
    auto state = userInterfaceState();
    state->setVisualizationRangeToSensibleDefault();
    state->setUiZoomLevel(state->uiZoomLevel(), 0);
    m_container->initializeDefaultState();
    invalidateIntrinsicContentSizeOnTrackAndSelection();
    if (!m_registeredOnRedrawQueue) {
        RedrawQueue::defaultRedrawQueue()->registerObserver(shared_from_this(), kRedrawAll, 0);
        m_registeredOnRedrawQueue = true;
    }
}

void TopLevelTrackViewController::cleanUp()
{
    if (m_topView)
        m_topView->cleanUp();
    clearMillionsOfDelegates();
    if (m_topView) {
        m_topView->setEventNotification({});
        m_topView->setDraggingDelegate({});
    }
    m_trimFeedback.reset();
    m_contextActionNotification.reset();
    m_scrubbing.reset();
    std::shared_ptr<SelectionViewControlling> selector;
    {
        std::lock_guard lock(m_selectorMutex);
        selector = std::move(m_trimSelector);
    }
    if (selector)
        selector->cleanUp();
    RedrawQueue::defaultRedrawQueue()->deregisterObserver(this);
    m_registeredOnRedrawQueue = false;
    m_resolutionToken.cancel();
    cancelSwipeBallisticsOperation();
    m_container->cleanUp();
    if (m_scrollView)
        m_scrollView->cleanUp();
    m_timelineController.reset();
    if (m_indicatorLayer) {
        m_indicatorLayer->removeFromSuperlayer();
        m_indicatorLayer->setDelegate({});
        m_indicatorLayer.reset();
    }
    if (m_playheadLayer) {
        m_playheadLayer->setDelegate({});
        m_playheadLayer.reset();
    }
    m_modelSerializer->serialize([&] { m_cleanedUp = true; });
    setMediaGroup(nullptr);
    setUserInterfaceState(nullptr);
    if (m_view)
        m_view->setParent(nullptr);
}

// --- Redraws and state changes ---------------------------------------------------------------

void TopLevelTrackViewController::queueReason(RedrawFlags flags, const char *method, int line)
{
    RedrawQueue::defaultRedrawQueue()->queueRedrawNotificationWithReason(
        RedrawReason::reasonWithFlags(flags, method, __FILE__, line));
}

void TopLevelTrackViewController::redrawQueueNotification(const RedrawReasonPtr &reason)
{
    if (!reason)
        return;
    const bool refreshScroller = reason->representsTrackRelayoutDueToHeightChange()
                                 || reason->hasAnyFlags(kRedrawTimelineScaled | kRedrawDraggingCompleted
                                                        | kRedrawTimelineMoved);
    std::shared_ptr<UserInterfaceState> state;
    m_modelSerializer->serialize([&] { state = m_state; });
    std::weak_ptr<TopLevelTrackViewController> weakSelf = weak_from_this();
    QMetaObject::invokeMethod(
        qApp,
        [weakSelf, reason, state, refreshScroller] {
            auto self = weakSelf.lock();
            if (!self || self->m_cleanedUp.load())
                return;
            if (reason->hasAnyFlags(kRedrawTimelineMoved | kRedrawTimelineScaled | kRedrawTimelineDurationChanged)
                && self->m_timelineController && state)
                self->m_timelineController->setTimeRangeToVisualize(state->timeRangeBeingVisualized(), reason);
            if (reason->hasFlags(kRedrawTimelineDurationChanged) && self->m_state) {
                QLXLogInArea(kLoggingUIState, kQLXLogFlagInfo, kQLXLogAsync, "Recomputing zoom level because: %@",
                             reason->description());
                self->m_state->recomputeUIZoomLevelBasedOnProjectDurationAndVisualizedRange();
            }
            if (refreshScroller) {
                self->moveScrollBarBasedOnVisualizedRange();
                self->showOrHideTrimHandles();
            }
            const bool splitMode = state && state->uiMode() == 5;
            const RedrawFlags moving = splitMode
                                           ? kRedrawTimelineMoved
                                           : (kRedrawTimelineMoved | kRedrawTimelineScaled | kRedrawPlayheadMoved);
            if (reason->hasAnyFlags(moving))
                self->movePlayheadLayerIntoPosition(reason);
        },
        Qt::QueuedConnection);
}

void TopLevelTrackViewController::observeStateChange(const plat::KeyValueChange &change)
{
    if (change.isPrior)
        return;
    const QString &key = change.keyPath;
    std::weak_ptr<TopLevelTrackViewController> weakSelf = weak_from_this();
    if (key == kTimeRangeBeingVisualized || key == kTimeRangeBeingVisualizedAnimated) {
        const bool differs = !change.oldValue.isValid() || !change.newValue.isValid()
                             || change.oldValue.value<plat::MediaTimeRange>()
                                    != change.newValue.value<plat::MediaTimeRange>();
        Serializer::dispatchOnMainIfRequired([weakSelf, differs] {
            auto self = weakSelf.lock();
            if (!self || self->m_cleanedUp.load())
                return;
            auto state = self->m_state;
            auto mapper = state ? state->timelineMapper() : nullptr;
            if (differs && mapper && mapper->isInValidState()) {
                const double value = mapper->scrollerValueForVisualizationRange(state->timeRangeBeingVisualized());
                if (value != self->m_scrollerValue)
                    self->setScrollerFloatValue(value);
            }
            self->updateKnobProportionFromModel();
            if (self->m_rippleSelector)
                self->setRippleDeleteRangeSelection(self->lastRippleDeleteRange());
            if (self->m_exportSelector)
                self->setExportRangeSelection(self->lastExportRange());
        });
    } else if (key == UserInterfaceState::kIsPlayingKey) {
        QMetaObject::invokeMethod(
            qApp,
            [weakSelf] {
                auto self = weakSelf.lock();
                if (self && self->m_playButton && self->m_state)
                    self->m_playButton->setChecked(self->m_state->isPlaying());
            },
            Qt::QueuedConnection);
    } else if (key == UserInterfaceState::kUiModeKey) {
        // Pointer state and layers belong to the main thread.
        Serializer::dispatchOnMainIfRequired([weakSelf] {
            if (auto self = weakSelf.lock())
                self->uiModeChanged();
        });
    } else if (key == UserInterfaceState::kUiZoomLevelKey) {
        Serializer::dispatchOnMainIfRequired([weakSelf] {
            if (auto self = weakSelf.lock())
                self->updateKnobProportionFromModel();
        });
    }
}

void TopLevelTrackViewController::redrawEntireTimeline() { queueReason(kRedrawRelayoutTracks, __func__, __LINE__); }

void TopLevelTrackViewController::windowHasResized()
{
    queueReason(kRedrawRelayoutTracks | kRedrawPlayheadMoved | kRedrawTimelineScaled, __func__, __LINE__);
}

void TopLevelTrackViewController::scrollerStyleChanged()
{
    invalidateIntrinsicContentSizeOnTrackAndSelection();
    queueReason(kRedrawRelayoutTracks | kRedrawPlayheadMoved, __func__, __LINE__);
}

void TopLevelTrackViewController::makeTimelineFirstResponder()
{
    if (m_trackHost)
        m_trackHost->setFocus(Qt::OtherFocusReason);
}

QRectF TopLevelTrackViewController::segmentsViewRelativeToTopLevelTrackView() const
{
    if (!m_trackHost || !m_scrollLayer || !m_view)
        return {};
    const QRectF frame = m_scrollLayer->frame();
    const QPointF topLeft = m_trackHost->widgetPointFromLayerPoint(QPointF(0, frame.height()), m_scrollLayer.get());
    return QRectF(m_trackHost->mapTo(m_view.data(), topLeft.toPoint()), frame.size());
}

QRectF TopLevelTrackViewController::areaOfTrackViewInWindowCoords() const
{
    if (!m_trackHost || !m_scrollLayer)
        return {};
    const QRectF frame = m_scrollLayer->frame();
    const QPointF topLeft = m_trackHost->widgetPointFromLayerPoint(QPointF(0, frame.height()), m_scrollLayer.get());
    return QRectF(m_trackHost->mapTo(m_trackHost->window(), topLeft.toPoint()), frame.size());
}

QRectF TopLevelTrackViewController::selectionViewFrameInScreenCoords() const
{
    auto selector = trimSelectionController();
    QWidget *selectorView = selector ? selector->view() : nullptr;
    if (!selectorView || !selectorView->window())
        return {};
    return QRectF(selectorView->mapToGlobal(QPoint(0, 0)), selectorView->size());
}

void TopLevelTrackViewController::setSegmentsToScrollTo(SegmentList segments)
{
    m_segmentsToScrollTo = std::move(segments);
}

void TopLevelTrackViewController::constructSegmentLayersFor(
    const SegmentList &segments, const std::shared_ptr<plat::Layer> &insertInto,
    const std::function<void(const std::shared_ptr<plat::Layer> &)> &handler)
{
    m_container->constructSegmentLayersFor(segments, insertInto, handler);
}

void TopLevelTrackViewController::trackGroupSegmentLayerAdded(TrackGroupingController &, const SegmentPtr &,
                                                              const QRectF &, QWidget *)
{
    std::shared_ptr<UserInterfaceState> state;
    m_modelSerializer->serialize([&] { state = m_state; });
    if (state && state->scrollingManager())
        state->scrollingManager()->selectAnyWaitingSegments();
}

void TopLevelTrackViewController::trackGroupSynchronizedLayers(TrackGroupingController &)
{
    if (m_segmentsToScrollTo.empty())
        return;
    auto project = this->project();
    auto state = project ? project->uiState() : nullptr;
    if (state && state->scrollingManager())
        state->scrollingManager()->scrollImmediatelyToSegments(m_segmentsToScrollTo);
    m_segmentsToScrollTo.clear();
}

int TopLevelTrackViewController::timelineUiMode() const
{
    auto state = m_state;
    return state ? state->uiMode() : 0;
}

void TopLevelTrackViewController::bladeClickFromRuler(const QPointF &globalPosition)
{
    if (!m_trackHost || !m_container)
        return;
    const QPointF point = containerPointFromHostPoint(m_trackHost->mapFromGlobal(globalPosition));
    m_container->mouseDown(point);
    m_container->mouseUp();
}

// --- Qt events -------------------------------------------------------------------------------

TopLevelTrackViewControllerEvents::TopLevelTrackViewControllerEvents(
    std::weak_ptr<TopLevelTrackViewController> controller, QObject *parent)
    : QObject(parent)
    , m_controller(std::move(controller))
{}

void TopLevelTrackViewControllerEvents::ballisticsAnimation(QVariant value)
{
    if (auto controller = m_controller.lock())
        controller->ballisticsAnimation(value.toDouble());
}

void TopLevelTrackViewControllerEvents::ballisticsAnimationComplete()
{
    if (auto controller = m_controller.lock())
        controller->ballisticsAnimationComplete();
}

bool TopLevelTrackViewControllerEvents::eventFilter(QObject *watched, QEvent *event)
{
    auto controller = m_controller.lock();
    if (controller && watched == controller->trackHostView()) {
        if (event->type() == QEvent::Resize)
            controller->invalidateIntrinsicContentSizeOnTrackAndSelection();
        else if (event->type() == QEvent::MouseMove && controller->splitModeTracking())
            controller->mouseMoved(static_cast<QMouseEvent *>(event));
    }
    return QObject::eventFilter(watched, event);
}
