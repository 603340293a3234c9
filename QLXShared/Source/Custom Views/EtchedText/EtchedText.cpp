#include "QLXShared/Source/Custom Views/EtchedText/EtchedText.h"

#include <QtGui/QPainter>

EtchedText::EtchedText(QWidget *parent)
    : EtchedText(QString(), parent)
{}

EtchedText::EtchedText(const QString &text, QWidget *parent)
    : QLabel(text, parent)
{
    m_cell.setShadowColor(Qt::white);
}

void EtchedText::setShadowColor(const QColor &color)
{
    m_cell.setShadowColor(color);
    update();
}

void EtchedText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    m_cell.drawInteriorWithFrame(painter, contentsRect().adjusted(margin(), margin(), -margin(), -margin()), *this);
}
