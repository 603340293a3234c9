#pragma once
// A set of OpenGL contexts that share their objects, made for one of three
// sources, with the resources made on them (ContextManager.h):
//  * a renderer: one context per active display of the renderer (display
//    provider), all sharing with the first;
//  * a pixel format, optionally sharing with a given context: one context;
//  * a given context, or the thread's current one: that context alone.
// The manager owns one texture manager (which holds the manager in turn until
// cleanUp() breaks the cycle) and the lists of the frame buffers and
// fragment shaders it handed out.
//
// Failures of creation and programming errors raise plat::Exception by the
// names "Grabber", "OpenGL", "NoCurrentNSOpenGLContext", "InvalidContext",
// "NoContexts", "CantSwitch" and "OpenGLError".
//
// Threads: every member may be called from any thread. The context list, the
// selection, the screen configuration, the lists of resources and the saved
// context are guarded by the manager's state lock (recursive, never held
// while a context lock is awaited). The selection is one per manager, not
// per thread; selecting checks that the context can be made current and
// leaves it bound to no thread, so any thread may lock it for each use
// (makeCurrentContextCurrent() binds it to the calling thread on purpose,
// keeping other threads' locks out until that thread releases it).
// saveCurrentContextAndLock() / restoreSavedContextAndUnlock() pairs
// must not nest or overlap across threads (one saved slot). The leak
// reporter runs on a detached thread of its own.
#include "QLXSharedExport.h"

#include "QLXShared/Source/Video/DisplaysProvider.h"
#include "QLXShared/Source/Video/Texture Management/ContextManager.h"

#include "Platform/GL/GLPixelFormat.h"

#include <QtCore/QList>

#include <atomic>
#include <mutex>
#include <vector>

// Display-record key of the number of the managed context that serves the
// display ("kSGAssociatedOpenGLContext").
QLXSHARED_EXPORT extern const QString kSGAssociatedOpenGLContext;

class QLXSHARED_EXPORT OpenGLContextManager : public ContextManager,
                                              public std::enable_shared_from_this<OpenGLContextManager>
{
    struct ConstructionKey
    {
        explicit ConstructionKey() = default;
    };

public:
    static std::shared_ptr<OpenGLContextManager> contextManagerForRenderer(std::int32_t rendererID, bool fullScreen);
    static std::shared_ptr<OpenGLContextManager> contextManagerForRenderer(std::int32_t rendererID);
    static std::shared_ptr<OpenGLContextManager> contextManagerForNSOpenGLContext(const plat::GLContextPtr &context);
    static std::shared_ptr<OpenGLContextManager> contextManagerForCurrentOpenGLContext();
    static std::shared_ptr<OpenGLContextManager> contextManagerForPixelFormat(const plat::GLPixelFormatPtr &pixelFormat,
                                                                              const plat::GLContextPtr &sharedContext);
    static std::shared_ptr<OpenGLContextManager> contextManagerForPixelFormat(
        const plat::GLPixelFormatPtr &pixelFormat);
    // The same as the pixel-format forms (one pixel-format type on this platform).
    static std::shared_ptr<OpenGLContextManager> contextManagerForNSPixelFormat(
        const plat::GLPixelFormatPtr &pixelFormat, const plat::GLContextPtr &sharedContext);
    static std::shared_ptr<OpenGLContextManager> contextManagerForNSPixelFormat(
        const plat::GLPixelFormatPtr &pixelFormat);
    // The text of a pixel format; equal formats give equal texts.
    static QString describePixelFormat(const plat::GLPixelFormatPtr &pixelFormat);
    // The attributes whose entries in describePixelFormat() carry a value.
    static std::vector<plat::GLAttribute> pixelBufferAttributesWithValues();

    // An empty manager (no contexts, not valid); the factories above fill it.
    explicit OpenGLContextManager(ConstructionKey);
    ~OpenGLContextManager() override;

    // Creation steps of the factories; they raise on failure.
    void initWithRenderer(std::int32_t rendererID, bool fullScreen);
    void initWithCGLPixelFormat(const plat::GLPixelFormatPtr &pixelFormat, const plat::GLContextPtr &sharedContext);
    void initWithNSOpenGLContext(const plat::GLContextPtr &context);
    void initWithCurrentOpenGLContext();

    void cleanUp();
    plat::GLContextPtr currentContext();
    plat::GLContextPtr getContext(std::uint64_t index);
    QString configurationSummary(const QList<DisplayRecord> &records);
    static QString configurationSummaryForItem(const DisplayRecord &record, int number);
    void setMaximumCaptureTextureSize(const plat::GLContextPtr &context);
    QList<DisplayRecord> screenConfiguration();
    std::vector<std::shared_ptr<FrameBuffer>> frameBuffers();
    std::vector<std::shared_ptr<FragmentShader>> fragmentShaders();
    QString description();

    // ContextManager
    void beginReportingLeakedResources() override;
    std::int32_t getIndexOfContext(const plat::GLContextPtr &context) override;
    plat::GLContextPtr currentNSOpenGLContext() override;
    plat::GLContextPtr nsOpenGLContextAtIndex(std::uint64_t index) override;
    std::int32_t setCurrentContext(std::uint64_t index) override;
    std::uint32_t displayIDForContextIndex(std::int32_t index) override;
    std::uint32_t displayIDForCurrentContext() override;
    bool hasSignificantChangeInRenderer(std::int32_t rendererID) override;
    plat::GLContextPtr lockCurrentContext() override;
    plat::GLContextPtr lockContext(std::uint64_t index) override;
    std::int32_t makeContextCurrent(std::uint64_t index) override;
    void unlockContextAtIndex(std::uint64_t index) override;
    void unlockCGLContext(const plat::GLContextPtr &context) override;
    void flushFirstNSOpenGLContext() override;
    void makeCurrentContextCurrent() override;
    void setCurrentContextFullScreen() override;
    plat::GLContextPtr saveCurrentContextAndLock(std::uint64_t index) override;
    void restoreSavedContextAndUnlock(const plat::GLContextPtr &context) override;
    std::shared_ptr<FrameBuffer> allocateFrameBuffer() override;
    void releaseFrameBuffer(const std::shared_ptr<FrameBuffer> &frameBuffer) override;
    std::shared_ptr<FragmentShader> createNewFragmentShaderFromSource(const QString &source) override;
    std::shared_ptr<FragmentShader> createNewFragmentShaderUsingResource(const QString &name) override;
    std::shared_ptr<FragmentShader> createNewFragmentShaderUsingResource(const QString &name,
                                                                         const QString &bundlePath) override;
    void releaseFragmentShader(const std::shared_ptr<FragmentShader> &shader) override;
    void checkOpenGLError(const QString &message) override;
    void checkOpenGLError(const QString &message, const plat::GLContextPtr &context) override;
    std::shared_ptr<TextureManager> textureManager() override;
    std::shared_ptr<ContextManagerCleanupCallback> cleanupCallback() override;
    void setCleanupCallback(const std::shared_ptr<ContextManagerCleanupCallback> &callback) override;
    std::uint64_t numberOfContexts() override;
    std::optional<std::int32_t> rendererID() override;
    QSizeF maximumTextureSize() override;
    bool valid() override;

private:
    static std::shared_ptr<OpenGLContextManager> makeEmpty();
    static std::vector<std::int32_t> rendererAttributes(std::uint32_t displayMask, bool fullScreen);
    void makeTextureManager();
    void markConfiguration(bool byIndex);
    void leakedResourceReportingExpectingRetainCount(long expected, const QString &stage,
                                                     const std::shared_ptr<OpenGLContextManager> &self);
    void selectContext(const plat::GLContextPtr &context);
    plat::GLContextPtr contextAt(std::uint64_t index, const char *verb);

    std::recursive_mutex m_stateLock;
    std::vector<plat::GLContextPtr> m_contexts; // guarded by m_stateLock
    QList<DisplayRecord> m_screenConfiguration; // guarded by m_stateLock
    bool m_hasScreenConfiguration = false; // guarded by m_stateLock
    std::optional<std::int32_t> m_rendererID; // guarded by m_stateLock
    QSizeF m_maximumTextureSize; // guarded by m_stateLock
    plat::GLContextPtr m_selection; // guarded by m_stateLock
    std::shared_ptr<TextureManager> m_textureManager; // guarded by m_stateLock
    std::vector<std::shared_ptr<FrameBuffer>> m_frameBuffers; // guarded by m_stateLock
    std::vector<std::shared_ptr<FragmentShader>> m_fragmentShaders; // guarded by m_stateLock
    std::shared_ptr<ContextManagerCleanupCallback> m_cleanupCallback; // guarded by m_stateLock
    plat::GLContextPtr m_previousSavedContext; // guarded by m_stateLock
    bool m_hasSavedContext = false; // guarded by m_stateLock
    std::atomic<bool> m_valid {false};
};
