#pragma once
// Events of another window handed to the scene view (the host view and the
// scene adopt it).
//
// Threads: main thread only.
#include "QLXSharedEditingExport.h"

#include <QtCore/QString>

class QInputEvent;
class QWidget;

class QLXSHAREDEDITING_EXPORT OSGEventHandler
{
public:
    virtual ~OSGEventHandler();
    // method: "mouseDown:", "mouseDragged:", "mouseUp:", "rightMouseDown:",
    // "rightMouseUp:", "keyDown:", "keyUp:".
    virtual void handleEventMethod(const QString &method, QWidget *fromWindow, QInputEvent *event) = 0;
};
