#include "QLXShared/Source/Video/Texture Management/OpenGLContextManager.h"

#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXShared/Source/Utils/Version.h"
#include "QLXShared/Source/Video/Texture Management/ContextManagerCleanupCallback.h"
#include "QLXShared/Source/Video/Texture Management/OpenGLFragmentShader.h"
#include "QLXShared/Source/Video/Texture Management/OpenGLFrameBuffer.h"
#include "QLXShared/Source/Video/Texture Management/TextureManagerImpl.h"
#include "QLXShared/Source/Categories/StringResourceExpansion.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"
#include "Platform/GL/GLContextLock.h"
#include "Platform/GL/GLLockedContext.h"
#include "Platform/GL/GLDisplayMasks.h"

#include <QtCore/QCoreApplication>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <pthread.h>

const QString kSGAssociatedOpenGLContext = QStringLiteral("kSGAssociatedOpenGLContext");

namespace {

using plat::GLAttribute;

std::int32_t attr(GLAttribute attribute) { return std::int32_t(attribute); }

constexpr int kMaximumCapturableTextureSide = 4096;
constexpr double kAssumedTextureSide = 2048;
constexpr auto kLeakReportInterval = std::chrono::milliseconds(3000);

// The leak reporters' threads. The last reference a reporter drops tears the
// manager's OpenGL contexts down, which needs the window system connection
// the application object owns: when the application ends, the reporters stop
// waiting, let go of their managers and are joined, all before that
// connection closes. Guarded by the registry's own mutex (a leaf lock).
struct LeakReporters
{
    std::mutex mutex;
    std::condition_variable wake;
    std::vector<std::thread> threads;
    QCoreApplication *application = nullptr; // the application whose end is watched
    bool ending = false;
};

LeakReporters &leakReporters()
{
    static LeakReporters reporters;
    return reporters;
}

// Called by the application object's destructor, before it closes the
// window system connection.
void joinLeakReporters()
{
    LeakReporters &reporters = leakReporters();
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> guard(reporters.mutex);
        reporters.ending = true;
        reporters.application = nullptr;
        threads.swap(reporters.threads);
    }
    reporters.wake.notify_all();
    for (std::thread &thread : threads)
        thread.join();
}

[[noreturn]] void raiseGrabber(const QString &reason) { throw plat::Exception(QStringLiteral("Grabber"), reason); }

std::shared_ptr<DisplaysProvider> requireProvider()
{
    std::shared_ptr<DisplaysProvider> provider = DisplaysProvider::defaultProvider();
    if (!provider)
        raiseGrabber(QStringLiteral("Unable to setup OpenGL Contexts, there's no default provider"));
    return provider;
}

void enableRectangleTextures(const plat::GLContextPtr &context)
{
    plat::GLContextLock lock(context);
    if (lock)
        lock.gl().Enable(GL_TEXTURE_RECTANGLE);
}

struct PixelFormatLabel
{
    GLAttribute attribute;
    const char *label;
    bool withValue;
};

const PixelFormatLabel kPixelFormatLabels[] = {
    {GLAttribute::AllRenderers, "All Renderers", false},
    {GLAttribute::TripleBuffer, "Tripple Buffered", false},
    {GLAttribute::DoubleBuffer, "Double Buffered", false},
    {GLAttribute::Stereo, "Stereo Buffered", false},
    {GLAttribute::AuxBuffers, "Aux Buffers", true},
    {GLAttribute::ColorSize, "Colour Depth", true},
    {GLAttribute::AlphaSize, "Alpha Depth", true},
    {GLAttribute::DepthSize, "Depth Size", true},
    {GLAttribute::StencilSize, "Stencil Size", true},
    {GLAttribute::AccumSize, "Accum Size", true},
    {GLAttribute::MinimumPolicy, "Min Policy", false},
    {GLAttribute::MaximumPolicy, "Max Policy", false},
    {GLAttribute::FullScreen, "Full Screen", false},
    {GLAttribute::SampleBuffers, "Sample Buffers", true},
    {GLAttribute::Samples, "Samples", true},
    {GLAttribute::AuxDepthStencil, "Aux Depth Stencil", false},
    {GLAttribute::ColorFloat, "Colours are Floats", false},
    {GLAttribute::Multisample, "Multisampling", false},
    {GLAttribute::Supersample, "Supersampling", false},
    {GLAttribute::SampleAlpha, "Alpha Filtering", false},
    {GLAttribute::SingleRenderer, "Single Renderer", false},
    {GLAttribute::NoRecovery, "No Recovery", false},
    {GLAttribute::Accelerated, "Accelerated", false},
    {GLAttribute::ClosestPolicy, "Closest Policy", false},
    {GLAttribute::BackingStore, "Backing Store", false},
    {GLAttribute::Window, "Can Window", false},
    {GLAttribute::Compliant, "OpenGL Compliant", false},
    {GLAttribute::DisplayMask, "Display Mask", true},
    {GLAttribute::VirtualScreenCount, "Virt. Screens", true},
};

} // namespace

// --- Factories ---------------------------------------------------------------

std::shared_ptr<OpenGLContextManager> OpenGLContextManager::makeEmpty()
{
    return std::make_shared<OpenGLContextManager>(ConstructionKey());
}

std::shared_ptr<OpenGLContextManager> OpenGLContextManager::contextManagerForRenderer(std::int32_t rendererID,
                                                                                      bool fullScreen)
{
    auto manager = makeEmpty();
    manager->initWithRenderer(rendererID, fullScreen);
    return manager;
}

std::shared_ptr<OpenGLContextManager> OpenGLContextManager::contextManagerForRenderer(std::int32_t rendererID)
{
    return contextManagerForRenderer(rendererID, true);
}

std::shared_ptr<OpenGLContextManager> OpenGLContextManager::contextManagerForNSOpenGLContext(
    const plat::GLContextPtr &context)
{
    auto manager = makeEmpty();
    manager->initWithNSOpenGLContext(context);
    return manager;
}

std::shared_ptr<OpenGLContextManager> OpenGLContextManager::contextManagerForCurrentOpenGLContext()
{
    auto manager = makeEmpty();
    manager->initWithCurrentOpenGLContext();
    return manager;
}

std::shared_ptr<OpenGLContextManager> OpenGLContextManager::contextManagerForPixelFormat(
    const plat::GLPixelFormatPtr &pixelFormat, const plat::GLContextPtr &sharedContext)
{
    auto manager = makeEmpty();
    manager->initWithCGLPixelFormat(pixelFormat, sharedContext);
    return manager;
}

std::shared_ptr<OpenGLContextManager> OpenGLContextManager::contextManagerForPixelFormat(
    const plat::GLPixelFormatPtr &pixelFormat)
{
    return contextManagerForPixelFormat(pixelFormat, nullptr);
}

std::shared_ptr<OpenGLContextManager> OpenGLContextManager::contextManagerForNSPixelFormat(
    const plat::GLPixelFormatPtr &pixelFormat, const plat::GLContextPtr &sharedContext)
{
    return contextManagerForPixelFormat(pixelFormat, sharedContext);
}

std::shared_ptr<OpenGLContextManager> OpenGLContextManager::contextManagerForNSPixelFormat(
    const plat::GLPixelFormatPtr &pixelFormat)
{
    return contextManagerForPixelFormat(pixelFormat, nullptr);
}

QString OpenGLContextManager::describePixelFormat(const plat::GLPixelFormatPtr &pixelFormat)
{
    QString text;
    if (!pixelFormat)
        return text;
    for (const PixelFormatLabel &entry : kPixelFormatLabels) {
        std::int32_t screens = 0;
        if (!pixelFormat->describe(GLAttribute::VirtualScreenCount, 0, &screens)) {
            QLXSharedLog(kQLXLogFlagError, kQLXLogAsync, "Can't get hold of the number of virtual screens.");
            continue;
        }
        std::int32_t value = 0;
        if (!pixelFormat->describe(entry.attribute, 0, &value) || value < 1)
            continue;
        if (!text.isEmpty())
            text += QStringLiteral(", ");
        const QString label = QString::fromLatin1(entry.label);
        text += entry.withValue ? plat::format("%@ = %d", label, value) : label;
    }
    return text;
}

std::vector<plat::GLAttribute> OpenGLContextManager::pixelBufferAttributesWithValues()
{
    std::vector<plat::GLAttribute> attributes;
    for (const PixelFormatLabel &entry : kPixelFormatLabels)
        if (entry.withValue)
            attributes.push_back(entry.attribute);
    return attributes;
}

// --- Creation ------------------------------------------------------------------

OpenGLContextManager::OpenGLContextManager(ConstructionKey) {}

OpenGLContextManager::~OpenGLContextManager()
{
    QLXSharedLogInArea(kLoggingOpenGL, kQLXLogFlagInfo, kQLXLogAsync, "Deallocating the Context Manager %p",
                       static_cast<const void *>(this));
    cleanUp();
    m_valid = false;
    std::shared_ptr<ContextManagerCleanupCallback> callback;
    {
        std::lock_guard<std::recursive_mutex> guard(m_stateLock);
        callback = std::move(m_cleanupCallback);
    }
    if (callback)
        callback->contextManagerHasCleanedUp(this);
}

std::vector<std::int32_t> OpenGLContextManager::rendererAttributes(std::uint32_t displayMask, bool fullScreen)
{
    const auto mask = std::int32_t(displayMask);
    if (Version::isParallelsVM())
        return {attr(GLAttribute::DisplayMask), mask, 0};
    if (fullScreen)
        return {attr(GLAttribute::DisplayMask), mask, attr(GLAttribute::FullScreen), attr(GLAttribute::NoRecovery),
                attr(GLAttribute::Accelerated), 0};
    return {attr(GLAttribute::DisplayMask), mask, attr(GLAttribute::NoRecovery), attr(GLAttribute::Accelerated), 0};
}

// The init methods make and set up their contexts (making one waits for the
// GUI thread, setting one up takes its context lock) with no state lock held,
// and publish them under it afterwards.

void OpenGLContextManager::initWithRenderer(std::int32_t rendererID, bool fullScreen)
{
    {
        std::lock_guard<std::recursive_mutex> guard(m_stateLock);
        m_rendererID = rendererID;
    }
    std::shared_ptr<DisplaysProvider> provider = requireProvider();
    QList<DisplayRecord> displays = provider->activeDisplaysOnRenderer(rendererID);
    if (displays.isEmpty())
        raiseGrabber(plat::format("Unable to initialize, no active displays on renderer %@", rendererID));
    QLXSharedLog(kQLXLogFlagInfo, kQLXLogAsync, "Using configuration %@", configurationSummary(displays));
    std::vector<plat::GLContextPtr> contexts;
    for (qsizetype i = 0; i < displays.size(); ++i) {
        const DisplayRecord &record = displays[i];
        const std::uint32_t mask = plat::GLDisplayMasks::maskForDisplay(
            DisplaysProvider::displayIDForMetadata(&record));
        const plat::GLPixelFormatPtr format = plat::GLPixelFormat::choose(rendererAttributes(mask, fullScreen));
        if (!format)
            throw plat::Exception(
                QStringLiteral("OpenGL"),
                QStringLiteral("Cannot create a valid pixel format for the provided pixel attributes"));
        plat::GLContextPtr context = plat::GLContext::create(format, i > 0 ? contexts.front() : nullptr);
        if (!context)
            plat::Exception::raise(QStringLiteral("OpenGL"), "Unable to create a GL context for display %@",
                                   QVariant(record));
        enableRectangleTextures(context);
        contexts.push_back(context);
        QLXSharedLog(kQLXLogFlagInfo, kQLXLogAsync, "Created NSGL context for display %@ with object %@",
                     QVariant(record), context->description());
    }
    for (qsizetype i = 0; i < displays.size(); ++i)
        displays[i].insert(kSGAssociatedOpenGLContext, qint64(i));
    {
        std::lock_guard<std::recursive_mutex> guard(m_stateLock);
        m_screenConfiguration = displays;
        m_hasScreenConfiguration = true;
        m_contexts.insert(m_contexts.end(), contexts.begin(), contexts.end());
    }
    setMaximumCaptureTextureSize(contexts.front());
    makeTextureManager();
    m_valid = true;
}

void OpenGLContextManager::initWithCGLPixelFormat(const plat::GLPixelFormatPtr &pixelFormat,
                                                  const plat::GLContextPtr &sharedContext)
{
    std::shared_ptr<DisplaysProvider> provider = requireProvider();
    std::int32_t displayMask = 0;
    std::int32_t virtualScreens = 0;
    if (pixelFormat) {
        pixelFormat->describe(GLAttribute::DisplayMask, 0, &displayMask);
        pixelFormat->describe(GLAttribute::VirtualScreenCount, 0, &virtualScreens);
    }
    std::uint32_t displayID = plat::GLDisplayMasks::displayForMask(std::uint32_t(displayMask));
    if (displayID == 0)
        displayID = provider->primaryDisplay();
    std::int32_t rendererID = 0;
    try {
        rendererID = provider->rendererForDisplayID(displayID);
    } catch (const plat::Exception &) {
        rendererID = provider->rendererForDisplayMask(displayMask);
    }
    {
        std::lock_guard<std::recursive_mutex> guard(m_stateLock);
        m_rendererID = rendererID;
    }
    QList<DisplayRecord> displays = provider->activeDisplaysOnRenderer(rendererID);
    if (displays.isEmpty())
        raiseGrabber(plat::format("Unable to initialize, no active displays on renderer %@", rendererID));
    QLXSharedLog(kQLXLogFlagInfo, kQLXLogAsync, "Using configuration %@", configurationSummary(displays));
    plat::GLContextPtr context = plat::GLContext::create(pixelFormat, sharedContext);
    if (!context)
        plat::Exception::raise(QStringLiteral("OpenGL"), "Unable to create a GL context for display %@",
                               QVariant(DisplaysProvider::detailFor(displayID)));
    enableRectangleTextures(context);
    QLXSharedLog(kQLXLogFlagInfo, kQLXLogAsync, "Created NSGL context from CGLPixelFormatObj for display with ID %@",
                 QVariant(DisplaysProvider::detailFor(displayID)));
    for (DisplayRecord &record : displays)
        record.insert(kSGAssociatedOpenGLContext, qint64(0));
    {
        std::lock_guard<std::recursive_mutex> guard(m_stateLock);
        m_screenConfiguration = displays;
        m_hasScreenConfiguration = true;
        m_contexts.push_back(context);
    }
    setMaximumCaptureTextureSize(context);
    makeTextureManager();
    m_valid = true;
}

void OpenGLContextManager::initWithNSOpenGLContext(const plat::GLContextPtr &context)
{
    if (!context)
        throw plat::Exception(QStringLiteral("NoCurrentNSOpenGLContext"),
                              QStringLiteral("To use this method, you must have a current NSOpenGLContext"));
    {
        std::lock_guard<std::recursive_mutex> guard(m_stateLock);
        m_contexts.push_back(context);
    }
    setMaximumCaptureTextureSize(context);
    makeTextureManager();
    m_valid = true;
}

void OpenGLContextManager::initWithCurrentOpenGLContext() { initWithNSOpenGLContext(plat::GLContext::current()); }

void OpenGLContextManager::makeTextureManager()
{
    std::shared_ptr<TextureManager> textures = TextureManagerImpl::initWithManager(shared_from_this());
    std::lock_guard<std::recursive_mutex> guard(m_stateLock);
    m_textureManager = std::move(textures);
}

void OpenGLContextManager::setMaximumCaptureTextureSize(const plat::GLContextPtr &context)
{
    // The context lock is awaited, and the display provider asked, with no
    // state lock held; only the answer is stored under it.
    if (!context) {
        QLXSharedLog(kQLXLogFlagError, kQLXLogAsync,
                     "** Context was nil. Will assume a maximum texture size of 2048x2048");
        std::lock_guard<std::recursive_mutex> guard(m_stateLock);
        m_maximumTextureSize = QSizeF(kAssumedTextureSide, kAssumedTextureSide);
        return;
    }
    GLint limit = 0;
    {
        plat::GLContextLock lock(context);
        if (lock)
            lock.gl().GetIntegerv(GL_MAX_RECTANGLE_TEXTURE_SIZE, &limit);
    }
    QLXSharedLogInArea(kLoggingOpenGL, kQLXLogFlagInfo, kQLXLogAsync,
                       "OpenGL reports GL_MAX_RECTANGLE_TEXTURE_SIZE_EXT as %d", limit);
    const double side = std::min(limit, kMaximumCapturableTextureSide);
    std::optional<std::int32_t> rendererID;
    {
        std::lock_guard<std::recursive_mutex> guard(m_stateLock);
        rendererID = m_rendererID;
    }
    QSizeF size(side, side);
    if (rendererID) {
        QRectF area = DisplaysProvider::defaultProvider()->allScreensFrameForRenderer(*rendererID);
        area.moveTo(0, 0);
        QLXSharedLog(kQLXLogFlagInfo, kQLXLogAsync, "Maximum capturable area is %@", area);
        size = QSizeF(std::min(side, area.width()), std::min(side, area.height()));
    }
    {
        std::lock_guard<std::recursive_mutex> guard(m_stateLock);
        m_maximumTextureSize = size;
    }
    QLXSharedLog(kQLXLogFlagInfo, kQLXLogAsync, "Maximum texture size set to %@", size);
}

// --- Selection and locking --------------------------------------------------------

plat::GLContextPtr OpenGLContextManager::contextAt(std::uint64_t index, const char *verb)
{
    std::lock_guard<std::recursive_mutex> guard(m_stateLock);
    const std::uint64_t last = std::uint64_t(m_contexts.size()) - 1;
    if (m_contexts.empty() || index > last) {
        if (qstrcmp(verb, "unlock") == 0)
            plat::Exception::raise(QStringLiteral("InvalidContext"),
                                   "Cannot unlock context at index %lu. Index not in range [0 - %lu]", index, last);
        plat::Exception::raise(QStringLiteral("InvalidContext"),
                               "Cannot %s context at index %lu. Index not in range 0-%lu", verb, index, last);
    }
    return m_contexts[std::size_t(index)];
}

std::int32_t OpenGLContextManager::setCurrentContext(std::uint64_t index)
{
    if (!m_valid)
        return kInvalidGraphicsDevice;
    const plat::GLContextPtr context = contextAt(index, "get");
    if (plat::GLContext::current() == context) {
        selectContext(context);
        return 0;
    }
    // The selection is made current by each lock, on whichever thread takes
    // it; binding it to this thread would keep every other thread out. A
    // lock and unlock prove it can be made current here, and give this
    // thread its previous context back.
    plat::ErrorPtr error;
    if (!context->lock(&error)) {
        QLXSharedLog(kQLXLogFlagError, kQLXLogAsync, "Cannot select %@: %@", context->description(), error);
        return kContextUnavailable;
    }
    context->unlock();
    selectContext(context);
    return 0;
}

void OpenGLContextManager::selectContext(const plat::GLContextPtr &context)
{
    std::lock_guard<std::recursive_mutex> guard(m_stateLock);
    m_selection = context;
}

std::int32_t OpenGLContextManager::makeContextCurrent(std::uint64_t index)
{
    {
        std::lock_guard<std::recursive_mutex> guard(m_stateLock);
        if (index > std::uint64_t(m_contexts.size()) - 1 && !m_contexts.empty()) {
            m_selection.reset();
            return kInvalidGraphicsDevice;
        }
    }
    return setCurrentContext(index);
}

plat::GLContextPtr OpenGLContextManager::getContext(std::uint64_t index)
{
    if (!m_valid)
        return nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(m_stateLock);
        if (m_contexts.empty())
            throw plat::Exception(QStringLiteral("NoContexts"),
                                  QStringLiteral("No context can be return. Nothing has been allocated (glContextObjs "
                                                 "is nil)"));
    }
    return contextAt(index, "get");
}

plat::GLContextPtr OpenGLContextManager::nsOpenGLContextAtIndex(std::uint64_t index) { return getContext(index); }

std::int32_t OpenGLContextManager::getIndexOfContext(const plat::GLContextPtr &context)
{
    std::lock_guard<std::recursive_mutex> guard(m_stateLock);
    const auto it = std::find(m_contexts.begin(), m_contexts.end(), context);
    return it == m_contexts.end() ? -1 : std::int32_t(it - m_contexts.begin());
}

plat::GLContextPtr OpenGLContextManager::currentNSOpenGLContext()
{
    std::lock_guard<std::recursive_mutex> guard(m_stateLock);
    return m_selection;
}

plat::GLContextPtr OpenGLContextManager::currentContext() { return currentNSOpenGLContext(); }

plat::GLContextPtr OpenGLContextManager::lockCurrentContext()
{
    const plat::GLContextPtr context = currentNSOpenGLContext();
    if (!context)
        return nullptr;
    plat::ErrorPtr error;
    if (!context->lock(&error)) {
        QLXSharedLog(kQLXLogFlagError, kQLXLogAsync, "Cannot lock %@: %@", context->description(), error);
        return nullptr;
    }
    return context;
}

plat::GLContextPtr OpenGLContextManager::lockContext(std::uint64_t index)
{
    const plat::GLContextPtr context = contextAt(index, "lock");
    return context->lock() ? context : nullptr;
}

void OpenGLContextManager::unlockCGLContext(const plat::GLContextPtr &context)
{
    if (context)
        context->unlock();
}

void OpenGLContextManager::unlockContextAtIndex(std::uint64_t index)
{
    const plat::GLContextPtr context = contextAt(index, "unlock");
    if (!context->isLockedByCurrentThread()) {
        QLXSharedLog(kQLXLogFlagError, kQLXLogAsync, "Oh oh");
        return;
    }
    context->unlock();
}

plat::GLContextPtr OpenGLContextManager::saveCurrentContextAndLock(std::uint64_t index)
{
    {
        std::lock_guard<std::recursive_mutex> guard(m_stateLock);
        m_previousSavedContext = plat::GLContext::current();
        m_hasSavedContext = true;
    }
    const std::int32_t result = makeContextCurrent(index);
    if (result != 0)
        plat::Exception::raise(QStringLiteral("CantSwitch"), "Cannot switch to context %lu. Error %d", index, result);
    return lockCurrentContext();
}

void OpenGLContextManager::restoreSavedContextAndUnlock(const plat::GLContextPtr &context)
{
    unlockCGLContext(context);
    plat::GLContextPtr saved;
    {
        std::lock_guard<std::recursive_mutex> guard(m_stateLock);
        saved = std::move(m_previousSavedContext);
        m_hasSavedContext = false;
    }
    if (saved)
        saved->makeCurrent();
    else
        plat::GLContext::clearCurrent();
}

void OpenGLContextManager::makeCurrentContextCurrent()
{
    if (const plat::GLContextPtr context = currentNSOpenGLContext())
        context->makeCurrent();
}

void OpenGLContextManager::setCurrentContextFullScreen()
{
    QLXSharedLogInArea(kLoggingOpenGL, kQLXLogFlagVerbose, kQLXLogAsync,
                       "OpenGL contexts are never full screen here; windows are made full screen instead");
}

void OpenGLContextManager::flushFirstNSOpenGLContext()
{
    const plat::GLContextPtr context = getContext(0);
    if (!context)
        return;
    plat::GLContextLock lock(context);
    if (lock)
        lock.gl().Flush();
}

// --- Displays ---------------------------------------------------------------------

std::uint32_t OpenGLContextManager::displayIDForContextIndex(std::int32_t index)
{
    {
        std::lock_guard<std::recursive_mutex> guard(m_stateLock);
        if (index >= 0 && index < m_screenConfiguration.size())
            return DisplaysProvider::displayIDForMetadata(&m_screenConfiguration[index]);
    }
    return DisplaysProvider::defaultProvider()->primaryDisplay();
}

std::uint32_t OpenGLContextManager::displayIDForCurrentContext()
{
    std::lock_guard<std::recursive_mutex> guard(m_stateLock);
    if (!m_selection)
        return DisplaysProvider::defaultProvider()->primaryDisplay();
    if (!m_hasScreenConfiguration)
        return 0;
    const std::int32_t index = getIndexOfContext(m_selection);
    if (index < 0 || index >= m_screenConfiguration.size())
        return 0;
    return DisplaysProvider::displayIDForMetadata(&m_screenConfiguration[index]);
}

bool OpenGLContextManager::hasSignificantChangeInRenderer(std::int32_t rendererID)
{
    QList<DisplayRecord> ours;
    {
        std::lock_guard<std::recursive_mutex> guard(m_stateLock);
        if (!m_rendererID)
            return false;
        ours = m_screenConfiguration;
    }
    const QList<DisplayRecord> now = DisplaysProvider::defaultProvider()->activeDisplaysOnRenderer(rendererID);
    return configurationSummary(ours) != configurationSummary(now);
}

QString OpenGLContextManager::configurationSummary(const QList<DisplayRecord> &records)
{
    {
        std::lock_guard<std::recursive_mutex> guard(m_stateLock);
        if (!m_hasScreenConfiguration || !m_rendererID)
            return QStringLiteral("No summary - not initialized with a rendererID");
    }
    QString text = plat::format("[%ld screen(s)", long(records.size()));
    for (qsizetype i = 0; i < records.size(); ++i)
        text += configurationSummaryForItem(records[i], int(i + 1));
    return text + QStringLiteral("]");
}

QString OpenGLContextManager::configurationSummaryForItem(const DisplayRecord &record, int number)
{
    if (!record.contains(kDPFrame))
        return {};
    const QRectF frame = record.value(kDPFrame).toRectF();
    return plat::format(", %d: %ld x %ld", number, long(frame.width()), long(frame.height()));
}

QList<DisplayRecord> OpenGLContextManager::screenConfiguration()
{
    std::lock_guard<std::recursive_mutex> guard(m_stateLock);
    return m_screenConfiguration;
}

QString OpenGLContextManager::description()
{
    std::uint64_t count = numberOfContexts();
    return plat::format("ContextMgr with %lu contexts, config: %@", count, configurationSummary(screenConfiguration()));
}

// --- Resources ----------------------------------------------------------------------

std::shared_ptr<FrameBuffer> OpenGLContextManager::allocateFrameBuffer()
{
    auto frameBuffer = OpenGLFrameBuffer::initWithContextManager(shared_from_this());
    std::lock_guard<std::recursive_mutex> guard(m_stateLock);
    m_frameBuffers.push_back(frameBuffer);
    return frameBuffer;
}

void OpenGLContextManager::releaseFrameBuffer(const std::shared_ptr<FrameBuffer> &frameBuffer)
{
    if (!frameBuffer)
        return;
    if (auto concrete = std::dynamic_pointer_cast<OpenGLFrameBuffer>(frameBuffer))
        concrete->cleanUp();
    std::lock_guard<std::recursive_mutex> guard(m_stateLock);
    std::erase(m_frameBuffers, frameBuffer);
}

std::shared_ptr<FragmentShader> OpenGLContextManager::createNewFragmentShaderFromSource(const QString &source)
{
    auto shader = std::make_shared<OpenGLFragmentShader>(shared_from_this());
    shader->loadProgram(source);
    std::lock_guard<std::recursive_mutex> guard(m_stateLock);
    m_fragmentShaders.push_back(shader);
    return shader;
}

std::shared_ptr<FragmentShader> OpenGLContextManager::createNewFragmentShaderUsingResource(const QString &name,
                                                                                           const QString &bundlePath)
{
    auto shader = std::make_shared<OpenGLFragmentShader>(shared_from_this());
    shader->loadProgramFromBundleResource(name, bundlePath);
    std::lock_guard<std::recursive_mutex> guard(m_stateLock);
    m_fragmentShaders.push_back(shader);
    return shader;
}

std::shared_ptr<FragmentShader> OpenGLContextManager::createNewFragmentShaderUsingResource(const QString &name)
{
    return createNewFragmentShaderUsingResource(name, StringResourceExpansion::resourceFolderPath());
}

void OpenGLContextManager::releaseFragmentShader(const std::shared_ptr<FragmentShader> &shader)
{
    if (!shader)
        return;
    if (auto concrete = std::dynamic_pointer_cast<OpenGLFragmentShader>(shader))
        concrete->cleanUp();
    std::lock_guard<std::recursive_mutex> guard(m_stateLock);
    std::erase(m_fragmentShaders, shader);
}

std::vector<std::shared_ptr<FrameBuffer>> OpenGLContextManager::frameBuffers()
{
    std::lock_guard<std::recursive_mutex> guard(m_stateLock);
    return m_frameBuffers;
}

std::vector<std::shared_ptr<FragmentShader>> OpenGLContextManager::fragmentShaders()
{
    std::lock_guard<std::recursive_mutex> guard(m_stateLock);
    return m_fragmentShaders;
}

// --- Errors -------------------------------------------------------------------------

void OpenGLContextManager::checkOpenGLError(const QString &message, const plat::GLContextPtr &context)
{
    plat::GLLockedContext::errorTest(context, message);
}

void OpenGLContextManager::checkOpenGLError(const QString &message) { checkOpenGLError(message, currentContext()); }

// --- Properties ---------------------------------------------------------------------

std::shared_ptr<TextureManager> OpenGLContextManager::textureManager()
{
    std::lock_guard<std::recursive_mutex> guard(m_stateLock);
    return m_textureManager;
}

std::shared_ptr<ContextManagerCleanupCallback> OpenGLContextManager::cleanupCallback()
{
    std::lock_guard<std::recursive_mutex> guard(m_stateLock);
    return m_cleanupCallback;
}

void OpenGLContextManager::setCleanupCallback(const std::shared_ptr<ContextManagerCleanupCallback> &callback)
{
    std::lock_guard<std::recursive_mutex> guard(m_stateLock);
    m_cleanupCallback = callback;
}

std::uint64_t OpenGLContextManager::numberOfContexts()
{
    std::lock_guard<std::recursive_mutex> guard(m_stateLock);
    return m_contexts.size();
}

std::optional<std::int32_t> OpenGLContextManager::rendererID()
{
    std::lock_guard<std::recursive_mutex> guard(m_stateLock);
    return m_rendererID;
}

QSizeF OpenGLContextManager::maximumTextureSize()
{
    std::lock_guard<std::recursive_mutex> guard(m_stateLock);
    return m_maximumTextureSize;
}

bool OpenGLContextManager::valid() { return m_valid; }

// --- Clean-up and leak reporting ------------------------------------------------------

void OpenGLContextManager::cleanUp()
{
    std::vector<std::shared_ptr<FragmentShader>> shaders;
    std::vector<std::shared_ptr<FrameBuffer>> frameBuffers;
    std::shared_ptr<TextureManager> textures;
    bool hasContexts = false;
    {
        std::lock_guard<std::recursive_mutex> guard(m_stateLock);
        hasContexts = !m_contexts.empty();
        textures = m_textureManager;
    }
    if (hasContexts) {
        const std::int32_t result = makeContextCurrent(0);
        if (result != 0 && textures)
            QLXSharedLog(kQLXLogFlagError, kQLXLogAsync,
                         "Couldn't select an OpenGL context. Error %d, teardown may not happen correctly.", result);
    }
    for (const std::shared_ptr<FragmentShader> &shader : fragmentShaders())
        if (auto concrete = std::dynamic_pointer_cast<OpenGLFragmentShader>(shader))
            concrete->cleanUp();
    for (const std::shared_ptr<FrameBuffer> &frameBuffer : this->frameBuffers())
        if (auto concrete = std::dynamic_pointer_cast<OpenGLFrameBuffer>(frameBuffer))
            concrete->cleanUp();
    {
        std::lock_guard<std::recursive_mutex> guard(m_stateLock);
        m_fragmentShaders.clear();
        m_frameBuffers.clear();
        m_textureManager.reset();
    }
    if (textures)
        textures->cleanUp();
    textures.reset();
    if (hasContexts)
        makeContextCurrent(0);
    std::vector<plat::GLContextPtr> contexts;
    {
        std::lock_guard<std::recursive_mutex> guard(m_stateLock);
        contexts.swap(m_contexts);
        m_selection.reset();
        m_screenConfiguration.clear();
        m_hasScreenConfiguration = false;
        m_rendererID.reset();
    }
    for (const plat::GLContextPtr &context : contexts)
        if (context->isCurrent())
            plat::GLContext::clearCurrent();
    m_valid = false;
}

void OpenGLContextManager::beginReportingLeakedResources()
{
    std::shared_ptr<OpenGLContextManager> self = shared_from_this();
    std::thread reporter([self = std::move(self)]() mutable {
        pthread_setname_np(pthread_self(), "qlx.gl.leaks");
        self->leakedResourceReportingExpectingRetainCount(2, QStringLiteral("Owner+TexMgr"), self);
        {
            std::lock_guard<std::recursive_mutex> guard(self->m_stateLock);
            if (!self->m_textureManager)
                QLXSharedLog(kQLXLogFlagError, kQLXLogAsync, "This is very bad and breaks all my assumptions");
            self->m_textureManager.reset();
        }
        try {
            self->leakedResourceReportingExpectingRetainCount(1, QStringLiteral("Owner"), self);
            self->m_valid = false;
            if (self.use_count() <= 1)
                QLXSharedLog(kQLXLogFlagInfo, kQLXLogAsync, "Neat. %@ is done", self->description());
        } catch (const plat::Exception &exception) {
            QLXSharedLog(kQLXLogFlagError, kQLXLogAsync, "Error reporting leaks, %@",
                         QString::fromUtf8(exception.what()));
        }
    });
    LeakReporters &reporters = leakReporters();
    std::lock_guard<std::mutex> guard(reporters.mutex);
    QCoreApplication *application = QCoreApplication::instance();
    if (!application) {
        reporter.detach(); // no application whose end could close a connection under it
        return;
    }
    if (reporters.application != application) {
        reporters.application = application;
        reporters.ending = false;
        qAddPostRoutine(&joinLeakReporters);
    }
    reporters.threads.push_back(std::move(reporter));
}

void OpenGLContextManager::leakedResourceReportingExpectingRetainCount(
    long expected, const QString &stage, const std::shared_ptr<OpenGLContextManager> &self)
{
    while (self.use_count() > expected) {
        try {
            const std::shared_ptr<TextureManager> textures = textureManager();
            QLXSharedLogInArea(kLoggingOpenGL, kQLXLogFlagInfo, kQLXLogAsync,
                               "Stage: %@, %@ has a retain count of %d. %d textures, %d FBOs", stage, description(),
                               long(self.use_count()), textures ? long(textures->numberOfTexturesAllocated()) : 0L,
                               long(frameBuffers().size()));
        } catch (const plat::Exception &exception) {
            QLXSharedLog(kQLXLogFlagError, kQLXLogAsync, "Error reporting leaks, %@",
                         QString::fromUtf8(exception.what()));
            continue;
        }
        // The application's end cuts the wait short: the reporter lets go
        // of the manager then, while the window system is still there.
        LeakReporters &reporters = leakReporters();
        std::unique_lock<std::mutex> lock(reporters.mutex);
        if (reporters.wake.wait_for(lock, kLeakReportInterval, [&reporters] { return reporters.ending; }))
            return;
    }
}
