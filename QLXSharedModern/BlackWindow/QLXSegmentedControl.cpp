#include "QLXSharedModern/BlackWindow/QLXSegmentedControl.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionButton>

QLXSegmentedControl::QLXSegmentedControl(QWidget *parent)
    : QWidget(parent)
{}

QLXSegmentedControl::~QLXSegmentedControl() = default;

void QLXSegmentedControl::setSegmentCount(int count)
{
    m_segments.resize(qMax(0, count));
    if (m_selected >= segmentCount())
        m_selected = -1;
    updateGeometry();
    update();
}

QString QLXSegmentedControl::label(int segment) const
{
    return segment >= 0 && segment < segmentCount() ? m_segments.at(segment).label : QString();
}

void QLXSegmentedControl::setLabel(int segment, const QString &label)
{
    if (segment < 0 || segment >= segmentCount())
        return;
    m_segments[segment].label = label;
    update();
}

QIcon QLXSegmentedControl::image(int segment) const
{
    return segment >= 0 && segment < segmentCount() ? m_segments.at(segment).image : QIcon();
}

void QLXSegmentedControl::setImage(int segment, const QIcon &image)
{
    if (segment < 0 || segment >= segmentCount())
        return;
    m_segments[segment].image = image;
    update();
}

int QLXSegmentedControl::imageScaling(int segment) const
{
    return segment >= 0 && segment < segmentCount() ? m_segments.at(segment).scaling : kProportionallyDown;
}

void QLXSegmentedControl::setImageScaling(int segment, int scaling)
{
    if (segment < 0 || segment >= segmentCount())
        return;
    m_segments[segment].scaling = scaling;
    update();
}

void QLXSegmentedControl::setSelectedSegment(int segment)
{
    const int selected = segment >= 0 && segment < segmentCount() ? segment : -1;
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
    emit selectedSegmentChanged(m_selected);
}

void QLXSegmentedControl::setSegmentStyle(int style)
{
    m_style = style;
    update();
}

QRectF QLXSegmentedControl::segmentRect(const QRectF &frame, int segment, int count)
{
    if (count <= 0 || segment < 0 || segment >= count)
        return QRectF();
    const double width = frame.width() / count;
    return QRectF(frame.x() + segment * width, frame.y(), width, frame.height());
}

int QLXSegmentedControl::segmentAt(const QPointF &point) const
{
    for (int i = 0; i < segmentCount(); ++i)
        if (segmentRect(QRectF(rect()), i, segmentCount()).contains(point))
            return i;
    return -1;
}

QSize QLXSegmentedControl::sizeHint() const { return QSize(qMax(1, segmentCount()) * 40, 22); }

void QLXSegmentedControl::paintEvent(QPaintEvent *)
{
    // Through the style, so a dark cell's style draws the whole control;
    // the platform look is a row of buttons.
    QPainter painter(this);
    for (int i = 0; i < segmentCount(); ++i) {
        QStyleOptionButton option;
        option.initFrom(this);
        option.rect = segmentRect(QRectF(rect()), i, segmentCount()).toRect();
        option.text = m_segments.at(i).label;
        option.icon = m_segments.at(i).image;
        option.iconSize = QSize(16, 16);
        if (i == m_selected || i == m_pressed)
            option.state |= QStyle::State_On | QStyle::State_Sunken;
        style()->drawControl(QStyle::CE_PushButton, &option, &painter, this);
    }
}

void QLXSegmentedControl::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_pressed = segmentAt(event->position());
    update();
    event->accept();
}

void QLXSegmentedControl::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const int pressed = m_pressed;
    m_pressed = -1;
    if (pressed >= 0 && pressed == segmentAt(event->position())) {
        setSelectedSegment(pressed);
        emit segmentClicked(pressed);
    }
    update();
    event->accept();
}
