#include "QLXShared/Source/Video/Texture Management/OpenGLFragmentShader.h"

#include "QLXShared/Source/Categories/StringResourceExpansion.h"
#include "QLXShared/Source/Video/Texture Management/ContextManager.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"
#include "Platform/GL/GLLockedContext.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

namespace {

constexpr int kFallbackInfoLogBytes = 2048;

} // namespace

OpenGLFragmentShader::OpenGLFragmentShader(std::shared_ptr<ContextManager> manager)
    : m_contextManager(std::move(manager))
{}

OpenGLFragmentShader::~OpenGLFragmentShader() { cleanUp(); }

plat::GLContextPtr OpenGLFragmentShader::selectedContext() const
{
    std::shared_ptr<ContextManager> manager;
    {
        std::lock_guard<std::recursive_mutex> guard(m_mutex);
        manager = m_contextManager;
    }
    return manager ? manager->currentNSOpenGLContext() : nullptr;
}

GLhandleARB OpenGLFragmentShader::program() const
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    return m_program;
}

QString OpenGLFragmentShader::getObjectErrorString(GLhandleARB object, const plat::GLContextPtr &context)
{
    if (!context)
        return {};
    const plat::GLFunctions &gl = context->functions();
    GLint length = 0;
    gl.GetObjectParameterivARB(object, GL_OBJECT_INFO_LOG_LENGTH_ARB, &length);
    // Some drivers report no length but still have a log.
    const int bytes = length > 0 ? length : kFallbackInfoLogBytes;
    QByteArray text(bytes, '\0');
    gl.GetInfoLogARB(object, GLsizei(bytes), nullptr, text.data());
    return QString::fromUtf8(text.constData());
}

void OpenGLFragmentShader::loadProgram(const QString &source)
{
    plat::withLockedContext(selectedContext(), [&](const plat::GLLockedContext &context) {
        const plat::GLFunctions &gl = context.gl();
        const GLhandleARB shader = gl.CreateShaderObjectARB(GL_FRAGMENT_SHADER_ARB);
        context.errorTest(QStringLiteral("Cannot create shader object"));
        const QByteArray utf8 = source.toUtf8();
        const GLcharARB *text = utf8.constData();
        gl.ShaderSourceARB(shader, 1, &text, nullptr);
        context.errorTest(QStringLiteral("Cannot pass source code"));
        gl.CompileShaderARB(shader);
        context.errorTest(QStringLiteral("Error compiling shader"));
        GLint status = 0;
        gl.GetObjectParameterivARB(shader, GL_OBJECT_COMPILE_STATUS_ARB, &status);
        if (status == 0) {
            const QString log = getObjectErrorString(shader, context.context());
            gl.DeleteObjectARB(shader);
            plat::Exception::raise(QStringLiteral("Compile Error"), "Shared compile error: %@", log);
        }
        const GLhandleARB program = gl.CreateProgramObjectARB();
        {
            std::lock_guard<std::recursive_mutex> guard(m_mutex);
            m_program = program;
        }
        context.errorTest(QStringLiteral("Error creating program object"));
        gl.AttachObjectARB(program, shader);
        context.errorTest(QStringLiteral("Error attaching program object"));
        // Attached, the shader lives as long as the program.
        gl.DeleteObjectARB(shader);
        gl.LinkProgramARB(program);
        context.errorTest(QStringLiteral("Error linking program object"));
        gl.GetObjectParameterivARB(program, GL_OBJECT_LINK_STATUS_ARB, &status);
        if (status == 0)
            plat::Exception::raise(QStringLiteral("Link Error"), "Shared link error: %@",
                                   getObjectErrorString(program, context.context()));
    });
}

void OpenGLFragmentShader::loadProgramFromBundleResource(const QString &name)
{
    loadProgramFromBundleResource(name, StringResourceExpansion::resourceFolderPath());
}

void OpenGLFragmentShader::loadProgramFromBundleResource(const QString &name, const QString &bundlePath)
{
    // The name stays inside the bundle folder: no separators, no parent steps.
    const bool plainName = !name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QStringLiteral("..");
    const QString path = plainName ? QDir(bundlePath).filePath(name + QStringLiteral(".fs")) : QString();
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        plat::Exception::raise(QStringLiteral("NoShader"),
                               "Cannot find or load the shader with name %@ from bundle %@. Used shaderPath %@", name,
                               bundlePath, path);
    loadProgram(QString::fromUtf8(file.readAll()));
}

void OpenGLFragmentShader::validate()
{
    plat::withLockedContext(selectedContext(), [this](const plat::GLLockedContext &context) {
        const GLhandleARB handle = program();
        context.gl().ValidateProgramARB(handle);
        GLint status = 0;
        context.gl().GetObjectParameterivARB(handle, GL_OBJECT_VALIDATE_STATUS_ARB, &status);
        if (status == 0)
            plat::Exception::raise(QStringLiteral("Validation Error"), "Shared validation error: %@",
                                   getObjectErrorString(handle, context.context()));
    });
}

std::int32_t OpenGLFragmentShader::uniformLocation(const plat::GLContextPtr &context, const QString &name) const
{
    const QByteArray utf8 = name.toUtf8();
    return context->functions().GetUniformLocationARB(program(), utf8.constData());
}

void OpenGLFragmentShader::setUniform(const QString &name, double floatValue)
{
    if (!program())
        return;
    plat::GLContextPtr used;
    plat::withLockedContext(selectedContext(), [&](const plat::GLLockedContext &context) {
        const std::int32_t location = uniformLocation(context.context(), name);
        if (location == -1)
            plat::Exception::raise(QStringLiteral("No Uniform"),
                                   "Can't set uniform for %@, to float value. Uniform not found.", name);
        context.gl().Uniform1fARB(location, GLfloat(floatValue));
        used = context.context();
    });
    if (used)
        plat::GLLockedContext::errorTest(used, plat::format("Cannot set parameter %@ to %2.2f", name, floatValue));
}

void OpenGLFragmentShader::setUniform(const QString &name, std::int32_t intValue)
{
    if (!program())
        return;
    plat::GLContextPtr used;
    plat::withLockedContext(selectedContext(), [&](const plat::GLLockedContext &context) {
        const std::int32_t location = uniformLocation(context.context(), name);
        if (location == -1)
            plat::Exception::raise(QStringLiteral("No Uniform"),
                                   "Can't set uniform for %@, to int value. Uniform not found.", name);
        context.gl().Uniform1iARB(location, intValue);
        used = context.context();
    });
    if (used)
        plat::GLLockedContext::errorTest(used, plat::format("Cannot set parameter %@ to %ld", name, intValue));
}

void OpenGLFragmentShader::setUniform3fvMatrix(const QString &name, const float *matrix, bool transpose)
{
    if (!program() || !matrix)
        return;
    plat::withLockedContext(selectedContext(), [&](const plat::GLLockedContext &context) {
        const std::int32_t location = uniformLocation(context.context(), name);
        if (location == -1)
            plat::Exception::raise(QStringLiteral("No Uniform"),
                                   "Can't set uniform for %@, to matrix value. Uniform not found.", name);
        context.gl().UniformMatrix3fvARB(location, 1, transpose ? GL_TRUE : GL_FALSE, matrix);
    });
}

void OpenGLFragmentShader::use()
{
    if (!program())
        return;
    plat::GLContextPtr used;
    plat::withLockedContext(selectedContext(), [&](const plat::GLLockedContext &context) {
        context.gl().UseProgramObjectARB(program());
        used = context.context();
    });
    if (used)
        plat::GLLockedContext::errorTest(used, QStringLiteral("Cannot use fragment shader"));
}

void OpenGLFragmentShader::finish()
{
    plat::withLockedContext(selectedContext(),
                            [](const plat::GLLockedContext &context) { context.gl().UseProgramObjectARB(0); });
}

void OpenGLFragmentShader::cleanUp()
{
    std::shared_ptr<ContextManager> manager;
    {
        std::lock_guard<std::recursive_mutex> guard(m_mutex);
        if (m_inCleanup)
            return;
        m_inCleanup = true;
        manager = m_contextManager;
    }
    if (!manager)
        return;
    if (auto self = weak_from_this().lock())
        manager->releaseFragmentShader(self);
    if (program()) {
        plat::withLockedContext(selectedContext(), [this](const plat::GLLockedContext &context) {
            context.gl().DeleteObjectARB(program());
        });
        std::lock_guard<std::recursive_mutex> guard(m_mutex);
        m_program = 0;
    }
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    m_contextManager.reset();
}
