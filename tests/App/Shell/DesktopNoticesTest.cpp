// The main window's banners on the desktop: posted to the notification
// server (a real dunst on the test bus) only while the main window is
// hidden, and withdrawn with their banner; a button pressed on the desktop
// runs the banner's own handler, and only the server that owns the name is
// heard (a fake server on the bus plays the pressing). Without a server
// nothing fails.
#include "App/VortiqMainController.h"
#include "App/VortiqMainWindowController.h"
#include "Preferences/VortiqKelvanePreferences.h"
#include "Presets/PresetManager.h"
#include "UI/Notifications/NotificationController.h"

#include "Platform/Desktop/DesktopNotifications.h"

#include "tests/support/FakeBusService.h"
#include "tests/support/VkTest.h"

#include <QtCore/QProcess>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>
#include <QtCore/QThread>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

namespace {

// A count of dunstctl ("displayed", "waiting" or "history"); -1 when it
// cannot be read.
int desktopNoticesCount(const char *which)
{
    QProcess process;
    process.start(QStringLiteral("dunstctl"), {QStringLiteral("count"), QString::fromLatin1(which)});
    if (!process.waitForFinished(5000) || process.exitCode() != 0)
        return -1;
    bool ok = false;
    const int count = QString::fromUtf8(process.readAllStandardOutput()).trimmed().toInt(&ok);
    return ok ? count : -1;
}

int desktopNoticesShown() { return desktopNoticesCount("displayed") + desktopNoticesCount("waiting"); }

// Lets queued bus replies arrive.
void desktopNoticesSettle(int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired()) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
}

class DesktopNoticesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VK_REQUIRE_DISPLAY();
        PresetManager::resetSharedManagerForTesting();
        VortiqKelvanePreferences::defaultController();
    }
    void TearDown() override
    {
        if (dunst.state() != QProcess::NotRunning) {
            dunst.terminate();
            if (!dunst.waitForFinished(5000))
                dunst.kill();
        }
        // The test bus may have started a dunst of its own (it is the name's
        // activatable service): the name is free again for the next case.
        QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
        if (bus
            && !vktest::waitUntil([&] { return !bus->isServiceRegistered(plat::DesktopNotifications::kService); },
                                  3000)) {
            const uint owner = bus->servicePid(plat::DesktopNotifications::kService);
            if (owner > 0)
                QProcess::execute(QStringLiteral("kill"), {QString::number(owner)});
            EXPECT_TRUE(vktest::waitUntil(
                [&] { return !bus->isServiceRegistered(plat::DesktopNotifications::kService); }, 5000));
        }
        PresetManager::resetSharedManagerForTesting();
    }
    void startDunst()
    {
        dunst.start(QStringLiteral("dunst"), {});
        ASSERT_TRUE(dunst.waitForStarted(5000));
        // Asked of the bus first: a dunstctl call before dunst owns the name
        // would have the bus start a second dunst.
        QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
        ASSERT_TRUE(bus);
        ASSERT_TRUE(vktest::waitUntil(
            [&] { return bus->isServiceRegistered(plat::DesktopNotifications::kService).value(); }, 10000))
            << "dunst did not take the notifications name";
        ASSERT_TRUE(vktest::waitUntil([] { return desktopNoticesCount("displayed") == 0; }, 10000));
    }
    QProcess dunst;
};

} // namespace

TEST_F(DesktopNoticesTest, PostedOnlyWhileTheWindowIsHiddenAndGoneWithTheBanner)
{
    startDunst();
    VortiqMainWindowController controller;
    VortiqMainController *main = controller.mainController();
    main->setTrustQuery([] { return true; });
    controller.showWindow();
    ASSERT_TRUE(vktest::waitUntil([&] { return controller.window()->isVisible(); }, 3000));

    // Shown window: the banner only.
    auto shownNotice = NotificationController::informationNotificationWithText("while shown");
    main->addNotification(shownNotice);
    desktopNoticesSettle(500);
    EXPECT_EQ(desktopNoticesShown(), 0);

    // Hidden window: also on the desktop, until the banner goes.
    controller.window()->hide();
    auto hiddenNotice = NotificationController::warningNotificationWithText("while hidden");
    hiddenNotice->addButton(QStringLiteral("Go"), [] {});
    main->addNotification(hiddenNotice);
    EXPECT_TRUE(vktest::waitUntil([] { return desktopNoticesShown() == 1; }, 5000));
    main->removeNotification(hiddenNotice);
    EXPECT_TRUE(vktest::waitUntil([] { return desktopNoticesShown() == 0; }, 5000));
    EXPECT_EQ(main->notifications().size(), 1);

    // Withdrawn before the server answered: closed as soon as it does.
    auto quick = NotificationController::informationNotificationWithText("gone at once");
    main->addNotification(quick);
    main->removeNotification(quick);
    desktopNoticesSettle(1000);
    EXPECT_EQ(desktopNoticesShown(), 0);
}

TEST_F(DesktopNoticesTest, ADesktopButtonRunsTheBannersHandlerAndOnlyTheServerIsHeard)
{
    quint32 nextId = 41;
    FakeBusService server(plat::DesktopNotifications::kService, QStringLiteral("/org/freedesktop/Notifications"),
                          [&nextId](const QDBusMessage &call) {
                              if (call.member() == QLatin1String("Notify"))
                                  return call.createReply(QVariant::fromValue(++nextId));
                              return call.createReply();
                          });
    ASSERT_TRUE(server.isRegistered()) << "another notification server holds the name";
    VortiqMainWindowController controller;
    VortiqMainController *main = controller.mainController();
    main->setTrustQuery([] { return true; });
    int pressed = 0;
    auto notice = NotificationController::warningNotificationWithText("press me");
    QPushButton *button = notice->addButton(QStringLiteral("Do it"), [&pressed] { ++pressed; });
    main->addNotification(notice); // the window was never shown
    ASSERT_TRUE(vktest::waitUntil(
        [&] {
            for (const FakeBusService::Call &call : server.calls())
                if (call.member == QLatin1String("Notify"))
                    return true;
            return false;
        },
        5000));
    FakeBusService::Call notify;
    for (const FakeBusService::Call &call : server.calls())
        if (call.member == QLatin1String("Notify"))
            notify = call;
    EXPECT_EQ(notify.arguments.value(3).toString(), QStringLiteral("Vortiq Kelvane"));
    EXPECT_EQ(notify.arguments.value(4).toString(), QStringLiteral("press me"));
    EXPECT_EQ(notify.arguments.value(5).toStringList(), (QStringList {button->objectName(), QStringLiteral("Do it")}));
    desktopNoticesSettle(300);

    // Another program on the bus cannot press it.
    FakeBusService stranger(QStringLiteral("org.example.Stranger"), QStringLiteral("/org/freedesktop/Notifications"),
                            [](const QDBusMessage &call) { return call.createReply(); });
    ASSERT_TRUE(stranger.emitSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                    plat::DesktopNotifications::kService, QStringLiteral("ActionInvoked"),
                                    {QVariant::fromValue(nextId), button->objectName()}));
    desktopNoticesSettle(500);
    EXPECT_EQ(pressed, 0);

    // The server can.
    ASSERT_TRUE(server.emitSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                  plat::DesktopNotifications::kService, QStringLiteral("ActionInvoked"),
                                  {QVariant::fromValue(nextId), button->objectName()}));
    EXPECT_TRUE(vktest::waitUntil([&] { return pressed == 1; }, 3000));

    // Withdrawn with the banner.
    main->removeNotification(notice);
    EXPECT_TRUE(vktest::waitUntil(
        [&] {
            for (const FakeBusService::Call &call : server.calls())
                if (call.member == QLatin1String("CloseNotification") && call.arguments.value(0).toUInt() == nextId)
                    return true;
            return false;
        },
        3000));
}

TEST_F(DesktopNoticesTest, WithoutAServerNothingFails)
{
    auto &desktop = plat::DesktopNotifications::shared();
    const quint64 notice = desktop.post(QStringLiteral("nobody"), QStringLiteral("listens"));
    EXPECT_NE(notice, 0u);
    desktopNoticesSettle(500);
    EXPECT_FALSE(desktop.isShown(notice));
    desktop.withdraw(notice);
    desktop.withdraw(notice + 1000);
}
