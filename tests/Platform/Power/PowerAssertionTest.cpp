#include "Platform/Power/PowerAssertion.h"
#include "Platform/Power/PowerError.h"

#include "tests/support/FakeBusService.h"
#include "tests/support/VkTest.h"

#include <QtDBus/QDBusUnixFileDescriptor>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

using plat::PowerAssertion;

const QString kScreenSaver = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kScreenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kLogin = QStringLiteral("org.freedesktop.login1");
const QString kLoginPath = QStringLiteral("/org/freedesktop/login1");
const QString kRequester = QStringLiteral("PowerAssertionTest");
constexpr quint32 kCookie = 4711;

// The session bus in both roles: logind of the test's own plays the system's.
plat::PowerServices sessionAsBothBuses()
{
    return plat::PowerServices(QDBusConnection::sessionBus(), QDBusConnection::sessionBus(), kRequester);
}

// No system bus at all (a connection that was never made).
plat::PowerServices withoutSystemBus()
{
    return plat::PowerServices(QDBusConnection::sessionBus(), QDBusConnection(QStringLiteral("vktest-no-system-bus")),
                               kRequester);
}

// A screen saver service that hands out kCookie and takes cookies back
// unless refuseUnInhibit is set.
std::unique_ptr<FakeBusService> screenSaverService(std::atomic<bool> *refuseUnInhibit = nullptr)
{
    return std::make_unique<FakeBusService>(
        kScreenSaver, kScreenSaverPath, [refuseUnInhibit](const QDBusMessage &call) {
            if (call.member() == QStringLiteral("Inhibit"))
                return call.createReply(QVariantList {kCookie});
            if (refuseUnInhibit && refuseUnInhibit->load())
                return call.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                                             QStringLiteral("not yours"));
            return call.createReply();
        });
}

// A logind whose inhibitor locks are the write ends of pipes; the read ends
// (kept by the test) see the end of the pipe once every lock is closed.
class FakeLogin
{
public:
    FakeLogin()
        : m_service(kLogin, kLoginPath, [this](const QDBusMessage &call) {
            int ends[2];
            if (::pipe2(ends, O_CLOEXEC) != 0)
                return call.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Failed"),
                                             QStringLiteral("pipe"));
            m_readEnd = ends[0];
            const QDBusUnixFileDescriptor lock(ends[1]); // keeps a copy of its own
            ::close(ends[1]);
            return call.createReply(QVariantList {QVariant::fromValue(lock)});
        })
    {}
    ~FakeLogin()
    {
        if (m_readEnd >= 0)
            ::close(m_readEnd);
    }

    FakeBusService &service() { return m_service; }

    // Whether every copy of the last lock handed out is closed.
    bool lockClosed() const
    {
        pollfd probe {m_readEnd.load(), POLLIN, 0};
        return ::poll(&probe, 1, 0) == 1 && (probe.revents & POLLHUP);
    }

private:
    FakeBusService m_service;
    std::atomic<int> m_readEnd {-1};
};

class PowerAssertionTest : public ::testing::Test
{
protected:
    void SetUp() override { VK_REQUIRE_SESSION_BUS(); }
};

TEST_F(PowerAssertionTest, DisplaySleepIsHeldByAScreenSaverCookieUntilReleased)
{
    auto screenSaver = screenSaverService();
    ASSERT_TRUE(screenSaver->isRegistered());
    plat::ErrorPtr error;
    const auto assertion = PowerAssertion::create(withoutSystemBus(), PowerAssertion::kPreventUserIdleDisplaySleep,
                                                  QStringLiteral("Recording"), &error);
    ASSERT_NE(assertion, nullptr) << qPrintable(error->description());
    EXPECT_TRUE(assertion->isHeld());
    EXPECT_NE(assertion->assertionID(), 0u);
    EXPECT_EQ(assertion->screenSaverCookie(), kCookie);
    EXPECT_FALSE(assertion->holdsLoginInhibitor());
    ASSERT_EQ(screenSaver->calls().size(), 1u);
    EXPECT_EQ(screenSaver->calls()[0].member, QStringLiteral("Inhibit"));
    EXPECT_EQ(screenSaver->calls()[0].arguments, (QVariantList {kRequester, QStringLiteral("Recording")}));

    EXPECT_TRUE(assertion->release());
    EXPECT_FALSE(assertion->isHeld());
    EXPECT_EQ(assertion->assertionID(), 0u);
    EXPECT_FALSE(assertion->screenSaverCookie().has_value());
    ASSERT_EQ(screenSaver->calls().size(), 2u);
    EXPECT_EQ(screenSaver->calls()[1].member, QStringLiteral("UnInhibit"));
    EXPECT_EQ(screenSaver->calls()[1].arguments, (QVariantList {kCookie}));

    EXPECT_TRUE(assertion->release()) << "releasing twice gives nothing back twice";
    EXPECT_EQ(screenSaver->calls().size(), 2u);
}

TEST_F(PowerAssertionTest, EachAssertionHasItsOwnIdentifierAndGoingAwayReleases)
{
    auto screenSaver = screenSaverService();
    ASSERT_TRUE(screenSaver->isRegistered());
    auto first = PowerAssertion::create(withoutSystemBus(), PowerAssertion::kPreventUserIdleDisplaySleep,
                                        QStringLiteral("one"));
    auto second = PowerAssertion::create(withoutSystemBus(), PowerAssertion::kPreventUserIdleDisplaySleep,
                                         QStringLiteral("two"));
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->assertionID(), second->assertionID());
    first.reset();
    second.reset();
    int unInhibits = 0;
    for (const auto &call : screenSaver->calls())
        unInhibits += call.member == QStringLiteral("UnInhibit") ? 1 : 0;
    EXPECT_EQ(unInhibits, 2);
}

TEST_F(PowerAssertionTest, ARefusedReleaseKeepsTheAssertionUntilTheServiceIsGone)
{
    std::atomic<bool> refuse {true};
    auto screenSaver = screenSaverService(&refuse);
    ASSERT_TRUE(screenSaver->isRegistered());
    const auto assertion = PowerAssertion::create(withoutSystemBus(), PowerAssertion::kPreventUserIdleDisplaySleep,
                                                  QStringLiteral("Recording"));
    ASSERT_NE(assertion, nullptr);
    plat::ErrorPtr error;
    EXPECT_FALSE(assertion->release(&error));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->domain(), plat::kPowerErrorDomain);
    EXPECT_EQ(error->code(), plat::kPowerRequestRefusedError);
    EXPECT_TRUE(error->localizedDescription().contains(QStringLiteral("not yours")));
    EXPECT_TRUE(assertion->isHeld());
    EXPECT_EQ(assertion->screenSaverCookie(), kCookie);

    screenSaver.reset(); // a service that is gone holds nothing any more
    EXPECT_TRUE(assertion->release());
    EXPECT_FALSE(assertion->isHeld());
}

TEST_F(PowerAssertionTest, SystemSleepHoldsTheLoginLockOpenUntilReleased)
{
    FakeLogin login;
    ASSERT_TRUE(login.service().isRegistered());
    plat::ErrorPtr error;
    const auto assertion = PowerAssertion::create(sessionAsBothBuses(), PowerAssertion::kPreventUserIdleSystemSleep,
                                                  QStringLiteral("Recording"), &error);
    ASSERT_NE(assertion, nullptr) << qPrintable(error->description());
    EXPECT_TRUE(assertion->holdsLoginInhibitor());
    EXPECT_FALSE(assertion->screenSaverCookie().has_value());
    const auto calls = login.service().calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].interface, QStringLiteral("org.freedesktop.login1.Manager"));
    EXPECT_EQ(calls[0].member, QStringLiteral("Inhibit"));
    EXPECT_EQ(calls[0].arguments, (QVariantList {QStringLiteral("sleep"), kRequester, QStringLiteral("Recording"),
                                                 QStringLiteral("block")}));

    vktest::spinEventLoop(100);
    EXPECT_FALSE(login.lockClosed()) << "the lock lasts while the assertion holds it";
    EXPECT_TRUE(assertion->release());
    EXPECT_FALSE(assertion->holdsLoginInhibitor());
    EXPECT_TRUE(vktest::waitUntil([&] { return login.lockClosed(); }, 5000));
}

TEST_F(PowerAssertionTest, DisplaySleepAlsoTakesAnIdleLockWhereLogindRuns)
{
    auto screenSaver = screenSaverService();
    FakeLogin login;
    ASSERT_TRUE(screenSaver->isRegistered() && login.service().isRegistered());
    const auto assertion = PowerAssertion::create(sessionAsBothBuses(), PowerAssertion::kPreventUserIdleDisplaySleep,
                                                  QStringLiteral("Recording"));
    ASSERT_NE(assertion, nullptr);
    EXPECT_EQ(assertion->screenSaverCookie(), kCookie);
    EXPECT_TRUE(assertion->holdsLoginInhibitor());
    ASSERT_EQ(login.service().calls().size(), 1u);
    EXPECT_EQ(login.service().calls()[0].arguments.value(0), QStringLiteral("idle"));
    EXPECT_TRUE(assertion->release());
    EXPECT_TRUE(vktest::waitUntil([&] { return login.lockClosed(); }, 5000));
}

// Without the services, creation fails with an error that names what is
// missing.
TEST_F(PowerAssertionTest, MissingServicesGiveClearErrors)
{
    struct Case
    {
        const char *name;
        plat::PowerServices services;
        QString type;
        qint64 code;
        QStringList mentions;
    };
    const std::vector<Case> cases {
        {"logind absent from its bus",
         sessionAsBothBuses(),
         PowerAssertion::kPreventUserIdleSystemSleep,
         plat::kPowerServiceUnavailableError,
         {QStringLiteral("PreventUserIdleSystemSleep"), QStringLiteral("logind"),
          QStringLiteral("org.freedesktop.login1")}},
        {"no system bus",
         withoutSystemBus(),
         PowerAssertion::kPreventUserIdleSystemSleep,
         plat::kPowerNoBusError,
         {QStringLiteral("system bus"), QStringLiteral("logind")}},
        {"neither screen saver nor logind",
         withoutSystemBus(),
         PowerAssertion::kPreventUserIdleDisplaySleep,
         plat::kPowerServiceUnavailableError,
         {QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("system bus")}},
        {"an unknown type",
         sessionAsBothBuses(),
         QStringLiteral("PreventEverything"),
         plat::kPowerUnknownAssertionTypeError,
         {QStringLiteral("PreventEverything")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        plat::ErrorPtr error;
        EXPECT_EQ(PowerAssertion::create(c.services, c.type, QStringLiteral("Recording"), &error), nullptr);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->domain(), plat::kPowerErrorDomain);
        EXPECT_EQ(error->code(), c.code);
        for (const QString &mention : c.mentions)
            EXPECT_TRUE(error->localizedDescription().contains(mention)) << qPrintable(error->localizedDescription());
    }
}

TEST_F(PowerAssertionTest, AMalformedAnswerIsRefused)
{
    FakeBusService screenSaver(kScreenSaver, kScreenSaverPath, [](const QDBusMessage &call) {
        return call.createReply(QVariantList {QStringLiteral("not a cookie")});
    });
    ASSERT_TRUE(screenSaver.isRegistered());
    plat::ErrorPtr error;
    EXPECT_EQ(PowerAssertion::create(withoutSystemBus(), PowerAssertion::kPreventUserIdleDisplaySleep,
                                     QStringLiteral("Recording"), &error),
              nullptr);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code(), plat::kPowerRequestRefusedError);
}

// Keeps a screen saver request in flight until the test opens the gate (at
// most 20 s, so a fault cannot hang the test).
void waitForPowerGate(const std::atomic<bool> &open)
{
    const QDeadlineTimer limit(20000);
    while (!open.load() && !limit.hasExpired())
        QThread::msleep(5);
}

bool waitForPowerCall(const FakeBusService &service, const QString &member)
{
    const QDeadlineTimer limit(10000);
    while (!limit.hasExpired()) {
        for (const FakeBusService::Call &call : service.calls())
            if (call.member == member)
                return true;
        QThread::msleep(5);
    }
    return false;
}

TEST_F(PowerAssertionTest, AReleaseWaitingForTheServiceDoesNotBlockOtherCallers)
{
    using namespace std::chrono_literals;
    std::atomic<bool> open {false};
    FakeBusService screenSaver(kScreenSaver, kScreenSaverPath, [&open](const QDBusMessage &call) {
        if (call.member() == QStringLiteral("Inhibit"))
            return call.createReply(QVariantList {kCookie});
        waitForPowerGate(open);
        return call.createReply();
    });
    ASSERT_TRUE(screenSaver.isRegistered());
    const plat::PowerServices services(QDBusConnection::sessionBus(),
                                       QDBusConnection(QStringLiteral("vktest-no-system-bus")), kRequester, 30000);
    auto assertion = PowerAssertion::create(services, PowerAssertion::kPreventUserIdleDisplaySleep,
                                            QStringLiteral("Recording"));
    ASSERT_NE(assertion, nullptr);

    std::atomic<bool> released {false};
    std::thread releaser([&] { released = assertion->release(); });
    ASSERT_TRUE(waitForPowerCall(screenSaver, QStringLiteral("UnInhibit")));
    // The answer has not come yet; the assertion is still held and says so
    // at once.
    auto query = std::async(std::launch::async, [&] { return assertion->isHeld(); });
    const bool answered = query.wait_for(2s) == std::future_status::ready;
    open = true;
    releaser.join();
    EXPECT_TRUE(answered) << "isHeld() waited for the service's answer to UnInhibit";
    EXPECT_TRUE(query.get());
    EXPECT_TRUE(released.load());
    EXPECT_FALSE(assertion->isHeld());
    EXPECT_EQ(assertion->assertionID(), 0u);
}

} // namespace
