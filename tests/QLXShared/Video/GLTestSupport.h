#pragma once
// Shared set-up of the OpenGL suites: a context manager on the default
// pixel format, and the expectation helpers for named exceptions.
#include "QLXShared/Source/Video/Texture Management/OpenGLContextManager.h"

#include "Platform/Foundation/Exception.h"

#include <gtest/gtest.h>

#include <functional>

namespace gltest {

// A manager of one context on the default pixel format, context 0 selected.
std::shared_ptr<OpenGLContextManager> makeManager(const plat::GLContextPtr &sharedContext = nullptr);

// Runs the work and answers the named exception it raised (name and reason);
// an empty name when it raised none.
struct Raised
{
    QString name;
    QString reason;
};
Raised raisedBy(const std::function<void()> &work);

} // namespace gltest
