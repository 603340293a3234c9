#include "QLXSharedModern/Selection/BorderRectView.h"

#include <QtGui/QPainter>
#include <QtGui/QPen>

BorderRectView::BorderRectView(const QRect &frame, const QColor &borderColor, unsigned borderWidth, QWidget *parent)
    : QWidget(parent)
    , m_borderColor(borderColor)
    , m_borderWidth(borderWidth)
{
    setGeometry(frame);
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
}

BorderRectView::~BorderRectView() = default;

void BorderRectView::setBorderColor(const QColor &color)
{
    m_borderColor = color;
    update();
}

void BorderRectView::setBorderWidth(unsigned width)
{
    m_borderWidth = width;
    update();
}

QRectF BorderRectView::outlinePathRect(QSizeF size, unsigned borderWidth)
{
    const double half = double(borderWidth / 2); // whole points
    QRectF rect(half, half, size.width() - 2.0 * half, size.height() - 2.0 * half);
    if (borderWidth % 2 == 1)
        rect = QRectF(rect.x() + 0.5, rect.y() + 0.5, rect.width() - 1.0, rect.height() - 1.0);
    return rect;
}

void BorderRectView::paintEvent(QPaintEvent *)
{
    if (m_borderWidth == 0)
        return;
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    QPen pen(m_borderColor);
    pen.setWidthF(double(m_borderWidth));
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(outlinePathRect(QSizeF(size()), m_borderWidth));
}
