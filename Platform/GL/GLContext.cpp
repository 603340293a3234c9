#include "Platform/GL/GLContext.h"

#include "Platform/Foundation/Format.h"
#include "Platform/GL/GuiThreadPrivate.h"

#include <QtCore/QHash>
#include <QtCore/QThread>
#include <QtGui/QGuiApplication>
#include <QtGui/QOffscreenSurface>
#include <QtGui/QOpenGLContext>
#include <QtGui/qopenglcontext_platform.h>

QT_BEGIN_NAMESPACE
// Qt's own setter of the share group's context (exported, not in a public
// header); QOpenGLContext::globalShareContext() reads it.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);
QT_END_NAMESPACE

namespace plat {

namespace {

// Our contexts by their Qt context, so a thread's previous context can be
// found again; guarded by registryMutex().
std::mutex &registryMutex()
{
    static std::mutex mutex;
    return mutex;
}

QHash<QOpenGLContext *, std::weak_ptr<GLContext>> &registry()
{
    static QHash<QOpenGLContext *, std::weak_ptr<GLContext>> contexts;
    return contexts;
}

GLContextPtr registered(QOpenGLContext *context)
{
    std::lock_guard<std::mutex> guard(registryMutex());
    return registry().value(context).lock();
}

ErrorPtr contextError(qint64 code, const QString &description)
{
    return Error::make(kPlatformErrorDomain, code, description);
}

bool hasGuiApplication() { return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr; }

QOffscreenSurface *makeSurface(const QSurfaceFormat &format)
{
    QOffscreenSurface *surface = nullptr;
    GuiThreadPrivate::run([&surface, &format] {
        surface = new QOffscreenSurface();
        surface->setFormat(format);
        surface->create();
    });
    return surface;
}

void disposeSurface(QOffscreenSurface *surface)
{
    if (!surface)
        return;
    if (GuiThreadPrivate::isGuiThread())
        delete surface;
    else
        surface->deleteLater();
}

} // namespace

GLContextPtr GLContext::create(const GLPixelFormatPtr &pixelFormat, const GLContextPtr &shareWith, ErrorPtr *error)
{
    if (!hasGuiApplication()) {
        fail(error, contextError(kNoWindowSystem, QStringLiteral("OpenGL contexts need a QGuiApplication")));
        return nullptr;
    }
    auto *context = new QOpenGLContext();
    context->setFormat(pixelFormat ? pixelFormat->surfaceFormat() : GLPixelFormat::defaultSurfaceFormat());
    if (shareWith)
        context->setShareContext(shareWith->qtContext());
    if (!context->create()) {
        delete context;
        fail(error, contextError(kCreationFailed, QStringLiteral("The driver could not make an OpenGL context")));
        return nullptr;
    }
    return finishCreation(context, makeSurface(context->format()), true, pixelFormat, shareWith, error);
}

GLContextPtr GLContext::adoptNative(void *glxContext, const GLContextPtr &shareWith, ErrorPtr *error)
{
    if (!hasGuiApplication() || !glxContext) {
        fail(error, contextError(kNoWindowSystem, QStringLiteral("No GLX context to adopt")));
        return nullptr;
    }
    QOpenGLContext *context = QNativeInterface::QGLXContext::fromNative(static_cast<GLXContext>(glxContext),
                                                                        shareWith ? shareWith->qtContext() : nullptr);
    if (!context) {
        fail(error, contextError(kCreationFailed, QStringLiteral("The GLX context could not be adopted")));
        return nullptr;
    }
    return finishCreation(context, makeSurface(context->format()), true, nullptr, shareWith, error);
}

GLContextPtr GLContext::finishCreation(QOpenGLContext *context, QOffscreenSurface *surface, bool owned,
                                       const GLPixelFormatPtr &pixelFormat, const GLContextPtr &shareWith,
                                       ErrorPtr *error)
{
    auto discard = [&](qint64 code, const QString &text) {
        disposeSurface(surface);
        delete context;
        fail(error, contextError(code, text));
        return GLContextPtr();
    };
    if (shareWith && !QOpenGLContext::areSharing(context, shareWith->qtContext()))
        return discard(kSharingFailed, QStringLiteral("The new OpenGL context does not share with its share context"));
    if (!surface || !surface->isValid())
        return discard(kSurfaceFailed, QStringLiteral("No offscreen surface for the OpenGL context"));
    // Unbound contexts belong to no thread, so whichever thread binds one
    // next may take it (see bindToCurrentThread()).
    context->moveToThread(nullptr);
    auto result = std::make_shared<GLContext>(ConstructionKey(), context, surface, owned, pixelFormat, shareWith);
    if (!result->m_functions.isComplete()) {
        fail(error,
             contextError(kMissingFunctions, plat::format("The OpenGL driver lacks %@",
                                                          result->m_functions.missing.join(QStringLiteral(", ")))));
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(registryMutex());
    registry().insert(context, result);
    return result;
}

GLContextPtr GLContext::wrap(QOpenGLContext *context, QSurface *surface, ErrorPtr *error)
{
    if (!context || !context->isValid()) {
        fail(error, contextError(kCreationFailed, QStringLiteral("No valid Qt OpenGL context to wrap")));
        return nullptr;
    }
    auto result = std::make_shared<GLContext>(ConstructionKey(), context, surface, false, nullptr, nullptr);
    {
        std::lock_guard<std::mutex> binding(result->m_bindingMutex);
        if (QOpenGLContext::currentContext() == context)
            result->m_boundThread = QThread::currentThread();
    }
    std::lock_guard<std::mutex> guard(registryMutex());
    if (!registry().value(context).lock())
        registry().insert(context, result);
    return result;
}

GLContextPtr GLContext::current()
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    if (!context)
        return nullptr;
    if (GLContextPtr known = registered(context))
        return known;
    return wrap(context, context->surface());
}

void GLContext::clearCurrent()
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    if (!context)
        return;
    if (GLContextPtr known = registered(context)) {
        known->releaseFromCurrentThread();
        return;
    }
    context->doneCurrent();
}

void GLContext::prepareWidgetContextSharing()
{
    if (!hasGuiApplication() || !GuiThreadPrivate::isGuiThread() || QOpenGLContext::globalShareContext())
        return;
    // What the application object does for Qt::AA_ShareOpenGLContexts: the
    // windows' composition contexts (and through them their widgets'
    // contexts) share with this one. Kept to the end of the process.
    auto *group = new QOpenGLContext();
    group->setFormat(QSurfaceFormat::defaultFormat());
    if (!group->create()) {
        delete group;
        return;
    }
    qt_gl_set_global_share_context(group);
    // Widgets keep their contexts when they move to another window.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

GLContext::GLContext(ConstructionKey, QOpenGLContext *context, QSurface *surface, bool owned, GLPixelFormatPtr format,
                     GLContextPtr shareContext)
    : m_context(context)
    , m_surface(surface)
    , m_owned(owned)
    , m_pixelFormat(std::move(format))
    , m_shareContext(std::move(shareContext))
{
    m_functions.resolve(
        [context](const char *name) { return reinterpret_cast<void *>(context->getProcAddress(name)); });
}

GLContext::~GLContext()
{
    {
        std::lock_guard<std::mutex> guard(registryMutex());
        auto it = registry().find(m_context);
        if (it != registry().end() && (it->expired() || it->lock().get() == this))
            registry().erase(it);
    }
    if (!m_owned)
        return;
    QThread *boundThread = nullptr;
    {
        std::lock_guard<std::mutex> binding(m_bindingMutex);
        boundThread = m_boundThread;
    }
    if (QOpenGLContext::currentContext() == m_context) {
        m_context->doneCurrent();
        boundThread = nullptr;
    }
    if (boundThread && boundThread != QThread::currentThread()) {
        // Still current on another thread: only that thread can release it,
        // so the deletion goes there (the context belongs to that thread).
        m_context->deleteLater();
        static_cast<QOffscreenSurface *>(m_surface)->deleteLater();
        return;
    }
    delete m_context;
    disposeSurface(static_cast<QOffscreenSurface *>(m_surface));
}

bool GLContext::makeCurrent(ErrorPtr *error) { return bindToCurrentThread(error); }

QMetaObject::Connection GLContext::notifyBeforeDestruction(QObject *receiver, std::function<void()> handler) const
{
    return QObject::connect(m_context, &QOpenGLContext::aboutToBeDestroyed, receiver, std::move(handler),
                            Qt::DirectConnection);
}

bool GLContext::isCurrent() const { return QOpenGLContext::currentContext() == m_context; }

bool GLContext::bindToCurrentThread(ErrorPtr *error)
{
    QOpenGLContext *previous = QOpenGLContext::currentContext();
    if (previous == m_context)
        return true;
    QThread *thread = QThread::currentThread();
    {
        std::lock_guard<std::mutex> binding(m_bindingMutex);
        if (m_boundThread && m_boundThread != thread)
            return fail(error,
                        contextError(kCurrentElsewhere,
                                     format("The OpenGL context %@ is current on another thread", description())));
        if (m_context->thread() != thread) {
            if (!m_owned && m_context->thread())
                return fail(error,
                            contextError(kCurrentElsewhere,
                                         format("The OpenGL context %@ belongs to another thread", description())));
            m_context->moveToThread(thread);
        }
        if (!m_context->makeCurrent(m_surface)) {
            if (m_owned)
                m_context->moveToThread(nullptr);
            return fail(error, contextError(kMakeCurrentFailed,
                                            format("The OpenGL context %@ could not be made current", description())));
        }
        m_boundThread = thread;
    }
    if (previous)
        noteReleased(previous);
    return true;
}

void GLContext::releaseFromCurrentThread()
{
    std::lock_guard<std::mutex> binding(m_bindingMutex);
    if (QOpenGLContext::currentContext() != m_context)
        return;
    m_context->doneCurrent();
    m_boundThread = nullptr;
    if (m_owned)
        m_context->moveToThread(nullptr);
}

void GLContext::noteReleased(QOpenGLContext *context)
{
    GLContextPtr known = registered(context);
    if (!known)
        return;
    std::lock_guard<std::mutex> binding(known->m_bindingMutex);
    if (known->m_boundThread != QThread::currentThread())
        return;
    known->m_boundThread = nullptr;
    if (known->m_owned && context->thread() == QThread::currentThread())
        context->moveToThread(nullptr);
}

void GLContext::restoreBinding(const SavedBinding &binding)
{
    if (QOpenGLContext::currentContext() == binding.context)
        return;
    if (!binding.context) {
        clearCurrent();
        return;
    }
    if (GLContextPtr known = registered(binding.context)) {
        known->bindToCurrentThread(nullptr);
        return;
    }
    QOpenGLContext *previous = QOpenGLContext::currentContext();
    binding.context->makeCurrent(binding.surface);
    if (previous)
        noteReleased(previous);
}

bool GLContext::lock(ErrorPtr *error)
{
    m_lock.lock();
    const SavedBinding saved {QOpenGLContext::currentContext(),
                              QOpenGLContext::currentContext() ? QOpenGLContext::currentContext()->surface() : nullptr};
    if (!bindToCurrentThread(error)) {
        m_lock.unlock();
        return false;
    }
    m_savedBindings.push_back(saved);
    m_lockOwner.store(QThread::currentThread());
    m_lockDepth.fetch_add(1);
    return true;
}

void GLContext::unlock()
{
    if (!isLockedByCurrentThread()) {
        qWarning("GLContext::unlock() without a lock of this thread on %s", qPrintable(description()));
        return;
    }
    const SavedBinding saved = m_savedBindings.back();
    m_savedBindings.pop_back();
    if (m_lockDepth.fetch_sub(1) == 1)
        m_lockOwner.store(nullptr);
    restoreBinding(saved);
    m_lock.unlock();
}

bool GLContext::isLockedByCurrentThread() const
{
    return m_lockDepth.load() > 0 && m_lockOwner.load() == QThread::currentThread();
}

bool GLContext::isSharingWith(const GLContext &other) const
{
    return QOpenGLContext::areSharing(m_context, other.m_context);
}

void *GLContext::nativeGLXContext() const
{
    auto *glx = m_context->nativeInterface<QNativeInterface::QGLXContext>();
    return glx ? static_cast<void *>(glx->nativeContext()) : nullptr;
}

QString GLContext::description() const { return format("<GLContext %p>", static_cast<const void *>(this)); }

} // namespace plat
