// The locked-context helper: work runs with the context locked, the lock is
// given back also when the work raises, and the error test reads one pending
// OpenGL error and keeps the message as text.
#include "Platform/Foundation/Exception.h"
#include "Platform/GL/GLContext.h"
#include "Platform/GL/GLLockedContext.h"

#include "tests/support/VkTest.h"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>

TEST(GLLockedContextHelper, RunsWorkLockedAndGivesTheLockBackWhateverHappens)
{
    VK_REQUIRE_DISPLAY();
    plat::ErrorPtr error;
    bool ran = false;
    EXPECT_FALSE(plat::withLockedContext(
        nullptr, [&](const plat::GLLockedContext &) { ran = true; }, &error));
    EXPECT_FALSE(ran);
    EXPECT_TRUE(error);

    const plat::GLContextPtr context = plat::GLContext::create(nullptr);
    ASSERT_TRUE(context);
    EXPECT_TRUE(plat::withLockedContext(context, [&](const plat::GLLockedContext &locked) {
        ran = true;
        EXPECT_EQ(locked.context(), context);
        EXPECT_TRUE(context->isLockedByCurrentThread());
        EXPECT_TRUE(context->isCurrent());
    }));
    EXPECT_TRUE(ran);
    EXPECT_FALSE(context->isLockedByCurrentThread());

    EXPECT_THROW(plat::withLockedContext(context, [](const plat::GLLockedContext &) { throw std::runtime_error("x"); }),
                 std::runtime_error);
    EXPECT_FALSE(context->isLockedByCurrentThread());
    std::future<bool> other = std::async(
        std::launch::async, [&] { return plat::withLockedContext(context, [](const plat::GLLockedContext &) {}); });
    ASSERT_EQ(other.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the lock was kept";
    EXPECT_TRUE(other.get());
}

TEST(GLLockedContextHelper, ErrorTestReadsOnePendingErrorAndKeepsTheMessageAsText)
{
    VK_REQUIRE_DISPLAY();
    const plat::GLContextPtr context = plat::GLContext::create(nullptr);
    ASSERT_TRUE(context);
    plat::withLockedContext(context, [](const plat::GLLockedContext &locked) {
        locked.errorTest(QStringLiteral("nothing pending")); // no error: nothing raised
        locked.gl().Enable(GL_INVALID_ENUM + 1); // not a capability: GL_INVALID_ENUM
        try {
            locked.errorTest(QStringLiteral("Enabling %ld"));
            ADD_FAILURE() << "no exception";
        } catch (const plat::Exception &exception) {
            EXPECT_EQ(exception.name(), QStringLiteral("OpenGLError"));
            EXPECT_EQ(exception.reason(), QStringLiteral("Enabling %ld, OpenGL Error: 1280"));
        }
        locked.errorTest(QStringLiteral("read once")); // the error was taken
    });
    plat::GLLockedContext::errorTest(nullptr, QStringLiteral("no context: nothing"));
}
