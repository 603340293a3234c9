#include "Platform/Power/PowerRequestsPrivate.h"

#include "Platform/Foundation/Format.h"
#include "Platform/Power/PowerError.h"

#include <QtDBus/QDBusError>
#include <QtDBus/QDBusMessage>

#include <atomic>

namespace plat::power_detail {

namespace {

bool isOneOf(const QString &name, std::initializer_list<const char *> names)
{
    for (const char *candidate : names) {
        if (name == QLatin1String(candidate))
            return true;
    }
    return false;
}

ErrorPtr errorForReply(const QDBusMessage &reply, const QString &busTitle, const ServiceObject &object,
                       const QString &method)
{
    const QString name = reply.errorName();
    if (isOneOf(name, {"org.freedesktop.DBus.Error.ServiceUnknown", "org.freedesktop.DBus.Error.NameHasNoOwner"}))
        return Error::make(
            kPowerErrorDomain, kPowerServiceUnavailableError,
            format("%@ (%@) is not running on the D-Bus %@ bus.", object.title, object.service, busTitle));
    if (isOneOf(name, {"org.freedesktop.DBus.Error.NoReply", "org.freedesktop.DBus.Error.Timeout"}))
        return Error::make(kPowerErrorDomain, kPowerNoReplyError,
                           format("%@ (%@) did not answer %@ in time.", object.title, object.service, method));
    if (name == QLatin1String("org.freedesktop.DBus.Error.Disconnected"))
        return Error::make(
            kPowerErrorDomain, kPowerNoBusError,
            format("The D-Bus %@ bus went away while asking %@ for %@.", busTitle, object.title, method));
    return Error::make(kPowerErrorDomain, kPowerRequestRefusedError,
                       format("%@ refused %@: %@ (%@)", object.title, method, reply.errorMessage(), name));
}

} // namespace

ServiceObject screenSaverService()
{
    return {QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
            QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("The desktop's screen saver service")};
}

ServiceObject loginManagerService()
{
    return {QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("The login manager (logind)")};
}

std::optional<QVariantList> callService(const QDBusConnection &bus, const QString &busTitle,
                                        const ServiceObject &object, const QString &method,
                                        const QVariantList &arguments, int timeoutMs, ErrorPtr *error)
{
    if (!bus.isConnected()) {
        fail(error, Error::make(kPowerErrorDomain, kPowerNoBusError,
                                format("There is no D-Bus %@ bus to reach %@ (%@): %@", busTitle, object.title,
                                       object.service, bus.lastError().message())));
        return std::nullopt;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(object.service, object.path, object.interface, method);
    call.setArguments(arguments);
    const QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        fail(error, errorForReply(reply, busTitle, object, method));
        return std::nullopt;
    }
    return reply.arguments();
}

quint32 nextAssertionID()
{
    static std::atomic<quint32> counter {0};
    quint32 id = ++counter;
    while (id == 0)
        id = ++counter;
    return id;
}

} // namespace plat::power_detail
