#include "Platform/GL/GLContext.h"
#include "Platform/GL/GLContextLock.h"
#include "Platform/GL/GLRendererInfo.h"

#include "tests/support/VkTest.h"

#include <gtest/gtest.h>

#include <QtGui/QOpenGLContext>

#include <stdexcept>
#include <thread>

namespace {

plat::GLContextPtr makeContext(const plat::GLContextPtr &shareWith = nullptr)
{
    plat::ErrorPtr error;
    plat::GLContextPtr context = plat::GLContext::create(nullptr, shareWith, &error);
    EXPECT_TRUE(context) << (error ? error->description().toStdString() : std::string());
    return context;
}

GLuint makeTexture(const plat::GLContextPtr &context)
{
    plat::GLContextLock lock(context);
    GLuint name = 0;
    lock.gl().GenTextures(1, &name);
    lock.gl().BindTexture(GL_TEXTURE_RECTANGLE, name);
    const GLubyte pixel[4] = {1, 2, 3, 4};
    lock.gl().TexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    return name;
}

} // namespace

TEST(GLContext, SharedContextsSeeEachOthersTexturesAndUnsharedOnesDoNot)
{
    VK_REQUIRE_DISPLAY();
    plat::GLContextPtr first = makeContext();
    plat::GLContextPtr second = makeContext(first);
    plat::GLContextPtr stranger = makeContext();
    ASSERT_TRUE(first && second && stranger);
    EXPECT_TRUE(second->isSharingWith(*first));
    EXPECT_FALSE(stranger->isSharingWith(*first));

    const GLuint name = makeTexture(first);
    {
        plat::GLContextLock lock(second);
        ASSERT_TRUE(lock);
        GLubyte pixel[4] = {};
        lock.gl().BindTexture(GL_TEXTURE_RECTANGLE, name);
        lock.gl().GetTexImage(GL_TEXTURE_RECTANGLE, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        EXPECT_EQ(pixel[0], 1);
        EXPECT_EQ(pixel[3], 4);
    }
    plat::GLContextLock lock(stranger);
    ASSERT_TRUE(lock);
    EXPECT_FALSE(lock.gl().IsTexture(name));
}

TEST(GLContext, LockMakesCurrentAndRestoresThePreviousContextAlsoWhenAnExceptionPasses)
{
    VK_REQUIRE_DISPLAY();
    plat::GLContextPtr outer = makeContext();
    plat::GLContextPtr inner = makeContext();
    ASSERT_TRUE(outer && inner);
    plat::GLContext::clearCurrent();
    ASSERT_TRUE(outer->makeCurrent());
    try {
        plat::GLContextLock lock(inner);
        ASSERT_TRUE(lock);
        EXPECT_TRUE(inner->isCurrent());
        EXPECT_TRUE(inner->isLockedByCurrentThread());
        {
            plat::GLContextLock nested(inner);
            EXPECT_TRUE(nested);
        }
        EXPECT_TRUE(inner->isCurrent()) << "an inner lock of the same context keeps it current";
        throw std::runtime_error("passing through");
    } catch (const std::runtime_error &) {}
    EXPECT_FALSE(inner->isLockedByCurrentThread());
    EXPECT_TRUE(outer->isCurrent());
    EXPECT_EQ(plat::GLContext::current(), outer);

    plat::GLContext::clearCurrent();
    {
        plat::GLContextLock lock(inner);
        EXPECT_TRUE(inner->isCurrent());
    }
    EXPECT_EQ(QOpenGLContext::currentContext(), nullptr) << "nothing was current before the lock";
}

TEST(GLContext, LocksOfOtherThreadsWaitAndAContextBoundElsewhereIsRefused)
{
    VK_REQUIRE_DISPLAY();
    plat::GLContextPtr context = makeContext();
    ASSERT_TRUE(context);
    plat::GLContext::clearCurrent();

    // Taken on a worker thread while this thread does not hold it.
    bool workerLocked = false;
    std::thread worker([&] {
        plat::GLContextLock lock(context);
        workerLocked = bool(lock) && context->isCurrent();
    });
    worker.join();
    EXPECT_TRUE(workerLocked);

    // Bound to this thread: another thread cannot make it current.
    ASSERT_TRUE(context->makeCurrent());
    plat::ErrorPtr workerError;
    std::thread refused([&] {
        plat::GLContextLock lock(context, &workerError);
        EXPECT_FALSE(lock);
    });
    refused.join();
    ASSERT_TRUE(workerError);
    EXPECT_EQ(workerError->code(), plat::GLContext::kCurrentElsewhere);
    plat::GLContext::clearCurrent();
}

TEST(GLContext, RendererFactsComeFromTheDriver)
{
    VK_REQUIRE_DISPLAY();
    plat::GLContextPtr context = makeContext();
    ASSERT_TRUE(context);
    plat::GLContextLock lock(context);
    const std::optional<plat::GLRendererInfo> info = plat::GLRendererInfo::forCurrentContext();
    ASSERT_TRUE(info);
    EXPECT_FALSE(info->renderer.isEmpty());
    const std::optional<plat::GLRendererInfo> screen = plat::GLRendererInfo::forDefaultScreen();
    ASSERT_TRUE(screen) << "Mesa answers GLX_MESA_query_renderer";
    EXPECT_EQ(screen->accelerated, info->accelerated);
    EXPECT_GT(screen->videoMemoryMegabytes, 0);
    EXPECT_TRUE(context->nativeGLXContext() != nullptr);
}
