#pragma once
// The OpenGL view that shows a project's scene (the editor's scene view and,
// through a subclass, the preview). Every on-screen frame is drawn at the
// project's playhead and reported to the scene delegate; mouse and key
// events go into the viewer's event queue (osgGA: y up, pixels times the
// device-pixel ratio, buttons 1 and 3, left Shift 0xFFE1) and to the
// delegate; the arrow keys nudge the selection; a pixel-offset drag mode
// lends the left mouse to another controller; a click in creation mode is
// one undo group; dropped assets and local files go to the dragging
// delegate; the redraw queue's 0x4000 and 0x100000 reasons repaint and
// reshape; slaves holding OpenGL resources of the view's context are told
// before the context goes away.
//
// Threads: main thread only, except the redraw queue's deliveries, which
// hop to it. The slave table is the context master's (its own mutex,
// slaves told outside it); the drag handler and the press location are
// guarded by the drag mutex.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/OSG/OSGEventHandler.h"
#include "QLXSharedEditing/Source/OSG/OSGOpenGLContextMaster.h"
#include "QLXSharedEditing/Source/OSG/OSGOpenGLView.h"
#include "QLXSharedEditing/Source/OSG/OSGSceneViewDelegate.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawReason.h"

#include <QtCore/QPointF>
#include <QtCore/QPointer>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class OSGViewController;
class QDragEnterEvent;
class QDropEvent;
class QInputEvent;
class QKeyEvent;
class QMouseEvent;
class QUndoStack;
namespace plat {
class UndoManager;
}

// Receives what is dragged onto the view: assets and local files only.
class QLXSHAREDEDITING_EXPORT OSGDraggingDestination
{
public:
    virtual ~OSGDraggingDestination();
    virtual bool draggingEntered(QDragEnterEvent *) { return false; }
    virtual bool prepareForDragOperation(QDropEvent *) { return true; }
    virtual bool performDragOperation(QDropEvent *) { return false; }
    virtual void concludeDragOperation(QDropEvent *) {}
};

class QLXSHAREDEDITING_EXPORT OSGHostView : public OSGOpenGLView, public OSGOpenGLContextMaster, public OSGEventHandler
{
public:
    // phase 0 at the press (both points equal), 1 per drag step, 2 at the
    // release; window coordinates.
    using PixelOffsetDragHandler = std::function<void(int phase, const QPointF &start, const QPointF &current)>;

    static constexpr int kOSGLeftShiftKey = 0xFFE1;

    explicit OSGHostView(QWidget *parent = nullptr);
    ~OSGHostView() override;

    void cleanUp() override;

    // Registers the "OSGSceneView" interface (NibRegistry) that view
    // controllers load their host view from: a plain host view.
    static void registerSceneViewInterface();

    // --- Collaborators --------------------------------------------------------
    void setSceneViewDelegate(const std::weak_ptr<OSGSceneViewDelegate> &delegate) { m_sceneViewDelegate = delegate; }
    std::shared_ptr<OSGSceneViewDelegate> sceneViewDelegate() const { return m_sceneViewDelegate.lock(); }
    void setOsgViewController(const std::weak_ptr<OSGViewController> &controller) { m_osgViewController = controller; }
    std::shared_ptr<OSGViewController> osgViewController() const { return m_osgViewController.lock(); }
    void setDraggingDelegate(const std::weak_ptr<OSGDraggingDestination> &delegate);
    std::shared_ptr<OSGDraggingDestination> draggingDelegate() const { return m_draggingDelegate.lock(); }
    // The undo manager creation clicks group their edits in.
    void setUndoManager(const std::shared_ptr<plat::UndoManager> &undoManager) { m_undoManager = undoManager; }

    // --- Modes ------------------------------------------------------------------
    bool ignoreEvents() const { return m_ignoreEvents; }
    void setIgnoreEvents(bool ignore) { m_ignoreEvents = ignore; }
    bool continuousRepaint() const { return m_continuousRepaint; }
    void setContinuousRepaint(bool repaint);
    // 0 (invisible, as a new view is) ... 1 (opaque).
    void setAlphaValue(double alpha);
    double alphaValue() const { return m_alphaValue; }
    void startPixelOffsetDragMode(PixelOffsetDragHandler handler);
    void stopPixelOffsetDragMode();
    PixelOffsetDragHandler pixelOffsetDragHandler() const;
    QPointF mouseDownAt() const;
    bool performEndOfUndoGroupingOnMouseUp() const { return m_performEndOfUndoGroupingOnMouseUp; }

    // A point of the view (logical, y down) in backing pixels with y up.
    QPointF convertedPoint(const QPointF &viewPoint) const;
    void flagsChangedFromProjectWindowController(QInputEvent *event);
    void computeFixedAspectRatioScalingFlag();
    // Whether resizing keeps the aspect ratio (Shift, inverted for
    // selections that imply a fixed aspect ratio); shared by every view.
    static bool useUniformScale();

    // --- Events from other windows and the redraw queue ------------------------
    void handleEventMethod(const QString &method, QWidget *fromWindow, QInputEvent *event) override;
    void redrawQueueNotification(const RedrawReasonPtr &reason);

    // Off-screen frames (encodes): renders at the time, then osgEndDraw.
    bool renderFrame(const plat::GLContextPtr &context, double simulationTime,
                     plat::ErrorPtr *error = nullptr) override;

    // Location-taking handlers (window coordinates of this view's window).
    void mouseDownWithTranslatedMousePoint(QMouseEvent *event, const QPointF &location);
    void mouseDraggedWithTranslatedMousePoint(QMouseEvent *event, const QPointF &location);
    void mouseUpWithTranslatedMousePoint(QMouseEvent *event, const QPointF &location);
    void rightMouseDownWithTranslatedMousePoint(QMouseEvent *event, const QPointF &location);
    void rightMouseUpWithTranslatedMousePoint(QMouseEvent *event, const QPointF &location);

protected:
    void osgEndDraw() override;
    void afterPerformReshape(const QSizeF &size) override;
    void afterRecreationOfOpenGLContext(QScreen *screen) override;
    void _doContextCleanupWithContext(const plat::GLContextPtr &context) override;
    bool osgDrawRect(const QRectF &rect, const plat::GLContextPtr &context, double simulationTime,
                     plat::ErrorPtr *error) override;

    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    class RedrawObserver;

    void sendModifierKeyPresses(QInputEvent *event);
    QPointF windowLocation(const QMouseEvent *event) const;
    QPointF viewPointFromWindow(const QPointF &windowPoint) const;
    void handleKeyDown(QKeyEvent *event);
    void handleKeyUp(QKeyEvent *event);
    void queueKey(QKeyEvent *event, bool press);
    static int osgKeyForEvent(const QKeyEvent *event);

    bool m_ignoreEvents = false;
    bool m_continuousRepaint = false;
    bool m_performEndOfUndoGroupingOnMouseUp = false;
    bool m_shiftHeld = false; // the key state at the last look
    double m_alphaValue = 0.0;
    std::weak_ptr<OSGDraggingDestination> m_draggingDelegate;
    std::weak_ptr<OSGViewController> m_osgViewController;
    std::weak_ptr<OSGSceneViewDelegate> m_sceneViewDelegate;
    std::weak_ptr<plat::UndoManager> m_undoManager;
    std::shared_ptr<RedrawObserver> m_redrawObserver;

    mutable std::mutex m_dragMutex;
    PixelOffsetDragHandler m_pixelOffsetDragHandler; // guarded by m_dragMutex
    QPointF m_mouseDownAt; // guarded by m_dragMutex
};
