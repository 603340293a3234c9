#include "QLXShared/Source/Video/SystemSleepWatcher.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Power/SystemSleepSignal.h"

const QString kSystemWillSleepNotification = QStringLiteral("QLXSystemWillSleepNotification");
const QString kSystemDidWakeNotification = QStringLiteral("QLXSystemDidWakeNotification");

SystemSleepWatcher &SystemSleepWatcher::shared()
{
    static SystemSleepWatcher *watcher = new SystemSleepWatcher(plat::PowerServices::standard());
    return *watcher;
}

SystemSleepWatcher::SystemSleepWatcher(const plat::PowerServices &services, QObject *parent)
    : QObject(parent)
    , m_signal(new plat::SystemSleepSignal(services, this))
{
    connect(m_signal, &plat::SystemSleepSignal::prepareForSleep, this, &SystemSleepWatcher::prepareForSleep);
}

bool SystemSleepWatcher::isWatching() const { return m_signal->isWatching(); }

void SystemSleepWatcher::prepareForSleep(bool goingToSleep)
{
    plat::NotificationCenter::defaultCenter().post(goingToSleep ? kSystemWillSleepNotification
                                                                : kSystemDidWakeNotification);
}
