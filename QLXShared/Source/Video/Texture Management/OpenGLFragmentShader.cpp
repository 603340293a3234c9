#include "QLXShared/Source/Video/Texture Management/OpenGLFragmentShader.h"

#include "QLXShared/Source/Categories/StringResourceExpansion.h"
#include "QLXShared/Source/Video/Texture Management/ContextManager.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

namespace {

constexpr int kFallbackInfoLogBytes = 2048;

class Unlocker
{
public:
    Unlocker(std::shared_ptr<ContextManager> manager, plat::GLContextPtr context)
        : m_manager(std::move(manager))
        , m_context(std::move(context))
    {
    }
    ~Unlocker() { m_manager->unlockCGLContext(m_context); }
    Unlocker(const Unlocker &) = delete;
    Unlocker &operator=(const Unlocker &) = delete;

private:
    std::shared_ptr<ContextManager> m_manager;
    plat::GLContextPtr m_context;
};

} // namespace

OpenGLFragmentShader::OpenGLFragmentShader(std::shared_ptr<ContextManager> manager)
    : m_contextManager(std::move(manager))
{
}

OpenGLFragmentShader::~OpenGLFragmentShader()
{
    cleanUp();
}

GLhandleARB OpenGLFragmentShader::program() const
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    return m_program;
}

bool OpenGLFragmentShader::locked(const std::function<void(const plat::GLContextPtr &)> &work) const
{
    std::shared_ptr<ContextManager> manager;
    {
        std::lock_guard<std::recursive_mutex> guard(m_mutex);
        manager = m_contextManager;
    }
    if (!manager)
        return false;
    const plat::GLContextPtr context = manager->lockCurrentContext();
    if (!context)
        return false;
    Unlocker unlocker(manager, context);
    work(context);
    return true;
}

void OpenGLFragmentShader::errorTest(const plat::GLContextPtr &context, const QString &message) const
{
    std::shared_ptr<ContextManager> manager;
    {
        std::lock_guard<std::recursive_mutex> guard(m_mutex);
        manager = m_contextManager;
    }
    if (manager)
        manager->checkOpenGLError(message, context);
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
    locked([&](const plat::GLContextPtr &context) {
        const plat::GLFunctions &gl = context->functions();
        const GLhandleARB shader = gl.CreateShaderObjectARB(GL_FRAGMENT_SHADER_ARB);
        errorTest(context, QStringLiteral("Cannot create shader object"));
        const QByteArray utf8 = source.toUtf8();
        const GLcharARB *text = utf8.constData();
        gl.ShaderSourceARB(shader, 1, &text, nullptr);
        errorTest(context, QStringLiteral("Cannot pass source code"));
        gl.CompileShaderARB(shader);
        errorTest(context, QStringLiteral("Error compiling shader"));
        GLint status = 0;
        gl.GetObjectParameterivARB(shader, GL_OBJECT_COMPILE_STATUS_ARB, &status);
        if (status == 0) {
            const QString log = getObjectErrorString(shader, context);
            gl.DeleteObjectARB(shader);
            plat::Exception::raise(QStringLiteral("Compile Error"), "Shared compile error: %@", log);
        }
        const GLhandleARB program = gl.CreateProgramObjectARB();
        {
            std::lock_guard<std::recursive_mutex> guard(m_mutex);
            m_program = program;
        }
        errorTest(context, QStringLiteral("Error creating program object"));
        gl.AttachObjectARB(program, shader);
        errorTest(context, QStringLiteral("Error attaching program object"));
        // Attached, the shader lives as long as the program.
        gl.DeleteObjectARB(shader);
        gl.LinkProgramARB(program);
        errorTest(context, QStringLiteral("Error linking program object"));
        gl.GetObjectParameterivARB(program, GL_OBJECT_LINK_STATUS_ARB, &status);
        if (status == 0)
            plat::Exception::raise(QStringLiteral("Link Error"), "Shared link error: %@",
                                   getObjectErrorString(program, context));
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
    locked([this](const plat::GLContextPtr &context) {
        const GLhandleARB handle = program();
        context->functions().ValidateProgramARB(handle);
        GLint status = 0;
        context->functions().GetObjectParameterivARB(handle, GL_OBJECT_VALIDATE_STATUS_ARB, &status);
        if (status == 0)
            plat::Exception::raise(QStringLiteral("Validation Error"), "Shared validation error: %@",
                                   getObjectErrorString(handle, context));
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
    locked([&](const plat::GLContextPtr &context) {
        const std::int32_t location = uniformLocation(context, name);
        if (location == -1)
            plat::Exception::raise(QStringLiteral("No Uniform"),
                                   "Can't set uniform for %@, to float value. Uniform not found.", name);
        context->functions().Uniform1fARB(location, GLfloat(floatValue));
        used = context;
    });
    if (used)
        errorTest(used, plat::format("Cannot set parameter %@ to %2.2f", name, floatValue));
}

void OpenGLFragmentShader::setUniform(const QString &name, std::int32_t intValue)
{
    if (!program())
        return;
    plat::GLContextPtr used;
    locked([&](const plat::GLContextPtr &context) {
        const std::int32_t location = uniformLocation(context, name);
        if (location == -1)
            plat::Exception::raise(QStringLiteral("No Uniform"),
                                   "Can't set uniform for %@, to int value. Uniform not found.", name);
        context->functions().Uniform1iARB(location, intValue);
        used = context;
    });
    if (used)
        errorTest(used, plat::format("Cannot set parameter %@ to %ld", name, intValue));
}

void OpenGLFragmentShader::setUniform3fvMatrix(const QString &name, const float *matrix, bool transpose)
{
    if (!program() || !matrix)
        return;
    locked([&](const plat::GLContextPtr &context) {
        const std::int32_t location = uniformLocation(context, name);
        if (location == -1)
            plat::Exception::raise(QStringLiteral("No Uniform"),
                                   "Can't set uniform for %@, to matrix value. Uniform not found.", name);
        context->functions().UniformMatrix3fvARB(location, 1, transpose ? GL_TRUE : GL_FALSE, matrix);
    });
}

void OpenGLFragmentShader::use()
{
    if (!program())
        return;
    plat::GLContextPtr used;
    locked([&](const plat::GLContextPtr &context) {
        context->functions().UseProgramObjectARB(program());
        used = context;
    });
    if (used)
        errorTest(used, QStringLiteral("Cannot use fragment shader"));
}

void OpenGLFragmentShader::finish()
{
    locked([](const plat::GLContextPtr &context) { context->functions().UseProgramObjectARB(0); });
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
        locked([this](const plat::GLContextPtr &context) { context->functions().DeleteObjectARB(program()); });
        std::lock_guard<std::recursive_mutex> guard(m_mutex);
        m_program = 0;
    }
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    m_contextManager.reset();
}
