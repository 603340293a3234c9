#include "Platform/GL/GLContextLock.h"

namespace plat {

GLContextLock::GLContextLock(const GLContextPtr &context, ErrorPtr *error)
    : m_context(context)
{
    if (!m_context) {
        fail(error, Error::make(kPlatformErrorDomain, GLContext::kMakeCurrentFailed,
                                QStringLiteral("No OpenGL context to lock")));
        return;
    }
    m_locked = m_context->lock(error);
}

GLContextLock::~GLContextLock() { unlock(); }

void GLContextLock::unlock()
{
    if (!m_locked)
        return;
    m_locked = false;
    m_context->unlock();
}

} // namespace plat
