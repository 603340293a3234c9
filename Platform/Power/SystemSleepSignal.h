#pragma once
// System sleep and wake as the login manager announces them: logind's
// PrepareForSleep(bool) signal (org.freedesktop.login1.Manager on the system
// bus of the given services), true before the system sleeps and false once
// it has woken. Without a system bus, or when the bus refuses the match,
// isWatching() is false and nothing is ever emitted.
//
// Threads: a QObject of the thread that made it; the signal is received on
// that thread's event loop and prepareForSleep is emitted there. No state
// changes after construction.
#include "PlatformPowerExport.h"

#include "Platform/Power/PowerServices.h"

#include <QtCore/QObject>

namespace plat {

class PLAT_POWER_EXPORT SystemSleepSignal : public QObject
{
    Q_OBJECT

public:
    explicit SystemSleepSignal(const PowerServices &services, QObject *parent = nullptr);
    ~SystemSleepSignal() override;

    // Whether logind's signal is being received.
    bool isWatching() const { return m_watching; }

Q_SIGNALS:
    void prepareForSleep(bool goingToSleep);

private Q_SLOTS:
    void loginManagerPreparesForSleep(bool goingToSleep);

private:
    QDBusConnection m_bus;
    bool m_watching = false;
};

} // namespace plat
