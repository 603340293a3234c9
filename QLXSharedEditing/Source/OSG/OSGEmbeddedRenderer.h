#pragma once
// Renders a scene-graph viewer into an OpenGL context of its own, through
// the viewer's embedded graphics window: the viewer draws into whatever
// context is current, and the renderer makes its context current around
// every block it runs. Offline, the viewer's main camera renders into a
// texture through a frame-buffer object instead of the window, which is how
// recordings and encodes are rendered without a screen.
//
//   OSGEmbeddedRenderer renderer;
//   renderer.attachToViewer(viewer);
//   renderer.setOffline(true);
//   renderer.resize(QSizeF(1280, 720));
//   renderer.performBlockWithCGLContext([&](const plat::GLContextPtr &context) {
//       renderer.renderFrame(context, seconds);
//   });
//
// Threads: the renderer's mutex is held around every block it runs in its
// context and around every change of the off-screen target, so a block
// never runs while the target changes and two blocks never run at once,
// whatever thread calls (the editor draws on the main thread, an encode on
// its worker). The viewer renders on the calling thread (single-threaded).
// The context's own lock is taken inside the renderer's mutex (order:
// renderer, then context). Contexts are made on the GUI thread (see
// plat::GLContext): a thread that makes the first context waits for it, so
// the GUI thread must not wait for that thread meanwhile.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/OSG/OSGRenderer.h"

#include "Platform/Display/Screen.h"
#include "Platform/GL/GLPixelFormat.h"

#include <osg/ref_ptr>

#include <memory>
#include <mutex>

class MovingAverageOverTime;

namespace osg {
class Texture2D;
}
namespace osgViewer {
class GraphicsWindowEmbedded;
}

class QLXSHAREDEDITING_EXPORT OSGEmbeddedRenderer : public OSGRenderer
{
public:
    static const char *const kOfflineTextureName; // "embedded renderer main camera texture"

    OSGEmbeddedRenderer();
    ~OSGEmbeddedRenderer() override;
    OSGEmbeddedRenderer(const OSGEmbeddedRenderer &) = delete;
    OSGEmbeddedRenderer &operator=(const OSGEmbeddedRenderer &) = delete;

    // The attribute list of a reasonable format for the screen (any screen
    // for null): 32-bit colour, depth 24, stencil 8, no recovery,
    // accelerated (not inside a Parallels machine), the screen's display
    // mask when it has one.
    static std::vector<std::int32_t> reasonablePixelFormatAttributes(const plat::ScreenPtr &screen);
    static plat::GLPixelFormatPtr reasonablePixelFormat(const plat::ScreenPtr &screen, plat::ErrorPtr *error = nullptr);

    bool attachToViewer(osgViewer::Viewer *viewer) override;
    // A new context of its own for the screen, replacing the previous one;
    // null and *error when the system makes none.
    plat::GLContextPtr constructNonSharedOpenGLContext(const plat::ScreenPtr &screen, plat::ErrorPtr *error = nullptr);
    void resetState() override;
    void resize(const QSizeF &size) override;
    bool renderFrame(const plat::GLContextPtr &context, double simulationTime,
                     plat::ErrorPtr *error = nullptr) override;
    bool performBlockWithCGLContext(const ContextBlock &block, plat::ErrorPtr *error = nullptr) override;
    double averageFPS() const override;
    void setOffline(bool offline) override;
    bool offline() const override;
    void updateOfflineFramebuffer();

    plat::GLContextPtr context() const;
    plat::GLPixelFormatPtr pixelFormat() const;
    QSizeF size() const;
    osgViewer::Viewer *viewer() const;
    osgViewer::GraphicsWindowEmbedded *graphicsWindow() const;
    // The texture the main camera renders into while offline.
    osg::Texture2D *offlineTexture() const;

private:
    void resetStateLocked();

    mutable std::recursive_mutex m_mutex; // every field below
    osg::ref_ptr<osgViewer::Viewer> m_viewer;
    osg::ref_ptr<osgViewer::GraphicsWindowEmbedded> m_graphicsWindow;
    osg::ref_ptr<osg::Texture2D> m_offlineTexture;
    bool m_offline = false;
    plat::GLContextPtr m_context;
    plat::GLPixelFormatPtr m_pixelFormat;
    std::unique_ptr<MovingAverageOverTime> m_frameRateAverage;
    QSizeF m_size;
};
