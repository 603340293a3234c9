#include "QLXSharedEditing/Source/Track View/Timeline Trackline/Markers/MarkerView.h"

#include "QLXSharedEditing/Source/Model/GroupSegment.h"
#include "QLXSharedEditing/Source/Track View/Timeline Trackline/Markers/MarkersTrackView.h"
#include "QLXSharedEditing/Source/Track View/Timeline Trackline/Markers/SegmentMarkerLayer.h"
#include "QLXSharedEditing/Source/Track View/Timeline Trackline/Markers/TrackMarker.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Layers/ShapeLayer.h"

#include <QtCore/QPointer>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>

#include <cmath>

MarkerView::MarkerView()
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    m_layer = plat::ShapeLayer::layer();
    MarkersTrackView::setupMarkerColor(*m_layer, true);
}

MarkerView::~MarkerView() = default;

MarkerView *MarkerView::markerVieWForTrackMarker(const std::shared_ptr<TrackMarker> &marker)
{
    auto *view = new MarkerView();
    view->setMarker(marker);
    return view;
}

QPainterPath MarkerView::createMarkerPath(const QRectF &rect)
{
    return SegmentMarkerLayer::createMarkerPath(rect.size());
}

std::shared_ptr<TrackMarker> MarkerView::marker() const
{
    std::lock_guard lock(m_markerMutex);
    return m_marker;
}

void MarkerView::setMarker(const std::shared_ptr<TrackMarker> &marker)
{
    std::lock_guard lock(m_markerMutex);
    m_marker = marker;
}

// The widget takes the frame to whole pixels; the shape follows its size.
void MarkerView::setMarkerFrame(const QRectF &frame)
{
    m_frame = frame;
    setGeometry(QRect(int(std::floor(frame.x())), int(std::floor(frame.y())), int(std::ceil(frame.width())),
                      int(std::ceil(frame.height()))));
    setupLayerPath();
}

void MarkerView::setMarkerFrameOrigin(const QPointF &origin)
{
    QRectF frame = m_frame;
    frame.moveTopLeft(origin);
    setMarkerFrame(frame);
}

void MarkerView::setupLayerPath()
{
    m_layer->setFrame(QRectF(QPointF(0, 0), m_frame.size()));
    m_layer->setPath(createMarkerPath(m_frame));
    update();
}

bool MarkerView::isSelectedMarker() const
{
    const QWidget *top = window();
    return top && top->focusWidget() == this && hasFocus();
}

void MarkerView::updateLayerProperties()
{
    const bool selected = isSelectedMarker();
    QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Updating layer %@, selected : %d",
           marker() ? marker()->description() : QString(), int(selected));
    if (selected) {
        SegmentMarkerLayer::deselectAll();
        m_layer->setLineWidth(1);
    } else {
        m_layer->setLineWidth(0);
    }
    update();
}

// The shape in the layer's space (y up) over the widget (y down).
void MarkerView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.translate(0, height());
    painter.scale(1, -1);
    m_layer->renderInContext(painter);
}

void MarkerView::mousePressEvent(QMouseEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    QAbstractButton::mousePressEvent(event);
}

void MarkerView::focusInEvent(QFocusEvent *event)
{
    QAbstractButton::focusInEvent(event);
    update();
    if (const auto shown = marker())
        shown->setSelected(true);
    updateLayerProperties();
}

void MarkerView::focusOutEvent(QFocusEvent *event)
{
    QAbstractButton::focusOutEvent(event);
    update();
    const QPointer<MarkerView> self(this);
    const std::weak_ptr<TrackMarker> shown = marker();
    GroupSegment::modelScheduler()->runOnMainAfter(kDeselectDelay, [self, shown] {
        if (const auto flagged = shown.lock())
            flagged->setSelected(false);
        if (self)
            self->updateLayerProperties();
    });
}

void MarkerView::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Delete) || event->key() == Qt::Key_Backspace) {
        if (auto *strip = qobject_cast<MarkersTrackView *>(parentWidget())) {
            strip->deleteCommand();
            event->accept();
            return;
        }
    }
    QAbstractButton::keyPressEvent(event);
}
