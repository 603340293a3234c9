#include "GLTestSupport.h"

#include "QLXShared/Source/Video/DisplaysProvider.h"
#include "QLXShared/Source/Video/OpenGLGraphics.h"

#include "Platform/GL/GLContextLock.h"
#include "Platform/GL/GLDisplayMasks.h"

#include "tests/support/VkTest.h"

#include <gtest/gtest.h>

TEST(OpenGLGraphics, WindowAttributeListsFollowTheirFixedOrder)
{
    EXPECT_EQ(OpenGLGraphics::windowPixelFormatAttributes(false, 0, 0, 0, false, 0),
              (std::vector<std::int32_t> {72, 71, 80, 0}));
    EXPECT_EQ(OpenGLGraphics::windowPixelFormatAttributes(true, 24, 8, 5, true, 4),
              (std::vector<std::int32_t> {72, 71, 80, 84, 5, 73, 12, 24, 13, 8, 59, 55, 1, 56, 4, 0}));
    EXPECT_EQ(OpenGLGraphics::probeAttributes(2), (std::vector<std::int32_t> {54, 84, 2, 0}));
    EXPECT_EQ(OpenGLGraphics::pixelFormatType(), 0x8035u);
    EXPECT_FALSE(OpenGLGraphics::requiresColorCorrection());
    EXPECT_EQ(OpenGLGraphics::infoForScreen(nullptr), QStringLiteral("<screen is nil>"));
}

TEST(OpenGLGraphics, CardDescriptionIsTheRendererOfTheDisplayAndIsCached)
{
    VK_REQUIRE_DISPLAY();
    OpenGLGraphics::reset();
    const std::uint32_t primary = DisplaysProvider::defaultProvider()->primaryDisplay();
    const QString name = OpenGLGraphics::cardDescription(primary);
    EXPECT_TRUE(name.contains(QStringLiteral("llvmpipe")) || !name.isEmpty()) << name.toStdString();
    EXPECT_NE(name, QStringLiteral("None"));
    EXPECT_EQ(OpenGLGraphics::cardDescription(), name);
    EXPECT_EQ(OpenGLGraphics::cacheValueForKey(kGCardDescription).toString(), name);
    OpenGLGraphics::setCacheValue(QStringLiteral("stored"), kGCardDescription);
    EXPECT_EQ(OpenGLGraphics::cardDescription(), QStringLiteral("stored"));
    OpenGLGraphics::reset();
    EXPECT_FALSE(OpenGLGraphics::cacheValueForKey(kGCardDescription).isValid());

    const gltest::Raised raised = gltest::raisedBy([] { OpenGLGraphics::cardDescription(0xDEADBEEFu); });
    EXPECT_EQ(raised.name, QStringLiteral("NoRendererAtAll")) << "an unknown display has no pixel format";
    EXPECT_TRUE(raised.reason.startsWith(QStringLiteral("Failed to get a pixel format for display 3735928559.")))
        << raised.reason.toStdString();
}

TEST(OpenGLGraphics, PendingErrorsRaiseWithTheCallersMessage)
{
    VK_REQUIRE_DISPLAY();
    plat::GLContext::clearCurrent();
    EXPECT_EQ(gltest::raisedBy([] { OpenGLGraphics::raiseForGlError(QStringLiteral("nothing current %ld")); }).name,
              QString())
        << "no current context: nothing to read";
    EXPECT_EQ(gltest::raisedBy([] { OpenGLGraphics::raiseForGlError(QStringLiteral("code %ld"), 0u); }).name,
              QString());

    const plat::GLContextPtr context = plat::GLContext::create(nullptr);
    ASSERT_TRUE(context);
    {
        plat::GLContextLock lock(context);
        lock.gl().End(); // GL_INVALID_OPERATION: no glBegin
    }
    const gltest::Raised raised = gltest::raisedBy(
        [&] { OpenGLGraphics::raiseForGlError(QStringLiteral("Unable to set the pack row length, %ld"), context); });
    EXPECT_EQ(raised.name, QStringLiteral("OpenGLPop"));
    EXPECT_EQ(raised.reason, QStringLiteral("Unable to set the pack row length, 1282"));
    EXPECT_FALSE(context->isLockedByCurrentThread());
}

TEST(OpenGLGraphics, WindowFormatsAreChosenOrRefusedWithBadFormat)
{
    VK_REQUIRE_DISPLAY();
    const std::uint32_t mask = plat::GLDisplayMasks::allDisplaysMask() & -plat::GLDisplayMasks::allDisplaysMask();
    const plat::GLPixelFormatPtr format = OpenGLGraphics::createPixelFormat(32, true, 24, 8, std::int32_t(mask));
    ASSERT_TRUE(format);
    EXPECT_EQ(format->value(plat::GLAttribute::DisplayMask), std::int32_t(mask));
    const gltest::Raised raised = gltest::raisedBy(
        [] { OpenGLGraphics::createPixelFormat(32, false, 24, 8, std::int32_t(0x40000000)); });
    EXPECT_EQ(raised.name, QStringLiteral("BadFormat"));
    EXPECT_EQ(raised.reason, QStringLiteral("Can't find a format for bpp: 32, accelerated: 0, mask :1073741824, "
                                            "stencil: 8. Error: %1")
                                 .arg(plat::GLPixelFormat::kBadDisplay));
}

TEST(OpenGLGraphics, SampleModesComeFromTheOnlineRenderersOfTheDisplay)
{
    VK_REQUIRE_DISPLAY();
    const std::uint32_t primary = DisplaysProvider::defaultProvider()->primaryDisplay();
    const std::uint32_t mask = plat::GLDisplayMasks::maskForDisplay(primary);
    const DisplayRecord record = DisplaysProvider::detailFor(primary);
    std::int32_t modes = 0;
    for (const QVariant &entry : DisplaysProvider::onlineRenderers(record))
        modes |= entry.toMap().value(kDPSampleModes).toInt();
    EXPECT_EQ(OpenGLGraphics::rendererSupportsMultisampling(mask), (modes & 2) != 0);
    EXPECT_EQ(OpenGLGraphics::rendererSupportsSupersampling(mask), (modes & 1) != 0);
    EXPECT_TRUE(OpenGLGraphics::doesRendererForDisplayMask(mask, 0)
                == !DisplaysProvider::onlineRenderers(record).isEmpty());
    EXPECT_FALSE(OpenGLGraphics::doesRendererForDisplayMask(0x40000000, 0)) << "no display, no renderers";
    const QString info = OpenGLGraphics::infoForScreen(DisplaysProvider::screenForDisplayID(primary));
    EXPECT_TRUE(info.contains(QStringLiteral("  NSScreenNumber = %1\r\n").arg(primary))) << info.toStdString();
}
