#include "QLXSharedEditing/Source/Track View/Selection/SelectionView.h"

#include "QLXSharedEditing/Source/Track View/Selection/SelectionLayoutManager.h"
#include "QLXSharedEditing/Source/Track View/Selection/SelectionViewController.h"

#include "Platform/Foundation/NotificationCenter.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QRegion>

#include <algorithm>
#include <cmath>

const QString kSelectionBeganDrag = QStringLiteral("kSelectionBeganDrag");
const QString kSelectionEndedDrag = QStringLiteral("kSelectionEndedDrag");

namespace {

const QVariantMap kHandleAreaInfo {{QStringLiteral("view"), QStringLiteral("handle")}};

} // namespace

SelectionView::SelectionView(QWidget *parent)
    : QWidget(parent)
{
    setMouseTracking(true);
}

SelectionView::~SelectionView() = default;

void SelectionView::setSelectionViewController(const std::weak_ptr<SelectionViewController> &controller)
{
    m_controller = controller;
}

void SelectionView::setEventDelegate(const std::weak_ptr<SelectionViewEventNotification> &delegate)
{
    m_eventDelegate = delegate;
}

void SelectionView::setTrackingAreas(std::vector<QRect> areas)
{
    m_trackingAreas = std::move(areas);
    if (m_insideTrackingArea && m_trackingAreas.empty())
        m_insideTrackingArea = false;
}

// The handles (their hit width, shown or not) and the frame's bars, plus the
// inside between the handles when the selector colours it.
void SelectionView::updatePointerRegion()
{
    const auto controller = selectionViewController();
    const auto layout = controller ? controller->selectionLayoutManager() : nullptr;
    if (!layout || width() <= 0 || height() <= 0) {
        clearMask();
        return;
    }
    const int handle = controller->dragHandleWidth();
    const int border = controller->dragHandleBorderHeight();
    const int left = layout->leftHandlePixelOffset();
    const int right = layout->rightHandlePixelOffset();
    const int span = std::max(0, width() - left - right);
    QRegion region;
    region += QRect(left, 0, handle, height());
    region += QRect(width() - handle - right, 0, handle, height());
    region += QRect(left, 0, span, border);
    region += QRect(left, height() - border, span, border);
    if (controller->colourInsideOfSelection())
        region += QRect(left, 0, span, height());
    region &= rect();
    if (region.isEmpty())
        clearMask();
    else
        setMask(region);
}

bool SelectionView::handlePress(const QPointF &pointInView, const QPointF &pointInWindow)
{
    const auto controller = selectionViewController();
    if (controller)
        controller->removeAllTrackingRects();
    plat::NotificationCenter::defaultCenter().post(kSelectionBeganDrag, static_cast<QWidget *>(this));
    m_startOfDrag = pointInWindow;
    const bool onLeft = controller && controller->showLeftDragHandle()
                        && controller->leftDragHandleRect().contains(pointInView);
    const bool onRight = controller && controller->showRightDragHandle()
                         && controller->rightDragHandleRect().contains(pointInView);
    if (onLeft || onRight) {
        m_isLeftHandle = onLeft;
        controller->beginTrimAdjustment(int(std::trunc(pointInView.x())));
        m_inDrag = true;
        setCursor(Qt::ClosedHandCursor);
        return true;
    }
    m_inDrag = false;
    return false;
}

bool SelectionView::beginDragAt(const QPointF &pointInView, const QPointF &pointInWindow)
{
    if (!handlePress(pointInView, pointInWindow))
        return false;
    if (isVisible() && !m_grabbed) {
        grabMouse();
        m_grabbed = true;
    }
    return true;
}

void SelectionView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    if (handlePress(event->position(), event->scenePosition())) {
        event->accept();
        return;
    }
    if (const auto receiver = eventDelegate())
        receiver->selectionViewMouseDown(this);
    event->ignore();
}

void SelectionView::mouseMoveEvent(QMouseEvent *event)
{
    const auto controller = selectionViewController();
    if (m_inDrag && controller) {
        const float distance = float(event->scenePosition().x() - m_startOfDrag.x());
        controller->adjustTrimPositionByPixels(distance, m_isLeftHandle, false);
        event->accept();
        return;
    }
    updateCursorAt(event->position());
    QWidget::mouseMoveEvent(event);
}

void SelectionView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    plat::NotificationCenter::defaultCenter().post(kSelectionEndedDrag, static_cast<QWidget *>(this));
    const auto controller = selectionViewController();
    if (m_inDrag) {
        if (controller) {
            const float distance = float(event->scenePosition().x() - m_startOfDrag.x());
            controller->adjustTrimPositionByPixels(distance, m_isLeftHandle, true);
        }
        m_inDrag = false;
        m_startOfDrag = QPointF(0, 0);
        event->accept();
    } else {
        if (const auto receiver = eventDelegate())
            receiver->selectionViewMouseUp(this);
        event->ignore();
    }
    if (m_grabbed) {
        releaseMouse();
        m_grabbed = false;
    }
    setCursor(Qt::ArrowCursor);
    m_insideTrackingArea = false;
    if (controller)
        controller->setupTrackingAreas();
}

void SelectionView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (const auto controller = selectionViewController())
        controller->setupTrackingAreas();
    updatePointerRegion();
}

void SelectionView::leaveEvent(QEvent *event)
{
    if (m_insideTrackingArea) {
        m_insideTrackingArea = false;
        if (const auto controller = selectionViewController())
            controller->mouseExited(kHandleAreaInfo);
    }
    QWidget::leaveEvent(event);
}

void SelectionView::updateCursorAt(const QPointF &pointInView)
{
    const bool inside = std::any_of(m_trackingAreas.begin(), m_trackingAreas.end(),
                                    [&](const QRect &area) { return QRectF(area).contains(pointInView); });
    if (inside == m_insideTrackingArea)
        return;
    m_insideTrackingArea = inside;
    if (const auto controller = selectionViewController())
        inside ? controller->mouseEntered(kHandleAreaInfo) : controller->mouseExited(kHandleAreaInfo);
}
