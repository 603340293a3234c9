// System sleep and wake reach the process as notifications, from a login
// manager of the test's own on the session bus (playing the system bus).
#include "QLXShared/Source/Video/SystemSleepWatcher.h"

#include "Platform/Foundation/NotificationCenter.h"

#include "tests/support/FakeBusService.h"
#include "tests/support/VkTest.h"

#include <gtest/gtest.h>

#include <QtCore/QStringList>

namespace {

TEST(QLXSharedSystemSleepWatcher, PostsSleepAndWakeNotifications)
{
    VK_REQUIRE_SESSION_BUS();
    const QString path = QStringLiteral("/org/freedesktop/login1");
    const QString manager = QStringLiteral("org.freedesktop.login1.Manager");
    FakeBusService login(QStringLiteral("org.freedesktop.login1"), path,
                         [](const QDBusMessage &call) { return call.createReply(); });
    ASSERT_TRUE(login.isRegistered());
    SystemSleepWatcher watcher(
        plat::PowerServices(QDBusConnection::sessionBus(), QDBusConnection::sessionBus(), QStringLiteral("test")));
    ASSERT_TRUE(watcher.isWatching());

    QStringList posted;
    auto &center = plat::NotificationCenter::defaultCenter();
    auto willSleep = center.addObserver(kSystemWillSleepNotification, {},
                                        [&posted](const plat::Notification &n) { posted << n.name(); });
    auto didWake = center.addObserver(kSystemDidWakeNotification, {},
                                      [&posted](const plat::Notification &n) { posted << n.name(); });
    // The login manager announces waking only after the machine slept: the
    // second announcement follows the first one's arrival, as it does for real.
    ASSERT_TRUE(login.emitSignal(path, manager, QStringLiteral("PrepareForSleep"), {true}));
    ASSERT_TRUE(vktest::waitUntil([&] { return !posted.isEmpty(); }));
    ASSERT_TRUE(login.emitSignal(path, manager, QStringLiteral("PrepareForSleep"), {false}));
    EXPECT_TRUE(vktest::waitUntil([&] { return posted.size() >= 2; }));
    vktest::spinEventLoop(100);
    EXPECT_EQ(posted, (QStringList {QStringLiteral("QLXSystemWillSleepNotification"),
                                    QStringLiteral("QLXSystemDidWakeNotification")}));
}

} // namespace
