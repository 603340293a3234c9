#include "Platform/Power/PowerError.h"
#include "Platform/Power/UserActivity.h"

#include "tests/support/FakeBusService.h"
#include "tests/support/VkTest.h"

#include <gtest/gtest.h>

namespace {

const QString kActivityScreenSaver = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kActivityScreenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");

plat::PowerServices services(int replyTimeoutMs = plat::PowerServices::kDefaultReplyTimeoutMs)
{
    return plat::PowerServices(QDBusConnection::sessionBus(), QDBusConnection(QStringLiteral("vktest-no-system-bus")),
                               QStringLiteral("UserActivityTest"), replyTimeoutMs);
}

TEST(UserActivity, DeclaresToTheScreenSaverAndKeepsOneIdentifier)
{
    VK_REQUIRE_SESSION_BUS();
    FakeBusService screenSaver(kActivityScreenSaver, kActivityScreenSaverPath,
                               [](const QDBusMessage &call) { return call.createReply(); });
    ASSERT_TRUE(screenSaver.isRegistered());
    quint32 assertionID = 0;
    EXPECT_TRUE(plat::UserActivity::declare(services(), QStringLiteral("Capturing"), &assertionID));
    const quint32 first = assertionID;
    EXPECT_NE(first, 0u);
    EXPECT_TRUE(plat::UserActivity::declare(services(), QStringLiteral("Capturing"), &assertionID));
    EXPECT_EQ(assertionID, first) << "later declarations renew the same identifier";
    const auto calls = screenSaver.calls();
    ASSERT_EQ(calls.size(), 2u);
    for (const auto &call : calls) {
        EXPECT_EQ(call.interface, QStringLiteral("org.freedesktop.ScreenSaver"));
        EXPECT_EQ(call.member, QStringLiteral("SimulateUserActivity"));
        EXPECT_TRUE(call.arguments.isEmpty());
    }
}

TEST(UserActivity, FailuresAreClearErrors)
{
    VK_REQUIRE_SESSION_BUS();
    struct Case
    {
        const char *name;
        FakeBusService::Answer answer; // null: no service on the bus
        int replyTimeoutMs;
        qint64 code;
        QString mention;
    };
    const std::vector<Case> cases {
        {"no service", nullptr, 3000, plat::kPowerServiceUnavailableError, QStringLiteral("not running")},
        {"refused",
         [](const QDBusMessage &call) {
             return call.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                                          QStringLiteral("inhibited by policy"));
         },
         3000, plat::kPowerRequestRefusedError, QStringLiteral("inhibited by policy")},
        {"no answer in time",
         [](const QDBusMessage &call) {
             QThread::msleep(800);
             return call.createReply();
         },
         200, plat::kPowerNoReplyError, QStringLiteral("did not answer")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<FakeBusService> screenSaver;
        if (c.answer) {
            screenSaver = std::make_unique<FakeBusService>(kActivityScreenSaver, kActivityScreenSaverPath, c.answer);
            ASSERT_TRUE(screenSaver->isRegistered());
        }
        quint32 assertionID = 0;
        plat::ErrorPtr error;
        EXPECT_FALSE(
            plat::UserActivity::declare(services(c.replyTimeoutMs), QStringLiteral("Capturing"), &assertionID, &error));
        EXPECT_EQ(assertionID, 0u);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->domain(), plat::kPowerErrorDomain);
        EXPECT_EQ(error->code(), c.code);
        EXPECT_TRUE(error->localizedDescription().contains(c.mention)) << qPrintable(error->localizedDescription());
        EXPECT_TRUE(error->localizedDescription().contains(QStringLiteral("Capturing")));
    }
}

} // namespace
