#pragma once
// A layer that shows captured video frames drawn with OpenGL by a
// QLXOpenGLIOSurfaceRenderer. The renderer (and its context) is made when the
// layer first asks for a context, on its first display, and dropped when the
// context is released. Layers are drawn with QPainter, so the layer draws
// the frame into an offscreen frame buffer of its pixel size on the
// renderer's context, reads it back and shows the picture as its contents.
//
// Threads: a layer belongs to the main thread (Layer.h); setSampleBuffer()
// and the preview calls may come from any thread: they hand the frame to
// the renderer (which serialises frame changes itself) and ask for a redraw
// on the main queue.
#include "QLXAVFoundationExport.h"

#include "QLXAVFoundation/Source/OpenGL/QLXOpenGLIOSurfaceRenderer.h"
#include "QLXAVFoundation/Source/UI Preview/QLXInteropPreviewLayer.h"
#include "QLXAVFoundation/Source/UI Preview/QLXPreviewOffscreenPrivate.h"

#include "Platform/GL/GLContext.h"
#include "Platform/GL/GLPixelFormat.h"
#include "Platform/Layers/Layer.h"

#include <QtCore/QSize>

#include <memory>
#include <mutex>

class QLXAVFOUNDATION_EXPORT QLXSampleBufferOpenGLLayer : public plat::Layer, public QLXInteropPreviewLayer
{
public:
    static std::shared_ptr<QLXSampleBufferOpenGLLayer> layer();
    QLXSampleBufferOpenGLLayer();
    ~QLXSampleBufferOpenGLLayer() override;

    // A pixel format for the displays of the mask (32-bit colour, no
    // software fallback); null with an error log when none fits.
    plat::GLPixelFormatPtr copyCGLPixelFormatForDisplayMask(std::uint32_t displayMask);
    // Makes a new ready renderer with its texture and answers its context
    // (the pixel format is not consulted).
    plat::GLContextPtr copyCGLContextForPixelFormat(const plat::GLPixelFormatPtr &pixelFormat);
    // Drops the renderer (and the offscreen frame buffer made on it).
    void releaseCGLContext(const plat::GLContextPtr &context);
    // Draws the current frame into what is bound on the context.
    void drawInCGLContext(const plat::GLContextPtr &context, const QRectF &drawingArea);

    void setSampleBuffer(const plat::SampleBufferPtr &sampleBuffer);
    plat::SampleBufferPtr sampleBuffer() const;
    std::shared_ptr<QLXOpenGLIOSurfaceRenderer> renderer() const;

    // QLXInteropPreviewLayer
    void clear() override;
    void setFrameToPreview(const std::any &frame) override;

    // Layer
    void drawInContext(QPainter &painter) override;
    bool drawsContent() const override { return true; }

private:
    mutable std::mutex m_rendererMutex;
    // Guarded by m_rendererMutex (a leaf: copied out before use).
    std::shared_ptr<QLXOpenGLIOSurfaceRenderer> m_renderer;
    plat::GLContextPtr m_context;
    // Main thread only.
    QLXPreviewOffscreenPrivate m_offscreen;
};
