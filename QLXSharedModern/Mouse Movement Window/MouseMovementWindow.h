#pragma once
// The base window of the dark windows: one mouse handler sees the window's
// presses, releases, moves and drags before the window's widgets do and can
// take over a whole drag until the button is released; any number of
// right-mouse observers hear of right-button presses and releases. Escape
// goes to the window controller's cancelOperation(QObject *) when it has
// one.
//
// Events are seen on the window's platform window, so a drag reaches the
// handler wherever the pointer goes while the button is held.
//
// Threads: main thread only (widgets and events). The right-mouse observer
// list notifies on its own serial queue, in place from the main thread's
// call, and returns when every observer was called.
#include "QLXSharedModernExport.h"

#include "QLXSharedModern/Mouse Movement Window/MouseMovementEventHandler.h"

#include "Platform/Foundation/Error.h"

#include <QtCore/QPointer>
#include <QtGui/QWindow>
#include <QtWidgets/QWidget>

#include <memory>
#include <type_traits>
#include <unordered_map>

class SubjectObserver;

class QLXSHAREDMODERN_EXPORT MouseMovementWindow : public QWidget
{
    Q_OBJECT

public:
    explicit MouseMovementWindow(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::Window);
    ~MouseMovementWindow() override;

    // Installs the handler for the drag in progress. False, with "Can't
    // install a new event handler. Tracking already in progress by %@", while
    // another handler is installed (it stays). With sendInitial the event is
    // handled at once as a drag.
    bool trackMouseDraggingUsing(const std::shared_ptr<MouseMovementEventHandler> &handler, bool sendInitial,
                                 QMouseEvent *event, plat::ErrorPtr *error = nullptr);

    std::shared_ptr<MouseMovementEventHandler> handler() const { return m_handler.lock(); }
    void setHandler(const std::shared_ptr<MouseMovementEventHandler> &handler) { m_handler = handler; }
    // Null after cleanUp().
    const std::shared_ptr<SubjectObserver> &observers() const { return m_observers; }

    // The window's handling of each kind of event (also called for events
    // the window's platform window receives). mouseDragged answers whether
    // the handler consumed the drag.
    void mouseDown(QMouseEvent *event);
    void mouseUp(QMouseEvent *event);
    bool mouseDragged(QMouseEvent *event);
    void mouseMoved(QMouseEvent *event);
    void rightMouseDown(QMouseEvent *event);
    void rightMouseUp(QMouseEvent *event);

    // Right-mouse observers are held weakly; only those that are
    // MouseMovementRightMouse are told anything.
    template <typename T> void addRightMouseObserver(const std::shared_ptr<T> &observer)
    {
        MouseMovementRightMouse *rightMouse = nullptr;
        if constexpr (std::is_polymorphic_v<T>)
            rightMouse = dynamic_cast<MouseMovementRightMouse *>(observer.get());
        addRightMouseObserverAs(std::const_pointer_cast<void>(std::static_pointer_cast<const void>(observer)),
                                rightMouse);
    }
    template <typename T> void removeRightMouseObserver(const std::shared_ptr<T> &observer)
    {
        removeRightMouseObserverAs(std::const_pointer_cast<void>(std::static_pointer_cast<const void>(observer)));
    }

    // The window when it is a MouseMovementWindow, otherwise null.
    static MouseMovementWindow *asMouseMovementWindow(QWidget *window);

    // The object sent cancelOperation(QObject *) on Escape when it has that
    // invokable method or slot.
    void setWindowController(QObject *controller) { m_windowController = controller; }
    QObject *windowController() const { return m_windowController; }
    // Sends cancelOperation to the controller when it answers it; otherwise
    // the event goes on as in any window. True when the controller took it.
    bool cancelOperation(QObject *sender);

    // Whether plain mouse moves (no button) reach the handler; off at start.
    bool acceptsMouseMovedEvents() const { return m_acceptsMouseMovedEvents; }
    void setAcceptsMouseMovedEvents(bool accepts) { m_acceptsMouseMovedEvents = accepts; }

    bool isRestorable() const { return true; }

    // Drops the observers and the handler; later right-mouse events and a
    // second clean-up do nothing.
    virtual void cleanUp();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void commonInit();
    void watchPlatformWindow();
    void addRightMouseObserverAs(const std::shared_ptr<void> &observer, MouseMovementRightMouse *rightMouse);
    void removeRightMouseObserverAs(const std::shared_ptr<void> &observer);
    void notifyRightMouse(QMouseEvent *event, bool down);

    std::weak_ptr<MouseMovementEventHandler> m_handler;
    std::shared_ptr<SubjectObserver> m_observers;
    // The right-mouse side of each observer, by address (null: not one).
    std::unordered_map<const void *, MouseMovementRightMouse *> m_rightMouseOf;
    QPointer<QObject> m_windowController;
    QPointer<QWindow> m_watchedWindow;
    // Stands for the window with the deallocation tracker: freed with it.
    struct DeallocationToken
    {};
    std::shared_ptr<DeallocationToken> m_deallocationToken;
    bool m_acceptsMouseMovedEvents = false;
};
