#include "Platform/GL/GLContext.h"
#include "Platform/GL/GLDisplayMasks.h"
#include "Platform/GL/GLPixelFormat.h"
#include "Platform/GL/GLRendererInfo.h"

#include "tests/support/VkTest.h"

#include <gtest/gtest.h>

using plat::GLAttribute;

namespace {

std::int32_t a(GLAttribute attribute) { return std::int32_t(attribute); }

} // namespace

TEST(GLPixelFormat, DescribesWhatTheDriverGaveAndRecordsPolicies)
{
    VK_REQUIRE_DISPLAY();
    plat::ErrorPtr error;
    const plat::GLPixelFormatPtr format = plat::GLPixelFormat::choose(
        {a(GLAttribute::NoRecovery), a(GLAttribute::DoubleBuffer), a(GLAttribute::ColorSize), 32,
         a(GLAttribute::DepthSize), 24, a(GLAttribute::Accelerated), a(GLAttribute::DisplayMask), 1, 0},
        &error);
    ASSERT_TRUE(format) << error->description().toStdString();
    std::int32_t value = -1;
    ASSERT_TRUE(format->describe(GLAttribute::DepthSize, 0, &value));
    EXPECT_GE(value, 24);
    EXPECT_EQ(format->value(GLAttribute::ColorSize), 32);
    EXPECT_EQ(format->value(GLAttribute::DoubleBuffer), 1);
    EXPECT_EQ(format->value(GLAttribute::NoRecovery), 1);
    EXPECT_EQ(format->value(GLAttribute::DisplayMask), 1);
    EXPECT_EQ(format->value(GLAttribute::Stereo), 0);
    EXPECT_EQ(format->value(GLAttribute::VirtualScreenCount), 1);
    const std::optional<plat::GLRendererInfo> renderer = plat::GLRendererInfo::forDefaultScreen();
    ASSERT_TRUE(renderer);
    EXPECT_EQ(format->value(GLAttribute::Accelerated), renderer->accelerated ? 1 : 0)
        << "acceleration is the screen renderer's, not the wish";
    EXPECT_FALSE(format->describe(GLAttribute::DepthSize, 1, &value)) << "one virtual screen only";

    const plat::GLPixelFormatPtr again = plat::GLPixelFormat::choose(format->requestedAttributes());
    ASSERT_TRUE(again);
    EXPECT_TRUE(*again == *format);
}

TEST(GLPixelFormat, RefusesListsItCannotMeet)
{
    VK_REQUIRE_DISPLAY();
    struct Case
    {
        const char *what;
        std::vector<std::int32_t> attributes;
        qint64 code;
    };
    const std::uint32_t unusedBit = ~plat::GLDisplayMasks::allDisplaysMask() & 0x80000000u;
    const Case cases[] = {
        {"unknown attribute", {9999, 0}, plat::GLPixelFormat::kBadAttribute},
        {"value missing", {a(GLAttribute::DepthSize)}, plat::GLPixelFormat::kBadAttribute},
        {"negative depth", {a(GLAttribute::DepthSize), -4, 0}, plat::GLPixelFormat::kBadAttribute},
        {"mask of no display",
         {a(GLAttribute::DisplayMask), std::int32_t(unusedBit), 0},
         plat::GLPixelFormat::kBadDisplay},
        {"aux buffers", {a(GLAttribute::AuxBuffers), 2, 0}, plat::GLPixelFormat::kBadPixelFormat},
        {"floating-point colour", {a(GLAttribute::ColorFloat), 0}, plat::GLPixelFormat::kBadPixelFormat},
    };
    for (const Case &c : cases) {
        plat::ErrorPtr error;
        EXPECT_FALSE(plat::GLPixelFormat::choose(c.attributes, &error)) << c.what;
        ASSERT_TRUE(error) << c.what;
        EXPECT_EQ(error->code(), c.code) << c.what;
        EXPECT_FALSE(error->localizedDescription().isEmpty()) << c.what;
    }
}

TEST(GLPixelFormat, ContextsOfAFormatGetItsBuffers)
{
    VK_REQUIRE_DISPLAY();
    const plat::GLPixelFormatPtr format = plat::GLPixelFormat::choose(
        {a(GLAttribute::DepthSize), 24, a(GLAttribute::StencilSize), 8, 0});
    ASSERT_TRUE(format);
    plat::ErrorPtr error;
    plat::GLContextPtr context = plat::GLContext::create(format, nullptr, &error);
    ASSERT_TRUE(context) << error->description().toStdString();
    EXPECT_EQ(context->pixelFormat(), format);
    EXPECT_GE(format->value(GLAttribute::StencilSize), 8);
}

TEST(GLDisplayMasks, EveryDisplayHasOneBitThatLeadsBackToIt)
{
    VK_REQUIRE_DISPLAY();
    const std::uint32_t all = plat::GLDisplayMasks::allDisplaysMask();
    ASSERT_NE(all, 0u);
    for (std::uint32_t bit = 1; bit != 0; bit <<= 1) {
        if ((all & bit) == 0)
            continue;
        const plat::DisplayID display = plat::GLDisplayMasks::displayForMask(bit);
        ASSERT_NE(display, 0u);
        EXPECT_EQ(plat::GLDisplayMasks::maskForDisplay(display), bit);
    }
    EXPECT_EQ(plat::GLDisplayMasks::displayForMask(0), 0u);
    EXPECT_EQ(plat::GLDisplayMasks::maskForDisplay(0), 0u);
}
