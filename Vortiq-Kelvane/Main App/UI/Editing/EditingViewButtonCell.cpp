#include "UI/Editing/EditingViewButtonCell.h"

#include <QtCore/QEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPalette>
#include <QtWidgets/QPushButton>

EditingViewButtonCell::EditingViewButtonCell(QPushButton *button)
    : QObject(button)
    , m_button(button)
{
    // The platform's control text colours.
    const QPalette palette = button ? button->palette() : QPalette();
    m_normalTextColor = palette.color(QPalette::ButtonText);
    m_highlightTextColor = palette.color(QPalette::HighlightedText);
    m_borderColour = palette.color(QPalette::ButtonText);
    if (button) {
        button->setFlat(true);
        button->installEventFilter(this);
    }
}

void EditingViewButtonCell::redisplay()
{
    if (m_button)
        m_button->update();
}

void EditingViewButtonCell::setNormalTextColor(const QColor &color)
{
    m_normalTextColor = color;
    redisplay();
}

void EditingViewButtonCell::setHighlightTextColor(const QColor &color)
{
    m_highlightTextColor = color;
    redisplay();
}

void EditingViewButtonCell::setNormalBackgroundColor(const QColor &color)
{
    m_normalBackgroundColor = color;
    redisplay();
}

void EditingViewButtonCell::setHighlightBackgroundColor(const QColor &color)
{
    m_highlightBackgroundColor = color;
    redisplay();
}

bool EditingViewButtonCell::isHighlighted() const { return m_button && m_button->isDown(); }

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
    if (!m_button)
        return;
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRectF frame = m_button->rect();
    QPainterPath bezel;
    bezel.addRoundedRect(bezelRectForFrame(frame), kBezelCornerRadius, kBezelCornerRadius);
    const QColor fill = currentFillColourBasedOnState();
    painter.fillPath(bezel, fill);
    painter.setPen(QPen(m_borderColour, 1.0));
    painter.drawPath(bezel);

    // The title in the button's font on the fill colour; the style's own
    // attributes of the title are not used.
    painter.setFont(m_button->font());
    const int flags = int(m_alignment | Qt::AlignVCenter);
    const QRectF bounds = painter.boundingRect(frame, flags, m_button->text());
    painter.fillRect(bounds, fill);
    painter.setPen(currentTextColourBasedOnState());
    painter.drawText(frame, flags, m_button->text());
}

bool EditingViewButtonCell::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_button && event->type() == QEvent::Paint) {
        ++m_paints;
        QPainter painter(m_button);
        drawInto(painter);
        return true;
    }
    return QObject::eventFilter(watched, event);
}
