#pragma once
// Keeps the image-filter context (plat::ImageFilterContext) of the OpenGL
// context a renderer last drew with; a draw with another context current
// takes that context's.
//
// Threads: the thread that draws (one at a time); no locks.
#include "QLXSharedEditingExport.h"

#include "Platform/Foundation/Error.h"
#include "Platform/GL/ImageFilterContext.h"

class QLXSHAREDEDITING_EXPORT QLXCIContext
{
public:
    plat::ImageFilterContextPtr ciContext() const { return m_ciContext; }
    QOpenGLContext *lastUsedContext() const { return m_lastUsedContext; }
    // Makes sure ciContext() draws with the OpenGL context current now;
    // false and *error ("Cannot create a CIContext with %@") without one.
    bool refreshCIContext(plat::ErrorPtr *error = nullptr);

private:
    plat::ImageFilterContextPtr m_ciContext;
    QOpenGLContext *m_lastUsedContext = nullptr; // not owned; compared only
};
