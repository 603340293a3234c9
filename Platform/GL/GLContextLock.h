#pragma once
// Holds a GLContext's lock for a scope: the context is current on the
// calling thread from construction until unlock() or destruction (also when
// an exception leaves the scope), after which the thread's previous context
// is current again.
//
// Belongs to the thread that made it.
#include "PlatformGLExport.h"

#include "Platform/Foundation/Error.h"
#include "Platform/GL/GLContext.h"

namespace plat {

class PLAT_GL_EXPORT GLContextLock
{
public:
    // Locks the context; a null context or a failed lock leaves the object
    // unlocked (false) with *error filled.
    explicit GLContextLock(const GLContextPtr &context, ErrorPtr *error = nullptr);
    ~GLContextLock();
    GLContextLock(const GLContextLock &) = delete;
    GLContextLock &operator=(const GLContextLock &) = delete;

    explicit operator bool() const { return m_locked; }
    // The context's entry points (only while locked).
    const GLFunctions &gl() const { return m_context->functions(); }
    const GLContextPtr &context() const { return m_context; }
    // Gives the lock back before the end of the scope.
    void unlock();

private:
    GLContextPtr m_context;
    bool m_locked = false;
};

} // namespace plat
