#include "QLXSharedModern/Mouse Movement Window/MouseMovementWindow.h"

#include "QLXSharedModern/Error/ErrorDomain.h"
#include "QLXSharedModern/ObjectDeallocation/DeallocationLogging.h"
#include "QLXSharedModern/ObjectDeallocation/ObjectDeallocationManager.h"
#include "QLXSharedModern/Subject Observer/SubjectObserver.h"

#include <QtCore/QMetaObject>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QWindow>

namespace mouse_movement_window_detail {

QString handlerDescription(const std::shared_ptr<MouseMovementEventHandler> &handler)
{
    return QStringLiteral("<MouseMovementEventHandler: 0x%1>").arg(quintptr(handler.get()), 0, 16);
}

} // namespace mouse_movement_window_detail

MouseMovementWindow::MouseMovementWindow(QWidget *parent, Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
    commonInit();
}

MouseMovementWindow::~MouseMovementWindow()
{
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
    DeallocationLogging::QLXLogDeallocation(this);
}

void MouseMovementWindow::commonInit()
{
    m_observers = std::make_shared<SubjectObserver>();
    m_acceptsMouseMovedEvents = false;
    // The window's lifetime as the deallocation tracker sees it: the token
    // goes with the window.
    m_deallocationToken = std::make_shared<DeallocationToken>();
    ObjectDeallocationManager::trackObject(m_deallocationToken);
    watchPlatformWindow();
}

void MouseMovementWindow::watchPlatformWindow()
{
    QWindow *platformWindow = windowHandle();
    if (platformWindow == m_watchedWindow)
        return;
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
    m_watchedWindow = platformWindow;
    if (platformWindow)
        platformWindow->installEventFilter(this);
}

bool MouseMovementWindow::event(QEvent *event)
{
    // The platform window is made when the window is first shown (or its
    // native id asked for); watch it from then on.
    switch (event->type()) {
    case QEvent::WinIdChange:
    case QEvent::Show:
    case QEvent::PlatformSurface: watchPlatformWindow(); break;
    default: break;
    }
    return QWidget::event(event);
}

bool MouseMovementWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_watchedWindow)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::RightButton)
            rightMouseDown(mouse);
        else
            mouseDown(mouse);
        return false;
    }
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::RightButton)
            rightMouseUp(mouse);
        else
            mouseUp(mouse);
        return false;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->buttons() & ~Qt::MouseButtons(Qt::RightButton))
            return mouseDragged(mouse);
        if (mouse->buttons() == Qt::NoButton && m_acceptsMouseMovedEvents)
            mouseMoved(mouse);
        return false;
    }
    default: return false;
    }
}

bool MouseMovementWindow::trackMouseDraggingUsing(const std::shared_ptr<MouseMovementEventHandler> &handler,
                                                  bool sendInitial, QMouseEvent *event, plat::ErrorPtr *error)
{
    if (const auto installed = m_handler.lock()) {
        ErrorDomain::setError(error, "Can't install a new event handler. Tracking already in progress by %@",
                              mouse_movement_window_detail::handlerDescription(installed));
        return false;
    }
    m_handler = handler;
    if (sendInitial && event)
        mouseDragged(event);
    return true;
}

void MouseMovementWindow::mouseDown(QMouseEvent *event)
{
    const auto handler = m_handler.lock();
    if (handler && handler->capabilities().testFlag(MouseMovementEventHandler::kMouseDown))
        handler->mmMouseDown(event);
}

void MouseMovementWindow::mouseMoved(QMouseEvent *event)
{
    const auto handler = m_handler.lock();
    if (handler && handler->capabilities().testFlag(MouseMovementEventHandler::kMouseMoved))
        handler->mmMouseMoved(event);
}

bool MouseMovementWindow::mouseDragged(QMouseEvent *event)
{
    const auto handler = m_handler.lock();
    if (!handler)
        return false;
    const auto capabilities = handler->capabilities();
    if (capabilities.testFlag(MouseMovementEventHandler::kMouseTrackingEvent))
        handler->mmMouseTrackingEvent(event);
    if (capabilities.testFlag(MouseMovementEventHandler::kMouseDragged))
        return handler->mmMouseDragged(event);
    return false;
}

void MouseMovementWindow::mouseUp(QMouseEvent *event)
{
    if (const auto handler = m_handler.lock()) {
        const auto capabilities = handler->capabilities();
        if (capabilities.testFlag(MouseMovementEventHandler::kMouseTrackingEventFinished))
            handler->mmMouseTrackingEventFinished(event);
        else if (capabilities.testFlag(MouseMovementEventHandler::kMouseTrackingEvent))
            handler->mmMouseTrackingEvent(event);
        if (capabilities.testFlag(MouseMovementEventHandler::kMouseUp))
            handler->mmMouseUp(event);
    }
    // A tracked drag lasts exactly until the button is released.
    m_handler.reset();
}

void MouseMovementWindow::rightMouseDown(QMouseEvent *event) { notifyRightMouse(event, true); }

void MouseMovementWindow::rightMouseUp(QMouseEvent *event) { notifyRightMouse(event, false); }

void MouseMovementWindow::notifyRightMouse(QMouseEvent *event, bool down)
{
    const std::shared_ptr<SubjectObserver> observers = m_observers;
    if (!observers)
        return;
    // Copied so an observer may add or remove observers while being told.
    const auto rightMouseOf = m_rightMouseOf;
    observers->notifyObserversWithBlock([&](const SubjectObserver::ObserverPtr &observer) {
        const auto found = rightMouseOf.find(observer.get());
        if (found == rightMouseOf.end() || !found->second)
            return;
        if (down)
            found->second->rightMouseDown(event);
        else
            found->second->rightMouseUp(event);
    });
}

void MouseMovementWindow::addRightMouseObserverAs(const std::shared_ptr<void> &observer,
                                                  MouseMovementRightMouse *rightMouse)
{
    if (!observer || !m_observers)
        return;
    m_rightMouseOf[observer.get()] = rightMouse;
    m_observers->addSubjectObserver(observer);
}

void MouseMovementWindow::removeRightMouseObserverAs(const std::shared_ptr<void> &observer)
{
    if (!observer || !m_observers)
        return;
    m_observers->removeSubjectObserver(observer);
    m_rightMouseOf.erase(observer.get());
}

MouseMovementWindow *MouseMovementWindow::asMouseMovementWindow(QWidget *window)
{
    return qobject_cast<MouseMovementWindow *>(window);
}

bool MouseMovementWindow::cancelOperation(QObject *sender)
{
    QObject *controller = m_windowController;
    if (!controller || controller->metaObject()->indexOfMethod("cancelOperation(QObject*)") < 0)
        return false;
    return QMetaObject::invokeMethod(controller, "cancelOperation", Qt::DirectConnection, Q_ARG(QObject *, sender));
}

void MouseMovementWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && cancelOperation(this)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MouseMovementWindow::cleanUp()
{
    m_observers.reset();
    m_rightMouseOf.clear();
    m_handler.reset();
}
