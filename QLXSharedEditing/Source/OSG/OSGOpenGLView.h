#pragma once
// The OpenGL view in which a scene-graph viewer is drawn on screen (a
// QOpenGLWidget), and the drawing constants the items, draggers and picking
// share. The view adopts the renderer protocol: on screen it draws the
// viewer in the widget's own context (current, with the widget's frame
// buffer bound, OSG told to draw into it); offline it hands everything to
// its OSGEmbeddedRenderer, which draws in a private context into
// frame-buffer objects. A scene draws on or off screen, never both: the
// switch releases the scene graph's OpenGL objects in the context that
// made them.
//
// Frames are drawn only on request (update()); the renderer's size follows
// the widget's size in pixels, at once or coalesced 1/30 s after a burst of
// delayed requests; reshapes within 2 pixels are ignored. A new context
// (Qt makes one when the widget moves to another window) or another screen
// ends in a forced reshape and the creation handler.
//
// Threads: the widget is used on the main thread only. Offline frames may
// be rendered on another thread through performBlockWithCGLContext /
// renderFrame (the renderer serialises them).
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/OSG/OSGEmbeddedRenderer.h"
#include "QLXSharedEditing/Source/OSG/OSGRenderer.h"

#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtCore/QTimer>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtOpenGLWidgets/QOpenGLWidget>

#include <osg/ref_ptr>

#include <atomic>
#include <functional>
#include <memory>

namespace osgViewer {
class Viewer;
}

// Drawing constants.
QLXSHAREDEDITING_EXPORT extern const std::int32_t k_QLX_Stencil_1; // 2
QLXSHAREDEDITING_EXPORT extern const std::int32_t k_QLX_Stencil_2; // 4
QLXSHAREDEDITING_EXPORT extern const std::int32_t k_QLX_Pickable; // 2
QLXSHAREDEDITING_EXPORT extern const std::int32_t k_QLX_Dragger; // 4
QLXSHAREDEDITING_EXPORT extern const std::int32_t k_QLX_ProjectBackgound; // 16
QLXSHAREDEDITING_EXPORT extern const char *const k_QLX_Visible_Object_Name; // "visibleObject"

class QLXSHAREDEDITING_EXPORT OSGOpenGLView : public QOpenGLWidget, public OSGRenderer
{
public:
    // The error code of frames refused while the context is replaced.
    static constexpr qint64 kRenderChangeInProgress = 15120;

    explicit OSGOpenGLView(QWidget *parent = nullptr);
    ~OSGOpenGLView() override;

    // The shared format of every scene context: compatibility profile,
    // depth 24, stencil 8.
    static QSurfaceFormat defaultPixelFormat();

    virtual void cleanUp();

    // --- The viewer -----------------------------------------------------------
    void setOSGViewer(osgViewer::Viewer *viewer);
    osgViewer::Viewer *viewer() const { return m_viewer.get(); }

    // --- OSGRenderer ------------------------------------------------------------
    bool attachToViewer(osgViewer::Viewer *viewer) override;
    void resize(const QSizeF &size) override;
    void resetState() override;
    bool renderFrame(const plat::GLContextPtr &context, double simulationTime,
                     plat::ErrorPtr *error = nullptr) override;
    // On screen the widget's context (with its frame buffer bound), offline
    // the renderer's. Refused with an error (kRenderChangeInProgress) while
    // the context is replaced, or without a context.
    bool performBlockWithCGLContext(const ContextBlock &block, plat::ErrorPtr *error = nullptr) override;
    double averageFPS() const override;
    void setOffline(bool offline) override;
    bool offline() const override;

    // --- Reshapes ---------------------------------------------------------------
    // The view's bounds in backing-store pixels.
    QRectF boundsUsingBackingStore() const;
    void reshape() { performReshape(true, false); }
    void performReshape(bool unused, bool forceReshape);
    void insertDelayedReshape();
    bool preventOpenGLModification() const { return m_preventOpenGLModification; }
    void setPreventOpenGLModification(bool prevent);
    bool pendingReshape() const { return m_pendingReshape; }
    QSizeF lastSizeFromReshape() const { return m_lastSizeFromReshape; }

    // --- Contexts and screens -------------------------------------------------
    QScreen *screen() const { return m_screen; }
    void setScreen(QScreen *screen);
    // Queues a recreation for the screen (null: the window's); handler after it.
    void queueRendererChange(bool force, QScreen *targetScreen, std::function<void()> completionHandler = {});
    void recreateOpenGLContext(QScreen *screen, bool force);
    void cleanUpContextManager();
    bool renderChangeInProgress() const { return m_renderChangeInProgress; }
    void setOpenGLContextCreationHandler(std::function<void()> handler)
    {
        m_openGLContextCreationHandler = std::move(handler);
    }
    // The widget's context as the platform layer knows it (null before the
    // first context).
    plat::GLContextPtr widgetContext() const { return m_widgetContext; }

    // --- Frames ---------------------------------------------------------------------
    int frameCount() const { return m_frameCount; }
    bool needsGLClear() const { return m_needsGLClear; }
    void setNeedsGLClear(bool clear) { m_needsGLClear = clear; }
    void setNeedsDisplay() { update(); }
    OSGEmbeddedRenderer *renderer() const { return m_renderer.get(); }

protected:
    // Hooks for the subclass.
    virtual void osgEndDraw() {}
    virtual void afterPerformReshape(const QSizeF &) {}
    virtual void afterRecreationOfOpenGLContext(QScreen *) {}
    virtual void _doContextCleanupWithContext(const plat::GLContextPtr &) {}
    virtual bool osgDrawRect(const QRectF &rect, const plat::GLContextPtr &context, double simulationTime,
                             plat::ErrorPtr *error);
    // One frame on screen: false and *error when nothing was drawn.
    bool mainDrawRect(const QRectF &rect, plat::ErrorPtr *error = nullptr);

    void initializeGL() override;
    void resizeGL(int width, int height) override;
    void paintGL() override;
    bool event(QEvent *event) override;

private:
    void contextAboutToBeDestroyed();
    void releaseOSGObjectsInCurrentContext();
    void watchWindowScreen();
    void catchUpWithTheWindowScreen();

    osg::ref_ptr<osgViewer::Viewer> m_viewer;
    std::unique_ptr<OSGEmbeddedRenderer> m_renderer;
    plat::GLContextPtr m_widgetContext;
    QPointer<QScreen> m_screen;
    bool m_preventOpenGLModification = false;
    bool m_pendingReshape = false;
    bool m_renderChangeInProgress = true;
    bool m_needsGLClear = false;
    bool m_offline = false;
    int m_frameCount = 0;
    std::function<void()> m_openGLContextCreationHandler;
    QTimer m_delayedReshape;
    QSizeF m_lastSizeFromReshape;
    QMetaObject::Connection m_contextConnection;
    QMetaObject::Connection m_screenConnection;
    QPointer<QWindow> m_watchedWindow;
    bool m_catchUpQueued = false;
};
