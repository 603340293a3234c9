#include "QLXSharedModern/BlackWindow/QLXControlCell.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QWidget>

QLXControlCell::QLXControlCell(QWidget *control)
    : QObject(nullptr)
    , m_control(control)
{
    if (!control)
        return;
    removeCell(control);
    setParent(control);
    control->installEventFilter(this);
}

QLXControlCell::~QLXControlCell()
{
    if (m_control)
        m_control->removeEventFilter(this);
}

QLXControlCell *QLXControlCell::cellOf(const QWidget *control)
{
    if (!control)
        return nullptr;
    return control->findChild<QLXControlCell *>(QString(), Qt::FindDirectChildrenOnly);
}

void QLXControlCell::removeCell(QWidget *control)
{
    if (QLXControlCell *previous = cellOf(control)) {
        previous->willDetachFromControl();
        delete previous;
    }
}

bool QLXControlCell::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_control || m_redelivering)
        return QObject::eventFilter(watched, event);
    const bool press = event->type() == QEvent::MouseButtonPress;
    const bool release = event->type() == QEvent::MouseButtonRelease;
    if (!press && !release)
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton || !m_control->isEnabled())
        return false;
    const TrackingPhase phase = press ? TrackingPhase::kPress : TrackingPhase::kRelease;
    beforeControlTracking(phase);
    // Let the control handle the event now (an event it ignores goes on to
    // its parents inside that delivery), then act after it; the delivery
    // that brought the event ends here.
    QPointer<QLXControlCell> self(this);
    QPointer<QWidget> control(m_control);
    m_redelivering = true;
    QCoreApplication::sendEvent(control, event);
    event->setAccepted(true);
    if (!self)
        return true;
    m_redelivering = false;
    if (control)
        afterControlTracking(phase);
    return true;
}
