// This process's login session, from a login manager of the test's own on
// the session bus (playing the system bus): the session is found, its
// Active and LockedHint properties read and followed as they change.
#include "Platform/Power/LoginSession.h"

#include "tests/support/FakeLoginManager.h"
#include "tests/support/VkTest.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const QString kLoginSessionOwnPath = QStringLiteral("/org/freedesktop/login1/session/c7");
const QString &kLoginSessionIface = FakeLoginManager::kSessionInterface;
const QString &kLoginSessionProperties = FakeLoginManager::kPropertiesInterface;

plat::PowerServices loginSessionTestServices()
{
    return plat::PowerServices(QDBusConnection::sessionBus(), QDBusConnection::sessionBus(), QStringLiteral("test"),
                               2000);
}

TEST(PlatformLoginSession, ReadsAndFollowsActiveAndLocked)
{
    VK_REQUIRE_SESSION_BUS();
    for (const bool byProcessRefused : {false, true}) {
        SCOPED_TRACE(byProcessRefused ? "found as the caller's session" : "found by process");
        FakeLoginManager manager(kLoginSessionOwnPath, false, false, byProcessRefused);
        ASSERT_TRUE(manager.isRegistered());
        FakeBusService &login = manager.service();

        plat::LoginSession session(loginSessionTestServices());
        ASSERT_TRUE(session.isWatching());
        EXPECT_EQ(session.sessionPath(), kLoginSessionOwnPath);
        EXPECT_FALSE(session.isActive());
        EXPECT_FALSE(session.isLocked());
        std::vector<bool> activeSeen;
        std::vector<bool> lockedSeen;
        QObject::connect(&session, &plat::LoginSession::activeChanged,
                         [&activeSeen](bool active) { activeSeen.push_back(active); });
        QObject::connect(&session, &plat::LoginSession::lockedChanged,
                         [&lockedSeen](bool locked) { lockedSeen.push_back(locked); });

        // Values in the signal; another interface's change is not ours; an
        // unchanged value is no change.
        ASSERT_TRUE(login.emitSignal(kLoginSessionOwnPath, kLoginSessionProperties, QStringLiteral("PropertiesChanged"),
                                     {QStringLiteral("org.freedesktop.login1.User"),
                                      QVariantMap {{QStringLiteral("Active"), true}}, QStringList()}));
        ASSERT_TRUE(
            login.emitSignal(kLoginSessionOwnPath, kLoginSessionProperties, QStringLiteral("PropertiesChanged"),
                             {kLoginSessionIface, QVariantMap {{QStringLiteral("Active"), true}}, QStringList()}));
        ASSERT_TRUE(
            login.emitSignal(kLoginSessionOwnPath, kLoginSessionProperties, QStringLiteral("PropertiesChanged"),
                             {kLoginSessionIface, QVariantMap {{QStringLiteral("Active"), true}}, QStringList()}));
        ASSERT_TRUE(vktest::waitUntil([&] { return !activeSeen.empty(); }));
        EXPECT_TRUE(session.isActive());

        // A property named as changed without its value is read again.
        manager.setLocked(true);
        ASSERT_TRUE(login.emitSignal(kLoginSessionOwnPath, kLoginSessionProperties, QStringLiteral("PropertiesChanged"),
                                     {kLoginSessionIface, QVariantMap(), QStringList {QStringLiteral("LockedHint")}}));
        ASSERT_TRUE(vktest::waitUntil([&] { return !lockedSeen.empty(); }));
        EXPECT_TRUE(session.isLocked());

        ASSERT_TRUE(
            login.emitSignal(kLoginSessionOwnPath, kLoginSessionProperties, QStringLiteral("PropertiesChanged"),
                             {kLoginSessionIface, QVariantMap {{QStringLiteral("Active"), false}}, QStringList()}));
        ASSERT_TRUE(vktest::waitUntil([&] { return activeSeen.size() >= 2; }));
        vktest::spinEventLoop(100);
        EXPECT_EQ(activeSeen, (std::vector<bool> {true, false}));
        EXPECT_EQ(lockedSeen, (std::vector<bool> {true}));
        EXPECT_FALSE(session.isActive());
    }
}

TEST(PlatformLoginSession, WithoutALoginManagerTheSessionCountsAsActive)
{
    plat::LoginSession noBus(plat::PowerServices(QDBusConnection::sessionBus(),
                                                 QDBusConnection(QStringLiteral("vktest-no-system-bus")),
                                                 QStringLiteral("test")));
    EXPECT_FALSE(noBus.isWatching());
    EXPECT_TRUE(noBus.isActive());
    EXPECT_FALSE(noBus.isLocked());
}

} // namespace
