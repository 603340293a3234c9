#include "QLXSharedModern/BlackWindow/Cells/QLXDarkCell.h"

#include "QLXSharedModern/BlackWindow/Cells/QLXDarkStyle.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

QLXDarkCell::QLXDarkCell(QWidget *control)
    : QLXControlCell(control)
{
    if (!control)
        return;
    // A style the control had of its own (not the application's) comes back
    // when the cell goes; a dark style of a replaced cell does not.
    QStyle *own = control->style() != QApplication::style() ? control->style() : nullptr;
    if (!qobject_cast<QLXDarkStyle *>(own))
        m_previousStyle = own;
    m_style = new QLXDarkStyle();
    m_style->setParent(this);
    control->setStyle(m_style);
    control->update();
}

QLXDarkCell::~QLXDarkCell() = default;

void QLXDarkCell::willDetachFromControl()
{
    QWidget *control = controlView();
    if (control && m_style && control->style() == m_style)
        control->setStyle(m_previousStyle);
}

void QLXDarkCell::drawControlElement(QPainter &painter, const QRectF &frame, QStyle::ControlElement)
{
    drawWithFrame(painter, frame);
}

bool QLXDarkCell::drawsControlElement(QStyle::ControlElement) const { return false; }

bool QLXDarkCell::drawsComplexControl(QStyle::ComplexControl) const { return false; }

bool QLXDarkCell::drawsPrimitive(QStyle::PrimitiveElement) const { return false; }

QStyle *QLXDarkCell::darkStyle() const { return m_style; }

double QLXDarkCell::devicePixelRatio() const { return controlView() ? controlView()->devicePixelRatioF() : 1.0; }
