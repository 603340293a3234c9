#include "Platform/GL/GLLockedContext.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/GL/GLContextLock.h"

namespace plat {

void GLLockedContext::errorTest(const QString &message) const
{
    const GLenum code = gl().GetError();
    if (code != GL_NO_ERROR)
        Exception::raise(QStringLiteral("OpenGLError"), "%@, OpenGL Error: %d", message, int(code));
}

void GLLockedContext::errorTest(const GLContextPtr &context, const QString &message)
{
    withLockedContext(context, [&message](const GLLockedContext &locked) { locked.errorTest(message); });
}

bool withLockedContext(const GLContextPtr &context, const std::function<void(const GLLockedContext &)> &work,
                       ErrorPtr *error)
{
    GLContextLock lock(context, error);
    if (!lock)
        return false;
    work(GLLockedContext(context));
    return true;
}

} // namespace plat
