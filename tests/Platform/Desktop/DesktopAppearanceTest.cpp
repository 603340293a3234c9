// The colour-scheme preference: read once from the settings portal, then
// followed through its change signal and its comings and goings.
#include "Platform/Desktop/DesktopAppearance.h"

#include "tests/support/FakeBusService.h"
#include "tests/support/VkTest.h"

#include <QtDBus/QDBusVariant>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Scheme = plat::DesktopAppearance::ColourScheme;

const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColourScheme = QStringLiteral("color-scheme");

// The portal nests the value in two variants when it is read, one when it
// announces a change.
QVariant desktopNested(uint scheme, int depth)
{
    QVariant value = QVariant::fromValue(scheme);
    for (int i = 0; i < depth; ++i)
        value = QVariant::fromValue(QDBusVariant(value));
    return value;
}

struct DesktopFakePortal
{
    explicit DesktopFakePortal(uint initialScheme)
        : scheme(std::make_shared<std::atomic<uint>>(initialScheme))
        , service(std::make_unique<FakeBusService>(kPortal, kPortalPath, [s = scheme](const QDBusMessage &call) {
            if (call.member() != QStringLiteral("Read")
                || call.arguments() != QVariantList {kAppearance, kColourScheme})
                return call.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                             QStringLiteral("no such setting"));
            return call.createReply(QVariantList {desktopNested(s->load(), 2)});
        }))
    {}

    int reads() const
    {
        int count = 0;
        for (const auto &call : service->calls())
            count += call.member == QStringLiteral("Read") ? 1 : 0;
        return count;
    }

    bool announce(const QString &key, uint newScheme)
    {
        if (key == kColourScheme)
            scheme->store(newScheme);
        return service->emitSignal(kPortalPath, kSettings, QStringLiteral("SettingChanged"),
                                   {kAppearance, key, desktopNested(newScheme, 1)});
    }

    std::shared_ptr<std::atomic<uint>> scheme;
    std::unique_ptr<FakeBusService> service;
};

class PlatformDesktopAppearance : public ::testing::Test
{
protected:
    void SetUp() override { VK_REQUIRE_SESSION_BUS(); }
};

TEST_F(PlatformDesktopAppearance, ReadsOnceAndAnswersFromTheCache)
{
    const struct
    {
        uint published;
        Scheme expected;
    } cases[] = {
        {1, Scheme::PreferDark}, {2, Scheme::PreferLight}, {0, Scheme::NoPreference}, {7, Scheme::NoPreference}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.published);
        DesktopFakePortal portal(c.published);
        ASSERT_TRUE(portal.service->isRegistered());
        plat::DesktopAppearance appearance(QDBusConnection::sessionBus());
        for (int ask = 0; ask < 5; ++ask)
            EXPECT_EQ(appearance.colourScheme(), c.expected);
        EXPECT_EQ(portal.reads(), 1) << "one bus call, however often it is asked";
    }
}

TEST_F(PlatformDesktopAppearance, FollowsThePortalsChangeSignal)
{
    DesktopFakePortal portal(1);
    ASSERT_TRUE(portal.service->isRegistered());
    plat::DesktopAppearance appearance(QDBusConnection::sessionBus());
    std::vector<Scheme> announced;
    QObject::connect(&appearance, &plat::DesktopAppearance::colourSchemeChanged,
                     [&announced](Scheme scheme) { announced.push_back(scheme); });
    ASSERT_EQ(appearance.colourScheme(), Scheme::PreferDark);

    ASSERT_TRUE(portal.announce(QStringLiteral("accent-color"), 2)); // another key: ignored
    // Another peer on the bus cannot pass itself off as the portal.
    FakeBusService forger(QStringLiteral("org.vktest.NotThePortal"), kPortalPath,
                          [](const QDBusMessage &call) { return call.createReply(); });
    ASSERT_TRUE(forger.isRegistered());
    ASSERT_TRUE(forger.emitSignal(kPortalPath, kSettings, QStringLiteral("SettingChanged"),
                                  {kAppearance, kColourScheme, desktopNested(0, 1)}));
    ASSERT_TRUE(portal.announce(kColourScheme, 2));
    EXPECT_TRUE(vktest::waitUntil([&] { return appearance.colourScheme() == Scheme::PreferLight; }));
    EXPECT_EQ(announced, std::vector<Scheme> {Scheme::PreferLight}) << "the forged change was ignored";
    EXPECT_EQ(portal.reads(), 1) << "a change is taken from the signal, not read again";
}

TEST_F(PlatformDesktopAppearance, APortalThatGoesHasNoPreferenceAndANewOneIsRead)
{
    plat::DesktopAppearance appearance(QDBusConnection::sessionBus());
    {
        DesktopFakePortal portal(1);
        ASSERT_TRUE(portal.service->isRegistered());
        // The appearance may have heard of the portal's arrival or not yet:
        // either way it reads it at the latest once it has.
        EXPECT_TRUE(vktest::waitUntil([&] { return appearance.colourScheme() == Scheme::PreferDark; }));
    }
    EXPECT_TRUE(vktest::waitUntil([&] { return appearance.colourScheme() == Scheme::NoPreference; }));

    DesktopFakePortal later(2);
    ASSERT_TRUE(later.service->isRegistered());
    EXPECT_TRUE(vktest::waitUntil([&] { return appearance.colourScheme() == Scheme::PreferLight; }));
    EXPECT_EQ(later.reads(), 1);
}

// The portal comes and goes while appearances read it on two threads: an
// owner that changes, or a service torn down, during a read never crashes
// (the bus's own teardown once met an object already deleted here).
TEST_F(PlatformDesktopAppearance, APortalComingAndGoingDuringReadsNeverCrashes)
{
    std::atomic<bool> stop {false};
    std::atomic<int> threadReads {0};
    std::thread reader([&] {
        const QString name = QStringLiteral("vktest-appearance-reader");
        {
            QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
            while (!stop.load()) {
                plat::DesktopAppearance appearance(bus, 200);
                const Scheme scheme = appearance.colourScheme();
                EXPECT_TRUE(scheme == Scheme::NoPreference || scheme == Scheme::PreferDark);
                ++threadReads;
            }
        }
        QDBusConnection::disconnectFromBus(name);
    });
    plat::DesktopAppearance kept(QDBusConnection::sessionBus(), 200);
    for (int round = 0; round < 60; ++round) {
        DesktopFakePortal portal(1);
        ASSERT_TRUE(portal.service->isRegistered());
        plat::DesktopAppearance fresh(QDBusConnection::sessionBus(), 200);
        EXPECT_EQ(fresh.colourScheme(), Scheme::PreferDark);
        const Scheme scheme = kept.colourScheme();
        EXPECT_TRUE(scheme == Scheme::NoPreference || scheme == Scheme::PreferDark);
        vktest::spinEventLoop(round % 3);
    }
    stop = true;
    reader.join();
    EXPECT_GT(threadReads.load(), 0);
}

} // namespace
