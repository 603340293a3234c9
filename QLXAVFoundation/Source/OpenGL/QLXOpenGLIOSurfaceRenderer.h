#pragma once
// Draws captured video frames with OpenGL: takes a sample buffer (or a bare
// surface-backed pixel buffer), fills the renderer's rectangle texture with
// its picture (GLPixelBufferUpload) and draws it as one textured quad that
// fills the drawing area, stretched to it (no aspect fitting, no cropping),
// the frame's first row at the top. The preview layer and view delegate all
// their drawing to it; it draws into whatever frame buffer is bound on the
// context of its context manager (made for the first graphics card).
//
// Frames given before initializeRenderer() are ignored. Without a frame size
// a draw clears to green, without a frame to black, each with a warning;
// frames that are neither 32-bit RGB nor 4:2:2 Y'CbCr raise an exception
// named "QLXOpenGLIOSurfaceRenderer" (the context is unlocked first).
//
// Threads: frame changes may come from any thread: they take the context's
// lock, then run on the sync queue ("com.quillobrantex.opengl.sync.q"), so a
// swap never overlaps a draw (which holds the same lock). The frame fields
// are also guarded by the frame mutex (a leaf) for the accessors. Drawing
// runs on whichever thread draws the layer or view.
#include "QLXAVFoundationExport.h"

#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXShared/Source/Video/Texture Management/ContextManager.h"
#include "QLXShared/Source/Video/Texture Management/OpenGLTexture.h"

#include "Platform/Media/PixelBuffer.h"
#include "Platform/Media/SampleBuffer.h"

#include <QtCore/QRectF>

#include <atomic>
#include <memory>
#include <mutex>

class QLXOpenGLIOSurfaceRenderer;

// Every method is optional (the defaults do nothing).
class QLXAVFOUNDATION_EXPORT QLXOpenGLIOSurfaceDelegate
{
public:
    virtual ~QLXOpenGLIOSurfaceDelegate() = default;
    // Told of each new sample buffer before it becomes current.
    virtual void sampleBufferPostProcessing(QLXOpenGLIOSurfaceRenderer &, const plat::SampleBufferPtr &) {}
    // After the frame's quad is drawn, its matrix still pushed.
    virtual void postDraw(QLXOpenGLIOSurfaceRenderer &) {}
};

class QLXAVFOUNDATION_EXPORT QLXOpenGLIOSurfaceRenderer
{
public:
    static const QString kSyncQueueName; // "com.quillobrantex.opengl.sync.q"

    QLXOpenGLIOSurfaceRenderer();
    virtual ~QLXOpenGLIOSurfaceRenderer();
    QLXOpenGLIOSurfaceRenderer(const QLXOpenGLIOSurfaceRenderer &) = delete;
    QLXOpenGLIOSurfaceRenderer &operator=(const QLXOpenGLIOSurfaceRenderer &) = delete;

    // Makes the context manager for the first graphics card (not full
    // screen), selects its context 0 and becomes ready. Without a graphics
    // card it logs an error and stays not ready.
    void initializeRenderer();
    // Selects context 0; the manager's status (0 on success), -1 without one.
    std::int32_t selectFirstOpenGLContext();
    // Blending and the rectangle-texture target on, and the output texture.
    void prepareOpenGL();

    void setIoSurface(const plat::PixelBufferPtr &surface);
    void setSampleBuffer(const plat::SampleBufferPtr &sampleBuffer);
    // The projection for the bounds (only when they changed).
    void updateMatrices(const QRectF &bounds);
    void draw(const QRectF &bounds);
    // The renderer's own hook after each frame's quad (does nothing).
    virtual void postDraw() {}

    plat::SampleBufferPtr sampleBuffer() const;
    plat::PixelBufferPtr ioSurface() const;
    std::shared_ptr<ContextManager> contextManager() const;
    void setContextManager(const std::shared_ptr<ContextManager> &manager);
    OpenGLTexturePtr outputTexture() const;
    void setOutputTexture(const OpenGLTexturePtr &texture);
    bool ready() const { return m_ready.load(); }
    void setReady(bool ready) { m_ready.store(ready); }
    // Not owned: the delegate outlives its use here or is reset first.
    QLXOpenGLIOSurfaceDelegate *delegate() const { return m_delegate.load(); }
    void setDelegate(QLXOpenGLIOSurfaceDelegate *delegate) { m_delegate.store(delegate); }
    std::shared_ptr<Serializer> syncQueue() const;
    void setSyncQueue(const std::shared_ptr<Serializer> &queue);

private:
    // Selects context 0 and locks it; null when there is none.
    plat::GLContextPtr lockFirstContext();

    std::atomic<bool> m_ready {false};
    std::atomic<QLXOpenGLIOSurfaceDelegate *> m_delegate {nullptr};

    mutable std::mutex m_frameMutex;
    // Guarded by m_frameMutex (changed with the context lock held too).
    std::shared_ptr<ContextManager> m_contextManager;
    OpenGLTexturePtr m_outputTexture;
    std::shared_ptr<Serializer> m_syncQueue;
    plat::SampleBufferPtr m_sampleBuffer;
    plat::PixelBufferPtr m_ioSurface;
    QRectF m_lastBounds;
    std::int32_t m_lastTextureWidth = 0;
    std::int32_t m_lastTextureHeight = 0;
};
