#pragma once
// Where the power layer sends its requests: the D-Bus session bus (the
// desktop's screen saver service, org.freedesktop.ScreenSaver) and the D-Bus
// system bus (logind, org.freedesktop.login1), the name the requests are
// made in, and how long a request may wait for its answer.
//
// standard() is the buses of this login session and the application's name;
// tests and tools may hand in other connections (for instance a private
// bus playing the part of the system bus).
//
// A value; copies share the connections.
//
// Threads: QDBusConnection may be used from any thread, so a PowerServices
// may be too.
#include "PlatformPowerExport.h"

#include <QtCore/QString>
#include <QtDBus/QDBusConnection>

namespace plat {

class PLAT_POWER_EXPORT PowerServices
{
public:
    static constexpr int kDefaultReplyTimeoutMs = 3000;

    // The session and system buses of this login; the requester is the
    // application's name (QCoreApplication::applicationName()).
    static PowerServices standard();

    PowerServices(QDBusConnection sessionBus, QDBusConnection systemBus, QString requesterName,
                  int replyTimeoutMs = kDefaultReplyTimeoutMs);

    const QDBusConnection &sessionBus() const { return m_sessionBus; }
    const QDBusConnection &systemBus() const { return m_systemBus; }
    const QString &requesterName() const { return m_requesterName; }
    int replyTimeoutMs() const { return m_replyTimeoutMs; }

private:
    QDBusConnection m_sessionBus;
    QDBusConnection m_systemBus;
    QString m_requesterName;
    int m_replyTimeoutMs;
};

} // namespace plat
