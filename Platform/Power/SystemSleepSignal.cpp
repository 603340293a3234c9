#include "Platform/Power/SystemSleepSignal.h"

#include "Platform/Power/PowerRequestsPrivate.h"

namespace plat {

namespace {
const QString kPrepareForSleepSignal = QStringLiteral("PrepareForSleep");
}

SystemSleepSignal::SystemSleepSignal(const PowerServices &services, QObject *parent)
    : QObject(parent)
    , m_bus(services.systemBus())
{
    if (!m_bus.isConnected())
        return;
    const power_detail::ServiceObject login = power_detail::loginManagerService();
    m_watching = m_bus.connect(login.service, login.path, login.interface, kPrepareForSleepSignal, this,
                               SLOT(loginManagerPreparesForSleep(bool)));
}

SystemSleepSignal::~SystemSleepSignal()
{
    if (!m_watching)
        return;
    const power_detail::ServiceObject login = power_detail::loginManagerService();
    m_bus.disconnect(login.service, login.path, login.interface, kPrepareForSleepSignal, this,
                     SLOT(loginManagerPreparesForSleep(bool)));
}

void SystemSleepSignal::loginManagerPreparesForSleep(bool goingToSleep) { Q_EMIT prepareForSleep(goingToSleep); }

} // namespace plat
