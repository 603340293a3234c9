#include "QLXShared/Source/Utils/PowerNotification.h"

#include "Platform/Power/DisplayPower.h"

#include "tests/QLXShared/Logging/LogCapture.h"
#include "tests/support/VkTest.h"

#include <gtest/gtest.h>

#include <deque>
#include <mutex>

namespace {

using plat::DisplayPowerState;

const QString kInitialized = QStringLiteral("KICK initialized");
const QString kPowerOff = QStringLiteral(
    "IODisplayWrangler/kIOAppPowerStateInterest/kIOMessageDeviceWillPowerOff, KICK!");
const QString kPowerOn = QStringLiteral(
    "IODisplayWrangler / kIOAppPowerStateInterest / kIOMessageDeviceWillPowerOn, KICK!");

// The lines of the text that are one of the display power lines, in order.
QStringList powerLines(const QString &text)
{
    QStringList found;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        for (const QString &wanted : {kInitialized, kPowerOff, kPowerOn}) {
            if (line.endsWith(wanted))
                found.append(wanted);
        }
    }
    return found;
}

TEST(PowerNotification, WritesALineWhenTheDisplaysPowerOffAndOn)
{
    logtest::StderrCapture capture;
    auto script = std::make_shared<std::deque<DisplayPowerState>>(
        std::deque<DisplayPowerState> {DisplayPowerState::On, DisplayPowerState::Off, DisplayPowerState::Standby,
                                       DisplayPowerState::On, DisplayPowerState::Suspend});
    PowerNotification notifier(
        [script](plat::ErrorPtr *) -> std::optional<DisplayPowerState> {
            if (script->size() > 1) {
                const DisplayPowerState next = script->front();
                script->pop_front();
                return next;
            }
            return script->front();
        },
        10);
    EXPECT_TRUE(notifier.isWatching());
    const QStringList expected {kInitialized, kPowerOff, kPowerOn, kPowerOff};
    EXPECT_TRUE(vktest::waitUntil([&] { return powerLines(capture.textWithoutFlush()).size() >= 4; }, 5000));
    vktest::spinEventLoop(100);
    EXPECT_EQ(powerLines(capture.textWithoutFlush()), expected) << qPrintable(capture.textWithoutFlush());
}

TEST(PowerNotification, TheCallbackIgnoresOtherMessagesAndMissingArguments)
{
    logtest::StderrCapture capture;
    DisplayPowerState state = DisplayPowerState::Off;
    displayPowerNotificationsCallback(nullptr, 0, kDisplayMessageDeviceWillPowerOff, nullptr);
    displayPowerNotificationsCallback(nullptr, 0, 0x1234, &state);
    EXPECT_TRUE(powerLines(capture.textWithoutFlush()).isEmpty());
    displayPowerNotificationsCallback(nullptr, 0, kDisplayMessageDeviceWillPowerOn, &state);
    EXPECT_EQ(powerLines(capture.textWithoutFlush()), QStringList {kPowerOn});
}

// On the test X server: one shared notifier, which watches where the server
// has DPMS and stays silent where it has none.
TEST(PowerNotification, TheDefaultNotifierIsMadeOnce)
{
    VK_REQUIRE_DISPLAY();
    logtest::StderrCapture capture;
    PowerNotification &first = PowerNotification::defaultNotifier();
    PowerNotification &second = PowerNotification::defaultNotifier();
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(powerLines(capture.textWithoutFlush()), QStringList {kInitialized});
    EXPECT_EQ(first.isWatching(), plat::DisplayPower::open() != nullptr);
}

} // namespace
