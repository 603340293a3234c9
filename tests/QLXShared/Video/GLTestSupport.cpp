#include "GLTestSupport.h"

namespace gltest {

std::shared_ptr<OpenGLContextManager> makeManager(const plat::GLContextPtr &sharedContext)
{
    const plat::GLPixelFormatPtr format = plat::GLPixelFormat::choose({0});
    EXPECT_TRUE(format);
    auto manager = OpenGLContextManager::contextManagerForPixelFormat(format, sharedContext);
    EXPECT_EQ(manager->makeContextCurrent(0), 0);
    return manager;
}

Raised raisedBy(const std::function<void()> &work)
{
    try {
        work();
    } catch (const plat::Exception &exception) {
        return {exception.name(), exception.reason()};
    }
    return {};
}

} // namespace gltest
