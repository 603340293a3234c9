// The timeline view's creation, swipes and pinches, drag hint, context menu
// and drops.
#include "QLXSharedEditing/Source/Track View/Top Level/TopLevelTrackView.h"

#include "QLXSharedEditing/Source/Mapping/TimelineMapper.h"
#include "QLXSharedEditing/Source/Mapping/UserInterfaceState.h"
#include "QLXSharedEditing/Source/Model/GroupSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawScheduler.h"
#include "QLXSharedEditing/Source/Track View/Timeline/TimelinesContainerViewController.h"
#include "QLXSharedEditing/Source/Track View/Top Level/TopLevelScrollView.h"
#include "QLXSharedEditing/Source/Track View/Top Level/TopLevelTrackViewController.h"

#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXShared/Source/Layers/LayerNoAnimation.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXSharedModern/BlackWindow/BlackWindow.h"
#include "QLXSharedModern/BlackWindow/QLXWindowTheme.h"
#include "QLXSharedModern/UI/MenuChecker.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Layers/Layer.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMimeData>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QNativeGestureEvent>
#include <QtGui/QPainter>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The swipe phases, as bits.
constexpr int kPhaseNone = 0;
constexpr int kPhaseBegan = 1;
constexpr int kPhaseChanged = 4;
constexpr int kPhaseEnded = 8;

constexpr double kMenuFontSize = 11.0;

QColor firstColourOf(const QBrush &brush)
{
    if (const QGradient *gradient = brush.gradient(); gradient && !gradient->stops().isEmpty())
        return gradient->stops().first().second;
    return brush.color();
}

} // namespace

// The tracked swipe (gesture queue).
struct TopLevelTrackView::SwipeState
{
    std::shared_ptr<std::atomic<bool>> cancel;
    bool endReached = false;
    bool ballisticsStarted = false;
    // Main thread: the swipe whose wheel events arrive now, their sum and
    // the axis its first movement chose (0 not yet, 1 horizontal, 2 vertical).
    std::shared_ptr<std::atomic<bool>> tracked;
    double accumulated = 0;
    int axis = 0;
};

TimelineDraggingDestination::~TimelineDraggingDestination() = default;
Qt::DropAction TimelineDraggingDestination::draggingEntered(const QMimeData &, QPointF) { return Qt::IgnoreAction; }
Qt::DropAction TimelineDraggingDestination::draggingUpdated(const QMimeData &, QPointF) { return Qt::IgnoreAction; }
void TimelineDraggingDestination::draggingExited() {}
bool TimelineDraggingDestination::prepareForDragOperation(const QMimeData &, QPointF) { return false; }
bool TimelineDraggingDestination::performDragOperation(const QMimeData &, QPointF) { return false; }
void TimelineDraggingDestination::concludeDragOperation(const QMimeData &, QPointF) {}

// --- Creation ---------------------------------------------------------------------------------

TopLevelTrackView::TopLevelTrackView(QWidget *parent)
    : plat::LayerHostWidget(parent)
    , m_gestureSerializer(Serializer::serializerWithQueueName(kGestureQueueLabel))
    , m_swipe(std::make_unique<SwipeState>())
    , m_hideGeneration(std::make_shared<int>(0))
{
    // A new layer takes its looks at once.
    LayerNoAnimation::beginNoAnimation();
    auto root = plat::Layer::layer();
    root->setName(QStringLiteral("toolTipTarget"));
    root->setMasksToBounds(false);
    root->setCornerRadius(5.0);
    root->setBackgroundColor(QLXWindowTheme::theme()->trackEditorBackgroundColor());
    LayerNoAnimation::endNoAnimation();
    setRootLayer(root);
    // A scroll moves the picture and draws only the uncovered band and what
    // did not move with it.
    setKeepsPicture(true);
    plat::UserDefaults::standardUserDefaults().registerDefaults(
        {{kSegmentTrackDragPopoverHintsRemaining, 5}, {kShowSegmentDragPopover, true}});
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setContextMenuPolicy(Qt::PreventContextMenu);
}

TopLevelTrackView::~TopLevelTrackView()
{
    ++*m_hideGeneration;
    delete m_dragHintPopover.data();
    if (m_dragManager && m_dragManager->isDragging())
        m_dragManager->dragEnded(false);
}

bool TopLevelTrackView::event(QEvent *event)
{
    if (event->type() == QEvent::NativeGesture && handleAppEvent(event))
        return true;
    return plat::LayerHostWidget::event(event);
}

bool TopLevelTrackView::handleAppEvent(QEvent *event)
{
    if (!event || event->type() != QEvent::NativeGesture)
        return false;
    auto *gesture = static_cast<QNativeGestureEvent *>(event);
    if (gesture->gestureType() != Qt::ZoomNativeGesture)
        return false;
    magnify(gesture->value(), gesture->globalPosition());
    event->accept();
    return true;
}

// --- Swipes ---------------------------------------------------------------------------------------

void TopLevelTrackView::wheelEvent(QWheelEvent *event)
{
    event->accept();
    scrollWheel(event);
}

void TopLevelTrackView::resetSwipeVars()
{
    if (m_swipe->cancel) {
        m_swipe->cancel->store(true);
        m_swipe->cancel.reset();
    }
    m_swipe->ballisticsStarted = false;
    m_swipe->endReached = false;
}

void TopLevelTrackView::scrollWheel(QWheelEvent *event)
{
    auto controller = this->controller();
    const Qt::ScrollPhase phase = event->phase();
    QPointF delta = event->pixelDelta();
    if (delta.isNull())
        delta = QPointF(event->angleDelta()) / 8.0 * 2.0;

    if (phase == Qt::ScrollBegin) {
        // A new swipe: the old one's tracking and coasting end first.
        m_gestureSerializer->serialize([&] {
            if (m_swipe->cancel && !m_swipe->cancel->load() && controller) {
                controller->cancelSwipeBallisticsOperation();
                controller->endSwipe();
            }
            resetSwipeVars();
            if (controller)
                controller->startSwipe();
        });
        auto flag = std::make_shared<std::atomic<bool>>(false);
        m_swipe->tracked = flag;
        m_swipe->accumulated = 0;
        m_swipe->axis = 0;
        m_gestureSerializer->serialize([&] {
            if (!m_swipe->cancel)
                m_swipe->cancel = flag;
        });
        return;
    }
    if (phase == Qt::ScrollMomentum)
        return; // the timeline coasts by itself
    // Which way the gesture (or a plain wheel step) goes.
    int axis = m_swipe->tracked ? m_swipe->axis : 0;
    if (axis == 0 && !delta.isNull())
        axis = std::abs(delta.x()) > std::abs(delta.y()) ? 1 : 2;
    if (m_swipe->tracked && m_swipe->axis == 0 && axis == 2) {
        // The gesture turned out vertical: the tracks scroll, no swipe.
        auto flag = m_swipe->tracked;
        m_gestureSerializer->serialize([&] {
            if (m_swipe->cancel == flag) {
                resetSwipeVars();
                if (controller)
                    controller->endSwipe();
            }
        });
        flag->store(true);
    }
    if (m_swipe->tracked)
        m_swipe->axis = axis;

    if (axis == 2 || (axis == 0 && !m_swipe->tracked)) {
        if (auto scrollView = m_scrollView.lock(); scrollView && axis == 2)
            scrollView->scrollWheel(*event);
        if (phase == Qt::ScrollEnd)
            m_swipe->tracked.reset();
        return;
    }
    if (!m_swipe->tracked)
        return; // a horizontal step outside a swipe
    auto flag = m_swipe->tracked;
    if (phase == Qt::ScrollEnd || phase == Qt::NoScrollPhase) {
        swipeHandler(flag, float(std::clamp(m_swipe->accumulated / std::max(1, width()), -1.0, 1.0)),
                     phase == Qt::ScrollEnd ? kPhaseEnded : kPhaseNone);
        m_swipe->tracked.reset();
        return;
    }
    m_swipe->accumulated += delta.x();
    swipeHandler(flag, float(std::clamp(m_swipe->accumulated / std::max(1, width()), -1.0, 1.0)), kPhaseChanged);
}

void TopLevelTrackView::swipeHandler(const std::shared_ptr<std::atomic<bool>> &cancel, float amount, int phase)
{
    auto controller = this->controller();
    m_gestureSerializer->serialize([&] {
        if (cancel->load())
            return; // stops the old swipe's tracking only
        if (phase == kPhaseEnded || phase == kPhaseNone)
            m_swipe->endReached = true;
        else if (phase == kPhaseChanged && controller)
            controller->swipedBy(amount);
        if (m_swipe->endReached && !m_swipe->ballisticsStarted) {
            if (controller)
                controller->beginBallistics();
            m_swipe->ballisticsStarted = true;
        }
    });
}

bool TopLevelTrackView::amTrackingHoritonzalScrollEvents() const
{
    bool tracking = false;
    m_gestureSerializer->serialize([&] { tracking = m_swipe->cancel && !m_swipe->cancel->load(); });
    return tracking;
}

bool TopLevelTrackView::swipeEndReached() const
{
    bool reached = false;
    m_gestureSerializer->serialize([&] { reached = m_swipe->endReached; });
    return reached;
}

bool TopLevelTrackView::swipeBallisticsStarted() const
{
    bool started = false;
    m_gestureSerializer->serialize([&] { started = m_swipe->ballisticsStarted; });
    return started;
}

QString TopLevelTrackView::describePhase(int phaseBits)
{
    static const std::pair<int, const char *> names[] = {{kPhaseBegan, "began"},
                                                         {2, "stationary"},
                                                         {kPhaseChanged, "changed"},
                                                         {kPhaseEnded, "ended"},
                                                         {16, "cancelled"}};
    QStringList parts;
    for (const auto &[bit, name] : names)
        if (phaseBits & bit)
            parts << QString::fromLatin1(name);
    return parts.isEmpty() ? QStringLiteral("none") : parts.join(QStringLiteral(", "));
}

// --- Pinch ------------------------------------------------------------------------------------------

// Zooms by a fifth of the magnification around the pointer (its x in the
// timeline: the scroll area's left edge is pixel 0).
void TopLevelTrackView::magnify(double magnification, QPointF globalPointer)
{
    auto controller = this->controller();
    const QPointF widgetPoint = mapFromGlobal(globalPointer);
    QPointF point = widgetPoint;
    if (auto scroll = controller ? controller->viewShowingAllTracks() : nullptr)
        point = layerPointFromWidgetPoint(widgetPoint, scroll.get());
    auto state = controller && !controller->cleanedUp() ? controller->userInterfaceState() : nullptr;
    m_gestureSerializer->serialize([&] {
        if (controller)
            controller->cancelSwipeBallisticsOperation();
        resetSwipeVars();
        if (state)
            state->magnifyUIZoomBy(float(magnification * kMagnificationGain), point);
    });
}

// --- Drag hint --------------------------------------------------------------------------------------

void TopLevelTrackView::buildDragHintPopover()
{
    auto *popover = new QFrame(this, Qt::ToolTip | Qt::FramelessWindowHint);
    popover->setObjectName(QStringLiteral("dragHintPopover"));
    auto *layout = new QVBoxLayout(popover);
    layout->setContentsMargins(12, 8, 12, 8);
    auto *message = new QLabel(
        QCoreApplication::translate("TopLevelTrackView", "Drag segments up or down to move them to another track."),
        popover);
    message->setObjectName(QStringLiteral("dragHintMessage"));
    m_dragHintText = new QLabel(popover);
    m_dragHintText->setObjectName(QStringLiteral("dragHintRemaining"));
    layout->addWidget(message);
    layout->addWidget(m_dragHintText);
    BlackWindow::convertControlsToDarkHUD(popover);
    auto theme = QLXWindowTheme::theme();
    QColor background;
    QColor border;
    if (QLXWindowTheme::disabled()) {
        background = QApplication::palette().color(QPalette::Window);
        border = QApplication::palette().color(QPalette::WindowText);
    } else {
        background = firstColourOf(theme->windowBackgroundGradientFillAsColor());
        border = theme->indentLight();
    }
    popover->setStyleSheet(QStringLiteral("QFrame#dragHintPopover { background: %1; border: 1.5px solid %2; "
                                          "border-radius: %3px; } QLabel { color: white; }")
                               .arg(background.name(QColor::HexArgb), border.name(QColor::HexArgb))
                               .arg(double(theme->windowCornerRadius())));
    m_dragHintPopover = popover;
}

void TopLevelTrackView::updateHintText()
{
    if (!m_dragHintText)
        return;
    auto real = std::dynamic_pointer_cast<TimelinesContainerViewController>(timelinesController());
    m_dragHintText->setText(
        real ? real->dragHintViewHintsRemainingText()
             : QCoreApplication::translate("TimelinesContainerViewController", "This hint will show %1 more times")
                   .arg(plat::UserDefaults::standardUserDefaults().integerForKey(
                       kSegmentTrackDragPopoverHintsRemaining)));
}

void TopLevelTrackView::showDraggingHint()
{
    if (!m_dragHintPopover)
        buildDragHintPopover();
    auto &defaults = plat::UserDefaults::standardUserDefaults();
    auto controller = this->controller();
    auto state = controller && !controller->cleanedUp() ? controller->userInterfaceState() : nullptr;
    const int mode = state ? state->uiMode() : 0;
    if (m_dragHintPopover->isVisible() || !defaults.boolForKey(kShowSegmentDragPopover) || mode != 0
        || m_haveShownThisDrag || defaults.integerForKey(kSegmentTrackDragPopoverHintsRemaining) <= 0)
        return;
    m_haveShownThisDrag = true;
    QPointer<TopLevelTrackView> self = this;
    Serializer::asyncOnMain([self] {
        if (!self || !self->m_dragHintPopover || !self->m_haveShownThisDrag)
            return;
        auto &defaults = plat::UserDefaults::standardUserDefaults();
        QWidget *popover = self->m_dragHintPopover;
        self->updateHintText();
        popover->adjustSize();
        // Above the pointer's x at the view's top edge.
        const QPoint pointer = self->mapFromGlobal(QCursor::pos());
        const QPoint anchor = self->mapToGlobal(QPoint(std::clamp(pointer.x(), 0, self->width()), 0));
        popover->move(anchor.x() - popover->width() / 2, anchor.y() - popover->height());
        popover->show();
        const qint64 remaining = defaults.integerForKey(kSegmentTrackDragPopoverHintsRemaining);
        if (remaining > 0)
            defaults.setInteger(remaining - 1, kSegmentTrackDragPopoverHintsRemaining);
        self->updateHintText();
        self->queueHideOfHint();
    });
}

void TopLevelTrackView::hideDragPopover(bool reset)
{
    ++*m_hideGeneration;
    if (m_dragHintPopover && m_dragHintPopover->isVisible())
        m_dragHintPopover->hide();
    if (reset)
        m_haveShownThisDrag = false;
}

void TopLevelTrackView::queueHideOfHint()
{
    const int generation = ++*m_hideGeneration;
    std::weak_ptr<int> current = m_hideGeneration;
    QPointer<TopLevelTrackView> self = this;
    GroupSegment::modelScheduler()->runOnMainAfter(kHintVisibleSeconds, [self, current, generation] {
        auto held = current.lock();
        if (self && held && *held == generation)
            self->hideDragPopover(false);
    });
}

// --- Context menu -------------------------------------------------------------------------------------

QMenu *TopLevelTrackView::menuForContext() const
{
    return m_customContextMenu ? m_customContextMenu.data() : m_rightClickSegmentContextMenu.data();
}

void TopLevelTrackView::setCustomRightClickContextMenu(QMenu *menu)
{
    if (menu)
        m_customContextMenu = menu;
}

void TopLevelTrackView::rightMouseDown(QMouseEvent *event)
{
    auto controller = this->controller();
    const QPointF windowPoint = windowPointFromWidgetPoint(event->position());
    auto container = timelinesController();
    const SegmentPtr segment = container ? container->segmentAtPointInTimelinesContainer(
                                   containerPointFromWindowPoint(windowPoint))
                                         : nullptr;
    auto mapper = controller ? controller->timelineMapper() : nullptr;
    std::shared_ptr<GroupSegment> project = mapper ? mapper->project() : nullptr;
    if (!project && controller)
        project = controller->mediaGroup();
    if (project) {
        if (!segment) {
            project->unselectAllSegments();
        } else if (!segment->selected()) {
            project->unselectAllSegments();
            segment->select();
        }
    }
    if (controller)
        controller->makeTimelineFirstResponder();
    openContextMenuAt(windowPoint);
}

void TopLevelTrackView::openContextMenuAt(QPointF pointInWindow)
{
    QMenu *menu = menuForContext();
    if (!menu)
        return;
    QFont font = QApplication::font(menu);
    font.setPointSizeF(kMenuFontSize);
    menu->setFont(font);
    menu->popup(mapToGlobal(widgetPointFromWindowPoint(pointInWindow).toPoint()));
}

void TopLevelTrackView::showRightClickContextMenuAtPoint(QPointF pointInWindow) { openContextMenuAt(pointInWindow); }

void TopLevelTrackView::addToContextMenu(const QVariantMap &options,
                                         const std::function<QAction *(const QVariantMap &)> &handler)
{
    QMenu *menu = menuForContext();
    if (!menu || !handler)
        return;
    const int tag = options.value(kAddToMenu_AddBeforeTag).toInt();
    QAction *found = MenuChecker::findMenuItemWithTag(tag, menu);
    if (!found)
        return;
    // The item's own menu: the context menu or the submenu that holds it.
    QMenu *holder = menu;
    if (!menu->actions().contains(found)) {
        std::vector<QMenu *> stack {menu};
        while (!stack.empty()) {
            QMenu *current = stack.back();
            stack.pop_back();
            if (current->actions().contains(found)) {
                holder = current;
                break;
            }
            for (QAction *action : current->actions())
                if (action->menu())
                    stack.push_back(action->menu());
        }
    }
    if (QAction *item = handler(options))
        holder->insertAction(found, item);
}

// --- Drops ----------------------------------------------------------------------------------------------

void TopLevelTrackView::setDraggingDelegate(const std::weak_ptr<TimelineDraggingDestination> &delegate)
{
    auto present = m_draggingDelegate.lock();
    auto given = delegate.lock();
    if (present == given)
        return;
    if (present || !m_registeredTypes.isEmpty()) {
        m_registeredTypes.clear();
        setAcceptDrops(false);
    }
    m_draggingDelegate = delegate;
    if (given) {
        m_registeredTypes = {kPasteboardAssetReference, kPasteboardFileNames, kPasteboardTypeArrayOfSegments};
        setAcceptDrops(true);
    }
}

bool TopLevelTrackView::acceptsDrag(const QMimeData *data) const
{
    if (!data)
        return false;
    for (const QString &type : m_registeredTypes)
        if (data->hasFormat(type))
            return true;
    return false;
}

void TopLevelTrackView::dragEnterEvent(QDragEnterEvent *event) { answerDrag(event, true); }

void TopLevelTrackView::dragMoveEvent(QDragMoveEvent *event) { answerDrag(event, false); }

// The delegate's answer to a drag entering or moving over the view; without
// a delegate, or for a kind it does not take, the drag is refused.
void TopLevelTrackView::answerDrag(QDragMoveEvent *event, bool entered)
{
    auto delegate = m_draggingDelegate.lock();
    Qt::DropAction action = Qt::IgnoreAction;
    if (delegate && acceptsDrag(event->mimeData()))
        action = entered ? delegate->draggingEntered(*event->mimeData(), event->position())
                         : delegate->draggingUpdated(*event->mimeData(), event->position());
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

void TopLevelTrackView::dragLeaveEvent(QDragLeaveEvent *event)
{
    if (auto delegate = m_draggingDelegate.lock())
        delegate->draggingExited();
    event->accept();
}

void TopLevelTrackView::dropEvent(QDropEvent *event)
{
    auto delegate = m_draggingDelegate.lock();
    const QMimeData *data = event->mimeData();
    if (!delegate || !acceptsDrag(data) || !delegate->prepareForDragOperation(*data, event->position())
        || !delegate->performDragOperation(*data, event->position())) {
        event->ignore();
        return;
    }
    delegate->concludeDragOperation(*data, event->position());
    event->acceptProposedAction();
}
