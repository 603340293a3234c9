// The status item with a real system tray (trayer) on the test X server:
// without a tray nothing fails; a tray that starts later gets the item; the
// preference hides it.
#include "MenuBar/MenuBarController.h"
#include "Preferences/VortiqKelvanePreferences.h"

#include "Platform/Foundation/UserDefaults.h"
#include "tests/support/VkTest.h"

#include <QtCore/QProcess>
#include <QtWidgets/QSystemTrayIcon>

#include <gtest/gtest.h>

namespace {

bool embedded(const MenuBarController &controller)
{
    return QSystemTrayIcon::isSystemTrayAvailable() && controller.statusBarItem()->isVisible()
           && controller.statusBarItem()->geometry().width() > 0;
}

TEST(MenuBarTrayTest, ItemWaitsForATrayAndFollowsThePreference)
{
    ASSERT_TRUE(vktest::hasDisplay());
    VortiqKelvanePreferences::defaultController();
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable()) << "a tray runs on the test server already";

    MenuBarController controller;
    controller.awakeFromNib();
    ASSERT_TRUE(vktest::waitUntil([&] { return controller.statusBarItem()->isVisible(); }));
    vktest::spinEventLoop(300);
    EXPECT_FALSE(embedded(controller));

    QProcess tray;
    tray.start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("top")});
    ASSERT_TRUE(tray.waitForStarted());
    const bool appeared = vktest::waitUntil([&] { return embedded(controller); }, 10000);
    EXPECT_TRUE(appeared);

    plat::UserDefaults::standardUserDefaults().setBool(false, kShowStatusInMenuBar);
    EXPECT_TRUE(vktest::waitUntil([&] { return !controller.statusBarItem()->isVisible(); }));
    EXPECT_FALSE(embedded(controller));
    plat::UserDefaults::standardUserDefaults().setBool(true, kShowStatusInMenuBar);
    EXPECT_TRUE(vktest::waitUntil([&] { return embedded(controller); }, 10000));
    plat::UserDefaults::standardUserDefaults().removeObjectForKey(kShowStatusInMenuBar);

    tray.terminate();
    tray.waitForFinished(5000);
}

} // namespace
