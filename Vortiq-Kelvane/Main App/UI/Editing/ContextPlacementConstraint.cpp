#include "UI/Editing/ContextPlacementConstraint.h"

#include <QtCore/QEvent>
#include <QtWidgets/QWidget>

ContextPlacementConstraint::ContextPlacementConstraint(Attribute attribute, QWidget *context, QWidget *timeline,
                                                       double constant)
    : m_attribute(attribute)
    , m_context(context)
    , m_timeline(timeline)
    , m_constant(constant)
{
    if (timeline)
        timeline->installEventFilter(this);
}

ContextPlacementConstraint::~ContextPlacementConstraint() = default;

void ContextPlacementConstraint::setConstant(double constant)
{
    m_constant = constant;
    apply();
}

void ContextPlacementConstraint::apply() const
{
    QWidget *context = m_context.data();
    QWidget *timeline = m_timeline.data();
    QWidget *container = context ? context->parentWidget() : nullptr;
    if (!context || !timeline || !container)
        return;
    const QSize size = context->size().isEmpty() ? context->sizeHint() : context->size();
    const QRect frame(timeline->mapTo(container, QPoint(0, 0)), timeline->size());
    QRect placed = context->geometry();
    placed.setSize(size);
    if (m_attribute == Attribute::CentreX)
        placed.moveLeft(int(frame.center().x() + m_constant - size.width() / 2.0 + 0.5));
    else
        placed.moveBottom(int(frame.top() + m_constant));
    context->setGeometry(placed);
}

bool ContextPlacementConstraint::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_timeline && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        apply();
    return false;
}
