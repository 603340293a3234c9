#include "QLXShared/Source/Custom Views/ToolTipTextField.h"

#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>

ToolTipTextField::ToolTipTextField(QWidget *parent)
    : QLabel(parent)
{}

ToolTipTextField::~ToolTipTextField() = default;

void ToolTipTextField::paintEvent(QPaintEvent *event)
{
    QLabel::paintEvent(event);
    QPainter painter(this);
    painter.setPen(QPen(QColor::fromRgbF(0.925f, 0.925f, 0.925f, 1.0f), 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(event->rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}
