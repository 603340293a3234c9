#pragma once
// A program made from one fragment shader's source (ARB shader objects),
// handed out by an OpenGL context manager, with uniform setters.
//
// Raises "Compile Error", "Link Error" and "Validation Error" with the
// driver's log, "NoShader" for a missing resource, "No Uniform" for a
// uniform the program lacks, and "OpenGLError" after failed calls; the
// context lock taken by an operation is released before an exception
// leaves it.
//
// Threads: every call runs under the lock of the context manager's selected
// context; the fields are guarded by the shader's mutex.
#include "QLXSharedExport.h"

#include "QLXShared/Source/Video/Texture Management/FragmentShader.h"

#include "Platform/GL/GLContext.h"

#include <functional>
#include <memory>
#include <mutex>

class ContextManager;

class QLXSHARED_EXPORT OpenGLFragmentShader : public FragmentShader,
                                              public std::enable_shared_from_this<OpenGLFragmentShader>
{
public:
    explicit OpenGLFragmentShader(std::shared_ptr<ContextManager> manager);
    ~OpenGLFragmentShader() override;

    void loadProgram(const QString &source) override;
    void loadProgramFromBundleResource(const QString &name) override;
    void loadProgramFromBundleResource(const QString &name, const QString &bundlePath) override;
    void validate() override;
    void setUniform(const QString &name, double floatValue) override;
    void setUniform(const QString &name, std::int32_t intValue) override;
    void setUniform3fvMatrix(const QString &name, const float *matrix, bool transpose) override;

    void use();
    void finish();
    void cleanUp();
    // The object's info log, read through the given context.
    static QString getObjectErrorString(GLhandleARB object, const plat::GLContextPtr &context);
    GLhandleARB program() const;

private:
    // The manager's selected context, which the GL work locks
    // (plat::withLockedContext); null without a manager.
    plat::GLContextPtr selectedContext() const;
    std::int32_t uniformLocation(const plat::GLContextPtr &context, const QString &name) const;

    mutable std::recursive_mutex m_mutex;
    std::shared_ptr<ContextManager> m_contextManager; // guarded by m_mutex
    GLhandleARB m_program = 0; // guarded by m_mutex
    bool m_inCleanup = false; // guarded by m_mutex
};
