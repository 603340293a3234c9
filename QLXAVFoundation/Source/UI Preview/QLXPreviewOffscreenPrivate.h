#pragma once
// The offscreen frame buffer the preview layer and view draw into: a colour
// texture of the drawing's pixel size on the renderer's context, drawn by the
// renderer and read back into an image (rows as OpenGL reads them, the
// bottom row first).
//
// Threads: the owner's (the main thread); every call takes the context's
// lock itself.
#include "Platform/GL/GLContext.h"

#include <QtCore/QRectF>
#include <QtCore/QSize>
#include <QtGui/QImage>

#include <functional>

class QLXPreviewOffscreenPrivate
{
public:
    QLXPreviewOffscreenPrivate() = default;
    ~QLXPreviewOffscreenPrivate() { release(); }
    QLXPreviewOffscreenPrivate(const QLXPreviewOffscreenPrivate &) = delete;
    QLXPreviewOffscreenPrivate &operator=(const QLXPreviewOffscreenPrivate &) = delete;

    // Binds the frame buffer (made or resized for `size`), runs draw with the
    // drawing area (0, 0, size), reads the picture back and binds what was
    // bound before, also when draw raises. A null image when the context
    // cannot be locked or the frame buffer cannot be made.
    QImage render(const plat::GLContextPtr &context, QSize size, const std::function<void(const QRectF &)> &draw);
    // Deletes the frame buffer and its texture (on the context they were made
    // on, while it lives).
    void release();

private:
    bool prepareLocked(const plat::GLFunctions &gl, QSize size);
    void deleteLocked(const plat::GLFunctions &gl);

    std::weak_ptr<plat::GLContext> m_context;
    GLuint m_frameBuffer = 0;
    GLuint m_texture = 0;
    QSize m_size;
};
