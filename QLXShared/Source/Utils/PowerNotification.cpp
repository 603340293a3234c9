#include "QLXShared/Source/Utils/PowerNotification.h"

#include "QLXShared/Source/Logging/ConsoleLog.h"

#include <mutex>

namespace {

std::mutex g_defaultNotifierMutex;
// Made once, never destroyed: its monitor belongs to the thread that made it.
PowerNotification *g_defaultNotifier = nullptr;

} // namespace

PowerNotification &PowerNotification::defaultNotifier()
{
    std::lock_guard lock(g_defaultNotifierMutex);
    if (!g_defaultNotifier)
        g_defaultNotifier = new PowerNotification();
    return *g_defaultNotifier;
}

PowerNotification::PowerNotification()
{
    ConsoleLog::write(QStringLiteral("KICK initialized"));
    m_monitor = plat::DisplayPowerMonitor::create(&PowerNotification::announceChange);
}

PowerNotification::PowerNotification(plat::DisplayPowerMonitor::Reader reader, int pollIntervalMs)
{
    ConsoleLog::write(QStringLiteral("KICK initialized"));
    if (reader)
        m_monitor = std::make_unique<plat::DisplayPowerMonitor>(std::move(reader), &PowerNotification::announceChange,
                                                                pollIntervalMs);
}

PowerNotification::~PowerNotification() = default;

void PowerNotification::announceChange(plat::DisplayPowerState previous, plat::DisplayPowerState current)
{
    const bool wasOn = previous == plat::DisplayPowerState::On;
    const bool isOn = current == plat::DisplayPowerState::On;
    if (wasOn == isOn)
        return;
    const quint32 message = isOn ? kDisplayMessageDeviceWillPowerOn : kDisplayMessageDeviceWillPowerOff;
    displayPowerNotificationsCallback(nullptr, 0, message, &current);
}

void displayPowerNotificationsCallback(void *, quint32, quint32 messageType, void *messageArgument)
{
    if (!messageArgument)
        return;
    if (messageType == kDisplayMessageDeviceWillPowerOff)
        ConsoleLog::write(
            QStringLiteral("IODisplayWrangler/kIOAppPowerStateInterest/kIOMessageDeviceWillPowerOff, KICK!"));
    else if (messageType == kDisplayMessageDeviceWillPowerOn)
        ConsoleLog::write(
            QStringLiteral("IODisplayWrangler / kIOAppPowerStateInterest / kIOMessageDeviceWillPowerOn, KICK!"));
}
