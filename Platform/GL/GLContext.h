#pragma once
// An OpenGL context of the window system (GLX through Qt), with an
// offscreen surface to be current on, the entry points resolved for it, and
// a recursive lock that makes it current for the time it is held.
//
//   plat::GLContextLock lock(context);          // made current here (GLContextLock.h)
//   if (lock) lock.gl().Enable(GL_TEXTURE_RECTANGLE);
//                                               // the thread's previous
//                                               // context is current again
//
// Contexts made with a share context share their textures, buffers and
// programs with it (creation fails rather than silently not sharing).
// Other code's contexts join through wrap() (a Qt context) or adoptNative()
// (a GLX context made elsewhere, e.g. by the scene graph), and a context's
// own GLX handle is nativeGLXContext().
//
// Threads: a GLX context is current on at most one thread at a time.
//  * lock()/unlock() (or GLContextLock) take the context's recursive mutex,
//    make it current on the calling thread and, at the matching unlock,
//    make the thread's previous context current again (or none). Nested
//    locks on one thread are counted. Locks of different threads wait for
//    each other.
//  * makeCurrent() binds the context to the calling thread without locking,
//    until the thread makes another context current or calls clearCurrent().
//    While a context is bound to one thread, lock() on another thread fails
//    with kCurrentElsewhere instead of waiting: release it on its thread
//    first.
// The offscreen surface is made on the GUI thread (a thread that creates a
// context waits for it there, so the GUI thread must not be waiting for
// that thread). The bookkeeping of which thread holds the context is
// guarded by the context's binding mutex; everything else is fixed at
// creation.
#include "PlatformGLExport.h"

#include "Platform/Foundation/Error.h"
#include "Platform/GL/GLFunctions.h"
#include "Platform/GL/GLPixelFormat.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QOpenGLContext;
class QOffscreenSurface;
class QSurface;
class QThread;

namespace plat {

class GLContext;
using GLContextPtr = std::shared_ptr<GLContext>;

class PLAT_GL_EXPORT GLContext : public std::enable_shared_from_this<GLContext>
{
    struct ConstructionKey
    {
        explicit ConstructionKey() = default;
    };

public:
    // Error codes (domain kPlatformErrorDomain).
    static constexpr qint64 kNoWindowSystem = 4610; // no QGuiApplication
    static constexpr qint64 kCreationFailed = 4611; // the driver made no context
    static constexpr qint64 kSharingFailed = 4612; // made, but not sharing with the share context
    static constexpr qint64 kSurfaceFailed = 4613; // no offscreen surface
    static constexpr qint64 kCurrentElsewhere = 4614; // bound to another thread
    static constexpr qint64 kMakeCurrentFailed = 4615; // the driver refused to make it current
    static constexpr qint64 kMissingFunctions = 4616; // the driver lacks entry points this system calls

    // A new context of the pixel format (the default format when null),
    // sharing with shareWith when given. Null and *error on failure.
    static GLContextPtr create(const GLPixelFormatPtr &pixelFormat, const GLContextPtr &shareWith = nullptr,
                               ErrorPtr *error = nullptr);
    // A context that stands for a Qt context made elsewhere, drawing on the
    // given surface (not owned: both must outlive the returned object).
    static GLContextPtr wrap(QOpenGLContext *context, QSurface *surface, ErrorPtr *error = nullptr);
    // A context that stands for a GLX context made elsewhere on Qt's X
    // display (not owned), sharing with shareWith when it was made so.
    static GLContextPtr adoptNative(void *glxContext, const GLContextPtr &shareWith = nullptr,
                                    ErrorPtr *error = nullptr);
    // The context current on the calling thread (a Qt context made elsewhere
    // is wrapped on the spot); null when none is.
    static GLContextPtr current();
    // Releases whatever context is current on the calling thread.
    static void clearCurrent();
    // Makes the OpenGL widgets of every window share one group, as
    // Qt::AA_ShareOpenGLContexts does when set before the application object,
    // but makes the group's context only now instead of in the application
    // object's constructor, where it costs every start the driver's set-up.
    // Call on the GUI thread before the first OpenGL widget is made; nothing
    // happens when the group exists (or no context can be made: widgets then
    // keep their own contexts).
    static void prepareWidgetContextSharing();

    GLContext(ConstructionKey, QOpenGLContext *context, QSurface *surface, bool owned, GLPixelFormatPtr format,
              GLContextPtr shareContext);
    ~GLContext();
    GLContext(const GLContext &) = delete;
    GLContext &operator=(const GLContext &) = delete;

    // Binds the context to the calling thread (see above).
    bool makeCurrent(ErrorPtr *error = nullptr);
    bool isCurrent() const;

    // Takes the lock and makes the context current on the calling thread;
    // false (lock not taken) when it cannot be made current.
    bool lock(ErrorPtr *error = nullptr);
    // Gives back one lock() of the calling thread: at the outermost level the
    // thread's previous context is made current again.
    void unlock();
    // Whether the calling thread holds the lock.
    bool isLockedByCurrentThread() const;

    // Entry points resolved for this context; call them while it is current.
    const GLFunctions &functions() const { return m_functions; }
    GLPixelFormatPtr pixelFormat() const { return m_pixelFormat; }
    GLContextPtr shareContext() const { return m_shareContext; }
    bool isSharingWith(const GLContext &other) const;

    QOpenGLContext *qtContext() const { return m_context; }
    QSurface *surface() const { return m_surface; }
    void *nativeGLXContext() const;

    // "<GLContext 0x… renderer>"
    QString description() const;

    // Calls handler (on the receiver's thread, directly) just before the Qt
    // context goes away, while it can still be made current: a widget's
    // context does when the widget moves to another window.
    QMetaObject::Connection notifyBeforeDestruction(QObject *receiver, std::function<void()> handler) const;

private:
    struct SavedBinding
    {
        QOpenGLContext *context = nullptr;
        QSurface *surface = nullptr;
    };

    static GLContextPtr finishCreation(QOpenGLContext *context, QOffscreenSurface *surface, bool owned,
                                       const GLPixelFormatPtr &pixelFormat, const GLContextPtr &shareWith,
                                       ErrorPtr *error);
    bool bindToCurrentThread(ErrorPtr *error);
    void releaseFromCurrentThread();
    static void restoreBinding(const SavedBinding &binding);
    static void noteReleased(QOpenGLContext *context);

    QOpenGLContext *const m_context;
    QSurface *const m_surface;
    const bool m_owned;
    const GLPixelFormatPtr m_pixelFormat;
    const GLContextPtr m_shareContext;
    GLFunctions m_functions;

    std::recursive_mutex m_lock;
    std::vector<SavedBinding> m_savedBindings; // guarded by m_lock: one per lock() level
    std::atomic<int> m_lockDepth {0}; // written under m_lock
    std::atomic<QThread *> m_lockOwner {nullptr};

    mutable std::mutex m_bindingMutex;
    QThread *m_boundThread = nullptr; // guarded by m_bindingMutex
};

} // namespace plat
