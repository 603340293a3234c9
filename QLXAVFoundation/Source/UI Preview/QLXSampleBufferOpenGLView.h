#pragma once
// A widget that shows captured video frames drawn with OpenGL by a
// QLXOpenGLIOSurfaceRenderer, made by every constructor. The renderer becomes
// ready only in awakeFromNib(), which the code that builds the window from
// its interface description calls once the view is in place; a view made
// otherwise never draws a frame. Widgets are painted with QPainter, so each
// paint draws the frame into an offscreen frame buffer of the widget's pixel
// size on the renderer's context and shows the picture read back.
//
// Threads: a widget belongs to the main thread. setSampleBuffer() and
// setIoSurface() may come from any thread: they hand the frame to the
// renderer (which serialises frame changes itself) and ask for a redraw on
// the main queue; the widget is reached through a guarded pointer there, so
// a view that is gone by then is left alone.
#include "QLXAVFoundationExport.h"

#include "QLXAVFoundation/Source/OpenGL/QLXOpenGLIOSurfaceRenderer.h"
#include "QLXAVFoundation/Source/UI Preview/QLXPreviewOffscreenPrivate.h"

#include "Platform/GL/GLContext.h"
#include "Platform/GL/GLPixelFormat.h"

#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <memory>

class QLXAVFOUNDATION_EXPORT QLXSampleBufferOpenGLView : public QWidget
{
public:
    explicit QLXSampleBufferOpenGLView(QWidget *parent = nullptr);
    QLXSampleBufferOpenGLView(const QRect &frame, QWidget *parent = nullptr);
    // The pixel format is the renderer's own (its context manager's); the
    // argument is kept for callers that pass one.
    QLXSampleBufferOpenGLView(const QRect &frame, const plat::GLPixelFormatPtr &pixelFormat, QWidget *parent = nullptr);
    ~QLXSampleBufferOpenGLView() override;

    // Readies the renderer; its context becomes the view's context.
    void awakeFromNib();
    // The renderer's OpenGL set-up (blending, texture target, its texture).
    void prepareOpenGL();
    // Viewport and projection of the renderer's context for the view's size.
    void reshape();
    // Asks for a redraw (whatever the flag) once the renderer is ready.
    void setNeedsDisplay(bool flag);
    // Draws the current frame (or its clear) into the view's picture.
    void drawRect(const QRectF &rect);

    void setSampleBuffer(const plat::SampleBufferPtr &sampleBuffer);
    void setIoSurface(const plat::PixelBufferPtr &surface);
    plat::SampleBufferPtr sampleBuffer() const;
    plat::PixelBufferPtr ioSurface() const;
    std::shared_ptr<QLXOpenGLIOSurfaceRenderer> renderer() const { return m_renderer; }
    plat::GLContextPtr openGLContext() const { return m_context; }
    // The picture the last drawRect() made, the right way up.
    const QImage &picture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void commonInit();
    // setNeedsDisplay(true) on the main queue, while the view lives.
    void requestRedraw();
    QSize pixelSize() const;

    const std::shared_ptr<QLXOpenGLIOSurfaceRenderer> m_renderer;
    plat::GLContextPtr m_context;
    QLXPreviewOffscreenPrivate m_offscreen;
    QImage m_picture;
};
