#include "QLXShared/Source/Utils/Power.h"

#include "tests/support/FakeBusService.h"
#include "tests/QLXShared/Foundation/FoundationLogCapture.h"
#include "tests/support/VkTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {

const QString kScreenSaver = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kScreenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");

int declarations(const FakeBusService &service)
{
    int count = 0;
    for (const auto &call : service.calls())
        count += call.member == QStringLiteral("SimulateUserActivity") ? 1 : 0;
    return count;
}

std::unique_ptr<FakeBusService> screenSaver(std::atomic<bool> *refuse = nullptr)
{
    return std::make_unique<FakeBusService>(kScreenSaver, kScreenSaverPath, [refuse](const QDBusMessage &call) {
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
        {"1 s ago, 30 s interval", 30.0f, -1000, 0},    {"2 s ago, 1 s interval", 1.0f, -2000, 1},
        {"31 s ago, 30 s interval", 30.0f, -31000, 1},  {"10 s ahead, 30 s interval", 30.0f, 10000, 0},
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
    std::atomic<bool> refuse {true};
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
    std::atomic<int> answeredYes {0};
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

// A screen saver that holds every call until the test lets it answer, like a
// desktop service that is slow to reply.
struct PowerHeldScreenSaver
{
    std::atomic<bool> release {false};
    std::atomic<bool> refuse {false};
    std::atomic<int> received {0};
    std::unique_ptr<FakeBusService> service = std::make_unique<FakeBusService>(
        kScreenSaver, kScreenSaverPath, [this](const QDBusMessage &call) {
            ++received;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!release && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (refuse)
                return call.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                                             QStringLiteral("no"));
            return call.createReply();
        });
};

bool powerSpinUntil(const std::atomic<int> &count, int atLeast)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (count < atLeast && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return count >= atLeast;
}

// Capture threads declare on every frame: while one declaration waits for a
// slow service, other callers must not wait behind it.
TEST_F(PowerTest, CallersDoNotWaitForADeclarationUnderWay)
{
    PowerHeldScreenSaver screenSaver;
    ASSERT_TRUE(screenSaver.service->isRegistered());
    Power power(plat::PowerServices(QDBusConnection::sessionBus(), QDBusConnection::sessionBus(),
                                    QStringLiteral("power test"), 20000));
    auto first = std::async(std::launch::async, [&] { return power.declareUserActivity(); });
    ASSERT_TRUE(powerSpinUntil(screenSaver.received, 1));

    auto second = std::async(std::launch::async, [&] {
        const bool answer = power.declareUserActivity();
        power.setMinimumTimeBetweenUserActivityDeclarations(10.0f);
        return answer && power.lastIOPMAssertionDeclareUserActivity().isValid();
    });
    const bool secondReturned = second.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    screenSaver.release = true;
    EXPECT_TRUE(secondReturned) << "a second caller waited for the first caller's declaration";
    EXPECT_TRUE(second.get());
    EXPECT_TRUE(first.get());
    EXPECT_EQ(declarations(*screenSaver.service), 1);
    EXPECT_NE(power.screenCaptureAssertion(), 0u);
}

TEST_F(PowerTest, BackgroundDeclarationsNeverWaitForTheService)
{
    PowerHeldScreenSaver screenSaver;
    ASSERT_TRUE(screenSaver.service->isRegistered());
    screenSaver.refuse = true;
    FoundationLogCapture log;
    Power power(plat::PowerServices(QDBusConnection::sessionBus(), QDBusConnection::sessionBus(),
                                    QStringLiteral("power test"), 20000));
    power.setMinimumTimeBetweenUserActivityDeclarations(0.0f);
    auto calls = std::async(std::launch::async, [&] {
        bool all = true;
        for (int frame = 0; frame < 100; ++frame)
            all = power.declareUserActivityInBackground() && all;
        return all;
    });
    const bool returned = calls.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    ASSERT_TRUE(powerSpinUntil(screenSaver.received, 1));
    screenSaver.release = true;
    EXPECT_TRUE(returned) << "a background declaration waited for the service";
    EXPECT_TRUE(calls.get()) << "no declaration had finished, so none had failed";
    EXPECT_EQ(screenSaver.received.load(), 1) << "one declaration at a time";

    // The refusal comes in later: it is logged, and the next call reports it.
    EXPECT_TRUE(vktest::waitUntil(
        [&] { return log.count(QStringLiteral("Unable to declare user activity (power management assertion)")) == 1; },
        10000));
    EXPECT_TRUE(vktest::waitUntil([&] { return !power.declareUserActivityInBackground(); }, 10000));
}

} // namespace
