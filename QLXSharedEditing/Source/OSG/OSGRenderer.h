#pragma once
// What a view asks of the renderer that draws its scene-graph viewer into an
// OpenGL context: attach the viewer, size the drawing, run work with the
// context current, render one frame, and switch between drawing into the
// window and into an off-screen texture.
#include "QLXSharedEditingExport.h"

#include "Platform/Foundation/Error.h"
#include "Platform/GL/GLContext.h"

#include <QtCore/QSizeF>

#include <functional>

namespace osgViewer {
class Viewer;
}

class QLXSHAREDEDITING_EXPORT OSGRenderer
{
public:
    using ContextBlock = std::function<void(const plat::GLContextPtr &context)>;

    virtual ~OSGRenderer();

    virtual bool attachToViewer(osgViewer::Viewer *viewer) = 0;
    // Size in pixels.
    virtual void resize(const QSizeF &size) = 0;
    // Renders one frame at the simulation time; the context must be current
    // (run it inside performBlockWithCGLContext).
    virtual bool renderFrame(const plat::GLContextPtr &context, double simulationTime,
                             plat::ErrorPtr *error = nullptr) = 0;
    // Runs the block with the renderer's context current; false and *error
    // when the block could not run.
    virtual bool performBlockWithCGLContext(const ContextBlock &block, plat::ErrorPtr *error = nullptr) = 0;
    virtual double averageFPS() const = 0;
    virtual void setOffline(bool offline) = 0;
    virtual bool offline() const = 0;
    virtual void resetState() = 0;
};
