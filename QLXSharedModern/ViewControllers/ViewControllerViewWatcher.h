#pragma once
// Internal to ViewController: watches the controller's view (being shown or
// put into another view asks for a constraints pass) and the window that
// presents the controller (hiding it dismisses the controller).
//
// Threads: the main thread; a child object of the watched view, removed by
// the controller when either goes.
#include <QtCore/QObject>

#include <memory>

class ViewController;

class ViewControllerViewWatcher : public QObject
{
    Q_OBJECT

public:
    enum class Role { View, PresentationWindow };

    ViewControllerViewWatcher(QObject *watched, Role role, std::weak_ptr<ViewController> controller,
                              ViewController *owner);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Role m_role;
    std::weak_ptr<ViewController> m_controller;
    ViewController *m_owner; // the controller, for views of controllers not held by a shared_ptr
};
