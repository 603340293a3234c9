#include "QLXSharedEditing/Source/Properties2/UI/PositionEditorView.h"

#include "QLXSharedModern/BlackWindow/Cells/QLXDarkDrawing.h"
#include "QLXSharedModern/BlackWindow/QLXWindowTheme.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>

PositionEditorView::PositionEditorView(QWidget *parent)
    : QWidget(parent)
{
    setMouseTracking(true);
    setMinimumSize(20, 20);
}

PositionEditorView::~PositionEditorView() = default;

void PositionEditorView::setPosition(const QSizeF &position)
{
    m_position = position;
    update();
}

void PositionEditorView::setPositionAndNotifyBindObservers(const QSizeF &position)
{
    setPosition(position);
    emit positionChanged(position);
}

void PositionEditorView::setScale(double scale)
{
    m_scale = scale;
    update();
}

void PositionEditorView::setKnobRadius(float radius)
{
    m_knobRadius = radius;
    update();
}

void PositionEditorView::setCustomUndoTrackingTarget(const std::weak_ptr<ZephroCustomUndoTrackingTarget> &target,
                                                     const QString &keyPath)
{
    m_tracking.setTrackingTarget(target);
    m_tracking.setKeyPath(keyPath);
}

QSizeF PositionEditorView::offsetForPoint(const QPointF &point) const
{
    const double w = std::max(1, width());
    const double h = std::max(1, height());
    // Offsets grow upwards; widget points grow downwards.
    const double fx = std::clamp(point.x() / w, 0.0, 1.0);
    const double fy = std::clamp((h - point.y()) / h, 0.0, 1.0);
    return {(fx - 0.5) * m_scale, (fy - 0.5) * m_scale};
}

QPointF PositionEditorView::currentScaledToFramePoint() const
{
    if (m_scale == 0)
        return {width() / 2.0, height() / 2.0};
    const double x = (m_position.width() / m_scale + 0.5) * width();
    const double yUp = (m_position.height() / m_scale + 0.5) * height();
    return {x, height() - yUp};
}

void PositionEditorView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !isEnabled())
        return QWidget::mousePressEvent(event);
    m_mouseDown = true;
    m_tracking.sendUndoEventStarted();
    updateCursor(event->position());
}

void PositionEditorView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_mouseDown)
        setPositionAndNotifyBindObservers(offsetForPoint(event->position()));
    updateCursor(event->position());
}

void PositionEditorView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_mouseDown)
        return QWidget::mouseReleaseEvent(event);
    m_mouseDown = false;
    updateCursor(event->position());
    m_tracking.sendUndoEventCompleted();
}

void PositionEditorView::updateCursor(const QPointF &pointer)
{
    if (m_mouseDown) {
        setCursor(Qt::PointingHandCursor);
        return;
    }
    const QPointF knob = currentScaledToFramePoint();
    const QRectF hot(knob.x() - 6, knob.y() - 6, 12, 12);
    if (hot.contains(pointer))
        setCursor(Qt::OpenHandCursor);
    else
        unsetCursor();
}

void PositionEditorView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const std::shared_ptr<QLXWindowTheme> theme = QLXWindowTheme::theme();
    const double inset = 1.5 * devicePixelRatioF();
    const QRectF frame = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    QPainterPath path;
    path.addRoundedRect(frame, 3, 3);
    if (!QLXWindowTheme::disabled() && theme)
        qlx_dark_drawing::fillPathWithGradient(painter, path, theme->scrollerInnerGradient(), 90);
    const QColor stroke = theme ? theme->strokeColor() : palette().color(QPalette::Mid);
    painter.setPen(QPen(stroke, 1));
    painter.drawPath(path);
    QPen dashed(stroke, 1);
    dashed.setDashPattern({2, 1});
    painter.setPen(dashed);
    painter.drawLine(QPointF(frame.center().x(), frame.bottom()), QPointF(frame.center().x(), frame.top()));
    painter.drawLine(QPointF(frame.left(), frame.center().y()), QPointF(frame.right(), frame.center().y()));
    drawKnobAt(painter, currentScaledToFramePoint());
}

void PositionEditorView::drawKnobAt(QPainter &painter, const QPointF &point)
{
    painter.save();
    const std::shared_ptr<QLXWindowTheme> theme = QLXWindowTheme::theme();
    const QRectF outer(point.x() - m_knobRadius, point.y() - m_knobRadius, 2 * m_knobRadius, 2 * m_knobRadius);
    QPainterPath outerPath;
    outerPath.addEllipse(outer);
    QColor fill = palette().color(isEnabled() ? QPalette::Dark : QPalette::Mid);
    if (theme)
        fill = isEnabled() ? theme->sliderKnobStrokeColor() : theme->sliderKnobStrokeDisabledStrokeColor();
    painter.setPen(Qt::NoPen);
    painter.fillPath(outerPath, fill);
    QPainterPath innerPath;
    innerPath.addEllipse(outer.adjusted(0.5, 0.5, -0.5, -0.5));
    if (theme && theme->scrollerInnerGradient() && isEnabled())
        qlx_dark_drawing::fillPathWithGradient(painter, innerPath, theme->scrollerInnerGradient(), 270);
    else
        painter.fillPath(innerPath, palette().color(isEnabled() ? QPalette::Button : QPalette::Window));
    painter.restore();
}
