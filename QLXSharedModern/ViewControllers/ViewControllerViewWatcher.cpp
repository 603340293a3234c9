#include "QLXSharedModern/ViewControllers/ViewControllerViewWatcher.h"

#include "QLXSharedModern/ViewControllers/ViewController.h"

#include <QtCore/QEvent>
#include <QtCore/QMetaObject>
#include <QtWidgets/QWidget>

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
        if (event->type() == QEvent::Show && !event->spontaneous()) {
            m_owner->viewWillAppear();
            // "Did appear" once the view is on screen, when the show has
            // been handled; a view hidden again before then never appeared.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    auto *view = qobject_cast<QWidget *>(parent());
                    if (view && view->isVisible())
                        m_owner->viewDidAppear();
                },
                Qt::QueuedConnection);
        } else if (event->type() == QEvent::Hide && !event->spontaneous()) {
            m_owner->viewDidDisappear();
        }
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
