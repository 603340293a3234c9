#include "QLXShared/Source/Utils/Power.h"

#include "tests/Platform/Power/FakePowerService.h"
#include "tests/QLXShared/Foundation/FoundationLogCapture.h"
#include "tests/support/VkTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

const QString kScreenSaver = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kScreenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");

int declarations(const FakePowerService &service)
{
    int count = 0;
    for (const auto &call : service.calls())
        count += call.member == QStringLiteral("SimulateUserActivity") ? 1 : 0;
    return count;
}

std::unique_ptr<FakePowerService> screenSaver(std::atomic<bool> *refuse = nullptr)
{
    return std::make_unique<FakePowerService>(kScreenSaver, kScreenSaverPath, [refuse](const QDBusMessage &call) {
        if (refuse && refuse->load())
            return call.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                                         QStringLiteral("no"));
        return call.createReply();
    });
}

class PowerTest : public ::testing::Test
{
protected:
    void SetUp() override { VK_REQUIRE_SESSION_BUS(); }
};

TEST_F(PowerTest, TheFirstCallDeclaresAndRemembersWhen)
{
    auto service = screenSaver();
    ASSERT_TRUE(service->isRegistered());
    Power power;
    EXPECT_EQ(power.minimumTimeBetweenUserActivityDeclarations(), 30.0f);
    EXPECT_FALSE(power.lastIOPMAssertionDeclareUserActivity().isValid());
    const QDateTime before = QDateTime::currentDateTimeUtc();
    EXPECT_TRUE(power.declareUserActivity());
    EXPECT_EQ(declarations(*service), 1);
    EXPECT_GE(power.lastIOPMAssertionDeclareUserActivity(), before);
    EXPECT_NE(power.screenCaptureAssertion(), 0u);
}

// The throttle: a declaration is sent only when the last one lies at least
// the minimum interval away from now, in either direction.
TEST_F(PowerTest, DeclaresAtMostOncePerMinimumInterval)
{
    auto service = screenSaver();
    ASSERT_TRUE(service->isRegistered());
    struct Case
    {
        const char *name;
        float minimumSeconds;
        qint64 lastOffsetMs; // last declaration relative to now
        int declared;
    };
    const Case cases[] = {
        {"1 s ago, 30 s interval", 30.0f, -1000, 0},
        {"2 s ago, 1 s interval", 1.0f, -2000, 1},
        {"31 s ago, 30 s interval", 30.0f, -31000, 1},
        {"10 s ahead, 30 s interval", 30.0f, 10000, 0},
        {"40 s ahead, 30 s interval", 30.0f, 40000, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Power power;
        power.setMinimumTimeBetweenUserActivityDeclarations(c.minimumSeconds);
        power.setLastIOPMAssertionDeclareUserActivity(QDateTime::currentDateTimeUtc().addMSecs(c.lastOffsetMs));
        const int before = declarations(*service);
        EXPECT_TRUE(power.declareUserActivity());
        EXPECT_EQ(declarations(*service) - before, c.declared);
    }
}

TEST_F(PowerTest, DeclaringRegardlessAlwaysDeclares)
{
    auto service = screenSaver();
    ASSERT_TRUE(service->isRegistered());
    Power power;
    EXPECT_TRUE(power.declareUserActivityRegardless());
    EXPECT_TRUE(power.declareUserActivityRegardless());
    EXPECT_EQ(declarations(*service), 2);
}

TEST_F(PowerTest, ARefusalIsLoggedAndTheNextAttemptWaitsTheFullInterval)
{
    std::atomic<bool> refuse{true};
    auto service = screenSaver(&refuse);
    ASSERT_TRUE(service->isRegistered());
    FoundationLogCapture log;
    Power power;
    EXPECT_FALSE(power.declareUserActivity());
    EXPECT_EQ(log.count(QStringLiteral("Unable to declare user activity (power management assertion), error: 3")), 1);
    EXPECT_TRUE(power.lastIOPMAssertionDeclareUserActivity().isValid());
    refuse = false;
    EXPECT_TRUE(power.declareUserActivity()) << "within the interval: nothing is asked";
    EXPECT_EQ(declarations(*service), 1);
}

TEST_F(PowerTest, CallersOnSeveralThreadsShareOneThrottle)
{
    auto service = screenSaver();
    ASSERT_TRUE(service->isRegistered());
    Power power;
    std::atomic<int> answeredYes{0};
    std::vector<std::thread> callers;
    for (int i = 0; i < 8; ++i)
        callers.emplace_back([&] {
            for (int j = 0; j < 20; ++j)
                answeredYes += power.declareUserActivity() ? 1 : 0;
        });
    for (std::thread &caller : callers)
        caller.join();
    EXPECT_EQ(answeredYes.load(), 160);
    EXPECT_EQ(declarations(*service), 1);
}

} // namespace
