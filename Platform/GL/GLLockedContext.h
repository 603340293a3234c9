#pragma once
// OpenGL work on a context held locked for the time of the work: the one
// helper the GL objects (textures, frame buffers, shaders) use instead of
// locking, checking errors and unlocking by hand.
//
//   plat::withLockedContext(context, [&](const plat::GLLockedContext &locked) {
//       locked.gl().GenFramebuffersEXT(1, &name);
//       locked.errorTest(QStringLiteral("Unable to allocate new frameBuffer object"));
//   });
//
// Threads: any thread; the work runs on the calling thread while it holds
// the context's lock (GLContext), which is given back when the work ends,
// also when it raises.
#include "PlatformGLExport.h"

#include "Platform/Foundation/Error.h"
#include "Platform/GL/GLContext.h"

#include <QtCore/QString>

#include <functional>

namespace plat {

class PLAT_GL_EXPORT GLLockedContext
{
public:
    explicit GLLockedContext(const GLContextPtr &context)
        : m_context(context)
    {}

    const GLContextPtr &context() const { return m_context; }
    const GLFunctions &gl() const { return m_context->functions(); }

    // Reads one pending OpenGL error of the context; a non-zero one raises
    // plat::Exception "OpenGLError" with the reason "<message>, OpenGL Error:
    // <code>" (the message is text, never a format).
    void errorTest(const QString &message) const;
    // The same for a context that is not locked yet (locks it for the read);
    // nothing for a null context or one that cannot be locked.
    static void errorTest(const GLContextPtr &context, const QString &message);

private:
    GLContextPtr m_context;
};

// Runs the work while the context is locked. False, and the work not run,
// when the context is null or cannot be locked (*error says why).
PLAT_GL_EXPORT bool withLockedContext(const GLContextPtr &context,
                                      const std::function<void(const GLLockedContext &)> &work,
                                      ErrorPtr *error = nullptr);

} // namespace plat
