#pragma once
// A frame-buffer object (EXT entry points) handed out by an OpenGL context
// manager: attach a rectangle texture, set up 2D drawing into it, draw
// texture regions, and put the previous bindings back.
//
// Raises "OpenGLError" after failed calls, "OpenGLPop" for row-length
// failures and "FrameBufferObject" for an incomplete frame buffer; the
// context lock taken by an operation is released before an exception
// leaves it.
//
// Threads: every call runs under the lock of the context manager's selected
// context; use() and finish() pair (one saved set of bindings), and a 2D pass
// (set-up, drawing, finish) must not interleave with another on the same
// context. The fields are guarded by the frame buffer's mutex.
#include "QLXSharedExport.h"

#include "QLXShared/Source/Video/Texture Management/FrameBuffer.h"

#include "Platform/GL/GLContext.h"

#include <QtCore/QString>

#include <functional>
#include <mutex>

class ContextManager;

class QLXSHARED_EXPORT OpenGLFrameBuffer : public FrameBuffer, public std::enable_shared_from_this<OpenGLFrameBuffer>
{
public:
    // Makes the frame-buffer name on the manager's selected context.
    static std::shared_ptr<OpenGLFrameBuffer> initWithContextManager(const std::shared_ptr<ContextManager> &manager);
    explicit OpenGLFrameBuffer(std::shared_ptr<ContextManager> manager);
    ~OpenGLFrameBuffer() override;

    void use() override;
    void finish() override;
    void clear() override;
    void useAndSet2dDrawingSizeTo(QSizeF size, std::uint32_t textureID, bool useQuartzOrtho, bool invertY) override;
    void bindWithTexture(const std::shared_ptr<TextureWithID> &texture, std::uint32_t attachmentPoint) override;
    void bindWithTextureID(std::uint32_t textureID, std::uint32_t attachmentPoint) override;
    void bindWithTexture(const std::shared_ptr<TextureWithID> &texture) override;
    void unbindAttachmentPoint(std::uint32_t attachmentPoint) override;
    void useAndSet2dDrawingSizeTo(QSizeF size, const std::shared_ptr<TextureWithID> &texture) override;
    void useAndSet2dDrawingSizeTo(QSizeF size, std::uint32_t textureID) override;
    void drawTextureCoordsToOriginOfFBO(QRectF rect) override;
    void finish2dDrawingTo(const std::shared_ptr<TextureWithID> &texture) override;
    void saveFBOParameters() override;
    void restoreFBOParameters() override;
    std::uint32_t frameBuffer() const override;

    // Raises "FrameBufferObject" unless the frame buffer is complete.
    void checkStatus();
    void cleanUp();
    bool isEqual(const OpenGLFrameBuffer &other) const;
    QString description() const;

private:
    void create();
    // The manager's selected context, which the GL work locks
    // (plat::withLockedContext); null without a manager.
    plat::GLContextPtr selectedContext() const;

    mutable std::recursive_mutex m_mutex;
    std::shared_ptr<ContextManager> m_contextManager; // guarded by m_mutex
    std::uint32_t m_frameBuffer = 0; // guarded by m_mutex
    bool m_inCleanup = false; // guarded by m_mutex
    std::int32_t m_previousFBO = 0; // guarded by m_mutex
    std::int32_t m_previousReadFBO = 0; // guarded by m_mutex
    std::int32_t m_previousDrawFBO = 0; // guarded by m_mutex
};
