#pragma once
// What a mouse handler of a MouseMovementWindow can be told. Every call is
// optional: capabilities() says which ones the handler answers, and the
// window calls only those. Events are in the window's coordinates.
//
// Threads: main thread (events).
#include "QLXSharedModernExport.h"

#include <QtCore/QFlags>

class QMouseEvent;

class QLXSHAREDMODERN_EXPORT MouseMovementEventHandler
{
public:
    enum Capability {
        kMouseDown = 1 << 0,
        kMouseUp = 1 << 1,
        kMouseMoved = 1 << 2,
        kMouseDragged = 1 << 3,
        kMouseTrackingEvent = 1 << 4,
        kMouseTrackingEventFinished = 1 << 5,
    };
    Q_DECLARE_FLAGS(Capabilities, Capability)

    virtual ~MouseMovementEventHandler() = default;

    // The calls this handler answers.
    virtual Capabilities capabilities() const = 0;

    virtual void mmMouseDown(QMouseEvent *) {}
    virtual void mmMouseUp(QMouseEvent *) {}
    virtual void mmMouseMoved(QMouseEvent *) {}
    // True when the handler consumed the drag and the window must not process it.
    virtual bool mmMouseDragged(QMouseEvent *) { return false; }
    // Every event of a tracked drag (and the release when the handler has no
    // mmMouseTrackingEventFinished).
    virtual void mmMouseTrackingEvent(QMouseEvent *) {}
    // The release that ends a tracked drag.
    virtual void mmMouseTrackingEventFinished(QMouseEvent *) {}
};

Q_DECLARE_OPERATORS_FOR_FLAGS(MouseMovementEventHandler::Capabilities)

// Told of right-button presses and releases in the window.
class QLXSHAREDMODERN_EXPORT MouseMovementRightMouse
{
public:
    virtual ~MouseMovementRightMouse() = default;
    virtual void rightMouseDown(QMouseEvent *event) = 0;
    virtual void rightMouseUp(QMouseEvent *event) = 0;
};
