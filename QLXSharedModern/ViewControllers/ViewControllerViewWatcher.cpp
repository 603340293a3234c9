#include "QLXSharedModern/ViewControllers/ViewControllerViewWatcher.h"

#include "QLXSharedModern/ViewControllers/ViewController.h"

#include <QtCore/QEvent>
#include <QtCore/QMetaObject>

ViewControllerViewWatcher::ViewControllerViewWatcher(QObject *watched, Role role,
                                                     std::weak_ptr<ViewController> controller, ViewController *owner)
    : QObject(watched)
    , m_role(role)
    , m_controller(std::move(controller))
    , m_owner(owner)
{
    watched->installEventFilter(this);
}

bool ViewControllerViewWatcher::eventFilter(QObject *watched, QEvent *event)
{
    if (m_role == Role::View) {
        if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
            m_owner->setNeedsUpdateConstraints();
    } else if (event->type() == QEvent::Hide) {
        // Dismiss once the window has finished hiding, outside its event.
        std::weak_ptr<ViewController> weak = m_controller;
        QMetaObject::invokeMethod(
            this,
            [weak] {
                if (const std::shared_ptr<ViewController> controller = weak.lock())
                    controller->dismissController();
            },
            Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}
