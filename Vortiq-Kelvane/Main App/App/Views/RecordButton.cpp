#include "App/Views/RecordButton.h"

#include "QLXSharedModern/UI/UIConstants.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

RecordButton::RecordButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover, true);
    setToolTip(QCoreApplication::translate("RecordButton", "Record"));
    setAccessibleName(QCoreApplication::translate("RecordButton", "Record"));
}

void RecordButton::setHovered(bool hovered)
{
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    update();
}

QSize RecordButton::sizeHint() const { return QSize(50, 50); }

QSize RecordButton::minimumSizeHint() const { return QSize(50, 50); }

void RecordButton::enterEvent(QEnterEvent *event)
{
    setHovered(true);
    QAbstractButton::enterEvent(event);
}

void RecordButton::leaveEvent(QEvent *event)
{
    setHovered(false);
    QAbstractButton::leaveEvent(event);
}

QColor RecordButton::discFillColor() const
{
    if (isEnabled() && isDown())
        return UIConstants::windowBackgroundColor();
    return palette().color(QPalette::Active, QPalette::Button);
}

QColor RecordButton::discStrokeColor() const
{
    if (!isEnabled())
        return palette().color(QPalette::Inactive, QPalette::Highlight);
    if (isDown())
        return palette().color(QPalette::Disabled, QPalette::WindowText);
    return palette().color(QPalette::Active, QPalette::Shadow);
}

QColor RecordButton::dotFillColor() const
{
    if (!isEnabled())
        return QColor::fromRgbF(0.9f, 0.f, 0.f, 0.2f);
    if (isDown())
        return QColor::fromRgbF(0.8f, 0.f, 0.f);
    return QColor::fromRgbF(m_hovered ? 1.0f : 0.9f, 0.f, 0.f);
}

QColor RecordButton::dotStrokeColor() const
{
    if (!isEnabled())
        return QColor::fromRgbF(0.7f, 0.f, 0.f, 0.2f);
    if (isDown())
        return QColor::fromRgbF(0.6f, 0.f, 0.f);
    return QColor::fromRgbF(m_hovered ? 0.8f : 0.7f, 0.f, 0.f);
}

void RecordButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    painter.setPen(QPen(discStrokeColor(), 1.0));
    painter.setBrush(discFillColor());
    painter.drawEllipse(r);
    const QRectF dot(r.x() + r.width() / 4.0, r.y() + r.height() / 4.0, r.width() / 2.0, r.height() / 2.0);
    painter.setPen(QPen(dotStrokeColor(), 1.0));
    painter.setBrush(dotFillColor());
    painter.drawEllipse(dot);
}
