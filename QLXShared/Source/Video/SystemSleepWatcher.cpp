#include "QLXShared/Source/Video/SystemSleepWatcher.h"

#include "Platform/Foundation/NotificationCenter.h"

#include <QtDBus/QDBusConnection>

const QString kSystemWillSleepNotification = QStringLiteral("QLXSystemWillSleepNotification");
const QString kSystemDidWakeNotification = QStringLiteral("QLXSystemDidWakeNotification");

SystemSleepWatcher &SystemSleepWatcher::shared()
{
    static SystemSleepWatcher *watcher = new SystemSleepWatcher;
    return *watcher;
}

SystemSleepWatcher::SystemSleepWatcher()
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return;
    m_watching = bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                             QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"),
                             this, SLOT(prepareForSleep(bool)));
}

void SystemSleepWatcher::prepareForSleep(bool goingToSleep)
{
    plat::NotificationCenter::defaultCenter().post(goingToSleep ? kSystemWillSleepNotification
                                                                : kSystemDidWakeNotification);
}
