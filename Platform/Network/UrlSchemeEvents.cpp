#include "Platform/Network/UrlSchemeEvents.h"

#include "Platform/Foundation/Format.h"

#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusMessage>

#include <QtCore/QObject>

#include <mutex>

namespace plat {

const QString UrlSchemeEvents::kServiceName = QStringLiteral("com.quillobrantex.VortiqKelvane.UrlEvents");
const QString UrlSchemeEvents::kObjectPath = QStringLiteral("/UrlEvents");
const QString UrlSchemeEvents::kInterface = QStringLiteral("com.quillobrantex.VortiqKelvane.UrlEvents");

namespace {

struct Registration
{
    std::mutex lock;
    quint64 token = 0;
    UrlSchemeEvents::Handler handler; // guarded by lock
};

Registration &registration()
{
    static Registration shared;
    return shared;
}

// The bus object: one method, OpenURL(s).
class UrlEventsAdaptor : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.quillobrantex.VortiqKelvane.UrlEvents")
public:
    using QObject::QObject;
public Q_SLOTS:
    bool OpenURL(const QString &address) { return UrlSchemeEvents::deliver(QUrl(address, QUrl::StrictMode)); }
};

} // namespace

quint64 UrlSchemeEvents::setHandler(Handler handler)
{
    auto &shared = registration();
    std::lock_guard guard(shared.lock);
    shared.handler = std::move(handler);
    return ++shared.token;
}

void UrlSchemeEvents::clearHandler(quint64 token)
{
    auto &shared = registration();
    std::lock_guard guard(shared.lock);
    if (shared.token == token)
        shared.handler = nullptr;
}

bool UrlSchemeEvents::isOwnScheme(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("qlx") || scheme == QLatin1String("zephro"));
}

bool UrlSchemeEvents::deliver(const QUrl &url)
{
    if (!isOwnScheme(url))
        return false;
    Handler handler;
    {
        auto &shared = registration();
        std::lock_guard guard(shared.lock);
        handler = shared.handler;
    }
    // Called outside the lock: the handler may register a new handler.
    if (!handler)
        return false;
    handler(url);
    return true;
}

bool UrlSchemeEvents::listenOnSessionBus(ErrorPtr *error)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    static UrlEventsAdaptor *adaptor = new UrlEventsAdaptor();
    if (!bus.isConnected() || !bus.registerObject(kObjectPath, adaptor, QDBusConnection::ExportAllSlots)
        || !bus.registerService(kServiceName)) {
        if (error)
            *error = Error::make(
                QStringLiteral("plat.UrlSchemeEvents"), 1,
                plat::format("Cannot take the bus name %@: %@", kServiceName, bus.lastError().message()));
        return false;
    }
    return true;
}

bool UrlSchemeEvents::forwardToRunningInstance(const QUrl &url, ErrorPtr *error)
{
    if (!isOwnScheme(url)) {
        if (error)
            *error = Error::make(QStringLiteral("plat.UrlSchemeEvents"), 2,
                                 QStringLiteral("Not an address of the application's schemes"));
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kServiceName, kObjectPath, kInterface,
                                                       QStringLiteral("OpenURL"));
    call << url.toString(QUrl::FullyEncoded);
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 10000);
    // The running instance answering is enough: whether the address was
    // expected (a sign-in pending) is for it to decide, not for the sender.
    if (reply.type() != QDBusMessage::ReplyMessage) {
        if (error)
            *error = Error::make(
                QStringLiteral("plat.UrlSchemeEvents"), 3,
                plat::format("The running instance did not take the address: %@", reply.errorMessage()));
        return false;
    }
    return true;
}

} // namespace plat

#include "UrlSchemeEvents.moc"
