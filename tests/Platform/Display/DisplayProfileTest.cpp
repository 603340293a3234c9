// The ICC profile an X session publishes on the root window.
#include "Platform/Display/DisplayProfile.h"

#include "tests/Platform/Display/XcbTestConnection.h"
#include "tests/support/VkTest.h"

#include <gtest/gtest.h>

TEST(DisplayProfile, PropertyNamesOfScreens)
{
    EXPECT_EQ(plat::DisplayProfile::atomNameForScreen(0), QByteArray("_ICC_PROFILE"));
    EXPECT_EQ(plat::DisplayProfile::atomNameForScreen(1), QByteArray("_ICC_PROFILE_1"));
    EXPECT_EQ(plat::DisplayProfile::atomNameForScreen(12), QByteArray("_ICC_PROFILE_12"));
    EXPECT_TRUE(plat::DisplayProfile::atomNameForScreen(-1).isEmpty());
    EXPECT_TRUE(plat::DisplayProfile::iccProfileForScreen(-1).isEmpty());
}

TEST(DisplayProfile, ReadsThePublishedBytesOfAFurtherScreen)
{
    VK_REQUIRE_DISPLAY();
    vktest::XcbTestConnection x;
    ASSERT_TRUE(x.isValid());
    // Screen 3 keeps clear of the main display's "_ICC_PROFILE", which other
    // suites of the same server use.
    const QByteArray name = plat::DisplayProfile::atomNameForScreen(3);
    x.deleteRootProperty(name);
    EXPECT_TRUE(plat::DisplayProfile::iccProfileForScreen(3).isEmpty());

    // Larger than one read of the property, with every byte value in it.
    QByteArray bytes(3 * 1024 * 1024 + 17, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 7 + i / 256) & 0xff);
    {
        const vktest::ScopedRootProperty published(x, name, bytes);
        EXPECT_EQ(plat::DisplayProfile::iccProfileForScreen(3), bytes);
        published.set("small");
        EXPECT_EQ(plat::DisplayProfile::iccProfileForScreen(3), QByteArray("small"));
    }
    EXPECT_TRUE(plat::DisplayProfile::iccProfileForScreen(3).isEmpty());
}
