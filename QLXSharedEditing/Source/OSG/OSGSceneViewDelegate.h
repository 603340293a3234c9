#pragma once
// What the host view (OSGHostView) tells the scene; the scene adopts it.
//
// Threads: called on the main thread, as the view's events arrive.
#include "QLXSharedEditingExport.h"

#include <QtCore/QPointF>

class QInputEvent;
class QMouseEvent;
class QScreen;

class QLXSHAREDEDITING_EXPORT OSGSceneViewDelegate
{
public:
    virtual ~OSGSceneViewDelegate();
    virtual void redrawCompleted() {}
    virtual void redrawRequired() {}
    virtual bool isSceneInCreationMode() const { return false; }
    virtual void backingStoreChangedToScreen(QScreen *) {}
    // Location in the view's backing pixels, y up.
    virtual bool createNewSegmentAtViewLocation(const QPointF &) { return false; }
    virtual void mouseDownFromOSGView(QMouseEvent *) {}
    virtual void mouseUpFromOSGView(QMouseEvent *) {}
    virtual void rightMouseDownFromOSGView(QMouseEvent *) {}
    virtual void rightMouseUpFromOSGView(QMouseEvent *) {}
    virtual void keyFlagsHaveChanged(QInputEvent *) {}
    virtual void moveSelectedObjectsLeft() {}
    virtual void moveSelectedObjectsRight() {}
    virtual void moveSelectedObjectsUp() {}
    virtual void moveSelectedObjectsDown() {}
};
