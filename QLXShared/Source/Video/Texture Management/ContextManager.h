#pragma once
// A set of OpenGL contexts that share their objects, with the selection of
// one of them, the lock of each, and the textures, frame buffers and
// fragment shaders made on them (OpenGLContextManager is the implementation;
// the class operations that make managers are there).
//
// The pattern of use:
//   manager->makeContextCurrent(0);
//   plat::GLContextPtr context = manager->lockCurrentContext();
//   if (context) { context->functions().…; manager->unlockCGLContext(context); }
// A lock makes its context current on the locking thread until the matching
// unlock, which makes the thread's previous context current again. Selecting
// leaves no context bound to the selecting thread, so one thread may select
// and any thread lock for each use.
//
// Threads: see OpenGLContextManager.h.
#include "QLXSharedExport.h"

#include "Platform/GL/GLContext.h"

#include <QtCore/QSizeF>
#include <QtCore/QString>

#include <cstdint>
#include <memory>
#include <optional>

class ContextManagerCleanupCallback;
class FragmentShader;
class FrameBuffer;
class TextureManager;

class QLXSHARED_EXPORT ContextManager
{
public:
    // Result of selecting on an invalid manager or with an index out of range.
    static constexpr std::int32_t kInvalidGraphicsDevice = 10006;
    // Result of selecting a context that cannot be made current (it is bound
    // to another thread, or the driver refuses it).
    static constexpr std::int32_t kContextUnavailable = 10004;

    virtual ~ContextManager() = default;

    virtual void beginReportingLeakedResources() = 0;
    virtual std::int32_t getIndexOfContext(const plat::GLContextPtr &context) = 0;
    virtual plat::GLContextPtr currentNSOpenGLContext() = 0;
    virtual plat::GLContextPtr nsOpenGLContextAtIndex(std::uint64_t index) = 0;
    virtual std::int32_t setCurrentContext(std::uint64_t index) = 0;
    virtual std::uint32_t displayIDForContextIndex(std::int32_t index) = 0;
    virtual std::uint32_t displayIDForCurrentContext() = 0;
    virtual bool hasSignificantChangeInRenderer(std::int32_t rendererID) = 0;
    virtual plat::GLContextPtr lockCurrentContext() = 0;
    virtual plat::GLContextPtr lockContext(std::uint64_t index) = 0;
    virtual std::int32_t makeContextCurrent(std::uint64_t index) = 0;
    virtual void unlockContextAtIndex(std::uint64_t index) = 0;
    virtual void unlockCGLContext(const plat::GLContextPtr &context) = 0;
    virtual void flushFirstNSOpenGLContext() = 0;
    virtual void makeCurrentContextCurrent() = 0;
    virtual void setCurrentContextFullScreen() = 0;
    virtual plat::GLContextPtr saveCurrentContextAndLock(std::uint64_t index) = 0;
    virtual void restoreSavedContextAndUnlock(const plat::GLContextPtr &context) = 0;
    virtual std::shared_ptr<FrameBuffer> allocateFrameBuffer() = 0;
    virtual void releaseFrameBuffer(const std::shared_ptr<FrameBuffer> &frameBuffer) = 0;
    virtual std::shared_ptr<FragmentShader> createNewFragmentShaderFromSource(const QString &source) = 0;
    virtual std::shared_ptr<FragmentShader> createNewFragmentShaderUsingResource(const QString &name) = 0;
    virtual std::shared_ptr<FragmentShader> createNewFragmentShaderUsingResource(const QString &name,
                                                                                 const QString &bundlePath) = 0;
    virtual void releaseFragmentShader(const std::shared_ptr<FragmentShader> &shader) = 0;
    virtual void checkOpenGLError(const QString &message) = 0;
    virtual void checkOpenGLError(const QString &message, const plat::GLContextPtr &context) = 0;
    virtual std::shared_ptr<TextureManager> textureManager() = 0;
    virtual std::shared_ptr<ContextManagerCleanupCallback> cleanupCallback() = 0;
    virtual void setCleanupCallback(const std::shared_ptr<ContextManagerCleanupCallback> &callback) = 0;
    virtual std::uint64_t numberOfContexts() = 0;
    virtual std::optional<std::int32_t> rendererID() = 0;
    virtual QSizeF maximumTextureSize() = 0;
    virtual bool valid() = 0;
};
