#pragma once
// The desktop's power services, which the test services lack: the screen
// saver and the login manager take the program's sleep inhibitions (the
// login manager's lock is the write end of a pipe), so the program records
// as on a desktop instead of warning, in an alert that would show in the
// recorded pictures, that sleep cannot be prevented. The login manager is
// served on the session bus: a process that uses it points
// DBUS_SYSTEM_BUS_ADDRESS there (useSessionBusAsSystemBus()).
#include "tests/support/FakeBusService.h"

#include <QtCore/QByteArray>
#include <QtDBus/QDBusUnixFileDescriptor>

#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace e2e {

inline std::unique_ptr<FakeBusService> fakeScreenSaver()
{
    return std::make_unique<FakeBusService>(QStringLiteral("org.freedesktop.ScreenSaver"),
                                            QStringLiteral("/org/freedesktop/ScreenSaver"),
                                            [](const QDBusMessage &call) {
                                                if (call.member() == QLatin1String("Inhibit"))
                                                    return call.createReply(QVariantList {uint(7)});
                                                return call.createReply();
                                            });
}

inline std::unique_ptr<FakeBusService> fakeLoginManager()
{
    return std::make_unique<FakeBusService>(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        [](const QDBusMessage &call) {
            if (call.member() != QLatin1String("Inhibit"))
                return call.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), call.member());
            int ends[2];
            if (::pipe2(ends, O_CLOEXEC) != 0)
                return call.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Failed"),
                                             QStringLiteral("pipe"));
            const QDBusUnixFileDescriptor lock(ends[1]);
            ::close(ends[0]);
            ::close(ends[1]);
            return call.createReply(QVariantList {QVariant::fromValue(lock)});
        },
        true);
}

// For this process: the system bus is the session bus, where the fake login
// manager is served (before anything connects to the system bus).
inline void useSessionBusAsSystemBus() { qputenv("DBUS_SYSTEM_BUS_ADDRESS", qgetenv("DBUS_SESSION_BUS_ADDRESS")); }

} // namespace e2e
