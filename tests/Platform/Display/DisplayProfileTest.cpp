// The ICC profile an X session publishes on the root window.
#include "Platform/Display/DisplayProfile.h"

#include "Platform/Display/DisplayIdentity.h"

#include "tests/Platform/Display/XcbTestConnection.h"
#include "tests/support/VkTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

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

// The profile and display look-ups share one X connection for the process:
// threads asking at once each get whole, right answers, and a change made by
// another client is seen by the next look-up.
TEST(DisplayProfile, LookUpsFromManyThreadsAtOnce)
{
    VK_REQUIRE_DISPLAY();
    vktest::XcbTestConnection x;
    ASSERT_TRUE(x.isValid());
    const plat::DisplayID main = plat::DisplayIdentity::mainDisplayID();
    ASSERT_NE(main, 0u);
    // Screen 4: no other suite writes it.
    const QByteArray name = plat::DisplayProfile::atomNameForScreen(4);
    QByteArray bytes(600 * 1024, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 13 + i / 512) & 0xff);
    const vktest::ScopedRootProperty published(x, name, bytes);

    constexpr int kThreads = 8;
    constexpr int kRounds = 25;
    std::atomic<int> wrongProfiles {0};
    std::atomic<int> wrongIndexes {0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int round = 0; round < kRounds; ++round) {
                if (plat::DisplayProfile::iccProfileForScreen(4) != bytes)
                    ++wrongProfiles;
                if (plat::DisplayIdentity::screenIndexOfDisplay(main) != 0)
                    ++wrongIndexes;
            }
        });
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(wrongProfiles.load(), 0);
    EXPECT_EQ(wrongIndexes.load(), 0);

    published.set("changed");
    EXPECT_EQ(plat::DisplayProfile::iccProfileForScreen(4), QByteArray("changed"));
}
