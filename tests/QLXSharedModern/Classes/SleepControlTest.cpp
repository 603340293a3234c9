#include "QLXSharedModern/Classes/AssertionPair.h"
#include "QLXSharedModern/Classes/SleepControl.h"

#include "Platform/Power/PowerAssertion.h"
#include "tests/support/FakeBusService.h"
#include "tests/support/VkTest.h"

#include <QtDBus/QDBusUnixFileDescriptor>

#include <gtest/gtest.h>

#include <QtCore/QDeadlineTimer>
#include <QtCore/QThread>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {

const QString kScreenSaver = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kScreenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kLogin = QStringLiteral("org.freedesktop.login1");
const QString kLoginPath = QStringLiteral("/org/freedesktop/login1");
constexpr quint32 kCookie = 99;

// The session bus in both roles: the test's own logind plays the system's.
plat::PowerServices sessionAsBothBuses()
{
    return plat::PowerServices(QDBusConnection::sessionBus(), QDBusConnection::sessionBus(),
                               QStringLiteral("SleepControlTest"));
}

// No system bus: nothing can grant system sleep.
plat::PowerServices withoutSystemBus()
{
    return plat::PowerServices(QDBusConnection::sessionBus(), QDBusConnection(QStringLiteral("vktest-none")),
                               QStringLiteral("SleepControlTest"));
}

std::unique_ptr<FakeBusService> screenSaverService()
{
    return std::make_unique<FakeBusService>(kScreenSaver, kScreenSaverPath, [](const QDBusMessage &call) {
        if (call.member() == QStringLiteral("Inhibit"))
            return call.createReply(QVariantList {kCookie});
        return call.createReply();
    });
}

// A logind whose inhibitor locks are pipe ends (closed by the test service
// at once; the caller holds its own copy).
std::unique_ptr<FakeBusService> loginService()
{
    return std::make_unique<FakeBusService>(kLogin, kLoginPath, [](const QDBusMessage &call) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return call.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Failed"), QStringLiteral("pipe"));
        const QDBusUnixFileDescriptor lock(ends[1]);
        ::close(ends[0]);
        ::close(ends[1]);
        return call.createReply(QVariantList {QVariant::fromValue(lock)});
    });
}

int countCalls(const FakeBusService &service, const QString &member)
{
    int count = 0;
    for (const FakeBusService::Call &call : service.calls())
        count += call.member == member ? 1 : 0;
    return count;
}

class SleepControlTest : public ::testing::Test
{
protected:
    void SetUp() override { VK_REQUIRE_SESSION_BUS(); }
};

TEST_F(SleepControlTest, PreventTakesBothAssertionsOnceAndAllowGivesThemBack)
{
    auto screenSaver = screenSaverService();
    auto login = loginService();
    ASSERT_TRUE(screenSaver->isRegistered() && login->isRegistered());

    SleepControl control(sessionAsBothBuses());
    control.allowSleepAndScreensaverAgain(); // nothing to do yet
    EXPECT_TRUE(screenSaver->calls().empty());

    control.preventSleepOrHaveScreensaverComeOn();
    EXPECT_TRUE(control.sleepIsBeingPrevented());
    const auto pairs = control.assertions();
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0]->assertionName(), QStringLiteral("PreventUserIdleDisplaySleep"));
    EXPECT_EQ(pairs[1]->assertionName(), QStringLiteral("PreventUserIdleSystemSleep"));
    EXPECT_TRUE(pairs[0]->enabled() && pairs[1]->enabled());
    EXPECT_NE(pairs[0]->assertionID(), 0u);
    ASSERT_EQ(countCalls(*screenSaver, QStringLiteral("Inhibit")), 1);
    EXPECT_EQ(screenSaver->calls()[0].arguments.value(1).toString(), QStringLiteral("Prevent Sleep or Screensaver"));
    const int loginInhibits = countCalls(*login, QStringLiteral("Inhibit"));
    EXPECT_GE(loginInhibits, 1);

    control.preventSleepOrHaveScreensaverComeOn(); // already preventing
    EXPECT_EQ(control.assertions().size(), 2u);
    EXPECT_EQ(countCalls(*screenSaver, QStringLiteral("Inhibit")), 1);
    EXPECT_EQ(countCalls(*login, QStringLiteral("Inhibit")), loginInhibits);

    control.allowSleepAndScreensaverAgain();
    EXPECT_FALSE(control.sleepIsBeingPrevented());
    EXPECT_TRUE(control.assertions().empty());
    EXPECT_EQ(countCalls(*screenSaver, QStringLiteral("UnInhibit")), 1);
    EXPECT_FALSE(pairs[0]->enabled());
    EXPECT_EQ(pairs[0]->assertionID(), 0u);
}

TEST_F(SleepControlTest, FailedAssertionLeavesSleepAllowedAndIsRetried)
{
    auto screenSaver = screenSaverService();
    ASSERT_TRUE(screenSaver->isRegistered());
    SleepControl control(withoutSystemBus());
    control.preventSleepOrHaveScreensaverComeOn();
    EXPECT_FALSE(control.sleepIsBeingPrevented());
    auto pairs = control.assertions();
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_TRUE(pairs[0]->enabled()); // display sleep: the screen saver granted it
    EXPECT_FALSE(pairs[1]->enabled()); // system sleep: no logind

    // A second try appends two pairs and tries every pair again.
    control.preventSleepOrHaveScreensaverComeOn();
    EXPECT_FALSE(control.sleepIsBeingPrevented());
    EXPECT_EQ(control.assertions().size(), 4u);
    EXPECT_EQ(countCalls(*screenSaver, QStringLiteral("Inhibit")), 2); // the held one is not taken again

    // Not preventing, so allowing does nothing: the held pair stays held.
    control.allowSleepAndScreensaverAgain();
    EXPECT_EQ(control.assertions().size(), 4u);
    EXPECT_TRUE(pairs[0]->enabled());
}

TEST_F(SleepControlTest, FailureMessageListsEveryFailedRequest)
{
    EXPECT_EQ(SleepControl::failureMessage({QStringLiteral("PreventUserIdleSystemSleep")}),
              QStringLiteral("We couldn't request that the display not sleep. The recording will quite probably fail "
                             "if the screensaver comes on before the timer elapses. The following requests "
                             "failed:\r\n\r\n\r\nPreventUserIdleSystemSleep"));
}

TEST_F(SleepControlTest, PairsTakeOnceAndReleaseWhenFreed)
{
    auto screenSaver = screenSaverService();
    ASSERT_TRUE(screenSaver->isRegistered());
    auto pair = std::make_shared<AssertionPair>(plat::PowerAssertion::kPreventUserIdleDisplaySleep,
                                                QStringLiteral("Recording"), withoutSystemBus());
    EXPECT_EQ(pair->description(), QStringLiteral("PreventUserIdleDisplaySleep"));
    EXPECT_TRUE(pair->disable()); // never enabled
    EXPECT_TRUE(pair->enable());
    EXPECT_TRUE(pair->enable()); // held already: no second assertion
    EXPECT_EQ(countCalls(*screenSaver, QStringLiteral("Inhibit")), 1);
    pair.reset();
    EXPECT_EQ(countCalls(*screenSaver, QStringLiteral("UnInhibit")), 1);

    AssertionPair refused(plat::PowerAssertion::kPreventUserIdleSystemSleep, QStringLiteral("Recording"),
                          withoutSystemBus());
    plat::ErrorPtr error;
    EXPECT_FALSE(refused.enable(&error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->localizedDescription(), QStringLiteral("We could not enable PreventUserIdleSystemSleep."));
    EXPECT_TRUE(error->underlyingError());
    EXPECT_FALSE(refused.enabled());
}

// Keeps the screen saver's Inhibit in flight until the test opens the gate
// (at most 20 s, so a fault cannot hang the test).
TEST_F(SleepControlTest, PairEnablingWaitsForTheServiceWithoutBlockingOtherCallers)
{
    using namespace std::chrono_literals;
    std::atomic<bool> open {false};
    FakeBusService screenSaver(kScreenSaver, kScreenSaverPath, [&open](const QDBusMessage &call) {
        if (call.member() == QStringLiteral("Inhibit")) {
            const QDeadlineTimer limit(20000);
            while (!open.load() && !limit.hasExpired())
                QThread::msleep(5);
            return call.createReply(QVariantList {kCookie});
        }
        return call.createReply();
    });
    ASSERT_TRUE(screenSaver.isRegistered());
    AssertionPair pair(plat::PowerAssertion::kPreventUserIdleDisplaySleep, QStringLiteral("Recording"),
                       plat::PowerServices(QDBusConnection::sessionBus(),
                                           QDBusConnection(QStringLiteral("vktest-none")),
                                           QStringLiteral("SleepControlTest"), 30000));
    std::atomic<bool> enabled {false};
    std::thread enabler([&] { enabled = pair.enable(); });
    const QDeadlineTimer callLimit(10000);
    while (countCalls(screenSaver, QStringLiteral("Inhibit")) == 0 && !callLimit.hasExpired())
        QThread::msleep(5);
    ASSERT_EQ(countCalls(screenSaver, QStringLiteral("Inhibit")), 1);

    auto query = std::async(std::launch::async, [&] { return pair.enabled(); });
    const bool answered = query.wait_for(2s) == std::future_status::ready;
    open = true;
    enabler.join();
    EXPECT_TRUE(answered) << "enabled() waited for the service's answer to Inhibit";
    EXPECT_FALSE(query.get()); // not yet granted when asked
    EXPECT_TRUE(enabled.load());
    EXPECT_TRUE(pair.enabled());
    EXPECT_NE(pair.assertionID(), 0u);
    EXPECT_TRUE(pair.disable());
    EXPECT_EQ(countCalls(screenSaver, QStringLiteral("UnInhibit")), 1);
}

} // namespace
