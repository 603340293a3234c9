#include "QLXSharedModern/BlackWindow/QLXStepper.h"

#include <QtCore/QTimer>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QStyle>
#include <QtWidgets/QAbstractSpinBox>
#include <QtWidgets/QStyleOption>

#include <algorithm>

namespace qlx_stepper_detail {
constexpr int kStepperFirstRepeatMs = 500;
constexpr int kStepperRepeatIntervalMs = 100;
} // namespace qlx_stepper_detail

QLXStepper::QLXStepper(QWidget *parent)
    : QWidget(parent)
    , m_repeatTimer(new QTimer(this))
{
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_repeatTimer, &QTimer::timeout, this, &QLXStepper::repeatStep);
}

QLXStepper::~QLXStepper() = default;

void QLXStepper::setDoubleValue(double value)
{
    const double clamped = std::clamp(value, m_minValue, std::max(m_minValue, m_maxValue));
    if (clamped == m_value)
        return;
    m_value = clamped;
    update();
    emit valueChanged(m_value);
}

void QLXStepper::setMinValue(double minValue)
{
    m_minValue = minValue;
    setDoubleValue(m_value);
}

void QLXStepper::setMaxValue(double maxValue)
{
    m_maxValue = maxValue;
    setDoubleValue(m_value);
}

void QLXStepper::step(int direction)
{
    double next = m_value + (direction > 0 ? m_increment : -m_increment);
    if (next > m_maxValue)
        next = m_valueWraps ? m_minValue : m_maxValue;
    else if (next < m_minValue)
        next = m_valueWraps ? m_maxValue : m_minValue;
    setDoubleValue(next);
    emit stepped(m_value);
}

int QLXStepper::directionAt(const QPointF &point) const { return point.y() < height() / 2.0 ? 1 : -1; }

QSize QLXStepper::sizeHint() const { return QSize(15, 22); }

void QLXStepper::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QStyleOptionSpinBox option;
    option.initFrom(this);
    option.frame = false;
    option.buttonSymbols = QAbstractSpinBox::UpDownArrows;
    option.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
    option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
    if (m_pressedDirection != 0) {
        option.activeSubControls = m_pressedDirection > 0 ? QStyle::SC_SpinBoxUp : QStyle::SC_SpinBoxDown;
        option.state |= QStyle::State_Sunken;
    }
    style()->drawComplexControl(QStyle::CC_SpinBox, &option, &painter, this);
}

void QLXStepper::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_pressedDirection = directionAt(event->position());
    step(m_pressedDirection);
    if (m_autorepeat)
        m_repeatTimer->start(qlx_stepper_detail::kStepperFirstRepeatMs);
    event->accept();
}

void QLXStepper::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_repeatTimer->stop();
    m_pressedDirection = 0;
    update();
    event->accept();
}

void QLXStepper::repeatStep()
{
    if (m_pressedDirection == 0) {
        m_repeatTimer->stop();
        return;
    }
    m_repeatTimer->setInterval(qlx_stepper_detail::kStepperRepeatIntervalMs);
    step(m_pressedDirection);
}
