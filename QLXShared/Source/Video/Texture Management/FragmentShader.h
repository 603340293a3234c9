#pragma once
// A program built from one fragment shader's source, with uniform setters
// (OpenGLFragmentShader is the implementation).
//
// Threads: see OpenGLFragmentShader.h.
#include "QLXSharedExport.h"

#include <QtCore/QString>

#include <cstdint>

class QLXSHARED_EXPORT FragmentShader
{
public:
    virtual ~FragmentShader() = default;

    virtual void loadProgram(const QString &source) = 0;
    virtual void loadProgramFromBundleResource(const QString &name) = 0;
    virtual void loadProgramFromBundleResource(const QString &name, const QString &bundlePath) = 0;
    virtual void validate() = 0;
    virtual void setUniform(const QString &name, double floatValue) = 0;
    virtual void setUniform(const QString &name, std::int32_t intValue) = 0;
    virtual void setUniform3fvMatrix(const QString &name, const float *matrix, bool transpose) = 0;
};
