#include "UI/Editing/EditingViewButtonCell.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPalette>

EditingViewButtonCell::EditingViewButtonCell(const QString &title, QWidget *parent)
    : QPushButton(title, parent)
{
    // The platform's control text colours.
    m_normalTextColor = palette().color(QPalette::ButtonText);
    m_highlightTextColor = palette().color(QPalette::HighlightedText);
    m_borderColour = palette().color(QPalette::ButtonText);
    setFlat(true);
}

void EditingViewButtonCell::setNormalTextColor(const QColor &color)
{
    m_normalTextColor = color;
    update();
}

void EditingViewButtonCell::setHighlightTextColor(const QColor &color)
{
    m_highlightTextColor = color;
    update();
}

void EditingViewButtonCell::setNormalBackgroundColor(const QColor &color)
{
    m_normalBackgroundColor = color;
    update();
}

void EditingViewButtonCell::setHighlightBackgroundColor(const QColor &color)
{
    m_highlightBackgroundColor = color;
    update();
}

QColor EditingViewButtonCell::currentFillColourBasedOnState() const
{
    return isHighlighted() ? m_highlightBackgroundColor : m_normalBackgroundColor;
}

QColor EditingViewButtonCell::currentTextColourBasedOnState() const
{
    return isHighlighted() ? m_highlightTextColor : m_normalTextColor;
}

QRectF EditingViewButtonCell::bezelRectForFrame(const QRectF &frame)
{
    return QRectF(frame.x() + 7.5, frame.y() + 4.5, frame.width() - 15.0, frame.height() - 10.0);
}

void EditingViewButtonCell::drawInto(QPainter &painter) const
{
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRectF frame = rect();
    QPainterPath bezel;
    bezel.addRoundedRect(bezelRectForFrame(frame), kBezelCornerRadius, kBezelCornerRadius);
    const QColor fill = currentFillColourBasedOnState();
    painter.fillPath(bezel, fill);
    painter.setPen(QPen(m_borderColour, 1.0));
    painter.drawPath(bezel);

    // The title in the cell's font on the fill colour; the style's own
    // attributes of the title are not used.
    painter.setFont(font());
    const QRectF textFrame = frame;
    const QRectF bounds = painter.boundingRect(textFrame, int(m_alignment | Qt::AlignVCenter), text());
    painter.fillRect(bounds, fill);
    painter.setPen(currentTextColourBasedOnState());
    painter.drawText(textFrame, int(m_alignment | Qt::AlignVCenter), text());
}

void EditingViewButtonCell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    drawInto(painter);
}
