// Sleep and wake as the login manager announces them, from a login manager
// of the test's own on the session bus (playing the system bus here).
#include "Platform/Power/SystemSleepSignal.h"

#include "tests/support/FakeBusService.h"
#include "tests/support/VkTest.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const QString kSleepSignalLogin = QStringLiteral("org.freedesktop.login1");
const QString kSleepSignalLoginPath = QStringLiteral("/org/freedesktop/login1");
const QString kLoginManager = QStringLiteral("org.freedesktop.login1.Manager");

TEST(PlatformSystemSleepSignal, FollowsTheLoginManagersAnnouncements)
{
    VK_REQUIRE_SESSION_BUS();
    FakeBusService login(kSleepSignalLogin, kSleepSignalLoginPath,
                         [](const QDBusMessage &call) { return call.createReply(); });
    ASSERT_TRUE(login.isRegistered());
    plat::SystemSleepSignal sleep(
        plat::PowerServices(QDBusConnection::sessionBus(), QDBusConnection::sessionBus(), QStringLiteral("test")));
    ASSERT_TRUE(sleep.isWatching());
    std::vector<bool> announced;
    QObject::connect(&sleep, &plat::SystemSleepSignal::prepareForSleep,
                     [&announced](bool goingToSleep) { announced.push_back(goingToSleep); });

    // Another member of the same interface is no sleep announcement.
    ASSERT_TRUE(login.emitSignal(kSleepSignalLoginPath, kLoginManager, QStringLiteral("PrepareForShutdown"), {true}));
    ASSERT_TRUE(login.emitSignal(kSleepSignalLoginPath, kLoginManager, QStringLiteral("PrepareForSleep"), {true}));
    // Waking is announced only after the machine slept.
    ASSERT_TRUE(vktest::waitUntil([&] { return !announced.empty(); }));
    ASSERT_TRUE(login.emitSignal(kSleepSignalLoginPath, kLoginManager, QStringLiteral("PrepareForSleep"), {false}));
    EXPECT_TRUE(vktest::waitUntil([&] { return announced.size() >= 2; }));
    vktest::spinEventLoop(100);
    EXPECT_EQ(announced, (std::vector<bool> {true, false}));
}

TEST(PlatformSystemSleepSignal, WithoutASystemBusNothingIsWatched)
{
    plat::SystemSleepSignal sleep(plat::PowerServices(QDBusConnection::sessionBus(),
                                                      QDBusConnection(QStringLiteral("vktest-no-system-bus")),
                                                      QStringLiteral("test")));
    EXPECT_FALSE(sleep.isWatching());
}

} // namespace
